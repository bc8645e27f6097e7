#pragma once

// A plain system UDP socket for tests that need what QUdpSocket does not offer: sharing options
// on a bound port, and sending without Qt's event loop from another thread.

#include <QByteArray>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

class TestUdpSocket
{
public:
    // Sharing asks the system to let other sockets bind the same port (as far as it allows).
    enum class Sharing { None, Allowed };

    TestUdpSocket()
    {
#ifdef Q_OS_WIN
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
#endif
        handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    }
    ~TestUdpSocket()
    {
        close();
#ifdef Q_OS_WIN
        if (started)
            WSACleanup();
#endif
    }
    TestUdpSocket(const TestUdpSocket &) = delete;
    TestUdpSocket &operator=(const TestUdpSocket &) = delete;

    bool isValid() const
    {
        return handle != Invalid;
    }

    // Binds to the address (host order) and port; 0 lets the system choose. The port bound, or 0.
    quint16 bind(quint32 address, quint16 port, Sharing sharing)
    {
        const int on = 1;
        const char *flag = reinterpret_cast<const char *>(&on);
        if (sharing == Sharing::Allowed) {
            if (::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, flag, sizeof on) != 0)
                return 0;
#ifdef SO_REUSEPORT
            if (::setsockopt(handle, SOL_SOCKET, SO_REUSEPORT, flag, sizeof on) != 0)
                return 0;
#endif
        }
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(address);
        local.sin_port = htons(port);
        socklen_t length = sizeof local;
        if (::bind(handle, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
            ::getsockname(handle, reinterpret_cast<sockaddr *>(&local), &length) != 0)
            return 0;
        return ntohs(local.sin_port);
    }

    int sendTo(quint16 port, const QByteArray &datagram)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return int(::sendto(handle, datagram.constData(), int(datagram.size()), 0,
                            reinterpret_cast<sockaddr *>(&to), sizeof to));
    }

    void close()
    {
        if (handle == Invalid)
            return;
#ifdef Q_OS_WIN
        ::closesocket(handle);
#else
        ::close(handle);
#endif
        handle = Invalid;
    }

private:
#ifdef Q_OS_WIN
    using Handle = SOCKET;
    static constexpr Handle Invalid = INVALID_SOCKET;
    bool started = false;
#else
    using Handle = int;
    static constexpr Handle Invalid = -1;
#endif
    Handle handle = Invalid;
};
