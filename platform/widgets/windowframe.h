#pragma once

class QWidget;

// The outer width of a top-level widget's window, frame included, in device pixels as the system
// reports them: on Windows the rectangle of the window's handle; on other platforms the native
// geometry and frame of the platform window (on X11 the frame the window manager drew, offscreen
// the frame that platform gives its windows) times the platform's own scale. Qt's logical width
// times its scale may be a pixel off at a fractional scale. Before the window is made, its
// logical width times the scale.
int outerDeviceWidth(const QWidget &window);
