#include "settings/settingsfile.h"
#include "system/codepage.h"
#include "system/stringlist.h"
#include "tests/support/windowfixture.h"
#include "window/checkbox.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <QScreen>
#include <QStringEncoder>
#include <QTimer>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace {

// The window reads its settings while it is created and writes them when it is closed.
class WindowSettings : public WindowFixture
{
protected:
    QStringList settingsLines() const
    {
        StringList file;
        file.loadFromFile(filePath(u"defaultsup.cfg"_s));
        return file.lines();
    }

    void writeSettingsLines(const QStringList &lines) const
    {
        StringList file;
        file.setLines(lines);
        file.saveToFile(filePath(u"defaultsup.cfg"_s));
    }
};

// A value of the same kind other than the one given.
void change(int &number)
{
    ++number;
}
void change(QString &text)
{
    text += u'1';
}
void change(bool &checked)
{
    checked = !checked;
}

TEST_F(WindowSettings, WithoutAFileTheDesignedValuesStandAndClosingWritesThem)
{
    EXPECT_EQ(window->ed_localport->text(), u"514");
    EXPECT_EQ(window->ed_autoclear->text(), u"500");
    EXPECT_TRUE(window->cb_autoclear->isChecked() && window->cb_save->isChecked() &&
                window->cb_addlf->isChecked());
    EXPECT_FALSE(window->StatusBar1->panelText(0).isEmpty()) << "the credit text";

    window->ed_localport->setText(u"5514"_s);
    window->cb_save->setChecked(false);
    window->move(40, 30);
    window->close();
    // A new file is written in the system code page, with a mark where that is UTF-8.
    const QByteArray mark = SystemCodePage::isUtf8() ? "\xef\xbb\xbf" : "";
    EXPECT_EQ(readFile(u"defaultsup.cfg"_s),
              mark + "toppos:30\r\nleftpos:40\r\nlocalport:5514\r\nautoclearlines:500\r\n"
                     "autoclear:1\r\nsavedata:0\r\nadd_lf:1\r\n");
    EXPECT_TRUE(reports.isEmpty());
}

// Whatever settings the file has, each reaches a place of its own in the window and comes back
// from there at close: a file that changes one setting from the layout's value is written back
// as it was.
TEST_F(WindowSettings, EachSettingReachesItsOwnPlaceAndIsWrittenBack)
{
    window->close();
    Settings layout{};
    applySettings(settingsLines(), layout, [](SettingId, const Settings &) {});
    for (const Setting &setting : settingsTable) {
        SCOPED_TRACE(setting.key.toString().toStdString());
        Settings changed = layout;
        std::visit([&changed](auto field) { change(changed.*field); }, setting.field);
        writeSettingsLines(collectSettings(changed));
        openWindow();
        window->close();
        EXPECT_EQ(settingsLines(), collectSettings(changed));
    }
    EXPECT_TRUE(reports.isEmpty());
}

// Stored values reach the window's position and controls before it is first shown, and closing
// writes the same values back in the file's order.
TEST_F(WindowSettings, StoredValuesReachTheRealWindowAndAreWrittenBackInOrder)
{
    const struct
    {
        const char *what;
        QByteArray file;
        QString port, lines;
        bool checked;
        QByteArray written;
    } cases[] = {
        {"every box off",
         "add_lf:0\nsavedata:0\nleftpos:40\nautoclear:0\ntoppos:30\nlocalport:5514\n"
         "autoclearlines:20\n",
         u"5514"_s, u"20"_s, false,
         "toppos:30\r\nleftpos:40\r\nlocalport:5514\r\nautoclearlines:20\r\nautoclear:0\r\n"
         "savedata:0\r\nadd_lf:0\r\n"},
        {"every box on",
         "autoclear:0\nautoclear:1\nsavedata:1\nadd_lf:1\ntoppos:-8\nleftpos:$10\n"
         "localport:6514\nautoclearlines:7\n",
         u"6514"_s, u"7"_s, true,
         "toppos:-8\r\nleftpos:16\r\nlocalport:6514\r\nautoclearlines:7\r\n"
         "autoclear:1\r\nsavedata:1\r\nadd_lf:1\r\n"},
    };
    // Written back in the system code page, with a mark where that is UTF-8.
    const QByteArray mark = SystemCodePage::isUtf8() ? "\xef\xbb\xbf" : "";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(u"defaultsup.cfg"_s, c.file);
        openWindow();
        showWindow();
        EXPECT_EQ(window->ed_localport->text(), c.port);
        EXPECT_EQ(window->ed_autoclear->text(), c.lines);
        for (CheckBox *box : {window->cb_autoclear, window->cb_save, window->cb_addlf})
            EXPECT_EQ(box->isChecked(), c.checked) << box->text().toStdString();
        window->close();
        EXPECT_EQ(readFile(u"defaultsup.cfg"_s), mark + c.written);
        EXPECT_TRUE(reports.isEmpty());
    }
}

// Where the window stands, as the platform window has it: its native geometry and frame.
class WindowPlace : public WindowSettings
{
protected:
    QPoint outerCorner() const
    {
        const QPlatformWindow *native = window->windowHandle()->handle();
        const QMargins frame = native->frameMargins();
        return native->geometry().topLeft() - QPoint(frame.left(), frame.top());
    }

    // Opens the window with these lines in its settings file and shows it; returns where it
    // stands.
    QPoint openWith(const QByteArray &file)
    {
        writeFile(u"defaultsup.cfg"_s, file);
        openWindow();
        window->show();
        EXPECT_TRUE(processEventsUntil([&] { return window->isVisible(); }));
        EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
        return outerCorner();
    }

    // The place of a new window, which no settings file moved.
    QPoint defaultCorner()
    {
        QFile::remove(filePath(u"defaultsup.cfg"_s));
        openWindow();
        window->show();
        EXPECT_TRUE(processEventsUntil([&] { return window->isVisible(); }));
        const QPoint corner = outerCorner();
        window.reset();
        return corner;
    }

    // The position closing writes, as the file's two lines.
    QStringList writtenPosition()
    {
        window->close();
        return settingsLines().mid(0, 2);
    }

    static QStringList lines(QPoint corner)
    {
        return {u"toppos:%1"_s.arg(corner.y()), u"leftpos:%1"_s.arg(corner.x())};
    }
};

// The file holds the outer top-left corner in the system's own pixels, at every scale: run also
// at 150 % and, under X11, at 175 %.
TEST_F(WindowPlace, TheStoredCornerIsTheOuterCornerInTheSystemsPixels)
{
    EXPECT_EQ(openWith("toppos:300\nleftpos:450\n"), QPoint(450, 300));
    EXPECT_EQ(writtenPosition(), lines({450, 300}));
    EXPECT_EQ(openWith("leftpos:451\ntoppos:301\n"), QPoint(451, 301)) << "any pixel";
    EXPECT_EQ(writtenPosition(), lines({451, 301}));
}

// Before any line is applied the window stands where the system places a new window; a line
// moves one edge and leaves the other there.
TEST_F(WindowPlace, ALoneCoordinateKeepsTheDefaultPlaceOfTheOther)
{
    const QPoint placed = defaultCorner();
    EXPECT_EQ(openWith("toppos:300\n"), QPoint(placed.x(), 300));
    EXPECT_EQ(writtenPosition(), lines({placed.x(), 300}));
    EXPECT_EQ(openWith("leftpos:450\n"), QPoint(450, placed.y()));
    EXPECT_EQ(writtenPosition(), lines({450, placed.y()}));
}

// A stored place on no monitor (one since unplugged, or any number an int holds), or one where too
// little of the title bar lies on a monitor for the user to take hold of it, opens the window
// where a new one goes; one whose title bar the user can grab stays exactly where the file puts
// it, partly off a monitor or not. Closing writes where it then is.
TEST_F(WindowPlace, AWindowOnNoMonitorOpensWhereANewOneGoes)
{
    const QPoint placed = defaultCorner();
    const QRect screen = QGuiApplication::primaryScreen()->handle()->availableGeometry();
    const struct
    {
        const char *what;
        QPoint stored, shown;
    } cases[] = {
        {"far beyond every monitor", {40000, -30000}, placed},
        {"far beyond every monitor, down and right", {40000, 40000}, placed},
        {"left near the largest int", {2147483600, 100}, placed},
        {"left the smallest int, top the largest", {-2147483647 - 1, 2147483647}, placed},
        {"top the smallest int", {100, -2147483647 - 1}, placed},
        {"just off the right edge", {screen.right() + 1, screen.top() + 100}, placed},
        {"partly off the left edge", {-300, screen.top() + 100}, {-300, screen.top() + 100}},
        {"the title bar above the monitor", {100, screen.top() - 100}, placed},
        {"one pixel on the monitor", {screen.right(), screen.bottom()}, placed},
        {"a grip of the title bar in the bottom right corner",
         {screen.right() - 40, screen.bottom() - 10},
         {screen.right() - 40, screen.bottom() - 10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            openWith(u"toppos:%1\nleftpos:%2\n"_s.arg(c.stored.y()).arg(c.stored.x()).toLatin1()),
            c.shown);
        EXPECT_EQ(writtenPosition(), lines(c.shown));
    }
}

TEST_F(WindowSettings, AFailingLineIsReportedAndTheLinesBeforeItStayApplied)
{
    writeFile(u"defaultsup.cfg"_s, "localport:5514\r\nleftpos\r\nadd_lf:0\r\n");
    openWindow();
    EXPECT_EQ(reports, QStringList{u"List index out of bounds (1)"_s});
    EXPECT_EQ(window->ed_localport->text(), u"5514");
    EXPECT_TRUE(window->cb_addlf->isChecked()) << "lines after the failure are not applied";
    EXPECT_EQ(window->ProgramDir, programDir()) << "the program folder is set before loading";
}

TEST_F(WindowSettings, OneArgumentNamesTheFileToReadButClosingWritesTheDefaultFile)
{
    writeFile(u"other.cfg"_s, "localport:6514\n");
    writeFile(u"defaultsup.cfg"_s, "localport:7514\n");

    openWindow({u"other.cfg"_s});
    EXPECT_EQ(window->ed_localport->text(), u"6514");
    openWindow({u"other.cfg"_s, u"more"_s});
    EXPECT_EQ(window->ed_localport->text(), u"7514");
    openWindow();
    EXPECT_EQ(window->ed_localport->text(), u"7514");

    openWindow({u"other.cfg"_s});
    window->close();
    EXPECT_EQ(readFile(u"other.cfg"_s), "localport:6514\n");
    EXPECT_TRUE(readFile(u"defaultsup.cfg"_s).contains("localport:6514\r\n"));
}

// A line break added by an 8-bit tool leaves UTF-16 text one byte too long.
TEST_F(WindowSettings, UTF16WithAStrayLastByteIsReadAndWrittenBackInUTF16)
{
    writeFile(u"defaultsup.cfg"_s,
              QByteArray("\xFF\xFE") +
                  QStringEncoder(QStringConverter::Utf16LE).encode(u"localport:5514\r\n"_s) + '\n');
    openWindow();
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    EXPECT_EQ(window->ed_localport->text(), u"5514");
    window->move(40, 30);
    window->close();
    EXPECT_EQ(readFile(u"defaultsup.cfg"_s),
              "\xFF\xFE" + QByteArray(QStringEncoder(QStringConverter::Utf16LE)
                                          .encode(u"toppos:30\r\nleftpos:40\r\nlocalport:5514\r\n"
                                                  "autoclearlines:500\r\nautoclear:1\r\n"
                                                  "savedata:1\r\nadd_lf:1\r\n"_s)));
}

TEST_F(WindowSettings, ASettingsFileThatCannotBeWrittenIsDroppedSilently)
{
    writeFile(u"defaultsup.cfg"_s, "localport:5514\r\n");
    QFile::setPermissions(filePath(u"defaultsup.cfg"_s), QFile::ReadOwner);
    window->ed_localport->setText(u"1"_s);
    window->close();
    EXPECT_EQ(readFile(u"defaultsup.cfg"_s), "localport:5514\r\n");
    EXPECT_TRUE(reports.isEmpty());
}

// At log-off or shutdown the desktop tells the application to quit while its window is open;
// Qt then closes every window.
TEST_F(WindowSettings, TheSessionEndingClosesTheWindowWithoutWritingTheSettings)
{
    showWindow();
    start();
    ASSERT_EQ(caption(), u"Stop");
    const QString open = panel(0);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(5000);
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    bound.stop();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(QFile::exists(filePath(u"defaultsup.cfg"_s)));
    EXPECT_EQ(panel(0), open) << "the open endpoint goes without its handlers";
    EXPECT_EQ(window->bt_listen->text(), u"Stop");
    window.reset();
    EXPECT_TRUE(reports.isEmpty());
}

} // namespace
