/*
 * Checks what accessibility clients read from the memo, the status bar and the window's controls
 * through Qt's QAccessible interfaces. The first two tests pass plain values to MemoAccessible's
 * static functions. The AccessibleMemo tests then read and edit a memo shown on its own, and the
 * AccessibleWindow tests drive the window by clicks, messages and keys and compare what is exposed
 * afterwards. Text offsets count UTF-16 units, with one for a line break, so the expected numbers
 * hang on the exact text each fixture or test has put in before.
 */
#include "checkbox.h"
#include "memo.h"
#include "memo_accessible.h"
#include "positionprinter.h"
#include "qtprinters.h"
#include "windowfixture.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The interface stays in Qt's own cache, so callers must not delete it.
QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QString nameOf(QObject *object)
{
    return accessible(object)->text(QAccessible::Name);
}

// A line of an accessible text and where it starts and ends.
struct Found
{
    QString text;
    int start;
    int end;

    friend bool operator==(const Found &, const Found &) = default;
    // GoogleTest finds this by argument-dependent lookup and prints a failed comparison as the
    // text and its half-open range.
    friend void PrintTo(const Found &found, std::ostream *out)
    {
        *out << '"' << found.text.toStdString() << "\" [" << found.start << ", " << found.end
             << ')';
    }
};

// The sign of side picks the piece: below 0 the one before the offset, 0 the one at it, above 0
// the one after it.
Found around(QAccessibleTextInterface *text, int offset, QAccessible::TextBoundaryType boundary,
             int side)
{
    Found found{{}, 0, 0};
    if (side < 0)
        found.text = text->textBeforeOffset(offset, boundary, &found.start, &found.end);
    else if (side == 0)
        found.text = text->textAtOffset(offset, boundary, &found.start, &found.end);
    else
        found.text = text->textAfterOffset(offset, boundary, &found.start, &found.end);
    return found;
}

// Text shared at the start and at the end must stay out of the change, and a surrogate pair must
// never be cut in two.
TEST(MemoAccessible, AnEditIsAnnouncedAsTheSmallestChangeOfWholeCharacters)
{
    struct Case
    {
        QString before;
        QString after;
        // Counted in UTF-16 units; it is the length of the shared start, so it fits both texts.
        qsizetype at;
        QString removed;
        QString inserted;
    };
    // From "aaa" to "aa" any of the letters could be the one that went; 2 is expected, after the
    // longest shared start. U+1F600 and U+1F601 share their first surrogate, U+10000 and U+10400
    // their second, so a comparison unit by unit would report half a character; both cases expect
    // the whole pair at 1. Equal texts give their length, 4, and nothing removed or inserted.
    const Case cases[] = {
        {u"abc"_s, u"abXc"_s, 2, {}, u"X"_s},
        {u"abc"_s, u"ac"_s, 1, u"b"_s, {}},
        {u"aaa"_s, u"aa"_s, 2, u"a"_s, {}},
        {u"line\nx"_s, u"line\n"_s, 5, u"x"_s, {}},
        {u"a\u240d\u240ab"_s, u"a\nb"_s, 1, u"\u240d\u240a"_s, u"\n"_s},
        {u"x\U0001F600y"_s, u"x\U0001F601y"_s, 1, u"\U0001F600"_s, u"\U0001F601"_s},
        {u"x\U00010000y"_s, u"x\U00010400y"_s, 1, u"\U00010000"_s, u"\U00010400"_s},
        {u"same"_s, u"same"_s, 4, {}, {}},
    };
    for (const Case &c : cases) {
        const MemoAccessible::Change change = MemoAccessible::changeBetween(c.before, c.after);
        EXPECT_EQ(change.at, c.at) << c.before.toStdString();
        EXPECT_EQ(change.removed, c.removed) << c.before.toStdString();
        EXPECT_EQ(change.inserted, c.inserted) << c.before.toStdString();
    }
}

// A Told is given as the text's end, the caret and the selection's anchor, in this order; caret
// and anchor at the same place mean no selection. Each case compares the state told last with the
// present one.
TEST(MemoAccessible, ARefreshAnnouncesAddedTextASelectionThatIsOrWasAndAMovedCaret)
{
    using Told = MemoAccessible::Told;
    struct Case
    {
        const char *name;
        Told told;
        Told now;
        MemoAccessible::Refresh refresh;
    };
    const TextPosition left{0, 1};
    const TextPosition right{0, 4};
    const TextPosition below{1, 0};
    // The same place as below: the last row is still empty, so the end of the text is at its
    // column 0.
    const TextPosition end{1, 0};
    const TextPosition later{3, 0};
    // A dropped selection counts as changed although none is left, since clients were told of the
    // old one. Turned round, caret and anchor swap places and the same text stays selected, so
    // just the caret is announced. When the anchor alone moves, the selection changes and the
    // caret does not.
    const Case cases[] = {
        {"nothing new", {end, left, left}, {end, left, left}, {false, false, false}},
        {"lines added, the caret rode along",
         {end, end, end},
         {later, later, later},
         {true, false, true}},
        {"lines added below a caret in typed text",
         {end, left, left},
         {later, left, left},
         {true, false, false}},
        {"caret moved", {end, left, left}, {end, below, below}, {false, false, true}},
        {"selection made", {end, left, left}, {end, right, left}, {false, true, true}},
        {"selection dropped", {end, right, left}, {end, below, below}, {false, true, true}},
        {"selection turned round", {end, right, left}, {end, left, right}, {false, false, true}},
        {"selection moved by its anchor",
         {end, right, left},
         {end, right, below},
         {false, true, false}},
    };
    for (const Case &c : cases) {
        const MemoAccessible::Refresh refresh = MemoAccessible::refreshBetween(c.told, c.now);
        EXPECT_EQ(refresh.textAdded, c.refresh.textAdded) << c.name;
        EXPECT_EQ(refresh.selectionChanged, c.refresh.selectionChanged) << c.name;
        EXPECT_EQ(refresh.caretMoved, c.refresh.caretMoved) << c.name;
    }
}

// The display on its own, filled with lines that take more than one byte or UTF-16 unit per
// character, and a control character that it shows as its picture.
class AccessibleMemo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memo.resize(400, 200);
        memo.show();
        // The window must really be on the screen before a test asks for the rectangles and points
        // of its characters.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
        memo.addLine("alpha beta");
        memo.addLine("tab\tx");
        // The paste goes to the caret, which stands in the empty row below the two added lines. In
        // the whole text é is at 17, the emoji takes 18 and 19, the space is at 20 and "end" runs
        // from 21 to 23, which makes 24 units.
        QGuiApplication::clipboard()->setText(u"\u00e9\U0001F600 end"_s);
        memo.paste();
        text = accessible(&memo)->textInterface();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // pointer unchecked.
        ASSERT_NE(text, nullptr);
    }

    Found line(int offset, int side = 0) const
    {
        return around(text, offset, QAccessible::LineBoundary, side);
    }

    Memo memo;
    QAccessibleTextInterface *text = nullptr;
};

TEST_F(AccessibleMemo, ReadsLinesAsShownWithOneLineFeedPerBreak)
{
    QAccessibleInterface *iface = accessible(&memo);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_TRUE(iface->state().multiLine);
    EXPECT_TRUE(iface->state().editable);

    // The tab appears as its picture U+2409, one unit like the tab itself, so offsets are the same
    // for both.
    const QString whole = u"alpha beta\ntab\u2409x\n\u00e9\U0001F600 end"_s;
    EXPECT_EQ(text->characterCount(), whole.size());
    EXPECT_EQ(text->text(0, text->characterCount()), whole);
    // The end is exclusive: "beta" is at 6 to 9, the line feed at 10, "ta" at 11 and 12.
    EXPECT_EQ(text->text(6, 13), u"beta\nta"_s);
    EXPECT_EQ(text->cursorPosition(), whole.size()) << "the caret follows the pasted text";

    // Each range takes in the line feed that ends its line, so one line's end is the next one's
    // start; the last line has no break and ends at the character count.
    const Found first{u"alpha beta\n"_s, 0, 11};
    const Found second{u"tab\u2409x\n"_s, 11, 17};
    const Found last{u"\u00e9\U0001F600 end"_s, 17, 24};
    EXPECT_EQ(line(0), first);
    EXPECT_EQ(line(10), first) << "a line break belongs to the line it ends";
    EXPECT_EQ(line(11), second);
    EXPECT_EQ(line(24), last);
    EXPECT_EQ(line(-1), last) << "-1 is the end of the text";
    EXPECT_EQ(line(12, -1), first);
    EXPECT_EQ(line(12, 1), last);
    // Offset 3 is in the first line and 20 in the last, so there is no neighbour; -1 for both ends
    // tells this apart from an empty line, which has a real position.
    EXPECT_EQ(line(3, -1), (Found{{}, -1, -1}));
    EXPECT_EQ(line(20, 1), (Found{{}, -1, -1}));

    EXPECT_EQ(around(text, 7, QAccessible::WordBoundary, 0), (Found{u"beta"_s, 6, 10}));
    // The emoji is one character of two units, so its range is 18 to 20.
    EXPECT_EQ(around(text, 18, QAccessible::CharBoundary, 0), (Found{u"\U0001F600"_s, 18, 20}));
    // 17 starts the third line, so the character before it is the line feed that ends the second.
    EXPECT_EQ(around(text, 17, QAccessible::CharBoundary, -1), (Found{u"\n"_s, 16, 17}));
}

TEST_F(AccessibleMemo, OffsetsFollowEditsAndTheCaret)
{
    text->setCursorPosition(5);
    EXPECT_EQ(memo.caret(), (TextPosition{0, 5}));
    QTest::keyClicks(&memo, u"XY"_s);
    QTest::keyClick(&memo, Qt::Key_Return);
    // The caret was at 5; two letters and one line break bring it to 8, the start of the new
    // second line.
    EXPECT_EQ(text->cursorPosition(), 8);
    EXPECT_EQ(line(text->cursorPosition()), (Found{u" beta\n"_s, 8, 14}));
    // The three units put in above move the last line from 17 to 24 on to 20 to 27; offset 21 lies
    // inside it.
    EXPECT_EQ(line(21), (Found{u"\u00e9\U0001F600 end"_s, 20, 27})) << "rows below the edit moved";

    QTest::keyClick(&memo, Qt::Key_Up);
    EXPECT_EQ(line(text->cursorPosition()), (Found{u"alphaXY\n"_s, 0, 8}));

    // " beta" and its break now fill 8 to 13, so 14 to 20 is the whole tab line with its break.
    // The memo's own selection gives that line with the real tab and a two-character line end,
    // seven characters for six units.
    text->setSelection(0, 14, 20);
    EXPECT_EQ(memo.selectedText(), u"tab\tx\r\n"_s) << "the memo's own text keeps CR LF";
    EXPECT_EQ(text->selectionCount(), 1);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(14, 20));
    // This drops the selection and not the text: the caret stays where the selection ended.
    text->removeSelection(0);
    EXPECT_FALSE(memo.hasSelection());
    EXPECT_EQ(text->cursorPosition(), 20);

    memo.clear();
    EXPECT_EQ(text->characterCount(), 0);
    // An empty memo still has one empty line, so the answer is the range 0 to 0 and not -1.
    EXPECT_EQ(line(0), (Found{{}, 0, 0}));
}

TEST_F(AccessibleMemo, CharacterRectanglesAndPointsMeet)
{
    // One character from the start of a row, one from its second word, one inside the second row
    // and the first of the third, so that rows and columns both count.
    for (const int offset : {0, 6, 12, 17}) {
        const QRect rect = text->characterRect(offset);
        ASSERT_FALSE(rect.isEmpty()) << offset;
        // The rectangle and the point are both in screen coordinates, so the centre can go back as
        // it is and must lead to the same offset.
        EXPECT_EQ(text->offsetAtPoint(rect.center()), offset) << offset;
    }
    // Mapped to the screen, this point lies above and to the left of the memo, where no character
    // can be.
    EXPECT_EQ(text->offsetAtPoint(memo.mapToGlobal(QPoint(-5, -5))), -1);
}

// Adds a reader of the status bar to the window fixture, so that each test can compare all panels
// at once as a list of texts.
class AccessibleWindow : public WindowFixture
{
protected:
    // The status panels as accessibility clients read them, each checked to be a child of the
    // bar that knows its place, with the same text by name and by text interface.
    QStringList panelTexts() const
    {
        QAccessibleInterface *bar = accessible(window->StatusBar1);
        EXPECT_EQ(bar->role(), QAccessible::StatusBar);
        QStringList texts;
        for (int index = 0; index < bar->childCount(); ++index) {
            QAccessibleInterface *panel = bar->child(index);
            EXPECT_EQ(panel->role(), QAccessible::StaticText);
            EXPECT_EQ(panel->parent(), bar);
            EXPECT_EQ(bar->indexOfChild(panel), index);
            QAccessibleTextInterface *text = panel->textInterface();
            EXPECT_EQ(text->text(0, text->characterCount()), panel->text(QAccessible::Name));
            texts << panel->text(QAccessible::Name);
        }
        // value(0) gives an empty text when there are no panels, where an index would fail.
        EXPECT_EQ(bar->text(QAccessible::Name), texts.value(0)) << "the bar is named by its state";
        return texts;
    }
};

TEST_F(AccessibleWindow, ControlsHaveRolesNamesValuesAndStates)
{
    // Set here so that the table can expect "save" unchecked whatever state the window starts in.
    window->cb_save->setChecked(false);
    struct Control
    {
        QWidget *widget;
        QAccessible::Role role;
        QString name;
        QString value;
        bool checked;
    };
    // The display and the port field share a role, but the display's value is expected empty: its
    // lines are read through the text interface.
    const Control controls[] = {
        {window->mm_ascii, QAccessible::EditableText, u"Messages"_s, {}, false},
        {window->bt_listen, QAccessible::Button, u"Start"_s, {}, false},
        {window->ed_localport, QAccessible::EditableText, u"Local Port"_s, u"514"_s, false},
        {window->bt_clear, QAccessible::Button, u"Clear"_s, {}, false},
        {window->cb_autoclear, QAccessible::CheckBox, u"autoclear"_s, {}, true},
        {window->ed_autoclear, QAccessible::EditableText, u"lines"_s, u"500"_s, false},
        {window->cb_save, QAccessible::CheckBox, u"save"_s, {}, false},
        {window->cb_addlf, QAccessible::CheckBox, u"add LF"_s, {}, true},
    };
    for (const Control &control : controls) {
        QAccessibleInterface *iface = accessible(control.widget);
        // Stops the test here, since every check below uses the pointer.
        ASSERT_NE(iface, nullptr);
        const QString name = control.name;
        EXPECT_EQ(iface->role(), control.role) << name.toStdString();
        EXPECT_EQ(iface->text(QAccessible::Name), name);
        EXPECT_EQ(iface->text(QAccessible::Value), control.value) << name.toStdString();
        // The state is made of one-bit fields; bool() makes this one comparable with the table's
        // value.
        EXPECT_EQ(bool(iface->state().checked), control.checked) << name.toStdString();
        EXPECT_TRUE(iface->state().focusable) << name.toStdString();
    }

    EXPECT_EQ(accessible(window.get())->role(), QAccessible::Window);
    EXPECT_EQ(nameOf(window.get()), u"Quorvel Syslog Receiver");
    for (QFrame *panel : {window->Panel1, window->Panel2, window->Panel3, window->Panel4})
        EXPECT_EQ(accessible(panel)->role(), QAccessible::Grouping) << "not a window frame";

    // Each relation is a pair of an interface and its kind; the port field must have exactly one
    // label, the one shown beside it.
    const auto labels = accessible(window->ed_localport)->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->object(), window->Label1);

    // The table found the box checked, so one click must clear it; clients must see this and the
    // new text without any further step.
    window->cb_autoclear->click();
    window->ed_autoclear->setText(u"20"_s);
    EXPECT_FALSE(accessible(window->cb_autoclear)->state().checked);
    EXPECT_EQ(accessible(window->ed_autoclear)->text(QAccessible::Value), u"20"_s);
}

TEST_F(AccessibleWindow, StatusPanelsAndTheNewestLineAfterStartMessageAndStop)
{
    window->cb_addlf->setChecked(false);
    // Before the first start the second and third panels are present but empty.
    EXPECT_EQ(panelTexts(), (QStringList{window->StatusBar1->panelText(0), {}, {}}));
    EXPECT_FALSE(panelTexts().value(0).isEmpty()) << "the credit text";

    // Port 0 lets the system pick a free port, so the test depends on no fixed one; the number
    // expected in the panel has to be asked for after the start.
    window->ed_localport->setText(u"0"_s);
    window->bt_listen->click();
    const QString portText = QString::number(port());
    QStringList texts = panelTexts();
    EXPECT_EQ(texts.value(0), u"Port "_s + portText + u" Open"_s);
    // The log file's name differs from run to run, so it is matched by pattern: digits, dashes and
    // underscores after the prefix.
    EXPECT_TRUE(QRegularExpression(u"^save to: quorvellog_[-_\\d]+\\.txt$"_s)
                    .match(texts.value(1))
                    .hasMatch())
        << texts.value(1).toStdString();
    EXPECT_EQ(texts.value(2), QString());
    EXPECT_EQ(nameOf(window->bt_listen), u"Stop");

    receive("<13>first message\n");
    receive("<13>second message\n");
    // The bytes are counted as received, priority and line feed included: 4 + 13 + 1 = 18 for the
    // first and 4 + 14 + 1 = 19 for the second message, 37 together.
    EXPECT_EQ(panelTexts().value(2), u"2 messages received (37bytes)");
    QAccessibleTextInterface *display = accessible(window->mm_ascii)->textInterface();
    const int end = display->characterCount();
    // The text ends with a line feed, so its end lies in an empty last line and the line before
    // that holds the newest message.
    EXPECT_EQ(around(display, end, QAccessible::LineBoundary, -1).text, u"second message\n")
        << "the newest message";
    EXPECT_EQ(display->cursorPosition(), end) << "the caret rides below the newest line";
    QTest::keyClick(window->mm_ascii, Qt::Key_Up);
    EXPECT_EQ(around(display, display->cursorPosition(), QAccessible::LineBoundary, 0).text,
              u"second message\n")
        << "the line under the caret";

    window->bt_listen->click();
    // Stopping empties the file panel but keeps the message count.
    EXPECT_EQ(panelTexts(), (QStringList{u"Port "_s + portText + u"closed"_s, QString(),
                                         u"2 messages received (37bytes)"_s}));
    EXPECT_EQ(nameOf(window->bt_listen), u"Start");
    EXPECT_TRUE(reports.isEmpty());
}

// The keyboard alone goes round the window in its tab order, each control showing its focus,
// and does what the mouse does: start and stop, type a port, toggle the options, clear.
TEST_F(AccessibleWindow, KeyboardAloneReachesAndWorksEveryControlWithVisibleFocus)
{
    window->show();
    window->activateWindow();
    // Without an active window no widget has the focus, and the key helper below would have
    // nowhere to send its keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QList<QWidget *> order = {window->mm_ascii, window->bt_listen,    window->ed_localport,
                                    window->bt_clear, window->cb_autoclear, window->ed_autoclear,
                                    window->cb_save,  window->cb_addlf};
    ASSERT_EQ(QApplication::focusWidget(), window->mm_ascii);
    // Pictures to compare with later. The display has the focus already, so its picture here shows
    // it focused and is taken again once the first Tab has left it.
    QList<QImage> unfocused;
    for (QWidget *control : order)
        unfocused << control->grab().toImage();
    // Keys go to whatever holds the focus at that moment, so a wrong tab order shows up as a wrong
    // effect.
    const auto key = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };

    // Eight steps for eight controls: steps 1 to 7 reach order[1] to order[7], and step 8 gives
    // index 0, the Tab that wraps round to the display.
    for (qsizetype step = 1; step <= order.size(); ++step) {
        key(Qt::Key_Tab);
        if (step == 1)
            unfocused[0] = order[0]->grab().toImage();
        QWidget *control = order[step % order.size()];
        ASSERT_EQ(QApplication::focusWidget(), control) << "step " << step;
        EXPECT_TRUE(control->grab().toImage() != unfocused[step % order.size()])
            << nameOf(control).toStdString() << " shows no focus";
    }

    // The round ended on the display, so two Tabs pass the start button and reach the port field.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->ed_localport);
    // Selecting all first makes the typed 0 replace the old port instead of being added to it.
    key(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), u"0"_s);
    // One step back is the start button, which Space presses.
    key(Qt::Key_Backtab);
    key(Qt::Key_Space);
    EXPECT_EQ(window->bt_listen->text(), u"Stop");
    EXPECT_TRUE(window->PeerSocket.isOpen());
    EXPECT_EQ(QApplication::focusWidget(), window->mm_ascii)
        << "opening hands the display the focus";
    // The focus went to the display on opening, so a single Tab leads back to the button, now
    // "Stop".
    key(Qt::Key_Tab);
    key(Qt::Key_Space);
    EXPECT_EQ(window->bt_listen->text(), u"Start");

    window->mm_ascii->addLine("to be cleared");
    // Stopping left the focus on the button: the first Tab goes to the port field, the second to
    // "Clear".
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    key(Qt::Key_Space);
    EXPECT_EQ(window->mm_ascii->lineCount(), 0);
    for (CheckBox *box : {window->cb_autoclear, window->cb_save, window->cb_addlf}) {
        // Tabs until the box has the focus, but at most once round the window, so a box the
        // keyboard cannot reach fails the check below instead of looping for ever.
        for (qsizetype tabs = 0; tabs < order.size() && QApplication::focusWidget() != box; ++tabs)
            key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), box) << box->text().toStdString();
        // Compared with the state before, so the check holds whether the box starts checked or
        // not.
        const bool before = box->isChecked();
        key(Qt::Key_Space);
        EXPECT_NE(box->isChecked(), before) << box->text().toStdString();
        EXPECT_EQ(bool(accessible(box)->state().checked), !before);
    }
    EXPECT_TRUE(reports.isEmpty());
}

} // namespace
