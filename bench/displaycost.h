#pragma once

#include <QtGlobal>

struct DisplayFigures
{
    double microsecondsPerLine = 0;
    double heapBytesPerLine = 0;
    double rssBytesPerLine = 0;
    qsizetype lineCount = 0;
};

// Adds lines of the given size to the real display shown at the window's size, letting the
// event loop run (scroll bars, painting) as it would between slices of a flood.
DisplayFigures measureDisplay(int lines, int lineBytes);
