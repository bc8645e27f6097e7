#pragma once

#include "linestore.h"

#include <QByteArrayView>
#include <QList>

// UTF-16 units that valid UTF-8 text takes.
qsizetype utf16Length(QByteArrayView utf8);
// The byte offset in valid UTF-8 text at which its first `units` UTF-16 units end; a count that
// ends inside a character takes the whole character.
qsizetype utf8Offset(QByteArrayView utf8, qsizetype units);

// Offsets into a line store's text as accessibility clients count them: in UTF-16 units, with
// one unit for each line break.
//
// Finding the offset of a late line takes a walk over all lines before it, so the start of every
// row walked over is remembered. Adding lines at the end moves no row that has a start already;
// any other edit of the store must be reported with rowsChangedAfter(), as TextBuffer does.
class LineOffsets
{
public:
    explicit LineOffsets(const LineStore &lines) : lines(lines) {}

    qsizetype offsetOf(TextPosition at) const;
    // The place at the offset: an offset beyond the text gives its end, one on a line break the
    // end of that line, one inside a character the place after it.
    TextPosition positionAt(qsizetype offset) const;
    qsizetype length() const { return offsetOf(lines.end()); }

    // The rows after the given one may have moved.
    void rowsChangedAfter(qsizetype row);

private:
    qsizetype rowStart(qsizetype row) const;

    const LineStore &lines;
    // The offsets at which the first rows start, as far as they have been walked over.
    mutable QList<qsizetype> starts;
};
