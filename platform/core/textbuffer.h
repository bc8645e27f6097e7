#pragma once

#include "linestore.h"

#include <optional>
#include <QByteArrayList>
#include <QObject>

// The text of a display with its caret and selection, apart from any view of it.
//
// The caret and the anchor are the two ends of the selection; both are the same without one.
//
// The user's edits can be undone, one level deep as in a platform's edit control: typing on where
// the last edit left the caret, or deleting on from there, extends that edit; an undo puts back
// the text as it was before it, selected, and a second undo redoes it. Added lines and clearing
// are the program's edits: they cannot be undone and leave nothing to undo.
//
// Every change of the text is told by rowsChanged once it is made. An edit that rewrites rows
// already there (not adding a line) is told beforehand as well, by rowsAboutToChange, so that a
// listener can still read the rows as they were.
class TextBuffer : public QObject
{
    Q_OBJECT

public:
    explicit TextBuffer(QObject *parent = nullptr);

    const LineStore &lines() const { return store; }

    // Empties the whole text; the caret goes to the start. Nothing is left to undo.
    void clear();
    // Adds one line as LineStore::addLine does. A caret at the start of the empty last line,
    // where added lines go, rides along below them; anywhere else it keeps its place. Nothing is
    // left to undo.
    void addLine(QByteArrayView text);

    TextPosition caret() const { return caretAt; }
    TextPosition anchor() const { return anchorAt; }
    bool hasSelection() const { return caretAt != anchorAt; }
    TextPosition selectionStart() const { return std::min(caretAt, anchorAt); }
    TextPosition selectionEnd() const { return std::max(caretAt, anchorAt); }
    QString selectedText() const { return store.text(selectionStart(), selectionEnd()); }

    void select(TextPosition anchor, TextPosition caret);
    // Puts the text, whose CR LF pairs become line breaks, in place of the selection; the caret
    // ends up after it, without a selection. The user's edit: it can be undone.
    void replaceSelection(QStringView text);

    bool canUndo() const { return undoStep.has_value(); }
    // Undoes the user's last edit, or the last undo; the text it puts back is selected.
    void undo();

Q_SIGNALS:
    // Rows `firstRow` to `lastRow` are about to be rewritten by an edit.
    void rowsAboutToChange(qsizetype firstRow, qsizetype lastRow);
    // From `firstRow` on, `rowsRemoved` rows were replaced by `rowsInserted` rows; the rows
    // before it are as they were.
    void rowsChanged(qsizetype firstRow, qsizetype rowsRemoved, qsizetype rowsInserted);

private:
    enum class EditKind { Typing, Deleting, Undoing };

    // What an undo puts back: the rows the user's last edit changed, as they were.
    struct UndoStep
    {
        qsizetype firstRow = 0;
        // How many rows they are now.
        qsizetype rowCount = 0;
        QByteArrayList rows;
        EditKind kind = EditKind::Undoing;
        // Where the last edit left the caret.
        TextPosition caretAfter;
    };

    // Before an edit of the rows from the one position to the other: starts a step to undo, or
    // extends the one that the edit continues.
    void noteUndo(TextPosition from, TextPosition to, EditKind kind);

    LineStore store;
    TextPosition caretAt;
    TextPosition anchorAt;
    std::optional<UndoStep> undoStep;
};
