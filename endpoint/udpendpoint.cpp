#include "udpendpoint.h"

#include <algorithm>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QSocketNotifier>
#include <QTimer>
#include <utility>

namespace {

// How long one notification may keep calling the handler before the event loop gets a turn.
constexpr int DrainSliceMs = 5;
// While datagrams come faster than the event loop should wake, the socket is read again after
// a rest of at most this long instead of at every arrival: at a hundred a second the thread then
// wakes fifty times, at a thousand fifty times, not a thousand. A message reaches the log file
// that much later at most; the display shows streaming lines only ten times a second anyway.
constexpr int MostRestMs = 20;
// A rest lets gather no more than this share of the receive buffer at the rate measured, so that
// even the small buffer a user without privilege gets never fills during one.
constexpr int RestBufferShare = 4;
// What the system counts for a datagram beyond its bytes, roughly: small datagrams take far more
// of the buffer than their bytes.
constexpr qint64 DatagramOverheadBytes = 1024;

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
    return UdpSystemSocket::servicePort(name);
}

} // namespace

struct UdpEndpoint::Impl
{
    QString addr;
    QString port;
    QString proto;
    // As a new endpoint of this kind reads it until a port is set.
    QString localPort = QStringLiteral("0");
    std::unique_ptr<UdpSystemSocket> socket = std::make_unique<UdpSystemSocket>();
    // Deleted by Qt once the notification it may be delivering has returned.
    QSocketNotifier *notifier = nullptr;
    // Goes on after the event loop had its turn while a flood lasts.
    QTimer resume;

    // What the drain took from the socket for the handler to read; none once it is read.
    std::optional<UdpSystemSocket::Arrival> taken;
    // The handler is being called: it is never called again from within itself.
    bool delivering = false;

    // Since the socket last ran dry: how long, and what was delivered meanwhile.
    QElapsedTimer sinceDry;
    qint64 deliveredCount = 0;
    qint64 deliveredBytes = 0;
    int receiveBuffer = 0;

    std::optional<quint32> dropped;
};

UdpEndpoint::UdpEndpoint() : d(std::make_unique<Impl>())
{
    d->resume.setSingleShot(true);
    QObject::connect(&d->resume, &QTimer::timeout, [this] {
        if (isOpen())
            deliverArrivals();
    });
}

UdpEndpoint::~UdpEndpoint()
{
    delete d->notifier;
}

void UdpEndpoint::SetAddr(const QString &addr)
{
    d->addr = addr;
}
void UdpEndpoint::SetPort(const QString &port)
{
    d->port = port;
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
    return d->socket->isOpen();
}

void UdpEndpoint::useSystemSocket(std::unique_ptr<UdpSystemSocket> socket)
{
    Q_ASSERT(!isOpen());
    d->socket = std::move(socket);
}

std::optional<quint32> UdpEndpoint::droppedCount() const
{
    return d->dropped;
}

int UdpEndpoint::receiveBufferSize() const
{
    return d->socket->receiveBufferSize();
}

void UdpEndpoint::Connect()
{
    auto fail = [this] {
        if (OnError)
            OnError(*this);
    };
    if (isOpen() || d->proto != u"udp")
        return fail();
    if (!UdpSystemSocket::isAddress(d->addr.toLatin1()) || d->port.isEmpty())
        return fail();
    const std::optional<quint16> port = portFromText(d->localPort);
    if (!port)
        return fail();

    d->taken.reset();
    if (!d->socket->create())
        return fail();
    d->dropped.reset();
    const std::optional<quint16> bound = d->socket->bind(*port, ReceiveBufferBytes);
    if (!bound) {
        // The failure is reported while the socket still exists, so that a Close() from within
        // OnError reports the close nested inside it; a socket the handler left is closed after.
        fail();
        Close();
        return;
    }
    d->localPort = QString::number(*bound);
    d->receiveBuffer = d->socket->receiveBufferSize();
    d->sinceDry.start();
    d->deliveredCount = d->deliveredBytes = 0;

    d->notifier = new QSocketNotifier(d->socket->descriptor(), QSocketNotifier::Read);
    QObject::connect(d->notifier, &QSocketNotifier::activated, d->notifier,
                     [this] { deliverArrivals(); });
    if (OnSessionConnected)
        OnSessionConnected(*this, 0);
}

void UdpEndpoint::Close()
{
    if (!isOpen())
        return;
    // Close() may run inside the notifier's own signal, so it goes once that has returned.
    if (d->notifier) {
        d->notifier->setEnabled(false);
        std::exchange(d->notifier, nullptr)->deleteLater();
    }
    d->socket->close();
    d->resume.stop();
    d->taken.reset();
    if (OnSessionClosed)
        OnSessionClosed(*this, 0);
}

UdpSystemSocket::Arrival &UdpEndpoint::arrival()
{
    if (!d->taken)
        d->taken = d->socket->next();
    return *d->taken;
}

QByteArray UdpEndpoint::ReceiveStr()
{
    if (!isOpen())
        return {};
    UdpSystemSocket::Arrival read = std::move(arrival());
    d->taken.reset();
    switch (read.kind) {
    case UdpSystemSocket::Arrival::Kind::Datagram:
        if (read.dropCount)
            d->dropped = read.dropCount;
        return std::move(read.datagram);
    case UdpSystemSocket::Arrival::Kind::Failure:
        if (OnError)
            OnError(*this);
        return {};
    case UdpSystemSocket::Arrival::Kind::Dry:
    case UdpSystemSocket::Arrival::Kind::Later:
        break;
    }
    return {};
}

bool UdpEndpoint::handOut()
{
    if (d->taken->kind == UdpSystemSocket::Arrival::Kind::Datagram) {
        ++d->deliveredCount;
        d->deliveredBytes += d->taken->datagram.size();
    }
    const QScopedValueRollback delivering(d->delivering, true);
    if (OnDataAvailable)
        OnDataAvailable(*this, 0);
    return isOpen();
}

void UdpEndpoint::deliverArrived()
{
    // Not listening yet (within Connect()), or asked from within the handler.
    if (!d->notifier || d->delivering)
        return;
    using Kind = UdpSystemSocket::Arrival::Kind;
    UdpSystemSocket::Backlog backlog = d->socket->backlog();
    // No correct count of what had arrived exceeds what the receive buffer could hold: a count
    // that runs on beyond it (a driver that miscounts, a stream of empty datagrams that never
    // lowers it) ends there, so that the wait stays bounded.
    qint64 room = d->receiveBuffer;
    try {
        for (;;) {
            // What the drain took already had arrived.
            if (!d->taken)
                d->taken = d->socket->nextOf(backlog);
            const Kind kind = d->taken->kind;
            // Datagrams taken from the system into a batch wake no notifier: unless a rest or a
            // time slice is due anyway, the event loop's next turn goes on with them.
            const auto goOnNextTurn = [this] {
                if (!d->resume.isActive()) {
                    d->notifier->setEnabled(false);
                    d->resume.start(0);
                }
            };
            if (kind == Kind::Datagram &&
                (room -= d->taken->datagram.size() + UdpSystemSocket::LeastChargeBytes) < 0) {
                goOnNextTurn(); // with this datagram, which stays taken
                return;
            }
            if (kind == Kind::Dry || kind == Kind::Later) {
                d->taken.reset();
                if (kind == Kind::Later)
                    goOnNextTurn();
                return;
            }
            if (!handOut() || kind == Kind::Failure)
                return;
        }
    } catch (...) {
        Close();
    }
}

UdpEndpoint::Drained UdpEndpoint::drain()
{
    const QDeadlineTimer slice(DrainSliceMs);
    for (;;) {
        const UdpSystemSocket::Arrival::Kind kind = arrival().kind;
        if (kind == UdpSystemSocket::Arrival::Kind::Dry) {
            d->taken.reset();
            return Drained::RanDry;
        }
        if (!handOut())
            return Drained::Closed;
        // A failed read ends the turn; the notifier tells when the socket is readable again.
        if (kind == UdpSystemSocket::Arrival::Kind::Failure)
            return Drained::RanDry;
        if (slice.hasExpired())
            return Drained::SliceOver;
    }
}

void UdpEndpoint::deliverArrivals()
{
    Drained drained = Drained::Closed;
    try {
        drained = drain();
    } catch (...) {
        // A handler that fails ends the session: waiting datagrams are dropped with the socket.
        Close();
    }
    switch (drained) {
    case Drained::Closed:
        break;
    case Drained::RanDry:
        if (const int rest = restMs(); rest > 0) {
            d->notifier->setEnabled(false);
            d->resume.start(rest);
        } else {
            d->notifier->setEnabled(true);
        }
        d->sinceDry.start();
        d->deliveredCount = d->deliveredBytes = 0;
        break;
    case Drained::SliceOver:
        // While a flood lasts the timer alone goes on, one slice per turn of the event loop
        // (taken datagrams wake no notifier anyway).
        d->notifier->setEnabled(false);
        d->resume.start(0);
        break;
    }
}

int UdpEndpoint::restMs() const
{
    if (d->deliveredCount == 0)
        return 0;
    const qint64 elapsedUs = std::max<qint64>(1, d->sinceDry.nsecsElapsed() / 1000);
    // Datagrams a whole rest apart or more wake the thread one by one anyway.
    if (elapsedUs >= qint64(MostRestMs) * 1000 * d->deliveredCount)
        return 0;
    const qint64 bufferBytesPerMs =
        (d->deliveredBytes + d->deliveredCount * DatagramOverheadBytes) * 1000 / elapsedUs;
    const qint64 rest = d->receiveBuffer / RestBufferShare / std::max<qint64>(1, bufferBytesPerMs);
    return int(std::min<qint64>(rest, MostRestMs));
}
