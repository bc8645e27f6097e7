#pragma once

#include <optional>
#include <QElapsedTimer>
#include <QScrollBar>

class QAbstractScrollArea;

// A scroll bar that repaints after a change of its range, page step or value only when the
// change moves what it shows. While a view follows a long text, the slider rests at the bottom at
// its least length and an added line changes nothing on screen, yet repainting the bar would cost
// more than the line itself.
//
// Changes between hold() and release() repaint once, if at all: a range set before its value would
// show the slider off its place for a moment. Released with Catch::Soon, as for lines streaming
// in, which move the slider a little every frame, the bar shows that a few times a second; its
// owner releases it again at a later frame to catch up after the last change of a stream.
//
// It fills its own background, so that its repaint stops at itself rather than repainting the
// widgets under it first.
class QuietScrollBar : public QScrollBar
{
public:
    enum class Catch { Now, Soon };

    QuietScrollBar(Qt::Orientation orientation, QWidget *parent);

    void hold() { held = true; }
    // Returns whether the bar still shows an older place, to be caught up by a later release.
    bool release(Catch when);

protected:
    void sliderChange(SliderChange change) override;

private:
    // What a style may draw differently: the slider, and the arrows at either end.
    struct Shown
    {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Shown &) const = default;
    };

    Shown shown() const;
    void repaintIfMoved(SliderChange change);
    // Compared with what the last repaint it asked for shows; a paint of the bar into an image
    // shows nothing on screen.
    bool moved() const { return !asked || shown() != *asked; }

    std::optional<Shown> asked;
    bool held = false;
    QElapsedTimer lastAsked;
};

// QAbstractScrollArea lays itself out again after every change of a scroll bar's range (a queued
// call it connects to the bar's rangeChanged), to show or hide the bar as its policy says. That
// raises both bars, which repaints them and what lies under them, for each frame of added lines.
// A bar shown always needs no such layout: this takes the connection away.
void stopRelayoutOnRangeChange(QAbstractScrollArea *area, QScrollBar *bar);
