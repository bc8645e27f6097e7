#include "messagehandling.h"

#include "system/wholenumber.h"

#include <algorithm>
#include <string_view>

namespace {

// Appends the number's decimal digits and returns the position after them.
char16_t *putDecimal(char16_t *at, quint32 value)
{
    char16_t digits[10];
    int count = 0;
    do {
        digits[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        *at++ = digits[--count];
    return at;
}

char16_t *put(char16_t *at, std::u16string_view text)
{
    return std::copy(text.begin(), text.end(), at);
}

} // namespace

QString ReceiveCounters::text() const
{
    // In one piece: a single allocation.
    char16_t buffer[64];
    char16_t *end = putDecimal(buffer, messages);
    end = put(end, u" messages received (");
    end = putDecimal(end, bytes);
    end = put(end, u"bytes)");
    return QString(reinterpret_cast<const QChar *>(buffer), end - buffer);
}

QString droppedText(quint32 dropped)
{
    return QLatin1String("Datagrams dropped by the system since the start: ") +
           QString::number(dropped);
}

LineText messageText(QByteArrayView datagram, bool addLineFeed)
{
    QByteArrayView rest = datagram;
    if (const qsizetype prefixEnd = rest.indexOf('>'); prefixEnd >= 0)
        rest = rest.sliced(prefixEnd + 1);
    // Senders that end the message with a line break or a C string's zero byte have it removed;
    // senders that end it with the text itself keep their last character.
    if (!rest.isEmpty() && (rest.back() == '\n' || rest.back() == '\r' || rest.back() == '\0'))
        rest.chop(1);
    return {rest, addLineFeed};
}

bool autoclearDue(qsizetype lineCount, QStringView limitText)
{
    return lineCount > toWholeNumber(limitText);
}
