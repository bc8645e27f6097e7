#pragma once

#include <functional>
#include <QObject>

// Runs a function before the application handles each of the user's inputs, wherever it goes,
// popups and message boxes included: a mouse button pressed, released or double-clicked, a key
// pressed or released (and the check for a shortcut that comes before a key press), a window's
// close request. Mouse moves, the wheel, paints, timers and focus changes pass unseen, as every
// other event does, at the cost of one comparison. Watches for as long as it lives.
class BeforeInput : public QObject
{
public:
    explicit BeforeInput(std::function<void()> run);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::function<void()> run;
};
