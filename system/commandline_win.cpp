#include "commandline.h"

// clang-format off
#include <windows.h>
#include <shellapi.h> // builds on windows.h
// clang-format on

QStringList commandLineArguments(int, char *[])
{
    int count = 0;
    wchar_t **typed = CommandLineToArgvW(GetCommandLineW(), &count);
    QStringList arguments;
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
