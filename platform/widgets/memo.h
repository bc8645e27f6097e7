#pragma once

#include "lineoffsets.h"
#include "linestore.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArrayView>

// A multi-line text display that the user may also type into. Its text is divided into lines
// by CR LF only; a lone CR or LF stays inside its line. Long lines are not wrapped. The line
// count leaves out an empty last line. Adding a line appends "T CR LF" when the text is empty or
// ends with CR LF, else "CR LF T".
//
// Built for a flood of added lines: the text lives in a compact line store with an O(1) line
// count, and the view lays out and paints only the visible lines, once per frame.
//
// The view follows the newest line while its vertical scroll bar is at the bottom; once the
// user scrolls away from it, the view stays where it is. Control characters and zero bytes are
// shown as their Unicode control pictures.
//
// Accessibility clients read it through MemoAccessible.
class Memo : public QAbstractScrollArea
{
    Q_OBJECT
    friend class MemoAccessible;

public:
    explicit Memo(QWidget *parent = nullptr);

    // Empties the whole text.
    void clear();
    // Adds one line; the bytes are text in the system code page and may hold CR LF pairs.
    void addLine(QByteArrayView text);
    qsizetype lineCount() const;
    // The whole text, lines joined by CR LF.
    QString text() const;
    const LineStore &store() const;

    // The caret, and the other end of the selection; both are the same without a selection.
    TextPosition caret() const { return caretAt; }
    TextPosition anchor() const { return anchorAt; }
    bool hasSelection() const { return caretAt != anchorAt; }
    QString selectedText() const;

    void selectAll();
    void copy() const;
    void cut();
    // Inserts the clipboard's text; its line breaks of any kind become CR LF.
    void paste();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    static constexpr int Margin = 2;

    enum class Motion {
        NextChar,
        PreviousChar,
        NextLine,
        PreviousLine,
        NextPage,
        PreviousPage,
        LineStart,
        LineEnd,
        TextStart,
        TextEnd
    };

    bool handleMotion(QKeyEvent *event);
    TextPosition motionTarget(Motion motion);
    void moveCaret(TextPosition to, bool select);
    void replaceSelection(QStringView text);
    void noteRowWidths(qsizetype fromRow, qsizetype toRow);

    void scheduleSync();
    void syncScrollBars();
    void ensureCaretVisible();
    int visibleRows() const;
    QString shownText(qsizetype row) const;
    int xOf(TextPosition at) const;
    qsizetype columnAt(qsizetype row, int x) const;
    TextPosition positionAt(QPoint point) const;

    LineStore lines;
    LineOffsets offsets{lines};
    TextPosition caretAt;
    TextPosition anchorAt;
    // The x the caret keeps to while it moves up and down, or -1.
    int goalX = -1;
    bool followBottom = true;
    bool syncing = false;
    // Only grow until the text is cleared: finding the new widest line after an edit would
    // take a scan of the whole text.
    qsizetype widestRowBytes = 0;
    int widestPaintedWidth = 0;
    QBasicTimer syncTimer;
    // What accessibility clients have been told of: the end of the text, the caret, the anchor.
    TextPosition announcedEnd;
    TextPosition announcedCaret;
    TextPosition announcedAnchor;
};
