/*
 * Tests a text made of added lines and user edits: the record of changes it hands out per frame,
 * its caret and selection, its single undo, and its clamping of positions. Most tests are tables
 * of cases, each run on a fresh buffer. Several pair that buffer with a copy of its rows which
 * learns of changes only through takeChanges(). Taking the changes empties the record, so a frame
 * with edits that is taken elsewhere would leave such a copy behind for good. Positions are (line,
 * column), with columns counted in UTF-8 bytes.
 */
#include "display/model/textbuffer.h"
#include "tests/support/positionprinter.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Keeps a copy of the buffer's rows up to date from the record of its changes alone, taken as a
// frame would, as a view and an adapter do. On the way it checks that each edit names the rows it
// replaced as they were, and that the edits stand apart and in order.
class Mirror
{
public:
    // The buffer must still be empty, or its changes untaken since it was, because the copy starts
    // as the empty text.
    explicit Mirror(TextBuffer &buffer) : buffer(buffer) {}

    // Takes the changes of a frame; whether the copy then holds the buffer's rows.
    bool matches()
    {
        const TextChanges changes = buffer.takeChanges();
        // From the top down, the rows above an edit are those of the text as it is.
        qsizetype doneRows = 0;
        for (const TextChanges::Edit &edit : changes.edits) {
            // One past the last replaced row, in the rows as the copy has them now: edits above
            // are already applied, those below are not. It is checked before the iterators are
            // formed, which must not pass the end of the deque. Starting doneRows at 0 also rules
            // out a negative first row.
            const qsizetype replacedEnd = edit.firstRow + qsizetype(edit.replaced.size());
            if (edit.firstRow < doneRows || replacedEnd > qsizetype(rows.size())) {
                ADD_FAILURE() << "an edit out of order or beyond the rows";
                return false;
            }
            const auto at = rows.begin() + edit.firstRow;
            EXPECT_EQ(LineStore::Rows(at, at + qsizetype(edit.replaced.size())), edit.replaced);
            // Erasing invalidates the iterator, so the insertions below start again from begin().
            rows.erase(at, at + edit.replaced.size());
            // Goes backwards because each row is inserted at the same index: with firstRow 1 and
            // rowsNow 3, rows 3, 2 and 1 are each put at index 1 and end up in the order 1, 2, 3.
            for (qsizetype i = edit.rowsNow - 1; i >= 0; --i) {
                rows.insert(rows.begin() + edit.firstRow,
                            buffer.lines().row(edit.firstRow + i).toByteArray());
            }
            doneRows = edit.firstRow + edit.rowsNow;
        }
        // Comparing the counts first keeps the loop from asking the buffer for a row it does not
        // have.
        if (qsizetype(rows.size()) != buffer.lines().rowCount())
            return false;
        for (size_t row = 0; row < rows.size(); ++row) {
            if (buffer.lines().row(qsizetype(row)) != rows[row])
                return false;
        }
        return true;
    }

private:
    TextBuffer &buffer;
    // An empty text has one empty row, not none.
    std::deque<QByteArray> rows{QByteArray()};
};

// Takes a frame after every step, so each change is checked by itself and not merged with its
// neighbours.
TEST(TextBuffer, EveryChangeIsToldAsTheRowsItReplacedOrAdded)
{
    using Step = std::function<void(TextBuffer &)>;
    const auto add = [](const char *line) { return [=](TextBuffer &b) { b.addLine(line); }; };
    const auto type = [](const char *text) {
        return [=](TextBuffer &b) { b.replaceSelection(QString::fromUtf8(text)); };
    };
    const auto select = [](TextPosition anchor, TextPosition caret) {
        return [=](TextBuffer &b) { b.select(anchor, caret); };
    };
    const Step clear = [](TextBuffer &b) { b.clear(); };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
        const char *text;
    };
    // Positions refer to the text as the earlier steps left it. With "one", "two" and "three"
    // added, selecting (0, 1) to (2, 2) and typing X keeps "o" and "ree", giving "oXree". In
    // "a\rX\nb" the X is at column 2 of row 0, since a lone CR does not end a row; removing the X
    // creates a CR LF, and the one row becomes two.
    const Case cases[] = {
        {"lines added to the empty text",
         {add("a"), add("b\r\nc"), add("")},
         "a\r\nb\r\nc\r\n\r\n"},
        {"lines added after typed text", {type("xy"), add("a"), add("")}, "xy\r\na\r\n\r\n"},
        {"typing breaks a line",
         {add("abcd"), select({0, 2}, {0, 2}), type("1\r\n2")},
         "ab1\r\n2cd\r\n"},
        {"a selection across lines replaced",
         {add("one"), add("two"), add("three"), select({0, 1}, {2, 2}), type("X")},
         "oXree\r\n"},
        {"a removal joins lines",
         {add("ab"), add("cd"), select({1, 0}, {0, 2}), type("")},
         "abcd\r\n"},
        {"an edit brings CR and LF together",
         {type("a\rX\nb"), select({0, 2}, {0, 3}), type("")},
         "a\r\nb"},
        {"typing over a selection between a CR and an LF",
         {type("a\rX\nb"), select({0, 2}, {0, 3}), type("Y")},
         "a\rY\nb"},
        {"cleared and added again", {add("a"), add("b"), clear, add("c")}, "c\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextBuffer buffer;
        Mirror mirror(buffer);
        for (const Step &step : c.steps) {
            step(buffer);
            // Stops at the first mismatch, as later frames would be applied to a copy that is
            // already wrong.
            ASSERT_TRUE(mirror.matches());
        }
        EXPECT_EQ(buffer.lines().text(), QString::fromUtf8(c.text));
    }
}

TEST(TextBuffer, AFrameRecordsItsEditsWhetherLinesWereOnlyAddedAndThePlacedCaret)
{
    using Rows = std::vector<std::pair<qsizetype, LineStore::Rows>>;
    // Reduces each edit to its first row and the rows it replaced; rowsNow is checked separately.
    const auto edits = [](const TextChanges &changes) {
        Rows found;
        for (const TextChanges::Edit &edit : changes.edits)
            found.emplace_back(edit.firstRow, edit.replaced);
        return found;
    };
    // Leaves the rows "a" and "xy" with the caret at (1, 2), and takes both frames so that the
    // record starts empty.
    TextBuffer buffer;
    buffer.addLine("a");
    buffer.takeChanges();
    buffer.replaceSelection(u"xy");
    buffer.takeChanges();

    // The text does not end in a line break, so the break goes before each added line. Row 1,
    // "xy", becomes the three rows "xy", "b" and "c", with no empty row at the end.
    buffer.addLine("b");
    buffer.addLine("c");
    TextChanges changes = buffer.takeChanges();
    EXPECT_EQ(edits(changes), (Rows{{1, {"xy"}}})) << "the typed line gains a line break";
    EXPECT_EQ(changes.edits.front().rowsNow, 3);
    EXPECT_TRUE(changes.onlyAdded());
    EXPECT_EQ(changes.was, changes.now) << "a caret in typed text keeps its place";

    // Nothing has happened since the last take. A frame without edits does not count as one that
    // only added lines.
    changes = buffer.takeChanges();
    EXPECT_TRUE(changes.edits.empty());
    EXPECT_FALSE(changes.onlyAdded());

    // Placing the caret is enough to make onlyAdded() false, though the only edit is an added
    // line.
    buffer.select({0, 1}, {0, 1});
    buffer.addLine("d");
    changes = buffer.takeChanges();
    EXPECT_EQ(edits(changes), (Rows{{3, {"c"}}}));
    EXPECT_TRUE(changes.caretPlaced);
    EXPECT_FALSE(changes.onlyAdded());
    EXPECT_EQ(changes.now.caret, (TextPosition{0, 1}));

    // The rows are "a", "xy", "b", "c", "d" with the caret after "a". In time the order is row 4,
    // row 0, row 4; the record gives row 0 first and merges both additions into one edit, where
    // "d" becomes "d", "e", "f".
    buffer.addLine("e");
    buffer.replaceSelection(u"z");
    buffer.addLine("f");
    changes = buffer.takeChanges();
    EXPECT_EQ(edits(changes), (Rows{{0, {"a"}}, {4, {"d"}}})) << "apart and from the top";
    EXPECT_EQ(changes.edits.back().rowsNow, 3) << "the added lines in one edit";

    // "g" came and went within the frame, so it is not among the replaced rows. "h" is added to an
    // empty text and gets its break after it, which makes two rows: "h" and an empty one.
    buffer.addLine("g");
    buffer.clear();
    buffer.addLine("h");
    changes = buffer.takeChanges();
    EXPECT_EQ(edits(changes), (Rows{{0, {"az", "xy", "b", "c", "d", "e", "f"}}}))
        << "a clear takes in the lines added before it, and the ones after it join it";
    EXPECT_EQ(changes.edits.front().rowsNow, 2);
}

TEST(TextChanges, ASelectionChangesWhenItsRangeDoesAndThereIsOrWasOne)
{
    struct Case
    {
        const char *name;
        // The caret comes first and the anchor second, the other way round from the arguments of
        // select().
        TextChanges::Ends was;
        TextChanges::Ends now;
        bool selectionChanged;
        bool caretMoved;
    };
    const TextPosition left{0, 1};
    const TextPosition right{0, 4};
    const TextPosition below{1, 0};
    // Turning a selection round swaps its ends but covers the same columns 1 to 4, so only the
    // caret has moved. A bare caret that moves changes no selection, as there is none before or
    // after.
    const Case cases[] = {
        {"nothing moved", {left, left}, {left, left}, false, false},
        {"caret moved", {left, left}, {below, below}, false, true},
        {"selection made", {left, left}, {right, left}, true, true},
        {"selection dropped", {right, left}, {below, below}, true, true},
        {"selection turned round", {right, left}, {left, right}, false, true},
        {"selection moved by its anchor", {right, left}, {right, below}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextChanges changes;
        changes.was = c.was;
        changes.now = c.now;
        EXPECT_EQ(changes.selectionChanged(), c.selectionChanged);
        EXPECT_EQ(changes.caretMoved(), c.caretMoved);
    }
}

TEST(TextBuffer, ACaretAtTheEndRidesBelowAddedLinesAndAnEditLeavesItAfterTheText)
{
    TextBuffer buffer;
    Mirror mirror(buffer);
    buffer.addLine("a");
    // The caret was at the end of the empty text and now stands on the empty row below "a".
    EXPECT_EQ(buffer.caret(), (TextPosition{1, 0}));

    buffer.replaceSelection(u"xy");
    buffer.addLine("b");
    EXPECT_EQ(buffer.caret(), (TextPosition{1, 2})) << "a caret in typed text keeps its place";

    // Selects the whole text, up to the end of "b"; "c" then arrives just behind the selection and
    // must not be drawn into it.
    buffer.select({0, 0}, {2, 1});
    buffer.addLine("c");
    EXPECT_EQ(buffer.caret(), (TextPosition{2, 1})) << "a selection keeps its place";
    EXPECT_EQ(buffer.selectedText(), u"a\r\nxy\r\nb");

    buffer.replaceSelection(u"q\r\nr");
    EXPECT_EQ(buffer.caret(), (TextPosition{1, 1}));
    EXPECT_FALSE(buffer.hasSelection());
    EXPECT_EQ(buffer.lines().text(), u"q\r\nr\r\nc");

    // Takes everything since the start as one frame, which also empties the record for the check
    // that follows.
    EXPECT_TRUE(mirror.matches());
    buffer.replaceSelection({});
    EXPECT_TRUE(buffer.takeChanges().edits.empty()) << "nothing to replace, nothing told";

    buffer.clear();
    EXPECT_EQ(buffer.caret(), TextPosition{});
    EXPECT_FALSE(buffer.hasSelection());
    EXPECT_TRUE(mirror.matches());
}

// The steps are not taken singly: the copy gets them together with the undo as one frame, and the
// redo as a second.
TEST(TextBuffer, AnUndoPutsBackTheUserLastEditSelectedAndASecondOneRedoesIt)
{
    using Step = std::function<void(TextBuffer &)>;
    const auto add = [](const char *line) { return [=](TextBuffer &b) { b.addLine(line); }; };
    const auto type = [](const char *text) {
        return [=](TextBuffer &b) { b.replaceSelection(QString::fromUtf8(text)); };
    };
    const auto select = [](TextPosition anchor, TextPosition caret) {
        return [=](TextBuffer &b) { b.select(anchor, caret); };
    };
    // As the display's keys do it: the character before or after the caret selected and removed.
    const Step backspace = [](TextBuffer &b) {
        b.select(b.lines().previous(b.caret()), b.caret());
        b.replaceSelection({});
    };
    // The anchor goes behind the character and the caret stays in front, so this selection runs
    // backwards, unlike the one for backspace.
    const Step del = [](TextBuffer &b) {
        b.select(b.lines().next(b.caret()), b.caret());
        b.replaceSelection({});
    };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
        const char *undone;
        const char *selected;
    };
    // Edits that carry on from each other are undone together: two backspaces on "abcd" leave
    // "ab", and one undo returns "abcd" with "cd" selected. Typing at another place, or a
    // backspace after typing, starts a new edit, so undoing the backspace on "abc" keeps the typed
    // text. In the last case the replaced letter and the new one share their first byte, c3, yet
    // the whole letter must come back.
    const Case cases[] = {
        {"typing on is one edit", {add("a"), type("x"), type("y\r\nz")}, "a\r\n", ""},
        {"typing elsewhere is another", {type("xy"), select({0, 0}, {0, 0}), type("z")}, "xy", ""},
        {"backspaces", {type("abcd"), backspace, backspace}, "abcd", "cd"},
        {"deletes", {type("abcd"), select({0, 1}, {0, 1}), del, del}, "abcd", "bc"},
        {"typing over a selection",
         {add("hello"), select({0, 1}, {0, 4}), type("i"), type("!")},
         "hello\r\n",
         "ell"},
        {"a backspace after typing is another edit", {type("abc"), backspace}, "abc", "c"},
        {"a removed line break",
         {add("ab"), add("cd"), select({1, 0}, {1, 0}), backspace},
         "ab\r\ncd\r\n",
         "\r\n"},
        {"a removal that brought CR and LF together",
         {add("a\rX\nb"), select({0, 2}, {0, 3}), type("")},
         "a\rX\nb\r\n",
         "X"},
        {"characters of several bytes",
         {type("\xc3\xa9\xc3\xa8"), select({0, 2}, {0, 4}), type("\xc3\xa9")},
         "\xc3\xa9\xc3\xa8",
         "\xc3\xa8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextBuffer buffer;
        Mirror mirror(buffer);
        for (const Step &step : c.steps)
            step(buffer);
        const QString edited = buffer.lines().text();
        ASSERT_TRUE(buffer.canUndo());
        buffer.undo();
        EXPECT_EQ(buffer.lines().text(), QString::fromUtf8(c.undone));
        EXPECT_EQ(buffer.selectedText(), QString::fromUtf8(c.selected));
        // Holds for deletes too, where the caret stood in front of the removed text.
        EXPECT_EQ(buffer.caret(), buffer.selectionEnd());
        EXPECT_TRUE(mirror.matches());
        buffer.undo();
        EXPECT_EQ(buffer.lines().text(), edited);
        EXPECT_TRUE(mirror.matches());
    }
}

TEST(TextBuffer, AddedLinesAndClearingLeaveNothingToUndo)
{
    TextBuffer buffer;
    EXPECT_FALSE(buffer.canUndo());
    buffer.replaceSelection(u"typed");
    // An added line drops the pending undo even though it leaves the typed text alone; undo() then
    // changes nothing.
    buffer.addLine("arrived");
    EXPECT_FALSE(buffer.canUndo());
    buffer.undo();
    EXPECT_EQ(buffer.lines().text(), u"typed\r\narrived");

    buffer.replaceSelection(u"more");
    buffer.clear();
    EXPECT_FALSE(buffer.canUndo());
}

// Whatever a caller gives, the caret and the anchor stay within the text and at the start of a
// code point: a stale position of a text since cleared or shortened included.
TEST(TextBuffer, KeepsEveryPositionItIsGivenWithinTheTextAndOnACharacterBoundary)
{
    TextBuffer buffer;
    // "e" with a combining acute accent, a surrogate pair and a two-byte letter.
    buffer.replaceSelection(u"ab e\u0301t\r\nx\U0001F600y \u00e9");
    struct Case
    {
        const char *name;
        TextPosition given;
        TextPosition kept;
    };
    // Row 0 has "e" at column 3, its accent at 4 and 5, "t" at 6 and its end at 7. Row 1 has the
    // pair at 1 to 4, "y" at 5, the space at 6, the last letter at 7 and 8 and its end at 9. A
    // column inside a character goes back to its first byte, so 8 becomes 7. The accent is a code
    // point of its own, so column 4 is kept. A line past the last one gives the end of the text,
    // whatever the column.
    const Case cases[] = {
        {"within", {0, 2}, {0, 2}},
        {"the end of a row", {0, 7}, {0, 7}},
        {"beyond a row's end", {0, 40}, {0, 7}},
        {"beyond the last row", {9, 30}, {1, 9}},
        {"before the start", {-1, -5}, {0, 0}},
        {"between a base and its mark", {0, 4}, {0, 4}},
        {"on the mark's second byte", {0, 5}, {0, 4}},
        {"inside a surrogate pair", {1, 3}, {1, 1}},
        {"inside a two-byte letter", {1, 8}, {1, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        buffer.select(c.given, c.given);
        EXPECT_EQ(buffer.caret(), c.kept);
        EXPECT_EQ(buffer.anchor(), c.kept);
    }

    // Both positions were valid before the clear; in the empty text they fall together at (0, 0),
    // so nothing is selected.
    buffer.select({1, 0}, {1, 9});
    buffer.clear();
    buffer.select({1, 9}, {0, 3});
    EXPECT_EQ(buffer.anchor(), TextPosition{});
    EXPECT_EQ(buffer.selectedText(), QString());
}

} // namespace
