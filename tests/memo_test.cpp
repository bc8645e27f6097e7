/*
 * Drives the display as its users do and checks the text, caret, selection and screen that come of
 * it. Keys, mouse and input method events go to a shown memo, whose text buffer can be read
 * straight after them. Scroll bars and painting follow later, by frames, so tests that look at
 * these first run the event loop through settled(), viewPainted() or screenCatchesUp(). Positions
 * are a row and a byte column in UTF-8, while strings handed to Qt count UTF-16 units, and many
 * expected numbers rest on that difference.
 */
#include "display/layout/rowlayout.h"
#include "display/view/memo.h"
#include "tests/support/accessibleclient.h"
#include "tests/support/eventloop.h"
#include "tests/support/onscreen.h"
#include "tests/support/positionprinter.h"
#include "widgets/frametimer.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTextCharFormat>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives each test a new, empty memo in a window of its own. The focus is not waited for here: a
// test that depends on it does so itself.
class MemoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Small enough that hundreds of lines overflow the view, while the nine lines of the
        // shrinking test must fit without scrolling.
        memo.resize(320, 200);
        memo.show();
        // Nothing is painted before the window is exposed, so a failure here ends the test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
    }

    // Sent to the memo itself and not to whatever has the focus, so it arrives without the focus
    // too.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&memo, key, modifiers);
    }
    void type(const char *text) { QTest::keyClicks(&memo, QString::fromUtf8(text)); }
    void addLines(int count)
    {
        // In an empty memo row i reads "line i", which the input method test relies on when it
        // reads row 50 back.
        for (int i = 0; i < count; ++i)
            memo.addLine(QByteArray("line ") + QByteArray::number(i));
    }
    bool focus()
    {
        // Both requests are answered by later events, so the focus has to be waited for.
        memo.activateWindow();
        memo.setFocus();
        return processEventsUntil([&] { return memo.hasFocus(); });
    }
    // Waits for the scroll bar to take in the added lines, which it does once per frame.
    bool settled()
    {
        QScrollBar *bar = memo.verticalScrollBar();
        const qsizetype rows = memo.textBuffer().lines().rowCount();
        // The bar counts in rows, and its highest value plus one page is as far as it reaches. A
        // text that shrank meets this at once, because the old range is the larger one, so after a
        // clear a test has to wait for the range itself.
        return processEventsUntil([&] { return bar->maximum() + bar->pageStep() >= rows; });
    }

    // Declared before the memo that is built with it, so that it is destroyed after it.
    FrameClock clock;
    Memo memo{clock};
};

// Notes the regions a widget paints.
class PaintRecorder : public QObject
{
public:
    // The filter sees the events of this one widget and not those of its children, so the
    // viewport, the scroll bar and the memo around them each need a recorder of their own.
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    // One region for each paint event, oldest first. Tests clear the list to begin a new count.
    QList<QRegion> painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted.append(static_cast<QPaintEvent *>(event)->region());
        // False passes the event on, so the widget still paints.
        return false;
    }
};

// Waits for the window to paint the view since the recorder was emptied; it paints everything
// pending in one go.
bool viewPainted(PaintRecorder &view)
{
    return processEventsUntil([&] { return !view.painted.isEmpty(); });
}

// A break at the end opens an empty row that lineCount() leaves out: "abc" and a break count as 1
// line, and text typed below makes it 2.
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
    // At column 0 Backspace takes CR and LF together and leaves the caret where the rows met,
    // after the 3 bytes of "abc".
    key(Qt::Key_Backspace);
    EXPECT_EQ(memo.text(), QStringLiteral("abcde"));
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{0, 3}));

    // From column 3 the caret steps back to 2, Delete takes the "c", and Enter splits "abde" into
    // "ab" and "de". The accented letter goes before the "d", and the last Backspace takes the "e"
    // at the end.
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
    // The accented letter takes two bytes, so one step to the right leads from column 0 to column
    // 2.
    key(Qt::Key_Right);
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{1, 2}));

    // Ctrl with either Enter key breaks the line too, as in the platform's edit control.
    key(Qt::Key_Return, Qt::ControlModifier);
    // The caret stands between the accented letter and the "d", so the second break leaves an
    // empty row between them.
    QTest::keyClick(&memo, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(memo.text(), QStringLiteral("ab\r\n\u00e9\r\n\r\nd"));
}

TEST_F(MemoTest, TypedTextAndAddedLinesShareTheText)
{
    // An idle caret rides below the added lines; a caret in typed text keeps its place.
    memo.addLine("a");
    memo.addLine("b");
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{2, 0}));
    // From here the caret's row holds typed text, so the next line goes below it and the caret
    // stays behind, ready for the "z".
    type("xy");
    memo.addLine("msg");
    // A line added below typed text gets the break before it and none after, unlike the lines
    // added while the caret was idle.
    EXPECT_EQ(memo.text(), QStringLiteral("a\r\nb\r\nxy\r\nmsg"));
    EXPECT_EQ(memo.lineCount(), 4);
    type("z");
    EXPECT_EQ(memo.text(), QStringLiteral("a\r\nb\r\nxyz\r\nmsg"));

    // Selected first, so that the clear has a selection to drop. One left behind would point into
    // text that is gone.
    key(Qt::Key_A, Qt::ControlModifier);
    memo.clear();
    EXPECT_FALSE(memo.textBuffer().hasSelection());
    type("q");
    // An empty line added below typed text does take a break after it. With the first break alone
    // the text would count as 1 line, and the arrival would not show in the count.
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
    // Two steps back from the end of "hello" select its last two letters.
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("lo"));

    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("one\r\ntwo\r\nhello"));

    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(memo.text(), QString());
    // The row that is left is empty and has no break, so it is not counted.
    EXPECT_EQ(memo.lineCount(), 0);
    EXPECT_EQ(clipboard->text(), QStringLiteral("one\r\ntwo\r\nhello"));

    // LF, CR and CR LF in turn. Each is pasted as one CR LF, the pair as a single break and not as
    // two, which gives four lines and puts the caret after the "4" in row 3.
    clipboard->setText(QStringLiteral("1\n2\r3\r\n4"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo.text(), QStringLiteral("1\r\n2\r\n3\r\n4"));
    EXPECT_EQ(memo.lineCount(), 4);
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{3, 1}));

    // Pasting replaces the selection.
    key(Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier);
    // The caret was at the end of the text, so the selection back to the start covers all of it
    // and the paste leaves nothing else.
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

// With no menu open both lists stay empty, so a test fails in its comparison instead of on a null
// pointer.
MenuItems openMenu()
{
    MenuItems items;
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return items;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *item = iface->child(i);
        // A menu's separators are children as well, with another role.
        if (item->role() != QAccessible::MenuItem)
            continue;
        items.names << item->text(QAccessible::Name);
        if (!item->state().disabled)
            items.enabled << item->text(QAccessible::Name);
    }
    return items;
}

// Closing may take a few events, and a popup still open would be taken for the next one.
bool menuClosed()
{
    return processEventsUntil([] { return QApplication::activePopupWidget() == nullptr; });
}

// The cases run in order on one memo and build on each other: the lines and the clipboard's text
// that one leaves are what the next starts from.
TEST_F(MemoTest, TheEditMenuOpensByMouseOrKeyWithTheEditsThatApplyNow)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Through the window, which turns the click into the request for a menu as the system does.
    const std::function<void()> rightClick = [&] {
        // The click is given in the window's coordinates. The memo is the window here, so mapping
        // the viewport's point to the memo yields them.
        QTest::mouseClick(memo.windowHandle(), Qt::RightButton, {},
                          memo.viewport()->mapTo(&memo, QPoint(20, 5)));
    };
    const std::function<void()> menuKey = [&] { key(Qt::Key_Menu); };
    const std::function<void()> shiftF10 = [&] { key(Qt::Key_F10, Qt::ShiftModifier); };
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        // Refers to one of the three functions above, which live as long as the cases.
        const std::function<void()> &open;
        QStringList enabled;
    };
    const Case cases[] = {
        {"empty, nothing on the clipboard", [&] { clipboard->clear(); }, rightClick, {}},
        {"lines added, text on the clipboard",
         [&] {
             // A line that arrives is no edit of the user's, so Undo stays disabled, and with
             // nothing selected so do Cut, Copy and Delete.
             memo.addLine("one");
             clipboard->setText(u"x"_s);
         },
         menuKey,
         {u"Paste"_s, u"Select All"_s}},
        {"part selected",
         [&] {
             memo.addLine("two");
             // From within "one" to within "two", across the line break.
             memo.select({0, 1}, {1, 2});
         },
         shiftF10,
         {u"Cut"_s, u"Copy"_s, u"Paste"_s, u"Delete"_s, u"Select All"_s}},
        {"typed, all selected, nothing on the clipboard",
         [&] {
             clipboard->clear();
             // Drops the selection of the case before, which the typing would otherwise replace.
             key(Qt::Key_End, Qt::ControlModifier);
             type("abc");
             // With the whole text selected, Select All has nothing more to do and is disabled, as
             // Paste is with an empty clipboard.
             key(Qt::Key_A, Qt::ControlModifier);
         },
         rightClick,
         {u"Undo"_s, u"Cut"_s, u"Copy"_s, u"Delete"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        c.open();
        // The request for a menu goes through the event loop for the click, so the popup is waited
        // for in each case alike.
        ASSERT_TRUE(processEventsUntil([] { return QApplication::activePopupWidget(); }));
        const MenuItems items = openMenu();
        // The menu lists the same six items whatever applies. What changes from case to case is
        // which of them are enabled.
        EXPECT_EQ(items.names, (QStringList{u"Undo"_s, u"Cut"_s, u"Copy"_s, u"Paste"_s, u"Delete"_s,
                                            u"Select All"_s}));
        EXPECT_EQ(items.enabled, c.enabled);
        // Sent to the popup, since it would not close the menu if the memo got it. The next case
        // has to wait for a menu of its own.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        ASSERT_TRUE(menuClosed());
    }
}

TEST_F(MemoTest, UndoTakesBackTheLastTypingAndASecondUndoRedoesIt)
{
    memo.addLine("first");
    // Three key presses, undone below in one step.
    type("abc");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo.text(), u"first\r\n"_s);
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{1, 0}));

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo.text(), u"first\r\nabc"_s);
    // The text that comes back is selected, so the user can see what the second undo changed.
    EXPECT_EQ(memo.textBuffer().selectedText(), u"abc"_s);

    // From the edit menu, by the keyboard alone.
    key(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(processEventsUntil([] { return QApplication::activePopupWidget(); }));
    // The open menu takes the letter as the key of its Undo item. Sent to the memo, it would be
    // typed.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_U);
    ASSERT_TRUE(menuClosed());
    EXPECT_EQ(memo.text(), u"first\r\n"_s);
}

TEST_F(MemoTest, AnArrivalOrClearingAfterTypingLeavesNothingToUndo)
{
    // The second round types into the text that the first one left, so it clears an added line
    // along with the typing.
    for (const bool clearing : {false, true}) {
        SCOPED_TRACE(clearing ? "cleared" : "line added");
        type("typed");
        // Without this, the check after the arrival would also pass if typing could not be undone
        // at all.
        ASSERT_TRUE(memo.textBuffer().canUndo());
        if (clearing)
            memo.clear();
        else
            memo.addLine("arrived");
        const QString text = memo.text();
        EXPECT_FALSE(memo.textBuffer().canUndo());
        // The key has to be harmless as well: with nothing to undo it leaves the text as it is.
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(memo.text(), text);
    }
}

// Lines as an administrator meets them, and lines of characters of more than one code unit.
const QString WordLines =
    u"sshd[42]: from 192.168.10.77 port 514\r\n"
    u"host.example.com:514  user@host\r\n"
    u"\r\n"
    u"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440 \u65e5\u672c\u8a9e\r\n"
    u"a\U0001F600b e\u0301te x"_s;

TEST_F(MemoTest, KeysMoveSelectAndDeleteByWordsAndWholeCharacters)
{
    // Asked for once and kept through all the cases, so it has to follow every clear, paste and
    // edit of the memo.
    QAccessibleTextInterface *accessibleText =
        QAccessible::queryAccessibleInterface(&memo)->textInterface();
    struct Case
    {
        const char *name;
        // Where the caret stands before the key. The anchor and caret after it are equal unless
        // the key selects.
        TextPosition from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        TextPosition anchor;
        TextPosition caret;
        // The caret's row after the key, where the key edits it.
        QString row = {};
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers select = Qt::ControlModifier | Qt::ShiftModifier;
    // Columns count bytes. In row 0 the address takes 15 to 28, "port" 29 to 33 and "514" 34 to
    // 37. In row 3 a Cyrillic letter takes two bytes, so the first word ends at 12 and the second
    // starts at 13. In row 4 the emoji takes 1 to 5, the "e" 7 to 8 and its mark 8 to 10.
    const Case cases[] = {
        {"punctuation is part of a word", {0, 0}, Qt::Key_Right, ctrl, {0, 10}, {0, 10}},
        {"an address is one word", {0, 15}, Qt::Key_Right, ctrl, {0, 29}, {0, 29}},
        {"back to the start of the address", {0, 20}, Qt::Key_Left, ctrl, {0, 15}, {0, 15}},
        {"the end of a line, then the next", {0, 34}, Qt::Key_Right, ctrl, {0, 37}, {0, 37}},
        {"a line break is a stop", {0, 37}, Qt::Key_Right, ctrl, {1, 0}, {1, 0}},
        {"and back", {1, 0}, Qt::Key_Left, ctrl, {0, 37}, {0, 37}},
        {"a host name and port, then a run of blanks",
         {1, 0},
         Qt::Key_Right,
         select,
         {1, 0},
         {1, 22}},
        {"user@host selected back", {1, 31}, Qt::Key_Left, select, {1, 31}, {1, 22}},
        {"onto an empty line", {1, 31}, Qt::Key_Right, ctrl, {2, 0}, {2, 0}},
        {"off an empty line", {2, 0}, Qt::Key_Right, ctrl, {3, 0}, {3, 0}},
        {"Cyrillic", {3, 0}, Qt::Key_Right, ctrl, {3, 13}, {3, 13}},
        {"Japanese", {3, 20}, Qt::Key_Left, ctrl, {3, 13}, {3, 13}},
        {"over a surrogate pair", {4, 1}, Qt::Key_Right, {}, {4, 5}, {4, 5}},
        {"back over a surrogate pair", {4, 5}, Qt::Key_Left, {}, {4, 1}, {4, 1}},
        {"over a base and its mark", {4, 7}, Qt::Key_Right, Qt::ShiftModifier, {4, 7}, {4, 10}},
        {"back over a base and its mark", {4, 10}, Qt::Key_Left, {}, {4, 7}, {4, 7}},
        {"a word deleted back",
         {0, 28},
         Qt::Key_Backspace,
         ctrl,
         {0, 15},
         {0, 15},
         u"sshd[42]: from  port 514"_s},
        {"a word and its blank deleted on",
         {0, 15},
         Qt::Key_Delete,
         ctrl,
         {0, 15},
         {0, 15},
         u"sshd[42]: from port 514"_s},
        {"a base deleted with its mark",
         {4, 7},
         Qt::Key_Delete,
         {},
         {4, 7},
         {4, 7},
         u"a\U0001F600b te x"_s},
        {"a mark typed last goes alone",
         {4, 10},
         Qt::Key_Backspace,
         {},
         {4, 8},
         {4, 8},
         u"a\U0001F600b ete x"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Some keys edit the text, so each case starts again from the same lines.
        memo.clear();
        QGuiApplication::clipboard()->setText(WordLines);
        memo.paste();
        // The same position twice places the caret and selects nothing.
        memo.select(c.from, c.from);
        key(c.key, c.modifiers);
        EXPECT_EQ(memo.textBuffer().anchor(), c.anchor);
        EXPECT_EQ(memo.textBuffer().caret(), c.caret);
        // An empty row in a case means that the key edits nothing, so the text is not compared.
        if (!c.row.isEmpty()) {
            EXPECT_EQ(QString::fromUtf8(memo.textBuffer().lines().row(c.caret.line)), c.row);
        }
        // A screen reader reads the same.
        const LineOffsets &offsets = memo.textBuffer().offsets();
        int start = 0;
        int end = 0;
        accessibleText->selection(0, &start, &end);
        // The buffer's offsets turn a byte column into the UTF-16 offset that the interface
        // reports.
        EXPECT_EQ(accessibleText->cursorPosition(), offsets.offsetOf(c.caret));
        if (c.anchor != c.caret) {
            // The interface gives the ends in text order, while the anchor lies after the caret
            // when the selection was made backwards.
            EXPECT_EQ(start, offsets.offsetOf(std::min(c.anchor, c.caret)));
            EXPECT_EQ(end, offsets.offsetOf(std::max(c.anchor, c.caret)));
        }
    }
}

TEST_F(MemoTest, AltWithALetterTypesNothingAndAltGrTypes)
{
    // The digits show that typing works here. If either Alt press typed, its letter would stand
    // before the two signs at the end.
    type("514");
    key(Qt::Key_S, Qt::AltModifier);
    key(Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier);
    // AltGr+Q on a German keyboard: Ctrl with Alt on some systems, a modifier of its own on others.
    QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_At, u"@"_s,
                        Qt::ControlModifier | Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_At, u"@"_s, Qt::GroupSwitchModifier);
    EXPECT_EQ(memo.text(), u"514@@"_s);
}

// The middle of a character of a row, in the viewport's coordinates.
QPoint pointAt(const Memo &memo, TextPosition at)
{
    // The middle keeps clear of the edges that a character shares with its neighbours.
    return memo.characterRect(at).center();
}

TEST_F(MemoTest, DoubleClickSelectsAWordWithTheBlanksAfterItOrBlanksAndItsDragExtendsByWords)
{
    QGuiApplication::clipboard()->setText(WordLines);
    memo.paste();
    // The paste left the caret at the end. This takes it to the start with nothing selected.
    memo.select({}, {});
    ASSERT_TRUE(settled());
    QWidget *view = memo.viewport();
    // A click anywhere in a word takes the word and the blanks after it, and a click on blanks
    // takes the blanks alone. "514" ends its row, so nothing follows it.
    const std::pair<TextPosition, QString> clicks[] = {
        {{0, 20}, u"192.168.10.77 "_s},
        {{0, 27}, u"192.168.10.77 "_s},
        {{0, 35}, u"514"_s},
        {{1, 20}, u"  "_s},
        {{1, 5}, u"host.example.com:514  "_s},
        {{4, 7}, u"e\u0301te "_s},
        {{4, 0}, u"a\U0001F600b "_s},
    };
    for (const auto &[at, word] : clicks) {
        SCOPED_TRACE(word.toStdString());
        QTest::mouseDClick(view, Qt::LeftButton, {}, pointAt(memo, at));
        EXPECT_EQ(memo.textBuffer().selectedText(), word);
    }

    // The second press held and dragged on to "port", then back before the address.
    const auto send = [&](QEvent::Type type, TextPosition at, Qt::MouseButtons held) {
        const QPoint point = pointAt(memo, at);
        // A move has no button of its own. The left one counts as held, which makes the move a
        // drag.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, point, view->mapToGlobal(point), button, held, {});
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, {0, 20}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {0, 20}, {});
    send(QEvent::MouseButtonPress, {0, 20}, Qt::LeftButton);
    // No release follows, so the moves below extend the selection that this click made.
    send(QEvent::MouseButtonDblClick, {0, 20}, Qt::LeftButton);
    send(QEvent::MouseMove, {0, 30}, Qt::LeftButton);
    EXPECT_EQ(memo.textBuffer().selectedText(), u"192.168.10.77 port "_s);
    // Column 11 lies in "from". The word first taken stays selected as the drag turns round, so
    // the selection now runs from the end of the address's blank back to column 10, with the caret
    // at the front.
    send(QEvent::MouseMove, {0, 11}, Qt::LeftButton);
    EXPECT_EQ(memo.textBuffer().selectedText(), u"from 192.168.10.77 "_s);
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{0, 10}));
    send(QEvent::MouseButtonRelease, {0, 11}, {});
}

void sendMouse(QWidget *view, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    // The button is the one that changed and the held ones are those down afterwards, so a press
    // names its button in both and a release leaves it out of the second.
    QMouseEvent event(type, at, view->mapToGlobal(at), button, held, {});
    QApplication::sendEvent(view, &event);
}

// The gesture held on while autoclear empties the display under it: the second press of a double
// click kept down, the text cleared and a line added; then what the row gives (a middle click
// that pastes, or nothing), the pointer moved and released, the selection copied.
void holdADoubleClickAcrossAClear(Memo &memo, const std::function<void(QPoint)> &meanwhile)
{
    // These rows put the clicked word in row 45, far below anything that the text has after the
    // clear. A position kept from before would then lie outside the text.
    for (int i = 0; i < 45; ++i)
        memo.addLine(QByteArray("line ") + QByteArray::number(i));
    memo.addLine("sshd[42]: from 192.168.10.77 port 514");
    // The word has to be in view for its point to be one that the pointer can reach.
    memo.scrollToPosition({45, 0});
    QWidget *view = memo.viewport();
    const QPoint word = pointAt(memo, {45, 20});
    sendMouse(view, QEvent::MouseButtonPress, word, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, word, Qt::LeftButton, {});
    sendMouse(view, QEvent::MouseButtonPress, word, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonDblClick, word, Qt::LeftButton, Qt::LeftButton);
    // A failure here leaves this helper only, and the calling test goes on.
    ASSERT_TRUE(memo.textBuffer().selectedText().startsWith(u"192.168.10.77"_s));

    // One line and the empty row below it are left, so neither the word nor its row exists any
    // more.
    memo.clear();
    memo.addLine("after the clear");
    meanwhile(word);
    // A little below the first point, so that the pointer moves and the drag has to work out a new
    // end for the selection.
    const QPoint to = word + QPoint(0, 20);
    sendMouse(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, {});
    // Emptied so that the text compared below can come from this Copy alone. If nothing is
    // selected, the clipboard stays empty and still matches.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);

    const TextBuffer &buffer = memo.textBuffer();
    const TextPosition end = buffer.lines().end();
    // Both ends are compared with the end of the text as it is now, since what the drag selects
    // depends on what was done meanwhile.
    EXPECT_LE(buffer.caret(), end);
    EXPECT_LE(buffer.anchor(), end);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), buffer.selectedText());
    EXPECT_TRUE(memo.text().contains(buffer.selectedText()));
    EXPECT_TRUE(screenCatchesUp(memo));
}

TEST_F(MemoTest, ADoubleClickHeldWhileTheTextIsClearedGoesOnInTheTextAsItIsNow)
{
    // Nothing happens between the clear and the move.
    holdADoubleClickAcrossAClear(memo, [](QPoint) {});
}

// The user's own edit under a held double click leaves the word it took behind: the drag goes on
// by characters from where the edit left the caret, never from the word that was there. Lines
// added meanwhile leave the word where it is, and the drag goes on by words.
TEST_F(MemoTest, AnEditWhileADoubleClickIsHeldEndsTheDragByWordsAndAddedLinesDoNot)
{
    // The row is "alpha beta gamma" with a typed blank after it, and the double click takes "beta
    // " from 6 to 11. Typing X over it leaves the caret at 7, so a move to 9 selects "ga", and
    // deleting it leaves the caret at 6, so a move to 8 does. The undo leaves it at 16, and a move
    // to 4 selects back to there. With only a line added, a move to 13 takes in the whole of
    // "gamma ".
    const struct
    {
        const char *name;
        std::function<void(Memo &)> edit;
        qsizetype to; // the column the pointer moves on to afterwards
        QString selected;
    } cases[] = {
        {"typed over", [](Memo &memo) { QTest::keyClicks(&memo, u"X"_s); }, 9, u"ga"_s},
        {"deleted", [](Memo &memo) { QTest::keyClick(&memo, Qt::Key_Backspace); }, 8, u"ga"_s},
        // The blank typed last taken back: the caret stays at the end.
        {"undone", [](Memo &memo) { QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier); }, 4,
         u"a beta gamma"_s},
        {"lines added", [](Memo &memo) { memo.addLine("more"); }, 13, u"beta gamma "_s},
    };
    QWidget *view = memo.viewport();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        memo.clear();
        memo.addLine("alpha beta gamma");
        memo.select({0, 16}, {0, 16});
        // Typed after the line arrived, because an arrival leaves nothing to undo. The "undone"
        // case takes back this blank.
        QTest::keyClicks(&memo, u" "_s);
        ASSERT_TRUE(settled());
        const QPoint word = pointAt(memo, {0, 7});
        sendMouse(view, QEvent::MouseButtonPress, word, Qt::LeftButton, Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, word, Qt::LeftButton, {});
        sendMouse(view, QEvent::MouseButtonPress, word, Qt::LeftButton, Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonDblClick, word, Qt::LeftButton, Qt::LeftButton);
        ASSERT_EQ(memo.textBuffer().selectedText(), u"beta "_s);
        c.edit(memo);
        // Measured after the edit, which moved the characters. One pixel inside the left edge is
        // nearest to the position before the character, so the pointer gives exactly that column.
        const QRect to = memo.characterRect({0, c.to});
        const QPoint at(to.left() + 1, to.center().y());
        sendMouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(memo.textBuffer().selectedText(), c.selected) << memo.text().toStdString();
        sendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, {});
    }
}

// Under an X server of the test's own, as the primary selection needs (CMakeLists).
TEST_F(MemoTest, APrimarySelectionPastedDuringADoubleClickHeldAcrossAClearIsTyped)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Without a primary selection a middle click has nothing to paste.
    if (!clipboard->supportsSelection())
        GTEST_SKIP() << "the platform has no primary selection";
    clipboard->setText(u"pasted"_s, QClipboard::Selection);
    holdADoubleClickAcrossAClear(memo, [&](QPoint at) {
        // The left button is still held from the double click, so it is reported as down along
        // with the middle one, and alone once the middle one is released.
        sendMouse(memo.viewport(), QEvent::MouseButtonPress, at, Qt::MiddleButton,
                  Qt::LeftButton | Qt::MiddleButton);
        sendMouse(memo.viewport(), QEvent::MouseButtonRelease, at, Qt::MiddleButton,
                  Qt::LeftButton);
    });
    // The paste comes after the clear, so its text has to be there at the end, whatever the drag
    // selected.
    EXPECT_TRUE(memo.text().contains(u"pasted"_s));
}

// The caret's place, a click's place and the selection all take the tab's width up to the stop;
// the text keeps the tab.
TEST_F(MemoTest, ATabReachesTheNextTabStopWhereverTheViewMeasuresIt)
{
    memo.addLine("a\tb");
    ASSERT_TRUE(settled());
    // Rounded because the rectangles compared with it are in whole pixels.
    const int stop = qRound(RowLayouts::tabStopOf(memo.font()));
    const QRect a = memo.characterRect({0, 0});
    const QRect b = memo.characterRect({0, 2});
    EXPECT_EQ(b.left() - a.left(), stop);
    // The tab fills the space between its neighbours. A QRect's right() is its last pixel, so the
    // space begins at a.right() + 1, which is where the 1 taken off comes from.
    EXPECT_EQ(memo.characterRect({0, 1}).width(), b.left() - a.right() - 1);
    // A click goes to the nearer edge of the tab: two pixels before the "b" lands after the tab,
    // and just past the "a" lands before it.
    EXPECT_EQ(memo.positionAt(QPoint(b.left() - 2, b.center().y())), (TextPosition{0, 2}));
    EXPECT_EQ(memo.positionAt(QPoint(a.right() + 3, a.center().y())), (TextPosition{0, 1}));
    memo.select({0, 0}, {0, 2});
    EXPECT_EQ(memo.textBuffer().selectedText(), u"a\t"_s);
    EXPECT_EQ(memo.text(), u"a\tb\r\n"_s);

    // A composition after the tab: the row laid out with it keeps the stops.
    memo.select({0, 2}, {0, 2});
    // The composition's caret is at 0, in front of the "k", so it has to stand where the "b" stood
    // before.
    QInputMethodEvent composing(u"k"_s, {{QInputMethodEvent::Cursor, 0, 1}});
    QApplication::sendEvent(&memo, &composing);
    const QRectF caret = memo.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    // The input method's rectangle is in the memo's coordinates and characterRect() in the
    // viewport's, so the viewport's offset is taken off.
    EXPECT_EQ(qRound(caret.left()) - memo.viewport()->x(), b.left());
    // An event with no text ends the composition without committing anything.
    QInputMethodEvent ended;
    QApplication::sendEvent(&memo, &ended);
}

TEST_F(MemoTest, ClickPlacesTheCaretAndShiftClickSelects)
{
    memo.addLine("first");
    memo.addLine("second");
    ASSERT_TRUE(settled());
    const int lineHeight = memo.fontMetrics().lineSpacing();
    // One and a half line heights down is the middle of the second row, and x = 1 is before its
    // first character.
    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, QPoint(1, lineHeight + lineHeight / 2));
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{1, 0}));
    // Far to the right of "first" is the end of its row. From there to the start of the next row
    // only the line break is selected.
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

    // A page up from the bottom takes the view off the newest line, as a user reading older lines
    // would.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    const int readingAt = bar->value();
    ASSERT_LT(readingAt, bar->maximum());
    addLines(100);
    ASSERT_TRUE(settled());
    // The value is the row at the top, so the same value means that the same lines stay in view
    // while the range grows.
    EXPECT_EQ(bar->value(), readingAt);

    // Going back to the bottom by hand is enough for the view to follow again.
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
    // The bar's own paint for these lines has to be over before its recorder starts, or it would
    // count as an unwanted one.
    ASSERT_TRUE(screenCatchesUp(*bar));
    PaintRecorder recorder(bar);

    // Following a long text, the slider stays at the bottom at its least length.
    view.painted.clear();
    addLines(50);
    ASSERT_TRUE(settled());
    // Once the view has painted, a pending paint of the bar would have come with it, so an empty
    // record means that there was none.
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
    // Ten paints a second at most, and two more for the ends of the span: 40 lines taken in within
    // half a second may paint the bar 5 + 2 = 7 times.
    EXPECT_LE(recorder.painted.size(), clock.elapsed() / 100 + 2);
    // The bar may lag while lines stream in, but it has to end up showing the last of them.
    EXPECT_TRUE(screenCatchesUp(*bar));
}

// A row shown wider than its bytes are guessed to be, in view as it is added or scrolled into view
// later, is reached with the horizontal scroll bar.
TEST_F(MemoTest, TheHorizontalScrollBarReachesTheEndOfTheWidestRowInView)
{
    // A proportional font is needed, in which 300 bytes of W come out wider than the guess made
    // from their number.
    memo.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const QFontMetrics metrics = memo.fontMetrics();
    if (metrics.horizontalAdvance(u'W') <= metrics.horizontalAdvance(u'0'))
        GTEST_SKIP() << "the system's general font shows W no wider than 0";
    const int rowWidth = metrics.horizontalAdvance(QString(300, u'W'));
    QScrollBar *bar = memo.horizontalScrollBar();
    // The bar counts in pixels, and its highest value plus a page is the rightmost one that can be
    // seen.
    const auto reached = [&] { return bar->maximum() + bar->pageStep() >= rowWidth; };

    // The first row, out of view while the view follows the newest line.
    memo.addLine(QByteArray(300, 'W'));
    // Added without running the event loop in between, so by the next frame the view is at the end
    // and has not shown the wide row.
    addLines(200);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(screenCatchesUp(memo));
    ASSERT_FALSE(reached()) << "the row not in view yet is guessed by its bytes";
    memo.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_TRUE(processEventsUntil(reached)) << "scrolled into view";

    memo.clear();
    // The clear has to bring the range down first, or the check that follows would pass on the old
    // one.
    ASSERT_TRUE(processEventsUntil([&] { return !reached(); }));
    memo.addLine(QByteArray(300, 'W'));
    EXPECT_TRUE(processEventsUntil(reached)) << "in view as it is added";
}

TEST_F(MemoTest, FollowingTheNewestLinePaintsOnlyTheChangedRows)
{
    const int lineHeight = memo.fontMetrics().lineSpacing();
    // With the focus a caret is drawn as well, and it has to move along without more of the view
    // being painted.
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
            // Lines of 0, 20 and 40 characters, so an empty row and rows of growing length come
            // into view in turn. 500 lines fill the view already, so each one scrolls it.
            memo.addLine(QByteArray(20 * round, 'x'));
            ASSERT_TRUE(settled());
            ASSERT_TRUE(viewPainted(view));
            // A whole repaint would be as high as the view. The bound of three lines leaves room
            // for the new row and the one the caret was on.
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
    // Run in order on one memo, so each step starts from the caret, selection and scrolling that
    // the last one left. The screen is checked after every step, so a failure names the step that
    // caused it.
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
             // The caret goes back to the empty last row, where added lines push it down, so its
             // old place has to be repainted too.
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

// The rows an edit took away lie below the text that is left: they are repainted too, with no
// other event to bring the screen up to the text.
TEST_F(MemoTest, EditsThatShrinkTheTextLeaveNothingStaleOnTheScreen)
{
    memo.activateWindow();
    memo.setFocus();
    ASSERT_TRUE(processEventsUntil([&] { return memo.hasFocus(); }));
    const std::pair<const char *, std::function<void()>> edits[] = {
        {"cleared", [&] { memo.clear(); }},
        {"typed deletion across lines",
         [&] {
             // Joins "li" of row 1 to "e 7" of row 7, which takes six rows away.
             memo.select({1, 2}, {7, 3});
             key(Qt::Key_Delete);
         }},
        {"several lines cut",
         [&] {
             // Takes rows 1 to 4 whole, so the rows after them move up by four.
             memo.select({1, 0}, {5, 0});
             key(Qt::Key_X, Qt::ControlModifier);
         }},
        {"cleared automatically as a line arrives",
         [&] {
             // The two run within one frame, so the view sees the text go from nine lines to one
             // in a single step.
             memo.clear();
             memo.addLine("after the clear");
         }},
    };
    for (const auto &[name, edit] : edits) {
        SCOPED_TRACE(name);
        memo.clear();
        addLines(9);
        ASSERT_TRUE(settled());
        ASSERT_TRUE(screenCatchesUp(memo));
        // The text has to fit, so that the rows taken away leave an empty part of the view below
        // it.
        ASSERT_EQ(memo.verticalScrollBar()->value(), 0) << "the view is not scrolled";
        edit();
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

// The intervals of the timers the memo runs, as the event loop knows them.
QList<int> timerIntervals(Memo &memo)
{
    QList<int> intervals;
    // These are the timers started on the memo object itself. Those of its children are not
    // listed.
    for (const auto &timer : QAbstractEventDispatcher::instance()->registeredTimers(&memo))
        intervals.append(timer.interval);
    return intervals;
}

// What an input method sends: a composition, or its commit.
void compose(Memo &memo, const QString &text, const QList<QInputMethodEvent::Attribute> &attributes)
{
    QInputMethodEvent event(text, attributes);
    QApplication::sendEvent(&memo, &event);
}

void commit(Memo &memo, const QString &text, int replaceFrom = 0, int replaceLength = 0)
{
    QInputMethodEvent event;
    // The start counts from the caret and, like the length, in UTF-16 units: -2 and 2 stand for
    // the two units before it.
    event.setCommitString(text, replaceFrom, replaceLength);
    QApplication::sendEvent(&memo, &event);
}

TEST_F(MemoTest, AnInputMethodsCompositionShowsAtTheCaretAndItsCommitIsTypedAsOneEdit)
{
    // The same text typed by keys, to compare the view with; neither shows a caret.
    Memo typed{clock};
    typed.resize(memo.size());
    typed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&typed));
    QTest::keyClicks(&typed, u"axyb"_s);
    // The caret after "xy" is where the composition's caret will be, so the two can be compared.
    typed.select({0, 3}, {0, 3});
    typed.clearFocus();
    memo.clearFocus();
    // Draws the viewport anew instead of reading the screen, so no frame has to be waited for.
    // Whether the screen keeps up is checked apart from it.
    const auto shown = [](Memo &m) { return m.viewport()->grab().toImage(); };

    type("ab");
    key(Qt::Key_Left);
    // A format of the method's own, in the plain text colour, keeps the default underline away, so
    // the view can match the typed text exactly.
    QTextCharFormat plain;
    plain.setForeground(memo.palette().text());
    // At 2, after both characters of the composition, and visible.
    const QInputMethodEvent::Attribute caretAtEnd(QInputMethodEvent::Cursor, 2, 1);
    compose(memo, u"xy"_s, {{QInputMethodEvent::TextFormat, 0, 2, plain}, caretAtEnd});
    EXPECT_EQ(memo.text(), u"ab"_s) << "a composition is no text yet";
    EXPECT_EQ(shown(memo), shown(typed)) << "the composition shows at the caret";
    EXPECT_TRUE(screenCatchesUp(memo));
    const QRect caret = memo.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The query answers in the memo's coordinates, so the viewport's place is added to the
    // character's.
    EXPECT_EQ(caret.topLeft(), typed.characterRect({0, 3}).topLeft() + typed.viewport()->pos())
        << "the candidate window stands at the caret in the composition";

    // Without formats of the method's own, the composition is underlined.
    compose(memo, u"xy"_s, {caretAtEnd});
    // The same text in the same place, so the underline is what makes the difference.
    EXPECT_NE(shown(memo), shown(typed));
    EXPECT_TRUE(screenCatchesUp(memo));

    commit(memo, u"xy"_s);
    EXPECT_EQ(memo.text(), u"axyb"_s);
    EXPECT_EQ(shown(memo), shown(typed)) << "the committed text in place of the composition";
    EXPECT_TRUE(screenCatchesUp(memo));
    EXPECT_EQ(accessible(&memo)->textInterface()->cursorPosition(), 3)
        << "a screen reader reads the caret after the committed text";

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo.text(), u"ab"_s) << "one undo takes the commit back";
    // The second undo brings the commit back, as it does for text typed by keys.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo.text(), u"axyb"_s);

    // A commit may replace text around the caret, here the two characters before it.
    memo.select({0, 3}, {0, 3});
    // The two units before the caret are "xy". The letter that takes their place has two bytes, so
    // the caret ends at 1 + 2 = 3.
    commit(memo, u"\u00e9"_s, -2, 2);
    EXPECT_EQ(memo.text(), u"a\u00e9b"_s);
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{0, 3}));
    // One unit back is the whole accented letter, though it is two bytes in the row. With no text
    // to commit, the replacement only deletes.
    commit(memo, {}, -1, 1);
    EXPECT_EQ(memo.text(), u"ab"_s) << "or delete it";
}

TEST_F(MemoTest, TheInputMethodReadsTheCaretsRowAndFollowsTheCaretAndTheView)
{
    addLines(100);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(focus());
    memo.select({50, 0}, {50, 0});
    commit(memo, u"\u00e9\u00e9 "_s);
    // From behind the blank the caret goes to unit 2, which becomes the anchor, and the selecting
    // step takes it to unit 1. Up and down again has to bring it back to the same place.
    key(Qt::Key_Left);
    key(Qt::Key_Left, Qt::ShiftModifier);
    key(Qt::Key_Up, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    const auto query = [&](Qt::InputMethodQuery q) { return memo.inputMethodQuery(q); };
    EXPECT_EQ(query(Qt::ImSurroundingText).toString(), u"\u00e9\u00e9 line 50"_s);
    EXPECT_EQ(query(Qt::ImCursorPosition).toInt(), 1);
    EXPECT_EQ(query(Qt::ImAnchorPosition).toInt(), 2);
    EXPECT_EQ(query(Qt::ImCurrentSelection).toString(), u"\u00e9"_s);
    // The method is told about the caret's row alone, so the selection from the row above is cut
    // to the part in this row: bytes 0 to 2, one letter.
    memo.select({49, 2}, {50, 2});
    EXPECT_EQ(query(Qt::ImAnchorPosition).toInt(), 0)
        << "an anchor above stands at the row's start";
    EXPECT_EQ(query(Qt::ImCurrentSelection).toString(), u"\u00e9"_s);

    // The candidate window follows the caret as the view scrolls, in the window's coordinates.
    QInputMethod *inputMethod = QGuiApplication::inputMethod();
    const auto expected = [&] {
        const QRect at = memo.characterRect(memo.textBuffer().caret());
        // The caret's width is taken from the memo's own answer, so what is compared is the place
        // and the height.
        return QRect(memo.viewport()->mapTo(memo.window(), at.topLeft()),
                     QSize(query(Qt::ImCursorRectangle).toRect().width(), at.height()));
    };
    EXPECT_EQ(inputMethod->cursorRectangle().toRect(), expected());
    QSignalSpy moved(inputMethod, &QInputMethod::cursorRectangleChanged);
    memo.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // No events are run after the scroll, so the memo has to report the move as it happens.
    EXPECT_FALSE(moved.isEmpty());
    EXPECT_EQ(inputMethod->cursorRectangle().toRect(), expected());
}

TEST_F(MemoTest, TheCaretBlinksOnlyWhileTheDisplayHasTheFocusInTheActiveWindow)
{
    QStyleHints *hints = QGuiApplication::styleHints();
    const int systemFlashTime = hints->cursorFlashTime();
    // The flash time belongs to the whole application, so it is put back even if a check ends the
    // test early.
    const auto restore = qScopeGuard([&] { hints->setCursorFlashTime(systemFlashTime); });
    hints->setCursorFlashTime(200);
    memo.addLine("one");
    memo.addLine("two");
    ASSERT_TRUE(settled());
    ASSERT_TRUE(focus());
    // A timer of 100 for a flash time of 200, and no other timer on the memo.
    EXPECT_EQ(timerIntervals(memo), QList<int>{100}) << "half on, half off";

    // A blink repaints the caret and nothing else; the first paint may still be the focus's.
    PaintRecorder view(memo.viewport());
    // Three paints leave at least two blinks once the first is set aside.
    ASSERT_TRUE(processEventsUntil([&] { return view.painted.size() >= 3; }));
    const QRect line = memo.characterRect(memo.textBuffer().caret());
    for (const QRegion &painted : view.painted.sliced(1)) {
        EXPECT_EQ(painted.boundingRect().topLeft(), line.topLeft());
        EXPECT_EQ(painted.boundingRect().height(), line.height());
        // Narrower than a character's rectangle, so the row is not repainted along with the caret.
        EXPECT_LT(painted.boundingRect().width(), line.width());
    }

    QWidget other;
    other.show();
    other.activateWindow();
    // The other window becomes active by events, and the memo loses the focus with them.
    ASSERT_TRUE(processEventsUntil([&] { return !memo.hasFocus(); }));
    EXPECT_EQ(timerIntervals(memo), QList<int>{}) << "another window is active";
    EXPECT_TRUE(screenCatchesUp(memo)) << "no caret is left on the screen";

    ASSERT_TRUE(focus());
    EXPECT_EQ(timerIntervals(memo), QList<int>{100});
    hints->setCursorFlashTime(0);
    // The new flash time takes effect at once, with no events run in between.
    EXPECT_EQ(timerIntervals(memo), QList<int>{}) << "a flash time of 0 is a steady caret";
    hints->setCursorFlashTime(200);
    memo.clearFocus();
    EXPECT_EQ(timerIntervals(memo), QList<int>{}) << "the focus went elsewhere";
}

TEST_F(MemoTest, ADragHeldBeyondAnEdgeKeepsScrollingUntilTheButtonIsReleased)
{
    addLines(200);
    // Wider than the view, so that the drag to the right in row 200 has somewhere to scroll.
    memo.addLine(QByteArray(300, 'w'));
    ASSERT_TRUE(settled());
    const int width = memo.viewport()->width();
    const int height = memo.viewport()->height();
    QScrollBar *vertical = memo.verticalScrollBar();
    QScrollBar *horizontal = memo.horizontalScrollBar();
    struct Case
    {
        const char *name;
        TextPosition from;
        QPoint beyond;
        QScrollBar *bar;
        // 1 where the bar's value should grow and -1 where it should fall, so that one check
        // serves both ways.
        int direction;
    };
    const Case cases[] = {
        {"below", {0, 0}, {width / 2, height + 20}, vertical, 1},
        {"above", {150, 0}, {width / 2, -20}, vertical, -1},
        {"right", {200, 0}, {width + 20, height / 2}, horizontal, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        memo.select(c.from, c.from);
        // The start has to be in view, with room left for the bar to move towards the edge that is
        // tried.
        memo.scrollToPosition(c.from);
        const QPoint start = memo.characterRect(c.from).center();
        // Noted before the press, so that a timer that runs for another reason is not taken for
        // the drag's.
        const QList<int> timersBefore = timerIntervals(memo);
        QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, c.beyond, memo.viewport()->mapToGlobal(c.beyond),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(memo.viewport(), &move);
        // No further moves: the view scrolls on while the button stays down.
        const int afterMove = c.bar->value();
        ASSERT_TRUE(processEventsUntil(
            [&] { return (c.bar->value() - afterMove) * c.direction >= 3 * c.bar->singleStep(); }));
        EXPECT_EQ(memo.textBuffer().anchor(), c.from);
        EXPECT_GT(memo.textBuffer().selectedText().size(), 1) << "the selection grew along";
        EXPECT_TRUE(screenCatchesUp(memo));

        QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, c.beyond);
        EXPECT_EQ(timerIntervals(memo), timersBefore) << "released, it stops";
    }
}

// X11's and Wayland's convention; the platform in use may have no primary selection (Windows,
// and Qt's offscreen platform), where the test runs under an X server of its own (CMakeLists).
TEST_F(MemoTest, TheUsersSelectionIsThePrimarySelectionAndAMiddleClickPastesIt)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        GTEST_SKIP() << "the platform has no primary selection";
    memo.addLine("alpha beta");
    memo.addLine("gamma");
    ASSERT_TRUE(settled());
    // Text of its own, to show below that neither selecting nor the middle click touches the
    // clipboard.
    clipboard->setText(u"clipboard"_s);

    // Selected by a drag, then by keys.
    const auto at = [&](TextPosition position) { return memo.characterRect(position).topLeft(); };
    QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, at({0, 6}));
    QMouseEvent move(QEvent::MouseMove, at({0, 10}), memo.viewport()->mapToGlobal(at({0, 10})),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(memo.viewport(), &move);
    QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, at({0, 10}));
    EXPECT_EQ(clipboard->text(QClipboard::Selection), u"beta"_s);
    memo.select({1, 0}, {1, 0});
    key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(clipboard->text(QClipboard::Selection), u"gamma"_s);

    clipboard->setText(u"one\ntwo"_s, QClipboard::Selection);
    // The click is after "alpha" in row 0 while the selection is in row 1, so the paste goes to
    // the pointer and not to the caret. Its line feed splits the row, and the caret ends after
    // "two".
    QTest::mouseClick(memo.viewport(), Qt::MiddleButton, {}, at({0, 5}));
    EXPECT_EQ(memo.text(), u"alphaone\r\ntwo beta\r\ngamma\r\n"_s);
    EXPECT_EQ(memo.textBuffer().caret(), (TextPosition{1, 3}));
    EXPECT_EQ(clipboard->text(), u"clipboard"_s);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo.text(), u"alpha beta\r\ngamma\r\n"_s) << "one undo takes the paste back";
}

// A window's members, its clock among them, go before Qt deletes its children: a part that asked
// for a frame outlives the clock.
TEST(FrameTimer, APartThatOutlivesItsClockLetsItGo)
{
    auto clock = std::make_unique<FrameClock>();
    QWidget widget;
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    bool ran = false;
    auto timer = std::make_unique<FrameTimer>(*clock, &widget, [&] { ran = true; });
    // Leaves a request waiting with the clock when the clock is destroyed.
    timer->request();
    clock.reset();
    // With the clock gone, both this request and the timer's own end have to do without it.
    timer->request();
    timer.reset();
    // No events were run since the first request, and the destroyed clock must not run the
    // callback on its way out.
    EXPECT_FALSE(ran);
}

} // namespace
