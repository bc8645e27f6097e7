#include "windowframe_native.h"

#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <QScreen>
#include <QWindow>

// Qt's public geometry is logical: where Qt scales by a fraction (150 %, 175 %), a logical
// position times the scale misses every other device pixel, and only the platform window reads
// and places each one. Qt's platform interface carries no promise between versions: these calls
// are those of Qt 6 (from 6.4 on) and are to be looked at again with another major version.
static_assert(QT_VERSION_MAJOR == 6, "the platform window's interface is Qt 6's");

QRect PlatformWindow::outerRectangle(const QWindow &window)
{
    const QPlatformWindow *native = window.handle();
    return native->geometry().marginsAdded(native->frameMargins());
}

void PlatformWindow::place(QWindow &window, QPoint corner)
{
    QPlatformWindow *native = window.handle();
    native->setGeometry(QRect(corner, native->geometry().size()));
}

QPoint PlatformWindow::fromLogical(const QWindow &window, QPoint logical)
{
    const QScreen *screen = window.screen();
    const QPlatformScreen *native = screen->handle();
    const qreal scale = screen->devicePixelRatio() / native->devicePixelRatio();
    return native->geometry().topLeft() +
           (QPointF(logical - screen->geometry().topLeft()) * scale).toPoint();
}

qreal PlatformWindow::unitRatio(const QWindow &window)
{
    return window.screen()->handle()->devicePixelRatio();
}

QRect PlatformWindow::workArea(const QScreen &screen)
{
    return screen.handle()->availableGeometry();
}
