/*
 * Drives a line store through adding, typing, replacing and clearing, and compares its text, line
 * count and returned positions with literal results. Only a CR LF pair separates rows; a lone CR
 * or LF is ordinary content of its row. Positions are a row and a byte column in UTF-8, and an
 * edit can create or dissolve a pair, which changes the rows around it.
 */
#include "display/model/linestore.h"
#include "system/codepage.h"
#include "tests/support/positionprinter.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// One step on a store: add a line, type text at the end, or clear.
struct Step
{
    enum Kind { Add, Type, Clear } kind;
    QByteArray bytes;
};

// Bytes are used for the expected text so that a case can contain zero bytes. The line count
// leaves out an empty last row: "abc\r\n" counts 1 and an empty store 0.
struct ModelCase
{
    const char *name;
    std::vector<Step> steps;
    QByteArray text;
    qsizetype lineCount;
};

// Adding and typing differ in who supplies the break: addLine places CR LF itself, while typed
// text goes in at the end exactly as given.
void apply(LineStore &store, const Step &step)
{
    switch (step.kind) {
    case Step::Add:
        store.addLine(step.bytes);
        break;
    case Step::Type:
        store.replace(store.end(), store.end(), QString::fromUtf8(step.bytes));
        break;
    case Step::Clear:
        store.clear();
        break;
    }
}

// An added line normally gets its break behind it. After text without a final break, the break
// goes in front instead: "abc" plus "def" gives "abc\r\ndef", again without a final one. An empty
// line is the exception, as "abc" then becomes "abc\r\n\r\n", so that the new line still counts.
TEST(LineStore, CountsLinesBetweenCrLfPairsAndAddsLinesByTheLastLineBreak)
{
    const Step clear{Step::Clear, {}};
    const ModelCase cases[] = {
        {"empty", {}, "", 0},
        {"one line", {{Step::Add, "abc"}}, "abc\r\n", 1},
        {"two lines", {{Step::Add, "abc"}, {Step::Add, "def"}}, "abc\r\ndef\r\n", 2},
        {"empty line", {{Step::Add, ""}}, "\r\n", 1},
        {"line with its own CR LF pairs", {{Step::Add, "a\r\nb\r\nc"}}, "a\r\nb\r\nc\r\n", 3},
        {"line ending in CR LF", {{Step::Add, "Hello\r\n"}}, "Hello\r\n\r\n", 2},
        {"lone CR and LF stay inside",
         {{Step::Add, "a\rb\nc"}, {Step::Add, "\n"}, {Step::Add, "\r"}},
         "a\rb\nc\r\n\n\r\n\r\r\n",
         3},
        {"lone CR before the next line",
         {{Step::Add, "x\r"}, {Step::Add, "\ny"}},
         "x\r\r\n\ny\r\n",
         2},
        {"control characters and zero bytes",
         {{Step::Add, QByteArray("a\0b\x1b\x7f", 5)}},
         QByteArray("a\0b\x1b\x7f\r\n", 7),
         1},
        {"typed text without a final CR LF", {{Step::Type, "abc"}}, "abc", 1},
        {"added after typed text",
         {{Step::Type, "abc"}, {Step::Add, "def"}, {Step::Add, "ghi"}},
         "abc\r\ndef\r\nghi",
         3},
        {"empty line after typed text", {{Step::Type, "abc"}, {Step::Add, ""}}, "abc\r\n\r\n", 2},
        {"typed empty last line is not counted", {{Step::Type, "abc\r\n\r\n"}}, "abc\r\n\r\n", 2},
        {"cleared", {{Step::Add, "a"}, {Step::Add, "b"}, clear}, "", 0},
        {"added after clearing", {{Step::Type, "abc"}, clear, {Step::Add, "z"}}, "z\r\n", 1},
    };
    for (const ModelCase &c : cases) {
        SCOPED_TRACE(c.name);
        LineStore store;
        for (const Step &step : c.steps)
            apply(store, step);
        EXPECT_EQ(store.text().toUtf8(), c.text);
        EXPECT_EQ(store.lineCount(), c.lineCount);
    }
}

// A message and the CR LF of "add LF" come as pieces; the store takes them as the joined line.
TEST(LineStore, AddsALineAndItsLineBreakAsTheJoinedLine)
{
    // The starting states cover both placements of the break, and one ends in a lone CR, which
    // must not pair up wrongly with what is added next.
    const std::vector<Step> before[] = {
        {},
        {{Step::Add, "x"}},
        {{Step::Type, "abc"}},
        {{Step::Type, "abc\r"}},
    };
    const QByteArray lines[] = {"", "a", "a\r\nb", "x\r", "\n", "\r\n"};
    for (const std::vector<Step> &steps : before) {
        for (const QByteArray &line : lines) {
            SCOPED_TRACE(line.toStdString());
            LineStore pieces;
            LineStore joined;
            for (const Step &step : steps) {
                apply(pieces, step);
                apply(joined, step);
            }
            // Lines such as "x\r" and "\n" put a lone CR or LF right beside the separate break.
            // The row and line counts are compared as well, because equal text alone would not
            // show that both stores split it alike.
            pieces.addLine(line, true);
            joined.addLine(line + "\r\n");
            EXPECT_EQ(pieces.text(), joined.text());
            EXPECT_EQ(pieces.rowCount(), joined.rowCount());
            EXPECT_EQ(pieces.lineCount(), joined.lineCount());
        }
    }
}

TEST(LineStore, KeepsBytesThatAreNoTextAsReplacementCharacters)
{
    // Added bytes are read in the system code page, so the expected result holds only where that
    // is UTF-8.
    if (!SystemCodePage::isUtf8())
        GTEST_SKIP() << "the system code page maps every byte";
    LineStore store;
    // The byte FF never occurs in UTF-8, and C3 opens a two-byte character that never comes; each
    // becomes one U+FFFD. The row itself must then be valid UTF-8, since columns count its bytes.
    store.addLine("a\xff\xc3");
    EXPECT_EQ(store.text(), QStringLiteral("a\uFFFD\uFFFD\r\n"));
    EXPECT_TRUE(store.row(0).isValidUtf8());
}

// The result is the position just behind the inserted text, or where the range was if nothing is
// inserted. It never lies between the CR and LF of a pair.
struct EditCase
{
    const char *name;
    const char *before;
    TextPosition from;
    TextPosition to;
    const char *inserted; // in place of the range; nullptr: nothing
    const char *after;
    TextPosition result;
    qsizetype lineCount;
};

TEST(LineStore, EditsAcrossLineBreaks)
{
    // Where an edit brings CR and LF together, the position moves in front of the new break:
    // inserting "x\r" into "a\nb" at column 1 would end at column 3, inside the pair, so {0, 2} is
    // returned. Replacing X by Y in "a\rX\nb" must act as one step, since removing X first would
    // form a break that the result does not have.
    const EditCase cases[] = {
        {"break a line", "abcdef", {0, 3}, {0, 3}, "\r\n", "abc\r\ndef", {1, 0}, 2},
        {"insert several lines", "ab", {0, 1}, {0, 1}, "x\r\ny\r\nz", "ax\r\ny\r\nzb", {2, 1}, 3},
        {"insert a lone CR and LF", "ab", {0, 1}, {0, 1}, "\r\n\n\r", "a\r\n\n\rb", {1, 2}, 2},
        {"insert after a character of two bytes",
         "\xc3\xa4"
         "b",
         {0, 2},
         {0, 2},
         "\xc3\xb6",
         "\xc3\xa4\xc3\xb6"
         "b",
         {0, 4},
         1},
        {"join two lines", "abc\r\ndef", {0, 3}, {1, 0}, nullptr, "abcdef", {0, 3}, 1},
        {"remove across lines", "a\r\nb\r\nc\r\n", {0, 1}, {2, 0}, nullptr, "ac\r\n", {0, 1}, 1},
        {"remove the final line break", "abc\r\n", {0, 3}, {1, 0}, nullptr, "abc", {0, 3}, 1},
        {"removal brings CR and LF together",
         "a\rX\nb",
         {0, 2},
         {0, 3},
         nullptr,
         "a\r\nb",
         {0, 1},
         2},
        {"joining brings CR and LF together",
         "a\r\r\n\nb",
         {0, 2},
         {1, 0},
         nullptr,
         "a\r\nb",
         {0, 1},
         2},
        {"insertion completes a line break", "a\nb", {0, 1}, {0, 1}, "x\r", "ax\r\nb", {0, 2}, 2},
        {"replacement between a lone CR and LF",
         "a\rX\nb",
         {0, 2},
         {0, 3},
         "Y",
         "a\rY\nb",
         {0, 3},
         1},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        LineStore store;
        store.replace({}, {}, QString::fromUtf8(c.before));
        // A null pointer becomes a null QString here, which makes the replacement a plain removal.
        const TextPosition result = store.replace(c.from, c.to, QString::fromUtf8(c.inserted));
        EXPECT_EQ(store.text(), QString::fromUtf8(c.after));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(store.lineCount(), c.lineCount);
    }
}

TEST(LineStore, StepsByCharactersAndReadsRanges)
{
    LineStore store;
    store.replace({}, {}, QStringLiteral("a\u00e9\r\nb\r\n"));
    // The two bytes of é are one step, from column 1 to 3, and so is a CR LF, from {0, 3} to {1,
    // 0}. The final break leaves an empty row, so the walk ends at {2, 0}.
    const TextPosition walk[] = {{0, 0}, {0, 1}, {0, 3}, {1, 0}, {1, 1}, {2, 0}};
    for (size_t i = 0; i + 1 < std::size(walk); ++i) {
        EXPECT_EQ(store.next(walk[i]), walk[i + 1]);
        EXPECT_EQ(store.previous(walk[i + 1]), walk[i]);
    }
    // At either end of the text a further step stays where it is.
    EXPECT_EQ(store.next(store.end()), store.end());
    EXPECT_EQ(store.previous({}), TextPosition{});

    EXPECT_EQ(store.text({0, 1}, {1, 1}), QStringLiteral("\u00e9\r\nb"));
    EXPECT_EQ(store.text({0, 3}, {2, 0}), QStringLiteral("\r\nb\r\n"));
    EXPECT_EQ(store.text({1, 0}, {1, 1}), QStringLiteral("b"));
}

} // namespace
