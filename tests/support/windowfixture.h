#pragma once

#include "app/seriell.h"
#include "display/view/memo.h"
#include "eventloop.h"
#include "tempdir.h"
#include "window/statusbar.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QLineEdit>
#include <QPushButton>
#include <QUdpSocket>
#include <utility>

// The window of a test, made on first use: a test that needs other start conditions (a settings
// file, arguments, another folder) sets them up first and builds no window it does not use.
class LazyWindow
{
public:
    explicit LazyWindow(std::function<std::unique_ptr<Tfm_main>()> make) : make(std::move(make)) {}

    Tfm_main *get() const
    {
        if (!window)
            window = make();
        return window.get();
    }
    Tfm_main *operator->() const { return get(); }

    // Ends the window (without closing it); the next use makes a new one unless one is given.
    void reset(std::unique_ptr<Tfm_main> next = nullptr) { window = std::move(next); }

private:
    std::function<std::unique_ptr<Tfm_main>()> make;
    mutable std::unique_ptr<Tfm_main> window;
};

// The real window, offscreen, with a temporary folder as its program folder, receiving real
// datagrams on loopback. Error reports are collected instead of shown. For window tests only:
// their targets link the window.
class WindowFixture : public ProgramDirFixture
{
protected:
    // Opens the window now, as the program starts from the program folder with these arguments,
    // after ending the one open before.
    void openWindow(const QStringList &arguments = {}) { openWindowIn(programDir(), arguments); }
    void openWindowIn(const QString &folder, const QStringList &arguments = {})
    {
        window.reset();
        window.reset(makeWindow(folder, arguments));
    }

    // Shows the window and waits until it is the active one, as a user meets it.
    void showWindow()
    {
        window->show();
        // Without a window manager (X11 on a server of the test's own) nothing else activates it.
        window->activateWindow();
        ASSERT_TRUE(processEventsUntil([&] { return window->isActiveWindow(); }));
    }

    QString panel(int index) const { return window->StatusBar1->panelText(index); }
    QString caption() const { return window->bt_listen->text(); }
    quint16 port() const { return window->PeerSocket.LocalPort().toUShort(); }

    void start(const QString &localPort = QStringLiteral("0"))
    {
        window->ed_localport->setText(localPort);
        window->bt_listen->click();
    }

    // Sends one datagram and waits until the window has handled it: counted it, shown it (an
    // empty datagram only adds a line) or stopped listening.
    void receive(const QByteArray &datagram)
    {
        const quint32 before = window->Received.bytes;
        const qsizetype linesBefore = window->mm_ascii->lineCount();
        QUdpSocket sender;
        ASSERT_EQ(sender.writeDatagram(datagram, QHostAddress::LocalHost, port()), datagram.size())
            << sender.errorString().toStdString();
        ASSERT_TRUE(processEventsUntil([&] {
            return window->Received.bytes != before ||
                   window->mm_ascii->lineCount() != linesBefore || caption() == u"Start";
        }));
    }

    QStringList reports;
    LazyWindow window{[this] { return makeWindow(programDir(), {}); }};

private:
    std::unique_ptr<Tfm_main> makeWindow(const QString &folder, const QStringList &arguments)
    {
        return std::make_unique<Tfm_main>(StartInfo{folder + QLatin1String("Quorvel"), arguments,
                                                    [this](const QString &m) { reports << m; }});
    }
};
