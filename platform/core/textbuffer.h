#pragma once

#include "linestore.h"

#include <QObject>

// The text of a display with its caret and selection, apart from any view of it.
//
// The caret and the anchor are the two ends of the selection; both are the same without one.
// Every change of the text is told by rowsChanged once it is made. An edit that rewrites rows
// already there (not adding a line) is told beforehand as well, by rowsAboutToChange, so that a
// listener can still read the rows as they were.
class TextBuffer : public QObject
{
    Q_OBJECT

public:
    explicit TextBuffer(QObject *parent = nullptr);

    const LineStore &lines() const { return store; }

    // Empties the whole text; the caret goes to the start.
    void clear();
    // Adds one line as LineStore::addLine does. A caret at the start of the empty last line,
    // where added lines go, rides along below them; anywhere else it keeps its place.
    void addLine(QByteArrayView text);

    TextPosition caret() const { return caretAt; }
    TextPosition anchor() const { return anchorAt; }
    bool hasSelection() const { return caretAt != anchorAt; }
    TextPosition selectionStart() const { return std::min(caretAt, anchorAt); }
    TextPosition selectionEnd() const { return std::max(caretAt, anchorAt); }
    QString selectedText() const { return store.text(selectionStart(), selectionEnd()); }

    void select(TextPosition anchor, TextPosition caret);
    // Puts the text, whose CR LF pairs become line breaks, in place of the selection; the caret
    // ends up after it, without a selection.
    void replaceSelection(QStringView text);

Q_SIGNALS:
    // Rows `firstRow` to `lastRow` are about to be rewritten by an edit.
    void rowsAboutToChange(qsizetype firstRow, qsizetype lastRow);
    // From `firstRow` on, `rowsRemoved` rows were replaced by `rowsInserted` rows; the rows
    // before it are as they were.
    void rowsChanged(qsizetype firstRow, qsizetype rowsRemoved, qsizetype rowsInserted);

private:
    LineStore store;
    TextPosition caretAt;
    TextPosition anchorAt;
};
