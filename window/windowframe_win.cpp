#include "windowframe_native.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>
#include <windows.h>

namespace {

// The window's handle where the system's own windows show it; none offscreen.
HWND systemWindow(const QWindow &window)
{
    if (QGuiApplication::platformName() != u"windows" || !window.handle())
        return nullptr;
    return reinterpret_cast<HWND>(window.winId());
}

QRect toRect(const RECT &r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

struct WorkAreaSearch
{
    RECT wanted;
    bool met = false;
};

// Tells whether the monitor's work area meets the rectangle searched for; ends the search once
// one does.
BOOL CALLBACK meetsWorkAreaOf(HMONITOR handle, HDC, LPRECT, LPARAM data)
{
    auto *search = reinterpret_cast<WorkAreaSearch *>(data);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT common;
    search->met = GetMonitorInfoW(handle, &monitor) &&
                  IntersectRect(&common, &monitor.rcWork, &search->wanted);
    return !search->met;
}

} // namespace

std::optional<QRect> SystemWindow::outerRectangle(const QWindow &window)
{
    RECT rectangle;
    if (HWND system = systemWindow(window); system && GetWindowRect(system, &rectangle))
        return toRect(rectangle);
    return std::nullopt;
}

std::optional<QPoint> SystemWindow::normalCorner(const QWindow &window)
{
    HWND system = systemWindow(window);
    if (!system)
        return std::nullopt;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if ((IsIconic(system) || IsZoomed(system)) && GetWindowPlacement(system, &placement)) {
        // The normal place is kept relative to the work area of the window's monitor, which a
        // task bar at the top or left edge moves away from the monitor's corner.
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(system, MONITOR_DEFAULTTONEAREST), &monitor);
        return QPoint(placement.rcNormalPosition.left, placement.rcNormalPosition.top) +
               QPoint(monitor.rcWork.left - monitor.rcMonitor.left,
                      monitor.rcWork.top - monitor.rcMonitor.top);
    }
    if (const std::optional<QRect> outer = outerRectangle(window))
        return outer->topLeft();
    return std::nullopt;
}

bool SystemWindow::move(const QWindow &window, QPoint corner)
{
    HWND system = systemWindow(window);
    return system && SetWindowPos(system, nullptr, corner.x(), corner.y(), 0, 0,
                                  SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<bool> SystemWindow::meetsWorkArea(const QWindow &window, QRect outer)
{
    if (!systemWindow(window))
        return std::nullopt;
    WorkAreaSearch search{{outer.left(), outer.top(), outer.right() + 1, outer.bottom() + 1}};
    EnumDisplayMonitors(nullptr, nullptr, meetsWorkAreaOf, reinterpret_cast<LPARAM>(&search));
    return search.met;
}

bool SystemWindow::isSizeChange(const QByteArray &eventType, const void *message)
{
    return eventType == "windows_generic_MSG" &&
           static_cast<const MSG *>(message)->message == WM_SIZE;
}
