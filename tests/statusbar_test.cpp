#include "eventloop.h"
#include "frametimer.h"
#include "statusbar.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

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

TEST(StatusBarPainting, TextsChangedEveryTurnReachTheScreenOncePerFrameAndTheLastOneShows)
{
    QWidget window;
    window.resize(702, 40);
    StatusBar bar({190, 250}, &window);
    bar.setUrgentPanel(0);
    bar.setGeometry(0, 26, 702, 14);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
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
    const qint64 frames = clock.elapsed() / FrameTimer::StreamIntervalMs + 2;
    EXPECT_LE(paints.count, frames)
        << "painted " << paints.count << " times in " << clock.elapsed() << " ms";
    EXPECT_EQ(bar.panelText(2), u"300 messages received (1bytes)"_s) << "read back at once";

    EXPECT_TRUE(processEventsUntil([&] { return onScreen(bar) == painted(bar); }))
        << "the screen shows the last texts";
}

} // namespace
