/*
 * Checks the mapping between a flat offset in UTF-16 units and a position of row and UTF-8 byte
 * column, in both directions, first on fixed text and then while the store changes under the same
 * offsets object.
 */
#include "display/model/lineoffsets.h"
#include "tests/support/positionprinter.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(LineOffsets, CountUtf16UnitsAndOneUnitPerLineBreak)
{
    LineStore store;
    // The first row takes 1 + 1 + 2 units but 1 + 2 + 4 bytes, so offset 4 is column 7. With one
    // unit for each break the rows start at 0, 5 and 6, and the end is 6 + 3 = 9.
    store.replace({}, {}, u"a\u00e9\U0001F600\r\n\r\nxyz"_s);
    const LineOffsets offsets(store);
    EXPECT_EQ(offsets.length(), 9);

    struct Case
    {
        qsizetype offset;
        TextPosition position;
    };
    const Case cases[] = {
        {0, {0, 0}}, {2, {0, 3}}, {3, {0, 7}}, // inside the surrogate pair: after the character
        {4, {0, 7}}, {5, {1, 0}}, {6, {2, 0}}, {9, {2, 3}}, {42, {2, 3}}, {-3, {0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(offsets.positionAt(c.offset), c.position) << "offset " << c.offset;
        // Offsets 3, 42 and -3 are moved to a valid position, so they have no way back.
        if (c.offset != 3 && c.offset >= 0 && c.offset <= 9) {
            EXPECT_EQ(offsets.offsetOf(c.position), c.offset) << "offset " << c.offset;
        }
    }
}

TEST(LineOffsets, AnEditMovesTheRowsAfterIt)
{
    LineStore store;
    store.replace({}, {}, u"one\r\ntwo\r\nthree"_s);
    LineOffsets offsets(store);
    ASSERT_EQ(offsets.offsetOf({2, 0}), 8);
    store.replace({0, 3}, {0, 3}, u"\r\nand a half"_s);
    // Row 0 keeps its start; the new row of 10 characters and its break push "three" from 8 to 19.
    offsets.rowsChangedAfter(0);
    EXPECT_EQ(offsets.offsetOf({3, 0}), 19);
    EXPECT_EQ(offsets.positionAt(19), (TextPosition{3, 0}));

    store.addLine("four");
    EXPECT_EQ(offsets.offsetOf(store.end()), 29) << "added lines need no report";
}

} // namespace
