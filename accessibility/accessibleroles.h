#pragma once

#include <QAccessible>

// Qt shows a window made of a plain QWidget to assistive technology as a bare client area, and a
// plain QFrame as a border, which clients on Linux read as a window frame. This gives the widgets
// of the named class, and of its subclasses that have no interface of their own, Qt's generic
// interface with the role that tells what they are.
void exposeWithRole(const char *className, QAccessible::Role role);
