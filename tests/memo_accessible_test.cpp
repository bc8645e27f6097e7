/*
 * Checks what a screen reader gets from the display, with the memo and its accessible text
 * interface used side by side: one is edited or moved, then the other is asked. The interface
 * counts UTF-16 units with one line feed per break, while the memo's own positions are a row and a
 * byte column. The fixture fills a new memo before each test with a text of 24 units, and the
 * offsets below are counted from it.
 */
#include "display/view/memo.h"
#include "display/view/memo_accessible.h"
#include "tests/support/accessibleclient.h"
#include "tests/support/positionprinter.h"
#include "widgets/frametimer.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The display on its own, filled with lines that take more than one byte or UTF-16 unit per
// character, and a control character that it shows as its picture.
class AccessibleMemo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memo.resize(400, 200);
        memo.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
        memo.addLine("alpha beta");
        memo.addLine("tab\tx");
        // Pasted rather than added, this line ends without a line break. Its 7 units, two of them
        // the emoji's, run from 17 to the end of the text at 24.
        QGuiApplication::clipboard()->setText(u"\u00e9\U0001F600 end"_s);
        memo.paste();
        text = accessible(&memo)->textInterface();
        ASSERT_NE(text, nullptr);
    }

    // Side 0 asks for the line at the offset, -1 for the one before it and 1 for the one after.
    Found line(int offset, int side = 0) const
    {
        return around(text, offset, QAccessible::LineBoundary, side);
    }

    // The memo is built with the clock, so the clock is declared first and, as members go in
    // reverse order, destroyed last.
    FrameClock clock;
    Memo memo{clock};
    QAccessibleTextInterface *text = nullptr;
};

TEST_F(AccessibleMemo, ReadsLinesAsShownWithOneLineFeedPerBreak)
{
    QAccessibleInterface *iface = accessible(&memo);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_TRUE(iface->state().multiLine);
    EXPECT_TRUE(iface->state().editable);

    const QString whole = u"alpha beta\ntab\tx\n\u00e9\U0001F600 end"_s;
    EXPECT_EQ(text->characterCount(), whole.size());
    EXPECT_EQ(text->text(0, text->characterCount()), whole);
    EXPECT_EQ(text->text(6, 13), u"beta\nta"_s);
    EXPECT_EQ(text->cursorPosition(), whole.size()) << "the caret follows the pasted text";

    // The breaks stand at 10 and 16, so the lines start at 0, 11 and 17, and each range ends where
    // the next one begins.
    const Found first{u"alpha beta\n"_s, 0, 11};
    const Found second{u"tab\tx\n"_s, 11, 17};
    const Found last{u"\u00e9\U0001F600 end"_s, 17, 24};
    EXPECT_EQ(line(0), first);
    EXPECT_EQ(line(10), first) << "a line break belongs to the line it ends";
    EXPECT_EQ(line(11), second);
    EXPECT_EQ(line(24), last);
    EXPECT_EQ(line(-1), last) << "-1 is the end of the text";
    EXPECT_EQ(line(12, -1), first);
    EXPECT_EQ(line(12, 1), last);
    // Where no line lies on the side asked for, the answer is empty with both ends at -1, unlike
    // the empty line at 0 that a cleared memo has.
    EXPECT_EQ(line(3, -1), (Found{{}, -1, -1}));
    EXPECT_EQ(line(20, 1), (Found{{}, -1, -1}));

    EXPECT_EQ(around(text, 7, QAccessible::WordBoundary, 0), (Found{u"beta"_s, 6, 10}));
    EXPECT_EQ(around(text, 18, QAccessible::CharBoundary, 0), (Found{u"\U0001F600"_s, 18, 20}));
    EXPECT_EQ(around(text, 17, QAccessible::CharBoundary, -1), (Found{u"\n"_s, 16, 17}));
}

TEST_F(AccessibleMemo, OffsetsFollowEditsAndTheCaret)
{
    text->setCursorPosition(5);
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{0, 5}));
    QTest::keyClicks(&memo, u"XY"_s);
    QTest::keyClick(&memo, Qt::Key_Return);
    // "alphaXY" takes 7 units and the new break one. The rows below move by the same 3 added
    // units, the last from 17 to 20.
    EXPECT_EQ(text->cursorPosition(), 8);
    EXPECT_EQ(line(text->cursorPosition()), (Found{u" beta\n"_s, 8, 14}));
    EXPECT_EQ(line(21), (Found{u"\u00e9\U0001F600 end"_s, 20, 27})) << "rows below the edit moved";

    QTest::keyClick(&memo, Qt::Key_Up);
    EXPECT_EQ(line(text->cursorPosition()), (Found{u"alphaXY\n"_s, 0, 8}));

    text->setSelection(0, 14, 20);
    EXPECT_EQ(memo.textBuffer().selectedText(), u"tab\tx\r\n"_s)
        << "the memo's own text keeps CR LF";
    EXPECT_EQ(text->selectionCount(), 1);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(14, 20));
    // This drops the selection and leaves its text, with the caret still at the end of it.
    text->removeSelection(0);
    EXPECT_FALSE(memo.textBuffer().hasSelection());
    EXPECT_EQ(text->cursorPosition(), 20);

    memo.clear();
    EXPECT_EQ(text->characterCount(), 0);
    EXPECT_EQ(line(0), (Found{{}, 0, 0}));
}

// A screen reader reads the word the caret moved to whole, as the memo's word keys find it.
TEST_F(AccessibleMemo, WordsAreThoseTheCaretMovesBy)
{
    memo.addLine("sshd[42]: 192.168.10.77");
    // The added line starts after a break at 24: its first word takes 25 to 34, the blank 34, and
    // the address 35 to 48, where the text ends. An offset at that end still reads the word before
    // it.
    const struct
    {
        int offset;
        int side;
        Found word;
    } cases[] = {
        {37, 0, {u"192.168.10.77"_s, 35, 48}},
        {37, -1, {u" "_s, 34, 35}},
        {25, 0, {u"sshd[42]:"_s, 25, 34}},
        {25, -1, {u"\n"_s, 24, 25}},
        {21, 1, {u"\n"_s, 24, 25}},
        {18, 0, {u"\u00e9\U0001F600"_s, 17, 20}},
        {48, 0, {u"192.168.10.77"_s, 35, 48}},
        {40, 1, {{}, -1, -1}},
        {0, -1, {{}, -1, -1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", side " << c.side);
        EXPECT_EQ(around(text, c.offset, QAccessible::WordBoundary, c.side), c.word);
    }
}

TEST_F(AccessibleMemo, CharacterRectanglesAndPointsMeet)
{
    for (const int offset : {0, 6, 12, 17}) {
        const QRect rect = text->characterRect(offset);
        ASSERT_FALSE(rect.isEmpty()) << offset;
        EXPECT_EQ(text->offsetAtPoint(rect.center()), offset) << offset;
    }
    EXPECT_EQ(text->offsetAtPoint(memo.mapToGlobal(QPoint(-5, -5))), -1);
}

} // namespace
