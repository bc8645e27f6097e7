#include "windowframe_native.h"

#include <QByteArray>

// No system window of the program's own here: Qt's geometry and platform window tell and place
// it (on X11 the frame the window manager drew, offscreen the frame that platform gives).

std::optional<QRect> SystemWindow::outerRectangle(const QWindow &)
{
    return std::nullopt;
}

std::optional<QPoint> SystemWindow::normalCorner(const QWindow &)
{
    return std::nullopt;
}

bool SystemWindow::move(const QWindow &, QPoint)
{
    return false;
}

std::optional<QRect> SystemWindow::visibleFrame(const QWindow &)
{
    return std::nullopt;
}

std::optional<QList<QRect>> SystemWindow::workAreas(const QWindow &)
{
    return std::nullopt;
}

bool SystemWindow::isSizeChange(const QByteArray &eventType, const void *message)
{
    // The first byte of an X event is its type, its top bit telling that another client sent it.
    constexpr unsigned char configureNotify = 22;
    return eventType == "xcb_generic_event_t" &&
           (*static_cast<const unsigned char *>(message) & 0x7f) == configureNotify;
}
