#include "memo.h"

#include "memo_accessible.h"
#include "widgets/frametimer.h"

#include <algorithm>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextLayout>
#include <utility>

namespace {

constexpr int CaretWidth = 2;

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
    MemoAccessible::attach(this);
    refresh();
}

void Memo::clear()
{
    control.clear();
    followBottom = true;
    cleared = true;
    scheduleRefresh();
}

void Memo::addLine(QByteArrayView text, bool lineBreak)
{
    control.addLine(text, lineBreak);
    scheduleRefresh();
}

qsizetype Memo::lineCount() const
{
    return textBuffer().lines().lineCount();
}

QString Memo::text() const
{
    return textBuffer().lines().text();
}

void Memo::selectAll()
{
    control.selectAll();
}

void Memo::select(TextPosition anchor, TextPosition caret)
{
    control.select(anchor, caret);
}

void Memo::copy() const
{
    control.copy();
}

void Memo::cut()
{
    control.cut();
}

void Memo::paste()
{
    control.paste();
}

void Memo::undo()
{
    control.undo();
}

QMenu *Memo::createStandardContextMenu()
{
    auto *menu = new QMenu(this);
    const auto add = [&](const QString &text, bool enabled, auto slot) {
        menu->addAction(text, this, slot)->setEnabled(enabled);
    };
    const TextBuffer &buffer = textBuffer();
    const bool selected = buffer.hasSelection();
    add(QStringLiteral("&Undo"), buffer.canUndo(), &Memo::undo);
    menu->addSeparator();
    add(QStringLiteral("Cu&t"), selected, &Memo::cut);
    add(QStringLiteral("&Copy"), selected, &Memo::copy);
    add(QStringLiteral("&Paste"), !QGuiApplication::clipboard()->text().isEmpty(), &Memo::paste);
    add(QStringLiteral("&Delete"), selected, [this] { control.deleteSelection(); });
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
    return viewport()->mapToGlobal(characterRect(textBuffer().caret()).bottomLeft());
}

void Memo::contextMenuEvent(QContextMenuEvent *event)
{
    showEditMenu(event->reason() == QContextMenuEvent::Keyboard ? caretOnScreen()
                                                                : event->globalPos());
}

// Not every system opens a menu for these keys; where one does, its request reaches the menu
// already open.
void Memo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier))
        showEditMenu(caretOnScreen());
    else if (!control.keyPress(event))
        QAbstractScrollArea::keyPressEvent(event);
}

void Memo::scheduleRefresh()
{
    frames->request();
}

// Once per burst of added lines rather than once per line.
void Memo::refresh()
{
    frames->cancel();
    const TextChanges changes = control.takeChanges();
    if (fitScrollBars(changes.onlyAdded() ? QuietScrollBar::Catch::Soon
                                          : QuietScrollBar::Catch::Now))
        scheduleRefresh();
    if (std::exchange(cleared, false))
        viewport()->update();
    else
        repaintChanged(changes);
    control.changesShown(changes);
    Q_EMIT refreshed(changes);
}

bool Memo::fitScrollBars(QuietScrollBar::Catch when)
{
    vertical->hold();
    horizontal->hold();
    const int rows = visibleRows();
    vertical->setRange(
        0, int(std::clamp<qsizetype>(textBuffer().lines().rowCount() - rows, 0, INT_MAX)));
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
    const qsizetype end = std::min(textBuffer().lines().rowCount(), top + visibleRows() + 1);
    const int charWidth = std::max(1, fontMetrics().horizontalAdvance(u'0'));
    const int contentWidth =
        control.layout().widestRow(top, end, charWidth) + 2 * Margin + CaretWidth;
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
        const qsizetype rowsNow = textBuffer().lines().rowCount();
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
    const TextPosition caretAt = textBuffer().caret();
    control.layout().noteWidth(xOf(caretAt));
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

int Memo::xOf(TextPosition at) const
{
    return control.layout().xOf(at);
}

QRect Memo::characterRect(TextPosition at) const
{
    const int lineHeight = fontMetrics().lineSpacing();
    return QRect(Margin - horizontal->value() + xOf(at),
                 int(at.line - vertical->value()) * lineHeight, control.layout().characterWidth(at),
                 lineHeight);
}

TextPosition Memo::positionAt(QPoint point) const
{
    const int lineHeight = fontMetrics().lineSpacing();
    const int rowOffset =
        point.y() < 0 ? -1 - (-point.y() - 1) / lineHeight : point.y() / lineHeight;
    const qsizetype row = std::clamp<qsizetype>(vertical->value() + qsizetype(rowOffset), 0,
                                                textBuffer().lines().rowCount() - 1);
    return {row, control.layout().columnAt(row, rowX(point))};
}

int Memo::rowX(QPoint point) const
{
    return point.x() + horizontal->value() - Margin;
}

bool Memo::showsPoint(QPoint point) const
{
    return viewport()->rect().contains(point);
}

// A caret that moves up or down out of view takes the view along, keeping its place on the
// screen: a page turns the view with the caret, as far as the scroll bar allows.
void Memo::carryView(qsizetype fromLine, qsizetype toLine)
{
    const qsizetype top = vertical->value();
    if (toLine < top || toLine >= top + visibleRows())
        vertical->setValue(int(top + toLine - fromLine));
}

void Memo::updateCaret()
{
    viewport()->update(caretRect());
}

// Sideways the view moves by the pointer's distance beyond the edge, a character at least.
QPoint Memo::scrollToward(QPoint point)
{
    const int width = viewport()->width();
    const int step = horizontal->singleStep();
    if (point.x() < 0)
        horizontal->setValue(horizontal->value() + point.x() - step);
    else if (point.x() >= width)
        horizontal->setValue(horizontal->value() + point.x() - width + step);
    return {std::clamp(point.x(), 0, std::max(0, width - 1)), point.y()};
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
        std::min(textBuffer().lines().rowCount(), top + area.bottom() / lineHeight + 1);
    const qsizetype caretRow = textBuffer().caret().line;

    // Each row keeps to its own band, as it does where it is repainted alone: ink beyond it,
    // such as a mark stacked above a tall letter, would stay on the rows around it once the row
    // changes.
    for (qsizetype row = first; row < last; ++row) {
        const int y = int(row - top) * lineHeight;
        painter.setClipRect(QRect(0, y, viewport()->width(), lineHeight));
        paintRow(painter, row, y);
    }
    painter.setClipping(false);
    control.layout().keepOnly(top, top + visibleRows() + 1);

    if (hasFocus()) {
        if (control.caretShows() && caretRow >= first && caretRow < last)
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
    const TextBuffer &buffer = textBuffer();
    if (control.composition().isEmpty() || row != buffer.caret().line) {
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
    control.composition().layOutRow(layout, control.layout().shownRow(row), unit(buffer.caret()),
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
    const TextPosition from = textBuffer().selectionStart();
    const TextPosition to = textBuffer().selectionEnd();
    // A copy, cheap as its parts are shared: laying out another row may move the cached one.
    const RowLayout shown = control.layout().row(row);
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
    if (!control.mousePress(event))
        QAbstractScrollArea::mousePressEvent(event);
}

void Memo::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!control.mouseDoubleClick(event))
        QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void Memo::mouseMoveEvent(QMouseEvent *event)
{
    if (!control.mouseMove(event))
        QAbstractScrollArea::mouseMoveEvent(event);
}

void Memo::mouseReleaseEvent(QMouseEvent *event)
{
    if (!control.mouseRelease(event))
        event->ignore();
}

void Memo::timerEvent(QTimerEvent *event)
{
    if (!control.timerEvent(event))
        QAbstractScrollArea::timerEvent(event);
}

void Memo::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    control.focusIn();
    viewport()->update();
}

// Also as the window becomes inactive: the caret and the focus frame go until it comes back.
void Memo::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    control.focusOut();
    viewport()->update();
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
    const TextPosition caretAt = textBuffer().caret();
    int x = xOf(caretAt);
    const Preedit &preedit = control.composition();
    if (!preedit.isEmpty()) {
        const int at =
            int(utf16Length(textBuffer().lines().row(caretAt.line).first(caretAt.column)));
        QTextLayout layout(QString(), font());
        layout.setTextOption(compositionRowOption());
        preedit.layOutRow(layout, control.layout().shownRow(caretAt.line), at, {});
        x = qRound(preedit.caretX(layout, at));
    }
    return QRect(Margin - horizontal->value() + x,
                 int(caretAt.line - vertical->value()) * lineHeight, CaretWidth, lineHeight);
}

void Memo::updateInputMethod(Qt::InputMethodQueries queries) const
{
    if (hasFocus())
        QGuiApplication::inputMethod()->update(queries);
}

void Memo::inputMethodEvent(QInputMethodEvent *event)
{
    control.inputMethod(event);
}

QVariant Memo::inputMethodQuery(Qt::InputMethodQuery query) const
{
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
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImCurrentSelection:
        return control.inputMethodQuery(query);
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
        control.layout().setFont(font());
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
