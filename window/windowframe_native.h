#pragma once

#include <optional>
#include <QList>
#include <QPoint>
#include <QRect>

class QByteArray;
class QScreen;
class QWindow;

// The two roads below Qt's public geometry that windowframe.cpp takes where that geometry is not
// exact: the system's own window, and Qt's platform window.

// The system's own record of a top-level window, where the system keeps one that Qt does not
// give exactly: on Windows, under Qt's Windows platform, the rectangle of the window's handle on
// every monitor at its own scale (windowframe_win.cpp). Elsewhere, and on Windows under another
// Qt platform (offscreen), there is none: each answers nothing (windowframe_other.cpp).
namespace SystemWindow {

// The outer rectangle, frame included, in the system's pixels.
std::optional<QRect> outerRectangle(const QWindow &window);
// The outer top-left corner of the window's normal place: where it stands, or where it returns
// to from minimized or maximized.
std::optional<QPoint> normalCorner(const QWindow &window);
// Moves the outer top-left corner; false where the system keeps no window of its own.
bool move(const QWindow &window, QPoint corner);
// The frame as the user sees it, in the system's pixels: without the invisible resize borders
// that the outer rectangle holds on Windows 10 and 11.
std::optional<QRect> visibleFrame(const QWindow &window);
// Every monitor's work area, in the system's pixels.
std::optional<QList<QRect>> workAreas(const QWindow &window);
// Whether a native event of the window tells that the system changed its size.
bool isSizeChange(const QByteArray &eventType, const void *message);

} // namespace SystemWindow

// Qt's platform window and screens (its platform abstraction), in the platform's own units: the
// one place that has a device pixel where Qt scales by a fraction, as at 150 %
// (windowframe_platform.cpp).
namespace PlatformWindow {

// The outer rectangle, frame included, of a made window.
QRect outerRectangle(const QWindow &window);
// Puts the outer top-left corner of a made window at `corner`. The window's position is to be
// the program's own and to include the frame (QWindow::setFramePosition makes it so).
void place(QWindow &window, QPoint corner);
// A logical point on the window's screen, where Qt maps it in the platform's units.
QPoint fromLogical(const QWindow &window, QPoint logical);
// Device pixels to one of the platform's units: more than one where the platform scales by
// itself (as macOS and Wayland do).
qreal unitRatio(const QWindow &window);
// The monitor's work area.
QRect workArea(const QScreen &screen);

} // namespace PlatformWindow
