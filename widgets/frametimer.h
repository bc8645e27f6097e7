#pragma once

#include <functional>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

class FrameTimer;
class QWidget;
class QWindow;

// The pace of a window's repaints of texts that may change with every message (the display's
// added lines, the status bar's counts). A change after a quiet moment reaches the screen within
// QuietDelayMs; while changes keep coming, frames follow at most every StreamIntervalMs. A reader
// cannot follow a hundred lines a second anyway, and a receiver left open all day beside a chatty
// device pays for every frame. All parts of the window run their frames on its one clock, so that
// their changes land in one flush to the screen.
class FrameClock : public QObject
{
    Q_OBJECT

public:
    static constexpr int QuietDelayMs = 50;
    static constexpr int StreamIntervalMs = 100;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    friend class FrameTimer;

    void schedule(FrameTimer *frame);
    void remove(FrameTimer *frame);

    QList<FrameTimer *> waiting;
    QBasicTimer timer;
    QElapsedTimer lastTick;
};

// A part's frames on its window's clock. While the part's window is not exposed (minimized,
// unmapped or not shown yet) no frame runs and no timer is left running for it: the one frame
// that stays due runs as the window is exposed again, before its first paint. A clock that goes
// first lets it go: a window's members, its clock among them, go before Qt deletes its children.
class FrameTimer : public QObject
{
public:
    FrameTimer(FrameClock &clock, QWidget *widget, std::function<void()> frame);
    ~FrameTimer() override;

    // Asks for a frame; one already due stays as it is.
    void request();
    // The frame ran by other means: nothing is due any more.
    void cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class FrameClock;

    // The clock's tick: runs the frame, or leaves it due until the window is exposed.
    void tick();
    bool windowExposed() const;
    void watchWindow();
    void stopWatching();
    void runFrame();

    QPointer<FrameClock> clock;
    QWidget *widget;
    std::function<void()> frame;
    bool due = false;
    // Watched only while a frame waits for the window to be exposed.
    QPointer<QWidget> watchedTopLevel;
    QPointer<QWindow> watchedHandle;
};
