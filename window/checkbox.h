#pragma once

#include <functional>
#include <QCheckBox>

// A check box that reports every mouse-button release on it, after the box has handled the
// release: a left click has toggled it by then, any other release has toggled nothing. A release
// of the left button away from the box, after pressing it there, toggles nothing either. The
// space bar toggles the box without a report.
//
// Like the desktop's own check box, the whole control answers a click, not only the square and
// the caption.
class CheckBox : public QCheckBox
{
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

    std::function<void(Qt::MouseButton)> onMouseUp;

protected:
    bool hitButton(const QPoint &position) const override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
