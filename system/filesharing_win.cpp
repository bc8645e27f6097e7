#include "filesharing.h"

#include <fcntl.h>
#include <io.h>
#include <QDir>
#include <QFile>
#include <windows.h>

namespace {

// Qt's own opening lets others read and write the file; the handle is made here instead, with
// the share mode asked for, and handed to the QFile, which closes it.
bool openShared(QFile &file, DWORD access, DWORD sharing, DWORD disposition,
                QIODevice::OpenMode mode, QString &reason)
{
    const QString path = QDir::toNativeSeparators(file.fileName());
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), access, sharing, nullptr,
                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = qt_error_string(int(GetLastError()));
        return false;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                        (mode & QIODevice::WriteOnly ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    if (descriptor == -1) {
        reason = qt_error_string();
        CloseHandle(handle);
        return false;
    }
    if (!file.open(descriptor, mode, QFileDevice::AutoCloseHandle)) {
        reason = file.errorString();
        _close(descriptor);
        return false;
    }
    return true;
}

} // namespace

bool openForReading(QFile &file, QString &reason)
{
    return openShared(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, QIODevice::ReadOnly,
                      reason);
}

bool openForRewriting(QFile &file, QString &reason)
{
    return openShared(file, GENERIC_WRITE, 0, TRUNCATE_EXISTING, QIODevice::WriteOnly, reason);
}
