// The message path on arbitrary datagrams, as the window's arrival handler runs it: counting,
// autoclear, stripping, add LF, the log file and the display's line model. Checked for every
// datagram against a model of its own: the counts are the running totals since the start values
// reduced modulo 2^32, and their text says so in decimal; autoclear empties the display exactly
// when it holds more lines than the limit; the text is the datagram less its priority part and a
// last LF, CR or zero byte; the display gains exactly the lines its CR LF pairs give, with their
// text; and at the end the log file holds exactly every text followed by CR LF.

#include "display/model/linestore.h"
#include "fuzzcheck.h"
#include "receiver/messagehandling.h"
#include "receiver/sessionlog.h"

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
    // Totals since the start values, far from wrapping themselves.
    std::uint64_t totalBytes = counters.bytes;
    std::uint64_t totalMessages = counters.messages;
    const int limit = input.ConsumeIntegralInRange(-1, 8);
    const QString limitText = QString::number(limit);

    const QString &path = logPath();
    QFile::remove(path);
    const LogFile logFile(path);
    QByteArray expectedLog;
    LineStore display;

    while (input.remaining_bytes() > 0) {
        const bool addLineFeed = input.ConsumeBool();
        const std::string datagram = input.ConsumeRandomLengthString(65507);
        const QByteArrayView bytes(datagram.data(), qsizetype(datagram.size()));

        counters.count(bytes.size());
        totalBytes += datagram.size();
        totalMessages += datagram.empty() ? 0 : 1;
        const std::uint64_t wrap = std::uint64_t(1) << 32;
        check(counters.bytes == totalBytes % wrap, "the byte count is not the total modulo 2^32");
        check(counters.messages == totalMessages % wrap,
              "the message count is not the number of non-empty datagrams modulo 2^32");
        const std::string countsText = std::to_string(totalMessages % wrap) +
                                       " messages received (" + std::to_string(totalBytes % wrap) +
                                       "bytes)";
        check(counters.text() == QString::fromStdString(countsText),
              "the counts' text does not give both counts in decimal");

        const bool due = autoclearDue(display.lineCount(), limitText);
        check(due == (display.lineCount() > limit),
              "autoclear is not due exactly when the display holds more lines than the limit");
        if (due) {
            display.clear();
            check(display.lineCount() == 0, "clearing leaves lines");
        }

        const LineText pieces = messageText(bytes, addLineFeed);
        const QByteArray text = pieces.bytes.toByteArray() + (pieces.lineBreak ? "\r\n" : "");
        const std::string expectedText = stripped(datagram) + (addLineFeed ? "\r\n" : "");
        check(text == QByteArrayView(expectedText.data(), qsizetype(expectedText.size())),
              "the text is not the datagram less its priority part and line end");

        try {
            appendLine(logFile, pieces);
        } catch (...) {
            fail("appending to a writable log file failed");
        }
        expectedLog += text + "\r\n";

        const qsizetype linesBefore = display.lineCount();
        display.addLine(pieces.bytes, pieces.lineBreak);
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
