#pragma once

// Another Windows program that holds a file open (tests/support/holdfile_win.cpp), for the window
// tests that link it.

#include <optional>
#include <QDir>
#include <QProcess>
#include <QString>

// Holds the file with the given access ("read" or "write") and sharing ("read", "read-write" or
// "nothing") for as long as this lives, or for the given milliseconds from when it is held.
class HeldFile
{
public:
    HeldFile(const QString &path, const QString &access, const QString &sharing,
             std::optional<int> forMs = std::nullopt)
    {
        QStringList arguments{QDir::toNativeSeparators(path), access, sharing};
        if (forMs)
            arguments << QString::number(*forMs);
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
