#include "windowframe.h"

#include "windowframe_native.h"

#include <algorithm>
#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// Where a logical pixel on the window's monitor is one device pixel, Qt's logical coordinates
// are the platform's own and its public geometry is exact.
bool logicalIsExact(const QWindow &window)
{
    return window.screen()->devicePixelRatio() == 1.0;
}

// The outer rectangle of a made window in the platform's units.
QRect outerRectangle(const QWindow &window)
{
    if (const std::optional<QRect> system = SystemWindow::outerRectangle(window))
        return *system;
    return logicalIsExact(window) ? window.frameGeometry() : PlatformWindow::outerRectangle(window);
}

// Window systems keep a window's coordinates in 16 bits (X11's requests, Windows' move
// messages), and no monitor lies beyond them. A stored place further out is taken at their edge,
// where the window's rectangle stays within an int.
QPoint withinWindowSystemRange(int left, int top)
{
    constexpr int limit = 32767;
    return {std::clamp(left, -limit, limit), std::clamp(top, -limit, limit)};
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

// A user takes hold of a window by its title bar, along the top of its visible frame: a place is in
// sight where a piece of that band at least this wide and tall, in device pixels, lies in one
// work area, as the system asks of a place it restores. A frame barely on a monitor, or only its
// invisible border, is out of sight.
constexpr int TitleBand = 24;
constexpr QSize Grip(32, 8);

bool holdsTitleBand(QRect visible, QRect area)
{
    const QRect band(visible.topLeft(),
                     QSize(visible.width(), std::min(TitleBand, visible.height())));
    const QRect held = band & area;
    return held.width() >= std::min(Grip.width(), band.width()) &&
           held.height() >= std::min(Grip.height(), band.height());
}

bool inSight(const QWindow &window)
{
    const QRect visible = SystemWindow::visibleFrame(window).value_or(outerRectangle(window));
    QList<QRect> areas;
    if (const std::optional<QList<QRect>> system = SystemWindow::workAreas(window)) {
        areas = *system;
    } else {
        for (const QScreen *screen : QGuiApplication::screens())
            areas << (screen->devicePixelRatio() == 1.0 ? screen->availableGeometry()
                                                        : PlatformWindow::workArea(*screen));
    }
    return std::any_of(areas.cbegin(), areas.cend(),
                       [&](QRect area) { return holdsTitleBand(visible, area); });
}

} // namespace

int outerDeviceWidth(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    if (!handle || !handle->handle())
        return qRound(window.frameGeometry().width() * window.devicePixelRatioF());
    const qreal unit = logicalIsExact(*handle) ? 1.0 : PlatformWindow::unitRatio(*handle);
    return qRound(outerRectangle(*handle).width() * unit);
}

QPoint outerDeviceCorner(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    if (!handle || !handle->handle())
        return window.frameGeometry().topLeft() * window.devicePixelRatioF();
    if (const std::optional<QPoint> system = SystemWindow::normalCorner(*handle))
        return *system;
    if (!window.isMinimized() && !window.isMaximized())
        return outerRectangle(*handle).topLeft();
    const QMargins frame = handle->frameMargins();
    const QPoint normal = window.normalGeometry().topLeft() - QPoint(frame.left(), frame.top());
    return logicalIsExact(*handle) ? normal : PlatformWindow::fromLogical(*handle, normal);
}

void moveOuterDeviceCorner(QWidget &window, std::optional<int> left, std::optional<int> top)
{
    window.winId();
    QWindow *handle = window.windowHandle();
    const QRect outer = outerRectangle(*handle);
    const QPoint corner =
        withinWindowSystemRange(left.value_or(outer.left()), top.value_or(outer.top()));
    if (!SystemWindow::move(*handle, corner)) {
        // The place is the program's own from now on, frame included: on X11 the window manager
        // is told so.
        if (logicalIsExact(*handle)) {
            handle->setFramePosition(corner);
        } else {
            handle->setFramePosition(
                (QPointF(corner) / handle->screen()->devicePixelRatio()).toPoint());
            PlatformWindow::place(*handle, corner);
        }
    }
    // The widget keeps a place of its own, which showing it would give the window again: it takes
    // the window's new place, which no platform reports for a hidden window at once.
    window.setGeometry(QRect(handle->geometry().topLeft(), window.size()));
}

void bringIntoSight(QWidget &window)
{
    QWindow *handle = window.windowHandle();
    if (!handle || !handle->handle() || inSight(*handle))
        return;
    const QPoint corner = newWindowCorner(*handle);
    moveOuterDeviceCorner(window, corner.x(), corner.y());
}

bool isNativeSizeChange(const QByteArray &eventType, const void *message)
{
    return SystemWindow::isSizeChange(eventType, message);
}
