#include "textbuffer.h"

#include "sharedends.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Where the rows `after` differ from the rows `before`, both a run of whole rows of a text: the
// range of `after`, in its rows, that took the place of some of `before`. It holds whole
// characters and never parts a line break.
std::pair<TextPosition, TextPosition> changedRange(const LineStore::Rows &before,
                                                   const LineStore::Rows &after)
{
    // The rows both share at either end are left out, one row at least kept of each.
    const auto [head, tail] = sharedEnds(before, after, 1);
    const QByteArray was = LineStore::joinRows(before, head, qsizetype(before.size()) - tail);
    const QByteArray now = LineStore::joinRows(after, head, qsizetype(after.size()) - tail);

    auto [start, same] = sharedEnds(was, now);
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

    const auto position = [&, firstRow = head](qsizetype offset) {
        qsizetype row = firstRow;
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

void TextBuffer::clear()
{
    LineStore::Rows replaced = store.clear();
    caretAt = anchorAt = {};
    undoStep.reset();
    edited(0, std::move(replaced), 1);
}

// The buffer records added lines as cheaply as it can: a flood of them passes through here.
void TextBuffer::addLine(QByteArrayView text, bool lineBreak)
{
    const bool caretRides = !hasSelection() && caretAt == store.end() && caretAt.column == 0;
    // Lines go after the last row, which they may change: one edit takes them all in, from the
    // first line added since the record began or since another edit.
    if (!addingToLastEdit) {
        const qsizetype lastRow = store.rowCount() - 1;
        record(lastRow, store.rows(lastRow, 1), 1);
        addingToLastEdit = true;
    }
    store.addLine(text, lineBreak);
    if (caretRides)
        caretAt = anchorAt = store.end();
    undoStep.reset();
}

void TextBuffer::select(TextPosition anchor, TextPosition caret)
{
    anchorAt = bounded(anchor);
    caretAt = bounded(caret);
    pending.caretPlaced = true;
}

TextPosition TextBuffer::bounded(TextPosition at) const
{
    const qsizetype line = std::clamp<qsizetype>(at.line, 0, store.rowCount() - 1);
    const QByteArrayView row = store.row(line);
    qsizetype column = std::clamp<qsizetype>(at.column, 0, row.size());
    while (column > 0 && column < row.size() && isContinuationByte(row.at(column)))
        --column;
    return {line, column};
}

void TextBuffer::replaceSelection(QStringView text)
{
    const TextPosition from = selectionStart();
    const TextPosition to = selectionEnd();
    if (from == to && text.isEmpty())
        return;
    const EditKind kind = text.isEmpty() ? EditKind::Deleting : EditKind::Typing;
    noteUndo(from, to, kind);
    LineStore::Rows replaced = store.rows(from.line, to.line - from.line + 1);
    const qsizetype rowsBefore = store.rowCount();
    const TextPosition at = store.replace(from, to, text);
    caretAt = anchorAt = at;
    undoStep->rowCount += store.rowCount() - rowsBefore;
    undoStep->kind = kind;
    undoStep->caretAfter = at;
    const qsizetype rowsNow = store.rowCount() - rowsBefore + qsizetype(replaced.size());
    edited(from.line, std::move(replaced), rowsNow);
}

void TextBuffer::edited(qsizetype firstRow, LineStore::Rows replaced, qsizetype rowsNow)
{
    lineOffsets.rowsChangedAfter(firstRow);
    settleAddedLines(store.rowCount() - rowsNow + qsizetype(replaced.size()));
    record(firstRow, std::move(replaced), rowsNow);
    pending.caretPlaced = true;
}

void TextBuffer::settleAddedLines(qsizetype rowCountThen)
{
    if (std::exchange(addingToLastEdit, false))
        pending.edits.back().rowsNow = rowCountThen - pending.edits.back().firstRow;
}

// An edit that overlaps edits already recorded becomes one with them: in place of the rows they
// put there stand the rows they replaced, and the rows between them are among the ones it
// replaced.
void TextBuffer::record(qsizetype firstRow, LineStore::Rows replaced, qsizetype rowsNow)
{
    using Edit = TextChanges::Edit;
    std::vector<Edit> &edits = pending.edits;
    const qsizetype endRow = firstRow + qsizetype(replaced.size());
    const auto first = std::find_if(edits.begin(), edits.end(), [&](const Edit &edit) {
        return edit.firstRow + edit.rowsNow > firstRow;
    });
    const auto last =
        std::find_if(first, edits.end(), [&](const Edit &edit) { return edit.firstRow >= endRow; });

    Edit merged{firstRow, std::move(replaced), 0};
    qsizetype mergedEnd = endRow;
    if (first != last) {
        merged.firstRow = std::min(firstRow, first->firstRow);
        mergedEnd = std::max(endRow, std::prev(last)->firstRow + std::prev(last)->rowsNow);
    }
    // From the bottom up, so that the places of the rows above stay; a clear over lines added
    // at the end moves no row it keeps.
    for (auto edit = last; edit != first;) {
        --edit;
        LineStore::Rows &rows = merged.replaced;
        const auto from = rows.begin() + (std::max(edit->firstRow, firstRow) - firstRow);
        const auto to =
            rows.begin() + (std::min(edit->firstRow + edit->rowsNow, endRow) - firstRow);
        rows.insert(rows.erase(from, to), std::make_move_iterator(edit->replaced.begin()),
                    std::make_move_iterator(edit->replaced.end()));
    }
    merged.rowsNow = mergedEnd - merged.firstRow - (endRow - firstRow) + rowsNow;

    for (auto edit = last; edit != edits.end(); ++edit)
        edit->firstRow += rowsNow - (endRow - firstRow);
    edits.insert(edits.erase(first, last), std::move(merged));
}

TextChanges TextBuffer::takeChanges()
{
    settleAddedLines(store.rowCount());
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
        const LineStore::Rows above = store.rows(from.line, step.firstRow - from.line);
        step.rows.insert(step.rows.begin(), above.begin(), above.end());
        step.rowCount += step.firstRow - from.line;
        step.firstRow = from.line;
    }
    const qsizetype lastRow = step.firstRow + step.rowCount - 1;
    if (to.line > lastRow) {
        const LineStore::Rows below = store.rows(lastRow + 1, to.line - lastRow);
        step.rows.insert(step.rows.end(), below.begin(), below.end());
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
    LineStore::Rows replaced = store.rows(firstRow, rowsRemoved);
    store.replaceRows(firstRow, rowsRemoved, step.rows);
    const auto [from, to] = changedRange(replaced, step.rows);
    anchorAt = from;
    caretAt = to;
    anchorAt.line += firstRow;
    caretAt.line += firstRow;
    const qsizetype rowsInserted = qsizetype(step.rows.size());
    step = UndoStep{firstRow, rowsInserted, replaced, EditKind::Undoing, caretAt};
    edited(firstRow, std::move(replaced), rowsInserted);
}
