#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

// "quorvellog_yyyy-mm-dd_hh-nn-ss.txt" for a session that started at the given local time; the
// separators are fixed, so the name is the same in every locale.
QString logFileName(const QDateTime &start);

// A line's text as the pieces it is made of, so that it is saved and shown without being copied
// into one: the bytes, then CR LF when lineBreak is set.
struct LineText
{
    QByteArrayView bytes;
    bool lineBreak = false;
};

// A session log file's path, and the same path in the form the system's file calls take, made
// once for the session rather than for every message.
class LogFile
{
public:
    LogFile() = default;
    explicit LogFile(const QString &path);

private:
    friend void appendLine(const LogFile &file, LineText text);

    QString shownPath;
#ifdef Q_OS_WIN
    QString systemPath; // UTF-16, with the system's separators
#else
    QByteArray systemPath; // the file-name bytes
#endif
};

// Appends the text and CR LF to the file, creating it when it is missing, and closes it again so
// that other programs can read, move or delete it between two messages. The bytes are written
// unaltered. Throws InOutError when the path is longer than 259 characters, when the file cannot
// be opened for writing (missing or unwritable folder, a read-only file, anything but a regular
// file at the path: a folder, FIFO, socket or device) or when writing fails; what reached the
// file before a failed write stays in it. Never waits for a reader or a device.
void appendLine(const LogFile &file, LineText text);
