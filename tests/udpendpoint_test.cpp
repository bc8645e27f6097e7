#include "endpoint/udpendpoint.h"
#include "tests/support/eventloop.h"
#include "tests/support/failingreads.h"
#include "tests/support/underwine.h"

#include <gtest/gtest.h>
#include <memory>
#include <QElapsedTimer>
#include <QTimer>
#include <QUdpSocket>
#include <stdexcept>
#include <utility>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// Records every event of one endpoint in order, and the datagrams its arrivals read.
struct Recorder
{
    explicit Recorder(UdpEndpoint &endpoint)
    {
        endpoint.OnSessionConnected = [this](UdpEndpoint &, quint16) { events << u"connected"_s; };
        endpoint.OnSessionClosed = [this](UdpEndpoint &, quint16 code) {
            events << u"closed %1"_s.arg(code);
        };
        endpoint.OnError = [this](UdpEndpoint &) { events << u"error"_s; };
        endpoint.OnDataAvailable = [this, &endpoint](UdpEndpoint &, quint16) {
            datagrams << endpoint.ReceiveStr();
            if (throwOnData)
                throw std::runtime_error("handler failed");
        };
    }
    QStringList events;
    QList<QByteArray> datagrams;
    bool throwOnData = false;
};

void prepare(UdpEndpoint &endpoint, const QString &localPort)
{
    endpoint.SetAddr(u"255.255.255.255"_s);
    endpoint.SetPort(u"12345"_s);
    endpoint.SetProto(u"udp"_s);
    endpoint.SetLocalPort(localPort);
}

quint16 send(const QByteArray &datagram, quint16 port,
             const QHostAddress &to = QHostAddress(QHostAddress::LocalHost))
{
    QUdpSocket sender; // which Qt lets send broadcasts
    const qint64 sent = sender.writeDatagram(datagram, to, port);
    EXPECT_EQ(sent, datagram.size()) << sender.errorString().toStdString();
    return port;
}

// A UDP service that the system knows by name and whose port this user may bind right now, as
// the test itself looks it up; nothing when there is none.
std::optional<std::pair<QString, quint16>> bindableService()
{
#ifdef Q_OS_WIN
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return std::nullopt;
#endif
    for (const char *name : {"syslog", "openvpn", "radius", "nfs", "sip"}) {
        const servent *service = getservbyname(name, "udp");
        if (!service)
            continue;
        const quint16 port = ntohs(quint16(service->s_port));
        QUdpSocket probe;
        if (probe.bind(QHostAddress::AnyIPv4, port, QUdpSocket::DontShareAddress))
            return std::pair{QString::fromLatin1(name), port};
    }
    return std::nullopt;
}

void expectNoDrops(const UdpEndpoint &endpoint)
{
#ifdef Q_OS_WIN
    EXPECT_EQ(endpoint.droppedCount(), std::nullopt) << "Windows keeps no drop count";
#else
    EXPECT_EQ(endpoint.droppedCount(), 0u);
#endif
}

TEST(UdpEndpoint, OpensOnAPortTheSystemChoosesAndReportsItBeforeConnectReturns)
{
    UdpEndpoint endpoint;
    Recorder recorder(endpoint);
    prepare(endpoint, u"0"_s);
    endpoint.Connect();
    EXPECT_EQ(recorder.events, QStringList{u"connected"_s});
    EXPECT_TRUE(endpoint.isOpen());
    EXPECT_GT(endpoint.LocalPort().toInt(), 0);

    endpoint.Close();
    endpoint.Close();
    EXPECT_EQ(recorder.events, (QStringList{u"connected"_s, u"closed 0"_s}));
    EXPECT_FALSE(endpoint.isOpen());
    EXPECT_GT(endpoint.LocalPort().toInt(), 0) << "the port in use stays readable after closing";
}

TEST(UdpEndpoint, LeadingZerosNameThePortAndReadBackWithoutThem)
{
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::AnyIPv4, 0)) << probe.errorString().toStdString();
    const quint16 port = probe.localPort();
    probe.close();

    UdpEndpoint endpoint;
    Recorder recorder(endpoint);
    prepare(endpoint, u"00"_s + QString::number(port));
    endpoint.Connect();
    ASSERT_EQ(recorder.events, QStringList{u"connected"_s});
    EXPECT_EQ(endpoint.LocalPort(), QString::number(port));
}

// The port of a service that may be held (a syslog daemon) or privileged here is no proof, so
// the first known service whose port is free to this user names the port.
TEST(UdpEndpoint, AServiceNameGivesItsPort)
{
    const auto service = bindableService();
    if (!service)
        GTEST_SKIP() << "no UDP service among syslog, openvpn, radius, nfs and sip is known here "
                        "with a port this user may bind now";
    SCOPED_TRACE(service->first.toStdString());
    UdpEndpoint endpoint;
    Recorder recorder(endpoint);
    prepare(endpoint, service->first);
    endpoint.Connect();
    EXPECT_EQ(recorder.events, QStringList{u"connected"_s});
    EXPECT_EQ(endpoint.LocalPort(), QString::number(service->second));
}

TEST(UdpEndpoint, TextsThatNameNoPortFailBeforeAnySocketExists)
{
    for (const char16_t *text :
         {u"", u"abc", u"65536", u"4294967297", u"99999999999", u"-1", u" 80", u"80 ", u"8o",
          u"0x202", u"no-such-service-here", u"+80"}) {
        const QString localPort = QString::fromUtf16(text);
        SCOPED_TRACE(localPort.toStdString());
        UdpEndpoint endpoint;
        Recorder recorder(endpoint);
        prepare(endpoint, localPort);
        endpoint.Connect();
        EXPECT_EQ(recorder.events, QStringList{u"error"_s});
        EXPECT_FALSE(endpoint.isOpen());
        EXPECT_EQ(endpoint.LocalPort(), localPort);
    }
}

// The failure is reported while the socket exists: a Close() within the error event reports the
// close nested inside it, and a socket the error event leaves open is closed after it.
TEST(UdpEndpoint, APortHeldByAnotherSocketFailsWhileItsOwnSocketStillExists)
{
    for (const QUdpSocket::BindMode mode :
         {QUdpSocket::BindMode(QUdpSocket::DontShareAddress),
          QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint}) {
        for (const bool closeOnError : {true, false}) {
            SCOPED_TRACE(closeOnError ? "the error event closes" : "the error event leaves it");
            QUdpSocket holder;
            ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0, mode))
                << holder.errorString().toStdString();
            UdpEndpoint endpoint;
            Recorder recorder(endpoint);
            endpoint.OnError = [&](UdpEndpoint &sender) {
                recorder.events << (sender.isOpen() ? u"error while open"_s : u"error"_s);
                if (closeOnError)
                    sender.Close();
                recorder.events << u"error returns"_s;
            };
            prepare(endpoint, QString::number(holder.localPort()));
            endpoint.Connect();
            const QStringList expected =
                closeOnError
                    ? QStringList{u"error while open"_s, u"closed 0"_s, u"error returns"_s}
                    : QStringList{u"error while open"_s, u"error returns"_s, u"closed 0"_s};
            EXPECT_EQ(recorder.events, expected);
            EXPECT_FALSE(endpoint.isOpen());
        }
    }
}

TEST(UdpEndpoint, CloseFromWithinTheClosedEventDoesNothing)
{
    UdpEndpoint endpoint;
    int closedEvents = 0;
    endpoint.OnSessionClosed = [&](UdpEndpoint &sender, quint16) {
        ++closedEvents;
        EXPECT_FALSE(sender.isOpen());
        sender.Close();
    };
    prepare(endpoint, u"0"_s);
    endpoint.Connect();
    endpoint.Close();
    EXPECT_EQ(closedEvents, 1);
}

TEST(UdpEndpoint, EveryDatagramArrivesWholeOnceAndInOrderTheEmptyOneIncluded)
{
    UdpEndpoint endpoint;
    Recorder recorder(endpoint);
    prepare(endpoint, u"0"_s);
    endpoint.Connect();
    const quint16 port = endpoint.LocalPort().toUShort();

    const QList<QByteArray> sent = {"<13>first\n", QByteArray(), QByteArray(65507, 'x'),
                                    QByteArray("a\0b", 3)};
    for (const QByteArray &datagram : sent)
        send(datagram, port);
    ASSERT_TRUE(processEventsUntil([&] { return recorder.datagrams.size() >= sent.size(); }));
    EXPECT_EQ(recorder.datagrams, sent);
    expectNoDrops(endpoint);
}

// A handler slower than the time slice: the endpoint hands the event loop a turn between
// datagrams, also while the rest of a burst has already been taken from the system, and then
// goes on by itself, in order, without a new arrival to wake it.
TEST(UdpEndpoint, ASlowBurstIsDeliveredWholeInOrderWithTurnsOfTheEventLoopBetween)
{
    UdpEndpoint endpoint;
    prepare(endpoint, u"0"_s);
    endpoint.Connect();
    ASSERT_TRUE(endpoint.isOpen());
    const quint16 port = endpoint.LocalPort().toUShort();

    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
    turn.start(0);
    QList<QByteArray> received;
    QList<int> turnAtArrival;
    endpoint.OnDataAvailable = [&](UdpEndpoint &, quint16) {
        received << endpoint.ReceiveStr();
        turnAtArrival << turns;
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 1) {
        }
    };

    QList<QByteArray> sent;
    for (int i = 0; i < 40; ++i)
        sent << QByteArray::number(i);
    for (const QByteArray &datagram : sent)
        send(datagram, port);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() >= sent.size(); }));
    EXPECT_EQ(received, sent);
    EXPECT_GE(turnAtArrival.constLast() - turnAtArrival.constFirst(), 3)
        << "the event loop should get turns while the burst is handled";
    expectNoDrops(endpoint);
}

// The endpoint stops reading once a read found the socket empty; one that arrives after that
// read, here while the handler runs, must still wake it without a further arrival.
TEST(UdpEndpoint, ADatagramArrivingWhileTheHandlerRunsIsDeliveredWithoutAnotherToWakeIt)
{
    UdpEndpoint endpoint;
    prepare(endpoint, u"0"_s);
    endpoint.Connect();
    ASSERT_TRUE(endpoint.isOpen());
    const quint16 port = endpoint.LocalPort().toUShort();
    QList<QByteArray> received;
    endpoint.OnDataAvailable = [&](UdpEndpoint &, quint16) {
        received << endpoint.ReceiveStr();
        if (received.size() == 1)
            send("second", port);
    };

    send("first", port);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() >= 2; }));
    EXPECT_EQ(received, (QList<QByteArray>{"first", "second"}));
}

// Before the user's input the endpoint hands out at once what had reached the socket, in order, and
// nothing that came meanwhile: that waits for the event loop, which then goes on with it without
// another arrival to wake it, also where it was taken from the system already (on Linux the
// second batch of 16 holds the last 14 early datagrams and both later ones).
TEST(UdpEndpoint, BeforeAnInputEveryDatagramThatHadArrivedFiresAndNoneThatCameLater)
{
    if (runsUnderWine())
        GTEST_SKIP() << WineTellsOnlyTheFirstDatagram;
    UdpEndpoint endpoint;
    prepare(endpoint, u"0"_s);
    endpoint.Connect();
    ASSERT_TRUE(endpoint.isOpen());
    const quint16 port = endpoint.LocalPort().toUShort();
    QList<QByteArray> early, later;
    for (int i = 0; i < 30; ++i)
        early << (i == 10 ? QByteArray() : "early " + QByteArray::number(i));
    for (int i = 0; i < 2; ++i)
        later << "later " + QByteArray::number(i);
    QList<QByteArray> received;
    endpoint.OnDataAvailable = [&](UdpEndpoint &, quint16) {
        received << endpoint.ReceiveStr();
        if (received.size() == 1) {
            for (const QByteArray &datagram : later)
                send(datagram, port);
        }
    };

    for (const QByteArray &datagram : early)
        send(datagram, port);
    endpoint.deliverArrived();
    EXPECT_EQ(received, early);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() >= early.size() + later.size(); }));
    EXPECT_EQ(received, early + later);
    expectNoDrops(endpoint);
}

// A system that counts more than it holds: every datagram it has handed out counts as waiting
// before the input, again and again. The drain before an input still ends once it has handed
// out what the receive buffer could hold, and the event loop goes on with the rest.
TEST(UdpEndpoint, ABacklogThatNeverEndsStopsAtWhatTheReceiveBufferCouldHold)
{
    struct Overcounting : UdpSystemSocket
    {
        Arrival nextOf(Backlog &) override { return {Arrival::Kind::Datagram, Datagram, {}}; }
        const QByteArray Datagram = QByteArray(1000, 'x');
    };
    UdpEndpoint endpoint;
    auto system = std::make_unique<Overcounting>();
    const QByteArray datagram = system->Datagram;
    endpoint.useSystemSocket(std::move(system));
    Recorder recorder(endpoint);
    prepare(endpoint, u"0"_s);
    endpoint.Connect();
    ASSERT_TRUE(endpoint.isOpen());

    endpoint.deliverArrived();
    const qint64 charge = datagram.size() + UdpSystemSocket::LeastChargeBytes;
    const qint64 fits = endpoint.receiveBufferSize() / charge;
    EXPECT_EQ(recorder.datagrams.size(), fits);
    EXPECT_EQ(recorder.datagrams.constLast(), datagram);
    // The one taken beyond it follows from the event loop.
    ASSERT_TRUE(processEventsUntil([&] { return recorder.datagrams.size() > fits; }));
    EXPECT_EQ(recorder.datagrams.size(), fits + 1);
    EXPECT_TRUE(endpoint.isOpen());
}

#ifdef Q_OS_LINUX
// Linux routes the whole of 127.0.0.0/8 to loopback and carries a broadcast there, which shows
// what a datagram to 127.0.0.1 cannot: the endpoint listens on every address. A socket bound to
// 127.0.0.1 alone receives neither datagram.
TEST(UdpEndpoint, ReceivesOnEveryAddressUnicastAndBroadcast)
{
    UdpEndpoint endpoint;
    auto system = std::make_unique<UdpSystemSocket>();
    const UdpSystemSocket &socket = *system;
    endpoint.useSystemSocket(std::move(system));
    Recorder recorder(endpoint);
    prepare(endpoint, u"0"_s);
    endpoint.Connect();
    ASSERT_TRUE(endpoint.isOpen());
    const quint16 port = endpoint.LocalPort().toUShort();

    for (const char *to : {"127.0.0.2", "127.255.255.255"}) {
        SCOPED_TRACE(to);
        const qsizetype before = recorder.datagrams.size();
        send(to, port, QHostAddress(QString::fromLatin1(to)));
        ASSERT_TRUE(processEventsUntil([&] { return recorder.datagrams.size() > before; }));
        EXPECT_EQ(recorder.datagrams.constLast(), to);
    }
    // Receiving a broadcast does not ask for it on Linux; the endpoint permits it all the same.
    int broadcast = 0;
    socklen_t length = sizeof broadcast;
    ASSERT_EQ(::getsockopt(int(socket.descriptor()), SOL_SOCKET, SO_BROADCAST, &broadcast, &length),
              0);
    EXPECT_NE(broadcast, 0);
}
#endif

// A read that fails while the endpoint listens is reported from within ReceiveStr(), while the
// endpoint is still open: a Close() within the error event reports the close nested inside it,
// and an endpoint that the error event leaves open goes on with what waits.
TEST(UdpEndpoint, AReadThatFailsWhileListeningFiresTheErrorFromWithinTheRead)
{
    for (const bool closeOnError : {true, false}) {
        SCOPED_TRACE(closeOnError ? "the error event closes" : "the error event leaves it");
        UdpEndpoint endpoint;
        auto system = std::make_unique<FailingReads>();
        FailingReads &reads = *system;
        endpoint.useSystemSocket(std::move(system));
        Recorder recorder(endpoint);
        bool reading = false;
        endpoint.OnDataAvailable = [&](UdpEndpoint &, quint16) {
            reading = true;
            recorder.datagrams << endpoint.ReceiveStr();
            reading = false;
        };
        endpoint.OnError = [&](UdpEndpoint &sender) {
            recorder.events << (reading && sender.isOpen() ? u"error in the read, open"_s
                                                           : u"error elsewhere"_s);
            if (closeOnError)
                sender.Close();
            recorder.events << u"error returns"_s;
        };
        prepare(endpoint, u"0"_s);
        endpoint.Connect();
        ASSERT_TRUE(endpoint.isOpen());

        reads.failures = 1;
        send("waits", endpoint.LocalPort().toUShort());
        if (closeOnError) {
            ASSERT_TRUE(processEventsUntil([&] { return !endpoint.isOpen(); }));
            EXPECT_EQ(recorder.events, (QStringList{u"connected"_s, u"error in the read, open"_s,
                                                    u"closed 0"_s, u"error returns"_s}));
            EXPECT_EQ(recorder.datagrams, QList<QByteArray>{QByteArray()});
        } else {
            ASSERT_TRUE(processEventsUntil([&] { return recorder.datagrams.size() >= 2; }));
            EXPECT_EQ(recorder.events, (QStringList{u"connected"_s, u"error in the read, open"_s,
                                                    u"error returns"_s}));
            EXPECT_EQ(recorder.datagrams, (QList<QByteArray>{QByteArray(), "waits"}));
            EXPECT_TRUE(endpoint.isOpen());
        }
    }
}

// Whether the handler was called from the event loop or before an input.
TEST(UdpEndpoint, AFailingHandlerClosesTheEndpointAndDropsWhatWaits)
{
    for (const bool beforeInput : {false, true}) {
        SCOPED_TRACE(beforeInput ? "before an input" : "from the event loop");
        UdpEndpoint endpoint;
        Recorder recorder(endpoint);
        recorder.throwOnData = true;
        prepare(endpoint, u"0"_s);
        endpoint.Connect();
        const quint16 port = endpoint.LocalPort().toUShort();
        send("one", port);
        send("two", port);

        if (beforeInput)
            endpoint.deliverArrived();
        ASSERT_TRUE(processEventsUntil([&] { return !endpoint.isOpen(); }));
        EXPECT_EQ(recorder.datagrams, QList<QByteArray>{"one"});
        EXPECT_EQ(recorder.events, (QStringList{u"connected"_s, u"closed 0"_s}));
    }
}

TEST(UdpEndpoint, ReceiveOnAClosedEndpointReadsNothing)
{
    UdpEndpoint endpoint;
    EXPECT_TRUE(endpoint.ReceiveStr().isEmpty());
}

} // namespace
