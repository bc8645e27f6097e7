/*
 * Takes a click anywhere in the widget's rectangle and hands each release to onMouseUp, if set.
 */
#include "checkbox.h"

#include <QMouseEvent>

bool CheckBox::hitButton(const QPoint &position) const
{
    return rect().contains(position);
}

void CheckBox::mouseReleaseEvent(QMouseEvent *event)
{
    const Qt::MouseButton button = event->button();
    QCheckBox::mouseReleaseEvent(event);
    if (onMouseUp)
        onMouseUp(button);
}
