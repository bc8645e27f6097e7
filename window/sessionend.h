#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

// Tells whether the desktop session is ending (log-off or shutdown), for a window that closes
// differently then. When the session ends Qt quits the application, which closes every window.
//
// On Windows the system first asks whether the session may end, then tells every window that it
// ends or that another program called it off: only the end it tells counts, and one called off
// is forgotten, so that a later quit of the program's own is not taken for it. Elsewhere a quit
// of the application while the window is open is all that tells the session's end.
class SessionEndWatch : public QObject, private QAbstractNativeEventFilter
{
public:
    // Watches for as long as it lives; the window must outlive it.
    explicit SessionEndWatch(const QWidget &window);

    bool sessionEnding() const { return ending; }

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    const QWidget &window;
    bool ending = false;
};
