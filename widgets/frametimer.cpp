/*
 * Gathers repaint requests into shared, paced ticks. A request on an exposed window joins the
 * clock's waiting list, and the next tick runs its callback; on an unexposed one it stays off the
 * clock, and an event filter runs the callback at exposure. The due flag spans both routes, so
 * repeated requests collapse into one frame.
 */
#include "frametimer.h"

#include <algorithm>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

void FrameClock::schedule(FrameTimer *frame)
{
    if (!waiting.contains(frame))
        waiting.append(frame);
    if (timer.isActive())
        return;
    const qint64 sinceLast = lastTick.isValid() ? lastTick.elapsed() : StreamIntervalMs;
    // With the last tick 30 ms ago this waits max(50, 70) = 70 ms; with it 80 ms ago, or before
    // any tick, 50 ms.
    timer.start(int(std::max<qint64>(QuietDelayMs, StreamIntervalMs - sinceLast)), this);
}

void FrameClock::remove(FrameTimer *frame)
{
    waiting.removeAll(frame);
    if (waiting.isEmpty())
        timer.stop();
}

void FrameClock::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    timer.stop();
    lastTick.start();
    // The list is emptied first because a frame that runs calls remove(), and its callback may
    // schedule() again for a later tick; both would alter the list during the loop.
    for (FrameTimer *frame : std::exchange(waiting, {}))
        frame->tick();
}

FrameTimer::FrameTimer(FrameClock &clock, QWidget *widget, std::function<void()> frame)
    : QObject(widget), clock(&clock), widget(widget), frame(std::move(frame))
{
}

FrameTimer::~FrameTimer()
{
    if (clock)
        clock->remove(this);
    stopWatching();
}

void FrameTimer::request()
{
    if (due || !clock)
        return;
    due = true;
    if (windowExposed())
        clock->schedule(this);
    else
        watchWindow();
}

void FrameTimer::cancel()
{
    due = false;
    if (clock)
        clock->remove(this);
    stopWatching();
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
    // The widget may have been moved to another window since the last call, so the old filters go
    // first.
    if (watchedTopLevel != topLevel) {
        stopWatching();
        watchedTopLevel = topLevel;
        topLevel->installEventFilter(this);
    }
    QWindow *handle = topLevel->windowHandle();
    if (handle && watchedHandle != handle) {
        if (watchedHandle)
            watchedHandle->removeEventFilter(this);
        watchedHandle = handle;
        handle->installEventFilter(this);
    }
}

void FrameTimer::stopWatching()
{
    if (watchedTopLevel)
        watchedTopLevel->removeEventFilter(this);
    if (watchedHandle)
        watchedHandle->removeEventFilter(this);
    watchedTopLevel = nullptr;
    watchedHandle = nullptr;
}

bool FrameTimer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == watchedTopLevel)
        watchWindow();
    // Before the window handles its exposure, so that the frame's changes are in its paint.
    else if (event->type() == QEvent::Expose && due && windowExposed())
        runFrame();
    return false;
}

void FrameTimer::tick()
{
    if (windowExposed())
        runFrame();
    else
        watchWindow();
}

void FrameTimer::runFrame()
{
    // Clearing due before the callback lets a request() made inside it count as a new frame
    // instead of being dropped.
    cancel();
    frame();
}
