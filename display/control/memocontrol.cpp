#include "memocontrol.h"

#include "display/model/lineoffsets.h"
#include "display/model/rowcharacters.h"
#include "widgets/platformkeys.h"

#include <algorithm>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QStyleHints>
#include <QTimerEvent>

namespace {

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

MemoControl::MemoControl(View &view, QObject &owner) : view(view), owner(owner)
{
    QObject::connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, &owner,
                     [this] { restartBlink(); });
}

bool MemoControl::caretShows() const
{
    return caretOn && (preedit.isEmpty() || preedit.caretShown());
}

void MemoControl::clear()
{
    buffer.clear();
    forgetTextState();
    textLayout.forgetWidths();
}

// A gesture held on (a double click's word, a drag beyond the edge), a composition and the goal
// x all point into the text that is gone.
void MemoControl::forgetTextState()
{
    draggedWord.reset();
    autoScrollTimer.stop();
    goalX = -1;
    if (!preedit.isEmpty()) {
        preedit = {};
        QGuiApplication::inputMethod()->reset();
    }
}

void MemoControl::addLine(QByteArrayView text, bool lineBreak)
{
    const qsizetype firstChanged = buffer.lines().rowCount() - 1;
    buffer.addLine(text, lineBreak);
    textLayout.noteRows(firstChanged, buffer.lines().rowCount() - 1);
}

void MemoControl::select(TextPosition anchor, TextPosition caret)
{
    buffer.select(anchor, caret);
    view.showCaret();
}

void MemoControl::selectAll()
{
    buffer.select({}, buffer.lines().end());
    view.refresh();
}

void MemoControl::copy() const
{
    if (buffer.hasSelection())
        QGuiApplication::clipboard()->setText(buffer.selectedText());
}

void MemoControl::cut()
{
    copy();
    replaceSelection({});
}

void MemoControl::paste()
{
    replaceSelection(withCrLfBreaks(QGuiApplication::clipboard()->text()));
}

void MemoControl::undo()
{
    if (!buffer.canUndo())
        return;
    buffer.undo();
    edited(buffer.selectionStart().line, buffer.selectionEnd().line);
}

bool MemoControl::keyPress(QKeyEvent *event)
{
    if (handleMotion(event))
        return true;
    if (event->matches(QKeySequence::Undo)) {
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
        return false;
    }
    return true;
}

bool MemoControl::handleMotion(QKeyEvent *event)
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

qsizetype MemoControl::rowStep(Motion motion) const
{
    switch (motion) {
    case Motion::NextLine:
        return 1;
    case Motion::PreviousLine:
        return -1;
    case Motion::NextPage:
        return view.visibleRows();
    case Motion::PreviousPage:
        return -view.visibleRows();
    default:
        return 0;
    }
}

TextPosition MemoControl::motionTarget(Motion motion)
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
    return {row, textLayout.columnAt(row, goal())};
}

int MemoControl::goal()
{
    return goalX < 0 ? textLayout.xOf(buffer.caret()) : goalX;
}

void MemoControl::moveCaret(TextPosition to, bool select, bool keepGoal)
{
    const int keptGoal = keepGoal ? goal() : -1;
    if (keepGoal)
        view.carryView(buffer.caret().line, to.line);
    buffer.select(select ? buffer.anchor() : to, to);
    view.showCaret();
    goalX = keptGoal;
}

void MemoControl::deleteSelectionOrTo(TextPosition to)
{
    if (!buffer.hasSelection())
        buffer.select(to, buffer.caret());
    replaceSelection({});
}

void MemoControl::replaceSelection(QStringView text)
{
    if (!buffer.hasSelection() && text.isEmpty())
        return;
    const qsizetype firstChanged = buffer.selectionStart().line;
    buffer.replaceSelection(text);
    edited(firstChanged, buffer.caret().line);
}

// A double click's word held on points into text the edit may have changed: the drag goes on by
// characters from where the edit left the caret. Added lines leave every place as it was.
void MemoControl::edited(qsizetype fromRow, qsizetype toRow)
{
    draggedWord.reset();
    textLayout.noteRows(fromRow, toRow);
    view.showCaret();
}

TextChanges MemoControl::takeChanges()
{
    const TextChanges changes = buffer.takeChanges();
    if (changes.caretPlaced)
        goalX = -1;
    return changes;
}

void MemoControl::changesShown(const TextChanges &changes)
{
    if (changes.caretPlaced)
        restartBlink();
    if (changes.caretPlaced || changes.caretMoved())
        view.updateInputMethod(Qt::ImQueryInput);
    if (changes.selectionChanged() && !selectingByMouse)
        publishSelection();
}

bool MemoControl::mousePress(QMouseEvent *event)
{
    // A click ends a composition: the input method commits it where it stands.
    if (!preedit.isEmpty())
        QGuiApplication::inputMethod()->commit();
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection())
        return true;
    if (event->button() != Qt::LeftButton)
        return false;
    draggedWord.reset();
    selectingByMouse = true;
    moveCaret(view.positionAt(event->position().toPoint()),
              event->modifiers().testFlag(Qt::ShiftModifier), false);
    return true;
}

bool MemoControl::mouseDoubleClick(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    const TextPosition at = characterAt(event->position().toPoint());
    const auto [start, end] = RowCharacters(buffer.lines().row(at.line)).wordAndSpaceAt(at.column);
    draggedWord = std::pair{TextPosition{at.line, start}, TextPosition{at.line, end}};
    select(draggedWord->first, draggedWord->second);
    return true;
}

bool MemoControl::mouseMove(QMouseEvent *event)
{
    if (!event->buttons().testFlag(Qt::LeftButton))
        return false;
    dragTo(event->position().toPoint());
    return true;
}

// A drag that began with a double click takes whole words with the white space after them, the
// one double-clicked always among them.
void MemoControl::selectTo(TextPosition at)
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
    view.showCaret();
}

TextPosition MemoControl::characterAt(QPoint point)
{
    const TextPosition nearest = view.positionAt(point);
    if (nearest.column == 0 || view.rowX(point) >= textLayout.xOf(nearest))
        return nearest;
    return previousCharacter(buffer.lines(), nearest);
}

bool MemoControl::mouseRelease(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        autoScrollTimer.stop();
        selectingByMouse = false;
        publishSelection();
        return true;
    }
    return event->button() == Qt::MiddleButton && pasteSelectionAt(event->position().toPoint());
}

void MemoControl::dragTo(QPoint point)
{
    dragAt = point;
    if (view.showsPoint(point))
        autoScrollTimer.stop();
    else if (!autoScrollTimer.isActive())
        autoScrollTimer.start(AutoScrollIntervalMs, &owner);
    selectTo(view.positionAt(point));
}

// Each step goes on as a move to where the pointer rests would: up or down, the caret goes to the
// row as far beyond the edge as the pointer, and the view follows it. Sideways the view moves by
// the pointer's distance beyond the edge, and the caret follows to the edge, as a row may end
// before the pointer.
void MemoControl::autoScroll()
{
    selectTo(view.positionAt(view.scrollToward(dragAt)));
}

bool MemoControl::pasteSelectionAt(QPoint point)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return false;
    const QString pasted = withCrLfBreaks(clipboard->text(QClipboard::Selection));
    moveCaret(view.positionAt(point), false, false);
    replaceSelection(pasted);
    return true;
}

void MemoControl::publishSelection() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (buffer.hasSelection() && clipboard->supportsSelection())
        clipboard->setText(buffer.selectedText(), QClipboard::Selection);
}

void MemoControl::focusIn()
{
    restartBlink();
}

// Also as the window becomes inactive: the caret goes until it comes back.
void MemoControl::focusOut()
{
    blinkTimer.stop();
    autoScrollTimer.stop();
}

bool MemoControl::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == blinkTimer.timerId()) {
        caretOn = !caretOn;
        view.updateCaret();
    } else if (event->timerId() == autoScrollTimer.timerId()) {
        autoScroll();
    } else {
        return false;
    }
    return true;
}

// A flash time of 0 is a caret that does not blink.
void MemoControl::restartBlink()
{
    if (!std::exchange(caretOn, true))
        view.updateCaret();
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (view.focused() && flashTime > 0)
        blinkTimer.start(flashTime / 2, &owner);
    else
        blinkTimer.stop();
}

// The committed text replaces the range the method names around the caret, or else the
// selection, as typed text; the composition is then shown at the caret. A composition leaves
// the text as it is until it is committed, so that dropping it changes nothing.
void MemoControl::inputMethod(QInputMethodEvent *event)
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
        view.showCaret();
    const qsizetype row = buffer.caret().line;
    preedit.set(*event);
    view.updateRows(row, row);
    restartBlink();
    view.updateInputMethod(Qt::ImCursorRectangle);
    event->accept();
}

// The surrounding text is the caret's row: the whole text may be far too long to hand over with
// every move of the caret. The selection is given as far as it lies in that row.
QVariant MemoControl::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const TextPosition caretAt = buffer.caret();
    const QByteArrayView row = buffer.lines().row(caretAt.line);
    const auto inRow = [&](TextPosition at) {
        return std::clamp(at, TextPosition{caretAt.line, 0}, TextPosition{caretAt.line, row.size()})
            .column;
    };
    switch (query) {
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
        return {};
    }
}
