// Differential harness: toWholeNumber against the conversion rules written out plainly here,
// on arbitrary text. A disagreement in value, in acceptance or in the failure message aborts.

#include "fuzzcheck.h"
#include "system/errors.h"
#include "system/wholenumber.h"

#include <cstdint>
#include <optional>
#include <QString>

namespace {

bool isDecimalDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int hexDigitValue(char16_t c)
{
    if (isDecimalDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Spaces, an optional sign, then either 1 to 8 hexadecimal digits after "$", "0x", "0X", "x"
// or "X", taken as a 32-bit pattern (the sign negates that pattern), or decimal digits whose
// signed value lies within -2147483648..2147483647. Nothing else, and nothing after the digits.
std::optional<std::int32_t> reference(const std::u16string &text)
{
    std::size_t at = 0;
    while (at < text.size() && text[at] == u' ')
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) {
        negative = text[at] == u'-';
        ++at;
    }
    const std::u16string body = text.substr(at);

    std::size_t prefix = 0;
    if (body.starts_with(u"0x") || body.starts_with(u"0X"))
        prefix = 2;
    else if (body.starts_with(u"$") || body.starts_with(u"x") || body.starts_with(u"X"))
        prefix = 1;

    if (prefix > 0) {
        const std::u16string digits = body.substr(prefix);
        if (digits.empty() || digits.size() > 8)
            return std::nullopt;
        std::uint32_t pattern = 0;
        for (const char16_t c : digits) {
            const int value = hexDigitValue(c);
            if (value < 0)
                return std::nullopt;
            pattern = pattern * 16 + std::uint32_t(value);
        }
        if (negative)
            pattern = ~pattern + 1;
        return std::int32_t(pattern);
    }

    if (body.empty())
        return std::nullopt;
    for (const char16_t c : body) {
        if (!isDecimalDigit(c))
            return std::nullopt;
    }
    const std::size_t firstSignificant = body.find_first_not_of(u'0');
    if (firstSignificant == std::u16string::npos)
        return 0;
    const std::u16string significant = body.substr(firstSignificant);
    if (significant.size() > 10)
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (const char16_t c : significant)
        magnitude = magnitude * 10 + (c - u'0');
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return std::int32_t(value);
}

[[noreturn]] void disagree(const QString &text, const char *what)
{
    const QString report =
        QStringLiteral("toWholeNumber(\"%1\"): %2").arg(text, QLatin1String(what));
    fail(qUtf8Printable(report));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<std::int32_t> expected = reference(text.toStdU16String());

    std::optional<std::int32_t> actual;
    try {
        actual = toWholeNumber(text);
    } catch (const ConversionError &error) {
        // A zero character cannot stand in a C string; the message shows its control picture.
        QString quoted = text;
        quoted.replace(QChar(u'\0'), QChar(u'\u2400'));
        if (error.message() != u'\'' + quoted + QLatin1String("' is not a valid integer value"))
            disagree(text, "the failure does not quote the unaltered text");
    }
    if (expected != actual) {
        if (!expected)
            disagree(text, "accepted a text the rules refuse");
        if (!actual)
            disagree(text, "refused a text the rules accept");
        disagree(text,
                 qPrintable(QStringLiteral("gave %1 instead of %2").arg(*actual).arg(*expected)));
    }
    return 0;
}
