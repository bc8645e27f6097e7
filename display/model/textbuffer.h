#pragma once

#include "lineoffsets.h"
#include "linestore.h"

#include <optional>
#include <vector>

// What changed in a TextBuffer since its changes were last taken: the one record of a frame that
// a view and an accessibility adapter both read.
struct TextChanges
{
    struct Ends
    {
        TextPosition caret;
        TextPosition anchor;
        bool operator==(const Ends &) const = default;
    };

    // From `firstRow` on, the rows `replaced`, as they were when the record began, gave way to
    // `rowsNow` rows of the text as it is.
    struct Edit
    {
        qsizetype firstRow = 0;
        LineStore::Rows replaced;
        qsizetype rowsNow = 0;
    };

    // The rows that changed, apart and in order from the top; rows between them are as they
    // were. Added lines are an edit too: of the last row, which they follow.
    std::vector<Edit> edits;
    // Whether the caret or the selection was placed anew, by a selection or an edit other than
    // added lines, rather than only carried along below added lines.
    bool caretPlaced = false;
    // The caret and the anchor as they were, and as they are.
    Ends was;
    Ends now;

    // Nothing but added lines, the caret riding along at most.
    bool onlyAdded() const { return !edits.empty() && !caretPlaced; }
    bool caretMoved() const { return now.caret != was.caret; }
    // The selected range changed, and there was or is a selection.
    bool selectionChanged() const;
};

// The text of a display with its caret and selection, apart from any view of it.
//
// The caret and the anchor are the two ends of the selection; both are the same without one.
//
// The user's edits can be undone, one level deep as in a platform's edit control: typing on where
// the last edit left the caret, or deleting on from there, extends that edit; an undo puts back
// the text as it was before it, selected, and a second undo redoes it. Added lines and clearing
// are the program's edits: they cannot be undone and leave nothing to undo.
//
// What changed is only recorded, in the TextChanges that a view takes once a frame: added lines
// may come in a flood. Edits that overlap are recorded as one, so the record holds no more than
// the rows that changed and the rows they replaced, however long it waits to be taken (a hidden
// view takes none).
class TextBuffer
{
public:
    const LineStore &lines() const { return store; }
    // Offsets into the text as accessibility clients count them, kept up to date with every edit.
    const LineOffsets &offsets() const { return lineOffsets; }

    // Empties the whole text; the caret goes to the start. Nothing is left to undo.
    void clear();
    // Adds one line as LineStore::addLine does. A caret at the start of the empty last line,
    // where added lines go, rides along below them; anywhere else it keeps its place. Nothing is
    // left to undo.
    void addLine(QByteArrayView text, bool lineBreak = false);

    TextPosition caret() const { return caretAt; }
    TextPosition anchor() const { return anchorAt; }
    bool hasSelection() const { return caretAt != anchorAt; }
    TextPosition selectionStart() const { return std::min(caretAt, anchorAt); }
    TextPosition selectionEnd() const { return std::max(caretAt, anchorAt); }
    QString selectedText() const { return store.text(selectionStart(), selectionEnd()); }

    // Places the selection; each end is kept within the text and at the start of a code point,
    // the nearest one before it, as a cursor keeps to its document whatever it is given. A place
    // between a character's code points stays: Backspace takes a combining mark alone.
    void select(TextPosition anchor, TextPosition caret);
    // Puts the text, whose CR LF pairs become line breaks, in place of the selection; the caret
    // ends up after it, without a selection. The user's edit: it can be undone.
    void replaceSelection(QStringView text);

    bool canUndo() const { return undoStep.has_value(); }
    // Undoes the user's last edit, or the last undo; the text it puts back is selected.
    void undo();

    // The changes since they were last taken, which starts the record afresh.
    TextChanges takeChanges();

private:
    // The place in the text nearest the position, at the start of the code point it falls in.
    TextPosition bounded(TextPosition at) const;

    enum class EditKind { Typing, Deleting, Undoing };

    // What an undo puts back: the rows the user's last edit changed, as they were.
    struct UndoStep
    {
        qsizetype firstRow = 0;
        // How many rows they are now.
        qsizetype rowCount = 0;
        LineStore::Rows rows;
        EditKind kind = EditKind::Undoing;
        // Where the last edit left the caret.
        TextPosition caretAfter;
    };

    // Before an edit of the rows from the one position to the other: starts a step to undo, or
    // extends the one that the edit continues.
    void noteUndo(TextPosition from, TextPosition to, EditKind kind);
    // Every edit, whatever its kind, ends here: from `firstRow` on, the rows `replaced` gave
    // way to `rowsNow` rows.
    void edited(qsizetype firstRow, LineStore::Rows replaced, qsizetype rowsNow);
    // Takes the edit into the record.
    void record(qsizetype firstRow, LineStore::Rows replaced, qsizetype rowsNow);
    // Ends the edit of the lines added last, which reach to the end of the text when it had as
    // many rows as given: a flood of added lines only marks that they join it.
    void settleAddedLines(qsizetype rowCountThen);

    LineStore store;
    LineOffsets lineOffsets{store};
    TextPosition caretAt;
    TextPosition anchorAt;
    std::optional<UndoStep> undoStep;
    TextChanges pending;
    // Whether the record's last edit is that of the lines added last, which more lines join; its
    // rows now are then all to the end of the text.
    bool addingToLastEdit = false;
};
