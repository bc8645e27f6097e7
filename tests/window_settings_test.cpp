#include "checkbox.h"
#include "codepage.h"
#include "qtprinters.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The window reads its settings while it is created and writes them when it is closed.
class WindowSettings : public ProgramDirFixture
{
protected:
    std::unique_ptr<Tfm_main> create(const QStringList &arguments = {})
    {
        return std::make_unique<Tfm_main>(StartInfo{filePath(u"Quorvel"_s), arguments,
                                                    [this](const QString &m) { reports << m; }});
    }

    QStringList reports;
};

TEST_F(WindowSettings, WithoutAFileTheDesignedValuesStandAndClosingWritesThem)
{
    auto window = create();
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

TEST_F(WindowSettings, AFailingLineIsReportedAndTheLinesBeforeItStayApplied)
{
    writeFile(u"defaultsup.cfg"_s, "localport:5514\r\nleftpos\r\nadd_lf:0\r\n");
    auto window = create();
    EXPECT_EQ(reports, QStringList{u"List index out of bounds (1)"_s});
    EXPECT_EQ(window->ed_localport->text(), u"5514");
    EXPECT_TRUE(window->cb_addlf->isChecked()) << "lines after the failure are not applied";
    EXPECT_EQ(window->ProgramDir, programDir()) << "the program folder is set before loading";
}

TEST_F(WindowSettings, OneArgumentNamesTheFileToReadButClosingWritesTheDefaultFile)
{
    writeFile(u"other.cfg"_s, "localport:6514\n");
    writeFile(u"defaultsup.cfg"_s, "localport:7514\n");

    EXPECT_EQ(create({u"other.cfg"_s})->ed_localport->text(), u"6514");
    EXPECT_EQ(create({u"other.cfg"_s, u"more"_s})->ed_localport->text(), u"7514");
    EXPECT_EQ(create({})->ed_localport->text(), u"7514");

    auto window = create({u"other.cfg"_s});
    window->close();
    EXPECT_EQ(readFile(u"other.cfg"_s), "localport:6514\n");
    EXPECT_TRUE(readFile(u"defaultsup.cfg"_s).contains("localport:6514\r\n"));
}

TEST_F(WindowSettings, ASettingsFileThatCannotBeWrittenIsDroppedSilently)
{
    writeFile(u"defaultsup.cfg"_s, "localport:5514\r\n");
    QFile::setPermissions(filePath(u"defaultsup.cfg"_s), QFile::ReadOwner);
    auto window = create();
    window->ed_localport->setText(u"1"_s);
    window->close();
    EXPECT_EQ(readFile(u"defaultsup.cfg"_s), "localport:5514\r\n");
    EXPECT_TRUE(reports.isEmpty());
}

} // namespace
