/*
 * Floods a receiver at a set rate, books what became of the datagrams in a Trial, and searches for
 * the highest rate that goes without loss. WindowReceiver::run and runMinimal each pair a
 * FloodSender thread with a receiver on the calling thread, wait until sent datagrams are
 * accounted for, then compare counters with the log. LossFreeSearch sees receivers through its
 * TrialRunner alone: step() first times a backlog to estimate capacity, then runs one trial per
 * call at nextRate() and files the outcome, from which bounds() narrows the search. Socket counts
 * must be read before the socket closes, so run() calls stop() last.
 */
#include "lossfree.h"

#include "figures.h"
#include "flood.h"
#include "minimalreceiver.h"
#include "processstats.h"
#include "window/checkbox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counts the messages in a session log and checks that their numbers rise one by one.
void checkLog(const QString &path, Trial &trial)
{
    // If the log cannot be opened, logged stays 0, so a saved trial that received anything comes
    // out unbalanced.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The priority part "<13>" is not saved.
    const qsizetype offset = FloodDatagram::sequenceOffset() - 4;
    quint64 previous = 0;
    // Must hold a whole line: readLine() returns a longer one in pieces, and each piece would
    // count as a message.
    char line[1024];
    qint64 length;
    while ((length = file.readLine(line, sizeof line)) > 0) {
        // Skips lines that are just a line end. The minimal receiver adds CR LF to a datagram that
        // already ends in LF, which leaves such a two-byte line after each message.
        if (length <= 2)
            continue;
        ++trial.logged;
        const quint64 number =
            length > offset + 10 ? QByteArrayView(line + offset, 10).toULongLong() : 0;
        // Numbers must rise but may skip: 1, 2, 5 passes, since dropped datagrams leave gaps,
        // while 1, 2, 2 fails. A line too short or without digits yields 0 and fails too.
        trial.inOrder = trial.inOrder && number > previous;
        previous = number;
    }
}

} // namespace

void printTrial(const char *label, const Trial &t)
{
    std::printf("  %-6s %9s/s %5.1f s: sent %s, %s %s, dropped %s (system %s), %.1f us CPU/msg",
                label, grouped(quint64(t.rate)).c_str(), t.seconds, grouped(t.sent).c_str(),
                t.saved ? "logged" : "counted", grouped(t.saved ? t.logged : t.received).c_str(),
                grouped(t.dropped).c_str(), grouped(t.systemDrops).c_str(), t.cpuPerMessageUs);
    // The stall stays at -1 in trials that ran without a StallMeter, as in runMinimal().
    if (t.longestStallMs >= 0)
        std::printf(", stall %.1f ms (CPU %.1f; sender held up %.1f)", t.longestStallMs,
                    t.longestStallCpuMs, t.senderPauseMs);
    std::printf(", peak %lld MiB: %s%s\n", t.peakKiB / 1024,
                !t.balanced() ? "UNBALANCED" : (t.lossFree() ? "loss-free" : "lossy"),
                t.rate < 0.98 * t.askedRate ? " (sender fell short)" : "");
    std::fflush(stdout);
}

WindowReceiver::WindowReceiver(const QString &folder)
    : window(StartInfo{folder + u"/Quorvel"_s, {}, [](const QString &message) {
                           std::printf("window reports: %s\n", qPrintable(message));
                       }})
{
    window.show();
}

// Expects a window that is not listening, because the click that starts it here is the one that
// stops it in stop(). Port 0 lets the system choose, so the real port is known only after the
// click.
quint16 WindowReceiver::start(const OptionSet &options)
{
    window.cb_autoclear->setChecked(options.autoclear);
    window.ed_autoclear->setText(u"500"_s);
    window.cb_save->setChecked(options.save);
    window.cb_addlf->setChecked(options.addLf);
    window.ed_localport->setText(u"0"_s);
    resetPeakMemory();
    window.bt_listenClick();
    grantedBuffer = window.PeerSocket.receiveBufferSize();
    return window.PeerSocket.LocalPort().toUShort();
}

void WindowReceiver::stop(Trial &trial)
{
    // A window that has already stopped must not be clicked, as that would start it again.
    if (window.bt_listen->text() == u"Stop")
        window.bt_listenClick();
    if (trial.saved) {
        checkLog(window.LogFilePath, trial);
        // Removed so that a later trial cannot count these messages as its own.
        QFile::remove(window.LogFilePath);
    }
    window.bt_clearClick();
}

Trial WindowReceiver::run(const OptionSet &options, double rate, double seconds, bool backlog)
{
    const quint16 port = start(options);
    Trial trial;
    trial.askedRate = rate;
    trial.saved = options.save;
    std::optional<FloodSender> backlogSender;
    if (backlog) {
        backlogSender.emplace(port, rate, seconds);
        // Sleeps instead of running the event loop, so the datagrams pile up in the socket. The
        // clock starts after this, so a backlog trial times the draining alone.
        while (!backlogSender->flooded())
            QThread::msleep(1);
    }
    StallMeter stalls;
    const double cpuBefore = threadCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    {
        // FloodSender cannot be copied or moved, so emplace() builds it in place, and one
        // reference serves both kinds of trial. Without backlog the flood starts here, after the
        // clock and the CPU reading.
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
            // Complete when handled and dropped add up to sent, for example 990 + 10 for 1000.
            // sent() is final only after finished(), hence the order. If the sums never meet,
            // three seconds without a new message end the trial, which then counts as unbalanced.
            const bool done =
                sender.finished() &&
                (count + window.PeerSocket.droppedCount().value_or(0) >= sender.sent() ||
                 clock.nsecsElapsed() - lastProgress > 3'000'000'000);
            if (done || !window.PeerSocket.isOpen())
                loop.quit();
        });
        check.start(1);
        loop.exec();
        // A socket that closes early ends the loop while the sender is still at work, and its
        // figures are not final until it finishes.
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
    // Both drop counts need the socket open, so they are read before stop().
    trial.dropped = window.PeerSocket.droppedCount().value_or(0);
    trial.systemDrops = kernelSocketState(port).value_or(KernelSocketState{}).drops;
    trial.stayedOpen = window.PeerSocket.isOpen();
    stop(trial);
    return trial;
}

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
    MinimalReceiver::Result result;
    {
        FloodSender sender(receiver.port(), rate, seconds);
        while (backlog && !sender.flooded())
            QThread::msleep(1);
        result = receiver.receive(sender, logPath);
        while (!sender.finished())
            QThread::msleep(1);
        trial.sent = sender.sent();
        trial.rate = sender.achievedRate();
    }
    // Runs from the call to receive(), so with backlog it covers the draining and not the sending.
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

LossFreeSearch::LossFreeSearch(std::string name, std::string tag, const SearchOptions &options,
                               TrialRunner runTrial)
    : tag(std::move(tag)), options(options),
      runTrial(std::move(runTrial)), result{std::move(name), {}, 0, true}
{
}

namespace {

// Where the search stops: the highest loss-free rate lies this close below the lowest lossy one.
constexpr double Converged = 1.03;

} // namespace

// The drain always runs and does not count towards the trial limit. A loss-free trial whose sender
// fell short ends the search, since asking for more would not test a faster rate.
bool LossFreeSearch::done() const
{
    return drained && (senderLimited || trialsRun >= options.trials || nextRate() <= 0);
}

// With loss-free trials at 100,000 and 130,000 and a lossy one at 120,000, this returns 120,000
// and the 100,000 trial. The pointer refers into lossFree and is valid only until step() adds to
// it.
std::pair<double, const Trial *> LossFreeSearch::bounds() const
{
    // A lossy trial below a loss-free one was the machine's doing as much as the receiver's: the
    // lowest lossy rate bounds the search, and only loss-free rates below it count.
    const double hi = lossy.empty() ? 0 : *std::min_element(lossy.begin(), lossy.end());
    const Trial *lo = nullptr;
    for (const Trial &trial : lossFree) {
        if ((hi == 0 || trial.rate < hi) && (!lo || trial.rate > lo->rate))
            lo = &trial;
    }
    return {hi, lo};
}

// With a capacity of 200,000 the first trial asks for 180,000. If that is loss-free the next asks
// for 207,000, and if that is lossy the one after takes the middle, 193,500. A lossy first trial
// leads down to 156,600 instead.
double LossFreeSearch::nextRate() const
{
    const auto [hi, loTrial] = bounds();
    const double lo = loTrial ? loTrial->rate : 0;
    double rate;
    if (trialsRun == 0)
        // A sender on the other core slows the receiver down somewhat.
        rate = 0.9 * capacity;
    else if (hi == 0)
        rate = lo * 1.15;
    else if (lo == 0)
        rate = hi * 0.87;
    else if (hi / lo < Converged)
        return 0;
    else
        rate = (lo + hi) / 2;
    // The floor of 1000 keeps 0 free to mean converged, even when the drain received nothing and
    // capacity is 0.
    return std::max(1000.0, std::round(rate / 100) * 100);
}

Finding LossFreeSearch::finding() const
{
    Finding found = result;
    if (const Trial *best = bounds().second)
        found.best = *best;
    return found;
}

void LossFreeSearch::step()
{
    if (!drained) {
        std::printf("\n%s\n", result.name.c_str());
        // Fits the socket's buffer with room to spare (a datagram of 120 bytes takes some 830
        // bytes of it), and is long enough that the first turn after the start weighs little.
        constexpr double Backlog = 15'000;
        // Asks for 15,000,000 a second over 0.001 s, which makes the 15,000 datagrams.
        Trial probe = runTrial(Backlog * 1000, 0.001, true);
        capacity = double(probe.received) / std::max(probe.seconds, 1e-3);
        // The sending rate says nothing about the receiver here, so the line shows the capacity
        // instead. Setting both rates alike also keeps printTrial() from reporting a sender that
        // fell short.
        probe.rate = probe.askedRate = capacity;
        note("drain", probe);
        drained = true;
        return;
    }
    const Trial trial = runTrial(nextRate(), options.trialSeconds, false);
    ++trialsRun;
    note("trial", trial);
    // A sender that fell short tried the rate it reached.
    const double tried = std::min(trial.askedRate, trial.rate);
    if (trial.lossFree()) {
        lossFree.push_back(trial);
        lossFree.back().rate = tried;
        senderLimited = trial.rate < 0.98 * trial.askedRate;
    } else {
        // Unbalanced trials land here too, so an incomplete log lowers the upper bound just as
        // drops do.
        lossy.push_back(tried);
    }
}

// The drain passes through here as well, so it counts towards the peak and the balance but can
// never become the best trial.
void LossFreeSearch::note(const char *label, const Trial &trial)
{
    printTrial((tag + label).c_str(), trial);
    result.allBalanced = result.allBalanced && trial.balanced();
    result.peakKiB = std::max(result.peakKiB, double(trial.peakKiB));
}

Finding findLossFreeRate(const std::string &name, const SearchOptions &options,
                         const TrialRunner &runTrial)
{
    LossFreeSearch search(name, {}, options, runTrial);
    while (!search.done())
        search.step();
    return search.finding();
}
