// Another program that holds a file open, as an editor or a second receiver may: it opens the
// file with the given access and sharing, prints "held", and keeps it open until its standard
// input ends. Arguments: the file, "read" or "write", and what it lets others do: "read",
// "read-write" or "nothing". Exits 1 when it cannot open the file, 2 without three arguments.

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
    if (!arguments || count != 4)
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
    while (std::getchar() != EOF) {
    }
    CloseHandle(file);
    return 0;
}
