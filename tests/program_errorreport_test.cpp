// The real program started offscreen with a settings file it cannot read: the report it shows,
// seen from inside through a plugin that the program loads from its environment.

#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

using namespace Qt::Literals::StringLiterals;

namespace {

using RealProgram = ProgramDirFixture;

TEST_F(RealProgram, ASettingsFileThatCannotBeConvertedBringsUpTheReportBeforeTheWindow)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_EXECUTABLE), filePath(u"Quorvel"_s)));
    // The first line is valid, the second is not: \xC3 opens a two-byte sequence that \x28, an
    // opening bracket, cannot continue. The valid port 5514 shows whether part of a bad file gets
    // applied.
    writeFile(u"defaultsup.cfg"_s, "\xEF\xBB\xBFlocalport:5514\r\nadd_lf:\xC3\x28\r\n");

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"QT_PLUGIN_PATH"_s, QStringLiteral(QUORVEL_PROBE_PATH));
    // Qt loads the plugin with this key while the application object is set up, so the probe is
    // watching before a box can appear.
    environment.insert(u"QT_QPA_GENERIC_PLUGINS"_s, u"quorvelreportprobe"_s);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(filePath(u"Quorvel"_s));
    const bool ended = program.waitForFinished(30000);
    // The kill comes before the assertion, which leaves the test when it fails.
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "the program did not end within the bound";

    // 3 is the critical icon and 400 the OK button in hex. Comparing the whole list also rules out
    // a second box.
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{u"box|Quorvel|3|400|before the window|The text of \""_s +
                               filePath(u"defaultsup.cfg"_s) +
                               u"\" cannot be converted: it is not valid UTF-8."_s,
                           u"window|Quorvel Syslog Receiver"_s}));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The saved port is 514, not the 5514 from the file.
    EXPECT_TRUE(readFile(u"defaultsup.cfg"_s).contains("localport:514\r\n"))
        << "nothing applied, and the program saved as it ends";
}

} // namespace
