#include "beforeinput.h"

#include "accessibility/accessiblecontrols.h"

#include <QCoreApplication>
#include <QInputEvent>
#include <QInputMethodEvent>
#include <QMetaObject>
#include <utility>

namespace {

// Inputs of one kind share a timestamp as they pass from receiver to receiver.
enum Kind { MousePress, MouseRelease, KeyPress, KeyRelease };

} // namespace

BeforeInput::BeforeInput(std::function<void()> run)
    : run(std::move(run)), accessibleAction(accessibleActionEvent())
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
        runOnce(*static_cast<QInputEvent *>(event));
        break;
    case QEvent::Close:
    case QEvent::Drop:
        run();
        break;
    case QEvent::InputMethod: {
        // A commit changes the text; a pre-edit alone shows what is being composed.
        const auto *input = static_cast<QInputMethodEvent *>(event);
        if (!input->commitString().isEmpty() || input->replacementLength() != 0)
            run();
        break;
    }
    default:
        if (event->type() == accessibleAction)
            run();
        break;
    }
    return false;
}

void BeforeInput::runOnce(const QInputEvent &input)
{
    Kind kind = KeyPress;
    switch (input.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        kind = MousePress;
        break;
    case QEvent::MouseButtonRelease:
        kind = MouseRelease;
        break;
    case QEvent::KeyRelease:
        kind = KeyRelease;
        break;
    default:
        break;
    }
    const Pass pass{kind, input.timestamp()};
    if (last == pass)
        return;
    // Every receiver of one input has had it before the event loop turns again; then an input
    // with the same stamp (tests send keys stamped 0) is another one.
    if (!last)
        QMetaObject::invokeMethod(
            this, [this] { last.reset(); }, Qt::QueuedConnection);
    last = pass;
    run();
}
