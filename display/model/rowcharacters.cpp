/*
 * Splits a row into grapheme clusters once, in the constructor, and answers caret and word
 * questions from the result. indexOf() turns a byte column into a character index, the motions
 * step over indexes, and the boundary list turns them back into columns. The free functions build
 * a RowCharacters for moves within a row and leave the crossing of a line break to the store.
 */
#include "rowcharacters.h"

#include <algorithm>
#include <QString>
#include <QTextBoundaryFinder>

namespace {

// The UTF-8 bytes of one UTF-16 unit; the two halves of a surrogate pair take four together.
qsizetype utf8Bytes(QChar unit)
{
    if (unit.unicode() < 0x80)
        return 1;
    if (unit.unicode() < 0x800 || unit.isSurrogate())
        return 2;
    return 3;
}

} // namespace

bool breaksWords(QStringView character)
{
    return !character.isEmpty() && character.front().isSpace();
}

RowCharacters::RowCharacters(QByteArrayView row)
{
    const QString text = QString::fromUtf8(row);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The boundary at 0 comes first, so places holds one entry more than breaks, and the index
    // breaks.size() stands for the row's end.
    places.append({0, 0});
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const Boundary start = places.back();
        const QStringView character = QStringView(text).sliced(start.unit, end - start.unit);
        breaks.append(breaksWords(character));
        qsizetype bytes = 0;
        for (const QChar unit : character)
            bytes += utf8Bytes(unit);
        places.append({start.column + bytes, end});
    }
}

qsizetype RowCharacters::indexOf(qsizetype column) const
{
    // The first place beyond the column ends the character that holds it. With places at columns
    // 0, 3 and 4, column 1 gives index 0, and column 4 gives index 2, the row's end.
    const auto after = std::upper_bound(
        places.begin(), places.end(), column,
        [](qsizetype value, const Boundary &place) { return value < place.column; });
    return std::clamp<qsizetype>(after - places.begin() - 1, 0, breaks.size());
}

qsizetype RowCharacters::next(qsizetype column) const
{
    return places.at(std::min(indexOf(column) + 1, breaks.size())).column;
}

qsizetype RowCharacters::previous(qsizetype column) const
{
    const qsizetype index = indexOf(column);
    // From inside a character the caret goes to that character's start, not to the character
    // before.
    if (places.at(index).column < column)
        return places.at(index).column;
    return places.at(std::max<qsizetype>(index - 1, 0)).column;
}

qsizetype RowCharacters::nextWordStart(qsizetype column) const
{
    qsizetype index = indexOf(column);
    // In "ab  cd", column 0 first passes "ab" to index 2, then both spaces to index 4. From white
    // space, this first loop does nothing.
    while (index < breaks.size() && !isBreak(index))
        ++index;
    while (index < breaks.size() && isBreak(index))
        ++index;
    return places.at(index).column;
}

qsizetype RowCharacters::previousWordStart(qsizetype column) const
{
    qsizetype index = indexOf(column);
    while (index > 0 && isBreak(index - 1))
        --index;
    while (index > 0 && !isBreak(index - 1))
        --index;
    return places.at(index).column;
}

std::pair<qsizetype, qsizetype> RowCharacters::wordAt(qsizetype column) const
{
    if (breaks.isEmpty())
        return {0, 0};
    // No character starts at the row's end, so the last one is taken there.
    const qsizetype index = std::min(indexOf(column), breaks.size() - 1);
    const bool blank = isBreak(index);
    qsizetype start = index;
    while (start > 0 && isBreak(start - 1) == blank)
        --start;
    qsizetype end = index + 1;
    while (end < breaks.size() && isBreak(end) == blank)
        ++end;
    return {places.at(start).column, places.at(end).column};
}

std::pair<qsizetype, qsizetype> RowCharacters::wordAndSpaceAt(qsizetype column) const
{
    const auto [start, end] = wordAt(column);
    // An empty range means an empty row, where isBreak() has no element to read, so that test
    // comes first.
    if (start == end || isBreak(indexOf(start)))
        return {start, end};
    qsizetype index = indexOf(end);
    while (index < breaks.size() && isBreak(index))
        ++index;
    return {start, places.at(index).column};
}

TextPosition nextCharacter(const LineStore &lines, TextPosition at)
{
    const QByteArrayView row = lines.row(at.line);
    if (at.column < row.size())
        return {at.line, RowCharacters(row).next(at.column)};
    return lines.next(at);
}

TextPosition previousCharacter(const LineStore &lines, TextPosition at)
{
    if (at.column > 0)
        return {at.line, RowCharacters(lines.row(at.line)).previous(at.column)};
    return lines.previous(at);
}

TextPosition nextWordStart(const LineStore &lines, TextPosition at)
{
    const QByteArrayView row = lines.row(at.line);
    if (at.column < row.size())
        return {at.line, RowCharacters(row).nextWordStart(at.column)};
    // From a row's end the caret goes to column 0 of the next row, even if that row opens with
    // white space.
    return lines.next(at);
}

TextPosition previousWordStart(const LineStore &lines, TextPosition at)
{
    if (at.column > 0)
        return {at.line, RowCharacters(lines.row(at.line)).previousWordStart(at.column)};
    return lines.previous(at);
}
