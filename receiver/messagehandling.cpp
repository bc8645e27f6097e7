#include "messagehandling.h"

#include "wholenumber.h"

QString ReceiveCounters::text() const
{
    return QString::number(messages) + QLatin1String(" messages received (") +
           QString::number(bytes) + QLatin1String("bytes)");
}

QByteArray messageText(QByteArrayView datagram, bool addLineFeed)
{
    QByteArrayView rest = datagram;
    if (const qsizetype prefixEnd = rest.indexOf('>'); prefixEnd >= 0)
        rest = rest.sliced(prefixEnd + 1);
    if (!rest.isEmpty())
        rest.chop(1);
    QByteArray text;
    text.reserve(rest.size() + 2);
    text.append(rest);
    if (addLineFeed)
        text.append("\r\n");
    return text;
}

bool autoclearDue(qsizetype lineCount, QStringView limitText)
{
    return lineCount > toWholeNumber(limitText);
}
