#include "receiver/sessionlog.h"
#include "tests/support/accessibleclient.h"
#include "tests/support/onscreen.h"
#include "tests/support/underwine.h"
#include "tests/support/windowfixture.h"
#include "widgets/frametimer.h"
#include "window/checkbox.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <QDateTime>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>
#include <QWindow>
#include <thread>
#include <time.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class Receiving : public WindowFixture
{
protected:
    QStringList lines() const { return window->mm_ascii->text().split(u"\r\n"_s); }
};

TEST_F(Receiving, StartReceiveStopShowsCountsLinesAndLogFile)
{
    window->mm_ascii->addLine("typed before the start");
    start();
    EXPECT_EQ(caption(), u"Stop");
    EXPECT_EQ(panel(0), u"Port %1 Open"_s.arg(port()));
    EXPECT_TRUE(QRegularExpression(
                    u"^save to: quorvellog_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.txt$"_s)
                    .match(panel(1))
                    .hasMatch())
        << panel(1).toStdString();
    EXPECT_EQ(window->LogFilePath, programDir() + window->LogFileName);
    EXPECT_EQ(window->mm_ascii->lineCount(), 0) << "opening empties the display";

    receive("<13>Hello\n");
    receive("<14>second");
    EXPECT_EQ(panel(2), u"2 messages received (20bytes)");
    EXPECT_EQ(window->mm_ascii->text(), u"Hello\r\n\r\nsecond\r\n\r\n");
    EXPECT_EQ(readFile(window->LogFileName), "Hello\r\n\r\nsecond\r\n\r\n");

    const QString portText = QString::number(port());
    window->bt_listen->click();
    EXPECT_EQ(caption(), u"Start");
    EXPECT_EQ(panel(0), u"Port "_s + portText + u"closed"_s);
    EXPECT_EQ(panel(1), QString());
    EXPECT_EQ(panel(2), u"2 messages received (20bytes)");
    EXPECT_EQ(window->mm_ascii->lineCount(), 4);
    EXPECT_TRUE(reports.isEmpty());
}

// Every start begins a session of its own: the counts start again, the log file is named anew
// from the new start's time, and the save target shows only while saving is on.
TEST_F(Receiving, StartStopAndStartAgainBeginsANewSession)
{
    start();
    receive("<13>first session\n");
    const QString firstLog = window->LogFileName;
    window->bt_listen->click();
    ASSERT_EQ(caption(), u"Start");
    // The name tells the time to the second.
    ASSERT_TRUE(processEventsUntil(
        [&] { return logFileName(QDateTime::currentDateTime()) != firstLog; }, 2000));

    window->StatusBar1->setPanelText(1, u"save to: "_s + firstLog);
    window->cb_save->setChecked(false);
    start();
    ASSERT_EQ(caption(), u"Stop") << panel(0).toStdString();
    EXPECT_EQ(panel(1), QString());
    EXPECT_EQ(panel(2), QString());
    EXPECT_NE(window->LogFileName, firstLog);
    EXPECT_EQ(window->LogFilePath, programDir() + window->LogFileName);
    receive("<13>second\n");
    EXPECT_EQ(panel(2), u"1 messages received (11bytes)"_s);
    EXPECT_EQ(window->mm_ascii->text(), u"second\r\n\r\n"_s);
    EXPECT_FALSE(QFile::exists(window->LogFilePath)) << "saving is off";
    EXPECT_TRUE(reports.isEmpty());
}

// Sets the process's time zone until it ends (the C library reads TZ on every conversion).
class TimeZone
{
public:
    explicit TimeZone(const char *posixZone)
    {
        if (qEnvironmentVariableIsSet("TZ"))
            before = qgetenv("TZ");
        qputenv("TZ", posixZone);
        tzset();
    }
    ~TimeZone()
    {
        if (before)
            qputenv("TZ", *before);
        else
            qunsetenv("TZ");
        tzset();
    }
    TimeZone(const TimeZone &) = delete;
    TimeZone &operator=(const TimeZone &) = delete;

private:
    std::optional<QByteArray> before;
};

// The suite runs in UTC, where a name from the UTC time would pass too.
TEST_F(Receiving, TheLogFileIsNamedAfterTheLocalTimeOfTheStart)
{
    const TimeZone zone("QRV-5:45");
    ASSERT_EQ(QDateTime::currentDateTime().offsetFromUtc(), (5 * 60 + 45) * 60)
        << "the time zone did not take";
    const QDateTime before = QDateTime::currentDateTime();
    start();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_TRUE(window->LogFileName == logFileName(before) ||
                window->LogFileName == logFileName(after))
        << window->LogFileName.toStdString() << " started between "
        << before.toString(Qt::ISODate).toStdString() << " and "
        << after.toString(Qt::ISODate).toStdString();
}

// As common senders put them on the wire: some end the message with LF, CR or a zero byte, and
// others with its last character, which then stays.
TEST_F(Receiving, ALineEndGoesAndAMessagesOwnLastCharacterStays)
{
    window->cb_addlf->setChecked(false);
    start();
    receive("<13>Dec 16 07:20:00 host user: hello number 1");
    receive("<30>Dec 16 07:20:01 host app[42]: through rsyslog");
    receive("<13>Dec 16 07:20:02 host user: with LF\n");
    receive("<13>with CR\r");
    receive(QByteArray("<13>with a zero byte") + '\0');
    receive("x");
    const QStringList expected = {u"Dec 16 07:20:00 host user: hello number 1"_s,
                                  u"Dec 16 07:20:01 host app[42]: through rsyslog"_s,
                                  u"Dec 16 07:20:02 host user: with LF"_s,
                                  u"with CR"_s,
                                  u"with a zero byte"_s,
                                  u"x"_s,
                                  QString()};
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(readFile(window->LogFileName), expected.join(u"\r\n"_s).toLatin1());
}

TEST_F(Receiving, OptionsAreReadForEveryDatagram)
{
    start();
    window->cb_addlf->setChecked(false);
    window->cb_save->setChecked(false);
    receive("<13>one\n");
    window->cb_save->setChecked(true);
    receive("");
    receive("<13>two\n");
    EXPECT_EQ(lines(), (QStringList{u"one"_s, QString(), u"two"_s, QString()}));
    EXPECT_EQ(readFile(window->LogFileName), "\r\ntwo\r\n");
    EXPECT_EQ(panel(2), u"2 messages received (16bytes)");
}

TEST_F(Receiving, OnlyTheExactStartCaptionStarts)
{
    window->bt_listen->setText(u"start"_s);
    window->bt_listen->click();
    EXPECT_EQ(caption(), u"Start");
    EXPECT_EQ(panel(0), u"Port 0closed"_s) << "the endpoint's designed local port";
    EXPECT_FALSE(window->PeerSocket.isOpen());
}

TEST_F(Receiving, AutoclearEmptiesTheDisplayOnlyAboveTheLimit)
{
    window->cb_addlf->setChecked(false);
    window->cb_save->setChecked(false);
    window->ed_autoclear->setText(u"3"_s);
    start();
    for (const char *message : {"<1>a.", "<1>b.", "<1>c.", "<1>d."})
        receive(message);
    EXPECT_EQ(window->mm_ascii->lineCount(), 4) << "a count equal to the limit does not clear";
    receive("<1>e.");
    EXPECT_EQ(window->mm_ascii->text(), u"e.\r\n");
}

TEST_F(Receiving, CountersWrapAroundAt32Bits)
{
    window->cb_save->setChecked(false);
    start();
    window->Received.bytes = 4294967290u;
    receive("0123456789");
    EXPECT_EQ(panel(2), u"1 messages received (4bytes)");
}

TEST_F(Receiving, ALimitThatDoesNotConvertEndsTheSessionSilently)
{
    window->ed_autoclear->setText(u"500 "_s);
    start();
    const QString portText = QString::number(port());
    receive("<13>lost\n");
    ASSERT_TRUE(processEventsUntil([&] { return caption() == u"Start"; }));
    EXPECT_EQ(panel(0), u"Port "_s + portText + u" # Closed"_s);
    EXPECT_EQ(panel(1), QString());
    EXPECT_EQ(panel(2), u"1 messages received (9bytes)");
    EXPECT_EQ(window->mm_ascii->lineCount(), 0);
    EXPECT_FALSE(QFile::exists(window->LogFilePath));
    EXPECT_TRUE(reports.isEmpty());

    window->cb_autoclear->setChecked(false);
    start();
    receive("<13>shown\n");
    EXPECT_EQ(window->mm_ascii->text(), u"shown\r\n\r\n")
        << "with autoclear off the text is not read";
}

TEST_F(Receiving, ALogFileDeletedBetweenMessagesIsCreatedAgain)
{
    window->cb_addlf->setChecked(false);
    start();
    receive("<13>first\n");
    ASSERT_TRUE(QFile::remove(window->LogFilePath));
    receive("<13>second\n");
    EXPECT_EQ(readFile(window->LogFileName), "second\r\n");
    EXPECT_EQ(caption(), u"Stop");
}

// A burst far beyond the receive buffer, sent while the window cannot read: the system drops
// the rest, and the counts' tooltip shows how many once a datagram brings the count along.
TEST_F(Receiving, DatagramsTheSystemDropsAreShownInTheCountsTooltip)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows keeps no count of the datagrams it dropped";
#endif
    start();
    EXPECT_TRUE(window->StatusBar1->panelToolTip(2).isEmpty());
    const QByteArray large(60000, 'x');
    const int burst = 2 * window->PeerSocket.receiveBufferSize() / large.size() + 10;
    QUdpSocket sender;
    for (int i = 0; i < burst; ++i)
        ASSERT_EQ(sender.writeDatagram(large, QHostAddress::LocalHost, port()), large.size());

    // Only a datagram queued after the drops carries their count.
    const QString noDrops = u"Datagrams dropped by the system since the start: 0"_s;
    auto tooltip = [&] { return window->StatusBar1->panelToolTip(2); };
    int markers = 0;
    while (markers < 100 && (tooltip().isEmpty() || tooltip() == noDrops)) {
        ASSERT_EQ(sender.writeDatagram("<13>marker\n", QHostAddress::LocalHost, port()), 11);
        ++markers;
        processEventsUntil([&] { return !tooltip().isEmpty() && tooltip() != noDrops; }, 200);
    }
    const quint32 dropped = window->PeerSocket.droppedCount().value_or(0);
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(tooltip(), u"Datagrams dropped by the system since the start: %1"_s.arg(dropped));
    EXPECT_EQ(quint32(burst + markers), window->Received.messages + dropped)
        << "every datagram sent is either handled or counted as dropped";
}

TEST_F(Receiving, SaveBoxShowsTheSaveTargetOnEveryMouseRelease)
{
    showWindow();
    CheckBox *box = window->cb_save;
    const QPoint on(box->width() / 3, box->height() / 2);
    // Right of the caption, and still inside the panel that clips the box.
    const QPoint blank(window->Panel2->width() - box->x() - 4, box->height() / 2);
    const QPoint away(box->width() / 3, -40);
    const struct
    {
        const char *name;
        std::function<void()> act;
        bool toggles, showsState;
    } cases[] = {
        {"left click", [&] { QTest::mouseClick(box, Qt::LeftButton, {}, on); }, true, true},
        {"left click right of the caption",
         [&] { QTest::mouseClick(box, Qt::LeftButton, {}, blank); }, true, true},
        {"right click", [&] { QTest::mouseClick(box, Qt::RightButton, {}, on); }, false, true},
        {"middle click", [&] { QTest::mouseClick(box, Qt::MiddleButton, {}, on); }, false, true},
        {"left release away",
         [&] {
             QTest::mousePress(box, Qt::LeftButton, {}, on);
             QTest::mouseRelease(box, Qt::LeftButton, {}, away);
         },
         false, true},
        {"space bar",
         [&] {
             box->setFocus();
             QTest::keyClick(box, Qt::Key_Space);
         },
         true, false},
    };
    for (const bool checked : {true, false}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (checked ? ", checked" : ", unchecked"));
            box->setChecked(checked);
            window->StatusBar1->setPanelText(1, u"as before"_s);
            c.act();
            EXPECT_EQ(box->isChecked(), checked != c.toggles);
            const QString shown = box->isChecked() ? u"save to: "_s : QString();
            EXPECT_EQ(panel(1), c.showsState ? shown : u"as before"_s);
        }
    }

    start();
    ASSERT_EQ(caption(), u"Stop");
    box->setChecked(false);
    QTest::mouseClick(box, Qt::LeftButton, {}, on);
    EXPECT_EQ(panel(1), u"save to: "_s + window->LogFileName);
    EXPECT_FALSE(window->LogFileName.isEmpty());
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(Receiving, ClearEmptiesOnlyTheDisplayAndCountingGoesOn)
{
    showWindow();
    window->bt_clear->click();
    EXPECT_EQ(window->mm_ascii->text(), QString());

    start();
    ASSERT_EQ(caption(), u"Stop");
    receive("<13>one\n");
    receive("<13>two\n");
    const QString state = panel(0);
    QTest::mouseClick(window->bt_clear, Qt::LeftButton);
    EXPECT_EQ(window->mm_ascii->text(), QString());
    EXPECT_EQ(panel(0), state);
    EXPECT_EQ(panel(2), u"2 messages received (16bytes)");
    receive("<13>three\n");
    EXPECT_EQ(window->mm_ascii->text(), u"three\r\n\r\n");
    EXPECT_EQ(panel(2), u"3 messages received (26bytes)");
    EXPECT_EQ(readFile(window->LogFileName), "one\r\n\r\ntwo\r\n\r\nthree\r\n\r\n");
}

// Sends datagrams to the port from a thread of its own, a little apart, until stopped or until
// it has sent for some seconds.
class SteadySender
{
public:
    explicit SteadySender(quint16 port)
        : thread([this, port] {
              QUdpSocket socket;
              for (int tries = 0; !stop && tries < MostTries; ++tries) {
                  if (socket.writeDatagram("<13>steady\n", QHostAddress::LocalHost, port) > 0)
                      ++sent;
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {
    }
    ~SteadySender()
    {
        stop = true;
        thread.join();
    }
    SteadySender(const SteadySender &) = delete;
    SteadySender &operator=(const SteadySender &) = delete;

    std::atomic<int> sent{0};

private:
    static constexpr int MostTries = 50000;

    std::atomic<bool> stop{false};
    std::thread thread;
};

// Sends numbered datagrams to the port from a thread of its own, ten milliseconds apart, as a
// stream of a hundred a second; tells when the last one has gone.
class Stream
{
public:
    Stream(quint16 port, int count)
        : thread([this, port, count] {
              QUdpSocket socket;
              for (int i = 0; i < count; ++i) {
                  if (i > 0)
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  socket.writeDatagram(datagram(i), QHostAddress::LocalHost, port);
              }
              done = true;
          })
    {
    }
    ~Stream() { thread.join(); }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    static QByteArray datagram(int i) { return "<13>stream " + QByteArray::number(i) + '\n'; }
    std::atomic<bool> done{false};

private:
    std::thread thread;
};

// Text that an input method commits with no key press of its own (an on-screen keyboard, a
// late answer of an input-method server).
void commit(QWidget *to, const QString &text)
{
    QInputMethodEvent input;
    input.setCommitString(text);
    QCoreApplication::sendEvent(to, &input);
}

// Text dragged onto a field and dropped at its right end.
void drop(QLineEdit *on, const QString &text)
{
    QMimeData data;
    data.setText(text);
    const QPoint at(on->width() - 3, on->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &drop);
}

// A request of assistive technology, made through the control's accessible interface.
void act(QWidget *control, const QString &action)
{
    accessible(control)->actionInterface()->doAction(action);
}

// The user's input a few milliseconds after the last datagram of a stream, sent through Qt as a
// real click or close, as text an input method commits or a drop, or as a screen reader's
// request: every datagram that reached the socket before it is handled before it, with the
// options as they stood, and the counts agree with the log file. A limit made "500x" ends the
// session at the next datagram.
TEST_F(Receiving, NothingThatArrivedBeforeTheUsersInputIsHandledAfterIt)
{
    if (runsUnderWine())
        GTEST_SKIP() << WineTellsOnlyTheFirstDatagram;
    constexpr int Count = 20;
    const struct
    {
        const char *name;
        std::function<void(Tfm_main &)> act;
        bool listens, addsLfAfter, clears, endsAtNext;
        QString typed;
    } cases[] = {
        {"Stop",
         [](Tfm_main &w) { QTest::mouseClick(w.bt_listen, Qt::LeftButton); },
         false,
         true,
         false,
         false,
         {}},
        {"close", [](Tfm_main &w) { w.close(); }, false, true, false, false, {}},
        {"add LF unticked",
         [](Tfm_main &w) {
             QTest::mouseClick(w.cb_addlf, Qt::LeftButton, {},
                               QPoint(w.cb_addlf->width() / 3, w.cb_addlf->height() / 2));
         },
         true,
         false,
         false,
         false,
         {}},
        {"Clear",
         [](Tfm_main &w) { QTest::mouseClick(w.bt_clear, Qt::LeftButton); },
         true,
         true,
         true,
         false,
         {}},
        {"a key typed into the display",
         [](Tfm_main &w) { QTest::keyClick(w.mm_ascii, Qt::Key_E); }, true, true, false, false,
         u"e"_s},
        {"input method into the display", [](Tfm_main &w) { commit(w.mm_ascii, u"é"_s); }, true,
         true, false, false, u"é"_s},
        {"input method into the limit",
         [](Tfm_main &w) { commit(w.ed_autoclear, u"x"_s); },
         true,
         true,
         false,
         true,
         {}},
        {"drop on the limit",
         [](Tfm_main &w) { drop(w.ed_autoclear, u"x"_s); },
         true,
         true,
         false,
         true,
         {}},
        {"screen reader presses Stop",
         [](Tfm_main &w) { act(w.bt_listen, QAccessibleActionInterface::pressAction()); },
         false,
         true,
         false,
         false,
         {}},
        {"screen reader toggles add LF",
         [](Tfm_main &w) { act(w.cb_addlf, QAccessibleActionInterface::toggleAction()); },
         true,
         false,
         false,
         false,
         {}},
    };
    for (const auto &c : cases) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(std::string(c.name) + ", try " + std::to_string(attempt + 1));
            openWindow();
            window->cb_addlf->setChecked(true);
            showWindow();
            start();
            ASSERT_EQ(caption(), u"Stop");
            // A try in the same second as the last one logs into the same file.
            QFile::remove(window->LogFilePath);
            QByteArray expected;
            quint32 bytes = 0;
            {
                Stream stream(port(), Count);
                for (int i = 0; i < Count; ++i) {
                    expected += Stream::datagram(i).mid(4).chopped(1) + "\r\n\r\n";
                    bytes += Stream::datagram(i).size();
                }
                ASSERT_TRUE(processEventsUntil([&] { return stream.done.load(); }));
            }
            QElapsedTimer sinceLast;
            sinceLast.start();
            processEventsUntil([&] { return sinceLast.elapsed() >= 3; });
            c.act(*window.get());

            EXPECT_EQ(window->PeerSocket.isOpen(), c.listens);
            EXPECT_EQ(window->mm_ascii->text(),
                      c.clears ? QString() : QString::fromUtf8(expected) + c.typed);
            int count = Count;
            if (c.listens) {
                const QByteArray after = "<13>after the input\n";
                receive(after);
                if (c.clears) {
                    EXPECT_EQ(window->mm_ascii->text(), u"after the input\r\n\r\n");
                }
                if (c.endsAtNext)
                    EXPECT_EQ(caption(), u"Start");
                else
                    expected += c.addsLfAfter ? "after the input\r\n\r\n" : "after the input\r\n";
                bytes += after.size();
                ++count;
            }
            EXPECT_EQ(readFile(window->LogFileName), expected);
            EXPECT_EQ(panel(2), u"%1 messages received (%2bytes)"_s.arg(count).arg(bytes));
        }
    }
    EXPECT_TRUE(reports.isEmpty());
}

// Datagrams that all wait in the socket when the user stops: every one of them is logged first.
TEST_F(Receiving, ABurstThatFitsTheReceiveBufferIsLoggedWholeBeforeAStopRightAfterIt)
{
    if (runsUnderWine())
        GTEST_SKIP() << WineTellsOnlyTheFirstDatagram;
    showWindow();
    start();
    ASSERT_EQ(caption(), u"Stop");
    // A small datagram takes well under 2 KiB of the buffer as the system counts it.
    const int burst = std::min(3000, window->PeerSocket.receiveBufferSize() / 2048);
    QUdpSocket sender;
    QByteArray expected;
    for (int i = 0; i < burst; ++i) {
        const QByteArray text = "burst " + QByteArray::number(i);
        ASSERT_EQ(sender.writeDatagram("<13>" + text + '\n', QHostAddress::LocalHost, port()),
                  text.size() + 5);
        expected += text + "\r\n\r\n";
    }
    QTest::mouseClick(window->bt_listen, Qt::LeftButton);
    EXPECT_EQ(caption(), u"Start");
    EXPECT_EQ(readFile(window->LogFileName), expected);
    EXPECT_EQ(panel(2), u"%1 messages received (%2bytes)"_s.arg(burst).arg(window->Received.bytes));
    EXPECT_EQ(window->Received.messages, quint32(burst));
}

TEST_F(Receiving, ClosingWhileDatagramsStreamInWritesTheSettingsAndEndsListeningAtOnce)
{
    showWindow();
    start();
    ASSERT_EQ(caption(), u"Stop");
    const quint16 port = this->port();
    const QString open = panel(0);
    SteadySender sender(port);
    ASSERT_TRUE(processEventsUntil([&] { return window->Received.messages >= 20; }));

    window->close();
    const QByteArray log = readFile(window->LogFileName);
    const QString counts = panel(2);
    const qsizetype lines = window->mm_ascii->lineCount();
    const int sentAtClose = sender.sent;
    ASSERT_TRUE(processEventsUntil([&] { return sender.sent >= sentAtClose + 100; }));

    EXPECT_TRUE(readFile(u"defaultsup.cfg"_s).contains("localport:0\r\n"));
    EXPECT_EQ(readFile(window->LogFileName).size(), log.size()) << "the log file grew after close";
    EXPECT_EQ(log, QByteArray("steady\r\n\r\n").repeated(window->Received.messages))
        << "whole lines only, one for every message counted";
    EXPECT_EQ(panel(2), counts);
    EXPECT_EQ(window->mm_ascii->lineCount(), lines);
    EXPECT_EQ(panel(0), open) << "no handler of the endpoint runs";
    EXPECT_EQ(window->bt_listen->text(), u"Stop");
    QUdpSocket successor;
    EXPECT_TRUE(successor.bind(QHostAddress::AnyIPv4, port))
        << "the port is free again: " << successor.errorString().toStdString();
    window.reset();
    EXPECT_TRUE(reports.isEmpty());
}

// Notes every paint and flush to the screen of the application's widgets and windows.
class PaintCounter : public QObject
{
public:
    PaintCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest;
        return false;
    }
};

// A window that is not on the screen paints nothing while messages arrive; shown again, it
// shows every message, in order, and the counts.
TEST_F(Receiving, AHiddenWindowPaintsNothingAndShowsEveryMessageWhenShownAgain)
{
    showWindow();
    start();
    ASSERT_EQ(caption(), u"Stop");
    receive("<13>before hiding");
    window->hide();
    ASSERT_TRUE(processEventsUntil([&] { return !window->windowHandle()->isExposed(); }));

    const PaintCounter counter;
    int frames = 0;
    const QMetaObject::Connection frameCount =
        QObject::connect(window->mm_ascii, &Memo::refreshed, [&] { ++frames; });
    // Fewer lines than autoclear allows.
    constexpr int Count = 200;
    QUdpSocket sender;
    QStringList expected{u"before hiding"_s, QString()};
    for (int i = 0; i < Count; ++i) {
        const QByteArray text = "message " + QByteArray::number(i);
        ASSERT_EQ(sender.writeDatagram("<13>" + text, QHostAddress::LocalHost, port()),
                  text.size() + 4);
        expected << QString::fromLatin1(text) << QString();
        // Handled a few at a time, as a stream is, not all in one turn.
        if (i % 50 == 0) {
            ASSERT_TRUE(
                processEventsUntil([&] { return window->Received.messages == quint32(i + 2); }));
        }
    }
    ASSERT_TRUE(processEventsUntil([&] { return window->Received.messages == Count + 1; }));
    EXPECT_FALSE(
        processEventsUntil([&] { return counter.paints > 0; }, 3 * FrameClock::StreamIntervalMs));
    EXPECT_EQ(counter.paints, 0);
    // The display's frame that was due as the window hid, at most.
    EXPECT_LE(frames, 1);
    QObject::disconnect(frameCount);

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    expected << QString();
    EXPECT_EQ(window->mm_ascii->text().split(u"\r\n"_s), expected);
    EXPECT_TRUE(screenCatchesUp(*window->mm_ascii->viewport()));
    EXPECT_TRUE(screenCatchesUp(*window->StatusBar1));
    EXPECT_EQ(panel(2), u"201 messages received (%1bytes)"_s.arg(window->Received.bytes));
}

} // namespace
