/*
 * Reads a text from left to right: spaces, a sign, then a prefix that chooses between hexadecimal
 * and decimal digits. parse reports a text that is no number as an empty optional, and
 * toWholeNumber turns that into the ConversionError, which quotes the text as it was given.
 */
#include "wholenumber.h"

#include "errors.h"

#include <limits>
#include <optional>

namespace {

std::optional<qint32> parse(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const QStringView rest = text.mid(i);
    if (rest.isEmpty())
        return std::nullopt;

    qsizetype hexDigitsAt = -1;
    if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X'))
        hexDigitsAt = 1;
    else if (rest.startsWith(u"0x") || rest.startsWith(u"0X"))
        hexDigitsAt = 2;

    if (hexDigitsAt > 0) {
        const QStringView digits = rest.mid(hexDigitsAt);
        // Eight digits fill the 32 bits, so the shift below loses none; leading zeros count too,
        // and "$000000001" is refused.
        if (digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        quint32 pattern = 0;
        for (const QChar c : digits) {
            const char16_t u = c.unicode();
            const int value = (u >= u'0' && u <= u'9')   ? u - u'0'
                              : (u >= u'a' && u <= u'f') ? u - u'a' + 10
                              : (u >= u'A' && u <= u'F') ? u - u'A' + 10
                                                         : -1;
            if (value < 0)
                return std::nullopt;
            pattern = pattern << 4 | quint32(value);
        }
        // Negation works on the 32-bit pattern, as the two's complement machine does.
        const quint32 result = negative ? 0u - pattern : pattern;
        return qint32(result);
    }

    qint64 magnitude = 0;
    for (const QChar c : rest) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c.unicode() - u'0');
        // Checked after each digit, so that the 64-bit magnitude cannot overflow however long the
        // text is. 2147483648 passes here because -2147483648 is in range; without a minus the
        // check after the loop refuses it.
        if (magnitude > qint64(1) << 31)
            return std::nullopt;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

} // namespace

qint32 toWholeNumber(QStringView text)
{
    if (const auto value = parse(text))
        return *value;
    throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}
