#pragma once

#include "endpoint/udpendpoint_system.h"

// The system's socket with reads that fail on demand: each of the next `failures` reads fails as
// a read the system refuses would, leaving what waits in the socket where it is.
class FailingReads : public UdpSystemSocket
{
public:
    int failures = 0;

    Arrival next() override
    {
        if (failures == 0)
            return UdpSystemSocket::next();
        --failures;
        return {Arrival::Kind::Failure, {}, {}};
    }
};
