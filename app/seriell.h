#pragma once

#include "endpoint/udpendpoint.h"
#include "receiver/messagehandling.h"
#include "receiver/sessionlog.h"
#include "settings/settingsfile.h"
#include "system/stringlist.h"
#include "widgets/frametimer.h"
#include "window/beforeinput.h"
#include "window/sessionend.h"

#include <functional>
#include <QStringList>
#include <QWidget>

class CheckBox;
class Memo;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class StatusBar;

// What the window takes from the program's start: where the executable is (its folder holds the
// settings and log files), the command-line arguments, and where failures are reported.
struct StartInfo
{
    QString executablePath;
    QStringList arguments; // as the user typed them, without the program name
    std::function<void(const QString &message)> reportError;

    static StartInfo fromApplication(const QStringList &arguments = {});
};

// The receiver's one window. Its controls are the only store of the options: every handler
// reads them at the moment it runs, so a change takes effect with the next event.
class Tfm_main : public QWidget
{
    Q_OBJECT
public:
    explicit Tfm_main(StartInfo start = StartInfo::fromApplication(), QWidget *parent = nullptr);

    // Controls, named by kind: bt_ button, ed_ edit field, cb_ check box, mm_ multi-line text.
    Memo *mm_ascii;
    StatusBar *StatusBar1;
    QFrame *Panel1;
    QLabel *Label1;
    QPushButton *bt_listen;
    QLineEdit *ed_localport;
    QFrame *Panel4;
    QLabel *Label4;
    QPushButton *bt_clear;
    CheckBox *cb_autoclear;
    QLineEdit *ed_autoclear;
    QFrame *Panel2;
    CheckBox *cb_save;
    QFrame *Panel3;
    CheckBox *cb_addlf;
    UdpEndpoint PeerSocket;

    StringList SettingsList;
    QString ProgramDir;
    QString LogFileName;
    QString LogFilePath;
    ReceiveCounters Received;

    // Handlers, bound to their controls' events.
    void FormCreate();
    void FormClose();
    void FormResize();
    void bt_clearClick();
    void cb_saveMouseUp(Qt::MouseButton button);
    void bt_listenClick();
    void PeerSocketDataAvailable(UdpEndpoint &sender, quint16 error);
    void PeerSocketSessionConnected(UdpEndpoint &sender, quint16 errorCode);
    void PeerSocketSessionClosed(UdpEndpoint &sender, quint16 errorCode);
    void PeerSocketError(UdpEndpoint &sender);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void screenChanged();
    void createControls();
    void bindEvents();
    void anchorControls();
    // Runs a window handler; an exception that leaves it goes to the error report.
    void reportFailures(const std::function<void()> &handler);
    void releaseEndpoint();
    // The endpoint closed or failed: the button starts again, status panel 0 shows the state
    // text, and status panel 1 no save target.
    void showListeningEnded(const QString &stateText);
    void AppendLine(const LogFile &file, LineText text);

    // The settings of the file as the window keeps them: its outer top-left corner and the
    // options' controls.
    Settings settings();
    // Gives the setting's field of the values to what holds it: the position or a control.
    void apply(SettingId setting, const Settings &values);

    StartInfo start;
    // LogFilePath in the form the system's file calls take, made with it at each start.
    LogFile logFile;
    // Paces the display's and the status bar's repaints, so that their changes land in one flush.
    FrameClock frameClock;
    // The window closes without saving when the desktop session ends.
    SessionEndWatch sessionEnd{*this};
    // Every datagram that reached the socket before the user's input is handled before it, with
    // the options as they stood; what comes after meets the input's result. The session's end
    // ends the program at once.
    BeforeInput arrivalsFirst{[this] {
        if (!sessionEnd.sessionEnding())
            PeerSocket.deliverArrived();
    }};
};
