// Starts that cannot open the endpoint, through the real window: each ends idle with " # ERROR"
// and leaves the display alone, and a later start on a good port works.

#include "windowfixture.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <QRegularExpression>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using EndpointFaults = WindowFixture;

TEST_F(EndpointFaults, PortTextsThatNameNoPortEndInErrorAndALaterStartWorks)
{
    window->mm_ascii->addLine("kept");
    // 65536 is one past the largest port, and 4294967297 is 2^32 + 1, which would become port 1 if
    // cut to 32 bits. The texts with spaces, 51a and 0x202 hold digits that a lenient parser would
    // take for a port.
    for (const char16_t *text : {u"65536", u"4294967297", u"-1", u" 514", u"514 ", u"51a", u"0x202",
                                 u"no-such-service-here"}) {
        const QString portText = QString::fromUtf16(text);
        SCOPED_TRACE(portText.toStdString());
        start(portText);
        EXPECT_EQ(caption(), u"Start");
        EXPECT_EQ(panel(0), u"Port "_s + portText + u" # ERROR"_s);
        EXPECT_EQ(panel(1), QString());
        EXPECT_FALSE(window->PeerSocket.isOpen());
    }
    EXPECT_EQ(window->mm_ascii->text(), u"kept\r\n") << "no failed start empties the display";

    start();
    EXPECT_TRUE(QRegularExpression(u"^Port \\d+ Open$"_s).match(panel(0)).hasMatch())
        << panel(0).toStdString();
    EXPECT_TRUE(reports.isEmpty());
}

// A socket that holds the port and lets others share it, as far as the system allows.
class SharingHolder
{
public:
    explicit SharingHolder(in_addr_t address)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        // The port stays 0 here, so bind() lets the system pick a free one and getsockname()
        // writes the choice back into this structure.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(address);
        socklen_t length = sizeof local;
        // The chain stops at the first call that fails, which leaves that call's errno for the
        // test's message. Both sharing options have to be set before bind() to count for this
        // binding.
        bound = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0 &&
                ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 &&
                ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0;
        port = ntohs(local.sin_port);
    }
    ~SharingHolder() { release(); }
    SharingHolder(const SharingHolder &) = delete;
    SharingHolder &operator=(const SharingHolder &) = delete;

    // Setting fd to -1 makes a second call harmless: the destructor runs after the test's own
    // release, when the window's socket may already have been given the same descriptor number.
    void release()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int fd = -1;
    bool bound = false;
    quint16 port = 0;
};

TEST_F(EndpointFaults, APortHeldBySocketsThatAllowSharingEndsInErrorUntilReleased)
{
    for (const in_addr_t address : {INADDR_ANY, INADDR_LOOPBACK}) {
        SCOPED_TRACE(address == INADDR_ANY ? "held on every address" : "held on loopback only");
        SharingHolder holder(address);
        ASSERT_TRUE(holder.bound) << std::strerror(errno);
        const QString portText = QString::number(holder.port);
        start(portText);
        EXPECT_EQ(caption(), u"Start");
        EXPECT_EQ(panel(0), u"Port "_s + portText + u" # ERROR"_s);

        holder.release();
        start(portText);
        EXPECT_EQ(panel(0), u"Port "_s + portText + u" Open"_s) << "the port is free again";
        // The window is listening by now; the click ends that, so the next address begins with a
        // start again.
        window->bt_listen->click();
    }
}

} // namespace
