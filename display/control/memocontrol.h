#pragma once

#include "display/layout/memolayout.h"
#include "display/model/textbuffer.h"
#include "preedit.h"

#include <optional>
#include <QBasicTimer>
#include <QByteArrayView>
#include <QPoint>
#include <QStringView>
#include <QVariant>
#include <utility>

class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QObject;
class QTimerEvent;

// What the user does to the display's text, apart from how it is shown: the text with its caret
// and selection, laid out for the screen, and everything that moves them: keys, the mouse, the
// input method's commit, the edit commands with the clipboard and undo. It is the one writer of
// the caret and the selection, and keeps the state of a gesture, the caret's goal x, the
// composition and the caret's blink. A view shows the text and hands it its events, its
// timers' too.
class MemoControl
{
public:
    // What the control asks of the view that shows the text.
    class View
    {
    public:
        // The nearest place to a point of the viewport, on the first or last row when above or
        // below all rows.
        virtual TextPosition positionAt(QPoint point) const = 0;
        // How far from the rows' start a point of the viewport lies.
        virtual int rowX(QPoint point) const = 0;
        // How many whole rows the view shows.
        virtual int visibleRows() const = 0;
        virtual bool showsPoint(QPoint point) const = 0;
        virtual bool focused() const = 0;
        // The caret moves up or down from the one line to the other: out of view, it takes the
        // view along, keeping its place on the screen.
        virtual void carryView(qsizetype fromLine, qsizetype toLine) = 0;
        // Brings the caret into view and shows the text as it stands.
        virtual void showCaret() = 0;
        // Shows the text as it stands, the view staying where it is.
        virtual void refresh() = 0;
        virtual void updateRows(qsizetype first, qsizetype last) = 0;
        virtual void updateCaret() = 0;
        // For a drag held beyond the view's edge: scrolls sideways toward the point, and gives
        // the point brought within the view's edges sideways.
        virtual QPoint scrollToward(QPoint point) = 0;
        // Asks the input method again for what changed.
        virtual void updateInputMethod(Qt::InputMethodQueries queries) const = 0;

    protected:
        ~View() = default;
    };

    // The control's timers are the owner's, which hands their events on to timerEvent().
    MemoControl(View &view, QObject &owner);

    const TextBuffer &textBuffer() const { return buffer; }
    MemoLayout &layout() { return textLayout; }
    const Preedit &composition() const { return preedit; }
    // Whether the caret is drawn: in its blink's on phase, and where the composition shows it.
    bool caretShows() const;

    // The program's edits, which leave nothing to undo.
    void clear();
    void addLine(QByteArrayView text, bool lineBreak);

    void select(TextPosition anchor, TextPosition caret);
    void selectAll();
    void copy() const;
    void cut();
    // Inserts the clipboard's text; its line breaks of any kind become CR LF.
    void paste();
    void deleteSelection() { replaceSelection({}); }
    void undo();

    // The events the view hands on; each returns whether the control took it.
    bool keyPress(QKeyEvent *event);
    bool mousePress(QMouseEvent *event);
    bool mouseDoubleClick(QMouseEvent *event);
    bool mouseMove(QMouseEvent *event);
    bool mouseRelease(QMouseEvent *event);
    void inputMethod(QInputMethodEvent *event);
    // The surrounding text, caret and selection the input method asks for; nothing for other
    // queries.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const;
    void focusIn();
    void focusOut();

    // The text's changes since they were last taken, for the view to show.
    TextChanges takeChanges();
    // After the view showed the changes: what follows the caret and the selection outside the
    // text, the blink, the input method and the primary selection.
    void changesShown(const TextChanges &changes);

    // Whether the timer was the control's.
    bool timerEvent(QTimerEvent *event);

private:
    // The caret shows at once and blinks on from there, while the display has the focus.
    void restartBlink();

    // How often a drag held beyond the view's edge scrolls on.
    static constexpr int AutoScrollIntervalMs = 50;

    enum class Motion {
        NextChar,
        PreviousChar,
        NextWord,
        PreviousWord,
        NextLine,
        PreviousLine,
        NextPage,
        PreviousPage,
        LineStart,
        LineEnd,
        TextStart,
        TextEnd
    };

    // Whenever the whole text is replaced: what points into it goes with it.
    void forgetTextState();
    bool handleMotion(QKeyEvent *event);
    // The rows a motion moves the caret up (negative) or down; 0 for a motion along the text.
    qsizetype rowStep(Motion motion) const;
    TextPosition motionTarget(Motion motion);
    // The x the caret keeps to on its way up or down.
    int goal();
    // Places the caret, the anchor staying where it is when selecting; keepGoal, for a move up or
    // down, keeps the caret to its goal x.
    void moveCaret(TextPosition to, bool select, bool keepGoal);
    // Deletes the selection, or without one the text from the caret to the position.
    void deleteSelectionOrTo(TextPosition to);
    void replaceSelection(QStringView text);
    // Every edit of the user's ends here, the rows from the one to the other changed.
    void edited(qsizetype fromRow, qsizetype toRow);
    // Where the system has one, the user's selection becomes the primary selection.
    void publishSelection() const;
    // Moves the caret to a point as a drag with the left button does; beyond the view's edges the
    // view goes on scrolling until the button is released or the pointer comes back.
    void dragTo(QPoint point);
    void autoScroll();
    // The middle click of X11 and Wayland: the primary selection pasted at the point, as typed.
    bool pasteSelectionAt(QPoint point);
    // The place before the character under a point of the viewport, rather than the nearest.
    TextPosition characterAt(QPoint point);
    // Selects from the anchor to where the mouse dragged; a drag that began with a double click
    // takes whole words.
    void selectTo(TextPosition at);

    View &view;
    QObject &owner;
    TextBuffer buffer;
    // Laid out once per text of a row, for every paint, caret placement and point that needs it.
    MemoLayout textLayout{buffer.lines()};
    // The x the caret keeps to while it moves up and down, or -1; a caret placed otherwise
    // forgets it at the refresh that shows it.
    int goalX = -1;
    // The word a double click selected, while the drag it began extends by words.
    std::optional<std::pair<TextPosition, TextPosition>> draggedWord;
    Preedit preedit;
    QBasicTimer blinkTimer;
    bool caretOn = true;
    QBasicTimer autoScrollTimer;
    // Where the pointer was last seen while the left button drags a selection.
    QPoint dragAt;
    bool selectingByMouse = false;
};
