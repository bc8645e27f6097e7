#include "frametimer.h"

#include <algorithm>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

FrameTimer::FrameTimer(QWidget *widget, std::function<void()> frame)
    : QObject(widget), widget(widget), frame(std::move(frame))
{
}

void FrameTimer::request()
{
    if (due)
        return;
    due = true;
    if (!windowExposed()) {
        watchWindow();
        return;
    }
    const qint64 sinceLast = lastFrame.isValid() ? lastFrame.elapsed() : StreamIntervalMs;
    timer.start(int(std::max<qint64>(QuietDelayMs, StreamIntervalMs - sinceLast)), this);
}

void FrameTimer::cancel()
{
    due = false;
    timer.stop();
}

bool FrameTimer::windowExposed() const
{
    const QWindow *handle = widget->window()->windowHandle();
    return handle && handle->isExposed();
}

// The top-level widget tells when it is shown, by then with its platform window, which tells
// when it is exposed.
void FrameTimer::watchWindow()
{
    QWidget *topLevel = widget->window();
    topLevel->installEventFilter(this);
    if (QWindow *handle = topLevel->windowHandle())
        handle->installEventFilter(this);
}

bool FrameTimer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == widget->window())
        watchWindow();
    // Before the window handles its exposure, so that the frame's changes are in its paint.
    else if (event->type() == QEvent::Expose && due && !timer.isActive() && windowExposed())
        runFrame();
    return false;
}

void FrameTimer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    timer.stop();
    if (windowExposed())
        runFrame();
    else
        watchWindow();
}

void FrameTimer::runFrame()
{
    due = false;
    lastFrame.start();
    frame();
}
