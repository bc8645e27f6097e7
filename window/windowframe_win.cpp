#include "windowframe_native.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>
// clang-format off
#include <windows.h>
#include <dwmapi.h> // builds on windows.h
// clang-format on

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

// Adds the monitor's work area to the list.
BOOL CALLBACK addWorkArea(HMONITOR handle, HDC, LPRECT, LPARAM data)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(handle, &monitor))
        reinterpret_cast<QList<QRect> *>(data)->append(toRect(monitor.rcWork));
    return TRUE;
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

// The desktop window manager draws the frame within the window's rectangle, leaving invisible
// resize borders around it; where it does not run, the rectangle is the frame.
std::optional<QRect> SystemWindow::visibleFrame(const QWindow &window)
{
    HWND system = systemWindow(window);
    if (!system)
        return std::nullopt;
    RECT frame;
    if (SUCCEEDED(DwmGetWindowAttribute(system, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame)))
        return toRect(frame);
    return outerRectangle(window);
}

std::optional<QList<QRect>> SystemWindow::workAreas(const QWindow &window)
{
    if (!systemWindow(window))
        return std::nullopt;
    QList<QRect> areas;
    EnumDisplayMonitors(nullptr, nullptr, addWorkArea, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

bool SystemWindow::isSizeChange(const QByteArray &eventType, const void *message)
{
    return eventType == "windows_generic_MSG" &&
           static_cast<const MSG *>(message)->message == WM_SIZE;
}
