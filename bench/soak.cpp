// The soak run: the real window offscreen, every option on and the line limit 500, fed by a
// sender thread at a steady rate on loopback for a long time. Every ten seconds it prints the
// resident memory with the counts, so that a slow leak shows as a rising column; at the end it
// prints the first and last figures and checks that sent = logged + dropped.
//
// Usage: quorvel_soak [seconds (600)] [datagrams per second (2000)]

#include "memo.h"
#include "seriell.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Resident memory of this process in kilobytes, as the system reports it.
long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

QByteArray soakDatagram(quint64 sequence)
{
    return "<13>Dec 15 12:00:00 soakhost soak[4242]: steady message " +
           QByteArray::number(sequence).rightJustified(9, '0') + " of a long run\n";
}

// Sends at the given rate until told to stop, in slices of 10 ms so the rate stays even.
void sendSteadily(quint16 port, int perSecond, const std::atomic<bool> &stop,
                  std::atomic<quint64> &sent)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto slice = std::chrono::milliseconds(10);
    const int perSlice = std::max(1, perSecond / 100);
    quint64 sequence = 0;
    for (auto next = Clock::now(); !stop; next += slice) {
        for (int i = 0; i < perSlice; ++i) {
            const QByteArray datagram = soakDatagram(sequence++);
            if (::sendto(fd, datagram.constData(), size_t(datagram.size()), 0,
                         reinterpret_cast<sockaddr *>(&to), sizeof to) == datagram.size())
                sent.fetch_add(1);
        }
        std::this_thread::sleep_until(next + slice);
    }
    ::close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int seconds = arguments.size() > 1 ? arguments.at(1).toInt() : 600;
    const int perSecond = arguments.size() > 2 ? arguments.at(2).toInt() : 2000;
    if (seconds <= 0 || perSecond <= 0) {
        std::fprintf(stderr, "usage: quorvel_soak [seconds] [datagrams per second]\n");
        return 2;
    }

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    Tfm_main window(
        StartInfo{folder.filePath(QStringLiteral("Quorvel")), {}, [](const QString &message) {
                      std::fprintf(stderr, "error report: %s\n", qPrintable(message));
                  }});
    window.ed_localport->setText(QStringLiteral("0"));
    window.bt_listen->click();
    if (window.bt_listen->text() != u"Stop") {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(window.PeerSocket.LocalPort()));
        return 1;
    }

    std::atomic<bool> stop{false};
    std::atomic<quint64> sent{0};
    std::thread sender(sendSteadily, window.PeerSocket.LocalPort().toUShort(), perSecond,
                       std::cref(stop), std::ref(sent));

    std::printf("soak: %d s at %d datagrams/s, every option on, line limit %s\n", seconds,
                perSecond, qPrintable(window.ed_autoclear->text()));
    std::printf("%8s %12s %12s %10s %7s %12s %10s\n", "time s", "sent", "received", "dropped",
                "lines", "log bytes", "rss KB");
    const auto started = Clock::now();
    long firstRss = -1;
    long lastRss = -1;
    long mostRss = 0;
    auto report = [&] {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count();
        lastRss = residentKilobytes();
        if (firstRss < 0)
            firstRss = lastRss;
        mostRss = std::max(mostRss, lastRss);
        std::printf("%8lld %12llu %12u %10u %7lld %12lld %10ld\n", static_cast<long long>(elapsed),
                    static_cast<unsigned long long>(sent.load()), window.Received.messages,
                    window.PeerSocket.droppedCount(),
                    static_cast<long long>(window.mm_ascii->lineCount()),
                    static_cast<long long>(QFileInfo(window.LogFilePath).size()), lastRss);
        std::fflush(stdout);
    };
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, report);
    ticker.start(10000);
    QTimer::singleShot(seconds * 1000, [&] {
        stop = true;
        sender.join();
        // Let what is still queued arrive before the last figures.
        QTimer::singleShot(1000, [&] {
            report();
            app.quit();
        });
    });
    app.exec();

    const quint64 received = window.Received.messages;
    const quint64 dropped = window.PeerSocket.droppedCount();
    std::printf("soak: resident memory %ld KB at the first report, %ld KB at the end, %ld KB at "
                "most; sent %llu = received %llu + dropped %llu: %s\n",
                firstRss, lastRss, mostRss, static_cast<unsigned long long>(sent.load()),
                static_cast<unsigned long long>(received), static_cast<unsigned long long>(dropped),
                sent == received + dropped ? "yes" : "NO");
    return sent == received + dropped && window.bt_listen->text() == u"Stop" ? 0 : 1;
}
