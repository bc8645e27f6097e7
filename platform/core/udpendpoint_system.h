#pragma once

#include <memory>
#include <optional>
#include <QByteArray>
#include <QtGlobal>

// The operating system's side of UdpEndpoint: one non-blocking IPv4 UDP socket and the reads
// from it. Each system has its own file (udpendpoint_posix.cpp, udpendpoint_win.cpp); the event
// contract is kept in udpendpoint.cpp alone. Tests derive from it to make reads fail.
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

    struct Fetched
    {
        int count = 0;       // datagrams taken, in slots 0..count-1
        bool failed = false; // the system reported a failure other than "nothing waits"
        // The read found nothing more waiting after these; where the system cannot tell without
        // another read, false.
        bool emptied = false;
    };
    // Takes the datagrams that wait, up to a batch, without ever waiting for one. The slots of
    // the previous batch are reused.
    virtual Fetched fetch();
    QByteArray datagram(int slot) const;
    // The system's running count of dropped datagrams as it stood when the datagram in the slot
    // arrived; nothing where the system keeps no such count.
    std::optional<quint32> dropCount(int slot) const;

private:
    struct State;
    std::unique_ptr<State> s;
};
