#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Whether the program runs under Wine rather than Windows.
inline bool runsUnderWine()
{
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

// Why what had arrived before an input cannot be told under Wine.
inline constexpr const char *WineTellsOnlyTheFirstDatagram =
    "Windows answers FIONREAD on a UDP socket with the bytes waiting in all its datagrams, which "
    "the endpoint takes as what had arrived before an input; Wine answers, as Linux does, with "
    "the size of the first datagram alone";
