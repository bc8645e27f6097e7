/*
 * Runs the text-to-integer conversion over a table of accepted and refused spellings, then checks
 * the message of the error it throws.
 */
#include "system/errors.h"
#include "system/wholenumber.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

struct Case
{
    const char16_t *text;
    std::optional<qint32> expected; // nullopt: the conversion fails
};

// Hexadecimal digits give a 32-bit pattern, so $FFFFFFFF reads as -1, while a decimal beyond the
// signed range fails. Leading spaces pass, but a trailing space or a leading tab does not. The
// minimum is written -2147483647 - 1 because the literal 2147483648 does not fit in an int.
const Case cases[] = {
    {u"500", 500},
    {u"0", 0},
    {u"-1", -1},
    {u"+7", 7},
    {u"   120", 120},
    {u"0500", 500},
    {u"2147483647", 2147483647},
    {u"-2147483648", -2147483647 - 1},
    {u"$10", 16},
    {u"0x1f", 31},
    {u"0X1F", 31},
    {u"x10", 16},
    {u"X10", 16},
    {u"$FFFFFFFF", -1},
    {u"$80000000", -2147483647 - 1},
    {u"-$10", -16},
    {u" -0x10", -16},
    {u"", std::nullopt},
    {u" ", std::nullopt},
    {u"120 ", std::nullopt},
    {u"\t120", std::nullopt},
    {u"abc", std::nullopt},
    {u"12a", std::nullopt},
    {u"2147483648", std::nullopt},
    {u"-2147483649", std::nullopt},
    {u"99999999999999999999", std::nullopt},
    {u"$", std::nullopt},
    {u"0x", std::nullopt},
    {u"$123456789", std::nullopt},
    {u"$FG", std::nullopt},
    {u"+", std::nullopt},
    {u"--1", std::nullopt},
    {u"+-1", std::nullopt},
    {u"1.5", std::nullopt},
    {u"\u0661", std::nullopt}, // an Arabic-Indic digit is no decimal digit here
};

TEST(WholeNumber, ConvertsExactlyTheAcceptedForms)
{
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        if (c.expected) {
            EXPECT_EQ(toWholeNumber(text), *c.expected);
        } else {
            EXPECT_THROW(toWholeNumber(text), ConversionError);
        }
    }
}

TEST(WholeNumber, FailureQuotesTheUnalteredText)
{
    try {
        toWholeNumber(u"120 ");
        // Reached only when nothing was thrown; without it a conversion that accepted the trailing
        // space would pass this test.
        FAIL() << "no failure";
    } catch (const ConversionError &error) {
        EXPECT_EQ(error.message(), u"'120 ' is not a valid integer value");
    }
}

} // namespace
