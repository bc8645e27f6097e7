// The message path on arbitrary datagrams, as the window's arrival handler runs it: counting,
// autoclear, stripping, add LF, the log file and the display's line model. Checked for every
// datagram: the counters wrap at 32 bits, the text is the datagram less its priority part and
// a last LF, CR or zero byte, the display gains exactly the lines its CR LF pairs give, with
// their text; and at the end the log file holds exactly every text followed by CR LF.

#include "fuzzcheck.h"
#include "linestore.h"
#include "messagehandling.h"
#include "sessionlog.h"

#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <string>
#include <string_view>

namespace {

// Everything through the first '>' goes, then the last byte of what is left when it ends a line.
std::string stripped(const std::string &datagram)
{
    const std::size_t prefixEnd = datagram.find('>');
    std::string rest = prefixEnd == std::string::npos ? datagram : datagram.substr(prefixEnd + 1);
    if (!rest.empty() && std::string_view("\n\r\0", 3).find(rest.back()) != std::string_view::npos)
        rest.pop_back();
    return rest;
}

qsizetype crLfPairs(QByteArrayView text)
{
    qsizetype pairs = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n')
            ++pairs;
    }
    return pairs;
}

// The system code page here is UTF-8, and a byte-order mark in a datagram is text.
QString utf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

const QString &logPath()
{
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("quorvellog_fuzz.txt"));
    if (!folder.isValid())
        fail("no temporary folder for the log file");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    ReceiveCounters counters;
    counters.bytes = input.ConsumeIntegral<quint32>();
    counters.messages = input.ConsumeIntegral<quint32>();
    const QString limitText = QString::number(input.ConsumeIntegralInRange(-1, 8));

    const QString &path = logPath();
    QFile::remove(path);
    QByteArray expectedLog;
    LineStore display;

    while (input.remaining_bytes() > 0) {
        const bool addLineFeed = input.ConsumeBool();
        const std::string datagram = input.ConsumeRandomLengthString(65507);
        const QByteArrayView bytes(datagram.data(), qsizetype(datagram.size()));

        const ReceiveCounters before = counters;
        counters.count(bytes.size());
        check(counters.bytes == quint32(before.bytes + quint32(datagram.size())),
              "the byte count does not add the length modulo 2^32");
        check(counters.messages == before.messages + (datagram.empty() ? 0u : 1u),
              "the message count does not count exactly the non-empty datagram");

        if (autoclearDue(display.lineCount(), limitText)) {
            display.clear();
            check(display.lineCount() == 0, "clearing leaves lines");
        }

        const QByteArray text = messageText(bytes, addLineFeed);
        const std::string expectedText = stripped(datagram) + (addLineFeed ? "\r\n" : "");
        check(text == QByteArrayView(expectedText.data(), qsizetype(expectedText.size())),
              "the text is not the datagram less its priority part and line end");

        try {
            appendLine(path, text);
        } catch (...) {
            fail("appending to a writable log file failed");
        }
        expectedLog += text + "\r\n";

        const qsizetype linesBefore = display.lineCount();
        display.addLine(text);
        check(display.lineCount() == linesBefore + 1 + crLfPairs(text),
              "the line count did not grow by one plus the CR LF pairs inside the text");
        const QStringList shown = utf8(text).split(QStringLiteral("\r\n"));
        const qsizetype last = display.rowCount() - 1;
        check(display.row(last).isEmpty(), "the text does not end with a line break");
        for (qsizetype i = 0; i < shown.size(); ++i) {
            check(display.row(last - shown.size() + i) == shown.at(i).toUtf8(),
                  "a line does not show its piece of the text");
        }
    }

    QFile log(path);
    check(!expectedLog.isEmpty() ? log.open(QIODevice::ReadOnly) : !log.exists(),
          "the log file is not there exactly when something was appended");
    check(log.readAll() == expectedLog, "the log file does not hold every text and CR LF");
    return 0;
}
