#pragma once

#include "seriell.h"

#include <functional>
#include <QString>
#include <string>

// Trials at a steady rate against the real window and the minimal receiver, and the search for
// the highest rate each takes without loss.

struct SearchOptions
{
    double trialSeconds = 10;
    int trials = 6;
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

// Estimates what the receiver handles per second from how fast it works off a backlog that
// waits in its socket, then narrows the highest loss-free rate down in a few trials.
Finding
findLossFreeRate(const std::string &name, const SearchOptions &options,
                 const std::function<Trial(double rate, double seconds, bool backlog)> &runTrial);
