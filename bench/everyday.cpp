/*
 * Measures the share of a core that the window, a minimal receiver and a private rsyslog take at
 * the same steady rates, and holds the window's share against targets. At a given rate the window
 * runs on screen, then hidden, then the other two take their turn; a run yields a Share, from
 * which the table, the event rates and the verdicts are made. The window and the minimal receiver
 * share their process with the sender, whose CPU time is therefore subtracted, while rsyslog is a
 * process of its own. The X server started here can be charged to the window as well.
 */
#include "everyday.h"

#include "display/view/memo.h"
#include "figures.h"
#include "flood.h"
#include "lossfree.h"
#include "minimalreceiver.h"
#include "processstats.h"
#include "widgets/frametimer.h"
#include "window/statusbar.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Datagrams per second, a row of the table for each. The window's target gets stricter as they
// rise.
constexpr double Rates[] = {100, 1'000, 10'000};
// How long a receiver may take after the sending ends to handle what is still on its way.
constexpr qint64 TailMs = 5'000;

// What the window's thread was woken for, counted as Qt delivers it.
struct EventCounts
{
    quint64 flushes = 0; // the window's backing store brought to the screen: its frames
    quint64 displayPaints = 0;
    quint64 statusPaints = 0;
    quint64 otherPaints = 0;
    quint64 endpointTimers = 0;  // the endpoint reading again after a rest or a slice
    quint64 frameClockTicks = 0; // the window's clock: the display's and the status bar's frames
    quint64 otherTimers = 0;
    quint64 socketWakes = 0;
};

// Counts for as long as it exists: the filter sits on the application, so it sees the events of
// the window and its child widgets before they do, and the destructor takes it off again. It keeps
// a reference, so the window must outlive it.
class EventCounter : public QObject
{
public:
    explicit EventCounter(const Tfm_main &window) : window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    EventCounts counts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::UpdateRequest:
            // The comparison adds 1 for the window itself and 0 for another receiver of such an
            // event.
            counts.flushes += watched == &window;
            break;
        case QEvent::Paint:
            // A scroll area is painted through its viewport, so the display's paint events arrive
            // there and not at mm_ascii itself.
            if (watched == window.mm_ascii->viewport())
                ++counts.displayPaints;
            else if (watched == window.StatusBar1)
                ++counts.statusPaints;
            else
                ++counts.otherPaints;
            break;
        case QEvent::Timer:
            // The endpoint's is the one plain timer that runs while the sending lasts.
            if (qobject_cast<QTimer *>(watched))
                ++counts.endpointTimers;
            else if (dynamic_cast<FrameClock *>(watched))
                ++counts.frameClockTicks;
            else
                ++counts.otherTimers;
            break;
        case QEvent::SockAct:
            ++counts.socketWakes;
            break;
        default:
            break;
        }
        // False passes the event on to its target; true would swallow it and change the behaviour
        // being measured.
        return false;
    }

private:
    const Tfm_main &window;
};

// CPU time over wall time, for one receiver at one rate; negative when not measured.
struct Share
{
    // The negative start value marks a run that did not take place or has no X server to measure;
    // percent and lost turn it into a dash.
    double cpu = -1;
    double xServer = -1;
    quint64 sent = 0;
    quint64 handled = 0;
    double wall = 0;
    EventCounts events;
};

// Half a second of CPU time in 10 s gives 0.05, shown as 5.0 %. Without any wall time the result
// is the mark for not measured.
double share(double cpuSeconds, double wallSeconds)
{
    return wallSeconds > 0 ? cpuSeconds / wallSeconds : -1;
}

// Lets the event loop run for a while without a timer of the benchmark's own in it.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

enum class Shown { OnScreen, Hidden };

// At a rate of 0 the window listens while nothing arrives. Hidden, the window is unmapped, as a
// minimized one is where a window manager minimizes it.
Share windowAt(WindowReceiver &receiver, const OptionSet &options, double rate,
               const EverydayOptions &everyday, Shown shown = Shown::OnScreen)
{
    receiver.window.setVisible(shown == Shown::OnScreen);
    const quint16 port = receiver.start(options);
    // What the start leaves behind, such as painting the status bar, is not part of the rate.
    settle(300);
    // Gives 0 when no X server is measured or its time cannot be read, so the differences below
    // still work.
    const auto xCpu = [&] {
        return everyday.xServerPid ? processCpuSeconds(everyday.xServerPid).value_or(0) : 0;
    };
    // Both baselines are read after the settling time, so that showing or hiding the window and
    // starting the receiver stay out of the share.
    const double xBefore = xCpu();
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    Share result;
    {
        // Declared before the sender, so it is destroyed after it. Leaving this block joins the
        // sender's thread and ends the counting before the receiver is stopped.
        const EventCounter counter(receiver.window);
        std::optional<FloodSender> sender;
        if (rate > 0)
            sender.emplace(port, rate, everyday.seconds);
        QEventLoop loop;
        // Runs only once the sending is over, so that the window's own wake-ups are measured.
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            // A datagram counts as accounted for whether it was handled or dropped. That the
            // sender has finished is asked first, because its total still grows until then. With
            // 10 s of sending, the wait is given up after 15 s even if some are missing.
            const quint64 accounted = quint64(receiver.window.Received.messages) +
                                      receiver.window.PeerSocket.droppedCount().value_or(0);
            if (!sender || (sender->finished() && accounted >= sender->sent()) ||
                clock.elapsed() > qint64(everyday.seconds * 1000) + TailMs)
                loop.quit();
        });
        // The first check comes 10 ms after the sending time is over, then every 10 ms. With no
        // sender, that first check ends the loop.
        QTimer::singleShot(int(everyday.seconds * 1000), &check, [&] { check.start(10); });
        loop.exec();
        result.wall = double(clock.nsecsElapsed()) / 1e9;
        // The process's time includes the sender's thread, which stores its own CPU time as it
        // ends. It is read here, after the loop, and taken off.
        const double senderCpu = sender ? sender->cpuSeconds() : 0;
        result.cpu = share(processCpuSeconds() - cpuBefore - senderCpu, result.wall);
        if (everyday.xServerPid)
            result.xServer = share(xCpu() - xBefore, result.wall);
        result.sent = sender ? sender->sent() : 0;
        result.events = counter.counts;
    }
    result.handled = receiver.window.Received.messages;
    Trial trial;
    trial.saved = options.save;
    // Fills in the number of lines logged, which is read further down, so the stop must come
    // before that.
    receiver.stop(trial);
    receiver.window.show();
    // With saving on, a datagram counts as handled only if it also reached the log: 1,001 handled
    // but 990 logged gives 990.
    if (options.save)
        result.handled = std::min<quint64>(result.handled, trial.logged);
    return result;
}

// Runs the minimal receiver on the calling thread while the sender's thread feeds it. The
// process's CPU time less the sender's is then the receiver's, as it is for the window.
Share minimalAt(double rate, const EverydayOptions &everyday)
{
    MinimalReceiver receiver;
    const QString logPath = everyday.folder + u"/minimal.txt"_s;
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    Share result;
    {
        FloodSender sender(receiver.port(), rate, everyday.seconds);
        result.handled = receiver.receive(sender, logPath).received;
        // The sender's CPU time and total are final only once it has finished, so both are read
        // after this wait.
        while (!sender.finished())
            QThread::msleep(1);
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        result.cpu = share(processCpuSeconds() - cpuBefore - sender.cpuSeconds(), wall);
        result.sent = sender.sent();
    }
    // Removed so that the next rate starts without the lines of this one.
    QFile::remove(logPath);
    return result;
}

// Binds to port 0, for which the kernel picks an unused port, and reads the choice back. Gives 0
// if either call fails. The socket is closed again, so that the daemon can bind the port itself.
quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0)
        port = ntohs(local.sin_port);
    ::close(fd);
    return port;
}

// An rsyslogd of its own: a configuration in the benchmark's folder that takes UDP on a
// loopback port (imudp) and writes every message to one file (omfile). The system's
// configuration and its running log daemon, if any, are left alone.
class PrivateRsyslog
{
public:
    // Empty when it cannot start, with the reason.
    QString start(const QString &root, const QString &folder)
    {
        const QString daemon = QDir(root).filePath(u"usr/sbin/rsyslogd"_s);
        if (!QFileInfo(daemon).isExecutable())
            return u"no rsyslogd at "_s + daemon;
        QString moduleFolder;
        const QDir lib(QDir(root).filePath(u"usr/lib"_s));
        // Looks through the folders under usr/lib, one of which is named after the architecture,
        // for the one that holds the UDP input module. The daemon gets that folder as its library
        // path, so that an unpacked package runs without being installed.
        for (const QString &arch : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (QFileInfo::exists(lib.filePath(arch + u"/rsyslog/imudp.so"_s))) {
                moduleFolder = lib.filePath(arch + u"/rsyslog"_s);
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(u"LD_LIBRARY_PATH"_s, lib.filePath(arch));
                process.setProcessEnvironment(environment);
            }
        }
        if (moduleFolder.isEmpty())
            return u"no imudp module under "_s + lib.path();

        port = freeLoopbackPort();
        output = folder + u"/rsyslog.txt"_s;
        const QString configuration = folder + u"/rsyslog.conf"_s;
        QFile file(configuration);
        if (!file.open(QIODevice::WriteOnly))
            return u"cannot write "_s + configuration;
        // The placeholders are filled by number, not by place in the text: folder, port, output
        // file, buffer size. The daemon asks for the same receive buffer as the window's endpoint,
        // so that neither has an advantage in bursts.
        file.write(u"global(workDirectory=\"%1\")\n"
                   "module(load=\"imudp\")\n"
                   "input(type=\"imudp\" address=\"127.0.0.1\" port=\"%2\" rcvbufSize=\"%4\")\n"
                   "action(type=\"omfile\" file=\"%3\")\n"_s.arg(folder)
                       .arg(port)
                       .arg(output)
                       .arg(UdpEndpoint::ReceiveBufferBytes)
                       .toUtf8());
        file.close();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With -n the daemon stays in the foreground, so the process id known here is the daemon's
        // own and its CPU time can be read by it. The process id file and the module folder are
        // given too, so that the system's own are not used.
        process.start(daemon, {u"-n"_s, u"-f"_s, configuration, u"-i"_s,
                               folder + u"/rsyslogd.pid"_s, u"-M"_s, moduleFolder});
        if (!process.waitForStarted())
            return u"rsyslogd did not start: "_s + process.errorString();
        QElapsedTimer clock;
        clock.start();
        // A started process does not yet listen. Datagrams sent before its socket shows up in the
        // kernel's table would be lost, so this waits for it, 10 s at most.
        while (!kernelSocketState(port) && clock.elapsed() < 10'000 &&
               process.state() == QProcess::Running)
            QThread::msleep(10);
        if (!kernelSocketState(port))
            return u"rsyslogd did not listen on its port"_s;
        return {};
    }

    // Asks the daemon to end and kills it if it has not done so within 5 s. The last wait collects
    // the process; a daemon that was not started is passed over.
    ~PrivateRsyslog()
    {
        if (process.state() == QProcess::Running) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished();
        }
    }

    // One daemon and one file serve all rates, so both lines and CPU time are taken as
    // differences. After 10 s at 100 a second the file can hold 1,001 lines, counting the sender's
    // closing datagram, and the next rate counts from there. The sender's CPU time is not in the
    // daemon's and needs no subtracting.
    Share at(double rate, double seconds)
    {
        const quint64 linesBefore = lines();
        const double cpuBefore = processCpuSeconds(process.processId()).value_or(0);
        QElapsedTimer clock;
        clock.start();
        Share result;
        {
            FloodSender sender(port, rate, seconds);
            while (!sender.finished())
                QThread::msleep(10);
            result.sent = sender.sent();
        }
        // The file is written a batch at a time, a little after the datagrams are read.
        const qint64 tailEnd = clock.elapsed() + TailMs;
        // The condition counts the lines anew on each pass, so handled holds the latest count
        // whether the loop ends by reaching the total or by running out of time.
        while ((result.handled = lines() - linesBefore) < result.sent && clock.elapsed() < tailEnd)
            QThread::msleep(10);
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        result.cpu = share(processCpuSeconds(process.processId()).value_or(0) - cpuBefore, wall);
        return result;
    }

private:
    // Counts line feeds over the whole file; a file that cannot be opened, such as one not created
    // yet, counts as empty.
    quint64 lines() const
    {
        QFile file(output);
        return file.open(QIODevice::ReadOnly) ? quint64(file.readAll().count('\n')) : 0;
    }

    QProcess process;
    quint16 port = 0;
    QString output;
};

// 0.123 becomes "12.3 %"; a negative value, meaning not measured, becomes a dash.
std::string percent(double value)
{
    if (value < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", value * 100);
    return text;
}

// The smaller of the two is subtracted because the counts are unsigned: more handled than sent
// gives 0 instead of wrapping round to a huge number.
std::string lost(const Share &s)
{
    return s.cpu < 0 ? "-" : grouped(s.sent - std::min(s.sent, s.handled));
}

// A ratio of 0 stands for one that could not be formed and is shown as a dash.
std::string ratioText(double ratio)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ratio);
    return ratio > 0 ? text : "-";
}

// Needs a run that was measured, as the wall time of a default Share is 0.
double perSecond(quint64 count, const Share &s)
{
    return double(count) / s.wall;
}

} // namespace

void everydayRates(WindowReceiver &window, const OptionSet &options,
                   const EverydayOptions &everyday)
{
    std::printf("\n%s: %s, datagrams of %d bytes at a steady rate, %.0f s at each rate; CPU as "
                "a share of one core (receivers' threads only, the sender's left out)\n",
                EverydayTitle, options.name, FloodDatagram::Bytes, everyday.seconds);
    PrivateRsyslog rsyslog;
    // A failure here costs only the rsyslog column: the rest runs as usual, and the default Share
    // used in its place prints as dashes.
    const QString rsyslogProblem = rsyslog.start(everyday.rsyslogRoot, everyday.folder);
    if (!rsyslogProblem.isEmpty())
        std::printf("  rsyslog left out: %s\n", qPrintable(rsyslogProblem));

    // Targets for the window with its X server, as a multiple of the minimal receiver.
    const auto shownTarget = [](double rate) {
        // 100 a second may cost 3 times the minimal receiver, 1,000 twice and 10,000 one and a
        // half times.
        return rate < 1'000 ? 3.0 : rate < 10'000 ? 2.0 : 1.5;
    };
    constexpr double HiddenTarget = 1.3;
    std::printf("  %8s | %7s %7s %7s %6s | %7s %7s %7s %6s | %7s %7s | %s\n", "rate", "window", "X",
                "both", "ratio", "hidden", "X", "both", "ratio", "minimal", "rsyslog",
                "lost (shown, hidden, minimal, rsyslog)");
    // Collected while the rates run and printed after the table, so that its rows stay together.
    std::vector<std::string> verdicts;
    std::vector<std::string> eventLines;
    for (const double rate : Rates) {
        const Share ofWindow = windowAt(window, options, rate, everyday);
        const Share ofHidden = windowAt(window, options, rate, everyday, Shown::Hidden);
        const Share ofMinimal = minimalAt(rate, everyday);
        const Share ofRsyslog =
            rsyslogProblem.isEmpty() ? rsyslog.at(rate, everyday.seconds) : Share{};
        // Without an X server its share is -1, which must not lower the sum, so it counts as 0.
        const auto withX = [](const Share &s) { return s.cpu + std::max(0.0, s.xServer); };
        const auto ratioOf = [&](const Share &s) {
            // A window at 5 % with its X server at 2 % against a minimal receiver at 4 % gives
            // 1.75: within the target at 1,000 a second, over it at 10,000. Without a usable
            // minimal share the ratio is 0.
            return ofMinimal.cpu > 0 ? withX(s) / ofMinimal.cpu : 0;
        };
        const double shownRatio = ratioOf(ofWindow);
        const double hiddenRatio = ratioOf(ofHidden);
        std::printf("  %6s/s | %7s %7s %7s %6s | %7s %7s %7s %6s | %7s %7s | %s, %s, %s, %s\n",
                    grouped(quint64(rate)).c_str(), percent(ofWindow.cpu).c_str(),
                    percent(ofWindow.xServer).c_str(), percent(withX(ofWindow)).c_str(),
                    ratioText(shownRatio).c_str(), percent(ofHidden.cpu).c_str(),
                    percent(ofHidden.xServer).c_str(), percent(withX(ofHidden)).c_str(),
                    ratioText(hiddenRatio).c_str(), percent(ofMinimal.cpu).c_str(),
                    percent(ofRsyslog.cpu).c_str(), lost(ofWindow).c_str(), lost(ofHidden).c_str(),
                    lost(ofMinimal).c_str(), lost(ofRsyslog).c_str());
        // Shows a row as soon as it is measured, also when the output goes to a pipe or a file.
        std::fflush(stdout);
        // A ratio of 0 was not measured and counts as missed, although it lies below the target.
        char line[200];
        std::snprintf(line, sizeof line,
                      "  at %s/s: window with its X server <= %.1f x minimal: %s; hidden <= %.1f "
                      "x: %s",
                      grouped(quint64(rate)).c_str(), shownTarget(rate),
                      verdict(shownRatio > 0 && shownRatio <= shownTarget(rate)), HiddenTarget,
                      verdict(hiddenRatio > 0 && hiddenRatio <= HiddenTarget));
        verdicts.push_back(line);
        for (const auto &[name, of] : {std::pair{"shown", &ofWindow}, {"hidden", &ofHidden}}) {
            const EventCounts &e = of->events;
            char events[300];
            std::snprintf(events, sizeof events,
                          "  %6s/s %-6s: %5.1f frames; paints %5.1f, %5.1f, %5.1f; wake-ups: "
                          "%6.1f socket, %6.1f endpoint timer, %5.1f frame clock, %4.1f other "
                          "timers",
                          grouped(quint64(rate)).c_str(), name, perSecond(e.flushes, *of),
                          perSecond(e.displayPaints, *of), perSecond(e.statusPaints, *of),
                          perSecond(e.otherPaints, *of), perSecond(e.socketWakes, *of),
                          perSecond(e.endpointTimers, *of), perSecond(e.frameClockTicks, *of),
                          perSecond(e.otherTimers, *of));
            eventLines.push_back(events);
        }
    }
    // A rate of 0 creates no sender, so what remains is what the window costs while it merely
    // listens.
    const Share idle = windowAt(window, options, 0, everyday);
    std::printf("  idle, listening with nothing arriving: window %s, X server %s; %.1f timer "
                "events/s, %.1f flushes/s\n",
                percent(idle.cpu).c_str(), percent(idle.xServer).c_str(),
                perSecond(idle.events.frameClockTicks + idle.events.otherTimers +
                              idle.events.endpointTimers,
                          idle),
                perSecond(idle.events.flushes, idle));
    std::printf("  load %s at the end\n", loadAverage().c_str());
    std::printf("  per second, the window's frames (flushes to the screen); paints of the display, "
                "the status bar and other widgets; and what woke its thread\n");
    for (const std::string &line : eventLines)
        std::printf("%s\n", line.c_str());
    for (const std::string &line : verdicts)
        std::printf("%s\n", line.c_str());
}

// Only a positive id may be passed on: kill with 0 would signal the benchmark's own process group.
// The wait collects the ended server, so that no zombie remains.
XServer::~XServer()
{
    if (serverPid > 0) {
        ::kill(pid_t(serverPid), SIGTERM);
        ::waitpid(pid_t(serverPid), nullptr, 0);
    }
}

// Must run before the application object is created, since that reads the display and the platform
// plugin from the environment set here. On failure it reports false and leaves the environment as
// it was.
bool XServer::start()
{
    // The server names the display it chose on this pipe once it takes clients.
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    // The server inherits the pipe's writing end under the same number and is told that number as
    // text.
    const std::string fd = std::to_string(ready[1]);
    const char *arguments[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                               "1280x1024x24", "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child has no use for the reading end, and its error output is discarded.
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr,
                                    const_cast<char *const *>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (failed != 0) {
        ::close(ready[0]);
        std::fprintf(stderr, "cannot start Xvfb: %s\n", std::strerror(failed));
        return false;
    }
    // Kept before the display is known, so that the destructor ends the server even if the steps
    // below fail.
    serverPid = pid;
    std::string display;
    char c = 0;
    // Reads up to the line feed, waiting at most 10 s for each byte. The writing end was closed on
    // this side, so a server that exits early ends the reading at once. An answer of "99" and a
    // line feed becomes display ":99".
    pollfd waiting{ready[0], POLLIN, 0};
    while (::poll(&waiting, 1, 10'000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n')
        display += c;
    ::close(ready[0]);
    if (display.empty()) {
        std::fprintf(stderr, "Xvfb named no display\n");
        return false;
    }
    qputenv("DISPLAY", QByteArray(":") + display.c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}
