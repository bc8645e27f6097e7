#pragma once

#include "display/model/linestore.h"
#include "rowlayout.h"

#include <QFont>
#include <QString>
#include <QtGlobal>

// The display's text as laid out for the screen: the rows' layouts, kept while their text stays
// the same, and every measure taken from them, x from a position and a position from x, and the
// widest row known. It reads the text; it never changes it.
class MemoLayout
{
public:
    explicit MemoLayout(const LineStore &lines) : lines(lines) {}

    void setFont(const QFont &font);
    // The row as it is shown: control characters and zero bytes as their pictures.
    QString shownRow(qsizetype row) const;
    // The row's layout for its text as it stands.
    const RowLayout &row(qsizetype row);
    // Forgets the layouts of rows outside the range, once more are kept than a few views' worth.
    void keepOnly(qsizetype first, qsizetype last) { rows.keepOnly(first, last); }

    // How far from its row's start the position is shown.
    int xOf(TextPosition at);
    // The place between characters in the row nearest to x.
    qsizetype columnAt(qsizetype row, int x);
    // The width of the character at the position; at the end of a row, a blank's.
    int characterWidth(TextPosition at);

    // The rows' lengths in bytes, for the widest row known, as lines are added or edited.
    void noteRows(qsizetype fromRow, qsizetype toRow);
    // A width shown, such as the caret's x.
    void noteWidth(int width);
    // The widest row known, the rows in the range laid out and measured, each other row estimated
    // by its bytes at `charWidth` each.
    int widestRow(qsizetype first, qsizetype end, int charWidth);
    // As the text is cleared.
    void forgetWidths();

private:
    const LineStore &lines;
    QFont font;
    RowLayouts rows;
    // Only grow until the text is cleared: finding the new widest line after an edit would
    // take a scan of the whole text.
    qsizetype widestRowBytes = 0;
    int widestPaintedWidth = 0;
};
