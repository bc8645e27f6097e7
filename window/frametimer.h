#pragma once

#include <functional>
#include <QObject>

class QWidget;

// Paces the repaints of a text that may change with every message (the display's added lines,
// the status bar's counts). A change after a quiet moment reaches the screen within
// QuietDelayMs; while changes keep coming, frames follow at most every StreamIntervalMs. A
// reader cannot follow a hundred lines a second anyway, and a receiver left open all day
// beside a chatty device pays for every frame. All frames of the thread run on one clock, so
// that the display's and the status bar's changes land in one flush to the screen.
//
// While the widget's window is not exposed (minimized, unmapped or not shown yet) no frame
// runs and no timer is left running for it: the one frame that stays due runs as the window is
// exposed again, before its first paint.
class FrameTimer : public QObject
{
public:
    static constexpr int QuietDelayMs = 50;
    static constexpr int StreamIntervalMs = 100;

    FrameTimer(QWidget *widget, std::function<void()> frame);
    ~FrameTimer() override;

    // Asks for a frame; one already due stays as it is.
    void request();
    // The frame ran by other means: nothing is due any more.
    void cancel();
    // The clock's tick: runs the frame, or leaves it due until the window is exposed.
    void tick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool windowExposed() const;
    void watchWindow();
    void runFrame();

    QWidget *widget;
    std::function<void()> frame;
    bool due = false;
};
