#pragma once

#include "sessionlog.h"

#include <optional>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// Running counts of what arrived since listening began. Both wrap to 0 after 4294967295.
struct ReceiveCounters
{
    quint32 messages = 0; // non-empty datagrams
    quint32 bytes = 0;    // bytes of all datagrams
    // The system's count of dropped datagrams as last shown; none since the reset.
    std::optional<quint32> shownDrops;

    void reset() { *this = {}; }
    void count(qsizetype datagramLength)
    {
        bytes += quint32(datagramLength);
        if (datagramLength > 0)
            ++messages;
    }
    // "3 messages received (120bytes)": no blank before "bytes" is the established form. Made
    // when it is shown rather than for every datagram.
    QString text() const;
    // Makes the drop count the one shown and tells whether it differs from the one shown
    // before: the text that shows it need only be made when it changes.
    bool updateShownDrops(quint32 dropped)
    {
        if (shownDrops == dropped)
            return false;
        shownDrops = dropped;
        return true;
    }
};

// "Datagrams dropped by the system since the start: 12", for the counts' tooltip.
QString droppedText(quint32 dropped);

// The text shown and saved for one datagram, as a piece of the datagram's bytes: everything up
// to and including its first '>' goes (the priority part), then the last byte when it is LF, CR
// or a zero byte; CR LF follows when addLineFeed is set.
LineText messageText(QByteArrayView datagram, bool addLineFeed);

// Whether the display must be emptied before the next line is added: when it holds more lines
// than the limit. Throws ConversionError when the limit text is no whole number.
bool autoclearDue(qsizetype lineCount, QStringView limitText);
