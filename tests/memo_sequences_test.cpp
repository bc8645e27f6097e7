#include "display/view/memo.h"
#include "tests/support/eventloop.h"
#include "tests/support/onscreen.h"
#include "tests/support/positionprinter.h"
#include "widgets/frametimer.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Short sequences of what hands and the network do to the display, each one that once left it
// broken, sent as Qt's events to a display of its own offscreen.
class Hands
{
public:
    explicit Hands(Memo &memo) : memo(memo) {}

    void lines(std::initializer_list<const char *> texts)
    {
        linesWithinFrame(texts);
        frame();
    }
    // Lines that arrive before the view's next frame takes them in.
    void linesWithinFrame(std::initializer_list<const char *> texts)
    {
        for (const char *text : texts)
            memo.addLine(text);
    }
    // A paint of the whole view that the system asks for, as when the window is exposed again,
    // between two frames.
    void expose() { memo.viewport()->repaint(); }
    // As the window adds a received line with autoclear on.
    void autoclear(qsizetype limit, const char *text)
    {
        if (memo.lineCount() > limit)
            memo.clear();
        memo.addLine(text);
    }
    // Where a character is shown, in the viewport's coordinates.
    QPoint at(TextPosition position) const { return memo.characterRect(position).center(); }
    // The second press of the double click stays down.
    void doubleClickHeld(QPoint point)
    {
        mouse(QEvent::MouseButtonPress, point);
        mouse(QEvent::MouseButtonRelease, point);
        mouse(QEvent::MouseButtonPress, point);
        mouse(QEvent::MouseButtonDblClick, point);
    }
    void move(QPoint point) { mouse(QEvent::MouseMove, point); }
    void release(QPoint point) { mouse(QEvent::MouseButtonRelease, point); }
    // What an input method sends: a composition with its caret, or a commit.
    void compose(const QString &text, int caret, bool caretShown)
    {
        QInputMethodEvent event(
            text, {{QInputMethodEvent::Cursor, caret, caretShown ? 1 : 0, QVariant()}});
        QApplication::sendEvent(&memo, &event);
    }
    void commit(const QString &text, int replaceFrom = 0, int replaceLength = 0)
    {
        QInputMethodEvent event;
        event.setCommitString(text, replaceFrom, replaceLength);
        QApplication::sendEvent(&memo, &event);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&memo, key, modifiers);
    }
    // Until the view took in the text, which it does once per frame.
    void settle()
    {
        QScrollBar *bar = memo.verticalScrollBar();
        const qsizetype rows = memo.textBuffer().lines().rowCount();
        processEventsUntil([&] { return bar->maximum() + bar->pageStep() >= rows; });
    }
    // And until the screen shows it.
    void frame()
    {
        settle();
        screenCatchesUp(memo);
    }

private:
    void mouse(QEvent::Type type, QPoint point)
    {
        const bool release = type == QEvent::MouseButtonRelease;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QWidget *view = memo.viewport();
        QMouseEvent event(type, point, view->mapToGlobal(point), button,
                          release ? Qt::NoButton : Qt::LeftButton, {});
        QApplication::sendEvent(view, &event);
    }

    Memo &memo;
};

// A position within the text, on the start of a character.
void expectWithinText(const LineStore &lines, TextPosition at)
{
    ASSERT_GE(at.line, 0);
    ASSERT_LT(at.line, lines.rowCount());
    const QByteArrayView row = lines.row(at.line);
    ASSERT_GE(at.column, 0);
    ASSERT_LE(at.column, row.size());
    EXPECT_TRUE(row.first(at.column).isValidUtf8()) << "inside a character";
}

// Where a screen reader finds a position: UTF-16 units, one for each line break.
int offsetOf(const LineStore &lines, TextPosition at)
{
    qsizetype offset = 0;
    for (qsizetype row = 0; row < at.line; ++row)
        offset += QString::fromUtf8(lines.row(row)).size() + 1;
    return int(offset + QString::fromUtf8(lines.row(at.line).first(at.column)).size());
}

struct Sequence
{
    const char *name;
    std::function<void(Hands &)> steps;
};

TEST(MemoSequences, LeaveTheCaretAndSelectionInTheTextAndTheScreenWhole)
{
    const Sequence sequences[] = {
        {"a double click held across an autoclear, then a move, a release and Copy",
         [](Hands &hands) {
             hands.lines({"alpha beta gamma", "delta epsilon", "zeta eta", "theta iota"});
             hands.doubleClickHeld(hands.at({0, 13}));
             hands.autoclear(3, "x");
             hands.move({200, 5});
             hands.release({200, 5});
             hands.key(Qt::Key_C, Qt::ControlModifier);
         }},
        {"a double click held below the last row, whose line break Backspace takes, then a move",
         [](Hands &hands) {
             hands.lines({""});
             hands.doubleClickHeld({170, 140});
             hands.key(Qt::Key_Backspace);
             hands.move({-40, -40});
             hands.release({-40, -40});
         }},
        {"a composition whose mark reaches above its row, on a row repainted alone",
         [](Hands &hands) {
             hands.lines({""});
             hands.commit(u"\u20ac"_s, -2, 2);
             hands.frame();
             hands.compose(u"b\u0301"_s, 0, false);
         }},
        {"lines shown by a paint before their frame, then cleared by an autoclear",
         [](Hands &hands) {
             hands.lines({""});
             hands.linesWithinFrame({"a\xc3\xa9", "a\xc3\xa9", "a\xc3\xa9", "a\xc3\xa9"});
             hands.expose();
             hands.autoclear(0, "");
         }},
    };
    for (const Sequence &sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        FrameClock clock;
        Memo memo(clock);
        memo.resize(320, 200);
        memo.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
        memo.activateWindow();
        memo.setFocus();
        ASSERT_TRUE(processEventsUntil([&] { return memo.hasFocus(); }));
        Hands hands(memo);
        sequence.steps(hands);
        hands.settle();

        const TextBuffer &buffer = memo.textBuffer();
        const LineStore &lines = buffer.lines();
        expectWithinText(lines, buffer.caret());
        expectWithinText(lines, buffer.anchor());
        QAccessibleTextInterface *text =
            QAccessible::queryAccessibleInterface(&memo)->textInterface();
        EXPECT_EQ(text->cursorPosition(), offsetOf(lines, buffer.caret()));
        int start = 0;
        int end = 0;
        text->selection(0, &start, &end);
        if (buffer.hasSelection()) {
            EXPECT_EQ(start, offsetOf(lines, buffer.selectionStart()));
            EXPECT_EQ(end, offsetOf(lines, buffer.selectionEnd()));
        }
        EXPECT_TRUE(screenCatchesUp(memo));
    }
}

} // namespace
