#pragma once

// Linux only: it stands in for a full disk where mounting a small file system is refused.

#include <cerrno>
#include <csignal>
#include <cstring>
#include <QString>
#include <sys/resource.h>

// While it lives, a file that this process writes may not grow beyond `bytes`: a write past it
// fails part-way with EFBIG, as one on a full disk fails with ENOSPC.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &before) != 0) {
            failure = systemError("cannot read the limit on the size of files");
            return;
        }
        rlimit limit = before;
        limit.rlim_cur = bytes;
        // Past the limit a write then fails instead of ending the process.
        signalBefore = std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            failure = systemError("cannot limit the size of files");
            std::signal(SIGXFSZ, signalBefore);
            return;
        }
        set = true;
    }

    ~FileSizeLimit()
    {
        if (!set)
            return;
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, signalBefore);
    }

    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // Why the limit could not be set; empty when it is.
    QString failure;

private:
    static QString systemError(const char *what)
    {
        return QString::fromLatin1(what) + QStringLiteral(": ") +
               QString::fromLocal8Bit(std::strerror(errno));
    }

    rlimit before{};
    void (*signalBefore)(int) = SIG_DFL;
    bool set = false;
};
