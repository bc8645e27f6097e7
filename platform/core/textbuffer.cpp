#include "textbuffer.h"

TextBuffer::TextBuffer(QObject *parent) : QObject(parent) {}

void TextBuffer::clear()
{
    const qsizetype rows = store.rowCount();
    Q_EMIT rowsAboutToChange(0, rows - 1);
    store.clear();
    caretAt = anchorAt = {};
    Q_EMIT rowsChanged(0, rows, 1);
}

void TextBuffer::addLine(QByteArrayView text)
{
    const bool caretRides = !hasSelection() && caretAt == store.end() && caretAt.column == 0;
    // Every row before the first line not yet ended stays as it is.
    const qsizetype firstRow = store.lineCount();
    const qsizetype rowsBefore = store.rowCount();
    store.addLine(text);
    if (caretRides)
        caretAt = anchorAt = store.end();
    Q_EMIT rowsChanged(firstRow, 0, store.rowCount() - rowsBefore);
}

void TextBuffer::select(TextPosition anchor, TextPosition caret)
{
    anchorAt = anchor;
    caretAt = caret;
}

void TextBuffer::replaceSelection(QStringView text)
{
    const TextPosition from = selectionStart();
    const TextPosition to = selectionEnd();
    if (from == to && text.isEmpty())
        return;
    Q_EMIT rowsAboutToChange(from.line, to.line);
    const qsizetype rowsBefore = store.rowCount();
    TextPosition at = from == to ? from : store.remove(from, to);
    if (!text.isEmpty())
        at = store.insert(at, text);
    caretAt = anchorAt = at;
    const qsizetype rowsRemoved = to.line - from.line + 1;
    Q_EMIT rowsChanged(from.line, rowsRemoved, store.rowCount() - rowsBefore + rowsRemoved);
}
