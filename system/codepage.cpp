#include "codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace SystemCodePage {

bool isUtf8()
{
#ifdef Q_OS_WIN
    static const bool utf8 = GetACP() == CP_UTF8;
    return utf8;
#else
    return true;
#endif
}

QString decode(QByteArrayView bytes)
{
    // A byte-order mark at the start is text like any other character, as it is to the
    // system's own conversion (QString::fromUtf8 would drop it); a sequence cut off at the end
    // becomes a replacement character instead of state kept for more bytes.
    QStringDecoder decoder(isUtf8() ? QStringConverter::Utf8 : QStringConverter::System,
                           QStringConverter::Flag::ConvertInitialBom |
                               QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QByteArray encode(QStringView text)
{
    if (isUtf8())
        return text.toUtf8();
    QStringEncoder encoder(QStringConverter::System);
    return encoder.encode(text);
}

} // namespace SystemCodePage
