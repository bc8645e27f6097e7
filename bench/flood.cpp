/*
 * Sends numbered datagrams over loopback at a set rate from a thread of its own, and reads a
 * socket's queue and drop count from the kernel's table. The thread starts with the sender object,
 * sends what is due by the clock, waits for the receiver's queue to empty and sends one closing
 * datagram. Its results go out through atomics, with the mark for done stored last. Destroying the
 * object cancels the sending and joins the thread.
 */
#include "flood.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <pthread.h>
#include <QFile>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace FloodDatagram {

namespace {
constexpr char Head[] = "<13>Jan  1 00:00:00 benchhost bench[4242]: flood message ";
constexpr int Digits = 10;
} // namespace

qsizetype sequenceOffset()
{
    return qsizetype(sizeof Head - 1);
}

// With 120 bytes, the head's 57, ten digits and a space make 68; 51 fillers and the line feed
// complete it. A size below 69 gives 69, as head and number are not cut.
QByteArray make(quint64 sequence, int bytes)
{
    QByteArray datagram(Head);
    datagram.append(QByteArray::number(sequence).rightJustified(Digits, '0'));
    datagram.append(' ');
    datagram.append(std::max<qsizetype>(0, bytes - 1 - datagram.size()), 'x');
    datagram.append('\n');
    return datagram;
}

} // namespace FloodDatagram

std::optional<KernelSocketState> kernelSocketState(quint16 localPort)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    table.readLine(); // column titles
    char line[512];
    while (table.readLine(line, sizeof line) > 0) {
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ref pointer drops
        unsigned port = 0;
        unsigned long long queued = 0, drops = 0;
        // Addresses, ports and queue sizes are hexadecimal: 0202 is port 514. Skipped fields do
        // not count towards the result, so 3 means that port, queue and drops were all read.
        if (std::sscanf(line,
                        " %*u: %*8X:%4X %*8X:%*4X %*2X %*8X:%llX %*2X:%*8X %*8X %*u %*d %*u %*d "
                        "%*X %llu",
                        &port, &queued, &drops) == 3 &&
            port == localPort)
            return KernelSocketState{queued, drops};
    }
    return std::nullopt;
}

// The thread may run before the constructor ends and reads the other members at once, so the class
// must declare them ahead of it.
FloodSender::FloodSender(quint16 port, double ratePerSecond, double seconds, Progress progress)
    : port(port), rate(ratePerSecond), seconds(seconds), progress(std::move(progress)),
      thread([this] { run(); })
{
}

FloodSender::~FloodSender()
{
    cancelled = true;
    thread.join();
}

void FloodSender::run()
{
    using Clock = std::chrono::steady_clock;
    constexpr int Batch = 64;
    pthread_setname_np(pthread_self(), "flood sender");

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);

    std::array<QByteArray, Batch> datagrams;
    std::array<iovec, Batch> pieces{};
    std::array<mmsghdr, Batch> messages{};
    for (int i = 0; i < Batch; ++i) {
        datagrams[i] = FloodDatagram::make(0);
        pieces[i] = {datagrams[i].data(), size_t(datagrams[i].size())};
        messages[i].msg_hdr.msg_name = &to;
        messages[i].msg_hdr.msg_namelen = sizeof to;
        messages[i].msg_hdr.msg_iov = &pieces[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    const qsizetype offset = FloodDatagram::sequenceOffset();
    // Overwrites the ten digits in place, last one first, so the prepared buffers and the pointers
    // to them stay valid throughout.
    auto number = [&](QByteArray &datagram, quint64 sequence) {
        char *digit = datagram.data() + offset + 9;
        for (int i = 0; i < 10; ++i, sequence /= 10)
            *digit-- = char('0' + sequence % 10);
    };

    const quint64 total = quint64(std::llround(rate * seconds));
    quint64 sent = 0;
    const Clock::time_point start = Clock::now();
    while (sent < total && !cancelled) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // What is due follows from the time since the start, not from the last step, so a late
        // wake-up is made up for: at 10,000 a second, 2 ms make 20 due, and after a pause the
        // backlog goes out in batches of up to 64.
        const quint64 due = std::min(total, quint64(rate * elapsed));
        while (sent < due) {
            const int batch = int(std::min<quint64>(Batch, due - sent));
            for (int i = 0; i < batch; ++i)
                number(datagrams[i], sent + 1 + quint64(i));
            const int accepted = ::sendmmsg(fd, messages.data(), unsigned(batch), 0);
            if (accepted <= 0) {
                if (errno == EINTR || errno == ENOBUFS || errno == EAGAIN)
                    continue;
                std::fprintf(stderr, "sending failed: %s\n", std::strerror(errno));
                cancelled = true;
                break;
            }
            // The kernel may take part of a batch. If it takes 40 of 64, the next batch is
            // numbered from 41 again, which leaves no gap.
            sent += quint64(accepted);
            count.store(sent, std::memory_order_release);
            if (progress)
                progress(sent);
        }
        // Pace in steps of a millisecond, or till the next datagram is due at slower rates, so
        // that the sender wakes no more often than it must; how late the thread wakes up tells
        // how long the machine kept it from running.
        const Clock::time_point next =
            start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(double(sent + 1) / rate));
        const Clock::time_point wake = std::max(next, Clock::now() + std::chrono::milliseconds(1));
        std::this_thread::sleep_until(wake);
        const double late = std::chrono::duration<double, std::milli>(Clock::now() - wake).count();
        longestPause = std::max(longestPause.load(), late);
    }
    const double sending = std::chrono::duration<double>(Clock::now() - start).count();
    reached = sending > 0 ? double(sent) / sending : 0;
    floodSent.store(true, std::memory_order_release);

    // The receiver learns of drops only with a datagram it reads after them.
    const Clock::time_point waitEnd = Clock::now() + std::chrono::minutes(2);
    // Waits up to two minutes for the receive queue to empty, so that the closing datagram finds
    // room. It also stops when the port is no longer in the table.
    while (!cancelled && Clock::now() < waitEnd) {
        const std::optional<KernelSocketState> state = kernelSocketState(port);
        if (!state || state->queuedBytes == 0)
            break;
        usleep(5000);
    }
    // Goes beyond the planned total, so 1,000 datagrams end as 1,001 sent.
    number(datagrams[0], sent + 1);
    if (::sendto(fd, datagrams[0].constData(), size_t(datagrams[0].size()), 0,
                 reinterpret_cast<const sockaddr *>(&to), sizeof to) == datagrams[0].size())
        ++sent;
    ::close(fd);
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    ownCpu.store(double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9, std::memory_order_release);
    count.store(sent, std::memory_order_release);
    // Stored after the CPU time and the final count, so that a thread that acquires this mark
    // finds both complete.
    done.store(true, std::memory_order_release);
}
