#include "udpendpoint_system.h"

// winsock2.h comes before the other socket headers, which build on it.
// clang-format off
#include <winsock2.h>
#include <mstcpip.h>
#include <mswsock.h> // SIO_UDP_CONNRESET for MinGW; the Windows SDK has it in mstcpip.h
#include <ws2tcpip.h>
// clang-format on

// The Windows SDK has it in mstcpip.h; the MinGW headers lack it.
#ifndef SIO_UDP_NETRESET
#define SIO_UDP_NETRESET _WSAIOW(IOC_VENDOR, 15)
#endif

// Windows documents no charge beyond the data; even an empty datagram takes a place.
const int UdpSystemSocket::LeastChargeBytes = 1;

// Windows keeps no count of the datagrams a socket dropped and cannot tell without another read
// whether more wait, so a batch is a single datagram.
struct UdpSystemSocket::State
{
    SOCKET socket = INVALID_SOCKET;
    std::unique_ptr<char[]> buffer{new char[MaxDatagramSize]};
};

UdpSystemSocket::UdpSystemSocket() : s(std::make_unique<State>()) {}

UdpSystemSocket::~UdpSystemSocket()
{
    close();
}

// Winsock is started once for the process and left running until it ends.
bool UdpSystemSocket::systemReady()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

bool UdpSystemSocket::create()
{
    if (!systemReady())
        return false;
    s->socket = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                             WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return s->socket != INVALID_SOCKET;
}

std::optional<quint16> UdpSystemSocket::bind(quint16 port, int receiveBufferBytes)
{
    const BOOL on = TRUE;
    const char *flag = reinterpret_cast<const char *>(&on);
    // Without it another program could take the port over with SO_REUSEADDR.
    if (::setsockopt(s->socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, flag, sizeof on) != 0 ||
        ::setsockopt(s->socket, SOL_SOCKET, SO_BROADCAST, flag, sizeof on) != 0)
        return std::nullopt;
    ::setsockopt(s->socket, SOL_SOCKET, SO_RCVBUF,
                 reinterpret_cast<const char *>(&receiveBufferBytes), sizeof receiveBufferBytes);
    u_long nonBlocking = 1;
    if (::ioctlsocket(s->socket, FIONBIO, &nonBlocking) != 0)
        return std::nullopt;
    // An ICMP "port unreachable" about an earlier datagram would otherwise make the next read
    // fail with WSAECONNRESET, and a "time exceeded" with WSAENETRESET. A system that does not
    // know a control (Wine knows only the first) makes no such report to switch off.
    for (const DWORD report : {SIO_UDP_CONNRESET, SIO_UDP_NETRESET}) {
        BOOL off = FALSE;
        DWORD returned = 0;
        if (::WSAIoctl(s->socket, report, &off, sizeof off, nullptr, 0, &returned, nullptr,
                       nullptr) != 0 &&
            ::WSAGetLastError() != WSAEOPNOTSUPP)
            return std::nullopt;
    }

    return bindEveryAddress(port);
}

void UdpSystemSocket::close()
{
    if (s->socket != INVALID_SOCKET)
        ::closesocket(s->socket);
    s->socket = INVALID_SOCKET;
}

bool UdpSystemSocket::isOpen() const
{
    return s->socket != INVALID_SOCKET;
}

qintptr UdpSystemSocket::descriptor() const
{
    return qintptr(s->socket);
}

UdpSystemSocket::Arrival UdpSystemSocket::next()
{
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int length = ::recvfrom(s->socket, s->buffer.get(), MaxDatagramSize, 0,
                                  reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (length >= 0)
        return {Arrival::Kind::Datagram, QByteArray(s->buffer.get(), length), std::nullopt};
    const bool dry = ::WSAGetLastError() == WSAEWOULDBLOCK;
    return {dry ? Arrival::Kind::Dry : Arrival::Kind::Failure, {}, {}};
}

UdpSystemSocket::Backlog UdpSystemSocket::backlog()
{
    u_long waiting = 0;
    if (::ioctlsocket(s->socket, FIONREAD, &waiting) != 0)
        waiting = 0;
    return {qint64(waiting)};
}

UdpSystemSocket::Arrival UdpSystemSocket::nextOf(Backlog &backlog)
{
    // Whether more came since can only be told by reading it.
    if (backlog.mark <= 0)
        return {Arrival::Kind::Later, {}, {}};
    Arrival arrival = next();
    backlog.mark -= arrival.datagram.size();
    return arrival;
}
