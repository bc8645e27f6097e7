#pragma once

#include "udpendpoint_system.h"

#include <functional>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QSocketNotifier;

// An asynchronous IPv4 UDP endpoint driven by the Qt event loop of the thread that owns it.
//
// Contract (the receiving window relies on every line of it):
// - Connect() binds 0.0.0.0 on the port that LocalPort() names: a decimal number 0..65535
//   (leading zeros allowed) or a UDP service name the system knows. The address and port are
//   never shared with another socket. Broadcast is permitted and a large receive buffer is
//   requested. On success OnSessionConnected fires once, before Connect() returns; every
//   failure fires OnError, before Connect() returns. No exception leaves Connect().
//   A failure after the socket was created fires OnError while the endpoint is still open, so a
//   Close() from within OnError fires OnSessionClosed nested inside it; when OnError leaves the
//   endpoint open, Connect() closes it right after, firing OnSessionClosed then.
//   After binding, LocalPort() reads the bound port number in decimal ("0514" -> "514",
//   "0" -> the port the system chose) until the next SetLocalPort().
// - Close() closes the socket and fires OnSessionClosed once, before it returns; by then the
//   endpoint already counts as closed, so a Close() from within that event does nothing.
//   Close() on an endpoint that is not open does nothing and fires nothing.
// - Arrivals: OnDataAvailable fires from the event loop, once per datagram; while more
//   datagrams wait it fires again at once, in arrival order, but returns to the event loop
//   after a short time slice so that a flood never freezes the thread, and goes on right
//   after. Each ReceiveStr() reads one whole datagram; it returns empty bytes for an empty
//   datagram, when nothing waits and when the read fails. A failed read fires OnError from
//   within ReceiveStr() while the endpoint is still open; one that OnError leaves open goes on
//   listening. Datagrams are taken from the system a batch at a time; those taken
//   but not read yet count as waiting, and are dropped with the socket like the others.
//   While datagrams come close together, the socket is read again after a rest of a few
//   milliseconds instead of at every arrival, never so long that the receive buffer would fill
//   at the rate they came; the next datagram after a pause fires at once.
// - The rests and slices must not let the user's input overtake a datagram: deliverArrived(),
//   called before each input, fires OnDataAvailable at once for every datagram that had reached
//   the socket by then, in arrival order, and for none that came later, however fast they come.
//   Linux tells by each datagram's arrival time; Windows by the bytes waiting in all datagrams
//   (there an empty datagram at the end of what waits counts as later). It hands out no more
//   than the receive buffer could hold, whatever the system counts; what follows waits for the
//   event loop. Not from within OnDataAvailable, and nothing before the endpoint is open.
// - An exception that leaves OnDataAvailable is swallowed: the endpoint closes, datagrams
//   still waiting are dropped, and OnSessionClosed fires with code 0.
// - The address, port and protocol are held as set; the endpoint never sends, so the address
//   and port only have to be set (a literal address, any port) for Connect() to proceed, and
//   the protocol must be "udp".
class UdpEndpoint
{
public:
    using Event = std::function<void(UdpEndpoint &sender, quint16 errorCode)>;
    using ErrorEvent = std::function<void(UdpEndpoint &sender)>;

    // The receive buffer Connect() asks for, so that bursts wait in the system instead of being
    // dropped.
    static constexpr int ReceiveBufferBytes = 8 * 1024 * 1024;

    UdpEndpoint();
    ~UdpEndpoint(); // closes without firing any event
    UdpEndpoint(const UdpEndpoint &) = delete;
    UdpEndpoint &operator=(const UdpEndpoint &) = delete;

    void SetAddr(const QString &addr);
    void SetPort(const QString &port);
    void SetProto(const QString &proto);
    QString LocalPort() const;
    void SetLocalPort(const QString &localPort);

    void Connect();
    void Close();
    QByteArray ReceiveStr();
    // Before the user's input is handled: fires OnDataAvailable for every datagram that had
    // arrived by now (see above).
    void deliverArrived();

    bool isOpen() const;
    // Replaces the system's socket that the endpoint opens and reads; only while closed.
    void useSystemSocket(std::unique_ptr<UdpSystemSocket> socket);
    // Datagrams the system dropped for lack of buffer space since the last Connect(), as the
    // system reported them with the datagram read last; nothing where the system keeps no such
    // count (Windows) and before the first datagram.
    std::optional<quint32> droppedCount() const;
    // The receive buffer the system granted, in its own measure (Linux counts its bookkeeping
    // in and reports twice the bytes asked for); 0 while closed.
    int receiveBufferSize() const;

    Event OnSessionConnected;
    Event OnSessionClosed;
    ErrorEvent OnError;
    Event OnDataAvailable;

private:
    enum class Drained { Closed, RanDry, SliceOver };

    // Hands out what waits for one time slice, then lets the notifier or the resume timer go on.
    void deliverArrivals();
    Drained drain();
    // Calls the handler for what was taken; false once the endpoint is closed.
    bool handOut();
    // How long to leave the socket after it ran dry before reading it again, rather than being
    // woken by its next arrival; 0 where datagrams come too seldom or too fast for a rest.
    int restMs() const;
    // What the handler's next ReceiveStr() reads: what the drain took for it, or else the
    // socket's next arrival.
    UdpSystemSocket::Arrival &arrival();

    struct Impl;
    std::unique_ptr<Impl> d;
};
