// Faults of the endpoint, through the real window: starts that cannot open it, each ending idle
// with " # ERROR" and the display left alone, a later start on a good port working; and a read
// that fails while listening.

#include "tests/support/failingreads.h"
#include "tests/support/udpsocket.h"
#include "tests/support/windowfixture.h"
#include "window/checkbox.h"

#include <memory>
#include <QUdpSocket>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

using EndpointFaults = WindowFixture;

// One start for each way the endpoint fails: on a text that names no port, before any socket
// exists (the texts themselves are the endpoint's to tell), and on a port another socket holds.
TEST_F(EndpointFaults, StartFailuresEndIdleWithTheErrorTextAndALaterStartWorks)
{
    window->mm_ascii->addLine("kept");
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0)) << holder.errorString().toStdString();
    for (const QString &portText : {u" 514"_s, QString::number(holder.localPort())}) {
        SCOPED_TRACE(portText.toStdString());
        window->StatusBar1->setPanelText(2, u"3 messages received (30bytes)"_s);
        start(portText);
        EXPECT_EQ(caption(), u"Start");
        EXPECT_EQ(panel(0), u"Port "_s + portText + u" # ERROR"_s);
        EXPECT_EQ(panel(1), QString());
        EXPECT_EQ(panel(2), QString());
        EXPECT_FALSE(window->PeerSocket.isOpen());
    }
    EXPECT_EQ(window->mm_ascii->text(), u"kept\r\n") << "no failed start empties the display";

    start();
    EXPECT_EQ(panel(0), u"Port %1 Open"_s.arg(port())) << "a later start on a good port works";
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(EndpointFaults, APortHeldBySocketsThatAllowSharingEndsInErrorUntilReleased)
{
    for (const quint32 address : {quint32(INADDR_ANY), quint32(INADDR_LOOPBACK)}) {
        SCOPED_TRACE(address == INADDR_ANY ? "held on every address" : "held on loopback only");
        TestUdpSocket holder;
        const quint16 port = holder.bind(address, 0, TestUdpSocket::Sharing::Allowed).port;
        ASSERT_NE(port, 0);
        const QString portText = QString::number(port);
        start(portText);
        EXPECT_EQ(caption(), u"Start");
        EXPECT_EQ(panel(0), u"Port "_s + portText + u" # ERROR"_s);

        holder.close();
        start(portText);
        EXPECT_EQ(panel(0), u"Port "_s + portText + u" Open"_s) << "the port is free again";
        window->bt_listen->click();
    }
}

// A socket that asks to share cannot take the port over while the window listens on it (Windows
// would let it without the endpoint's exclusive claim), and the window goes on receiving.
TEST_F(EndpointFaults, ASocketAskingToShareCannotTakeTheListeningPortOver)
{
    start();
    ASSERT_EQ(caption(), u"Stop") << panel(0).toStdString();
    for (const quint32 address : {quint32(INADDR_ANY), quint32(INADDR_LOOPBACK)}) {
        SCOPED_TRACE(address == INADDR_ANY ? "on every address" : "on loopback only");
        TestUdpSocket intruder;
        const TestUdpSocket::Bound bound =
            intruder.bind(address, port(), TestUdpSocket::Sharing::Allowed);
        EXPECT_EQ(bound.port, 0);
        EXPECT_TRUE(TestUdpSocket::heldByAnother(bound.error)) << "refused with " << bound.error;
    }
    QUdpSocket sender;
    ASSERT_EQ(sender.writeDatagram("<13>still here\n", QHostAddress::LocalHost, port()), 15);
    EXPECT_TRUE(
        processEventsUntil([&] { return window->mm_ascii->text().contains(u"still here"_s); }));
}

// The error handler closes the endpoint, whose closed handler runs nested inside it; the error
// text is what stays. The failed read is handled as an empty message.
TEST_F(EndpointFaults, AReadThatFailsWhileListeningEndsIdleWithTheErrorText)
{
    auto system = std::make_unique<FailingReads>();
    FailingReads &reads = *system;
    window->PeerSocket.useSystemSocket(std::move(system));
    window->cb_save->setChecked(false);
    start();
    ASSERT_EQ(caption(), u"Stop") << panel(0).toStdString();
    receive("<13>before\n");
    const QString portText = QString::number(port());

    // When the error handler begins, and panel 0 as each endpoint handler leaves it: the closed
    // handler runs within the error handler, not before it.
    QStringList states;
    const UdpEndpoint::Event closed = window->PeerSocket.OnSessionClosed;
    window->PeerSocket.OnSessionClosed = [&, closed](UdpEndpoint &sender, quint16 code) {
        closed(sender, code);
        states << u"closed: "_s + panel(0);
    };
    const UdpEndpoint::ErrorEvent error = window->PeerSocket.OnError;
    window->PeerSocket.OnError = [&, error](UdpEndpoint &sender) {
        states << u"error begins"_s;
        error(sender);
        states << u"error: "_s + panel(0);
    };
    window->StatusBar1->setPanelText(1, u"save to: earlier"_s);
    reads.failures = 1;
    receive("<13>not read\n");

    EXPECT_EQ(states,
              (QStringList{u"error begins"_s, u"closed: Port "_s + portText + u" # Closed"_s,
                           u"error: Port "_s + portText + u" # ERROR"_s}));
    EXPECT_EQ(caption(), u"Start");
    EXPECT_FALSE(window->PeerSocket.isOpen());
    EXPECT_EQ(panel(0), u"Port "_s + portText + u" # ERROR"_s);
    EXPECT_EQ(panel(1), QString());
    EXPECT_EQ(panel(2), u"1 messages received (11bytes)"_s);
    EXPECT_EQ(window->mm_ascii->text(), u"before\r\n\r\n\r\n\r\n"_s);
    EXPECT_TRUE(reports.isEmpty());
}

} // namespace
