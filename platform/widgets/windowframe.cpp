#include "windowframe.h"

#include <QGuiApplication>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <QWidget>
#include <QWindow>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

int outerDeviceWidth(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    const QPlatformWindow *native = handle ? handle->handle() : nullptr;
    if (!native)
        return qRound(window.frameGeometry().width() * window.devicePixelRatioF());
#ifdef Q_OS_WIN
    if (QGuiApplication::platformName() == u"windows") {
        RECT rectangle;
        if (GetWindowRect(reinterpret_cast<HWND>(handle->winId()), &rectangle))
            return rectangle.right - rectangle.left;
    }
#endif
    // A platform that scales by itself (as macOS and Wayland do) counts several device pixels to
    // a unit of its geometry.
    const QMargins frame = native->frameMargins();
    return qRound((frame.left() + native->geometry().width() + frame.right()) *
                  native->screen()->devicePixelRatio());
}
