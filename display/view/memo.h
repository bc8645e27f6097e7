#pragma once

#include "display/control/memocontrol.h"
#include "display/model/textbuffer.h"
#include "quietscrollbar.h"

#include <QAbstractScrollArea>
#include <QByteArrayView>
#include <QTextOption>

class FrameClock;
class FrameTimer;
class QMenu;
class QPainter;

// A multi-line text display that the user may also type into: the view over a TextBuffer, which
// paints it and scrolls, and hands the user's keys, mouse and input method to its MemoControl. Its
// text is divided into lines by CR LF only; a lone CR or LF stays inside its line. Long lines are
// not wrapped. The line count leaves out an empty last line. Adding a line appends "T CR LF" when
// the text is empty or ends with CR LF, else "CR LF T".
//
// Built for a flood of added lines: the text lives in a compact line store with an O(1) line
// count, and the view lays out and paints only the visible lines, once per frame of its window's
// clock. Each refresh reads what changed from the buffer's record of it (TextChanges), and hands
// that same record on with refreshed().
//
// The view follows the newest line while its vertical scroll bar is at the bottom; once the
// user scrolls away from it, the view stays where it is. A tab is shown as white space up to the
// next tab stop, every eight average character widths; other control characters and zero bytes
// are shown as their Unicode control pictures.
//
// It has the edit menu of a platform's edit control, opened by a right click, the Menu key or
// Shift+F10, and its single level of undo (Ctrl+Z), for the user's edits only: lines added and
// clearing cannot be undone and leave nothing to undo.
//
// It takes input methods: the composition shows at the caret, the candidate window stands beside
// it, and the committed text is typed. The caret blinks at the system's rate while the display has
// the focus in the active window, steady while the user types or moves it. A drag that selects
// beyond the view's edge keeps scrolling while the button is held, the faster the further away.
// Where the system has a primary selection (X11, Wayland), what the user selects goes there, and
// a middle click pastes it at the pointer.
//
// Accessibility clients read it through MemoAccessible: the text from the buffer, the places on
// the screen from the view.
class Memo : public QAbstractScrollArea, private MemoControl::View
{
    Q_OBJECT

public:
    explicit Memo(FrameClock &clock, QWidget *parent = nullptr);

    // Empties the whole text.
    void clear();
    // Adds one line; the bytes are text in the system code page and may hold CR LF pairs. With
    // lineBreak set, CR LF follows them, as LineStore::addLine takes it.
    void addLine(QByteArrayView text, bool lineBreak = false);
    qsizetype lineCount() const;
    // The whole text, lines joined by CR LF.
    QString text() const;
    // The text with its caret and selection, to read.
    const TextBuffer &textBuffer() const { return control.textBuffer(); }

    void selectAll();
    void copy() const;
    void cut();
    // Inserts the clipboard's text; its line breaks of any kind become CR LF.
    void paste();
    // Undoes the user's last edit; undoing again redoes it.
    void undo();
    // The edit menu as things stand: Undo with something to undo, Cut, Copy and Delete with a
    // selection, Paste with text on the clipboard, Select All unless all is selected.
    QMenu *createStandardContextMenu();

    // Selects from the anchor to the caret as a click and shift-click would, bringing the caret
    // into view.
    void select(TextPosition anchor, TextPosition caret);
    // Where the character at the position is shown, in the viewport's coordinates; at the end of
    // a line, a blank's width.
    QRect characterRect(TextPosition at) const;
    // The nearest place to a point of the viewport, on the first or last row when above or
    // below all rows.
    TextPosition positionAt(QPoint point) const override;
    // Scrolls a position out of view to the top and left edges; one in view stays where it is.
    void scrollToPosition(TextPosition at);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

Q_SIGNALS:
    // The view shows the text, caret and selection as they stand, and `changes` is what changed
    // since the last refresh: after the caret or selection moved, after an edit, and once per
    // frame of added lines.
    void refreshed(const TextChanges &changes);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    static constexpr int Margin = 2;

    // Opens the edit menu at a point of the screen.
    void showEditMenu(QPoint at);
    QPoint caretOnScreen() const;

    void scheduleRefresh();
    // Takes the text's changes, brings the scroll bars up to the text, repaints the rows that
    // changed and emits refreshed().
    void refresh() override;
    // Sets the scroll bars' ranges to the text and keeps the newest line in view while the view
    // follows it. The rows painted already scroll along. Returns whether a bar was left to catch
    // up at a later refresh.
    bool fitScrollBars(QuietScrollBar::Catch when);
    // Sets the horizontal scroll bar's range to the widest row known, the rows in view laid out.
    void fitWidth();
    void repaintChanged(const TextChanges &changes);
    void updateRows(qsizetype first, qsizetype last) override;
    // After a move of the caret or an edit by the user: brings the caret into view and refreshes.
    void showCaret() override;
    int visibleRows() const override;
    int rowX(QPoint point) const override;
    bool showsPoint(QPoint point) const override;
    bool focused() const override { return hasFocus(); }
    void carryView(qsizetype fromLine, qsizetype toLine) override;
    void updateCaret() override;
    QPoint scrollToward(QPoint point) override;
    void updateInputMethod(Qt::InputMethodQueries queries) const override;
    // Where the caret is drawn, in the viewport's coordinates: in the composition while there is
    // one.
    QRect caretRect() const;
    QTextOption compositionRowOption() const;
    int xOf(TextPosition at) const;
    // The row's text, its selection and its part of a composition.
    void paintRow(QPainter &painter, qsizetype row, int y);
    void paintRowText(QPainter &painter, qsizetype row, int y);

    QuietScrollBar *horizontal;
    QuietScrollBar *vertical;
    FrameTimer *frames;
    bool followBottom = true;
    // Cleared since the last refresh. A paint between two refreshes may show lines added since
    // the last one, while the changes the next one takes know the rows only as the last one left
    // them: rows that only such a paint showed would stay on the screen. Clearing is rare, so the
    // refresh after it repaints the whole view.
    bool cleared = false;
    // Measures through its layout are cached, so even the view's const measures change it.
    mutable MemoControl control{*this, *this};
};
