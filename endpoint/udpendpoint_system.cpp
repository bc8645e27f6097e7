/*
 * Makes the socket calls that Linux and Windows share, on the socket that descriptor() returns, so
 * create() must succeed before bindEveryAddress() runs.
 */
#include "udpendpoint_system.h"

#ifdef Q_OS_WIN
// winsock2.h comes before the other socket headers, which build on it.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
using NativeSocket = SOCKET;
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
using NativeSocket = int;
#endif

bool UdpSystemSocket::isAddress(const QByteArray &text)
{
    in_addr address{};
    // inet_pton() returns 0 for malformed text and -1 on an error, so only 1 counts.
    return systemReady() && inet_pton(AF_INET, text.constData(), &address) == 1;
}

std::optional<quint16> UdpSystemSocket::servicePort(const QByteArray &name)
{
    if (!systemReady())
        return std::nullopt;
    // s_port is in network byte order: port 69 reads as 0x4500 on a little-endian machine until
    // ntohs() makes it 0x0045.
    if (const servent *service = getservbyname(name.constData(), "udp"))
        return ntohs(quint16(service->s_port));
    return std::nullopt;
}

std::optional<quint16> UdpSystemSocket::bindEveryAddress(quint16 port)
{
    const auto socket = NativeSocket(descriptor());
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    socklen_t length = sizeof local;
    // getsockname() overwrites local, so a request for port 0 returns the port the system chose.
    if (::bind(socket, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return std::nullopt;
    return ntohs(local.sin_port);
}

int UdpSystemSocket::receiveBufferSize() const
{
    int size = 0;
    socklen_t length = sizeof size;
    // A failed query gives 0 too, just as a closed socket does.
    if (!isOpen() || ::getsockopt(NativeSocket(descriptor()), SOL_SOCKET, SO_RCVBUF,
                                  reinterpret_cast<char *>(&size), &length) != 0)
        return 0;
    return size;
}
