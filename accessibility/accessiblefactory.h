#pragma once

#include <functional>
#include <QAccessible>

class QWidget;

// Makes the interface through which assistive technology reads one widget.
using MakeAccessible = std::function<QAccessibleInterface *(QWidget *widget)>;

// Gives the widgets of the named class, and of its subclasses that have no interface of their
// own, the interface that make makes. Giving a class again replaces its maker.
void exposeWith(const char *className, MakeAccessible make);

// Gives the widgets of the class Widget the interface Interface, made from the widget.
template <typename Widget, typename Interface> void exposeWithInterface()
{
    exposeWith(Widget::staticMetaObject.className(), [](QWidget *widget) -> QAccessibleInterface * {
        return new Interface(static_cast<Widget *>(widget));
    });
}

// Qt shows a window made of a plain QWidget to assistive technology as a bare client area, and a
// plain QFrame as a border, which clients on Linux read as a window frame. This gives the widgets
// of the named class Qt's generic interface with the role that tells what they are.
void exposeWithRole(const char *className, QAccessible::Role role);
