#include "memolayout.h"

#include "display/model/lineoffsets.h"
#include "display/model/showntext.h"

#include <algorithm>
#include <QFontMetrics>

void MemoLayout::setFont(const QFont &newFont)
{
    font = newFont;
    rows.setFont(font);
}

QString MemoLayout::shownRow(qsizetype row) const
{
    return ShownText::row(lines.row(row));
}

const RowLayout &MemoLayout::row(qsizetype row)
{
    return rows.row(row, shownRow(row));
}

int MemoLayout::xOf(TextPosition at)
{
    return row(at.line).advanceTo(utf16Length(lines.row(at.line).first(at.column)));
}

qsizetype MemoLayout::columnAt(qsizetype row, int x)
{
    return utf8Offset(lines.row(row), this->row(row).unitAt(x));
}

// A tab is as wide as the white space up to its stop.
int MemoLayout::characterWidth(TextPosition at)
{
    const RowLayout &layout = row(at.line);
    const QString &shown = layout.text();
    const qsizetype unit = utf16Length(lines.row(at.line).first(at.column));
    const QFontMetrics metrics(font);
    if (unit >= shown.size())
        return metrics.horizontalAdvance(u' ');
    if (shown.at(unit) == u'\t')
        return layout.advanceTo(unit + 1) - layout.advanceTo(unit);
    return metrics.horizontalAdvance(shown.at(unit));
}

void MemoLayout::noteRows(qsizetype fromRow, qsizetype toRow)
{
    for (qsizetype row = fromRow; row <= toRow; ++row)
        widestRowBytes = std::max(widestRowBytes, lines.row(row).size());
}

void MemoLayout::noteWidth(int width)
{
    widestPaintedWidth = std::max(widestPaintedWidth, width);
}

// The width of a line is estimated by its bytes, at least one per character, as long as it has
// not been in view: measuring every added line would cost more than adding it.
int MemoLayout::widestRow(qsizetype first, qsizetype end, int charWidth)
{
    for (qsizetype row = first; row < end; ++row)
        noteWidth(this->row(row).width());
    const qsizetype estimate = std::min<qsizetype>(widestRowBytes, INT_MAX / 2 / charWidth);
    return std::max(int(estimate) * charWidth, widestPaintedWidth);
}

void MemoLayout::forgetWidths()
{
    widestRowBytes = 0;
    widestPaintedWidth = 0;
}
