#include "udpendpoint_system.h"

// winsock2.h comes before the other socket headers, which build on it.
// clang-format off
#include <winsock2.h>
#include <mstcpip.h>
#include <mswsock.h> // SIO_UDP_CONNRESET for MinGW; the Windows SDK has it in mstcpip.h
#include <ws2tcpip.h>
// clang-format on

namespace {

// Large enough for any UDP datagram over IPv4.
constexpr int MaxDatagramSize = 65536;

// Winsock is started once for the process and left running until it ends.
bool winsockStarted()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

} // namespace

// Windows keeps no count of the datagrams a socket dropped, and fetching one datagram ahead
// already tells whether more wait, so a batch is a single datagram.
struct UdpSystemSocket::State
{
    SOCKET socket = INVALID_SOCKET;
    std::unique_ptr<char[]> buffer{new char[MaxDatagramSize]};
    int length = 0;
};

UdpSystemSocket::UdpSystemSocket() : s(std::make_unique<State>()) {}

UdpSystemSocket::~UdpSystemSocket()
{
    close();
}

bool UdpSystemSocket::isAddress(const QByteArray &text)
{
    in_addr address{};
    return winsockStarted() && inet_pton(AF_INET, text.constData(), &address) == 1;
}

std::optional<quint16> UdpSystemSocket::servicePort(const QByteArray &name)
{
    if (!winsockStarted())
        return std::nullopt;
    if (const servent *service = getservbyname(name.constData(), "udp"))
        return ntohs(quint16(service->s_port));
    return std::nullopt;
}

bool UdpSystemSocket::create()
{
    if (!winsockStarted())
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
    // An ICMP "port unreachable" would otherwise make the next read fail with WSAECONNRESET.
    BOOL report = FALSE;
    DWORD returned = 0;
    ::WSAIoctl(s->socket, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
               nullptr);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    int length = sizeof local;
    if (::bind(s->socket, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        ::getsockname(s->socket, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return std::nullopt;
    return ntohs(local.sin_port);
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

int UdpSystemSocket::receiveBufferSize() const
{
    int size = 0;
    int length = sizeof size;
    if (!isOpen() || ::getsockopt(s->socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char *>(&size),
                                  &length) != 0)
        return 0;
    return size;
}

UdpSystemSocket::Fetched UdpSystemSocket::fetch()
{
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int length = ::recvfrom(s->socket, s->buffer.get(), MaxDatagramSize, 0,
                                  reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (length >= 0) {
        s->length = length;
        return {1, false};
    }
    return {0, ::WSAGetLastError() != WSAEWOULDBLOCK};
}

QByteArray UdpSystemSocket::datagram(int) const
{
    return QByteArray(s->buffer.get(), s->length);
}

std::optional<quint32> UdpSystemSocket::dropCount(int) const
{
    return std::nullopt;
}
