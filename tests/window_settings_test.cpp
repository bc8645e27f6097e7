#include "checkbox.h"
#include "codepage.h"
#include "settingsfile.h"
#include "stringlist.h"
#include "windowfixture.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStringEncoder>
#include <QTimer>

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
    Settings layout;
    applySettings(settingsLines(),
                  [&layout](const SettingsPatch &patch) { patch.applyTo(layout); });
    forEachSetting([&](const auto &setting) {
        SCOPED_TRACE(setting.key.toString().toStdString());
        Settings changed = layout;
        change(changed.*setting.field);
        writeSettingsLines(collectSettings(changed));
        openWindow();
        window->close();
        EXPECT_EQ(settingsLines(), collectSettings(changed));
    });
    EXPECT_TRUE(reports.isEmpty());
}

// Stored values reach the window's position and controls before it is first shown, and closing
// writes the same values back in the file's order. A position outside every monitor stays as
// stored.
TEST_F(WindowSettings, StoredValuesReachTheRealWindowAndAreWrittenBackInOrder)
{
    const struct
    {
        const char *what;
        QByteArray file;
        QPoint position;
        QString port, lines;
        bool checked;
        QByteArray written;
    } cases[] = {
        {"every box off",
         "add_lf:0\nsavedata:0\nleftpos:40\nautoclear:0\ntoppos:30\nlocalport:5514\n"
         "autoclearlines:20\n",
         {40, 30},
         u"5514"_s,
         u"20"_s,
         false,
         "toppos:30\r\nleftpos:40\r\nlocalport:5514\r\nautoclearlines:20\r\nautoclear:0\r\n"
         "savedata:0\r\nadd_lf:0\r\n"},
        {"every box on, outside every monitor",
         "autoclear:0\nautoclear:1\nsavedata:1\nadd_lf:1\ntoppos:-30000\nleftpos:40000\n"
         "localport:6514\nautoclearlines:7\n",
         {40000, -30000},
         u"6514"_s,
         u"7"_s,
         true,
         "toppos:-30000\r\nleftpos:40000\r\nlocalport:6514\r\nautoclearlines:7\r\n"
         "autoclear:1\r\nsavedata:1\r\nadd_lf:1\r\n"},
    };
    // Written back in the system code page, with a mark where that is UTF-8.
    const QByteArray mark = SystemCodePage::isUtf8() ? "\xef\xbb\xbf" : "";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(u"defaultsup.cfg"_s, c.file);
        openWindow();
        EXPECT_EQ(window->pos(), c.position) << "before it is first shown";
        showWindow();
        EXPECT_EQ(window->pos(), c.position);
        EXPECT_EQ(window->ed_localport->text(), c.port);
        EXPECT_EQ(window->ed_autoclear->text(), c.lines);
        for (CheckBox *box : {window->cb_autoclear, window->cb_save, window->cb_addlf})
            EXPECT_EQ(box->isChecked(), c.checked) << box->text().toStdString();
        window->close();
        EXPECT_EQ(readFile(u"defaultsup.cfg"_s), mark + c.written);
        EXPECT_TRUE(reports.isEmpty());
    }
    for (const QScreen *screen : QGuiApplication::screens())
        EXPECT_FALSE(screen->geometry().intersects(QRect(cases[1].position, QSize(702, 494))))
            << "the position is meant to lie outside " << screen->name().toStdString();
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
