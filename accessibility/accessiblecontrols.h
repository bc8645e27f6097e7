#pragma once

#include <QAccessibleWidget>
#include <QEvent>

class QAbstractButton;
class QLineEdit;

// A client's request that changes a control (a press, a toggle, an edit of a field's text)
// reaches the program through the control's accessible interface, with no input event of its
// own. The interfaces below first send this event to their widget, so that application-wide
// event filters meet the request as they meet the user's other input.
QEvent::Type accessibleActionEvent();

// A push button or a check box as Qt's own interface shows it: its role, caption, states and
// its one action (press, or toggle where it is checkable). The press clicks the button at once.
class AccessibleButton : public QAccessibleWidget
{
public:
    explicit AccessibleButton(QAbstractButton *button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QAbstractButton *button() const;
};

// A single-line text field as Qt's own interface shows it, its text readable and editable by the
// client: the value, the caret, the selection and the edits.
class AccessibleLineEdit : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface
{
public:
    explicit AccessibleLineEdit(QLineEdit *lineEdit);

    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString &text) override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    void addSelection(int startOffset, int endOffset) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;
    int cursorPosition() const override;
    QRect characterRect(int offset) const override;
    int selectionCount() const override;
    int offsetAtPoint(const QPoint &point) const override;
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    void removeSelection(int selectionIndex) override;
    void setCursorPosition(int position) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    void scrollToSubstring(int startIndex, int endIndex) override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    QLineEdit *lineEdit() const;
    // The field's text after the edit, given to it once the request has been announced.
    void edit(const QString &text);
};
