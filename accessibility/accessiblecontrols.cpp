/*
 * Lets an accessibility client read and operate a button, check box or line edit by turning its
 * requests into calls on the widget. Nothing is cached: each query asks the widget for its present
 * state. A press, toggle or edit goes through announce() first, and the widget changes only once
 * that has returned; caret and selection moves go straight to the field. The text interface reads
 * what is displayed but edits what is stored.
 */
#include "accessiblecontrols.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

namespace {

// Delivery is synchronous, so the event can live on the stack, and event filters have run before
// the caller changes the widget.
void announce(QWidget *widget)
{
    QEvent request(accessibleActionEvent());
    QCoreApplication::sendEvent(widget, &request);
}

// A caption without the ampersands that mark its mnemonic; a doubled one stands for itself.
QString withoutMnemonic(const QString &caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // The inner increment steps past the ampersand and the next character is copied
        // unexamined, so "&Save && E&xit" gives "Save & Exit"; a lone ampersand at the end is
        // dropped.
        if (caption[i] == u'&' && ++i == caption.size())
            break;
        text += caption[i];
    }
    return text;
}

} // namespace

QEvent::Type accessibleActionEvent()
{
    // Each registration yields a new number, so it happens once and senders and filters compare
    // the same type.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

AccessibleButton::AccessibleButton(QAbstractButton *button)
    : QAccessibleWidget(button, qobject_cast<QCheckBox *>(button) ? QAccessible::CheckBox
                                                                  : QAccessible::Button)
{
}

QAbstractButton *AccessibleButton::button() const
{
    return static_cast<QAbstractButton *>(widget());
}

QString AccessibleButton::text(QAccessible::Text t) const
{
    // Without an accessible name of its own, a button is named by its caption.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
        if (const QString caption = withoutMnemonic(button()->text()); !caption.isEmpty())
            return caption;
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State AccessibleButton::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = button()->isCheckable();
    state.checked = button()->isChecked();
    state.pressed = button()->isDown();
    if (const auto *push = qobject_cast<QPushButton *>(button()))
        state.defaultButton = push->isDefault();
    return state;
}

QStringList AccessibleButton::actionNames() const
{
    QStringList names;
    if (widget()->isEnabled())
        names << (button()->isCheckable() ? toggleAction() : pressAction());
    return names + QAccessibleWidget::actionNames();
}

// Only the button's own two actions are announced; other names go to the base class. click() emits
// clicked(), whereas toggle() changes the check state without it.
void AccessibleButton::doAction(const QString &actionName)
{
    if (!widget()->isEnabled())
        return;
    if (actionName == pressAction()) {
        announce(widget());
        button()->click();
    } else if (actionName == toggleAction()) {
        announce(widget());
        button()->toggle();
    } else {
        QAccessibleWidget::doAction(actionName);
    }
}

AccessibleLineEdit::AccessibleLineEdit(QLineEdit *lineEdit)
    : QAccessibleWidget(lineEdit, QAccessible::EditableText)
{
}

QLineEdit *AccessibleLineEdit::lineEdit() const
{
    return static_cast<QLineEdit *>(widget());
}

// With any echo mode but Normal the stored text is not returned as the value, and an empty field
// falls back to the base class.
QString AccessibleLineEdit::text(QAccessible::Text t) const
{
    QString text;
    if (t == QAccessible::Value && lineEdit()->echoMode() == QLineEdit::Normal)
        text = lineEdit()->text();
    return text.isEmpty() ? QAccessibleWidget::text(t) : text;
}

void AccessibleLineEdit::setText(QAccessible::Text t, const QString &text)
{
    if (t != QAccessible::Value) {
        QAccessibleWidget::setText(t, text);
        return;
    }
    if (const QValidator *validator = lineEdit()->validator()) {
        // validate() may rewrite its arguments, so it gets a copy and the client's own text is
        // what goes in. Intermediate input is refused as well, before anything is announced.
        QString checked = text;
        int position = 0;
        if (validator->validate(checked, position) != QValidator::Acceptable)
            return;
    }
    edit(text);
}

QAccessible::State AccessibleLineEdit::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = lineEdit()->isReadOnly();
    state.editable = !state.readOnly;
    state.passwordEdit = lineEdit()->echoMode() != QLineEdit::Normal;
    state.selectableText = true;
    return state;
}

void *AccessibleLineEdit::interface_cast(QAccessible::InterfaceType type)
{
    // The bases lie at different addresses within the object, so each cast must pick its base
    // before the pointer becomes void.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void AccessibleLineEdit::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

QString AccessibleLineEdit::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

int AccessibleLineEdit::cursorPosition() const
{
    return lineEdit()->cursorPosition();
}

// Measured from the caret, which the field places itself, its scrolling and alignment included.
QRect AccessibleLineEdit::characterRect(int offset) const
{
    const QString shown = lineEdit()->displayText();
    if (offset < 0 || offset >= shown.size())
        return {};
    const QFontMetrics metrics(lineEdit()->font());
    const int caret = lineEdit()->cursorPosition();
    const QRect caretRect = lineEdit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // With the caret at 3, offset 5 lies right of it by the width of characters 3 and 4, and
    // offset 1 lies left by the width of characters 1 and 2.
    const int x =
        offset >= caret
            ? caretRect.x() + metrics.horizontalAdvance(shown.mid(caret, offset - caret))
            : caretRect.x() - metrics.horizontalAdvance(shown.mid(offset, caret - offset));
    const QRect rect(x, caretRect.y(), metrics.horizontalAdvance(shown.mid(offset, 1)),
                     metrics.height());
    // Clients expect screen coordinates, while the caret rectangle is relative to the field.
    return rect.translated(lineEdit()->mapToGlobal(QPoint(0, 0)));
}

int AccessibleLineEdit::selectionCount() const
{
    return lineEdit()->hasSelectedText() ? 1 : 0;
}

int AccessibleLineEdit::offsetAtPoint(const QPoint &point) const
{
    return lineEdit()->cursorPositionAt(lineEdit()->mapFromGlobal(point));
}

void AccessibleLineEdit::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // Without a selection selectionStart() is -1, so the empty range 0 to 0 is reported instead.
    if (selectionIndex != 0 || !lineEdit()->hasSelectedText())
        return;
    *startOffset = lineEdit()->selectionStart();
    *endOffset = lineEdit()->selectionEnd();
}

QString AccessibleLineEdit::text(int startOffset, int endOffset) const
{
    // The end is exclusive: 2 and 5 give the three characters from 2. A password field yields its
    // mask characters here.
    return lineEdit()->displayText().mid(startOffset, endOffset - startOffset);
}

int AccessibleLineEdit::characterCount() const
{
    return int(lineEdit()->displayText().size());
}

void AccessibleLineEdit::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        lineEdit()->deselect();
}

void AccessibleLineEdit::setCursorPosition(int position)
{
    lineEdit()->setCursorPosition(position);
}

// The field holds a single selection, index 0, so a new range replaces the old one and other
// indexes are ignored.
void AccessibleLineEdit::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        lineEdit()->setSelection(startOffset, endOffset - startOffset);
}

void AccessibleLineEdit::scrollToSubstring(int startIndex, int endIndex)
{
    // The last move decides where the caret stays, so the start of the range is what the field
    // keeps in view.
    lineEdit()->setCursorPosition(endIndex);
    lineEdit()->setCursorPosition(startIndex);
}

void AccessibleLineEdit::deleteText(int startOffset, int endOffset)
{
    // Starts from text() rather than displayText(), or mask characters would be stored as content.
    edit(lineEdit()->text().remove(startOffset, endOffset - startOffset));
}

void AccessibleLineEdit::insertText(int offset, const QString &text)
{
    edit(lineEdit()->text().insert(offset, text));
    // setText() leaves the caret at the end; this puts it behind the insertion, at 5 for two
    // characters inserted at 3.
    lineEdit()->setCursorPosition(offset + int(text.size()));
}

void AccessibleLineEdit::replaceText(int startOffset, int endOffset, const QString &text)
{
    // One edit, and so one announcement, where a deletion followed by an insertion would make two.
    edit(lineEdit()->text().replace(startOffset, endOffset - startOffset, text));
}

void AccessibleLineEdit::edit(const QString &text)
{
    announce(widget());
    // Replaces the whole content, which clears the undo history and emits textChanged() but not
    // textEdited().
    lineEdit()->setText(text);
}
