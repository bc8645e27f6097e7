// Another Windows program that starts the receiver and deals with its window as Explorer, the
// task bar and the session manager do. It reads one command a line from its standard input and
// answers each with one line:
//   start SHOW PROGRAM [ARGUMENT]  starts the program in its own folder with the show command
//                                  SHOW (normal, maximized or minnoactive) and waits for its
//                                  window: "window", or "no window"
//   state                          "rect LEFT TOP RIGHT BOTTOM STATE FOREGROUND" as the system
//                                  reports them (normal/minimized/maximized, yes/no)
//   click X Y                      clicks the left button at X, Y of the client area, counted
//                                  in pixels at 96 dots per inch: "clicked"
//   close                          asks the window to close (WM_CLOSE): "posted"
//   query                          asks whether the session may end: "answer 1" or "answer 0"
//   end 1, end 0                   tells that the session ends or does not: "told"
//   wait                           waits for the program to end: "exited CODE" or "running"
// Ends the program at its own end if it still runs, as the system does at the session's end.

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <windows.h>

namespace {

PROCESS_INFORMATION program{};
HWND window = nullptr;

struct Search
{
    DWORD processId;
    HWND found;
};

BOOL CALLBACK visibleWindowOf(HWND candidate, LPARAM lparam)
{
    auto *search = reinterpret_cast<Search *>(lparam);
    DWORD owner = 0;
    GetWindowThreadProcessId(candidate, &owner);
    wchar_t title[64] = {};
    GetWindowTextW(candidate, title, 64);
    if (owner == search->processId && IsWindowVisible(candidate) &&
        std::wcscmp(title, L"Quorvel Syslog Receiver") == 0) {
        search->found = candidate;
        return FALSE;
    }
    return TRUE;
}

// Waits until the program's message loop has handled what came before.
void settle()
{
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored);
}

bool start(const std::wstring &show, const std::wstring &commandLine, const std::wstring &folder)
{
    STARTUPINFOW info{};
    info.cb = sizeof info;
    if (show != L"normal") {
        info.dwFlags = STARTF_USESHOWWINDOW;
        info.wShowWindow = show == L"maximized" ? SW_SHOWMAXIMIZED : SW_SHOWMINNOACTIVE;
    }
    std::wstring line = commandLine;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &info, &program))
        return false;
    for (int tries = 0; tries < 600 && !window; ++tries) {
        Search search{program.dwProcessId, nullptr};
        EnumWindows(visibleWindowOf, reinterpret_cast<LPARAM>(&search));
        window = search.found;
        if (!window)
            Sleep(50);
    }
    if (window)
        settle();
    return window != nullptr;
}

std::wstring quoted(const std::wstring &text)
{
    return L"\"" + text + L"\"";
}

void answer(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main()
{
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        buffer[std::strcspn(buffer, "\r\n")] = 0;
        wchar_t wide[1024];
        MultiByteToWideChar(CP_UTF8, 0, buffer, -1, wide, 1024);
        wchar_t command[16] = {}, first[512] = {}, second[512] = {}, third[512] = {};
        const int count =
            swscanf(wide, L"%15ls %511ls %511ls %511ls", command, first, second, third);
        const std::wstring name = command;
        if (name == L"start" && count >= 3) {
            const std::wstring path = second;
            const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
            std::wstring line = quoted(path);
            if (count == 4)
                line += L" " + quoted(third);
            answer(start(first, line, folder) ? "window" : "no window");
        } else if (name == L"state") {
            settle();
            RECT r{};
            GetWindowRect(window, &r);
            const char *state = IsIconic(window)   ? "minimized"
                                : IsZoomed(window) ? "maximized"
                                                   : "normal";
            std::printf("rect %ld %ld %ld %ld %s %s\n", r.left, r.top, r.right, r.bottom, state,
                        GetForegroundWindow() == window ? "yes" : "no");
            std::fflush(stdout);
        } else if (name == L"click" && count == 3) {
            const UINT dpi = GetDpiForWindow(window);
            const LPARAM at =
                MAKELPARAM(MulDiv(_wtoi(first), dpi, 96), MulDiv(_wtoi(second), dpi, 96));
            PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
            PostMessageW(window, WM_LBUTTONUP, 0, at);
            settle();
            answer("clicked");
        } else if (name == L"close") {
            PostMessageW(window, WM_CLOSE, 0, 0);
            answer("posted");
        } else if (name == L"query") {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 5000,
                                &result);
            answer(result ? "answer 1" : "answer 0");
        } else if (name == L"end" && count == 2) {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(window, WM_ENDSESSION, _wtoi(first), ENDSESSION_LOGOFF, SMTO_BLOCK,
                                5000, &ignored);
            answer("told");
        } else if (name == L"wait") {
            DWORD code = 0;
            if (WaitForSingleObject(program.hProcess, 10000) == WAIT_OBJECT_0 &&
                GetExitCodeProcess(program.hProcess, &code)) {
                std::printf("exited %lu\n", code);
                std::fflush(stdout);
            } else {
                answer("running");
            }
        } else {
            answer("unknown command");
        }
    }
    if (program.hProcess && WaitForSingleObject(program.hProcess, 0) != WAIT_OBJECT_0)
        TerminateProcess(program.hProcess, 1);
    return 0;
}
