/*
 * Receives a flood on a bare UDP socket and appends each datagram to a log file, in one loop on
 * the calling thread. The constructor sets up and binds the socket, so port() can be handed to a
 * FloodSender before receive() runs; datagrams sent in between wait in the socket's buffer.
 * receive() then polls the sender's state to know when to end.
 */
#include "minimalreceiver.h"

#include "endpoint/udpendpoint.h"
#include "flood.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <QFile>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

MinimalReceiver::MinimalReceiver()
{
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    const int buffer = UdpEndpoint::ReceiveBufferBytes;
    // SO_RCVBUFFORCE may exceed the system's rmem_max but needs CAP_NET_ADMIN; without it,
    // SO_RCVBUF is capped at that limit.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof local;
    // The port in local is 0, so the system picks one and getsockname() reads it back. On failure
    // boundPort stays 0.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0)
        boundPort = ntohs(local.sin_port);
}

MinimalReceiver::~MinimalReceiver()
{
    ::close(fd);
}

int MinimalReceiver::receiveBufferSize() const
{
    // Linux reports twice the size that was set, as it counts its own bookkeeping.
    int size = 0;
    socklen_t length = sizeof size;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length);
    return size;
}

MinimalReceiver::Result MinimalReceiver::receive(const FloodSender &sender, const QString &logPath)
{
    using Clock = std::chrono::steady_clock;
    const QByteArray path = QFile::encodeName(logPath);
    std::array<char, 65536> buffer;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(quint32))];
    Result result;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastArrival = start;
    for (;;) {
        iovec io{buffer.data(), buffer.size()};
        // Set up anew each turn because recvmsg() overwrites msg_controllen.
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t received = ::recvmsg(fd, &message, 0);
        if (received < 0) {
            if (sender.finished() && (result.received + result.dropped == sender.sent() ||
                                      Clock::now() - lastArrival > std::chrono::seconds(3)))
                return result;
            // Waits at most 10 ms, so the end condition is checked again even when nothing
            // arrives.
            pollfd waiting{fd, POLLIN, 0};
            ::poll(&waiting, 1, 10);
            continue;
        }
        lastArrival = Clock::now();
        result.lastArrivalSeconds = std::chrono::duration<double>(lastArrival - start).count();
        ++result.received;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
                quint32 dropped = 0;
                std::memcpy(&dropped, CMSG_DATA(c), sizeof dropped);
                // The system's count is a running total for the socket, so it replaces the old
                // value: 5 and then 12 means 12 drops.
                result.dropped = dropped;
            }
        }
        const int file = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        iovec line[2] = {{buffer.data(), size_t(received)}, {const_cast<char *>("\r\n"), 2}};
        if (file < 0 || ::writev(file, line, 2) < 0) {
            std::perror("minimal receiver: writing the log file");
            std::exit(1);
        }
        ::close(file);
    }
}
