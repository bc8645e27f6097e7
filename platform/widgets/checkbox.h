#pragma once

#include <functional>
#include <QCheckBox>

// A check box that reports every mouse-button release on it, after the box has handled the
// release: a left click has toggled it by then, any other release has toggled nothing.
class CheckBox : public QCheckBox
{
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

    std::function<void(Qt::MouseButton)> onMouseUp;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
