#include "sessionlog_system.h"
#include "system/errors.h"

#include <algorithm>
#include <QDeadlineTimer>
#include <span>
#include <windows.h>

namespace {

// A virus scanner, an indexer or a sync client may open a file right after it was written and
// hold it for some milliseconds without sharing it for writing. Such a hold, a sharing or lock
// violation, is waited out for this long, tried again every few milliseconds: long enough for a
// scan of a small file, short enough that the window does not stall and that the receive buffer
// takes what arrives meanwhile at any everyday rate. A longer hold fails as any other failure.
constexpr int BriefHoldMs = 50;
constexpr DWORD RetryEveryMs = 5;

[[noreturn]] void fail(const QString &path, DWORD error)
{
    throwWriteError(path, qt_error_string(int(error)));
}

// A regular file that the read-only attribute does not protect; a folder, a pipe or a device at
// the path is no log file, and writing to a pipe could wait.
DWORD checkWritableFile(HANDLE file)
{
    if (GetFileType(file) != FILE_TYPE_DISK)
        return ERROR_INVALID_FUNCTION;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return GetLastError();
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return ERROR_ACCESS_DENIED;
    if (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Writes what is left of the bytes; what was written is taken off, also when it then fails.
DWORD writeAll(HANDLE file, QByteArrayView &bytes)
{
    while (!bytes.isEmpty()) {
        DWORD written = 0;
        const DWORD chunk = DWORD(qMin<qsizetype>(bytes.size(), 1 << 30));
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr))
            return GetLastError();
        bytes = bytes.sliced(written);
    }
    return ERROR_SUCCESS;
}

// Appends what is left of the pieces, taking off what was written; the system's error code.
DWORD appendOnce(const QString &systemPath, std::span<QByteArrayView> rest)
{
    // Appending only, while other programs may read the file but not write it.
    const HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t *>(systemPath.utf16()), FILE_APPEND_DATA,
                    FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD error = checkWritableFile(file);
    for (QByteArrayView &piece : rest) {
        if (error != ERROR_SUCCESS)
            break;
        error = writeAll(file, piece);
    }
    if (!CloseHandle(file) && error == ERROR_SUCCESS)
        error = GetLastError();
    return error;
}

} // namespace

void appendToFile(const QString &path, const QString &systemPath, LineText text)
{
    // The text's own CR LF and the line's, one after the other.
    const QByteArrayView lineBreaks = QByteArrayView("\r\n\r\n").first(text.lineBreak ? 4 : 2);
    QByteArrayView pieces[] = {text.bytes, lineBreaks};
    // A text of everyday size goes in one call, from a buffer on the stack.
    char line[2048];
    if (text.bytes.size() + lineBreaks.size() <= qsizetype(sizeof line)) {
        std::copy(text.bytes.begin(), text.bytes.end(), line);
        std::copy(lineBreaks.begin(), lineBreaks.end(), line + text.bytes.size());
        pieces[0] = QByteArrayView(line, text.bytes.size() + lineBreaks.size());
        pieces[1] = {};
    }
    const QDeadlineTimer briefHold(BriefHoldMs);
    for (;;) {
        const DWORD error = appendOnce(systemPath, pieces);
        if (error == ERROR_SUCCESS)
            return;
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (!held || briefHold.hasExpired())
            fail(path, error);
        Sleep(RetryEveryMs);
    }
}
