/*
 * Presents a Memo to accessibility clients as one flat editable text, in which offsets count
 * UTF-16 units and each row break is one line feed. Queries turn an offset into a row and byte
 * column, read the rows as they are shown, and turn the results back into offsets. In the other
 * direction, announceRefresh reports appended text, selection and caret, while an Edit is built
 * before the rows change and announces the difference afterwards. Both keep their record of what
 * clients know in the memo's announced fields.
 */
#include "memo_accessible.h"

#include "accessibletext.h"
#include "memo.h"

#include <algorithm>
#include <climits>
#include <QScrollBar>

namespace {

int clampedOffset(qsizetype offset)
{
    // Qt's text interface counts in int, so a position beyond that range is reported as INT_MAX
    // rather than wrapping to a negative offset.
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

QAccessibleInterface *memoFactory(const QString &key, QObject *object)
{
    // Qt asks with class names, and null lets it go on to its other factories.
    if (key == QLatin1String(Memo::staticMetaObject.className()))
        return new MemoAccessible(static_cast<Memo *>(object));
    return nullptr;
}

} // namespace

MemoAccessible::MemoAccessible(Memo *memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

void MemoAccessible::install()
{
    // The static is initialised once, so repeated calls register the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(memoFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

Memo *MemoAccessible::memo() const
{
    return static_cast<Memo *>(widget());
}

// Joins the shown text between two positions, where from must not lie after to. From {2, 3} to {4,
// 1} it takes row 2 from byte 3 on, all of row 3 and the first byte's worth of row 4. Columns
// count stored bytes, so the bytes before each end are measured in UTF-16 to find the place in the
// shown row.
QString MemoAccessible::shownText(const Memo &memo, TextPosition from, TextPosition to)
{
    QString text;
    for (qsizetype row = from.line; row <= to.line; ++row) {
        const QByteArrayView bytes = memo.lines.row(row);
        const qsizetype first = row == from.line ? utf16Length(bytes.first(from.column)) : 0;
        const QString shown = memo.shownText(row);
        const qsizetype last = row == to.line ? utf16Length(bytes.first(to.column)) : shown.size();
        text += QStringView(shown).sliced(first, last - first);
        if (row < to.line)
            text += u'\n';
    }
    return text;
}

// Takes a moved end as text appended since the last call: if "abc" was announced and the line "de"
// was added, clients hear of "\nde" inserted at 3. A change to rows already announced must
// therefore go through Edit.
void MemoAccessible::announceRefresh(Memo &memo)
{
    const TextPosition end = memo.lines.end();
    if (QAccessible::isActive()) {
        const auto offset = [&](TextPosition at) {
            return clampedOffset(memo.offsets.offsetOf(at));
        };
        if (memo.announcedEnd != end) {
            QAccessibleTextInsertEvent event(&memo, offset(memo.announcedEnd),
                                             shownText(memo, memo.announcedEnd, end));
            QAccessible::updateAccessibility(&event);
        }
        const auto range = [](TextPosition a, TextPosition b) {
            return std::pair{std::min(a, b), std::max(a, b)};
        };
        const auto before = range(memo.announcedAnchor, memo.announcedCaret);
        const auto now = range(memo.anchorAt, memo.caretAt);
        // The ranges are ordered, so swapping caret and anchor is no selection change. A bare
        // caret move is left to the cursor event below, but a selection that has just collapsed is
        // still reported, as an empty range.
        if (now != before && (memo.hasSelection() || before.first != before.second)) {
            QAccessibleTextSelectionEvent event(&memo, offset(now.first), offset(now.second));
            event.setCursorPosition(offset(memo.caretAt));
            QAccessible::updateAccessibility(&event);
        }
        if (memo.caretAt != memo.announcedCaret) {
            QAccessibleTextCursorEvent event(&memo, offset(memo.caretAt));
            QAccessible::updateAccessibility(&event);
        }
    }
    // Recorded even while no client listens, so that one arriving later is not sent the whole
    // backlog as newly inserted text.
    memo.announcedEnd = end;
    memo.announcedCaret = memo.caretAt;
    memo.announcedAnchor = memo.anchorAt;
}

// The rows from firstRow to lastRow must cover everything the edit touches. Whether clients listen
// is noted once, so that announce never compares with a text that was not captured here.
MemoAccessible::Edit::Edit(Memo &memo, qsizetype firstRow, qsizetype lastRow)
    : memo(memo), firstRow(firstRow), rowsBelow(memo.lines.rowCount() - 1 - lastRow),
      active(QAccessible::isActive())
{
    if (!active)
        return;
    // What clients know must be the text before the edit, the lines added just now included.
    announceRefresh(memo);
    before = shownText(memo, {firstRow, 0}, {lastRow, memo.lines.row(lastRow).size()});
}

// Strips the common start, then the common end, and returns what is left: "hello" to "help" gives
// position 3, "lo" removed and "p" inserted.
MemoAccessible::Change MemoAccessible::changeBetween(const QString &before, const QString &after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    // Two different characters can share a high surrogate; stepping back keeps the pair whole in
    // the reported change.
    if (head > 0 && before[head - 1].isHighSurrogate())
        --head;
    qsizetype tail = 0;
    // The tail may not run into the head. From "aaa" to "aa" the head is already 2, and counting a
    // tail of 2 as well would leave a negative length.
    while (tail < shorter - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    // Likewise, a tail that starts with a low surrogate gives it back to the change.
    if (tail > 0 && before[before.size() - tail].isLowSurrogate())
        --tail;
    return {head, before.sliced(head, before.size() - head - tail),
            after.sliced(head, after.size() - head - tail)};
}

// Clients are told only what changed, not the whole rows.
void MemoAccessible::Edit::announce() const
{
    // Set before the early return, as announceRefresh would otherwise report the edit again as
    // appended text.
    memo.announcedEnd = memo.lines.end();
    if (!active)
        return;
    // Rows below the edit are unchanged in number, so they locate its last row. With 10 rows and
    // an edit of rows 3 to 5, rowsBelow is 4; if the edit joins them into one, 8 rows remain and
    // the last is 8 - 1 - 4 = 3.
    const qsizetype lastRow = memo.lines.rowCount() - 1 - rowsBelow;
    const Change change = changeBetween(
        before, shownText(memo, {firstRow, 0}, {lastRow, memo.lines.row(lastRow).size()}));
    const int at = clampedOffset(memo.offsets.offsetOf({firstRow, 0}) + change.at);
    // The removal goes first, and the insertion then applies at the same offset in the text it
    // leaves.
    if (!change.removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(&memo, at, change.removed);
        QAccessible::updateAccessibility(&event);
    }
    if (!change.inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(&memo, at, change.inserted);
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
    // The caller casts the void pointer straight to the text interface, so it must hold the
    // address of that base.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

TextPosition MemoAccessible::positionAt(int offset) const
{
    // A negative offset stands for the end of the text.
    return memo()->offsets.positionAt(offset < 0 ? characterCount() : offset);
}

int MemoAccessible::offsetOf(TextPosition at) const
{
    return clampedOffset(memo()->offsets.offsetOf(at));
}

void MemoAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const Memo *m = memo();
    if (selectionIndex != 0 || !m->hasSelection())
        return;
    *startOffset = offsetOf(std::min(m->caretAt, m->anchorAt));
    *endOffset = offsetOf(std::max(m->caretAt, m->anchorAt));
}

int MemoAccessible::selectionCount() const
{
    return memo()->hasSelection() ? 1 : 0;
}

void MemoAccessible::addSelection(int startOffset, int endOffset)
{
    // The memo has a single selection, so adding one replaces it.
    setSelection(0, startOffset, endOffset);
}

void MemoAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        setCursorPosition(cursorPosition());
}

void MemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    Memo *m = memo();
    // The start becomes the anchor and the end the caret, so a client may pass them reversed to
    // leave the caret in front. The anchor is set first because moveCaret is asked to extend the
    // selection from it.
    m->anchorAt = positionAt(startOffset);
    m->goalX = -1;
    m->moveCaret(positionAt(endOffset), true);
}

int MemoAccessible::cursorPosition() const
{
    return offsetOf(memo()->caretAt);
}

void MemoAccessible::setCursorPosition(int position)
{
    Memo *m = memo();
    m->goalX = -1;
    m->moveCaret(positionAt(position), false);
}

QString MemoAccessible::text(int startOffset, int endOffset) const
{
    const TextPosition from = positionAt(startOffset);
    const TextPosition to = positionAt(endOffset);
    // An empty or reversed range gives no text, which also keeps to the order shownText needs.
    return from < to ? shownText(*memo(), from, to) : QString();
}

int MemoAccessible::characterCount() const
{
    return clampedOffset(memo()->offsets.length());
}

// Lines are the memo's rows, each with the line feed that ends it; the other boundaries are
// found in the row and its neighbours, which a word or sentence does not reach beyond.
QString MemoAccessible::textAround(int offset, QAccessible::TextBoundaryType boundaryType,
                                   Side side, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = -1;
    const Memo *m = memo();
    const qsizetype lastRow = m->lines.rowCount() - 1;
    const TextPosition at = positionAt(offset);
    // The start of the next row lies just past this row's line feed; the last row has none and
    // ends with its own bytes.
    const auto rowRange = [&](qsizetype row) {
        const TextPosition end{row, m->lines.row(row).size()};
        return std::pair{TextPosition{row, 0}, row < lastRow ? TextPosition{row + 1, 0} : end};
    };

    // The whole text is one piece, so nothing lies before or after it.
    if (boundaryType == QAccessible::NoBoundary) {
        if (side != Side::At)
            return {};
        *startOffset = 0;
        *endOffset = characterCount();
        return shownText(*m, {}, m->lines.end());
    }
    if (boundaryType == QAccessible::LineBoundary ||
        boundaryType == QAccessible::ParagraphBoundary) {
        const qsizetype row = at.line + (side == Side::Before ? -1 : side == Side::After ? 1 : 0);
        // There is no row beyond the first or last; both offsets stay -1.
        if (row < 0 || row > lastRow)
            return {};
        const auto [from, to] = rowRange(row);
        *startOffset = offsetOf(from);
        *endOffset = offsetOf(to);
        return shownText(*m, from, to);
    }

    // For a position in row 5 of a longer text the window runs from {4, 0} to {7, 0}, so the cost
    // does not grow with the text.
    const TextPosition from = rowRange(std::max<qsizetype>(0, at.line - 1)).first;
    const TextPosition to = rowRange(std::min(lastRow, at.line + 1)).second;
    const int base = offsetOf(from);
    const LineWindow window(shownText(*m, from, to));
    // The window counts from 0: with a base of 1000, offset 1012 is looked up as 12, and a word
    // found at 10 to 15 is returned as 1010 to 1015.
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
    // A start of -1 means that nothing was found and must not be shifted.
    if (*startOffset >= 0) {
        *startOffset += base;
        *endOffset += base;
    }
    return found;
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
    const TextPosition at = positionAt(offset);
    const QFontMetrics metrics = m->fontMetrics();
    const QString shown = m->shownText(at.line);
    const qsizetype unit = utf16Length(m->lines.row(at.line).first(at.column));
    // At the end of a row there is no character to measure, so a space's width stands in.
    const int width = unit < shown.size() ? metrics.horizontalAdvance(shown.at(unit))
                                          : metrics.horizontalAdvance(u' ');
    const int lineHeight = metrics.lineSpacing();
    // The vertical bar counts rows and the horizontal one pixels: row 12 with the bar at 10 is
    // drawn two line heights down.
    const QPoint topLeft(Memo::Margin - m->horizontalScrollBar()->value() + m->xOf(at),
                         int(at.line - m->verticalScrollBar()->value()) * lineHeight);
    return QRect(m->viewport()->mapToGlobal(topLeft), QSize(width, lineHeight));
}

int MemoAccessible::offsetAtPoint(const QPoint &point) const
{
    const Memo *m = memo();
    const QPoint local = m->viewport()->mapFromGlobal(point);
    if (!m->viewport()->rect().contains(local))
        return -1;
    return offsetOf(m->positionAt(local));
}

void MemoAccessible::scrollToSubstring(int startIndex, int)
{
    Memo *m = memo();
    const TextPosition at = positionAt(startIndex);
    // The bars' ranges may lag behind added lines, and setValue would clamp to the old maximum.
    m->syncScrollBars();
    QScrollBar *vertical = m->verticalScrollBar();
    // A row already in view is left where it is, so the text does not jump.
    if (at.line < vertical->value() || at.line >= vertical->value() + m->visibleRows())
        vertical->setValue(int(at.line));
    QScrollBar *horizontal = m->horizontalScrollBar();
    const int x = m->xOf(at);
    if (x < horizontal->value() || x >= horizontal->value() + m->viewport()->width())
        horizontal->setValue(x);
}

QString MemoAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}
