#pragma once

// The platform's own UDP socket for tests that need what QUdpSocket does not offer: a port bound
// by a socket that lets others share it (as far as the system allows), and the system's reason
// when a bind is refused, which the test binds itself.

#include "endpoint/udpendpoint_system.h"

#include <gtest/gtest.h>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <winsock2.h> // also the addresses INADDR_ANY and INADDR_LOOPBACK
#else
#include <cerrno>
#include <netinet/in.h> // the addresses INADDR_ANY and INADDR_LOOPBACK
#include <sys/socket.h>
#endif

class TestUdpSocket
{
public:
    enum class Sharing { None, Allowed };
    // The port bound, or the system's error code.
    struct Bound
    {
        quint16 port = 0;
        int error = 0;
    };

    // Binds to the address (host order) and port; 0 lets the system choose. A failure of the
    // helper's own steps fails the test and is no refusal.
    Bound bind(quint32 address, quint16 port, Sharing sharing)
    {
        if (!socket.create()) {
            ADD_FAILURE() << "no socket";
            return {};
        }
        if (sharing == Sharing::Allowed && !allowSharing()) {
            ADD_FAILURE() << "the socket cannot be made to share its port";
            return {};
        }
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(address);
        local.sin_port = htons(port);
        socklen_t length = sizeof local;
        if (::bind(handle(), reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
            ::getsockname(handle(), reinterpret_cast<sockaddr *>(&local), &length) != 0)
            return {0, lastError()};
        return {ntohs(local.sin_port), 0};
    }

    // Whether the error of a refused bind says that another socket holds the address and port.
    static bool heldByAnother(int error)
    {
#ifdef Q_OS_WIN
        // An exclusive holder makes Windows refuse with "access denied".
        return error == WSAEADDRINUSE || error == WSAEACCES;
#else
        return error == EADDRINUSE;
#endif
    }

    void close()
    {
        socket.close();
    }

private:
#ifdef Q_OS_WIN
    using socklen_t = int;
    SOCKET handle() const
    {
        return SOCKET(socket.descriptor());
    }
    static int lastError()
    {
        return ::WSAGetLastError();
    }
#else
    int handle() const
    {
        return int(socket.descriptor());
    }
    static int lastError()
    {
        return errno;
    }
#endif

    bool allowSharing()
    {
        const int on = 1;
        const char *flag = reinterpret_cast<const char *>(&on);
        bool allowed = ::setsockopt(handle(), SOL_SOCKET, SO_REUSEADDR, flag, sizeof on) == 0;
#ifdef SO_REUSEPORT
        allowed = allowed && ::setsockopt(handle(), SOL_SOCKET, SO_REUSEPORT, flag, sizeof on) == 0;
#endif
        return allowed;
    }

    UdpSystemSocket socket;
};
