#pragma once

// The platform's own UDP socket for tests that need what QUdpSocket does not offer: a port bound
// by a socket that lets others share it (as far as the system allows), and the system's reason
// when a bind is refused.

#include "udpendpoint_system.h"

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
    using Bound = UdpSystemSocket::Bound;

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
        return socket.bindTo(address, port);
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
    bool allowSharing()
    {
        const int on = 1;
        const char *flag = reinterpret_cast<const char *>(&on);
#ifdef Q_OS_WIN
        const auto handle = SOCKET(socket.descriptor());
#else
        const auto handle = int(socket.descriptor());
#endif
        bool allowed = ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, flag, sizeof on) == 0;
#ifdef SO_REUSEPORT
        allowed = allowed && ::setsockopt(handle, SOL_SOCKET, SO_REUSEPORT, flag, sizeof on) == 0;
#endif
        return allowed;
    }

    UdpSystemSocket socket;
};
