#pragma once

// Another Windows program that holds a file open (tests/support/holdfile_win.cpp), for the window
// tests that link it.

#include <optional>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QString>

// Holds the file with the given access ("read" or "write") and sharing ("read", "read-write" or
// "nothing") for as long as this lives, or until the given time.
class HeldFile
{
public:
    HeldFile(const QString &path, const QString &access, const QString &sharing,
             std::optional<QDateTime> until = std::nullopt)
    {
        QStringList arguments{QDir::toNativeSeparators(path), access, sharing};
        if (until)
            arguments << QString::number(until->toMSecsSinceEpoch());
        holder.start(QStringLiteral(QUORVEL_HOLDFILE), arguments);
        held = holder.waitForReadyRead(20000) && holder.readAll().startsWith("held");
    }
    ~HeldFile()
    {
        holder.closeWriteChannel();
        holder.waitForFinished();
    }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    QProcess holder;
    bool held = false;
};
