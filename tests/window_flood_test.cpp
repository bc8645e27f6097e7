// A flood of datagrams, as fast as loopback carries them, into the real window with every
// option on and the line limit 500. Bounded in count, not timed.

#include "bench/flood.h"
#include "tests/support/windowfixture.h"

#include <algorithm>
#include <atomic>
#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint64 FloodCount = 200000;
// A rate the sender never reaches: it sends as fast as loopback carries the datagrams.
constexpr double Unpaced = 1e9;
// The sender posts an event to the window's thread this often while it floods.
constexpr quint64 ProbeEvery = 10000;
// How many datagrams the window may handle between the posting of an event and its handling.
// The endpoint hands the event loop a turn every few milliseconds, a few hundred datagrams at
// most; one that drained its socket to the end would hold the event back for the whole flood.
constexpr quint32 ProbeBound = 5000;
// Autoclear empties the display before a message when it holds more lines than the limit, and
// a message with add LF adds two.
constexpr qsizetype MostLines = 500 + 2;

class Flood : public WindowFixture
{
protected:
    // Wraps the window's arrival handler, to count the datagrams handled and watch the display.
    void watchArrivals()
    {
        UdpEndpoint::Event handler = window->PeerSocket.OnDataAvailable;
        window->PeerSocket.OnDataAvailable = [this, handler](UdpEndpoint &sender, quint16 error) {
            handler(sender, error);
            handled.fetch_add(1);
            mostLines = std::max(mostLines, window->mm_ascii->lineCount());
        };
    }

    std::atomic<quint32> handled{0};
    qsizetype mostLines = 0;
};

TEST_F(Flood, StaysResponsiveBoundedAndLogsEveryDeliveredDatagramOnceInOrder)
{
    ASSERT_EQ(window->ed_autoclear->text(), u"500");
    start();
    ASSERT_EQ(caption(), u"Stop") << panel(0).toStdString();
    const quint16 port = this->port();
    watchArrivals();

    std::vector<quint32> probeDelays; // touched on the window's thread only
    std::atomic<int> probesPosted{0};
    quint64 nextProbe = 0;
    auto probe = [&](quint64 sent) {
        if (sent < nextProbe)
            return;
        nextProbe += ProbeEvery;
        const quint32 handledAtPosting = handled.load();
        probesPosted.fetch_add(1);
        QMetaObject::invokeMethod(
            qApp,
            [&, handledAtPosting] { probeDelays.push_back(handled.load() - handledAtPosting); },
            Qt::QueuedConnection);
    };
    // Once the queue has drained, the sender's last datagram gets through and carries the
    // system's final drop count.
    FloodSender sender(port, Unpaced, double(FloodCount) / Unpaced, probe);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return sender.finished() &&
                   handled.load() + window->PeerSocket.droppedCount().value_or(0) >= sender.sent();
        },
        60000));
    ASSERT_TRUE(processEventsUntil([&] { return int(probeDelays.size()) == probesPosted; }));
    ASSERT_EQ(caption(), u"Stop") << panel(0).toStdString();

    QFile log(window->LogFilePath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The priority part "<13>" is not saved.
    const qsizetype offset = FloodDatagram::sequenceOffset() - 4;
    int logged = 0;
    quint64 lastSequence = 0;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QByteArray text = line.chopped(line.endsWith('\r') ? 1 : 0);
        if (text.isEmpty())
            continue;
        ++logged;
        bool numbered = false;
        const quint64 sequence = text.mid(offset, 10).toULongLong(&numbered);
        ASSERT_TRUE(numbered) << text.toStdString();
        ASSERT_GT(sequence, lastSequence) << "each datagram once, in the order sent";
        lastSequence = sequence;
    }

    const quint32 dropped = window->PeerSocket.droppedCount().value_or(0);
    RecordProperty("sent", int(sender.sent()));
    RecordProperty("logged", logged);
    RecordProperty("dropped", int(dropped));
    RecordProperty(
        "longest_probe_delay",
        int(probeDelays.empty() ? 0 : *std::max_element(probeDelays.begin(), probeDelays.end())));
    EXPECT_EQ(sender.sent(), quint64(logged) + dropped)
        << "sent = logged + dropped; logged " << logged << ", dropped " << dropped;
    EXPECT_EQ(window->Received.messages, quint32(logged));

    EXPECT_LE(mostLines, MostLines) << "the display never holds more than the limit allows";
    EXPECT_LE(window->mm_ascii->lineCount(), MostLines);
    EXPECT_GE(probeDelays.size(), size_t(FloodCount / ProbeEvery));
    for (const quint32 delay : probeDelays)
        EXPECT_LE(delay, ProbeBound) << "datagrams handled before a posted event ran";
    EXPECT_TRUE(reports.isEmpty());
}

} // namespace
