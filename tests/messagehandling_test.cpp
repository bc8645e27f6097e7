#include "errors.h"
#include "messagehandling.h"

#include <gtest/gtest.h>

namespace {

struct TextCase
{
    QByteArray datagram;
    bool addLineFeed;
    QByteArray expected;
};

TEST(MessageText, StripsThroughTheFirstGreaterThanAndTheLastByte)
{
    const TextCase cases[] = {
        {"<13>Hello\n", true, "Hello\r\n"},
        {"<13>Hello\n", false, "Hello"},
        {"Hello!", false, "Hello"},
        {"a>b>c", false, "b>"},
        {"<13>", false, ""},
        {"<13>x", false, ""},
        {"abc>", false, ""},
        {"x", false, ""},
        {"", false, ""},
        {"", true, "\r\n"},
        {"<1>line\r\nnext\n", false, "line\r\nnext"},
        {QByteArray("<0>\0zero\0", 9), false, QByteArray("\0zero", 5)},
        {"<13>\xff\xfe bytes kept\n", false, "\xff\xfe bytes kept"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.datagram.toStdString());
        EXPECT_EQ(messageText(c.datagram, c.addLineFeed), c.expected);
    }
}

TEST(ReceiveCounters, CountNonEmptyMessagesAndAllBytesAndWrapAt32Bits)
{
    ReceiveCounters counters;
    for (int i = 0; i < 3; ++i)
        counters.count(40);
    counters.count(0);
    EXPECT_EQ(counters.text(), u"3 messages received (120bytes)");

    counters.bytes = 4294967290u;
    counters.messages = 4294967295u;
    counters.count(10);
    EXPECT_EQ(counters.text(), u"0 messages received (4bytes)");

    counters.reset();
    EXPECT_EQ(counters.text(), u"0 messages received (0bytes)");
}

TEST(Autoclear, DueOnlyAboveTheLimit)
{
    EXPECT_FALSE(autoclearDue(500, u"500"));
    EXPECT_TRUE(autoclearDue(501, u"500"));
    EXPECT_TRUE(autoclearDue(501, u" 500"));
    EXPECT_TRUE(autoclearDue(1, u"0"));
    EXPECT_FALSE(autoclearDue(0, u"0"));
    EXPECT_TRUE(autoclearDue(0, u"-1"));
    for (const char16_t *bad : {u"", u"abc", u"500 ", u"2147483648"})
        EXPECT_THROW(autoclearDue(0, bad), ConversionError)
            << QString::fromUtf16(bad).toStdString();
}

} // namespace
