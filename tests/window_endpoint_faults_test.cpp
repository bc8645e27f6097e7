// Starts that cannot open the endpoint, through the real window: each ends idle with " # ERROR"
// and leaves the display alone, and a later start on a good port works.

#include "udpsocket.h"
#include "windowfixture.h"

#include <QUdpSocket>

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
        const quint16 port = holder.bind(address, 0, TestUdpSocket::Sharing::Allowed);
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
        EXPECT_EQ(intruder.bind(address, port(), TestUdpSocket::Sharing::Allowed), 0);
    }
    TestUdpSocket sender;
    ASSERT_EQ(sender.sendTo(port(), "<13>still here\n"), 15);
    EXPECT_TRUE(
        processEventsUntil([&] { return window->mm_ascii->text().contains(u"still here"_s); }));
}

} // namespace
