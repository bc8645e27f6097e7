#pragma once

#include "eventloop.h"
#include "memo.h"
#include "seriell.h"
#include "statusbar.h"
#include "tempdir.h"

#include <gtest/gtest.h>
#include <memory>
#include <QLineEdit>
#include <QPushButton>
#include <QUdpSocket>

// The real window, offscreen, with a temporary folder as its program folder, receiving real
// datagrams on loopback. Error reports are collected instead of shown. For window tests only:
// their targets link the window.
class WindowFixture : public ProgramDirFixture
{
protected:
    void SetUp() override
    {
        ProgramDirFixture::SetUp();
        window = makeWindow(programDir());
    }

    std::unique_ptr<Tfm_main> makeWindow(const QString &folder, const QStringList &arguments = {})
    {
        return std::make_unique<Tfm_main>(StartInfo{folder + QLatin1String("Quorvel"), arguments,
                                                    [this](const QString &m) { reports << m; }});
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

    std::unique_ptr<Tfm_main> window;
    QStringList reports;
};
