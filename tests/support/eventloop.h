#pragma once

#include <functional>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// Runs the event loop until the condition holds or the bound runs out; returns the condition.
// Tests wait for datagrams this way instead of sleeping for a fixed time.
inline bool processEventsUntil(const std::function<bool()> &condition, int boundMs = 5000)
{
    QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    return true;
}
