/*
 * Feeds the window numbered datagrams over loopback in rounds and prints the CPU time its thread
 * spends on one. A round is sent in full while the event loop stands still; then the loop runs
 * until the datagrams handled and dropped add up to what was sent so far. Sending and receiving
 * share a thread, so CPU time is taken around the loop alone. At the end the counts go into a
 * Trial, which the receiver's stop takes before the result is printed.
 */
#include "datagrampath.h"

#include "figures.h"
#include "flood.h"
#include "lossfree.h"
#include "processstats.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Small enough that a round fits the receive buffer an ordinary user gets (a datagram of 120
// bytes takes some 830 bytes of it), so that none is dropped.
constexpr int RoundDatagrams = 200;

} // namespace

void datagramPath(WindowReceiver &receiver, const OptionSet &options, int datagrams)
{
    const quint16 port = receiver.start(options);
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);

    Trial trial;
    trial.saved = options.save;
    double cpuSeconds = 0;
    quint64 sent = 0;
    while (sent < quint64(datagrams) && receiver.window.PeerSocket.isOpen()) {
        // The last round takes what is left: 450 datagrams go out as 200, 200 and 50.
        const quint64 round = std::min<quint64>(RoundDatagrams, quint64(datagrams) - sent);
        for (quint64 i = 0; i < round; ++i) {
            const QByteArray datagram = FloodDatagram::make(++sent);
            ::sendto(sender, datagram.constData(), size_t(datagram.size()), 0,
                     reinterpret_cast<const sockaddr *>(&to), sizeof to);
        }
        const double cpuBefore = threadCpuSeconds();
        // Bounded, and generous: under callgrind a datagram takes fifty times as long.
        const QDeadlineTimer bound(60'000);
        QEventLoop loop;
        QTimer check;
        // Polled each millisecond. The counts run over the whole trial, not the round, so they are
        // held against the total sent. A closed socket or the expired bound ends the wait too, so
        // a missing datagram cannot hang the benchmark.
        QObject::connect(&check, &QTimer::timeout, [&] {
            const Tfm_main &window = receiver.window;
            if (window.Received.messages + window.PeerSocket.droppedCount().value_or(0) >= sent ||
                !window.PeerSocket.isOpen() || bound.hasExpired())
                loop.quit();
        });
        check.start(1);
        loop.exec();
        cpuSeconds += threadCpuSeconds() - cpuBefore;
    }
    ::close(sender);
    trial.sent = sent;
    trial.received = receiver.window.Received.messages;
    trial.dropped = receiver.window.PeerSocket.droppedCount().value_or(0);
    trial.stayedOpen = receiver.window.PeerSocket.isOpen();
    receiver.stop(trial);
    // With nothing received the CPU time is divided by 1 rather than 0.
    std::printf("\n%s, %s: %s datagrams sent in rounds of %d, %s handled, %s dropped, %.2f us CPU "
                "per datagram; %s\n",
                DatagramPathTitle.c_str(), options.name, grouped(trial.sent).c_str(),
                RoundDatagrams, grouped(trial.received).c_str(), grouped(trial.dropped).c_str(),
                cpuSeconds * 1e6 / double(std::max<quint64>(1, trial.received)),
                trial.lossFree() ? "log whole and in order" : "INCOMPLETE");
    std::fflush(stdout);
}
