/*
 * Collects requested frames and runs them in rounds from one shared timer. A request goes to the
 * clock while the window is exposed; otherwise the due flag stays set and event filters wait for
 * the exposure. Both ways end in runFrame(), which clears the flag before the callback, so that
 * the callback may request the next frame.
 */
#include "frametimer.h"

#include <algorithm>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace {

// The one timer of the thread's frames.
class FrameClock : public QObject
{
public:
    static FrameClock &instance()
    {
        static FrameClock clock;
        return clock;
    }

    void schedule(FrameTimer *frame)
    {
        if (!waiting.contains(frame))
            waiting.append(frame);
        if (timer.isActive())
            return;
        // Example: a request 30 ms after the last tick waits 70 ms, one 80 ms after it waits the
        // minimum of 50.
        const qint64 sinceLast =
            lastTick.isValid() ? lastTick.elapsed() : FrameTimer::StreamIntervalMs;
        timer.start(int(std::max<qint64>(FrameTimer::QuietDelayMs,
                                         FrameTimer::StreamIntervalMs - sinceLast)),
                    this);
    }

    void remove(FrameTimer *frame)
    {
        waiting.removeAll(frame);
        if (waiting.isEmpty())
            timer.stop();
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() != timer.timerId()) {
            QObject::timerEvent(event);
            return;
        }
        timer.stop();
        lastTick.start();
        // The list is emptied first, so a frame that requests again during its tick joins the next
        // round, not this loop.
        for (FrameTimer *frame : std::exchange(waiting, {}))
            frame->tick();
    }

private:
    QList<FrameTimer *> waiting;
    QBasicTimer timer;
    QElapsedTimer lastTick;
};

} // namespace

FrameTimer::FrameTimer(QWidget *widget, std::function<void()> frame)
    : QObject(widget), widget(widget), frame(std::move(frame))
{
}

FrameTimer::~FrameTimer()
{
    FrameClock::instance().remove(this);
}

void FrameTimer::request()
{
    if (due)
        return;
    due = true;
    if (windowExposed())
        FrameClock::instance().schedule(this);
    else
        watchWindow();
}

void FrameTimer::cancel()
{
    due = false;
    FrameClock::instance().remove(this);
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
    // Repeated calls are harmless: Qt keeps a filter object installed once per watched object.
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
    // An exposure can run the frame while it still waits on the clock; without the removal it
    // would run again at the tick.
    FrameClock::instance().remove(this);
    due = false;
    frame();
}
