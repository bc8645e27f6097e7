#pragma once

#include "eventloop.h"

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// A widget as the screen shows it, against the widget painted afresh.
inline bool showsAsPainted(QWidget &widget)
{
    const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
    const QImage onScreen =
        widget.screen()
            ->grabWindow(widget.window()->winId(), at.x(), at.y(), widget.width(), widget.height())
            .toImage();
    return onScreen.convertToFormat(QImage::Format_RGB32) ==
           widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the screen shows against the widget painted afresh: scrolling painted pixels along must
// leave nothing stale. Scroll bars may catch up a moment later; stale rows never would.
inline bool screenCatchesUp(QWidget &widget)
{
    return processEventsUntil([&] { return showsAsPainted(widget); });
}
