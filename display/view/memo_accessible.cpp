/*
 * Translates between the flat integer offsets of Qt's accessibility interfaces and the row and
 * column places of the text buffer. A client's query turns its offset into a place, reads the
 * buffer or the shown text there, and turns the result back into offsets; requests to select or
 * move the caret go through the memo, not straight to the buffer. The other way, a refresh of the
 * memo is passed to the shown text, whose callback raises the insert and remove events, and then
 * raises the selection and caret events.
 */
#include "memo_accessible.h"

#include "accessibility/accessiblefactory.h"
#include "accessibility/accessibletext.h"
#include "display/model/rowcharacters.h"
#include "memo.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Bounds an offset at the top only, so that a place beyond the range of int is reported as INT_MAX
// instead of wrapping round: 3000000000 becomes 2147483647.
int clampedOffset(qsizetype offset)
{
    return int(std::min<qsizetype>(offset, INT_MAX));
}

// A few lines of the text on their own, so that characters, words and sentences are found by
// Qt's own rules without putting the whole text together.
class LineWindow : public AccessibleReadOnlyText
{
public:
    explicit LineWindow(QString lines) : lines(std::move(lines)) {}
    QString content() const override { return lines; }

private:
    QString lines;
};

} // namespace

// The shown text is built on the buffer reference, so the buffer must stay declared before it in
// the class: members are initialised in the order of their declaration.
MemoAccessible::MemoAccessible(Memo *memo)
    : QAccessibleWidget(memo, QAccessible::EditableText), buffer(memo->textBuffer()),
      shown(
          buffer, [] { return QAccessible::isActive(); },
          [this](const ShownText::Change &change) { announce(change); })
{
    connection = QObject::connect(memo, &Memo::refreshed, memo,
                                  [this](const TextChanges &changes) { refreshed(changes); });
}

MemoAccessible::~MemoAccessible()
{
    // The lambda holds this interface, while the connection's context is the memo. If the
    // interface goes first, a later refresh would otherwise call into a destroyed object.
    QObject::disconnect(connection);
}

void MemoAccessible::attach(Memo *memo)
{
    exposeWithInterface<Memo, MemoAccessible>();
    // The query makes the interface, so the memo's class must have been registered by then. The
    // result can be ignored because Qt keeps the interface in its own cache.
    QAccessible::queryAccessibleInterface(memo);
}

Memo *MemoAccessible::memo() const
{
    return static_cast<Memo *>(widget());
}

void MemoAccessible::announce(const ShownText::Change &change)
{
    const int at = clampedOffset(change.at);
    // Both events carry the same offset, which is right for the insertion only once the removal
    // has been told. Replacing "abc" at 5 by "xy" removes "abc" at 5, then inserts "xy" at 5.
    if (!change.removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(memo(), at, change.removed);
        QAccessible::updateAccessibility(&event);
    }
    if (!change.inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(memo(), at, change.inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void MemoAccessible::refreshed(const TextChanges &changes)
{
    // Stands ahead of the check for a client, so that the shown text hears of every refresh, even
    // those that announce nothing.
    shown.refreshed(changes);
    if (!QAccessible::isActive())
        return;
    Memo *m = memo();
    const TextPosition caret = changes.now.caret;
    const TextPosition anchor = changes.now.anchor;
    if (changes.selectionChanged()) {
        QAccessibleTextSelectionEvent event(m, offsetOf(std::min(anchor, caret)),
                                            offsetOf(std::max(anchor, caret)));
        // The event takes the selection's end for its cursor unless told otherwise. With the
        // anchor at 9 and the caret at 4, the range is 4 to 9 but the cursor is 4.
        event.setCursorPosition(offsetOf(caret));
        QAccessible::updateAccessibility(&event);
    }
    if (changes.caretMoved()) {
        QAccessibleTextCursorEvent event(m, offsetOf(caret));
        QAccessible::updateAccessibility(&event);
    }
}

QAccessible::State MemoAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

void *MemoAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast matters because the result is a void pointer: it must point to the text interface's
    // part of this object, which is not where the widget interface's part begins.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

// Any negative offset means the end of the text, so text(0, -1) reads from the start to the end.
TextPosition MemoAccessible::positionAt(int offset) const
{
    return buffer.offsets().positionAt(offset < 0 ? characterCount() : offset);
}

int MemoAccessible::offsetOf(TextPosition at) const
{
    return clampedOffset(buffer.offsets().offsetOf(at));
}

void MemoAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !buffer.hasSelection())
        return;
    *startOffset = offsetOf(buffer.selectionStart());
    *endOffset = offsetOf(buffer.selectionEnd());
}

int MemoAccessible::selectionCount() const
{
    return buffer.hasSelection() ? 1 : 0;
}

// There is at most one selection, so adding one replaces the one that exists.
void MemoAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void MemoAccessible::removeSelection(int selectionIndex)
{
    // Placing the caret where it already is drops the selection without moving the caret.
    if (selectionIndex == 0)
        setCursorPosition(cursorPosition());
}

void MemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    memo()->select(positionAt(startOffset), positionAt(endOffset));
}

int MemoAccessible::cursorPosition() const
{
    return offsetOf(buffer.caret());
}

void MemoAccessible::setCursorPosition(int position)
{
    const TextPosition at = positionAt(position);
    memo()->select(at, at);
}

QString MemoAccessible::text(int startOffset, int endOffset) const
{
    const TextPosition from = positionAt(startOffset);
    const TextPosition to = positionAt(endOffset);
    // An empty or reversed range gives an empty string; the ends are not swapped.
    return from < to ? shown.text(from, to) : QString();
}

int MemoAccessible::characterCount() const
{
    return clampedOffset(buffer.offsets().length());
}

// Lines are the memo's rows, each with the line feed that ends it; words are those the caret moves
// by; the other boundaries are found in the row and its neighbours, which a sentence does not
// reach beyond.
QString MemoAccessible::textAround(int offset, QAccessible::TextBoundaryType boundaryType,
                                   Side side, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = -1;
    const qsizetype lastRow = buffer.lines().rowCount() - 1;
    const TextPosition at = positionAt(offset);
    // A row's range ends at the start of the next row, which takes in its line feed; the last row
    // has none. For the rows "ab" and "cd", the offsets are 0 to 3 and 3 to 5.
    const auto rowRange = [&](qsizetype row) {
        const TextPosition end{row, buffer.lines().row(row).size()};
        return std::pair{TextPosition{row, 0}, row < lastRow ? TextPosition{row + 1, 0} : end};
    };

    if (boundaryType == QAccessible::NoBoundary) {
        if (side != Side::At)
            return {};
        *startOffset = 0;
        *endOffset = characterCount();
        return shown.text({}, buffer.lines().end());
    }
    if (boundaryType == QAccessible::LineBoundary ||
        boundaryType == QAccessible::ParagraphBoundary) {
        // A row before the first or after the last gives an empty string and leaves both offsets
        // at -1.
        const qsizetype row = at.line + (side == Side::Before ? -1 : side == Side::After ? 1 : 0);
        if (row < 0 || row > lastRow)
            return {};
        const auto [from, to] = rowRange(row);
        *startOffset = offsetOf(from);
        *endOffset = offsetOf(to);
        return shown.text(from, to);
    }

    if (boundaryType == QAccessible::WordBoundary) {
        const auto word = wordAround(at, side);
        if (!word)
            return {};
        *startOffset = offsetOf(word->first);
        *endOffset = offsetOf(word->second);
        return shown.text(word->first, word->second);
    }

    const TextPosition from = rowRange(std::max<qsizetype>(0, at.line - 1)).first;
    const TextPosition to = rowRange(std::min(lastRow, at.line + 1)).second;
    // The window counts from its own start. If it begins at 100, offset 112 is looked up as 12,
    // and a result of 10 to 15 is returned as 110 to 115. This needs the shown text to have as
    // many UTF-16 units as the buffer's offsets count.
    const int base = offsetOf(from);
    const LineWindow window(shown.text(from, to));
    const int local = offsetOf(at) - base;
    QString found;
    switch (side) {
    case Side::Before:
        found = window.textBeforeOffset(local, boundaryType, startOffset, endOffset);
        break;
    case Side::At:
        found = window.textAtOffset(local, boundaryType, startOffset, endOffset);
        break;
    case Side::After:
        found = window.textAfterOffset(local, boundaryType, startOffset, endOffset);
        break;
    }
    // When nothing is found the offsets are -1, and adding the base would make them look like a
    // real place.
    if (*startOffset >= 0) {
        *startOffset += base;
        *endOffset += base;
    }
    return found;
}

std::optional<std::pair<TextPosition, TextPosition>>
MemoAccessible::wordHolding(TextPosition at) const
{
    const LineStore &lines = buffer.lines();
    const QByteArrayView row = lines.row(at.line);
    // Columns index the row's bytes, not UTF-16 units, so they must go through offsetOf() before
    // they are given to a client.
    if (at.column < row.size()) {
        const auto [start, end] = RowCharacters(row).wordAt(at.column);
        return std::pair{TextPosition{at.line, start}, TextPosition{at.line, end}};
    }
    // Past the row's last byte lies its line break, a word of its own: in a row of 5 bytes, column
    // 5 gives the range from there to column 0 of the next row. An empty row holds nothing else.
    if (at.line + 1 < lines.rowCount())
        return std::pair{at, TextPosition{at.line + 1, 0}};
    return std::nullopt;
}

// At the end of the text, the word is the one that ends there.
std::optional<std::pair<TextPosition, TextPosition>> MemoAccessible::wordAround(TextPosition at,
                                                                                Side side) const
{
    const auto holding = wordHolding(at);
    const auto before =
        [&](TextPosition start) -> std::optional<std::pair<TextPosition, TextPosition>> {
        if (start == TextPosition{})
            return std::nullopt;
        // Steps back one character from the word's start and takes the word found there. In "ab
        // cd" from column 4, the word starts at 3, so the one before it is the space at 2, not
        // "ab".
        return wordHolding(previousCharacter(buffer.lines(), start));
    };
    switch (side) {
    case Side::Before:
        return before(holding ? holding->first : at);
    case Side::At:
        return holding ? holding : before(at);
    case Side::After:
        // A word's end is exclusive, so it is also the first place of the next word; after the
        // last word of the text this finds none.
        return holding ? wordHolding(holding->second) : std::nullopt;
    }
    return std::nullopt;
}

QString MemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int *startOffset, int *endOffset) const
{
    return textAround(offset, boundaryType, Side::Before, startOffset, endOffset);
}

QString MemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int *startOffset, int *endOffset) const
{
    return textAround(offset, boundaryType, Side::After, startOffset, endOffset);
}

QString MemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                     int *startOffset, int *endOffset) const
{
    return textAround(offset, boundaryType, Side::At, startOffset, endOffset);
}

QRect MemoAccessible::characterRect(int offset) const
{
    const Memo *m = memo();
    const QRect rect = m->characterRect(positionAt(offset));
    // The memo answers in viewport coordinates and clients expect screen ones; only the corner
    // needs mapping, as the size stays the same.
    return QRect(m->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int MemoAccessible::offsetAtPoint(const QPoint &point) const
{
    const Memo *m = memo();
    const QPoint local = m->viewport()->mapFromGlobal(point);
    // A point outside the viewport gives -1 rather than the nearest character.
    if (!m->viewport()->rect().contains(local))
        return -1;
    return offsetOf(m->positionAt(local));
}

void MemoAccessible::scrollToSubstring(int startIndex, int)
{
    // Only the start is brought into view; the end index is ignored.
    memo()->scrollToPosition(positionAt(startIndex));
}

QString MemoAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}
