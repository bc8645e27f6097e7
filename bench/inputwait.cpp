#include "inputwait.h"

#include "figures.h"
#include "flood.h"
#include "lossfree.h"

#include <algorithm>
#include <cstdio>
#include <linux/capability.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr double FloodRate = 100'000;
// A click's button is down about this long.
constexpr int PressedMs = 80;

// Switches the network administration privilege off for the calling thread, which opens the
// socket, while it lives, so that the receive buffer is what a user without it gets; it is
// switched on again after.
class WithoutBufferPrivilege
{
public:
    WithoutBufferPrivilege()
    {
        ::syscall(SYS_capget, &header, data);
        saved = data[0].effective;
        data[0].effective &= ~(1u << CAP_NET_ADMIN);
        ::syscall(SYS_capset, &header, data);
    }
    ~WithoutBufferPrivilege()
    {
        data[0].effective = saved;
        ::syscall(SYS_capset, &header, data);
    }
    WithoutBufferPrivilege(const WithoutBufferPrivilege &) = delete;
    WithoutBufferPrivilege &operator=(const WithoutBufferPrivilege &) = delete;

private:
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    quint32 saved = 0;
};

bool hasBufferPrivilege()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    return ::syscall(SYS_capget, &header, data) == 0 &&
           (data[0].effective & (1u << CAP_NET_ADMIN)) != 0;
}

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the flood has filled the receive buffer (the system drops), at most
// for a while.
void runUntilFull(quint16 port)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        const std::optional<KernelSocketState> state = kernelSocketState(port);
        if ((state && state->drops > 0) || clock.elapsed() > 1500)
            loop.quit();
    });
    check.start(1);
    loop.exec();
    // Steady for a moment, so that the button goes down at no particular point of the drain.
    runEventLoopFor(50);
}

struct Wait
{
    double ms = 0;
    quint64 handled = 0;
    quint64 queuedKiB = 0;
};

// Sends the button event through the application, as a real click's goes, and measures until it
// has been handled: the datagrams handled before it, then the button's own work.
Wait sendButtonEvent(WindowReceiver &receiver, quint16 port, QEvent::Type type)
{
    QPushButton *button = receiver.window.bt_listen;
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    QMouseEvent event(type, at, button->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    Wait wait;
    wait.queuedKiB = kernelSocketState(port).value_or(KernelSocketState{}).queuedBytes / 1024;
    const quint32 before = receiver.window.Received.messages;
    QElapsedTimer clock;
    clock.start();
    QApplication::sendEvent(button, &event);
    wait.ms = double(clock.nsecsElapsed()) / 1e6;
    wait.handled = receiver.window.Received.messages - before;
    return wait;
}

// Tries a Stop during the flood; returns the longer of the two waits.
double tryStop(WindowReceiver &receiver, const OptionSet &options, int number)
{
    const quint16 port = receiver.start(options);
    Trial trial;
    trial.saved = options.save;
    Wait press, release;
    {
        FloodSender sender(port, FloodRate, 3);
        runUntilFull(port);
        press = sendButtonEvent(receiver, port, QEvent::MouseButtonPress);
        runEventLoopFor(PressedMs);
        release = sendButtonEvent(receiver, port, QEvent::MouseButtonRelease);
    }
    const bool stopped = receiver.window.bt_listen->text() == u"Start";
    const quint32 handled = receiver.window.Received.messages;
    receiver.stop(trial);
    std::printf("    try %d: button down after %s KiB waiting, %.1f ms for %s datagrams (%.1f us "
                "each); up after %s KiB, %.1f ms for %s, then %s; %s\n",
                number, grouped(press.queuedKiB).c_str(), press.ms, grouped(press.handled).c_str(),
                press.ms * 1000 / double(std::max<quint64>(1, press.handled)),
                grouped(release.queuedKiB).c_str(), release.ms, grouped(release.handled).c_str(),
                stopped ? "stopped" : "NOT STOPPED",
                !trial.saved                               ? "not saved"
                : trial.logged == handled && trial.inOrder ? "log whole and in order"
                                                           : "LOG INCOMPLETE");
    std::fflush(stdout);
    return std::max(press.ms, release.ms);
}

double waits(WindowReceiver &receiver, const OptionSet &options, int tries)
{
    double longest = 0;
    for (int i = 0; i < tries; ++i)
        longest = std::max(longest, tryStop(receiver, options, i + 1));
    return longest;
}

} // namespace

std::optional<double> inputWait(WindowReceiver &window, const OptionSet &options, int tries)
{
    QFile limit(QStringLiteral("/proc/sys/net/core/rmem_max"));
    const QByteArray userLimit =
        limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed() : QByteArray("?");
    std::printf("\n%s: Stop clicked (button down %d ms) during a flood at %s/s of %d-byte "
                "datagrams, %s\n",
                InputWaitTitle, PressedMs, grouped(quint64(FloodRate)).c_str(),
                FloodDatagram::Bytes, options.name);

    std::optional<double> privileged;
    if (hasBufferPrivilege()) {
        window.start(options);
        std::printf("  the receive buffer a privileged process gets: %d KiB as the system counts "
                    "it\n",
                    window.window.PeerSocket.receiveBufferSize() / 1024);
        Trial none;
        window.stop(none);
        privileged = waits(window, options, tries);
        std::printf("  longest wait: %.1f ms\n", *privileged);
    } else {
        std::printf("  the receive buffer a privileged process gets: not measured, this process "
                    "lacks CAP_NET_ADMIN\n");
    }

    const WithoutBufferPrivilege ordinary;
    window.start(options);
    std::printf("  the receive buffer an ordinary user gets (rmem_max %s): %d KiB as the system "
                "counts it\n",
                userLimit.constData(), window.window.PeerSocket.receiveBufferSize() / 1024);
    Trial none;
    window.stop(none);
    std::printf("  longest wait: %.1f ms\n", waits(window, options, tries));
    return privileged;
}
