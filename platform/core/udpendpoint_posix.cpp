#include "udpendpoint_system.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Large enough for any UDP datagram over IPv4.
constexpr int MaxDatagramSize = 65536;
// Datagrams are fetched from the socket up to this many at a time: under a flood one system
// call serves a whole batch, and none is needed to ask whether more wait.
constexpr int FetchBatch = 16;

} // namespace

struct UdpSystemSocket::State
{
    int fd = -1;

    // One receive slot per datagram of a batch. The buffers are left uninitialised, so only
    // the pages that datagrams reach take memory.
    struct Control
    {
        alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(quint32))];
    };
    std::unique_ptr<char[]> buffers{new char[FetchBatch * MaxDatagramSize]};
    std::array<iovec, FetchBatch> pieces{};
    std::array<Control, FetchBatch> controls{};
    std::array<mmsghdr, FetchBatch> messages{};
};

UdpSystemSocket::UdpSystemSocket() : s(std::make_unique<State>())
{
    for (int i = 0; i < FetchBatch; ++i) {
        s->pieces[i] = {s->buffers.get() + i * MaxDatagramSize, MaxDatagramSize};
        s->messages[i].msg_hdr.msg_iov = &s->pieces[i];
        s->messages[i].msg_hdr.msg_iovlen = 1;
        s->messages[i].msg_hdr.msg_control = s->controls[i].bytes;
    }
}

UdpSystemSocket::~UdpSystemSocket()
{
    close();
}

bool UdpSystemSocket::isAddress(const QByteArray &text)
{
    in_addr address{};
    return inet_pton(AF_INET, text.constData(), &address) == 1;
}

std::optional<quint16> UdpSystemSocket::servicePort(const QByteArray &name)
{
    if (const servent *service = getservbyname(name.constData(), "udp"))
        return ntohs(quint16(service->s_port));
    return std::nullopt;
}

bool UdpSystemSocket::create()
{
    s->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return s->fd >= 0;
}

std::optional<quint16> UdpSystemSocket::bind(quint16 port, int receiveBufferBytes)
{
    const int on = 1;
    if (::setsockopt(s->fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return std::nullopt;
    // Forcing the size needs privilege; without it the system caps the request at its maximum.
    if (::setsockopt(s->fd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferBytes,
                     sizeof receiveBufferBytes) != 0)
        ::setsockopt(s->fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    // The kernel then reports its running count of dropped datagrams with every datagram read.
    ::setsockopt(s->fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    socklen_t length = sizeof local;
    if (::bind(s->fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        ::getsockname(s->fd, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return std::nullopt;
    return ntohs(local.sin_port);
}

void UdpSystemSocket::close()
{
    if (s->fd >= 0)
        ::close(s->fd);
    s->fd = -1;
}

bool UdpSystemSocket::isOpen() const
{
    return s->fd >= 0;
}

qintptr UdpSystemSocket::descriptor() const
{
    return s->fd;
}

int UdpSystemSocket::receiveBufferSize() const
{
    int size = 0;
    socklen_t length = sizeof size;
    if (!isOpen() || ::getsockopt(s->fd, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0)
        return 0;
    return size;
}

UdpSystemSocket::Fetched UdpSystemSocket::fetch()
{
    for (mmsghdr &message : s->messages)
        message.msg_hdr.msg_controllen = sizeof(State::Control::bytes);
    int count;
    do {
        count = ::recvmmsg(s->fd, s->messages.data(), FetchBatch, MSG_DONTWAIT, nullptr);
    } while (count < 0 && errno == EINTR);
    if (count >= 0)
        return {count, false, count < FetchBatch};
    return {0, errno != EAGAIN && errno != EWOULDBLOCK};
}

QByteArray UdpSystemSocket::datagram(int slot) const
{
    return QByteArray(s->buffers.get() + slot * MaxDatagramSize, s->messages[slot].msg_len);
}

std::optional<quint32> UdpSystemSocket::dropCount(int slot) const
{
    // The kernel leaves the count out while it is still 0.
    quint32 dropped = 0;
    const msghdr &header = s->messages[slot].msg_hdr;
    for (const cmsghdr *c = CMSG_FIRSTHDR(&header); c;
         c = CMSG_NXTHDR(const_cast<msghdr *>(&header), const_cast<cmsghdr *>(c))) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL)
            std::memcpy(&dropped, CMSG_DATA(c), sizeof dropped);
    }
    return dropped;
}
