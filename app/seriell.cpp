#include "seriell.h"

#include "accessibility/accessiblecontrols.h"
#include "accessibility/accessiblefactory.h"
#include "display/view/memo.h"
#include "receiver/statustexts.h"
#include "system/errors.h"
#include "widgets/platformkeys.h"
#include "window/checkbox.h"
#include "window/errorreport.h"
#include "window/statusbar.h"
#include "window/windowframe.h"

#include <limits>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <utility>

namespace {

// Release date and publisher, shown until the endpoint first reports its state.
const auto CreditText = QStringLiteral("Quorvel, 15 December 2026");

// The designed faces come from another desktop; where one is missing, the nearest face of its
// kind stands in. Heights are character heights in pixels at 96 dots per inch.
QFont designedFont(const QStringList &families, QFont::StyleHint kind, int pixelHeight)
{
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(kind);
    font.setFixedPitch(kind == QFont::TypeWriter);
    font.setPixelSize(pixelHeight);
    return font;
}

// The display's designed face, "Terminal", first; where the system lacks it, the first fixed-pitch
// face of these it has stands in. Qt's matching on Windows takes no style hint for a missing
// face, so the stand-ins are named: the system's own fixed-pitch faces, those of Linux desktops,
// and at last the one the platform gives for fixed-pitch text.
QStringList terminalFaces()
{
    return {QStringLiteral("Terminal"),
            QStringLiteral("Lucida Console"),
            QStringLiteral("Consolas"),
            QStringLiteral("Courier New"),
            QStringLiteral("DejaVu Sans Mono"),
            QStringLiteral("Liberation Mono"),
            QStringLiteral("monospace"),
            QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
}

QLabel *makeLabel(const QString &text, QWidget *parent, QPoint position)
{
    auto *label = new QLabel(text, parent);
    label->move(position);
    // Labels fit their text, as their designed sizes fit it in the designed face.
    label->adjustSize();
    return label;
}

QFrame *makePanel(QWidget *parent, QRect geometry)
{
    auto *panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setGeometry(geometry);
    return panel;
}

// The status bar's panels, by what they show.
enum StatusPanel : int { StatePanel, SaveTargetPanel, CountsPanel };

} // namespace

StartInfo StartInfo::fromApplication(const QStringList &arguments)
{
    return {QCoreApplication::applicationFilePath(), arguments,
            [](const QString &message) { showErrorReport(message); }};
}

Tfm_main::Tfm_main(StartInfo startInfo, QWidget *parent)
    : QWidget(parent), start(std::move(startInfo))
{
    createControls();
    bindEvents();
    reportFailures([this] { FormCreate(); });
    // A stored place on no monitor, one since unplugged, would open the window out of sight and
    // out of the mouse's reach.
    bringIntoSight(*this);
}

void Tfm_main::createControls()
{
    // Every size here is in device-independent pixels, which Qt scales to each monitor's DPI.
    setWindowTitle(QStringLiteral("Quorvel Syslog Receiver"));
    setWindowIcon(QIcon(QStringLiteral(":/quorvel.png")));
    resize(702, 494);
    setBackgroundRole(QPalette::Button);
    setFont(designedFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")},
                         QFont::SansSerif, 11));

    mm_ascii = new Memo(frameClock, this);
    mm_ascii->setGeometry(8, 8, 686, 419);
    mm_ascii->setFont(designedFont(terminalFaces(), QFont::TypeWriter, 13));

    StatusBar1 = new StatusBar(frameClock, {190, 250}, this);
    StatusBar1->setUrgentPanel(StatePanel);
    StatusBar1->setGeometry(0, 480, 702, 14);
    StatusBar1->setFont(designedFont(terminalFaces(), QFont::TypeWriter, 11));

    Panel1 = makePanel(this, {8, 433, 233, 41});
    Label1 = makeLabel(QStringLiteral("Local Port"), Panel1, {119, 14});
    bt_listen = new PushButton(QStringLiteral("Start"), Panel1);
    bt_listen->setGeometry(12, 9, 97, 24);
    ed_localport = new LineEdit(QStringLiteral("514"), Panel1);
    ed_localport->setGeometry(173, 10, 49, 21);

    Panel4 = makePanel(this, {424, 433, 270, 41});
    Label4 = makeLabel(QStringLiteral("lines"), Panel4, {137, 14});
    bt_clear = new PushButton(QStringLiteral("Clear"), Panel4);
    bt_clear->setGeometry(164, 8, 97, 24);
    cb_autoclear = new CheckBox(QStringLiteral("autoclear"), Panel4);
    cb_autoclear->setGeometry(12, 12, 71, 17);
    cb_autoclear->setChecked(true);
    ed_autoclear = new LineEdit(QStringLiteral("500"), Panel4);
    ed_autoclear->setGeometry(82, 10, 49, 21);
    // The fields take any text the settings file gives them, whole; a line edit would cut it at
    // 32767 characters, and the cut text would then be saved.
    for (QLineEdit *field : {ed_localport, ed_autoclear})
        field->setMaxLength(std::numeric_limits<int>::max());

    Panel2 = makePanel(this, {247, 433, 66, 41});
    cb_save = new CheckBox(QStringLiteral("save"), Panel2);
    cb_save->setGeometry(8, 12, 65, 17);
    cb_save->setChecked(true);

    Panel3 = makePanel(this, {345, 434, 73, 40});
    cb_addlf = new CheckBox(QStringLiteral("add LF"), Panel3);
    cb_addlf->setGeometry(6, 12, 65, 17);
    cb_addlf->setChecked(true);

    for (QPushButton *button : {bt_listen, bt_clear})
        button->setAutoDefault(false);
    setTabOrder(mm_ascii, bt_listen);
    setTabOrder(bt_listen, ed_localport);
    setTabOrder(ed_localport, bt_clear);
    setTabOrder(bt_clear, cb_autoclear);
    setTabOrder(cb_autoclear, ed_autoclear);
    setTabOrder(ed_autoclear, cb_save);
    setTabOrder(cb_save, cb_addlf);
    // Assistive technology names each edit field after the label beside it, and meets the window
    // as a window and the panels as plain groups.
    Label1->setBuddy(ed_localport);
    Label4->setBuddy(ed_autoclear);
    mm_ascii->setAccessibleName(QStringLiteral("Messages"));
    exposeWithRole(staticMetaObject.className(), QAccessible::Window);
    // A client's press, toggle or edit waits, as the user's own input does, for what arrived.
    exposeWithInterface<PushButton, AccessibleButton>();
    exposeWithInterface<CheckBox, AccessibleButton>();
    exposeWithInterface<LineEdit, AccessibleLineEdit>();
    exposeWithRole(QFrame::staticMetaObject.className(), QAccessible::Grouping);
    mm_ascii->setFocus();
}

void Tfm_main::bindEvents()
{
    connect(bt_listen, &QPushButton::clicked, this,
            [this] { reportFailures([this] { bt_listenClick(); }); });
    connect(bt_clear, &QPushButton::clicked, this,
            [this] { reportFailures([this] { bt_clearClick(); }); });
    cb_save->onMouseUp = [this](Qt::MouseButton button) {
        reportFailures([this, button] { cb_saveMouseUp(button); });
    };

    // An exception that leaves an endpoint handler is reported to no one: the endpoint swallows
    // it and closes, so the session ends silently.
    PeerSocket.OnSessionConnected = [this](UdpEndpoint &sender, quint16 errorCode) {
        PeerSocketSessionConnected(sender, errorCode);
    };
    PeerSocket.OnSessionClosed = [this](UdpEndpoint &sender, quint16 errorCode) {
        PeerSocketSessionClosed(sender, errorCode);
    };
    PeerSocket.OnError = [this](UdpEndpoint &sender) { PeerSocketError(sender); };
    PeerSocket.OnDataAvailable = [this](UdpEndpoint &sender, quint16 error) {
        PeerSocketDataAvailable(sender, error);
    };
}

void Tfm_main::reportFailures(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &failure) {
        if (start.reportError)
            start.reportError(QString::fromUtf8(failure.what()));
    }
}

void Tfm_main::FormCreate()
{
    StatusBar1->setPanelText(StatePanel, CreditText);
    ProgramDir = QFileInfo(start.executablePath).absolutePath();
    if (!ProgramDir.endsWith(u'/'))
        ProgramDir += u'/';
    // Each line's value comes in its setting's field; the window takes that field alone.
    Settings read{};
    loadSettings(SettingsList, settingsPathToRead(ProgramDir, start.arguments), read,
                 [this](SettingId setting, const Settings &values) { apply(setting, values); });
}

void Tfm_main::FormClose()
{
    try {
        saveSettings(SettingsList, ProgramDir, settings());
    } catch (const InOutError &) {
        // Settings that cannot be saved are dropped without a word; the window closes anyway.
    }
}

void Tfm_main::closeEvent(QCloseEvent *event)
{
    // The program ends with the session without saving its settings.
    if (!sessionEnd.sessionEnding())
        reportFailures([this] { FormClose(); });
    releaseEndpoint();
    QWidget::closeEvent(event);
}

void Tfm_main::releaseEndpoint()
{
    // The endpoint ends with the window, although the event loop may run on for a while: what
    // still arrives is neither shown nor saved, and none of its handlers runs.
    PeerSocket.OnSessionConnected = nullptr;
    PeerSocket.OnSessionClosed = nullptr;
    PeerSocket.OnError = nullptr;
    PeerSocket.OnDataAvailable = nullptr;
    PeerSocket.Close();
}

void Tfm_main::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    anchorControls();
    reportFailures([this] { FormResize(); });
}

// A size the system gives may be a new width in device pixels but the same logical width to Qt,
// which then sends no resize event: the rule is applied once the platform has taken the size.
bool Tfm_main::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    if (isNativeSizeChange(eventType, message))
        QMetaObject::invokeMethod(
            this, [this] { reportFailures([this] { FormResize(); }); }, Qt::QueuedConnection);
    return QWidget::nativeEvent(eventType, message, result);
}

void Tfm_main::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window exists once shown; it may move to another monitor from then on.
    connect(windowHandle(), &QWindow::screenChanged, this, &Tfm_main::screenChanged,
            Qt::UniqueConnection);
}

// On a monitor with another DPI the same size is another width in device pixels.
void Tfm_main::screenChanged()
{
    reportFailures([this] { FormResize(); });
}

void Tfm_main::anchorControls()
{
    const int w = width();
    const int h = height();
    mm_ascii->setGeometry(8, 8, w - 16, h - 8 - 67);
    StatusBar1->setGeometry(0, h - 14, w, 14);
    Panel1->move(8, h - 20 - Panel1->height());
    Panel2->move(247, h - 20 - Panel2->height());
    Panel3->move(w - 284 - Panel3->width(), h - 20 - Panel3->height());
    Panel4->move(w - 8 - Panel4->width(), h - 20 - Panel4->height());
}

void Tfm_main::FormResize()
{
    // The thresholds apply to the outer width in device pixels and are not scaled.
    const int outerWidth = outerDeviceWidth(*this);
    Panel3->setVisible(outerWidth >= 690);
    Panel4->setVisible(outerWidth >= 615);
    Panel2->setVisible(outerWidth >= 330);
}

void Tfm_main::bt_clearClick()
{
    mm_ascii->clear();
}

void Tfm_main::cb_saveMouseUp(Qt::MouseButton)
{
    StatusBar1->setPanelText(
        SaveTargetPanel, cb_save->isChecked() ? StatusText::saveTarget(LogFileName) : QString());
}

void Tfm_main::bt_listenClick()
{
    if (bt_listen->text() == u"Start") {
        LogFileName = logFileName(QDateTime::currentDateTime());
        LogFilePath = ProgramDir + LogFileName;
        logFile = LogFile(LogFilePath);
        StatusBar1->setPanelText(CountsPanel, QString());
        StatusBar1->setPanelToolTip(CountsPanel, QString());
        StatusBar1->setPanelText(SaveTargetPanel, cb_save->isChecked()
                                                      ? StatusText::saveTarget(LogFileName)
                                                      : QString());
        Received.reset();
        bt_listen->setText(QStringLiteral("Stop"));
        PeerSocket.SetAddr(QStringLiteral("255.255.255.255"));
        PeerSocket.SetLocalPort(ed_localport->text());
        PeerSocket.SetPort(QStringLiteral("12345"));
        PeerSocket.SetProto(QStringLiteral("udp"));
        PeerSocket.Connect();
    } else {
        PeerSocket.Close();
        bt_listen->setText(QStringLiteral("Start"));
        StatusBar1->setPanelText(StatePanel, StatusText::stopped(PeerSocket.LocalPort()));
    }
}

void Tfm_main::PeerSocketDataAvailable(UdpEndpoint &, quint16)
{
    const QByteArray datagram = PeerSocket.ReceiveStr();
    Received.count(datagram.size());
    StatusBar1->setPanelTextSource(CountsPanel, [this] { return Received.text(); });
    if (const std::optional<quint32> dropped = PeerSocket.droppedCount();
        dropped && Received.updateShownDrops(*dropped))
        StatusBar1->setPanelToolTip(CountsPanel, droppedText(*dropped));
    if (cb_autoclear->isChecked() && autoclearDue(mm_ascii->lineCount(), ed_autoclear->text()))
        mm_ascii->clear();
    const LineText text = messageText(datagram, cb_addlf->isChecked());
    if (cb_save->isChecked())
        AppendLine(logFile, text);
    mm_ascii->addLine(text.bytes, text.lineBreak);
}

void Tfm_main::PeerSocketSessionConnected(UdpEndpoint &, quint16)
{
    StatusBar1->setPanelText(StatePanel, StatusText::open(PeerSocket.LocalPort()));
    Received.reset();
    mm_ascii->clear();
    mm_ascii->setFocus();
}

void Tfm_main::PeerSocketSessionClosed(UdpEndpoint &, quint16)
{
    showListeningEnded(StatusText::sessionClosed(PeerSocket.LocalPort()));
}

void Tfm_main::PeerSocketError(UdpEndpoint &)
{
    showListeningEnded(StatusText::error(PeerSocket.LocalPort()));
}

void Tfm_main::showListeningEnded(const QString &stateText)
{
    bt_listen->setText(QStringLiteral("Start"));
    // A failure closes the endpoint here, and the closing handler runs within this call first.
    PeerSocket.Close();
    StatusBar1->setPanelText(StatePanel, stateText);
    StatusBar1->setPanelText(SaveTargetPanel, QString());
}

void Tfm_main::AppendLine(const LogFile &file, LineText text)
{
    appendLine(file, text);
}

// The corner is in the system's own pixels, as the system reports and sets it, at every scale.
Settings Tfm_main::settings()
{
    const QPoint corner = outerDeviceCorner(*this);
    return {
        .top = corner.y(),
        .left = corner.x(),
        .localPort = ed_localport->text(),
        .autoclearLines = ed_autoclear->text(),
        .autoclear = cb_autoclear->isChecked(),
        .save = cb_save->isChecked(),
        .addLf = cb_addlf->isChecked(),
    };
}

// Runs none of the window's handlers: the check boxes report mouse releases only, and no handler
// watches the fields. A position line moves the window at once; the other coordinate keeps its
// place, before the window is first shown the system's default one.
void Tfm_main::apply(SettingId setting, const Settings &values)
{
    switch (setting) {
    case SettingId::Top:
        moveOuterDeviceCorner(*this, std::nullopt, values.top);
        break;
    case SettingId::Left:
        moveOuterDeviceCorner(*this, values.left, std::nullopt);
        break;
    case SettingId::LocalPort:
        ed_localport->setText(values.localPort);
        break;
    case SettingId::AutoclearLines:
        ed_autoclear->setText(values.autoclearLines);
        break;
    case SettingId::Autoclear:
        cb_autoclear->setChecked(values.autoclear);
        break;
    case SettingId::Save:
        cb_save->setChecked(values.save);
        break;
    case SettingId::AddLf:
        cb_addlf->setChecked(values.addLf);
        break;
    }
}
