#include "udpendpoint.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// Large enough for any UDP datagram over IPv4.
constexpr int MaxDatagramSize = 65536;
// How long one notification may keep calling the handler before the event loop gets a turn.
constexpr int DrainSliceMs = 5;
// Datagrams are fetched from the socket up to this many at a time: under a flood one system
// call serves a whole batch, and none is needed to ask whether more wait.
constexpr int FetchBatch = 16;

std::optional<quint16> portFromText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool allDigits = true;
    for (const QChar c : text)
        allDigits = allDigits && c >= u'0' && c <= u'9';
    if (allDigits) {
        bool ok = false;
        const uint value = text.toUInt(&ok);
        if (!ok || value > 65535)
            return std::nullopt;
        return quint16(value);
    }
    const QByteArray name = text.toLatin1();
    if (name.contains('\0') || QString::fromLatin1(name) != text)
        return std::nullopt;
    if (const servent *service = getservbyname(name.constData(), "udp"))
        return ntohs(quint16(service->s_port));
    return std::nullopt;
}

} // namespace

struct UdpEndpoint::Impl
{
    QString addr;
    QString port;
    QString proto;
    QString localPort;
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QSocketNotifier> retiredNotifier;
    // Goes on after the event loop had its turn while a flood lasts.
    QTimer resume;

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
    // The slots next..fetched-1 hold datagrams that ReceiveStr() has not handed out yet.
    int next = 0;
    int fetched = 0;
    // A failure met while fetching ahead, reported by the read it belongs to.
    int pendingError = 0;

    quint32 dropped = 0;
    bool lastReadFailed = false;
};

UdpEndpoint::UdpEndpoint() : d(std::make_unique<Impl>())
{
    for (int i = 0; i < FetchBatch; ++i) {
        d->pieces[i] = {d->buffers.get() + i * MaxDatagramSize, MaxDatagramSize};
        d->messages[i].msg_hdr.msg_iov = &d->pieces[i];
        d->messages[i].msg_hdr.msg_iovlen = 1;
        d->messages[i].msg_hdr.msg_control = d->controls[i].bytes;
    }
    d->resume.setSingleShot(true);
    d->resume.setInterval(0);
    QObject::connect(&d->resume, &QTimer::timeout, [this] {
        if (!isOpen())
            return;
        if (datagramWaiting())
            deliverArrivals();
        else
            d->notifier->setEnabled(true);
    });
}

UdpEndpoint::~UdpEndpoint()
{
    d->notifier.reset();
    if (d->fd >= 0)
        ::close(d->fd);
}

QString UdpEndpoint::Addr() const
{
    return d->addr;
}
void UdpEndpoint::SetAddr(const QString &addr)
{
    d->addr = addr;
}
QString UdpEndpoint::Port() const
{
    return d->port;
}
void UdpEndpoint::SetPort(const QString &port)
{
    d->port = port;
}
QString UdpEndpoint::Proto() const
{
    return d->proto;
}
void UdpEndpoint::SetProto(const QString &proto)
{
    d->proto = proto;
}
QString UdpEndpoint::LocalPort() const
{
    return d->localPort;
}
void UdpEndpoint::SetLocalPort(const QString &localPort)
{
    d->localPort = localPort;
}

bool UdpEndpoint::isOpen() const
{
    return d->fd >= 0;
}

quint32 UdpEndpoint::droppedCount() const
{
    return d->dropped;
}

int UdpEndpoint::receiveBufferSize() const
{
    int size = 0;
    socklen_t length = sizeof size;
    if (!isOpen() || ::getsockopt(d->fd, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0)
        return 0;
    return size;
}

void UdpEndpoint::Connect()
{
    auto fail = [this] {
        if (OnError)
            OnError(*this);
    };
    if (isOpen() || d->proto != u"udp")
        return fail();
    in_addr remote{};
    if (inet_pton(AF_INET, d->addr.toLatin1().constData(), &remote) != 1 || d->port.isEmpty())
        return fail();
    const std::optional<quint16> port = portFromText(d->localPort);
    if (!port)
        return fail();

    d->retiredNotifier.reset();
    d->next = d->fetched = d->pendingError = 0;
    d->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (d->fd < 0)
        return fail();

    const int on = 1;
    const bool broadcast = ::setsockopt(d->fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
    // Forcing the size needs privilege; without it the system caps the request at its maximum.
    if (::setsockopt(d->fd, SOL_SOCKET, SO_RCVBUFFORCE, &ReceiveBufferBytes,
                     sizeof ReceiveBufferBytes) != 0)
        ::setsockopt(d->fd, SOL_SOCKET, SO_RCVBUF, &ReceiveBufferBytes, sizeof ReceiveBufferBytes);
    // The kernel then reports its running count of dropped datagrams with every datagram read.
    ::setsockopt(d->fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    d->dropped = 0;

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(*port);
    socklen_t length = sizeof local;
    if (!broadcast || ::bind(d->fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        ::getsockname(d->fd, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
        // The failure is reported while the socket still exists, so that a Close() from within
        // OnError reports the close nested inside it; a socket the handler left is closed after.
        fail();
        Close();
        return;
    }
    d->localPort = QString::number(ntohs(local.sin_port));

    d->notifier = std::make_unique<QSocketNotifier>(d->fd, QSocketNotifier::Read);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, d->notifier.get(),
                     [this] { deliverArrivals(); });
    if (OnSessionConnected)
        OnSessionConnected(*this, 0);
}

void UdpEndpoint::Close()
{
    if (!isOpen())
        return;
    // Close() may run inside the notifier's own signal, so the notifier is only retired here
    // and deleted at the next Connect() or with the endpoint.
    if (d->notifier) {
        d->notifier->setEnabled(false);
        d->retiredNotifier = std::move(d->notifier);
    }
    ::close(d->fd);
    d->fd = -1;
    d->resume.stop();
    d->next = d->fetched = d->pendingError = 0;
    if (OnSessionClosed)
        OnSessionClosed(*this, 0);
}

QByteArray UdpEndpoint::ReceiveStr()
{
    if (!isOpen())
        return {};
    if (d->next == d->fetched && d->pendingError == 0)
        fetch();
    d->lastReadFailed = d->next == d->fetched;
    if (d->lastReadFailed) {
        if (std::exchange(d->pendingError, 0) != 0 && OnError)
            OnError(*this);
        return {};
    }
    const mmsghdr &message = d->messages[d->next];
    // The system's drop count as it stood when this datagram arrived; it is left out while
    // still 0.
    for (const cmsghdr *c = CMSG_FIRSTHDR(&message.msg_hdr); c;
         c = CMSG_NXTHDR(const_cast<msghdr *>(&message.msg_hdr), const_cast<cmsghdr *>(c))) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL)
            std::memcpy(&d->dropped, CMSG_DATA(c), sizeof d->dropped);
    }
    return QByteArray(d->buffers.get() + d->next++ * MaxDatagramSize, message.msg_len);
}

bool UdpEndpoint::fetch()
{
    for (mmsghdr &message : d->messages)
        message.msg_hdr.msg_controllen = sizeof(Impl::Control::bytes);
    int count;
    do {
        count = ::recvmmsg(d->fd, d->messages.data(), FetchBatch, MSG_DONTWAIT, nullptr);
    } while (count < 0 && errno == EINTR);
    d->next = 0;
    d->fetched = qMax(count, 0);
    if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        d->pendingError = errno;
    return count > 0;
}

bool UdpEndpoint::datagramWaiting()
{
    return d->next < d->fetched || fetch() || d->pendingError != 0;
}

void UdpEndpoint::deliverArrivals()
{
    const QDeadlineTimer slice(DrainSliceMs);
    bool ranDry = false;
    try {
        for (;;) {
            if (OnDataAvailable)
                OnDataAvailable(*this, 0);
            if (!isOpen())
                break;
            const bool sliceOver = slice.hasExpired();
            if (d->lastReadFailed || (!sliceOver && !datagramWaiting())) {
                ranDry = true;
                break;
            }
            if (sliceOver)
                break;
        }
    } catch (...) {
        // A handler that fails ends the session: waiting datagrams are dropped with the socket.
        Close();
    }
    if (!isOpen())
        return;
    // While a flood lasts the timer alone goes on, one slice per turn of the event loop (taken
    // datagrams wake no notifier anyway); once the socket ran dry the notifier takes over.
    d->notifier->setEnabled(ranDry);
    if (!ranDry)
        d->resume.start();
}
