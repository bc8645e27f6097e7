#pragma once

#include <optional>
#include <QPoint>

class QByteArray;
class QWidget;

// A top-level window's outer rectangle, frame included, in the system's own pixels, as the system
// reports and sets it: on Windows the rectangle of the window's handle (GetWindowRect and
// SetWindowPos), on every monitor at its own scale; elsewhere Qt's geometry where a logical pixel
// is a device pixel, and the platform window's where it is not (on X11 the frame the window
// manager drew, offscreen the frame that platform gives its windows). Qt's logical geometry
// times its scale may be a pixel off at a fractional scale, and with monitors of different
// scales side by side Qt's coordinates are no screen pixels at all.

// The outer width in device pixels; where the platform scales by itself (as macOS and Wayland
// do), its units times its scale. Before the window is made, its logical width times the scale.
int outerDeviceWidth(const QWidget &window);

// The outer top-left corner of the window's normal place: where it stands, or where it returns
// to when it is restored from minimized or maximized.
QPoint outerDeviceCorner(const QWidget &window);

// Moves the window's outer top-left corner at once, within the 16 bits of the window systems'
// coordinates. A coordinate not given stays where it is: before the window is first shown, where
// the system places a new window, as the native window is made here if it is not yet.
void moveOuterDeviceCorner(QWidget &window, std::optional<int> left, std::optional<int> top);

// Moves a window that is out of sight to where the system places a new window: one whose title
// bar the user cannot take hold of, as no monitor's work area holds enough of the top of its
// visible frame (a monitor since unplugged, a laptop away from its dock, a frame with only its
// edge on a monitor). A window the user can take hold of stays where it is, partly off a monitor
// or not. A window not yet made stands where the system placed it.
void bringIntoSight(QWidget &window);

// Whether a native event of the window tells that the system changed its size (WM_SIZE on
// Windows, ConfigureNotify on X11). It comes also where Qt's logical size stays the same, as at
// 175 % for outer widths of 689 and 690 pixels; the platform window has its new size once the
// event has been handled.
bool isNativeSizeChange(const QByteArray &eventType, const void *message);
