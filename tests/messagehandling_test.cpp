/*
 * Checks how a datagram becomes display text, how messages and bytes are counted, when a drop
 * count is new and when the autoclear limit is passed. The functions are called directly, with no
 * socket or window. Text cases run from one table, while the counter tests carry one object
 * through successive steps, so their order matters.
 */
#include "receiver/messagehandling.h"
#include "system/errors.h"

#include <gtest/gtest.h>

namespace {

struct TextCase
{
    QByteArray datagram;
    bool addLineFeed;
    QByteArray expected;
};

// Senders end a message with LF, CR, a zero byte or nothing at all; only a line end goes.
TEST(MessageText, StripsThroughTheFirstGreaterThanAndALastLineEnd)
{
    // Cases with a zero byte pass an explicit length, as a plain literal would stop at it. At most
    // one end byte goes: "Hello\r\n" loses the \n and keeps the \r.
    const TextCase cases[] = {
        {"<13>Hello\n", true, "Hello\r\n"},
        {"<13>Hello\n", false, "Hello"},
        {"<13>Hello\r", false, "Hello"},
        {QByteArray("<13>Hello\0", 10), false, "Hello"},
        {"<13>Hello\r\n", false, "Hello\r"},
        {"<13>hello number 1", false, "hello number 1"},
        {"<13>hello number 1", true, "hello number 1\r\n"},
        {"Hello!", false, "Hello!"},
        {"a>b>c", false, "b>c"},
        {"<13>", false, ""},
        {"<13>\n", false, ""},
        {"<13>x", false, "x"},
        {"abc>", false, ""},
        {"x", false, "x"},
        {"\n", false, ""},
        {"", false, ""},
        {"", true, "\r\n"},
        {"<1>line\r\nnext\n", false, "line\r\nnext"},
        {QByteArray("<0>\0zero\0", 9), false, QByteArray("\0zero", 5)},
        {"<13>\xff\xfe bytes kept\n", false, "\xff\xfe bytes kept"},
        {"<13>\xff", false, "\xff"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.datagram.toStdString());
        // The result points into c.datagram, which must outlive it. The line break comes as a
        // flag, since a view cannot hold bytes the datagram lacks.
        const LineText text = messageText(c.datagram, c.addLineFeed);
        EXPECT_EQ(text.bytes.toByteArray() + (text.lineBreak ? "\r\n" : ""), c.expected);
        // A piece of the datagram, not a copy.
        EXPECT_TRUE(text.bytes.isEmpty() || (text.bytes.data() >= c.datagram.constData() &&
                                             text.bytes.data() + text.bytes.size() <=
                                                 c.datagram.constData() + c.datagram.size()));
    }
}

TEST(ReceiveCounters, CountNonEmptyMessagesAndAllBytesAndWrapAt32Bits)
{
    ReceiveCounters counters;
    for (int i = 0; i < 3; ++i)
        counters.count(40);
    // An empty message leaves both totals alone: 3 times 40 stays 3 messages and 120 bytes.
    counters.count(0);
    EXPECT_EQ(counters.text(), u"3 messages received (120bytes)");

    // 4294967290 + 10 passes 2^32 by 4, so the bytes restart at 4, while the message count steps
    // from its maximum to 0.
    counters.bytes = 4294967290u;
    counters.messages = 4294967295u;
    counters.count(10);
    EXPECT_EQ(counters.text(), u"0 messages received (4bytes)");

    counters.reset();
    EXPECT_EQ(counters.text(), u"0 messages received (0bytes)");

    counters.messages = counters.bytes = 4294967295u;
    EXPECT_EQ(counters.text(), u"4294967295 messages received (4294967295bytes)");
    counters.messages = 10;
    counters.bytes = 1000000;
    EXPECT_EQ(counters.text(), u"10 messages received (1000000bytes)");
}

TEST(ReceiveCounters, DropCountIsNewAfterEveryResetAndOnlyWhenItChanges)
{
    ReceiveCounters counters;
    EXPECT_TRUE(counters.updateShownDrops(0)) << "the first count of a session is shown, 0 too";
    EXPECT_FALSE(counters.updateShownDrops(0));
    EXPECT_TRUE(counters.updateShownDrops(7));
    EXPECT_FALSE(counters.updateShownDrops(7));
    EXPECT_TRUE(counters.updateShownDrops(4294967295u));
    // After a reset the same value is new again, so even the largest 32-bit count must not double
    // as a mark for "nothing shown yet".
    counters.reset();
    EXPECT_TRUE(counters.updateShownDrops(4294967295u));

    EXPECT_EQ(droppedText(0), u"Datagrams dropped by the system since the start: 0");
    EXPECT_EQ(droppedText(4294967295u),
              u"Datagrams dropped by the system since the start: 4294967295");
}

TEST(Autoclear, DueOnlyAboveTheLimit)
{
    EXPECT_FALSE(autoclearDue(500, u"500"));
    EXPECT_TRUE(autoclearDue(501, u"500"));
    EXPECT_TRUE(autoclearDue(501, u" 500"));
    EXPECT_TRUE(autoclearDue(1, u"0"));
    EXPECT_FALSE(autoclearDue(0, u"0"));
    // The limit is signed: 0 is above -1.
    EXPECT_TRUE(autoclearDue(0, u"-1"));
    // A leading space is accepted above, but a trailing one is not; 2147483648 is one more than a
    // signed 32-bit int holds.
    for (const char16_t *bad : {u"", u"abc", u"500 ", u"2147483648"})
        EXPECT_THROW(autoclearDue(0, bad), ConversionError)
            << QString::fromUtf16(bad).toStdString();
}

} // namespace
