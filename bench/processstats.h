#pragma once

#include <optional>
#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>
#include <QTimer>
#include <string>

// What the benchmark reads of this process, of other processes and of the machine.

// The system's load averages over 1, 5 and 15 minutes, as "0.49 1.37 1.46".
std::string loadAverage();
// The kind of file system a folder lies on, such as "ext4" or "tmpfs".
std::string filesystemOf(const QString &folder);

// A field of /proc/self/status in KiB, such as "VmHWM" or "VmRSS".
qint64 statusKiB(const char *field);
// From here on VmHWM reports the peak since now.
void resetPeakMemory();
// Bytes the heap hands out at the moment.
quint64 heapInUse();

// CPU time, user and system, of the calling thread and of this whole process.
double threadCpuSeconds();
double processCpuSeconds();
// CPU time of another process, all its threads; empty once it is gone.
std::optional<double> processCpuSeconds(qint64 pid);

// The longest gap between two turns of the event loop, seen by a timer that wants to run
// every millisecond, and how much of it the thread spent on the CPU: a gap spent mostly off
// it was a wait (for the CPU, taken by other processes, or for the disk), not work.
class StallMeter
{
public:
    StallMeter();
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
