// The soak run: the real window offscreen, every option on and the line limit 500, fed by a
// sender thread at a steady rate on loopback for a long time. Every ten seconds it prints the
// resident memory with the counts, so that a slow leak shows as a rising column; at the end it
// prints the first and last figures and checks that sent = logged + dropped.
//
// Usage: quorvel_soak [seconds (600)] [datagrams per second (2000)]

#include "app/seriell.h"
#include "display/view/memo.h"
#include "flood.h"
#include "processstats.h"

#include <chrono>
#include <cstdio>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using Clock = std::chrono::steady_clock;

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
    // Shown, so that painting runs as it does on a desktop.
    window.show();
    window.ed_localport->setText(QStringLiteral("0"));
    window.bt_listen->click();
    if (window.bt_listen->text() != u"Stop") {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(window.PeerSocket.LocalPort()));
        return 1;
    }

    FloodSender sender(window.PeerSocket.LocalPort().toUShort(), perSecond, seconds);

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
        lastRss = long(statusKiB("VmRSS"));
        if (firstRss < 0)
            firstRss = lastRss;
        mostRss = std::max(mostRss, lastRss);
        std::printf("%8lld %12llu %12u %10u %7lld %12lld %10ld\n", static_cast<long long>(elapsed),
                    static_cast<unsigned long long>(sender.sent()), window.Received.messages,
                    window.PeerSocket.droppedCount().value_or(0),
                    static_cast<long long>(window.mm_ascii->lineCount()),
                    static_cast<long long>(QFileInfo(window.LogFilePath).size()), lastRss);
        std::fflush(stdout);
    };
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, report);
    ticker.start(10000);
    // The sender's last datagram goes out once the window has read everything before it, and
    // hands it the system's final drop count.
    QTimer end;
    QObject::connect(&end, &QTimer::timeout, [&] {
        if (sender.finished() &&
            window.Received.messages + quint64(window.PeerSocket.droppedCount().value_or(0)) >=
                sender.sent()) {
            report();
            app.quit();
        }
    });
    end.start(100);
    app.exec();

    const quint64 received = window.Received.messages;
    const quint64 dropped = window.PeerSocket.droppedCount().value_or(0);
    std::printf("soak: resident memory %ld KB at the first report, %ld KB at the end, %ld KB at "
                "most; sent %llu = received %llu + dropped %llu: %s\n",
                firstRss, lastRss, mostRss, static_cast<unsigned long long>(sender.sent()),
                static_cast<unsigned long long>(received), static_cast<unsigned long long>(dropped),
                sender.sent() == received + dropped ? "yes" : "NO");
    return sender.sent() == received + dropped && window.bt_listen->text() == u"Stop" ? 0 : 1;
}
