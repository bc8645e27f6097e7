/*
 * Tells Alt with printable text from other keys, so that a line edit passes it on unhandled, and
 * makes a push button click on plain Enter.
 */
#include "platformkeys.h"

#include <algorithm>
#include <QKeyEvent>

bool isAcceleratorKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const QString typed = event.text();
    // all_of holds for empty text, so isEmpty() is what excludes Alt with an arrow key.
    return modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier) &&
           !modifiers.testFlag(Qt::GroupSwitchModifier) && !typed.isEmpty() &&
           std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); });
}

void PushButton::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which must not count as a held modifier.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
        click();
    else
        QPushButton::keyPressEvent(event);
}

void LineEdit::keyPressEvent(QKeyEvent *event)
{
    if (isAcceleratorKey(*event))
        event->ignore();
    else
        QLineEdit::keyPressEvent(event);
}
