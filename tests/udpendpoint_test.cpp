#include "eventloop.h"
#include "qtprinters.h"
#include "udpendpoint.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QTimer>
#include <QUdpSocket>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <netdb.h>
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

quint16 send(const QByteArray &datagram, quint16 port)
{
    QUdpSocket sender;
    const qint64 sent = sender.writeDatagram(datagram, QHostAddress::LocalHost, port);
    EXPECT_EQ(sent, datagram.size()) << sender.errorString().toStdString();
    return port;
}

bool systemKnowsSyslogService()
{
#ifdef Q_OS_WIN
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
#endif
    return getservbyname("syslog", "udp") != nullptr;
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

TEST(UdpEndpoint, KnownServiceNameGivesItsPort)
{
    if (!systemKnowsSyslogService())
        GTEST_SKIP() << "this system's services database has no udp service 'syslog'";
    UdpEndpoint endpoint;
    Recorder recorder(endpoint);
    prepare(endpoint, u"syslog"_s);
    endpoint.Connect();
    // Port 514 may be taken or privileged here; either way the name resolved to it.
    EXPECT_EQ(endpoint.LocalPort(), u"514"_s);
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

TEST(UdpEndpoint, AFailingHandlerClosesTheEndpointAndDropsWhatWaits)
{
    UdpEndpoint endpoint;
    Recorder recorder(endpoint);
    recorder.throwOnData = true;
    prepare(endpoint, u"0"_s);
    endpoint.Connect();
    const quint16 port = endpoint.LocalPort().toUShort();
    send("one", port);
    send("two", port);

    ASSERT_TRUE(processEventsUntil([&] { return !endpoint.isOpen(); }));
    EXPECT_EQ(recorder.datagrams, QList<QByteArray>{"one"});
    EXPECT_EQ(recorder.events, (QStringList{u"connected"_s, u"closed 0"_s}));
}

TEST(UdpEndpoint, ReceiveOnAClosedEndpointReadsNothing)
{
    UdpEndpoint endpoint;
    EXPECT_TRUE(endpoint.ReceiveStr().isEmpty());
}

} // namespace
