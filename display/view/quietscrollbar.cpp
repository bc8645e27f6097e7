#include "quietscrollbar.h"

#include <QAbstractScrollArea>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

// While added lines stream in, the bar catches up with them at most this often.
constexpr int StreamingIntervalMs = 100;

} // namespace

QuietScrollBar::QuietScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    setAutoFillBackground(true);
}

// Caught up in a refresh, the bar lands in the same flush to the screen as the text.
bool QuietScrollBar::release(Catch when)
{
    held = false;
    if (when == Catch::Soon && lastAsked.isValid() && !lastAsked.hasExpired(StreamingIntervalMs))
        return moved();
    repaintIfMoved(SliderValueChange);
    return false;
}

void QuietScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange)
        QScrollBar::sliderChange(change);
    else if (!held)
        repaintIfMoved(change);
}

QuietScrollBar::Shown QuietScrollBar::shown() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

void QuietScrollBar::repaintIfMoved(SliderChange change)
{
    if (!moved())
        return;
    asked = shown();
    lastAsked.start();
    QScrollBar::sliderChange(change);
}

void stopRelayoutOnRangeChange(QAbstractScrollArea *area, QScrollBar *bar)
{
    Q_ASSERT(area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ||
             bar != area->verticalScrollBar());
    Q_ASSERT(area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ||
             bar != area->horizontalScrollBar());
    QObject::disconnect(bar, &QAbstractSlider::rangeChanged, area, nullptr);
}
