// Floods the receiver on loopback and prints how much it takes: the highest rate it sustains
// without loss for each option set, beside a minimal receiver with the same socket buffer; the
// CPU per message, peak memory, the longest event-loop stall, and the display's cost per line;
// the share of a core it takes at everyday rates; and how long a Stop waits during a flood.

#include "datagrampath.h"
#include "displaycost.h"
#include "everyday.h"
#include "figures.h"
#include "flood.h"
#include "inputwait.h"
#include "lossfree.h"
#include "processstats.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Datagrams per second. The floods run at twice this rate, and the summary's target lines spell
// out 50,000/s and 100,000/s as text, so those change by hand with it.
constexpr double SaveOffTarget = 50'000;
constexpr int DisplayLines = 1'000'000;
// The memory target follows from this: 2 x 100 + 64 = 264 bytes per line.
constexpr int LineBytes = 100;
constexpr double InputWaitTargetMs = 200;

// The flags stand for autoclear, save and add LF, in that order. The names are also search keys:
// printSummary finds its results by "all options on" and "save off", so a renamed set drops out of
// the targets without an error.
const OptionSet AllOn{"all options on", true, true, true};
const OptionSet SaveOff{"save off", true, false, true};
// printSummary looks for "minimal" in the names of the findings, so no other finding may hold that
// word.
const std::string MinimalTitle = "minimal receiver (recv + open/append/close, nothing shown)";
const std::string RatioTitle =
    "ratio of the window, all options on, to the " + MinimalTitle + ", taking turns";

// What the sections found, for the summary at the end.
struct Results
{
    // In the order the sections ran, which is also the order of the summary table.
    std::vector<Finding> findings;
    // Handed to the minimal receiver's runs; it stays 0 when the ratio section is not run.
    int minimalBuffer = 0;
    // Empty until the flood section runs, which leaves its lines out of the summary. The two
    // figures after it belong to the same trial as this stall.
    std::optional<double> longestStall;
    double longestStallCpu = 0;
    double senderPauseThen = 0;
    // Starts true and is only ever combined with "and", so a single unbalanced trial settles it
    // for the whole run.
    bool balanced = true;
    // Each trial starts the high-water mark afresh, so the run's peak is the highest of them.
    double runPeakKiB = 0;
    std::optional<DisplayFigures> display;
    // With the receive buffer a privileged process gets, all options on.
    std::optional<double> inputWaitMs;

    // The first finding whose name holds the text, or null when that section was left out by
    // --only. The pointer goes into the vector, so it must not be kept across another push_back.
    const Finding *find(const char *part) const
    {
        for (const Finding &f : findings) {
            if (f.name.find(part) != std::string::npos)
                return &f;
        }
        return nullptr;
    }
};

// The minimal receiver and the window with every option on take turns, trial by trial, so that
// both meet the machine as it is: their ratio is the figure the window is judged by.
void ratioSearch(WindowReceiver &window, const SearchOptions &options, Results &results)
{
    LossFreeSearch minimal(MinimalTitle, "min ", options, [&](double rate, double s, bool backlog) {
        return runMinimal(options.folder, rate, s, backlog, results.minimalBuffer);
    });
    LossFreeSearch allOn(
        std::string("window, ") + AllOn.name, "win ", options,
        [&](double rate, double s, bool backlog) { return window.run(AllOn, rate, s, backlog); });
    std::printf("\n%s\n", RatioTitle.c_str());
    // One step each per round while both are searching. When one search ends early, the other goes
    // on alone until it is done.
    while (!minimal.done() || !allOn.done()) {
        if (!minimal.done())
            minimal.step();
        if (!allOn.done())
            allOn.step();
    }
    const Finding minimalFound = minimal.finding();
    const Finding allOnFound = allOn.finding();
    // A minimal rate of 0 prints a ratio of 0.00 instead of dividing by it; 90,000/s against
    // 100,000/s prints 0.90.
    std::printf("  ratio: %.2f (%s/s to %s/s)\n",
                minimalFound.best.rate > 0 ? allOnFound.best.rate / minimalFound.best.rate : 0.0,
                grouped(quint64(allOnFound.best.rate)).c_str(),
                grouped(quint64(minimalFound.best.rate)).c_str());
    results.findings.push_back(minimalFound);
    results.findings.push_back(allOnFound);
}

void windowSearch(const OptionSet &set, WindowReceiver &window, const SearchOptions &options,
                  Results &results)
{
    // The name given here, such as "window, save off", is what printSummary later searches.
    results.findings.push_back(findLossFreeRate(
        std::string("window, ") + set.name, options,
        [&](double rate, double s, bool backlog) { return window.run(set, rate, s, backlog); }));
}

void floodAtTwiceTheTarget(WindowReceiver &window, const SearchOptions &options, Results &results)
{
    // From here the optional holds a value, so the comparison below may read it, and the summary
    // shows the stall even if it stays 0.
    results.longestStall = 0;
    for (const OptionSet &set : {AllOn, SaveOff}) {
        const Trial flood = window.run(set, 2 * SaveOffTarget, options.trialSeconds);
        printTrial(set.save ? "all on" : "save -", flood);
        // The three figures are taken together, so that the CPU share and the sender's pause
        // explain this very stall and not one from the other option set.
        if (flood.longestStallMs > *results.longestStall) {
            results.longestStall = flood.longestStallMs;
            results.longestStallCpu = flood.longestStallCpuMs;
            results.senderPauseThen = flood.senderPauseMs;
        }
        // These trials never become findings, so their balance and peak are merged here; the
        // summary's loop over the findings would not see them.
        results.balanced = results.balanced && flood.balanced();
        results.runPeakKiB = std::max(results.runPeakKiB, double(flood.peakKiB));
    }
}

void displayCost(const std::string &title, Results &results)
{
    // Kept as well as printed, because the summary judges the time, the heap bytes and the line
    // count against the targets.
    results.display = measureDisplay(DisplayLines, LineBytes);
    std::printf("\n%s: %.2f us per added line, %.0f bytes of heap per line (%.0f bytes "
                "RSS), %s lines counted\n",
                title.c_str(), results.display->microsecondsPerLine,
                results.display->heapBytesPerLine, results.display->rssBytesPerLine,
                grouped(quint64(results.display->lineCount)).c_str());
}

void printSummary(Results &results)
{
    // Takes in what came after the last reset of the mark, such as the display section. A failed
    // reading is -1 and loses to the 0 the peak starts from.
    results.runPeakKiB = std::max(results.runPeakKiB, double(statusKiB("VmHWM")));
    const std::string loadAtEnd = loadAverage();
    const Finding *minimalFinding = results.find("minimal");
    // Without the ratio section this is 0: the table then shows 0.00 for each ratio, and the
    // target that needs it is left out.
    const double minimalRate = minimalFinding ? minimalFinding->best.rate : 0;
    std::printf("\n%-58s %12s %7s %11s %10s\n", "summary", "loss-free/s", "ratio", "CPU/msg",
                "peak mem");
    for (const Finding &f : results.findings) {
        std::printf("%-58s %12s %7.2f %8.1f us %6.0f MiB\n", f.name.c_str(),
                    grouped(quint64(f.best.rate)).c_str(),
                    minimalRate > 0 ? f.best.rate / minimalRate : 0.0, f.best.cpuPerMessageUs,
                    f.peakKiB / 1024);
        // Merged while the table prints; the peak memory line and the last target below rely on
        // this loop having run.
        results.balanced = results.balanced && f.allBalanced;
        results.runPeakKiB = std::max(results.runPeakKiB, f.peakKiB);
    }
    if (results.longestStall) {
        std::printf("longest event-loop stall during the floods at %s/s: %.1f ms, %.1f ms of it "
                    "on the CPU; the sender was held up by as much as %.1f ms in that flood\n",
                    grouped(quint64(2 * SaveOffTarget)).c_str(), *results.longestStall,
                    results.longestStallCpu, results.senderPauseThen);
    }
    std::printf("peak memory of the whole run (VmHWM): %.0f MiB; load %s at the end\n",
                results.runPeakKiB / 1024, loadAtEnd.c_str());

    std::printf("\ntargets\n");
    // Only the ratio section adds a finding with this name, so both rates compared here come from
    // trials that took turns.
    const Finding *allOn = results.find("all options on");
    if (allOn && minimalRate > 0) {
        const double ratio = allOn->best.rate / minimalRate;
        std::printf("  all options on >= 0.9 x minimal receiver: %.2f  %s\n", ratio,
                    verdict(ratio >= 0.9));
    }
    if (const Finding *saveOff = results.find("save off")) {
        std::printf("  save off >= 50,000/s sustained: %s/s  %s\n",
                    grouped(quint64(saveOff->best.rate)).c_str(),
                    verdict(saveOff->best.rate >= SaveOffTarget));
    }
    if (results.longestStall) {
        std::printf("  longest stall at 100,000/s <= 50 ms: %.1f ms  %s\n", *results.longestStall,
                    verdict(*results.longestStall <= 50));
    }
    if (const std::optional<DisplayFigures> &display = results.display) {
        const double memoryLimit = 2.0 * LineBytes + 64;
        std::printf("  display <= 3 us per added line: %.2f us  %s\n", display->microsecondsPerLine,
                    verdict(display->microsecondsPerLine <= 3));
        // The line count has to match too, so a display that kept fewer lines than it was given
        // cannot pass on a low memory figure.
        std::printf("  display <= %.0f bytes per line at 1,000,000 lines: %.0f  %s\n", memoryLimit,
                    display->heapBytesPerLine,
                    verdict(display->heapBytesPerLine <= memoryLimit &&
                            display->lineCount == DisplayLines));
    }
    if (results.inputWaitMs) {
        std::printf("  wait before an input (Stop during a flood at 100,000/s, all options on, "
                    "the privileged buffer) <= %.0f ms: %.1f ms  %s\n",
                    InputWaitTargetMs, *results.inputWaitMs,
                    verdict(*results.inputWaitMs <= InputWaitTargetMs));
    }
    // Covers the trials of the searches and of the floods, the ones merged into this flag.
    std::printf("  sent = logged + dropped in every trial: %s  %s\n",
                results.balanced ? "yes" : "no", verdict(results.balanced));
}

} // namespace

int main(int argc, char *argv[])
{
    // The X server must run before the application connects to it.
    std::optional<XServer> xServer;
    // The raw arguments are searched because the parser needs the application, which would by then
    // have chosen its platform.
    if (std::find_if(argv + 1, argv + argc, [](const char *a) { return a == "--x11"_ba; }) !=
        argv + argc) {
        // Declared before the application, the server is destroyed after it, so it outlives the
        // connection.
        xServer.emplace();
        if (!xServer->start())
            return 1;
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // A platform set by the caller is kept; only an unset or empty variable turns into
        // offscreen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Floods the receiver on loopback and prints its loss-free rates and costs."_s);
    parser.addHelpOption();
    const QCommandLineOption quick(u"quick"_s, u"A short smoke run: trials of one second."_s);
    const QCommandLineOption seconds(u"seconds"_s, u"Seconds of sending per trial (10)."_s,
                                     u"seconds"_s);
    const QCommandLineOption trials(u"trials"_s, u"Most trials per receiver after the drain (8)."_s,
                                    u"count"_s);
    const QCommandLineOption datagrams(
        u"datagrams"_s, u"Datagrams sent through the window's path (10000)."_s, u"count"_s);
    const QCommandLineOption folder(
        u"dir"_s, u"Folder for the log files (a new temporary folder)."_s, u"folder"_s);
    const QCommandLineOption onlyOption(
        u"only"_s, u"Runs only the parts whose title holds this text, such as \"save off\"."_s,
        u"text"_s);
    const QCommandLineOption x11(
        u"x11"_s, u"Shows the window on a private X server (Xvfb) instead of offscreen."_s);
    const QCommandLineOption rsyslog(
        u"rsyslog"_s,
        u"Where rsyslog is installed or unpacked (dpkg -x), for the everyday rates (/)."_s,
        u"root"_s);
    // The --x11 option was acted on above; it is listed here so that the parser accepts it and
    // shows it in the help.
    parser.addOptions({quick, seconds, trials, datagrams, folder, onlyOption, x11, rsyslog});
    parser.process(application);

    SearchOptions options;
    // One second per trial and three trials; the folder is filled in below. The single options are
    // read afterwards and win: --quick --seconds 5 gives three trials of five seconds.
    if (parser.isSet(quick))
        options = {1, 3, {}};
    if (parser.isSet(seconds))
        options.trialSeconds = parser.value(seconds).toDouble();
    if (parser.isSet(trials))
        options.trials = parser.value(trials).toInt();
    // With --dir the logs go to a new folder inside the given one, not straight into it. The
    // folder is removed when main returns, after the window declared further down is gone.
    QTemporaryDir temporary(parser.isSet(folder) ? parser.value(folder) + u"/quorvel-bench-XXXXXX"_s
                                                 : QDir::tempPath() + u"/quorvel-bench-XXXXXX"_s);
    if (!temporary.isValid()) {
        std::fprintf(stderr, "cannot create a folder for the log files\n");
        return 1;
    }
    options.folder = temporary.path();

    std::printf("Receiver flood benchmark (%s): %d cores, load %s, window on %s\n",
                parser.isSet(quick) ? "quick" : "full", QThread::idealThreadCount(),
                loadAverage().c_str(), qPrintable(QApplication::platformName()));
    std::printf("datagrams of %d bytes on 127.0.0.1, %.0f s of sending per trial, log files on "
                "%s (%s)\n",
                FloodDatagram::Bytes, options.trialSeconds, qPrintable(options.folder),
                filesystemOf(options.folder).c_str());

    const QString only = parser.value(onlyOption);
    // No text selects every section. "save off" picks "window, save off" but not the flood, whose
    // title writes "save-off".
    auto wanted = [&](const std::string &title) {
        return only.isEmpty() || QString::fromStdString(title).contains(only, Qt::CaseInsensitive);
    };

    Results results;
    // One window serves all the sections that flood it, so they run one after another.
    WindowReceiver window(options.folder);
    if (wanted(RatioTitle))
        ratioSearch(window, options, results);
    // Each set turns off a single option. The one with all of them on is missing because the ratio
    // section measures it.
    const OptionSet optionSets[] = {
        SaveOff,
        {"add LF off", true, true, false},
        {"autoclear off", false, true, true},
    };
    const std::string floodTitle =
        "flood at " + grouped(quint64(2 * SaveOffTarget)) + "/s (twice the save-off target)";
    const std::string displayTitle = "display, " + grouped(DisplayLines) + " lines of " +
                                     std::to_string(LineBytes) + " bytes, autoclear off";

    for (const OptionSet &set : optionSets) {
        if (wanted(std::string("window, ") + set.name))
            windowSearch(set, window, options, results);
    }
    // Comes after the searches, as the minimal receiver's size is only known once the ratio
    // section has run.
    std::printf("\nsocket receive buffer: %d KiB asked; granted (as the system counts it): "
                "minimal %d KiB, window %d KiB\n",
                UdpEndpoint::ReceiveBufferBytes / 1024, results.minimalBuffer / 1024,
                window.grantedBuffer / 1024);
    if (wanted(floodTitle)) {
        std::printf("\n%s\n", floodTitle.c_str());
        floodAtTwiceTheTarget(window, options, results);
    }
    if (wanted(displayTitle))
        displayCost(displayTitle, results);
    if (wanted(EverydayTitle)) {
        // Without a private X server the process id passed is 0.
        everydayRates(window, AllOn,
                      {options.trialSeconds, options.folder,
                       parser.isSet(rsyslog) ? parser.value(rsyslog) : u"/"_s,
                       xServer ? xServer->pid() : 0});
    }
    // Each set is matched with its own title, so --only can pick one of the two.
    for (const OptionSet &set : {AllOn, SaveOff}) {
        if (wanted(DatagramPathTitle + ", " + set.name))
            datagramPath(window, set,
                         parser.isSet(datagrams) ? parser.value(datagrams).toInt() : 10'000);
    }
    if (wanted(InputWaitTitle)) {
        const int tries = parser.isSet(quick) ? 3 : 5;
        // Only the wait with all options on is kept for the target; the result with save off is
        // not judged.
        results.inputWaitMs = inputWait(window, AllOn, tries);
        inputWait(window, SaveOff, tries);
    }
    // Has to come last: it reads the memory mark and the load as they stand at the end, and judges
    // what the sections left in the results.
    printSummary(results);
    // A missed target does not change the exit code; the verdicts are in the printed text only.
    return 0;
}
