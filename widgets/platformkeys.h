#pragma once

#include <QLineEdit>
#include <QPushButton>

class QKeyEvent;

// Keys as the platform's own controls take them.

// Alt with a character: the platform takes it as a menu or accelerator key, and where nothing
// answers it, types nothing. AltGr, which arrives as Ctrl with Alt on some systems and as a
// modifier of its own on others, types the characters of many keyboards and stays typing.
bool isAcceleratorKey(const QKeyEvent &event);

// A push button that Enter clicks while it has the focus, as Space does: the platform's forms
// make the focused push button answer Enter. With Shift, Ctrl or Alt held Enter clicks nothing.
class PushButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// A single-line text field into which an accelerator key types nothing.
class LineEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
