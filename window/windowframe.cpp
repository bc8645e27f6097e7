#include "windowframe.h"

#include <private/qhighdpiscaling_p.h>
#include <private/qwindow_p.h>
#include <QByteArray>
#include <QGuiApplication>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

QPlatformWindow *nativeWindow(const QWindow *handle)
{
    return handle ? handle->handle() : nullptr;
}

#ifdef Q_OS_WIN
// The window's handle where the system's own windows show it; none offscreen.
HWND systemWindow(const QWindow &handle)
{
    if (QGuiApplication::platformName() != u"windows")
        return nullptr;
    return reinterpret_cast<HWND>(handle.winId());
}
#endif

// The outer rectangle of a made window in the platform's units.
QRect outerRectangle(const QWindow &handle)
{
#ifdef Q_OS_WIN
    if (HWND window = systemWindow(handle)) {
        RECT rectangle;
        if (GetWindowRect(window, &rectangle))
            return QRect(QPoint(rectangle.left, rectangle.top),
                         QPoint(rectangle.right - 1, rectangle.bottom - 1));
    }
#endif
    const QPlatformWindow *native = nativeWindow(&handle);
    return native->geometry().marginsAdded(native->frameMargins());
}

// Where the system places a new window of this size and kind: where a window made now and never
// moved stands.
QPoint newWindowCorner(const QWindow &like)
{
    QWindow probe;
    probe.setFlags(like.flags());
    probe.resize(like.size());
    probe.create();
    return outerRectangle(probe).topLeft();
}

} // namespace

int outerDeviceWidth(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    const QPlatformWindow *native = nativeWindow(handle);
    if (!native)
        return qRound(window.frameGeometry().width() * window.devicePixelRatioF());
    // A platform that scales by itself counts several device pixels to a unit of its geometry.
    return qRound(outerRectangle(*handle).width() * native->screen()->devicePixelRatio());
}

QPoint outerDeviceCorner(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    const QPlatformWindow *native = nativeWindow(handle);
    if (!native)
        return window.frameGeometry().topLeft() * window.devicePixelRatioF();
#ifdef Q_OS_WIN
    if (HWND system = systemWindow(*handle); system && (IsIconic(system) || IsZoomed(system))) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (GetWindowPlacement(system, &placement)) {
            // The normal place is kept relative to the work area of the window's monitor, which
            // a task bar at the top or left edge moves away from the monitor's corner.
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            GetMonitorInfoW(MonitorFromWindow(system, MONITOR_DEFAULTTONEAREST), &monitor);
            return QPoint(placement.rcNormalPosition.left, placement.rcNormalPosition.top) +
                   QPoint(monitor.rcWork.left - monitor.rcMonitor.left,
                          monitor.rcWork.top - monitor.rcMonitor.top);
        }
    }
#endif
    const QMargins frame = native->frameMargins();
    if (window.isMinimized() || window.isMaximized())
        return QHighDpi::toNativePixels(window.normalGeometry().topLeft(), handle) -
               QPoint(frame.left(), frame.top());
    return outerRectangle(*handle).topLeft();
}

void moveOuterDeviceCorner(QWidget &window, std::optional<int> left, std::optional<int> top)
{
    window.winId();
    QWindow *handle = window.windowHandle();
    const QRect outer = outerRectangle(*handle);
    const QPoint corner(left.value_or(outer.left()), top.value_or(outer.top()));
#ifdef Q_OS_WIN
    if (HWND system = systemWindow(*handle)) {
        SetWindowPos(system, nullptr, corner.x(), corner.y(), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        QWindowSystemInterface::flushWindowSystemEvents();
        return;
    }
#endif
    // The place is the program's own from now on: on X11 the window manager is told so.
    QWindowPrivate *placed = QWindowPrivate::get(handle);
    placed->positionAutomatic = false;
    placed->positionPolicy = QWindowPrivate::WindowFrameInclusive;
    QPlatformWindow *native = nativeWindow(handle);
    native->setGeometry(QRect(corner, native->geometry().size()));
    // Some platforms report a hidden window's move only when it is shown; told now, Qt does not
    // put the window back at its old place when it shows it.
    QWindowSystemInterface::handleGeometryChange(handle, native->geometry());
    QWindowSystemInterface::flushWindowSystemEvents();
}

void bringIntoSight(QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    if (!nativeWindow(handle))
        return;
    const QRect outer = outerRectangle(*handle);
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->handle()->availableGeometry().intersects(outer))
            return;
    }
    const QPoint corner = newWindowCorner(*handle);
    moveOuterDeviceCorner(window, corner.x(), corner.y());
}

bool isNativeSizeChange(const QByteArray &eventType, const void *message)
{
#ifdef Q_OS_WIN
    if (eventType == "windows_generic_MSG")
        return static_cast<const MSG *>(message)->message == WM_SIZE;
#endif
    // The first byte of an X event is its type, its top bit telling that another client sent it.
    constexpr unsigned char configureNotify = 22;
    return eventType == "xcb_generic_event_t" &&
           (*static_cast<const unsigned char *>(message) & 0x7f) == configureNotify;
}
