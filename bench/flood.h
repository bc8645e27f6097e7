#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <QByteArray>
#include <QtGlobal>
#include <thread>

// Numbered syslog datagrams of one size: "<13>Jan  1 00:00:00 benchhost bench[4242]: flood
// message 0000000001 xxx...x" LF. The number sits at a fixed offset, so a receiver's output can
// be checked for completeness and order.
namespace FloodDatagram {

constexpr int Bytes = 120;
// Where the ten digits of the number start in the datagram.
qsizetype sequenceOffset();
QByteArray make(quint64 sequence, int bytes = Bytes);

} // namespace FloodDatagram

// What the system reports of a UDP socket bound to a local port: the bytes waiting in its
// receive queue and the datagrams it dropped for lack of room. Empty when no such socket is open.
struct KernelSocketState
{
    quint64 queuedBytes = 0;
    quint64 drops = 0;
};
std::optional<KernelSocketState> kernelSocketState(quint16 localPort);

// Sends numbered datagrams to 127.0.0.1 at a steady rate from a thread of its own. When the
// flood is over it waits until the receiver's queue is empty and then sends one datagram more:
// reading it hands the receiver the system's final drop count. That datagram is counted in
// sent().
class FloodSender
{
public:
    // Called on the sending thread after every batch, with the count sent so far.
    using Progress = std::function<void(quint64 sent)>;

    FloodSender(quint16 port, double ratePerSecond, double seconds, Progress progress = {});
    ~FloodSender();
    FloodSender(const FloodSender &) = delete;
    FloodSender &operator=(const FloodSender &) = delete;

    bool finished() const { return done.load(std::memory_order_acquire); }
    // The numbered datagrams are all sent; the closing one may still be to come.
    bool flooded() const { return floodSent.load(std::memory_order_acquire); }
    // The count so far; final once finished() holds.
    quint64 sent() const { return count.load(std::memory_order_acquire); }
    // The rate the flood reached, which falls short of the one asked for when the sending
    // thread cannot keep up.
    double achievedRate() const { return reached.load(std::memory_order_acquire); }
    // The longest the sending thread woke up late from its steps: when it and the receiver
    // stall at once, the whole machine did.
    double longestPauseMs() const { return longestPause.load(std::memory_order_acquire); }
    // The CPU time the sending thread took, to tell it apart from the receiver's in the same
    // process. Final once finished() holds.
    double cpuSeconds() const { return ownCpu.load(std::memory_order_acquire); }

private:
    void run();

    quint16 port;
    double rate;
    double seconds;
    Progress progress;
    std::atomic<bool> done{false};
    std::atomic<bool> floodSent{false};
    std::atomic<bool> cancelled{false};
    std::atomic<quint64> count{0};
    std::atomic<double> reached{0};
    std::atomic<double> longestPause{0};
    std::atomic<double> ownCpu{0};
    std::thread thread;
};
