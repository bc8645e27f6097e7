#pragma once

#include <functional>
#include <optional>
#include <QEvent>
#include <QObject>

class QInputEvent;

// Runs a function before the application handles each of the user's inputs, wherever it goes,
// popups and message boxes included: a mouse button pressed, released or double-clicked, a key
// pressed or released (and the check for a shortcut that comes before a key press), a window's
// close request, text that an input method commits, a drop, and a request of assistive
// technology that changes a control (accessibleActionEvent()). Mouse moves, the wheel, paints,
// timers, focus changes and an input method's pre-edit pass unseen, as every other event does, at
// the cost of one comparison. An input that the application delivers to several receivers (the
// window, the widget and each parent it propagates to, a key press after its shortcut check)
// runs the function once, at the first. Watches for as long as it lives.
class BeforeInput : public QObject
{
public:
    explicit BeforeInput(std::function<void()> run);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void runOnce(const QInputEvent &input);

    std::function<void()> run;
    const QEvent::Type accessibleAction;

    // The input the function ran for last: its kind and the time the window system stamped on
    // it, until the event loop's next turn.
    struct Pass
    {
        int kind;
        quint64 timestamp;
        bool operator==(const Pass &) const = default;
    };
    std::optional<Pass> last;
};
