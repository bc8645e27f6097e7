/*
 * Converts between byte columns in the store's UTF-8 rows and UTF-16 offsets into the whole text,
 * without decoding. rowStart() extends the remembered list of row starts on demand; offsetOf()
 * adds the units before the column, and positionAt() searches the list, then walks one row's
 * bytes.
 */
#include "lineoffsets.h"

#include <algorithm>

namespace {

// UTF-16 units that a character takes, by its UTF-8 lead byte.
qsizetype utf16Units(char leadByte)
{
    return static_cast<unsigned char>(leadByte) >= 0xF0 ? 2 : 1;
}

} // namespace

qsizetype utf16Length(QByteArrayView utf8)
{
    qsizetype length = 0;
    for (const char byte : utf8) {
        if (!isContinuationByte(byte))
            length += utf16Units(byte);
    }
    return length;
}

qsizetype utf8Offset(QByteArrayView utf8, qsizetype units)
{
    qsizetype offset = 0;
    while (offset < utf8.size() && units > 0) {
        // A character of two units can take the count to -1, which ends the loop as 0 does.
        units -= utf16Units(utf8[offset]);
        ++offset;
        while (offset < utf8.size() && isContinuationByte(utf8[offset]))
            ++offset;
    }
    return offset;
}

qsizetype LineOffsets::rowStart(qsizetype row) const
{
    if (starts.isEmpty())
        starts.append(0);
    for (qsizetype walked = starts.size() - 1; walked < row; ++walked)
        starts.append(starts.constLast() + utf16Length(lines.row(walked)) + 1);
    return starts.at(row);
}

qsizetype LineOffsets::offsetOf(TextPosition at) const
{
    return rowStart(at.line) + utf16Length(lines.row(at.line).first(at.column));
}

TextPosition LineOffsets::positionAt(qsizetype offset) const
{
    const qsizetype lastRow = lines.rowCount() - 1;
    // Walk on until a row starts beyond the offset, or to the last row.
    while ((starts.isEmpty() || starts.constLast() <= offset) && starts.size() <= lastRow)
        rowStart(starts.size());
    // With rows "abc" and "de" the starts are 0 and 4: offset 3 gives row 0, column 3, its end,
    // and offset 4 gives row 1, column 0.
    const auto after = std::upper_bound(starts.cbegin(), starts.cend(), offset);
    const qsizetype row = std::max<qsizetype>(0, after - starts.cbegin() - 1);
    const QByteArrayView bytes = lines.row(row);
    return {row, utf8Offset(bytes, std::max<qsizetype>(0, offset - starts.at(row)))};
}

void LineOffsets::rowsChangedAfter(qsizetype row)
{
    // The given row keeps its start, which depends only on the rows above it.
    if (starts.size() > row + 1)
        starts.resize(row + 1);
}
