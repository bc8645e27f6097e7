/*
 * Reads load, memory and CPU figures from procfs and system calls, and watches an event loop for
 * gaps. The CPU readers return running totals, so the cost of a piece of work is the difference
 * between two readings. Most readers open their source afresh on each call and keep nothing;
 * StallMeter alone holds state, which its timer's handler updates on each turn of the loop.
 */
#include "processstats.h"

#include <malloc.h>
#include <QFile>
#include <QList>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

double seconds(const rusage &usage)
{
    // Seconds and microseconds are summed apart, and the division carries any excess: 700,000 +
    // 600,000 us give 1.3 s.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

std::string loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    // The file goes on after the three averages, as in "0.49 1.37 1.46 2/345 6789", so only the
    // first three fields are joined again.
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? (fields[0] + ' ' + fields[1] + ' ' + fields[2]).toStdString() : "?";
}

std::string filesystemOf(const QString &folder)
{
    struct statfs info
    {
    };
    if (statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return "?";
    switch (info.f_type) {
    // ext2 and ext3 carry the same magic number, so they are reported as ext4 too.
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

qint64 statusKiB(const char *field)
{
    QFile file(u"/proc/self/status"_s);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the whole field name match, so a name that merely begins another one finds
    // nothing.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void resetPeakMemory()
{
    QFile file(u"/proc/self/clear_refs"_s);
    // The kernel sets the high-water mark back to the current resident size, not to zero.
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

quint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps on their own are counted in hblkhd, not in uordblks.
    return info.uordblks + info.hblkhd;
}

double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return seconds(usage);
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage);
}

std::optional<double> processCpuSeconds(qint64 pid)
{
    QFile file(u"/proc/%1/stat"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The command name in parentheses may hold blanks; the fields after it are plain.
    const QByteArray stat = file.readAll();
    // The name may itself hold a ")", hence the last one. Skipping ") " makes the third field
    // index 0, so the 14th is index 11.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime are the 14th and 15th fields, the 12th and 13th after the name.
    if (fields.size() < 13)
        return std::nullopt;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return double(fields[11].toULongLong() + fields[12].toULongLong()) / ticks;
}

StallMeter::StallMeter()
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNanoseconds();
        // The CPU time kept is that of the longest gap, not the highest seen. A gap counts only
        // once the timer runs again after it.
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
