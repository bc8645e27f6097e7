#include "beforeinput.h"

#include <QCoreApplication>
#include <QEvent>
#include <utility>

BeforeInput::BeforeInput(std::function<void()> run) : run(std::move(run))
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool BeforeInput::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Close:
        run();
        break;
    default:
        break;
    }
    return false;
}
