#include "sessionend.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

SessionEndWatch::SessionEndWatch(const QWidget &window) : window(window)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (QGuiApplication::platformName() == u"windows")
        application->installNativeEventFilter(this);
    else
        application->installEventFilter(this);
}

bool SessionEndWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() &&
        window.isVisible())
        ending = true;
    return false;
}

// Windows tells the end, or that it was called off, with the same message to every top-level
// window; Qt quits the application after the end's.
bool SessionEndWatch::nativeEventFilter([[maybe_unused]] const QByteArray &eventType,
                                        [[maybe_unused]] void *message, qintptr *)
{
#ifdef Q_OS_WIN
    const auto *msg = static_cast<const MSG *>(message);
    if (eventType == "windows_generic_MSG" && msg->message == WM_ENDSESSION)
        ending = msg->wParam != FALSE;
#endif
    return false;
}
