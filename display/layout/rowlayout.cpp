#include "rowlayout.h"

#include <algorithm>
#include <cmath>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <utility>

namespace {

// Characters that a text engine draws one glyph each, left to right, whatever their neighbours:
// the scripts that need no shaping, and neither marks, which join the character before them,
// nor format characters such as joiners, nor anything right-to-left.
bool standsAlone(QChar c)
{
    if (c.isSurrogate() || c.isMark() || c.category() == QChar::Other_Format)
        return false;
    switch (c.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirWS:
    case QChar::DirON:
        break;
    default:
        return false;
    }
    switch (c.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QList<quint32>> glyphsAlone(QStringView shown, const QRawFont &face)
{
    if (!std::all_of(shown.begin(), shown.end(), standsAlone))
        return std::nullopt;
    const int count = int(shown.size());
    QList<quint32> indexes(count);
    int glyphCount = count;
    // Glyph 0 is the face's stand-in for a character it lacks; the full engine finds the
    // character in another face.
    if (!face.glyphIndexesForChars(shown.constData(), count, indexes.data(), &glyphCount) ||
        glyphCount != count || indexes.contains(0u))
        return std::nullopt;
    return indexes;
}

// A tab takes the glyph of a blank, stretched to the next tab stop; at a stop, to the one after.
RowLayout::RowLayout(QString text, const QFont &font, const std::optional<QRawFont> &face,
                     qreal tabStop)
    : shown(std::move(text)), font(font)
{
    const bool hasTab = shown.contains(u'\t');
    if (hasTab) {
        tabs.emplace();
        tabs->setTabStopDistance(tabStop);
        tabs->setWrapMode(QTextOption::NoWrap);
    }
    if (!face)
        return;
    const std::optional<QList<quint32>> indexes =
        glyphsAlone(hasTab ? QString(shown).replace(u'\t', u' ') : shown, *face);
    if (!indexes)
        return;
    const int count = int(shown.size());
    QList<QPointF> advances(count);
    face->advancesForGlyphIndexes(indexes->constData(), advances.data(), count);
    QList<QPointF> positions(count);
    starts.resize(count + 1);
    qreal x = 0;
    for (int i = 0; i < count; ++i) {
        positions[i] = {x, 0};
        starts[i] = x;
        if (shown.at(i) == u'\t')
            x = (std::floor(x / tabStop) + 1) * tabStop;
        else
            x += advances[i].x();
    }
    starts[count] = x;
    glyphs.emplace();
    glyphs->setRawFont(*face);
    glyphs->setGlyphIndexes(*indexes);
    glyphs->setPositions(positions);
}

// Qt's engine takes tab stops only from a text option, which drawing at a point has not: the
// row's line is drawn from its top, where the font's ascent above the baseline begins.
void RowLayout::draw(QPainter &painter, QPointF baseline) const
{
    if (glyphs) {
        painter.drawGlyphRun(baseline, *glyphs);
    } else if (tabs) {
        const QFontMetricsF metrics(font);
        painter.drawText(
            QRectF(baseline.x(), baseline.y() - metrics.ascent(), width() + 1, metrics.height()),
            shown, *tabs);
    } else {
        painter.drawText(baseline, shown);
    }
}

int RowLayout::advanceTo(qsizetype units) const
{
    if (glyphs)
        return qRound(starts[std::clamp<qsizetype>(units, 0, shown.size())]);
    if (tabs)
        return QFontMetrics(font).horizontalAdvance(shown.left(units), *tabs);
    return QFontMetrics(font).horizontalAdvance(shown, int(units));
}

int RowLayout::width() const
{
    if (rowWidth < 0)
        rowWidth = advanceTo(shown.size());
    return rowWidth;
}

// Every character of a glyph run is one unit and stands alone, so each unit is a place between
// characters; for the full engine, the places are the row's grapheme boundaries.
qsizetype RowLayout::unitAt(int x) const
{
    if (!glyphs && stops.isEmpty()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, shown);
        stops.append(0);
        for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary())
            stops.append(end);
        stopAdvances.fill(-1, stops.size());
    }
    const auto unit = [&](qsizetype place) { return glyphs ? place : stops.at(place); };
    const auto advance = [&](qsizetype place) {
        if (glyphs)
            return qRound(starts.at(place));
        int &measured = stopAdvances[place];
        if (measured < 0)
            measured = advanceTo(stops.at(place));
        return measured;
    };
    // The first place at or right of x, then whichever of it and the one before is nearer.
    qsizetype low = 0;
    qsizetype high = glyphs ? shown.size() : stops.size() - 1;
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (advance(middle) < x)
            low = middle + 1;
        else
            high = middle;
    }
    if (low > 0 && x - advance(low - 1) < advance(low) - x)
        --low;
    return unit(low);
}

qreal RowLayouts::tabStopOf(const QFont &font)
{
    return QFontMetrics(font).averageCharWidth() * 8;
}

void RowLayouts::setFont(const QFont &newFont)
{
    font = newFont;
    tabStop = tabStopOf(font);
    face.reset();
    if (QFontInfo(font).fixedPitch())
        face = QRawFont::fromFont(font);
    rows.clear();
}

const RowLayout &RowLayouts::row(qsizetype row, const QString &shown)
{
    auto found = rows.find(row);
    if (found == rows.end() || found->text() != shown)
        found = rows.insert(row, RowLayout(shown, font, face, tabStop));
    return *found;
}

void RowLayouts::keepOnly(qsizetype first, qsizetype last)
{
    if (rows.size() <= 4 * (last - first + 1))
        return;
    rows.removeIf([&](const auto &entry) { return entry.key() < first || entry.key() >= last; });
}
