#pragma once

#include <optional>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>
#include <QStringView>
#include <QTextOption>
#include <QtGlobal>

class QPainter;

// The face's glyphs for a row that needs no shaping, one per character; none for a row that
// needs shaping or holds a character the face lacks.
std::optional<QList<quint32>> glyphsAlone(QStringView shown, const QRawFont &face);

// One row of the display's text, laid out once for all the paints that show it. A row that
// needs no shaping (every character one UTF-16 unit that the font's own face holds, nothing
// right-to-left, no combining marks or other characters that join their neighbours) maps its
// characters straight to the face's glyphs and advances and is drawn as a glyph run; any other
// row is left to Qt's full text engine, which shapes it and picks faces for what the font lacks.
// A tab is white space up to the next tab stop, every `tabStop` pixels from the row's start, as
// QTextOption::setTabStopDistance has it.
class RowLayout
{
public:
    // `face` is the font's own face, or none where the font is not fixed-pitch: such a font may
    // kern, so every row goes through the full engine.
    RowLayout(QString shown, const QFont &font, const std::optional<QRawFont> &face, qreal tabStop);

    const QString &text() const { return shown; }
    // Draws the row with its baseline's left end at the point, in the painter's pen and font.
    void draw(QPainter &painter, QPointF baseline) const;
    // How far from the row's start the text up to the UTF-16 offset reaches, rounded as
    // QFontMetrics rounds it.
    int advanceTo(qsizetype units) const;
    // Measured once: every frame asks for the widest row in view.
    int width() const;
    // The UTF-16 offset of the place between characters nearest to x, measured as advanceTo
    // measures.
    qsizetype unitAt(int x) const;

private:
    QString shown;
    QFont font;
    // For the full engine, a row with a tab: the row's tab stops.
    std::optional<QTextOption> tabs;
    std::optional<QGlyphRun> glyphs;
    // For a glyph run: where each character starts, and after the last, where the row ends.
    QList<qreal> starts;
    // For the full engine, found at the first unitAt and kept with the row: the places between
    // characters, and how far each reaches once measured (-1 until then).
    mutable QList<qsizetype> stops;
    mutable QList<int> stopAdvances;
    mutable int rowWidth = -1;
};

// The layouts of the rows painted lately, each kept as long as its row's text stays the same.
class RowLayouts
{
public:
    void setFont(const QFont &font);
    // The row's layout for its text as shown now.
    const RowLayout &row(qsizetype row, const QString &shown);
    // Forgets the rows outside the range, once more are kept than a few views' worth.
    void keepOnly(qsizetype first, qsizetype last);

    // The platform's edit control sets a tab stop every eight average character widths.
    static qreal tabStopOf(const QFont &font);

private:
    QFont font;
    std::optional<QRawFont> face;
    qreal tabStop = 0;
    QHash<qsizetype, RowLayout> rows;
};
