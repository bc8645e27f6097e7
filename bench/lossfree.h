#pragma once

#include "app/seriell.h"

#include <functional>
#include <QString>
#include <string>
#include <utility>
#include <vector>

// Trials at a steady rate against the real window and the minimal receiver, and the search for
// the highest rate each takes without loss.

struct SearchOptions
{
    double trialSeconds = 10;
    // The most trials per receiver after the drain; the search ends sooner once it converges.
    int trials = 8;
    QString folder; // for the log files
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

void printTrial(const char *label, const Trial &t);

struct OptionSet
{
    const char *name;
    bool autoclear;
    bool save;
    bool addLf;
};

// The real window, offscreen unless the platform says otherwise, with a temporary folder as
// its program folder.
class WindowReceiver
{
public:
    explicit WindowReceiver(const QString &folder);

    // Sets the options, with a line limit of 500, and starts listening on a port the system
    // chooses, which it returns.
    quint16 start(const OptionSet &options);
    // Stops listening, checks the log file against the trial and removes it, and clears the
    // display.
    void stop(Trial &trial);

    // A flood at the given rate, or with backlog set, one sent in full before the window reads
    // any of it.
    Trial run(const OptionSet &options, double rate, double seconds, bool backlog = false);

    Tfm_main window;
    int grantedBuffer = 0;
};

// The minimal receiver in a trial of the same kind, with a socket of its own.
Trial runMinimal(const QString &folder, double rate, double seconds, bool backlog,
                 int &grantedBuffer);

struct Finding
{
    std::string name;
    Trial best; // the fastest loss-free trial; rate 0 when there was none
    double peakKiB = 0;
    bool allBalanced = true;
};

using TrialRunner = std::function<Trial(double rate, double seconds, bool backlog)>;

// The search for the highest rate a receiver takes without loss, a trial at a time, so that the
// searches of two receivers can take turns on the same machine. It first estimates what the
// receiver handles per second from how fast it works off a backlog waiting in its socket, steps
// up or down from there until it has a loss-free rate and a lossy one above it, then bisects
// between the highest loss-free rate and the lowest lossy one above it until they lie within 3 %
// of each other, or the trials are spent.
class LossFreeSearch
{
public:
    // The tag starts each trial's line, to tell two searches that take turns apart.
    LossFreeSearch(std::string name, std::string tag, const SearchOptions &options,
                   TrialRunner runTrial);

    bool done() const;
    // Runs the next trial and prints it.
    void step();
    // The fastest loss-free trial below every lossy one.
    Finding finding() const;

private:
    // The lowest lossy rate (0 while there is none) and the fastest loss-free trial below it
    // (none while there is none).
    std::pair<double, const Trial *> bounds() const;
    // 0 once the search has converged.
    double nextRate() const;
    void note(const char *label, const Trial &trial);

    std::string tag;
    SearchOptions options;
    TrialRunner runTrial;
    Finding result;
    bool drained = false;
    double capacity = 0;
    int trialsRun = 0;
    bool senderLimited = false;
    // The trials so far, by outcome; each with the rate it tried as its rate.
    std::vector<Trial> lossFree;
    std::vector<double> lossy;
};

Finding findLossFreeRate(const std::string &name, const SearchOptions &options,
                         const TrialRunner &runTrial);
