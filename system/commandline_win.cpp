/*
 * Asks Windows itself for the wide command line, the show command of the start and the full path
 * of a drive-relative name.
 */
#include "commandline.h"

// clang-format off
#include <windows.h>
#include <shellapi.h> // builds on windows.h
// clang-format on

#include <QDir>
#include <string>

QStringList commandLineArguments(int, char *[])
{
    int count = 0;
    wchar_t **typed = CommandLineToArgvW(GetCommandLineW(), &count);
    QStringList arguments;
    // Entry 0 is the program's own name; a failed split gives null and so an empty list.
    for (int i = 1; typed && i < count; ++i)
        arguments << QString::fromWCharArray(typed[i]);
    LocalFree(typed);
    return arguments;
}

StartShow startShowCommand()
{
    STARTUPINFOW start{};
    start.cb = sizeof start;
    GetStartupInfoW(&start);
    // Without this flag wShowWindow carries no meaning.
    if (!(start.dwFlags & STARTF_USESHOWWINDOW))
        return StartShow::Normal;
    switch (start.wShowWindow) {
    case SW_SHOWMAXIMIZED:
        return StartShow::Maximized;
    case SW_SHOWMINNOACTIVE:
        return StartShow::MinimizedWithoutActivation;
    default:
        return StartShow::Normal;
    }
}

std::optional<QString> driveRelativePath(const QString &name)
{
    const auto separator = [&](qsizetype i) {
        return i < name.size() && (name[i] == u'\\' || name[i] == u'/');
    };
    // `\north.cfg` is rooted; `\\server\share` has a second separator and is not.
    const bool rooted = separator(0) && !separator(1);
    const bool onDrive = name.size() >= 2 && name[0].unicode() < 128 && name[0].isLetter() &&
                         name[1] == u':' && !separator(2);
    if (!rooted && !onDrive)
        return std::nullopt;
    const auto *wide = reinterpret_cast<const wchar_t *>(name.utf16());
    // Without a buffer the call returns the size including the closing zero, with one the length
    // without it; a length not below size means the path no longer fits.
    const DWORD size = GetFullPathNameW(wide, 0, nullptr, nullptr);
    if (size == 0)
        return std::nullopt;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide, size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return std::nullopt;
    return QDir::fromNativeSeparators(QString::fromWCharArray(full.data(), length));
}
