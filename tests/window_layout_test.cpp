#include "display/view/memo.h"
#include "tests/support/windowfixture.h"
#include "window/checkbox.h"
#include "window/windowframe.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The real window, shown offscreen (where it has a frame of a few pixels), with a temporary
// folder as its program folder. Run also on two monitors, the first with two device pixels to a
// logical pixel, and one test at a scale of 175 %.
class WindowLayout : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        showWindow();
    }

    qreal ratio() const { return window->devicePixelRatioF(); }

    void resizeClient(int width, int height)
    {
        window->resize(width, height);
        ASSERT_TRUE(processEventsUntil([&] { return window->size() == QSize(width, height); }));
    }

    // Resizes the window so that its outer width, frame included, is `deviceWidth` device pixels.
    void resizeOuter(int deviceWidth)
    {
        const int frame = window->frameGeometry().width() - window->width();
        resizeClient(int(deviceWidth / ratio()) - frame, window->height());
        ASSERT_EQ(qRound(window->frameGeometry().width() * ratio()), deviceWidth);
    }

    QPlatformWindow *native() const { return window->windowHandle()->handle(); }

    // Device pixels to a unit of the platform's geometry: more than one where the platform scales
    // by itself, as the second run's first monitor does.
    qreal platformRatio() const { return native()->screen()->devicePixelRatio(); }

    // Resizes the window as the system does when the user drags its frame: natively, to an outer
    // width of `deviceWidth` device pixels. A native resize that leaves Qt's logical size as it
    // was brings no resize event, so the width is reached from a wider one.
    void resizeNatively(int deviceWidth)
    {
        const QMargins frame = native()->frameMargins();
        for (const int outerWidth : {deviceWidth + 100, deviceWidth}) {
            const QRect geometry = native()->geometry();
            const int width = int(outerWidth / platformRatio()) - frame.left() - frame.right();
            native()->setGeometry({geometry.topLeft(), QSize(width, geometry.height())});
            ASSERT_TRUE(processEventsUntil(
                [&] { return window->width() == window->windowHandle()->width(); }));
        }
    }

    struct PanelsAt
    {
        int outerWidth;
        bool panel3, panel4, panel2;
    };

    // Resizes the window to each outer width that `deviceRatio` device pixels to a unit can reach
    // and checks which option panels show; returns how many widths it checked.
    template <typename Resize>
    int checkPanels(std::initializer_list<PanelsAt> cases, qreal deviceRatio, Resize resize)
    {
        int checked = 0;
        for (const PanelsAt &c : cases) {
            if (std::fmod(c.outerWidth, deviceRatio) != 0)
                continue;
            SCOPED_TRACE(c.outerWidth);
            resize(c.outerWidth);
            EXPECT_EQ(!window->Panel3->isHidden(), c.panel3);
            EXPECT_EQ(!window->Panel4->isHidden(), c.panel4);
            EXPECT_EQ(!window->Panel2->isHidden(), c.panel2);
            EXPECT_FALSE(window->Panel1->isHidden());
            ++checked;
        }
        return checked;
    }

    void start()
    {
        WindowFixture::start();
        ASSERT_EQ(window->bt_listen->text(), u"Stop");
    }
};

bool fixedPitch(const QFont &font)
{
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(u'i') == metrics.horizontalAdvance(u'M');
}

TEST_F(WindowLayout, OpensAtItsDesignedSizeWithItsFacesAndIcon)
{
    EXPECT_EQ(window->windowTitle(), u"Quorvel Syslog Receiver");
    EXPECT_EQ(window->size(), QSize(702, 494));
    EXPECT_TRUE(window->windowIcon().availableSizes().contains(QSize(32, 32)));
    EXPECT_EQ(window->font().pixelSize(), 11);
    // Qt's offscreen platform on Windows reads faces from Qt's own font folder alone, which this
    // build leaves empty, so every face measures alike there.
#ifdef Q_OS_WIN
    const bool facesDiffer = QGuiApplication::platformName() != u"offscreen";
#else
    const bool facesDiffer = true;
#endif
    if (facesDiffer) {
        EXPECT_FALSE(fixedPitch(window->bt_listen->font()))
            << "a proportional face for the controls";
    }
    // Where "Terminal" is missing, a fixed-pitch face of the system stands in (Wine has none of
    // that name): run also with Qt's Windows platform under Wine.
    for (const QWidget *fixed :
         {static_cast<QWidget *>(window->mm_ascii), static_cast<QWidget *>(window->StatusBar1)}) {
        const QFontInfo face(fixed->font());
        EXPECT_TRUE(fixedPitch(fixed->font())) << face.family().toStdString();
        if (facesDiffer) {
            EXPECT_TRUE(face.fixedPitch()) << face.family().toStdString();
        }
    }
    EXPECT_EQ(window->mm_ascii->font().pixelSize(), 13);
    EXPECT_EQ(window->StatusBar1->font().pixelSize(), 11);
    for (QLabel *label : {window->Label1, window->Label4})
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << label->text().toStdString() << " is shown whole";
}

TEST_F(WindowLayout, ControlsKeepTheirDistancesToTheEdges)
{
    const struct
    {
        QSize client;
        QRect display, statusBar, panel1, panel2, panel3, panel4;
    } cases[] = {
        {{702, 494},
         {8, 8, 686, 419},
         {0, 480, 702, 14},
         {8, 433, 233, 41},
         {247, 433, 66, 41},
         {345, 434, 73, 40},
         {424, 433, 270, 41}},
        {{900, 600},
         {8, 8, 884, 525},
         {0, 586, 900, 14},
         {8, 539, 233, 41},
         {247, 539, 66, 41},
         {543, 540, 73, 40},
         {622, 539, 270, 41}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.client.width());
        resizeClient(c.client.width(), c.client.height());
        EXPECT_EQ(window->mm_ascii->geometry(), c.display);
        EXPECT_EQ(window->StatusBar1->geometry(), c.statusBar);
        EXPECT_EQ(window->Panel1->geometry(), c.panel1);
        EXPECT_EQ(window->Panel2->geometry(), c.panel2);
        EXPECT_EQ(window->Panel3->geometry(), c.panel3);
        EXPECT_EQ(window->Panel4->geometry(), c.panel4);
        EXPECT_EQ(window->bt_listen->geometry(), QRect(12, 9, 97, 24)) << "inside its panel";
    }
    EXPECT_EQ(window->StatusBar1->panelRect(0).width(), 190);
    EXPECT_EQ(window->StatusBar1->panelRect(1).width(), 250);
    EXPECT_EQ(window->StatusBar1->panelRect(2).right(), window->StatusBar1->width() - 1);
}

TEST_F(WindowLayout, OptionPanelsShowFromTheirOuterWidthInDevicePixels)
{
    // Where a logical pixel is several device pixels, some widths cannot be reached.
    EXPECT_GE(checkPanels({{702, true, true, true},
                           {690, true, true, true},
                           {689, false, true, true},
                           {615, false, true, true},
                           {614, false, false, true},
                           {330, false, false, true},
                           {329, false, false, false},
                           {690, true, true, true}},
                          ratio(), [this](int width) { resizeOuter(width); }),
              4);
}

// The width the system reports, at any scale; at 175 % Qt's logical width times the scale is a
// pixel off.
TEST_F(WindowLayout, OptionPanelsShowFromTheOuterWidthTheSystemReports)
{
    EXPECT_GE(checkPanels({{690, true, true, true},
                           {689, false, true, true},
                           {615, false, true, true},
                           {614, false, false, true},
                           {330, false, false, true},
                           {329, false, false, false}},
                          platformRatio(), [this](int width) { resizeNatively(width); }),
              3);
}

// The system may resize the window by a device pixel that Qt's logical size does not show (at
// 175 %, outer widths 689 and 690 are one logical width): the rule follows the size the system
// reports, also then. Run under X11 at 175 %.
TEST_F(WindowLayout, ANativeResizeThatQtsLogicalSizeDoesNotShowAppliesTheRule)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "the offscreen platform reports no native events";
    const QMargins frame = native()->frameMargins();
    const auto resizeOnce = [&](int outerWidth) {
        const QRect geometry = native()->geometry();
        const int width = int(outerWidth / platformRatio()) - frame.left() - frame.right();
        native()->setGeometry({geometry.topLeft(), QSize(width, geometry.height())});
        // The panels follow once the system's report of the new size has been handled.
        processEventsUntil(
            [&] {
                return window->Panel3->isHidden() == (outerWidth < 690) &&
                       window->Panel4->isHidden() == (outerWidth < 615) &&
                       window->Panel2->isHidden() == (outerWidth < 330);
            },
            2000);
    };
    EXPECT_GE(checkPanels({{689, false, true, true},
                           {690, true, true, true},
                           {614, false, false, true},
                           {615, false, true, true},
                           {329, false, false, false},
                           {330, false, false, true}},
                          platformRatio(), resizeOnce),
              6);
}

TEST_F(WindowLayout, MaximizingShowsThePanelsItsWidthReachesAndRestoringAppliesTheRuleAgain)
{
    resizeOuter(400);
    ASSERT_TRUE(window->Panel3->isHidden() && window->Panel4->isHidden());
    const auto outerWidth = [&] { return outerDeviceWidth(*window.get()); };
    // The window has taken a size once its logical width follows the platform's.
    const int restored = window->width();
    const auto expectTheRule = [&] {
        EXPECT_EQ(!window->Panel3->isHidden(), outerWidth() >= 690) << outerWidth();
        EXPECT_EQ(!window->Panel4->isHidden(), outerWidth() >= 615) << outerWidth();
        EXPECT_EQ(!window->Panel2->isHidden(), outerWidth() >= 330) << outerWidth();
    };

    window->showMaximized();
    ASSERT_TRUE(
        processEventsUntil([&] { return window->isMaximized() && window->width() > restored; }));
    ASSERT_GE(outerWidth(), 690) << "the maximized window is to reach every threshold";
    expectTheRule();

    window->showNormal();
    ASSERT_TRUE(
        processEventsUntil([&] { return !window->isMaximized() && window->width() == restored; }));
    expectTheRule();
    EXPECT_TRUE(window->Panel3->isHidden() && window->Panel4->isHidden());
}

TEST_F(WindowLayout, OnEachMonitorTheOptionPanelsFollowItsDevicePixels)
{
    resizeClient(400, 494);
    for (QScreen *screen : QGuiApplication::screens()) {
        SCOPED_TRACE(screen->name().toStdString());
        window->move(screen->geometry().topLeft() + QPoint(20, 20));
        ASSERT_TRUE(processEventsUntil([&] { return window->screen() == screen; }));
        const int outerWidth = qRound(window->frameGeometry().width() * ratio());
        EXPECT_EQ(!window->Panel3->isHidden(), outerWidth >= 690) << outerWidth;
        EXPECT_EQ(!window->Panel4->isHidden(), outerWidth >= 615) << outerWidth;
        EXPECT_FALSE(window->Panel2->isHidden());
    }
}

TEST_F(WindowLayout, HiddenPanelsStillGovern)
{
    resizeOuter(300);
    ASSERT_TRUE(window->Panel2->isHidden() && window->Panel3->isHidden() &&
                window->Panel4->isHidden());
    window->ed_autoclear->setText(u"2"_s);
    start();
    receive("<13>one\n");
    EXPECT_EQ(window->mm_ascii->text(), u"one\r\n\r\n") << "add LF";
    EXPECT_EQ(readFile(window->LogFileName), "one\r\n\r\n") << "save";

    window->cb_addlf->setChecked(false);
    window->cb_save->setChecked(false);
    receive("<13>two\n");
    EXPECT_EQ(window->mm_ascii->text(), u"one\r\n\r\ntwo\r\n");
    EXPECT_EQ(readFile(window->LogFileName), "one\r\n\r\n");
    receive("<13>three\n");
    EXPECT_EQ(window->mm_ascii->text(), u"three\r\n") << "autoclear above 2 lines";
}

TEST_F(WindowLayout, FocusStartsOnTheDisplayAndTabSkipsHiddenPanels)
{
    EXPECT_EQ(QApplication::focusWidget(), window->mm_ascii);
    const QList<QWidget *> all{window->bt_listen,    window->ed_localport, window->bt_clear,
                               window->cb_autoclear, window->ed_autoclear, window->cb_save,
                               window->cb_addlf,     window->mm_ascii};
    const struct
    {
        int outerWidth;
        QList<QWidget *> order;
    } cases[] = {
        {800, all},
        {650,
         {window->bt_listen, window->ed_localport, window->bt_clear, window->cb_autoclear,
          window->ed_autoclear, window->cb_save, window->mm_ascii}},
        {400, {window->bt_listen, window->ed_localport, window->cb_save, window->mm_ascii}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.outerWidth);
        resizeOuter(c.outerWidth);
        window->mm_ascii->setFocus();
        QList<QWidget *> order;
        for (qsizetype i = 0; i < c.order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget();
        }
        EXPECT_EQ(order, c.order);
    }
}

// No button is the default: Enter in an edit field starts nothing (on a port it could open).
TEST_F(WindowLayout, EnterInAnEditFieldPressesNoButton)
{
    window->ed_localport->setText(u"0"_s);
    for (QLineEdit *field : {window->ed_localport, window->ed_autoclear}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(std::string(field == window->ed_localport ? "port" : "lines") +
                         (key == Qt::Key_Enter ? ", Enter" : ", Return"));
            field->setFocus();
            QTest::keyClick(field, key);
            EXPECT_EQ(window->bt_listen->text(), u"Start");
            EXPECT_FALSE(window->PeerSocket.isOpen());
        }
    }
}

} // namespace
