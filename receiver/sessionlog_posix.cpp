#include "sessionlog_system.h"
#include "system/errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString &path, int error)
{
    throwWriteError(path, QString::fromLocal8Bit(strerror(error)));
}

// Writes the text and CR LF in one call, as pieces, resuming after partial writes.
bool writeAll(int fd, LineText text)
{
    // The text's own CR LF and the line's, one after the other.
    static constexpr char LineBreaks[] = "\r\n\r\n";
    iovec pieces[2] = {{const_cast<char *>(text.bytes.data()), size_t(text.bytes.size())},
                       {const_cast<char *>(LineBreaks), text.lineBreak ? 4u : 2u}};
    iovec *next = pieces;
    int count = 2;
    while (count > 0) {
        const ssize_t written = ::writev(fd, next, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        size_t left = size_t(written);
        while (count > 0 && left >= next->iov_len) {
            left -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char *>(next->iov_base) + left;
            next->iov_len -= left;
        }
    }
    return true;
}

} // namespace

void appendToFile(const QString &path, const QByteArray &systemPath, LineText text)
{
    // Only a regular file is appended to. Opening without waiting keeps a FIFO or a device at
    // the path from holding the window up; what was opened is then turned away.
    const int fd = ::open(systemPath.constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0)
        fail(path, errno);

    struct stat status
    {
    };
    int error = 0;
    if (::fstat(fd, &status) != 0)
        error = errno;
    else if (!S_ISREG(status.st_mode))
        error = EINVAL;
    // A file without its owner's write permission is read-only, also for the superuser.
    else if (!(status.st_mode & S_IWUSR))
        error = EACCES;
    else if (!writeAll(fd, text))
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        fail(path, error);
}
