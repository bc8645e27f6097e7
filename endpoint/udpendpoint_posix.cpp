#include "udpendpoint_system.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace {

// Datagrams are fetched from the socket up to this many at a time: under a flood one system
// call serves a whole batch, and none is needed to ask whether more wait.
constexpr int FetchBatch = 16;

} // namespace

// Linux charges a datagram the true size of its socket buffer: the data's allocation, the
// sk_buff and its shared info, well over 500 bytes for an empty one.
const int UdpSystemSocket::LeastChargeBytes = 256;

struct UdpSystemSocket::State
{
    int fd = -1;

    // One receive slot per datagram of a batch. The buffers are left uninitialised, so only
    // the pages that datagrams reach take memory. The control data holds the drop count and the
    // arrival time.
    struct Control
    {
        alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(quint32)) + CMSG_SPACE(sizeof(timespec))];
    };
    std::unique_ptr<char[]> buffers{new char[FetchBatch * MaxDatagramSize]};
    std::array<iovec, FetchBatch> pieces{};
    std::array<Control, FetchBatch> controls{};
    std::array<mmsghdr, FetchBatch> messages{};

    // The slots next..count-1 hold datagrams not handed out yet.
    int next = 0;
    int count = 0;
    // The last batch left the socket empty, so the notifier rather than another read tells when
    // the next datagram is there: at everyday rates that is one read per datagram, not two.
    bool emptied = false;

    // Takes a batch; false when the system reports a failure other than "nothing waits".
    bool fetch()
    {
        for (mmsghdr &message : messages)
            message.msg_hdr.msg_controllen = sizeof(Control::bytes);
        int taken;
        do {
            taken = ::recvmmsg(fd, messages.data(), FetchBatch, MSG_DONTWAIT, nullptr);
        } while (taken < 0 && errno == EINTR);
        next = 0;
        count = qMax(taken, 0);
        emptied = taken >= 0 && taken < FetchBatch;
        return taken >= 0 || errno == EAGAIN || errno == EWOULDBLOCK;
    }

    QByteArray datagram(int slot) const
    {
        return QByteArray(buffers.get() + slot * MaxDatagramSize, messages[slot].msg_len);
    }

    // The control data of the slot's datagram of this type, copied into value; false where there
    // is none.
    template <typename Value> bool control(int slot, int type, Value &value) const
    {
        const msghdr &header = messages[slot].msg_hdr;
        for (const cmsghdr *c = CMSG_FIRSTHDR(&header); c;
             c = CMSG_NXTHDR(const_cast<msghdr *>(&header), const_cast<cmsghdr *>(c))) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == type) {
                std::memcpy(&value, CMSG_DATA(c), sizeof value);
                return true;
            }
        }
        return false;
    }

    // The kernel leaves the count out while it is still 0.
    quint32 dropCount(int slot) const
    {
        quint32 dropped = 0;
        control(slot, SO_RXQ_OVFL, dropped);
        return dropped;
    }

    // The real-time clock's nanoseconds when the datagram arrived.
    std::optional<qint64> arrivalTime(int slot) const
    {
        timespec arrived{};
        if (!control(slot, SCM_TIMESTAMPNS, arrived))
            return std::nullopt;
        return qint64(arrived.tv_sec) * 1'000'000'000 + arrived.tv_nsec;
    }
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

bool UdpSystemSocket::systemReady()
{
    return true;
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
    // The kernel then reports its running count of dropped datagrams with every datagram read,
    // and when it arrived.
    ::setsockopt(s->fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    ::setsockopt(s->fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);

    return bindEveryAddress(port);
}

void UdpSystemSocket::close()
{
    if (s->fd >= 0)
        ::close(s->fd);
    s->fd = -1;
    s->next = s->count = 0;
    s->emptied = false;
}

bool UdpSystemSocket::isOpen() const
{
    return s->fd >= 0;
}

qintptr UdpSystemSocket::descriptor() const
{
    return s->fd;
}

UdpSystemSocket::Arrival UdpSystemSocket::next()
{
    if (s->next == s->count) {
        if (std::exchange(s->emptied, false))
            return {};
        if (!s->fetch())
            return {Arrival::Kind::Failure, {}, {}};
        if (s->count == 0)
            return {};
    }
    const int slot = s->next++;
    return {Arrival::Kind::Datagram, s->datagram(slot), s->dropCount(slot)};
}

UdpSystemSocket::Backlog UdpSystemSocket::backlog()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A batch that emptied the socket says nothing of what came since.
    s->emptied = false;
    return {qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec};
}

UdpSystemSocket::Arrival UdpSystemSocket::nextOf(Backlog &backlog)
{
    if (s->next == s->count && !s->emptied && !s->fetch())
        return {Arrival::Kind::Failure, {}, {}};
    // The kernel stamps every datagram once asked to; one without a time counts as before.
    if (s->next < s->count && s->arrivalTime(s->next).value_or(backlog.mark) > backlog.mark)
        return {Arrival::Kind::Later, {}, {}};
    return next();
}
