// Another program that holds a file open, as an editor, a second receiver or a virus scanner
// may: it opens the file with the given access and sharing, prints "held", and keeps it open
// until its standard input ends, or until the given time. Arguments: the file, "read" or
// "write", what it lets others do: "read", "read-write" or "nothing", and optionally the time
// to let go, in milliseconds since 1970 (UTC). Exits 1 when it cannot open the file, 2 without
// three or four arguments.

// clang-format off
#include <windows.h>
#include <shellapi.h> // builds on windows.h
// clang-format on

#include <cstdio>
#include <cwchar>

int main()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 4 || count > 5)
        return 2;
    const bool write = std::wcscmp(arguments[2], L"write") == 0;
    const DWORD sharing = std::wcscmp(arguments[3], L"read") == 0 ? FILE_SHARE_READ
                          : std::wcscmp(arguments[3], L"read-write") == 0
                              ? FILE_SHARE_READ | FILE_SHARE_WRITE
                              : 0;
    const HANDLE file = CreateFileW(arguments[1], write ? GENERIC_WRITE : GENERIC_READ, sharing,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open the file: error %lu\n", GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    if (count == 5) {
        // FILETIME counts 100 ns from 1601.
        constexpr unsigned long long unixEpoch = 116444736000000000ULL;
        const unsigned long long letGo =
            std::wcstoull(arguments[4], nullptr, 10) * 10000 + unixEpoch;
        FILETIME now;
        GetSystemTimePreciseAsFileTime(&now);
        const unsigned long long at =
            (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
        if (letGo > at)
            Sleep(DWORD((letGo - at) / 10000));
    } else {
        while (std::getchar() != EOF) {
        }
    }
    CloseHandle(file);
    return 0;
}
