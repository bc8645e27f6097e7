// Floods the receiver on loopback and prints how much it takes: the highest rate it sustains
// without loss for each option set, beside a minimal receiver with the same socket buffer; the
// CPU per message, peak memory, the longest event-loop stall, and the display's cost per line.

#include "checkbox.h"
#include "flood.h"
#include "memo.h"
#include "minimalreceiver.h"
#include "seriell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <time.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Options
{
    bool quick = false;
    double trialSeconds = 10;
    int trials = 6;
    QString folder;
};

// 12345678 -> "12,345,678"
std::string grouped(quint64 value)
{
    std::string digits = std::to_string(value);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), 1, ',');
    return digits;
}

std::string loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? (fields[0] + ' ' + fields[1] + ' ' + fields[2]).toStdString() : "?";
}

// A field of /proc/self/status in KiB, such as "VmHWM" or "VmRSS".
qint64 statusKiB(const char *field)
{
    QFile file(u"/proc/self/status"_s);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// From here on VmHWM reports the peak since now.
void resetPeakMemory()
{
    QFile file(u"/proc/self/clear_refs"_s);
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

quint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The longest gap between two turns of the event loop, seen by a timer that wants to run
// every millisecond, and how much of it the thread spent on the CPU: a gap spent mostly off
// it was a wait (for the CPU, taken by other processes, or for the disk), not work.
class StallMeter
{
public:
    StallMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNanoseconds();
            if (now - last > longest) {
                longest = now - last;
                longestCpu = cpu - lastCpu;
            }
            last = now;
            lastCpu = cpu;
        });
        lastCpu = threadCpuNanoseconds();
        clock.start();
        timer.start();
    }
    double longestMs() const { return double(longest) / 1e6; }
    double longestCpuMs() const { return double(longestCpu) / 1e6; }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 lastCpu = 0;
    qint64 longest = 0;
    qint64 longestCpu = 0;
};

struct Trial
{
    double askedRate = 0;
    double rate = 0; // what the sender reached
    quint64 sent = 0;
    quint64 received = 0;
    quint64 logged = 0;
    bool saved = true;
    bool inOrder = true;
    quint64 dropped = 0;     // the receiver's own count, from the socket
    quint64 systemDrops = 0; // the same count read from the system's socket table
    bool stayedOpen = true;
    double seconds = 0; // from the first datagram sent to the last one handled
    double cpuPerMessageUs = 0;
    double longestStallMs = -1;
    double longestStallCpuMs = 0;
    double senderPauseMs = 0;
    qint64 peakKiB = 0;

    bool balanced() const
    {
        return sent == received + dropped && (!saved || logged == received) && inOrder &&
               stayedOpen;
    }
    bool lossFree() const { return balanced() && dropped == 0; }
};

void printTrial(const char *label, const Trial &t)
{
    std::printf("  %-6s %9s/s %5.1f s: sent %s, %s %s, dropped %s (system %s), %.1f us CPU/msg",
                label, grouped(quint64(t.rate)).c_str(), t.seconds, grouped(t.sent).c_str(),
                t.saved ? "logged" : "counted", grouped(t.saved ? t.logged : t.received).c_str(),
                grouped(t.dropped).c_str(), grouped(t.systemDrops).c_str(), t.cpuPerMessageUs);
    if (t.longestStallMs >= 0)
        std::printf(", stall %.1f ms (CPU %.1f; sender held up %.1f)", t.longestStallMs,
                    t.longestStallCpuMs, t.senderPauseMs);
    std::printf(", peak %lld MiB: %s%s\n", t.peakKiB / 1024,
                !t.balanced() ? "UNBALANCED" : (t.lossFree() ? "loss-free" : "lossy"),
                t.rate < 0.98 * t.askedRate ? " (sender fell short)" : "");
    std::fflush(stdout);
}

// Counts the messages in a session log and checks that their numbers rise one by one.
void checkLog(const QString &path, Trial &trial)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The priority part "<13>" is not saved.
    const qsizetype offset = FloodDatagram::sequenceOffset() - 4;
    quint64 previous = 0;
    char line[1024];
    qint64 length;
    while ((length = file.readLine(line, sizeof line)) > 0) {
        if (length <= 2)
            continue;
        ++trial.logged;
        const quint64 number =
            length > offset + 10 ? QByteArrayView(line + offset, 10).toULongLong() : 0;
        trial.inOrder = trial.inOrder && number > previous;
        previous = number;
    }
}

struct OptionSet
{
    const char *name;
    bool autoclear;
    bool save;
    bool addLf;
};

// The real window, offscreen, with a temporary folder as its program folder.
class WindowReceiver
{
public:
    explicit WindowReceiver(const QString &folder)
        : window(StartInfo{folder + u"/Quorvel"_s, {}, [](const QString &message) {
                               std::printf("window reports: %s\n", qPrintable(message));
                           }})
    {
        window.show();
    }

    Trial run(const OptionSet &options, double rate, double seconds, bool backlog = false)
    {
        window.cb_autoclear->setChecked(options.autoclear);
        window.ed_autoclear->setText(u"500"_s);
        window.cb_save->setChecked(options.save);
        window.cb_addlf->setChecked(options.addLf);
        window.ed_localport->setText(u"0"_s);
        resetPeakMemory();
        window.bt_listenClick();
        const quint16 port = window.PeerSocket.LocalPort().toUShort();
        grantedBuffer = window.PeerSocket.receiveBufferSize();

        Trial trial;
        trial.askedRate = rate;
        trial.saved = options.save;
        std::optional<FloodSender> backlogSender;
        if (backlog) {
            backlogSender.emplace(port, rate, seconds);
            while (!backlogSender->flooded())
                QThread::msleep(1);
        }
        StallMeter stalls;
        const double cpuBefore = threadCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        {
            std::optional<FloodSender> flood;
            FloodSender &sender = backlog ? *backlogSender : flood.emplace(port, rate, seconds);
            QEventLoop loop;
            QTimer check;
            quint32 lastCount = 0;
            qint64 lastProgress = 0;
            QObject::connect(&check, &QTimer::timeout, [&] {
                const quint32 count = window.Received.messages;
                if (count != lastCount) {
                    lastCount = count;
                    lastProgress = clock.nsecsElapsed();
                }
                const bool done = sender.finished() &&
                                  (count + window.PeerSocket.droppedCount() >= sender.sent() ||
                                   clock.nsecsElapsed() - lastProgress > 3'000'000'000);
                if (done || !window.PeerSocket.isOpen())
                    loop.quit();
            });
            check.start(1);
            loop.exec();
            while (!sender.finished())
                QThread::msleep(1);
            trial.sent = sender.sent();
            trial.rate = sender.achievedRate();
            trial.senderPauseMs = sender.longestPauseMs();
            // Up to the last datagram handled, leaving out the wait for the closing one.
            trial.seconds = double(lastProgress) / 1e9;
        }
        trial.peakKiB = statusKiB("VmHWM");
        trial.received = window.Received.messages;
        trial.cpuPerMessageUs =
            (threadCpuSeconds() - cpuBefore) * 1e6 / double(std::max<quint64>(1, trial.received));
        trial.longestStallMs = stalls.longestMs();
        trial.longestStallCpuMs = stalls.longestCpuMs();
        trial.dropped = window.PeerSocket.droppedCount();
        trial.systemDrops = kernelSocketState(port).value_or(KernelSocketState{}).drops;
        trial.stayedOpen = window.PeerSocket.isOpen();
        if (window.bt_listen->text() == u"Stop")
            window.bt_listenClick();
        if (options.save) {
            checkLog(window.LogFilePath, trial);
            QFile::remove(window.LogFilePath);
        }
        window.bt_clearClick();
        return trial;
    }

    int grantedBuffer = 0;

private:
    Tfm_main window;
};

// A socket of its own for every trial, as the window opens one at every start, so that the
// drop count starts at 0.
Trial runMinimal(const QString &folder, double rate, double seconds, bool backlog,
                 int &grantedBuffer)
{
    MinimalReceiver receiver;
    grantedBuffer = receiver.receiveBufferSize();
    const QString logPath = folder + u"/minimal.txt"_s;
    Trial trial;
    trial.askedRate = rate;
    resetPeakMemory();
    const double cpuBefore = threadCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    MinimalReceiver::Result result;
    {
        FloodSender sender(receiver.port(), rate, seconds);
        while (backlog && !sender.flooded())
            QThread::msleep(1);
        clock.start();
        result = receiver.receive(sender, logPath);
        while (!sender.finished())
            QThread::msleep(1);
        trial.sent = sender.sent();
        trial.rate = sender.achievedRate();
    }
    trial.seconds = result.lastArrivalSeconds;
    trial.peakKiB = statusKiB("VmHWM");
    trial.received = result.received;
    trial.dropped = result.dropped;
    trial.systemDrops = kernelSocketState(receiver.port()).value_or(KernelSocketState{}).drops;
    trial.cpuPerMessageUs =
        (threadCpuSeconds() - cpuBefore) * 1e6 / double(std::max<quint64>(1, trial.received));
    checkLog(logPath, trial);
    // The minimal receiver saves the datagram whole, priority part included; count, not order.
    trial.inOrder = true;
    QFile::remove(logPath);
    return trial;
}

struct Finding
{
    std::string name;
    Trial best; // the fastest loss-free trial; rate 0 when there was none
    double peakKiB = 0;
    bool allBalanced = true;
};

// Estimates what the receiver handles per second from how fast it works off a backlog that
// waits in its socket, then narrows the highest loss-free rate down in a few trials.
Finding
findLossFreeRate(const std::string &name, const Options &options,
                 const std::function<Trial(double rate, double seconds, bool backlog)> &runTrial)
{
    std::printf("\n%s\n", name.c_str());
    Finding finding{name, {}, 0, true};
    auto note = [&](const char *label, const Trial &trial) {
        printTrial(label, trial);
        finding.allBalanced = finding.allBalanced && trial.balanced();
        finding.peakKiB = std::max(finding.peakKiB, double(trial.peakKiB));
    };

    // Fits the socket's buffer with room to spare (a datagram of 120 bytes takes some 830 bytes
    // of it), and is long enough that the first turn after the start weighs little.
    constexpr double Backlog = 15'000;
    Trial probe = runTrial(Backlog * 1000, 0.001, true);
    const double capacity = double(probe.received) / std::max(probe.seconds, 1e-3);
    probe.rate = probe.askedRate = capacity;
    note("drain", probe);

    double lo = 0;
    double hi = 0;
    // A sender on the other core slows the receiver down somewhat.
    double rate = std::max(1000.0, 0.9 * capacity);
    for (int i = 0; i < options.trials; ++i) {
        rate = std::round(rate / 100) * 100;
        const Trial trial = runTrial(rate, options.trialSeconds, false);
        note("trial", trial);
        // A sender that fell short tried the rate it reached.
        const double tried = std::min(trial.askedRate, trial.rate);
        if (trial.lossFree()) {
            if (tried > finding.best.rate) {
                finding.best = trial;
                finding.best.rate = tried;
            }
            lo = std::max(lo, tried);
            if (trial.rate < 0.98 * trial.askedRate)
                break; // the sender is the limit
        } else {
            hi = hi == 0 ? tried : std::min(hi, tried);
        }
        if (hi == 0)
            rate = lo * 1.15;
        else if (lo == 0)
            rate = hi * 0.87;
        else if (hi / lo < 1.03)
            break;
        else
            rate = std::sqrt(lo * hi);
    }
    return finding;
}

struct DisplayFigures
{
    double microsecondsPerLine = 0;
    double heapBytesPerLine = 0;
    double rssBytesPerLine = 0;
    qsizetype lineCount = 0;
};

// Adds a million lines of 100 bytes to the real display shown at the window's size, letting the
// event loop run (scroll bars, painting) as it would between slices of a flood.
DisplayFigures measureDisplay(int lines, int lineBytes)
{
    Memo memo;
    memo.resize(686, 419);
    memo.show();
    QCoreApplication::processEvents();

    QByteArray line = FloodDatagram::make(0, lineBytes + 5).mid(4);
    line.chop(1);
    const qsizetype offset = FloodDatagram::sequenceOffset() - 4;
    malloc_trim(0);
    const quint64 heapBefore = heapInUse();
    const qint64 rssBefore = statusKiB("VmRSS");
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= lines; ++i) {
        quint64 number = quint64(i);
        for (int d = 9; d >= 0; --d, number /= 10)
            line[offset + d] = char('0' + number % 10);
        memo.addLine(line);
        if (i % 256 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;

    DisplayFigures figures;
    figures.microsecondsPerLine = seconds * 1e6 / lines;
    figures.heapBytesPerLine = double(heapInUse() - heapBefore) / lines;
    figures.rssBytesPerLine = double(statusKiB("VmRSS") - rssBefore) * 1024 / lines;
    figures.lineCount = memo.lineCount();
    return figures;
}

std::string filesystemOf(const QString &folder)
{
    struct statfs info
    {
    };
    if (statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return "?";
    switch (info.f_type) {
    case 0xEF53:
        return "ext4";
    case 0x01021994:
        return "tmpfs";
    case 0x9123683E:
        return "btrfs";
    case 0x58465342:
        return "xfs";
    case 0x794C7630:
        return "overlayfs";
    default:
        return "other";
    }
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Floods the receiver on loopback and prints its loss-free rates and costs."_s);
    parser.addHelpOption();
    const QCommandLineOption quick(u"quick"_s, u"A short smoke run: trials of one second."_s);
    const QCommandLineOption seconds(u"seconds"_s, u"Seconds of sending per trial (10)."_s,
                                     u"seconds"_s);
    const QCommandLineOption trials(u"trials"_s, u"Trials per receiver after the drain (6)."_s,
                                    u"count"_s);
    const QCommandLineOption folder(
        u"dir"_s, u"Folder for the log files (a new temporary folder)."_s, u"folder"_s);
    const QCommandLineOption onlyOption(
        u"only"_s, u"Runs only the parts whose title holds this text, such as \"save off\"."_s,
        u"text"_s);
    parser.addOptions({quick, seconds, trials, folder, onlyOption});
    parser.process(application);

    Options options;
    if (parser.isSet(quick)) {
        options = {true, 1, 3, {}};
    }
    if (parser.isSet(seconds))
        options.trialSeconds = parser.value(seconds).toDouble();
    if (parser.isSet(trials))
        options.trials = parser.value(trials).toInt();
    QTemporaryDir temporary(parser.isSet(folder) ? parser.value(folder) + u"/quorvel-bench-XXXXXX"_s
                                                 : QDir::tempPath() + u"/quorvel-bench-XXXXXX"_s);
    if (!temporary.isValid()) {
        std::fprintf(stderr, "cannot create a folder for the log files\n");
        return 1;
    }
    options.folder = temporary.path();

    const std::string loadAtStart = loadAverage();
    std::printf("Receiver flood benchmark (%s): %d cores, load %s\n",
                options.quick ? "quick" : "full", QThread::idealThreadCount(), loadAtStart.c_str());
    std::printf("datagrams of %d bytes on 127.0.0.1, %.0f s of sending per trial, log files on "
                "%s (%s)\n",
                FloodDatagram::Bytes, options.trialSeconds, qPrintable(options.folder),
                filesystemOf(options.folder).c_str());

    const QString only = parser.value(onlyOption);
    auto wanted = [&](const std::string &title) {
        return only.isEmpty() || QString::fromStdString(title).contains(only, Qt::CaseInsensitive);
    };

    int minimalBuffer = 0;
    std::vector<Finding> findings;
    const std::string minimalTitle = "minimal receiver (recv + open/append/close, nothing shown)";
    if (wanted(minimalTitle)) {
        findings.push_back(
            findLossFreeRate(minimalTitle, options, [&](double rate, double s, bool backlog) {
                return runMinimal(options.folder, rate, s, backlog, minimalBuffer);
            }));
    }

    WindowReceiver window(options.folder);
    const OptionSet optionSets[] = {
        {"all options on", true, true, true},
        {"save off", true, false, true},
        {"add LF off", true, true, false},
        {"autoclear off", false, true, true},
    };
    for (const OptionSet &set : optionSets) {
        const std::string title = std::string("window, ") + set.name;
        if (!wanted(title))
            continue;
        findings.push_back(
            findLossFreeRate(title, options, [&](double rate, double s, bool backlog) {
                return window.run(set, rate, s, backlog);
            }));
    }
    std::printf("\nsocket receive buffer: %d KiB asked; granted (as the system counts it): "
                "minimal %d KiB, window %d KiB\n",
                UdpEndpoint::ReceiveBufferBytes / 1024, minimalBuffer / 1024,
                window.grantedBuffer / 1024);

    constexpr double SaveOffTarget = 50'000;
    const std::string floodTitle =
        "flood at " + grouped(quint64(2 * SaveOffTarget)) + "/s (twice the save-off target)";
    std::optional<double> longestStall;
    double longestStallCpu = 0;
    double senderPauseThen = 0;
    bool balanced = true;
    // Each trial starts the high-water mark afresh, so the run's peak is the highest of them.
    double runPeakKiB = 0;
    if (wanted(floodTitle)) {
        std::printf("\n%s\n", floodTitle.c_str());
        longestStall = 0;
        for (const OptionSet &set : {optionSets[0], optionSets[1]}) {
            const Trial flood = window.run(set, 2 * SaveOffTarget, options.trialSeconds);
            printTrial(set.save ? "all on" : "save -", flood);
            if (flood.longestStallMs > *longestStall) {
                longestStall = flood.longestStallMs;
                longestStallCpu = flood.longestStallCpuMs;
                senderPauseThen = flood.senderPauseMs;
            }
            balanced = balanced && flood.balanced();
            runPeakKiB = std::max(runPeakKiB, double(flood.peakKiB));
        }
    }

    constexpr int DisplayLines = 1'000'000;
    constexpr int LineBytes = 100;
    const std::string displayTitle = "display, " + grouped(DisplayLines) + " lines of " +
                                     std::to_string(LineBytes) + " bytes, autoclear off";
    std::optional<DisplayFigures> display;
    if (wanted(displayTitle)) {
        display = measureDisplay(DisplayLines, LineBytes);
        std::printf("\n%s: %.2f us per added line, %.0f bytes of heap per line (%.0f bytes "
                    "RSS), %s lines counted\n",
                    displayTitle.c_str(), display->microsecondsPerLine, display->heapBytesPerLine,
                    display->rssBytesPerLine, grouped(quint64(display->lineCount)).c_str());
    }

    runPeakKiB = std::max(runPeakKiB, double(statusKiB("VmHWM")));
    const std::string loadAtEnd = loadAverage();

    auto find = [&](const char *part) -> const Finding * {
        for (const Finding &f : findings) {
            if (f.name.find(part) != std::string::npos)
                return &f;
        }
        return nullptr;
    };
    const Finding *minimalFinding = find("minimal");
    const double minimalRate = minimalFinding ? minimalFinding->best.rate : 0;
    std::printf("\n%-58s %12s %7s %11s %10s\n", "summary", "loss-free/s", "ratio", "CPU/msg",
                "peak mem");
    for (const Finding &f : findings) {
        std::printf("%-58s %12s %7.2f %8.1f us %6.0f MiB\n", f.name.c_str(),
                    grouped(quint64(f.best.rate)).c_str(),
                    minimalRate > 0 ? f.best.rate / minimalRate : 0.0, f.best.cpuPerMessageUs,
                    f.peakKiB / 1024);
        balanced = balanced && f.allBalanced;
        runPeakKiB = std::max(runPeakKiB, f.peakKiB);
    }
    if (longestStall) {
        std::printf("longest event-loop stall during the floods at %s/s: %.1f ms, %.1f ms of it "
                    "on the CPU; the sender was held up by as much as %.1f ms in that flood\n",
                    grouped(quint64(2 * SaveOffTarget)).c_str(), *longestStall, longestStallCpu,
                    senderPauseThen);
    }
    std::printf("peak memory of the whole run (VmHWM): %.0f MiB; load %s at the end\n",
                runPeakKiB / 1024, loadAtEnd.c_str());

    std::printf("\ntargets\n");
    const Finding *allOn = find("all options on");
    if (allOn && minimalRate > 0) {
        const double ratio = allOn->best.rate / minimalRate;
        std::printf("  all options on >= 0.6 x minimal receiver: %.2f  %s\n", ratio,
                    verdict(ratio >= 0.6));
    }
    if (const Finding *saveOff = find("save off")) {
        std::printf("  save off >= 50,000/s sustained: %s/s  %s\n",
                    grouped(quint64(saveOff->best.rate)).c_str(),
                    verdict(saveOff->best.rate >= SaveOffTarget));
    }
    if (longestStall) {
        std::printf("  longest stall at 100,000/s <= 50 ms: %.1f ms  %s\n", *longestStall,
                    verdict(*longestStall <= 50));
    }
    if (display) {
        const double memoryLimit = 2.0 * LineBytes + 64;
        std::printf("  display <= 3 us per added line: %.2f us  %s\n", display->microsecondsPerLine,
                    verdict(display->microsecondsPerLine <= 3));
        std::printf("  display <= %.0f bytes per line at 1,000,000 lines: %.0f  %s\n", memoryLimit,
                    display->heapBytesPerLine,
                    verdict(display->heapBytesPerLine <= memoryLimit &&
                            display->lineCount == DisplayLines));
    }
    std::printf("  sent = logged + dropped in every trial: %s  %s\n", balanced ? "yes" : "no",
                verdict(balanced));
    return 0;
}
