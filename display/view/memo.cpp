#include "memo.h"

#include "frametimer.h"
#include "memo_accessible.h"
#include "platformkeys.h"
#include "rowcharacters.h"

#include <algorithm>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleHints>
#include <QTextCharFormat>
#include <QTextLayout>

namespace {

constexpr int CaretWidth = 2;

// Some systems bind the standard key to other keys only.
bool isBackspace(const QKeyEvent *event)
{
    return event->matches(QKeySequence::Backspace) ||
           (event->key() == Qt::Key_Backspace &&
            (event->modifiers() & ~Qt::KeypadModifier & ~Qt::ShiftModifier) == Qt::NoModifier);
}

// Enter breaks the line, alone and with Shift as Qt's standard keys have it, and with Ctrl as in
// the platform's edit control.
bool isLineBreak(const QKeyEvent *event)
{
    return event->matches(QKeySequence::InsertParagraphSeparator) ||
           event->matches(QKeySequence::InsertLineSeparator) ||
           ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier);
}

bool isTypedText(const QKeyEvent *event)
{
    const QString typed = event->text();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Ctrl with Alt is AltGr on some systems, which types characters.
    if (typed.isEmpty() ||
        (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier)) ||
        isAcceleratorKey(*event))
        return false;
    return std::none_of(typed.begin(), typed.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Text from elsewhere, as typed: its line breaks of any kind become CR LF.
QString withCrLfBreaks(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(u'\r', u'\n')
        .replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

} // namespace

// The scroll bars first: a change of font refreshes the view, which uses them.
Memo::Memo(FrameClock &clock, QWidget *parent)
    : QAbstractScrollArea(parent), horizontal(new QuietScrollBar(Qt::Horizontal, this)),
      vertical(new QuietScrollBar(Qt::Vertical, this)),
      frames(new FrameTimer(clock, this, [this] { refresh(); }))
{
    setHorizontalScrollBar(horizontal);
    setVerticalScrollBar(vertical);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    stopRelayoutOnRangeChange(this, horizontal);
    stopRelayoutOnRangeChange(this, vertical);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);
    viewport()->setCursor(Qt::IBeamCursor);
    connect(vertical, &QScrollBar::valueChanged, this,
            [this](int value) { followBottom = value == vertical->maximum(); });
    connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this,
            &Memo::restartBlink);
    MemoAccessible::attach(this);
    refresh();
}

void Memo::clear()
{
    buffer.clear();
    forgetTextState();
    followBottom = true;
    layout.forgetWidths();
    scheduleRefresh();
}

// A gesture held on (a double click's word, a drag beyond the edge), a composition and the goal
// x all point into the text that is gone.
void Memo::forgetTextState()
{
    draggedWord.reset();
    autoScrollTimer.stop();
    goalX = -1;
    if (!preedit.isEmpty()) {
        preedit = {};
        QGuiApplication::inputMethod()->reset();
    }
}

void Memo::addLine(QByteArrayView text)
{
    const qsizetype firstChanged = buffer.lines().rowCount() - 1;
    buffer.addLine(text);
    layout.noteRows(firstChanged, buffer.lines().rowCount() - 1);
    scheduleRefresh();
}

qsizetype Memo::lineCount() const
{
    return buffer.lines().lineCount();
}

QString Memo::text() const
{
    return buffer.lines().text();
}

void Memo::selectAll()
{
    buffer.select({}, buffer.lines().end());
    refresh();
}

void Memo::select(TextPosition anchor, TextPosition caret)
{
    buffer.select(anchor, caret);
    showCaret();
}

void Memo::copy() const
{
    if (buffer.hasSelection())
        QGuiApplication::clipboard()->setText(buffer.selectedText());
}

void Memo::cut()
{
    copy();
    replaceSelection({});
}

void Memo::paste()
{
    replaceSelection(withCrLfBreaks(QGuiApplication::clipboard()->text()));
}

void Memo::undo()
{
    if (!buffer.canUndo())
        return;
    buffer.undo();
    layout.noteRows(buffer.selectionStart().line, buffer.selectionEnd().line);
    showCaret();
}

QMenu *Memo::createStandardContextMenu()
{
    auto *menu = new QMenu(this);
    const auto add = [&](const QString &text, bool enabled, auto slot) {
        menu->addAction(text, this, slot)->setEnabled(enabled);
    };
    const bool selected = buffer.hasSelection();
    add(QStringLiteral("&Undo"), buffer.canUndo(), &Memo::undo);
    menu->addSeparator();
    add(QStringLiteral("Cu&t"), selected, &Memo::cut);
    add(QStringLiteral("&Copy"), selected, &Memo::copy);
    add(QStringLiteral("&Paste"), !QGuiApplication::clipboard()->text().isEmpty(), &Memo::paste);
    add(QStringLiteral("&Delete"), selected, [this] { replaceSelection({}); });
    menu->addSeparator();
    add(QStringLiteral("Select &All"),
        buffer.selectionStart() != TextPosition{} || buffer.selectionEnd() != buffer.lines().end(),
        &Memo::selectAll);
    return menu;
}

void Memo::showEditMenu(QPoint at)
{
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

QPoint Memo::caretOnScreen() const
{
    return viewport()->mapToGlobal(characterRect(buffer.caret()).bottomLeft());
}

void Memo::contextMenuEvent(QContextMenuEvent *event)
{
    showEditMenu(event->reason() == QContextMenuEvent::Keyboard ? caretOnScreen()
                                                                : event->globalPos());
}

void Memo::keyPressEvent(QKeyEvent *event)
{
    if (handleMotion(event))
        return;
    // Not every system opens a menu for these keys; where one does, its request reaches the
    // menu already open.
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        showEditMenu(caretOnScreen());
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        deleteSelectionOrTo(previousWordStart(buffer.lines(), buffer.caret()));
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        deleteSelectionOrTo(nextWordStart(buffer.lines(), buffer.caret()));
    } else if (isBackspace(event)) {
        // One code point back, as the platform's controls do: a mark typed last goes alone.
        deleteSelectionOrTo(buffer.lines().previous(buffer.caret()));
    } else if (event->matches(QKeySequence::Delete)) {
        deleteSelectionOrTo(nextCharacter(buffer.lines(), buffer.caret()));
    } else if (isLineBreak(event)) {
        replaceSelection(u"\r\n");
    } else if (isTypedText(event)) {
        replaceSelection(event->text());
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

bool Memo::handleMotion(QKeyEvent *event)
{
    struct MotionKeys
    {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Motion motion;
    };
    static constexpr MotionKeys motions[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Motion::NextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Motion::PreviousChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Motion::NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Motion::PreviousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Motion::NextLine},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Motion::PreviousLine},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Motion::NextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Motion::PreviousPage},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Motion::LineStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Motion::LineEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
         Motion::TextStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Motion::TextEnd},
    };
    for (const MotionKeys &keys : motions) {
        const bool select = event->matches(keys.select);
        if (select || event->matches(keys.move)) {
            moveCaret(motionTarget(keys.motion), select, rowStep(keys.motion) != 0);
            return true;
        }
    }
    return false;
}

qsizetype Memo::rowStep(Motion motion) const
{
    switch (motion) {
    case Motion::NextLine:
        return 1;
    case Motion::PreviousLine:
        return -1;
    case Motion::NextPage:
        return visibleRows();
    case Motion::PreviousPage:
        return -visibleRows();
    default:
        return 0;
    }
}

TextPosition Memo::motionTarget(Motion motion) const
{
    const LineStore &lines = buffer.lines();
    const TextPosition caretAt = buffer.caret();
    switch (motion) {
    case Motion::NextChar:
        return nextCharacter(lines, caretAt);
    case Motion::PreviousChar:
        return previousCharacter(lines, caretAt);
    case Motion::NextWord:
        return nextWordStart(lines, caretAt);
    case Motion::PreviousWord:
        return previousWordStart(lines, caretAt);
    case Motion::LineStart:
        return {caretAt.line, 0};
    case Motion::LineEnd:
        return {caretAt.line, lines.row(caretAt.line).size()};
    case Motion::TextStart:
        return {};
    case Motion::TextEnd:
        return lines.end();
    default:
        break;
    }
    const qsizetype row =
        std::clamp<qsizetype>(caretAt.line + rowStep(motion), 0, lines.rowCount() - 1);
    return {row, layout.columnAt(row, goal())};
}

int Memo::goal() const
{
    return goalX < 0 ? xOf(buffer.caret()) : goalX;
}

// A caret that moves up or down out of view takes the view along, keeping its place on the
// screen: a page turns the view with the caret, as far as the scroll bar allows.
void Memo::moveCaret(TextPosition to, bool select, bool keepGoal)
{
    const int keptGoal = keepGoal ? goal() : -1;
    const qsizetype top = vertical->value();
    if (keepGoal && (to.line < top || to.line >= top + visibleRows()))
        vertical->setValue(int(top + to.line - buffer.caret().line));
    buffer.select(select ? buffer.anchor() : to, to);
    showCaret();
    goalX = keptGoal;
}

void Memo::deleteSelectionOrTo(TextPosition to)
{
    if (!buffer.hasSelection())
        buffer.select(to, buffer.caret());
    replaceSelection({});
}

void Memo::replaceSelection(QStringView text)
{
    if (!buffer.hasSelection() && text.isEmpty())
        return;
    const qsizetype firstChanged = buffer.selectionStart().line;
    buffer.replaceSelection(text);
    layout.noteRows(firstChanged, buffer.caret().line);
    showCaret();
}

void Memo::scheduleRefresh()
{
    frames->request();
}

// Once per burst of added lines rather than once per line.
void Memo::refresh()
{
    frames->cancel();
    const TextChanges changes = buffer.takeChanges();
    if (changes.caretPlaced)
        goalX = -1;
    if (fitScrollBars(changes.onlyAdded() ? QuietScrollBar::Catch::Soon
                                          : QuietScrollBar::Catch::Now))
        scheduleRefresh();
    repaintChanged(changes);
    caretRefreshed(changes);
    Q_EMIT refreshed(changes);
}

bool Memo::fitScrollBars(QuietScrollBar::Catch when)
{
    vertical->hold();
    horizontal->hold();
    const int rows = visibleRows();
    vertical->setRange(0, int(std::clamp<qsizetype>(buffer.lines().rowCount() - rows, 0, INT_MAX)));
    vertical->setPageStep(rows);
    if (followBottom)
        vertical->setValue(vertical->maximum());
    fitWidth();
    // Both, each repainting at most once.
    const bool verticalBehind = vertical->release(when);
    const bool horizontalBehind = horizontal->release(when);
    return verticalBehind || horizontalBehind;
}

// The rows in view are laid out as they are about to be painted; the layouts are kept for the
// paint.
void Memo::fitWidth()
{
    const qsizetype top = vertical->value();
    const qsizetype end = std::min(buffer.lines().rowCount(), top + visibleRows() + 1);
    const int charWidth = std::max(1, fontMetrics().horizontalAdvance(u'0'));
    const int contentWidth = layout.widestRow(top, end, charWidth) + 2 * Margin + CaretWidth;
    horizontal->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(charWidth);
}

// The rows that changed, on the scroll bars' new place: rows an edit changed and all below them,
// which it may have moved, down to the end of the text as it was or as it is, whichever is
// longer; rows of added lines; and the rows of the selection and the caret as they were and as
// they are, unless the caret only rode along below the added lines. The rest was scrolled along.
void Memo::repaintChanged(const TextChanges &changes)
{
    if (!changes.edits.empty()) {
        const qsizetype rowsNow = buffer.lines().rowCount();
        qsizetype rowsThen = rowsNow;
        for (const TextChanges::Edit &edit : changes.edits)
            rowsThen += qsizetype(edit.replaced.size()) - edit.rowsNow;
        updateRows(changes.edits.front().firstRow, std::max(rowsNow, rowsThen));
    }
    if (changes.caretPlaced && changes.now != changes.was) {
        for (const TextChanges::Ends &ends : {changes.was, changes.now})
            updateRows(std::min(ends.caret, ends.anchor).line,
                       std::max(ends.caret, ends.anchor).line);
    }
}

void Memo::updateRows(qsizetype first, qsizetype last)
{
    const int lineHeight = fontMetrics().lineSpacing();
    const int height = viewport()->height();
    const auto y = [&](qsizetype row) {
        return int(std::clamp<qsizetype>(row - vertical->value(), 0, height / lineHeight + 1)) *
               lineHeight;
    };
    const int top = y(first);
    const int bottom = y(last + 1);
    if (top < bottom && top < height)
        viewport()->update(0, top, viewport()->width(), bottom - top);
}

void Memo::showCaret()
{
    const TextPosition caretAt = buffer.caret();
    layout.noteWidth(xOf(caretAt));
    fitScrollBars(QuietScrollBar::Catch::Now);
    const int rows = visibleRows();
    if (caretAt.line < vertical->value())
        vertical->setValue(int(caretAt.line));
    else if (caretAt.line >= vertical->value() + rows)
        vertical->setValue(int(caretAt.line - rows + 1));

    const int x = xOf(caretAt);
    const int room = viewport()->width() - 2 * Margin - CaretWidth;
    if (x < horizontal->value())
        horizontal->setValue(x);
    else if (x > horizontal->value() + room)
        horizontal->setValue(x - room);
    refresh();
}

int Memo::visibleRows() const
{
    return std::max(1, viewport()->height() / fontMetrics().lineSpacing());
}

void Memo::scrollToPosition(TextPosition at)
{
    fitScrollBars(QuietScrollBar::Catch::Now);
    if (at.line < vertical->value() || at.line >= vertical->value() + visibleRows())
        vertical->setValue(int(at.line));
    const int x = xOf(at);
    if (x < horizontal->value() || x >= horizontal->value() + viewport()->width())
        horizontal->setValue(x);
}

QString Memo::shownRow(qsizetype row) const
{
    return layout.shownRow(row);
}

int Memo::xOf(TextPosition at) const
{
    return layout.xOf(at);
}

QRect Memo::characterRect(TextPosition at) const
{
    const int lineHeight = fontMetrics().lineSpacing();
    return QRect(Margin - horizontal->value() + xOf(at),
                 int(at.line - vertical->value()) * lineHeight, layout.characterWidth(at),
                 lineHeight);
}

TextPosition Memo::positionAt(QPoint point) const
{
    const int lineHeight = fontMetrics().lineSpacing();
    const int rowOffset =
        point.y() < 0 ? -1 - (-point.y() - 1) / lineHeight : point.y() / lineHeight;
    const qsizetype row = std::clamp<qsizetype>(vertical->value() + qsizetype(rowOffset), 0,
                                                buffer.lines().rowCount() - 1);
    return {row, layout.columnAt(row, point.x() + horizontal->value() - Margin)};
}

void Memo::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.setFont(font());
    const int lineHeight = fontMetrics().lineSpacing();
    const qsizetype top = vertical->value();
    // Only the rows the repaint reaches: laying out a row's text costs more than painting it,
    // and while the view follows the newest line only a row or two are repainted.
    const QRect area = event->rect() & viewport()->rect();
    const qsizetype first = top + area.top() / lineHeight;
    const qsizetype last =
        std::min(buffer.lines().rowCount(), top + area.bottom() / lineHeight + 1);
    const qsizetype caretRow = buffer.caret().line;

    // Each row keeps to its own band, as it does where it is repainted alone: ink beyond it,
    // such as a mark stacked above a tall letter, would stay on the rows around it once the row
    // changes.
    for (qsizetype row = first; row < last; ++row) {
        const int y = int(row - top) * lineHeight;
        painter.setClipRect(QRect(0, y, viewport()->width(), lineHeight));
        paintRow(painter, row, y);
    }
    painter.setClipping(false);
    layout.keepOnly(top, top + visibleRows() + 1);

    if (hasFocus()) {
        if (caretShows() && caretRow >= first && caretRow < last)
            painter.fillRect(caretRect(), palette().text());
        painter.setPen(palette().color(QPalette::Highlight));
        painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
}

// The caret's row with a composition goes through Qt's full text engine, which lays it out with
// the composition in place; its baseline stays where the row's is, whatever faces the
// composition takes.
void Memo::paintRow(QPainter &painter, qsizetype row, int y)
{
    if (preedit.isEmpty() || row != buffer.caret().line) {
        paintRowText(painter, row, y);
        return;
    }
    const QByteArrayView bytes = buffer.lines().row(row);
    const auto unit = [&](TextPosition at) {
        return int(utf16Length(bytes.first(
            std::clamp(at, TextPosition{row, 0}, TextPosition{row, bytes.size()}).column)));
    };
    QTextCharFormat selected;
    selected.setBackground(palette().highlight());
    selected.setForeground(palette().highlightedText());
    const int from = unit(buffer.selectionStart());
    QTextLayout layout(QString(), font());
    layout.setTextOption(compositionRowOption());
    preedit.layOutRow(layout, shownRow(row), unit(buffer.caret()),
                      {{from, unit(buffer.selectionEnd()) - from, selected}});
    painter.setPen(palette().color(QPalette::Text));
    layout.draw(&painter, QPointF(Margin - horizontal->value(),
                                  y + fontMetrics().ascent() - layout.lineAt(0).ascent()));
}

void Memo::paintRowText(QPainter &painter, qsizetype row, int y)
{
    const QFontMetrics metrics = fontMetrics();
    const int lineHeight = metrics.lineSpacing();
    const int left = Margin - horizontal->value();
    const TextPosition from = buffer.selectionStart();
    const TextPosition to = buffer.selectionEnd();
    // A copy, cheap as its parts are shared: laying out another row may move the cached one.
    const RowLayout shown = layout.row(row);
    const QPointF baseline(left, y + metrics.ascent());
    const int width = shown.width();
    painter.setPen(palette().color(QPalette::Text));
    shown.draw(painter, baseline);
    if (from == to || row < from.line || row > to.line)
        return;
    // A selected line break shows as the width of a blank after the line.
    const int x1 = row == from.line ? xOf(from) : 0;
    const int x2 = row == to.line ? xOf(to) : width + metrics.horizontalAdvance(u' ');
    const QRect selected(left + x1, y, x2 - x1, lineHeight);
    painter.save();
    painter.setClipRect(selected, Qt::IntersectClip);
    painter.fillRect(selected, palette().highlight());
    painter.setPen(palette().color(QPalette::HighlightedText));
    shown.draw(painter, baseline);
    painter.restore();
}

void Memo::mousePressEvent(QMouseEvent *event)
{
    // A click ends a composition: the input method commits it where it stands.
    if (!preedit.isEmpty())
        QGuiApplication::inputMethod()->commit();
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection())
        return;
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    draggedWord.reset();
    selectingByMouse = true;
    moveCaret(positionAt(event->position().toPoint()),
              event->modifiers().testFlag(Qt::ShiftModifier), false);
}

void Memo::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const TextPosition at = characterAt(event->position().toPoint());
    const auto [start, end] = RowCharacters(buffer.lines().row(at.line)).wordAndSpaceAt(at.column);
    draggedWord = std::pair{TextPosition{at.line, start}, TextPosition{at.line, end}};
    select(draggedWord->first, draggedWord->second);
}

void Memo::mouseMoveEvent(QMouseEvent *event)
{
    if (!event->buttons().testFlag(Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    dragTo(event->position().toPoint());
}

// A drag that began with a double click takes whole words with the white space after them, the
// one double-clicked always among them.
void Memo::selectTo(TextPosition at)
{
    if (!draggedWord) {
        moveCaret(at, true, false);
        return;
    }
    const auto [wordStart, wordEnd] = *draggedWord;
    const QByteArrayView row = buffer.lines().row(at.line);
    const RowCharacters characters(row);
    if (at < wordStart) {
        const qsizetype start =
            at.column < row.size() ? characters.wordAt(at.column).first : at.column;
        buffer.select(wordEnd, {at.line, start});
    } else {
        const qsizetype end =
            at.column > 0 ? characters.wordAndSpaceAt(characters.previous(at.column)).second : 0;
        buffer.select(wordStart, std::max(wordEnd, TextPosition{at.line, end}));
    }
    showCaret();
}

TextPosition Memo::characterAt(QPoint point) const
{
    const TextPosition nearest = positionAt(point);
    if (nearest.column == 0 || point.x() + horizontal->value() - Margin >= xOf(nearest))
        return nearest;
    return previousCharacter(buffer.lines(), nearest);
}

void Memo::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        autoScrollTimer.stop();
        selectingByMouse = false;
        publishSelection();
    } else if (event->button() != Qt::MiddleButton ||
               !pasteSelectionAt(event->position().toPoint())) {
        event->ignore();
    }
}

void Memo::dragTo(QPoint point)
{
    dragAt = point;
    if (viewport()->rect().contains(point))
        autoScrollTimer.stop();
    else if (!autoScrollTimer.isActive())
        autoScrollTimer.start(AutoScrollIntervalMs, this);
    selectTo(positionAt(point));
}

// Each step goes on as a move to where the pointer rests would: up or down, the caret goes to the
// row as far beyond the edge as the pointer, and the view follows it. Sideways the view moves by
// the pointer's distance beyond the edge, a character at least, and the caret follows to the
// edge, as a row may end before the pointer.
void Memo::autoScroll()
{
    const int width = viewport()->width();
    const int step = horizontal->singleStep();
    if (dragAt.x() < 0)
        horizontal->setValue(horizontal->value() + dragAt.x() - step);
    else if (dragAt.x() >= width)
        horizontal->setValue(horizontal->value() + dragAt.x() - width + step);
    selectTo(positionAt(QPoint(std::clamp(dragAt.x(), 0, std::max(0, width - 1)), dragAt.y())));
}

bool Memo::pasteSelectionAt(QPoint point)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return false;
    const QString pasted = withCrLfBreaks(clipboard->text(QClipboard::Selection));
    moveCaret(positionAt(point), false, false);
    replaceSelection(pasted);
    return true;
}

void Memo::publishSelection() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (buffer.hasSelection() && clipboard->supportsSelection())
        clipboard->setText(buffer.selectedText(), QClipboard::Selection);
}

void Memo::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

// Also as the window becomes inactive: the caret and the focus frame go until it comes back.
void Memo::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    blinkTimer.stop();
    autoScrollTimer.stop();
    viewport()->update();
}

void Memo::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == blinkTimer.timerId()) {
        caretOn = !caretOn;
        viewport()->update(caretRect());
    } else if (event->timerId() == autoScrollTimer.timerId()) {
        autoScroll();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void Memo::caretRefreshed(const TextChanges &changes)
{
    if (changes.caretPlaced)
        restartBlink();
    if (changes.caretPlaced || changes.caretMoved())
        updateInputMethod(Qt::ImQueryInput);
    if (changes.selectionChanged() && !selectingByMouse)
        publishSelection();
}

// A flash time of 0 is a caret that does not blink.
void Memo::restartBlink()
{
    if (!std::exchange(caretOn, true))
        viewport()->update(caretRect());
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flashTime > 0)
        blinkTimer.start(flashTime / 2, this);
    else
        blinkTimer.stop();
}

// The caret's row with a composition keeps the display's tab stops.
QTextOption Memo::compositionRowOption() const
{
    QTextOption option;
    option.setTabStopDistance(RowLayouts::tabStopOf(font()));
    option.setWrapMode(QTextOption::NoWrap);
    return option;
}

QRect Memo::caretRect() const
{
    const int lineHeight = fontMetrics().lineSpacing();
    const TextPosition caretAt = buffer.caret();
    int x = xOf(caretAt);
    if (!preedit.isEmpty()) {
        const int at = int(utf16Length(buffer.lines().row(caretAt.line).first(caretAt.column)));
        QTextLayout layout(QString(), font());
        layout.setTextOption(compositionRowOption());
        preedit.layOutRow(layout, shownRow(caretAt.line), at, {});
        x = qRound(preedit.caretX(layout, at));
    }
    return QRect(Margin - horizontal->value() + x,
                 int(caretAt.line - vertical->value()) * lineHeight, CaretWidth, lineHeight);
}

bool Memo::caretShows() const
{
    return hasFocus() && caretOn && (preedit.isEmpty() || preedit.caretShown());
}

void Memo::updateInputMethod(Qt::InputMethodQueries queries) const
{
    if (hasFocus())
        QGuiApplication::inputMethod()->update(queries);
}

// The committed text replaces the range the method names around the caret, or else the
// selection, as typed text; the composition is then shown at the caret. A composition leaves
// the text as it is until it is committed, so that dropping it changes nothing.
void Memo::inputMethodEvent(QInputMethodEvent *event)
{
    const bool replacing = event->replacementStart() != 0 || event->replacementLength() > 0;
    if (replacing) {
        const TextPosition caretAt = buffer.caret();
        const QByteArrayView row = buffer.lines().row(caretAt.line);
        const qsizetype at = utf16Length(row.first(caretAt.column)) + event->replacementStart();
        // Within the row, the surrounding text the method was given.
        const auto column = [&](qsizetype units) {
            return TextPosition{caretAt.line, utf8Offset(row, units)};
        };
        buffer.select(column(at), column(at + event->replacementLength()));
    }
    const QString committed = withCrLfBreaks(event->commitString());
    if (!committed.isEmpty() || (replacing && buffer.hasSelection()))
        replaceSelection(committed);
    else if (replacing)
        showCaret();
    const qsizetype row = buffer.caret().line;
    preedit.set(*event);
    updateRows(row, row);
    restartBlink();
    updateInputMethod(Qt::ImCursorRectangle);
    event->accept();
}

// The surrounding text is the caret's row: the whole text may be far too long to hand over with
// every move of the caret. The selection is given as far as it lies in that row.
QVariant Memo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const TextPosition caretAt = buffer.caret();
    const QByteArrayView row = buffer.lines().row(caretAt.line);
    const auto inRow = [&](TextPosition at) {
        return std::clamp(at, TextPosition{caretAt.line, 0}, TextPosition{caretAt.line, row.size()})
            .column;
    };
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return QRectF(caretRect().translated(viewport()->pos()));
    case Qt::ImInputItemClipRectangle:
        return QRectF(viewport()->geometry());
    case Qt::ImFont:
        return font();
    case Qt::ImSurroundingText:
        return QString::fromUtf8(row);
    case Qt::ImCursorPosition:
        return int(utf16Length(row.first(caretAt.column)));
    case Qt::ImAnchorPosition:
        return int(utf16Length(row.first(inRow(buffer.anchor()))));
    case Qt::ImCurrentSelection: {
        const qsizetype from = inRow(buffer.selectionStart());
        return QString::fromUtf8(row.sliced(from, inRow(buffer.selectionEnd()) - from));
    }
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// The view repaints itself whole after a resize or a change of font.
void Memo::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    fitScrollBars(QuietScrollBar::Catch::Now);
}

void Memo::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        layout.setFont(font());
        fitScrollBars(QuietScrollBar::Catch::Now);
    }
}

// The painted rows move along; what the scroll uncovers is painted, and whatever else changed
// is repainted by the refresh that reads the change.
void Memo::scrollContentsBy(int dx, int dy)
{
    // The focus frame along the edges stays where it is.
    const QRect moved = hasFocus() ? viewport()->rect().adjusted(1, 1, -1, -1) : viewport()->rect();
    viewport()->scroll(dx, dy * fontMetrics().lineSpacing(), moved);
    updateInputMethod(Qt::ImCursorRectangle);
    // Rows scrolled into view may be wider than any before.
    if (dy != 0)
        fitWidth();
}
