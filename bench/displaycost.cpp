/*
 * Measures what a line costs the real display in time, heap and resident memory. The display is
 * shown and painted once before the baselines are taken, so its own set-up is left out, and the
 * averages are taken after the last pending events have run.
 */
#include "displaycost.h"

#include "display/view/memo.h"
#include "flood.h"
#include "processstats.h"
#include "widgets/frametimer.h"

#include <malloc.h>
#include <QCoreApplication>
#include <QElapsedTimer>

DisplayFigures measureDisplay(int lines, int lineBytes)
{
    FrameClock frameClock;
    Memo memo(frameClock);
    memo.resize(686, 419);
    memo.show();
    QCoreApplication::processEvents();

    // For 120 bytes, make gives 125; dropping the four of "<13>" and the line feed leaves 120. The
    // number's offset moves by the same four.
    QByteArray line = FloodDatagram::make(0, lineBytes + 5).mid(4);
    line.chop(1);
    const qsizetype offset = FloodDatagram::sequenceOffset() - 4;
    // Free heap pages go back to the system first; otherwise new lines could fill them without the
    // resident size growing.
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
