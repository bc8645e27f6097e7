#pragma once

#include <QString>
#include <QtGlobal>

class FloodSender;

// The yardstick: a plain loop that reads each datagram and appends it to a file with one
// open, append and close per message, on a socket set up like the endpoint's (same receive
// buffer, drop counter on), and nothing else.
class MinimalReceiver
{
public:
    MinimalReceiver();
    ~MinimalReceiver();
    MinimalReceiver(const MinimalReceiver &) = delete;
    MinimalReceiver &operator=(const MinimalReceiver &) = delete;

    quint16 port() const { return boundPort; }
    int receiveBufferSize() const;

    struct Result
    {
        quint64 received = 0;
        quint64 dropped = 0;
        // From the call to the last datagram received.
        double lastArrivalSeconds = 0;
    };
    // Receives until the sender is done and every datagram it sent is received or dropped,
    // or until nothing more comes for a while.
    Result receive(const FloodSender &sender, const QString &logPath);

private:
    int fd = -1;
    quint16 boundPort = 0;
};
