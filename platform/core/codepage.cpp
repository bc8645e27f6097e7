/*
 * Converts text to and from the system's 8-bit encoding, taking Qt's direct UTF-8 path unless
 * Windows runs another ANSI code page.
 */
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
    // Asked once, at the first call; later calls reuse the answer.
    static const bool utf8 = GetACP() == CP_UTF8;
    return utf8;
#else
    return true;
#endif
}

QString decode(QByteArrayView bytes)
{
    if (isUtf8())
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringConverter::System);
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
