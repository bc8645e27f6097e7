#include "textbuffer.h"

#include <utility>

namespace {

QByteArray joined(const QByteArrayList &rows, qsizetype first, qsizetype end)
{
    QByteArray text;
    for (qsizetype row = first; row < end; ++row) {
        if (row > first)
            text.append("\r\n");
        text.append(rows.at(row));
    }
    return text;
}

// Where the rows `after` differ from the rows `before`, both a run of whole rows of a text: the
// range of `after`, in its rows, that took the place of some of `before`. It holds whole
// characters and never parts a line break.
std::pair<TextPosition, TextPosition> changedRange(const QByteArrayList &before,
                                                   const QByteArrayList &after)
{
    // The rows both share at either end are left out, one row at least kept of each.
    const qsizetype fewer = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < fewer - 1 && before.at(head) == after.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < fewer - 1 - head &&
           before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    const QByteArray was = joined(before, head, before.size() - tail);
    const QByteArray now = joined(after, head, after.size() - tail);

    const qsizetype shorter = std::min(was.size(), now.size());
    qsizetype start = 0;
    while (start < shorter && was.at(start) == now.at(start))
        ++start;
    qsizetype same = 0;
    while (same < shorter - start && was.at(was.size() - 1 - same) == now.at(now.size() - 1 - same))
        ++same;
    qsizetype end = now.size() - same;
    // Rows hold no CR LF pair: every one in the joined text is a line break.
    const auto insideBreak = [&](qsizetype at) {
        return at > 0 && at < now.size() && now.at(at - 1) == '\r' && now.at(at) == '\n';
    };
    while (start > 0 && start < now.size() && isContinuationByte(now.at(start)))
        --start;
    if (insideBreak(start))
        --start;
    while (end < now.size() && isContinuationByte(now.at(end)))
        ++end;
    if (insideBreak(end))
        ++end;

    const auto position = [&](qsizetype offset) {
        qsizetype row = head;
        while (offset > after.at(row).size()) {
            offset -= after.at(row).size() + 2;
            ++row;
        }
        return TextPosition{row, offset};
    };
    return {position(start), position(end)};
}

} // namespace

bool TextChanges::selectionChanged() const
{
    const auto range = [](const Ends &ends) {
        return std::pair{std::min(ends.caret, ends.anchor), std::max(ends.caret, ends.anchor)};
    };
    const auto before = range(was);
    const auto after = range(now);
    return after != before && (after.first != after.second || before.first != before.second);
}

TextBuffer::TextBuffer(QObject *parent) : QObject(parent) {}

void TextBuffer::clear()
{
    const qsizetype rows = store.rowCount();
    Q_EMIT rowsAboutToChange(0, rows - 1);
    store.clear();
    caretAt = anchorAt = {};
    undoStep.reset();
    edited(0, rows, 1);
}

// The buffer records added lines as cheaply as it can: a flood of them passes through here.
void TextBuffer::addLine(QByteArrayView text)
{
    const bool caretRides = !hasSelection() && caretAt == store.end() && caretAt.column == 0;
    if (!pending.addedFrom) {
        pending.addedFrom = store.end();
        // Every row before the first line not yet ended stays as it is.
        const qsizetype firstRow = store.lineCount();
        if (pending.firstRow < 0 || firstRow < pending.firstRow)
            pending.firstRow = firstRow;
    }
    store.addLine(text);
    if (caretRides)
        caretAt = anchorAt = store.end();
    undoStep.reset();
}

void TextBuffer::select(TextPosition anchor, TextPosition caret)
{
    anchorAt = anchor;
    caretAt = caret;
    pending.caretPlaced = true;
}

void TextBuffer::replaceSelection(QStringView text)
{
    const TextPosition from = selectionStart();
    const TextPosition to = selectionEnd();
    if (from == to && text.isEmpty())
        return;
    const EditKind kind = text.isEmpty() ? EditKind::Deleting : EditKind::Typing;
    noteUndo(from, to, kind);
    Q_EMIT rowsAboutToChange(from.line, to.line);
    const qsizetype rowsBefore = store.rowCount();
    const TextPosition at = store.replace(from, to, text);
    caretAt = anchorAt = at;
    undoStep->rowCount += store.rowCount() - rowsBefore;
    undoStep->kind = kind;
    undoStep->caretAfter = at;
    const qsizetype rowsRemoved = to.line - from.line + 1;
    edited(from.line, rowsRemoved, store.rowCount() - rowsBefore + rowsRemoved);
}

void TextBuffer::edited(qsizetype firstRow, qsizetype rowsRemoved, qsizetype rowsInserted)
{
    lineOffsets.rowsChangedAfter(firstRow);
    if (pending.firstRow < 0 || firstRow < pending.firstRow)
        pending.firstRow = firstRow;
    pending.edited = true;
    // Lines added before the edit were for listeners to take up as it began; from here on only
    // what is added after it is recorded as added.
    pending.addedFrom.reset();
    pending.caretPlaced = true;
    Q_EMIT rowsChanged(firstRow, rowsRemoved, rowsInserted);
}

TextChanges TextBuffer::takeChanges()
{
    TextChanges taken = std::exchange(pending, {});
    taken.now = pending.was = {caretAt, anchorAt};
    return taken;
}

void TextBuffer::noteUndo(TextPosition from, TextPosition to, EditKind kind)
{
    // Typing goes on at the caret the last typing left; deleting takes the next character
    // before or after where the last deletion left it.
    const bool continues =
        undoStep && undoStep->kind == kind &&
        (kind == EditKind::Typing ? from == to && from == undoStep->caretAfter
                                  : from == undoStep->caretAfter || to == undoStep->caretAfter);
    if (!continues) {
        undoStep = UndoStep{from.line,
                            to.line - from.line + 1,
                            store.rows(from.line, to.line - from.line + 1),
                            kind,
                            {}};
        return;
    }
    // The rows around the step's own are still as they were: the step takes them in.
    UndoStep &step = *undoStep;
    if (from.line < step.firstRow) {
        step.rows = store.rows(from.line, step.firstRow - from.line) + step.rows;
        step.rowCount += step.firstRow - from.line;
        step.firstRow = from.line;
    }
    const qsizetype lastRow = step.firstRow + step.rowCount - 1;
    if (to.line > lastRow) {
        step.rows += store.rows(lastRow + 1, to.line - lastRow);
        step.rowCount += to.line - lastRow;
    }
}

void TextBuffer::undo()
{
    if (!undoStep)
        return;
    UndoStep &step = *undoStep;
    const qsizetype firstRow = step.firstRow;
    const qsizetype rowsRemoved = step.rowCount;
    Q_EMIT rowsAboutToChange(firstRow, firstRow + rowsRemoved - 1);
    QByteArrayList replaced = store.rows(firstRow, rowsRemoved);
    store.replaceRows(firstRow, rowsRemoved, step.rows);
    const auto [from, to] = changedRange(replaced, step.rows);
    anchorAt = from;
    caretAt = to;
    anchorAt.line += firstRow;
    caretAt.line += firstRow;
    const qsizetype rowsInserted = step.rows.size();
    step = UndoStep{firstRow, rowsInserted, std::move(replaced), EditKind::Undoing, caretAt};
    edited(firstRow, rowsRemoved, rowsInserted);
}
