/*
 * Passes each mouse release to QCheckBox, then to an optional callback.
 */
#include "checkbox.h"

#include <QMouseEvent>

void CheckBox::mouseReleaseEvent(QMouseEvent *event)
{
    const Qt::MouseButton button = event->button();
    QCheckBox::mouseReleaseEvent(event);
    if (onMouseUp)
        onMouseUp(button);
}
