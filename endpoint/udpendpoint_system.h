#pragma once

#include <memory>
#include <optional>
#include <QByteArray>
#include <QtGlobal>

// The operating system's side of UdpEndpoint: one non-blocking IPv4 UDP socket and the reads
// from it. What differs between the systems sits in a small file per system
// (udpendpoint_posix.cpp, udpendpoint_win.cpp), what they share in udpendpoint_system.cpp; the
// event contract is kept in udpendpoint.cpp alone. Tests derive from it to make reads fail or
// miscount the backlog, and bind its socket themselves to see how the system refuses a port.
class UdpSystemSocket
{
public:
    UdpSystemSocket();
    virtual ~UdpSystemSocket(); // closes the socket
    UdpSystemSocket(const UdpSystemSocket &) = delete;
    UdpSystemSocket &operator=(const UdpSystemSocket &) = delete;

    // Whether the text is an IPv4 address in dotted decimal.
    static bool isAddress(const QByteArray &text);
    // The port of a UDP service that the system knows by this name.
    static std::optional<quint16> servicePort(const QByteArray &name);

    // Creates the socket; false when the system refuses one.
    bool create();
    // Permits broadcast, asks for a receive buffer of the given size and binds 0.0.0.0 on the
    // port without sharing it; returns the port bound, or nothing on failure (the socket then
    // stays created).
    std::optional<quint16> bind(quint16 port, int receiveBufferBytes);
    void close();
    bool isOpen() const;
    qintptr descriptor() const;
    // In the system's own measure; 0 while closed.
    int receiveBufferSize() const;

    struct Arrival
    {
        enum class Kind {
            Datagram,
            Failure, // the system reported a failure other than "nothing waits"
            Dry,     // nothing waits: the socket's notifier tells when something does
            Later,   // what waits may have come after the backlog's mark (nextOf() only)
        };
        Kind kind = Kind::Dry;
        QByteArray datagram;
        // The system's running count of dropped datagrams as it stood when the datagram
        // arrived; nothing where the system keeps no such count.
        std::optional<quint32> dropCount;
    };
    // The next datagram that waits, without ever waiting for one. Datagrams are taken from the
    // system a batch at a time, and a new batch only once the last one is handed out. Where a
    // batch already tells that it left the socket empty (Linux), the call after its last
    // datagram is Dry without another read; elsewhere (Windows) the read that finds nothing is.
    virtual Arrival next();

    // What had reached the socket at one moment, told apart from what comes after it. Linux
    // stamps every datagram with the system's real-time clock as it arrives, so the mark is that
    // clock's time; Windows tells the bytes waiting in all datagrams (FIONREAD on a datagram
    // socket), so the mark is that count, taken off datagram by datagram.
    struct Backlog
    {
        qint64 mark = 0;
    };
    // Marks what waits now, in the socket and in the batch taken from it.
    Backlog backlog();
    // The next arrival of the backlog, read through next(); Later, and nothing handed out, once
    // the backlog is. Where the mark counts bytes, empty datagrams at its end count as later.
    virtual Arrival nextOf(Backlog &backlog);
    // The least the system charges one datagram against the receive buffer beyond its bytes: no
    // more can wait at once than the buffer holds at that charge.
    static const int LeastChargeBytes;

private:
    // Large enough for any UDP datagram over IPv4.
    static constexpr int MaxDatagramSize = 65536;

    // Whether the system's sockets are ready for use (Windows starts them once per process).
    static bool systemReady();
    // Binds the created socket to 0.0.0.0 and the port (0 lets the system choose); the port
    // bound, or nothing when the system refuses.
    std::optional<quint16> bindEveryAddress(quint16 port);

    struct State;
    std::unique_ptr<State> s;
};
