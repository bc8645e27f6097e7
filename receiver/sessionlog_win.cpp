#include "errors.h"
#include "sessionlog_system.h"

#include <algorithm>
#include <windows.h>

namespace {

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

DWORD writeBytes(HANDLE file, QByteArrayView bytes)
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

// Writes the text and CR LF; a text of everyday size in one call, from a buffer on the stack.
DWORD writeAll(HANDLE file, LineText text)
{
    // The text's own CR LF and the line's, one after the other.
    const QByteArrayView lineBreaks = QByteArrayView("\r\n\r\n").first(text.lineBreak ? 4 : 2);
    char line[2048];
    if (text.bytes.size() + lineBreaks.size() > qsizetype(sizeof line)) {
        const DWORD error = writeBytes(file, text.bytes);
        return error != ERROR_SUCCESS ? error : writeBytes(file, lineBreaks);
    }
    std::copy(text.bytes.begin(), text.bytes.end(), line);
    std::copy(lineBreaks.begin(), lineBreaks.end(), line + text.bytes.size());
    return writeBytes(file, QByteArrayView(line, text.bytes.size() + lineBreaks.size()));
}

} // namespace

void appendToFile(const QString &path, const QString &systemPath, LineText text)
{
    // Appending only, while other programs may read the file but not write it.
    const HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t *>(systemPath.utf16()), FILE_APPEND_DATA,
                    FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        fail(path, GetLastError());

    DWORD error = checkWritableFile(file);
    if (error == ERROR_SUCCESS)
        error = writeAll(file, text);
    if (!CloseHandle(file) && error == ERROR_SUCCESS)
        error = GetLastError();
    if (error != ERROR_SUCCESS)
        fail(path, error);
}
