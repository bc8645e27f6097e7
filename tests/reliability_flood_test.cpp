// A flood of datagrams, as fast as loopback carries them, into the real window with every
// option on and the line limit 500. Bounded in count, not timed.

#include "windowfixture.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int FloodCount = 200000;
// The sender posts an event to the window's thread this often while it floods.
constexpr int ProbeEvery = 10000;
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

int sendTo(int fd, quint16 port, const QByteArray &datagram)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return int(::sendto(fd, datagram.constData(), size_t(datagram.size()), 0,
                        reinterpret_cast<sockaddr *>(&to), sizeof to));
}

QByteArray floodDatagram(int sequence)
{
    return "<13>flood " + QByteArray::number(sequence).rightJustified(6, '0') + '\n';
}

TEST_F(Flood, StaysResponsiveBoundedAndLogsEveryDeliveredDatagramOnceInOrder)
{
    ASSERT_EQ(window->ed_autoclear->text(), u"500");
    start();
    ASSERT_EQ(caption(), u"Stop") << panel(0).toStdString();
    const quint16 port = this->port();
    watchArrivals();

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    std::vector<quint32> probeDelays; // touched on the window's thread only
    std::atomic<int> probesPosted{0};
    std::atomic<bool> flooding{true};
    int floodSent = 0;
    std::thread sender([&] {
        for (int sequence = 0; sequence < FloodCount; ++sequence) {
            if (sequence % ProbeEvery == 0) {
                const quint32 handledAtPosting = handled.load();
                probesPosted.fetch_add(1);
                QMetaObject::invokeMethod(
                    qApp,
                    [&, handledAtPosting] {
                        probeDelays.push_back(handled.load() - handledAtPosting);
                    },
                    Qt::QueuedConnection);
            }
            const QByteArray datagram = floodDatagram(sequence);
            if (sendTo(fd, port, datagram) == datagram.size())
                ++floodSent;
        }
        flooding = false;
    });
    const bool flooded = processEventsUntil([&] { return !flooding; }, 60000);
    sender.join();
    ASSERT_TRUE(flooded);
    ASSERT_TRUE(processEventsUntil([&] { return int(probeDelays.size()) == probesPosted; }));

    // Once the queue has drained, one more datagram gets through and carries the system's
    // final drop count; send until one of them is handled.
    int markersSent = 0;
    bool markerHandled = false;
    while (!markerHandled && markersSent < 20) {
        const QByteArray marker = "<13>end " + QByteArray::number(markersSent) + '\n';
        ASSERT_EQ(sendTo(fd, port, marker), marker.size());
        ++markersSent;
        markerHandled = processEventsUntil([&] {
            return window->mm_ascii->text().contains(u"end %1\r\n"_s.arg(markersSent - 1));
        });
    }
    ::close(fd);
    ASSERT_TRUE(markerHandled);
    ASSERT_EQ(caption(), u"Stop") << panel(0).toStdString();

    QFile log(window->LogFilePath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    int logged = 0;
    int lastSequence = -1;
    int markersLogged = 0;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QByteArray text = line.chopped(line.endsWith('\r') ? 1 : 0);
        if (text.isEmpty())
            continue;
        ++logged;
        if (text.startsWith("end ")) {
            ++markersLogged;
            continue;
        }
        ASSERT_TRUE(text.startsWith("flood ") && markersLogged == 0) << text.toStdString();
        const int sequence = text.mid(6).toInt();
        ASSERT_GT(sequence, lastSequence) << "each datagram once, in the order sent";
        lastSequence = sequence;
    }

    const quint32 dropped = window->PeerSocket.droppedCount();
    RecordProperty("sent", floodSent + markersSent);
    RecordProperty("logged", logged);
    RecordProperty("dropped", int(dropped));
    RecordProperty(
        "longest_probe_delay",
        int(probeDelays.empty() ? 0 : *std::max_element(probeDelays.begin(), probeDelays.end())));
    EXPECT_EQ(quint32(floodSent + markersSent), quint32(logged) + dropped)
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
