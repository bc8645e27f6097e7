#pragma once

// A plain system UDP socket for tests that need what QUdpSocket does not offer: sharing options
// on a bound port, and sending without Qt's event loop from another thread.

#include <gtest/gtest.h>
#include <QByteArray>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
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

    // What a bind came to: the port bound, or the reason the system gave for refusing it.
    struct Bound
    {
        quint16 port = 0;
        int refusal = 0;
    };

    // Binds to the address (host order) and port; 0 lets the system choose. A failure of the
    // helper's own steps fails the test and is no refusal.
    Bound bind(quint32 address, quint16 port, Sharing sharing)
    {
        const int on = 1;
        const char *flag = reinterpret_cast<const char *>(&on);
        if (!isValid()) {
            ADD_FAILURE() << "no socket: " << lastError();
            return {};
        }
        if (sharing == Sharing::Allowed) {
            if (::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, flag, sizeof on) != 0) {
                ADD_FAILURE() << "SO_REUSEADDR: " << lastError();
                return {};
            }
#ifdef SO_REUSEPORT
            if (::setsockopt(handle, SOL_SOCKET, SO_REUSEPORT, flag, sizeof on) != 0) {
                ADD_FAILURE() << "SO_REUSEPORT: " << lastError();
                return {};
            }
#endif
        }
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(address);
        local.sin_port = htons(port);
        if (::bind(handle, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
            return {0, lastError()};
        socklen_t length = sizeof local;
        if (::getsockname(handle, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
            ADD_FAILURE() << "getsockname: " << lastError();
            return {};
        }
        return {ntohs(local.sin_port), 0};
    }

    // Whether a refusal says that another socket holds the address and port.
    static bool heldByAnother(int refusal)
    {
#ifdef Q_OS_WIN
        // An exclusive holder makes Windows refuse with "access denied".
        return refusal == WSAEADDRINUSE || refusal == WSAEACCES;
#else
        return refusal == EADDRINUSE;
#endif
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
    static int lastError()
    {
#ifdef Q_OS_WIN
        return WSAGetLastError();
#else
        return errno;
#endif
    }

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
