#include "eventloop.h"
#include "frametimer.h"
#include "memo.h"
#include "onscreen.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

class MemoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memo.resize(320, 200);
        memo.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&memo, key, modifiers);
    }
    void type(const char *text) { QTest::keyClicks(&memo, QString::fromUtf8(text)); }
    void addLines(int count)
    {
        for (int i = 0; i < count; ++i)
            memo.addLine(QByteArray("line ") + QByteArray::number(i));
    }
    // Waits for the scroll bar to take in the added lines, which it does once per frame.
    bool settled()
    {
        QScrollBar *bar = memo.verticalScrollBar();
        const qsizetype rows = memo.textBuffer().lines().rowCount();
        return processEventsUntil([&] { return bar->maximum() + bar->pageStep() >= rows; });
    }

    FrameClock clock;
    Memo memo{clock};
};

// Notes the regions a widget paints.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    QList<QRegion> painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

// Waits for the window to paint the view since the recorder was emptied; it paints everything
// pending in one go.
bool viewPainted(PaintRecorder &view)
{
    return processEventsUntil([&] { return !view.painted.isEmpty(); });
}

TEST_F(MemoTest, TypingEnterBackspaceAndDeleteEditLinesSeparatedByCrLf)
{
    type("abc");
    key(Qt::Key_Return);
    EXPECT_EQ(memo.text(), QStringLiteral("abc\r\n"));
    EXPECT_EQ(memo.lineCount(), 1);

    type("de");
    EXPECT_EQ(memo.text(), QStringLiteral("abc\r\nde"));
    EXPECT_EQ(memo.lineCount(), 2);

    key(Qt::Key_Home);
    key(Qt::Key_Backspace);
    EXPECT_EQ(memo.text(), QStringLiteral("abcde"));
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{0, 3}));

    key(Qt::Key_Left);
    key(Qt::Key_Delete);
    key(Qt::Key_Enter);
    QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_Eacute, QStringLiteral("\u00e9"), {});
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    EXPECT_EQ(memo.text(), QStringLiteral("ab\r\n\u00e9d"));
    EXPECT_EQ(memo.lineCount(), 2);

    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{1, 2}));
}

TEST_F(MemoTest, TypedTextAndAddedLinesShareTheText)
{
    // An idle caret rides below the added lines; a caret in typed text keeps its place.
    memo.addLine("a");
    memo.addLine("b");
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{2, 0}));
    type("xy");
    memo.addLine("msg");
    EXPECT_EQ(memo.text(), QStringLiteral("a\r\nb\r\nxy\r\nmsg"));
    EXPECT_EQ(memo.lineCount(), 4);
    type("z");
    EXPECT_EQ(memo.text(), QStringLiteral("a\r\nb\r\nxyz\r\nmsg"));

    key(Qt::Key_A, Qt::ControlModifier);
    memo.clear();
    EXPECT_FALSE(memo.textBuffer().hasSelection());
    type("q");
    memo.addLine("");
    EXPECT_EQ(memo.text(), QStringLiteral("q\r\n\r\n"));
    EXPECT_EQ(memo.lineCount(), 2);
}

TEST_F(MemoTest, CopiesCutsAndPastesThroughTheClipboard)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    memo.addLine("one");
    memo.addLine("two");
    key(Qt::Key_End, Qt::ControlModifier);
    type("hello");
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("lo"));

    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("one\r\ntwo\r\nhello"));

    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(memo.text(), QString());
    EXPECT_EQ(memo.lineCount(), 0);
    EXPECT_EQ(clipboard->text(), QStringLiteral("one\r\ntwo\r\nhello"));

    clipboard->setText(QStringLiteral("1\n2\r3\r\n4"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo.text(), QStringLiteral("1\r\n2\r\n3\r\n4"));
    EXPECT_EQ(memo.lineCount(), 4);
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{3, 1}));

    // Pasting replaces the selection.
    key(Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier);
    clipboard->setText(QStringLiteral("x"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo.text(), QStringLiteral("x"));
}

// The menu open now, as a screen reader reads it: its items' names, and those of them enabled.
struct MenuItems
{
    QStringList names;
    QStringList enabled;
};

MenuItems openMenu()
{
    MenuItems items;
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return items;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *item = iface->child(i);
        if (item->role() != QAccessible::MenuItem)
            continue;
        items.names << item->text(QAccessible::Name);
        if (!item->state().disabled)
            items.enabled << item->text(QAccessible::Name);
    }
    return items;
}

bool menuClosed()
{
    return processEventsUntil([] { return QApplication::activePopupWidget() == nullptr; });
}

TEST_F(MemoTest, TheEditMenuOpensByMouseOrKeyWithTheEditsThatApplyNow)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Through the window, which turns the click into the request for a menu as the system does.
    const std::function<void()> rightClick = [&] {
        QTest::mouseClick(memo.windowHandle(), Qt::RightButton, {},
                          memo.viewport()->mapTo(&memo, QPoint(20, 5)));
    };
    const std::function<void()> menuKey = [&] { key(Qt::Key_Menu); };
    const std::function<void()> shiftF10 = [&] { key(Qt::Key_F10, Qt::ShiftModifier); };
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        const std::function<void()> &open;
        QStringList enabled;
    };
    const Case cases[] = {
        {"empty, nothing on the clipboard", [&] { clipboard->clear(); }, rightClick, {}},
        {"lines added, text on the clipboard",
         [&] {
             memo.addLine("one");
             clipboard->setText(u"x"_s);
         },
         menuKey,
         {u"Paste"_s, u"Select All"_s}},
        {"part selected",
         [&] {
             memo.addLine("two");
             memo.select({0, 1}, {1, 2});
         },
         shiftF10,
         {u"Cut"_s, u"Copy"_s, u"Paste"_s, u"Delete"_s, u"Select All"_s}},
        {"typed, all selected, nothing on the clipboard",
         [&] {
             clipboard->clear();
             key(Qt::Key_End, Qt::ControlModifier);
             type("abc");
             key(Qt::Key_A, Qt::ControlModifier);
         },
         rightClick,
         {u"Undo"_s, u"Cut"_s, u"Copy"_s, u"Delete"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        c.open();
        ASSERT_TRUE(processEventsUntil([] { return QApplication::activePopupWidget(); }));
        const MenuItems items = openMenu();
        EXPECT_EQ(items.names, (QStringList{u"Undo"_s, u"Cut"_s, u"Copy"_s, u"Paste"_s, u"Delete"_s,
                                            u"Select All"_s}));
        EXPECT_EQ(items.enabled, c.enabled);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        ASSERT_TRUE(menuClosed());
    }
}

TEST_F(MemoTest, UndoTakesBackTheLastTypingAndASecondUndoRedoesIt)
{
    memo.addLine("first");
    type("abc");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo.text(), u"first\r\n"_s);
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{1, 0}));

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo.text(), u"first\r\nabc"_s);
    EXPECT_EQ(memo.textBuffer().selectedText(), u"abc"_s);

    // From the edit menu, by the keyboard alone.
    key(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(processEventsUntil([] { return QApplication::activePopupWidget(); }));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_U);
    ASSERT_TRUE(menuClosed());
    EXPECT_EQ(memo.text(), u"first\r\n"_s);
}

TEST_F(MemoTest, AnArrivalOrClearingAfterTypingLeavesNothingToUndo)
{
    for (const bool clearing : {false, true}) {
        SCOPED_TRACE(clearing ? "cleared" : "line added");
        type("typed");
        ASSERT_TRUE(memo.textBuffer().canUndo());
        if (clearing)
            memo.clear();
        else
            memo.addLine("arrived");
        const QString text = memo.text();
        EXPECT_FALSE(memo.textBuffer().canUndo());
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(memo.text(), text);
    }
}

TEST_F(MemoTest, ClickPlacesTheCaretAndShiftClickSelects)
{
    memo.addLine("first");
    memo.addLine("second");
    ASSERT_TRUE(settled());
    const int lineHeight = memo.fontMetrics().lineSpacing();
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, QPoint(1, lineHeight + lineHeight / 2));
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{1, 0}));
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(memo.viewport()->width() - 1, lineHeight / 2));
    EXPECT_EQ(memo.textBuffer().selectedText(), QStringLiteral("\r\n"));
}

TEST_F(MemoTest, FollowsTheNewestLineUntilTheUserScrollsUp)
{
    QScrollBar *bar = memo.verticalScrollBar();
    addLines(500);
    ASSERT_TRUE(settled());
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    const int readingAt = bar->value();
    ASSERT_LT(readingAt, bar->maximum());
    addLines(100);
    ASSERT_TRUE(settled());
    EXPECT_EQ(bar->value(), readingAt);

    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    addLines(100);
    ASSERT_TRUE(settled());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(memo.lineCount(), 700);
}

TEST_F(MemoTest, ScrollBarRepaintsOnlyWhenWhatItShowsMoves)
{
    QScrollBar *bar = memo.verticalScrollBar();
    PaintRecorder view(memo.viewport());
    addLines(5000);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(viewPainted(view));
    ASSERT_TRUE(screenCatchesUp(*bar));
    PaintRecorder recorder(bar);

    // Following a long text, the slider stays at the bottom at its least length.
    view.painted.clear();
    addLines(50);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(viewPainted(view));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(recorder.painted.isEmpty());

    // It paints over its own background: what lies under it is not painted again.
    PaintRecorder under(&memo);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_TRUE(processEventsUntil([&] { return !recorder.painted.isEmpty(); }));
    EXPECT_TRUE(under.painted.isEmpty());
}

TEST_F(MemoTest, ScrollBarCatchesUpWithStreamingLinesAFewTimesASecond)
{
    QScrollBar *bar = memo.verticalScrollBar();
    addLines(20);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(screenCatchesUp(*bar));
    PaintRecorder recorder(bar);
    QElapsedTimer clock;
    clock.start();
    // A short text: every added line moves the slider.
    for (int i = 0; i < 40; ++i) {
        memo.addLine("line");
        ASSERT_TRUE(settled());
    }
    EXPECT_LE(recorder.painted.size(), clock.elapsed() / 100 + 2);
    EXPECT_TRUE(screenCatchesUp(*bar));
}

// A row shown wider than its bytes are guessed to be, in view as it is added or scrolled into view
// later, is reached with the horizontal scroll bar.
TEST_F(MemoTest, TheHorizontalScrollBarReachesTheEndOfTheWidestRowInView)
{
    memo.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const QFontMetrics metrics = memo.fontMetrics();
    if (metrics.horizontalAdvance(u'W') <= metrics.horizontalAdvance(u'0'))
        GTEST_SKIP() << "the system's general font shows W no wider than 0";
    const int rowWidth = metrics.horizontalAdvance(QString(300, u'W'));
    QScrollBar *bar = memo.horizontalScrollBar();
    const auto reached = [&] { return bar->maximum() + bar->pageStep() >= rowWidth; };

    // The first row, out of view while the view follows the newest line.
    memo.addLine(QByteArray(300, 'W'));
    addLines(200);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(screenCatchesUp(memo));
    ASSERT_FALSE(reached()) << "the row not in view yet is guessed by its bytes";
    memo.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_TRUE(processEventsUntil(reached)) << "scrolled into view";

    memo.clear();
    ASSERT_TRUE(processEventsUntil([&] { return !reached(); }));
    memo.addLine(QByteArray(300, 'W'));
    EXPECT_TRUE(processEventsUntil(reached)) << "in view as it is added";
}

TEST_F(MemoTest, FollowingTheNewestLinePaintsOnlyTheChangedRows)
{
    const int lineHeight = memo.fontMetrics().lineSpacing();
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        memo.clear();
        // The scroll bar shows the emptied text once the view took it in.
        ASSERT_TRUE(processEventsUntil([&] { return memo.verticalScrollBar()->maximum() == 0; }));
        if (focused) {
            memo.activateWindow();
            memo.setFocus();
            ASSERT_TRUE(processEventsUntil([&] { return memo.hasFocus(); }));
        } else {
            memo.clearFocus();
        }
        PaintRecorder view(memo.viewport());
        addLines(500);
        ASSERT_TRUE(settled());
        ASSERT_TRUE(viewPainted(view));

        for (int round = 0; round < 3; ++round) {
            view.painted.clear();
            memo.addLine(QByteArray(20 * round, 'x'));
            ASSERT_TRUE(settled());
            ASSERT_TRUE(viewPainted(view));
            for (const QRegion &painted : view.painted)
                EXPECT_LT(painted.boundingRect().height(), 3 * lineHeight);
            EXPECT_TRUE(screenCatchesUp(memo));
        }
    }
}

TEST_F(MemoTest, EditsCaretMovesAndScrollingLeaveNothingStaleOnTheScreen)
{
    memo.activateWindow();
    memo.setFocus();
    ASSERT_TRUE(processEventsUntil([&] { return memo.hasFocus(); }));
    addLines(200);
    ASSERT_TRUE(settled());
    const std::pair<const char *, std::function<void()>> steps[] = {
        {"to the top", [&] { key(Qt::Key_Home, Qt::ControlModifier); }},
        {"typed beyond the right edge",
         [&] { type("typed at the top, far enough to scroll the view sideways"); }},
        {"a line broken", [&] { key(Qt::Key_Return); }},
        {"a selection across lines",
         [&] {
             key(Qt::Key_Down, Qt::ShiftModifier);
             key(Qt::Key_Down, Qt::ShiftModifier);
         }},
        {"a page down", [&] { key(Qt::Key_PageDown); }},
        {"undone", [&] { key(Qt::Key_Z, Qt::ControlModifier); }},
        {"scrolled by a row",
         [&] { memo.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); }},
        {"lines added below the caret at the end",
         [&] {
             key(Qt::Key_End, Qt::ControlModifier);
             addLines(3);
         }},
    };
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        EXPECT_TRUE(screenCatchesUp(memo));
    }
}

TEST_F(MemoTest, ARepaintOfPartOfTheViewRedrawsEveryRowItReaches)
{
    const int lineHeight = memo.fontMetrics().lineSpacing();
    addLines(40);
    memo.select({3, 2}, {6, 4});
    ASSERT_TRUE(settled());
    PaintRecorder view(memo.viewport());
    // From the middle of one row to the middle of another, and a strip of a single row's top.
    for (const QRect part : {QRect(10, lineHeight * 3 / 2, 60, 3 * lineHeight),
                             QRect(0, 5 * lineHeight, memo.viewport()->width(), 2)}) {
        view.painted.clear();
        memo.viewport()->update(part);
        ASSERT_TRUE(viewPainted(view));
        EXPECT_TRUE(screenCatchesUp(memo));
    }
}

} // namespace
