#include "tests/support/eventloop.h"
#include "widgets/frametimer.h"
#include "window/statusbar.h"

#include <functional>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSizeGrip>
#include <QTest>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

class CountPaints : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// What the screen shows of the bar, and what the bar paints of its texts now.
QImage onScreen(const StatusBar &bar)
{
    const QPoint at = bar.mapTo(bar.window(), QPoint(0, 0));
    return bar.screen()
        ->grabWindow(bar.window()->winId(), at.x(), at.y(), bar.width(), bar.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
QImage painted(StatusBar &bar)
{
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A window with the status bar at its bottom, shown.
class BarInWindow
{
public:
    BarInWindow()
    {
        window.resize(702, 40);
        bar.setUrgentPanel(0);
        bar.setGeometry(0, 26, 702, 14);
        window.show();
    }

    FrameClock clock;
    QWidget window;
    StatusBar bar{clock, {190, 250}, &window};
};

TEST(StatusBarPainting, TextsChangedEveryTurnReachTheScreenOncePerFrameAndTheLastOneShows)
{
    BarInWindow shown;
    StatusBar &bar = shown.bar;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    // Wider than its panel: it reaches both ends of the text area.
    bar.setPanelText(2, u"4294967295 messages received (4294967295bytes)"_s);
    bar.setPanelText(1, u"save to: quorvellog_2026-12-16_07-00-00.txt"_s);
    ASSERT_TRUE(processEventsUntil([&] { return onScreen(bar) == painted(bar); }));

    CountPaints paints;
    bar.installEventFilter(&paints);
    constexpr int Turns = 300;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= Turns; ++i) {
        bar.setPanelText(2, u"%1 messages received (%2bytes)"_s.arg(i).arg(i % 2 ? i * 120 : 1));
        bar.setPanelText(1, i % 3 ? u"save to: quorvellog.txt"_s : QString());
        QCoreApplication::processEvents();
    }
    // One more frame for the turn the first change fell in, one for rounding.
    const qint64 frames = clock.elapsed() / FrameClock::StreamIntervalMs + 2;
    EXPECT_LE(paints.count, frames)
        << "painted " << paints.count << " times in " << clock.elapsed() << " ms";
    EXPECT_EQ(bar.panelText(2), u"300 messages received (1bytes)"_s) << "read back at once";

    EXPECT_TRUE(processEventsUntil([&] { return onScreen(bar) == painted(bar); }))
        << "the screen shows the last texts";
}

// Counts change with every datagram: their text is made for the frames and when it is read, not
// at every change, and the last one shows.
TEST(StatusBarPainting, ASourcesTextIsMadeForItsFramesAndReadCurrent)
{
    BarInWindow shown;
    BarInWindow expected;
    StatusBar &bar = shown.bar;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    int count = 0;
    int made = 0;
    const auto counts = [&] {
        ++made;
        return u"%1 messages received"_s.arg(count);
    };
    constexpr int Turns = 300;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= Turns; ++i) {
        count = i;
        bar.setPanelTextSource(2, counts);
        QCoreApplication::processEvents();
    }
    const qint64 frames = clock.elapsed() / FrameClock::StreamIntervalMs + 2;
    EXPECT_LE(made, frames) << "made " << made << " times in " << clock.elapsed() << " ms";
    EXPECT_EQ(bar.panelText(2), u"300 messages received"_s) << "read at once";

    expected.bar.setPanelText(2, u"300 messages received"_s);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&expected.window));
    EXPECT_TRUE(processEventsUntil([&] { return painted(bar) == painted(expected.bar); }))
        << "the last text shows";

    bar.setPanelText(2, u"fixed"_s);
    made = 0;
    EXPECT_EQ(bar.panelText(2), u"fixed"_s);
    EXPECT_TRUE(processEventsUntil([&] { return painted(bar) != painted(expected.bar); }));
    EXPECT_EQ(made, 0) << "a set text ends the source";
}

// Runs a step once, as the window is about to paint what was asked of it since its last paint.
class BeforeNextPaint : public QObject
{
public:
    BeforeNextPaint(QWidget &window, std::function<void()> step) : step(std::move(step))
    {
        window.installEventFilter(this);
    }
    bool ran() const { return !step; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest && step)
            std::exchange(step, {})();
        return false;
    }

private:
    std::function<void()> step;
};

// A wider text drawn by a paint that is not the frame's own, or by the frame's paint after the
// text changed again, is wiped out by the next frame, however narrow the texts it repaints.
TEST(StatusBarPainting, ATextShownBeforeItsFrameLeavesNothingBehind)
{
    // Wider than its panel: it reaches both ends of the text area and under the size grip.
    const QString wide = u"4294967295 messages received (4294967295bytes)"_s;
    const QString narrow = u"1 messages received (1bytes)"_s;
    struct Road
    {
        const char *name;
        QString shownBefore;
        std::function<void(BarInWindow &)> paint;
    };
    const Road roads[] = {
        {"a text that came between a frame and its paint", wide,
         [&](BarInWindow &shown) {
             BeforeNextPaint arrival(shown.window, [&] { shown.bar.setPanelText(2, wide + u'.'); });
             shown.bar.setPanelText(2, narrow + u'.');
             ASSERT_TRUE(processEventsUntil([&] { return arrival.ran(); }));
         }},
        {"the size grip's paint", narrow,
         [&](BarInWindow &shown) {
             shown.bar.setPanelText(2, wide + u'.');
             shown.bar.findChild<QSizeGrip *>()->repaint();
         }},
        {"a paint of the whole bar", narrow,
         [&](BarInWindow &shown) {
             shown.bar.setPanelText(2, wide + u'.');
             shown.bar.repaint();
         }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        BarInWindow shown;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
        shown.bar.setPanelText(2, road.shownBefore);
        ASSERT_TRUE(processEventsUntil([&] { return onScreen(shown.bar) == painted(shown.bar); }));

        road.paint(shown);
        shown.bar.setPanelText(2, narrow + u".."_s);
        EXPECT_TRUE(processEventsUntil([&] { return onScreen(shown.bar) == painted(shown.bar); }));
    }
}

} // namespace
