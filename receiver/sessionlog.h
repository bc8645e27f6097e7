#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

// "quorvellog_yyyy-mm-dd_hh-nn-ss.txt" for a session that started at the given local time; the
// separators are fixed, so the name is the same in every locale.
QString logFileName(const QDateTime &start);

// Appends the text and CR LF to the file, creating it when it is missing, and closes it again so
// that other programs can read, move or delete it between two messages. The bytes are written
// unaltered. Throws InOutError when the path is longer than 259 characters, when the file cannot
// be opened for writing (missing or unwritable folder, a read-only file, anything but a regular
// file at the path: a folder, FIFO, socket or device) or when writing fails; what reached the
// file before a failed write stays in it. Never waits for a reader or a device.
void appendLine(const QString &path, QByteArrayView text);
