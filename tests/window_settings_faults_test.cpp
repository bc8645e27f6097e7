// Settings files that cannot be read, decoded or applied, given to the real window while it is
// created: each ends in one error report or in nothing applied, never in a crash or a hang, and
// the window opens and works afterwards.

#include "tests/support/windowfixture.h"
#include "window/checkbox.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#ifdef Q_OS_WIN
#include "tests/support/heldfile.h"

#include <QProcess>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

class SettingsFaults : public WindowFixture
{
protected:
    QString settingsPath() const { return filePath(u"defaultsup.cfg"_s); }

    void expectNothingApplied()
    {
        EXPECT_EQ(window->ed_localport->text(), u"514");
        EXPECT_EQ(window->ed_autoclear->text(), u"500");
        EXPECT_TRUE(window->cb_autoclear->isChecked());
        EXPECT_TRUE(window->cb_save->isChecked());
        EXPECT_TRUE(window->cb_addlf->isChecked());
    }

    // After whatever the settings did, the window still listens and shows what arrives.
    void expectTheWindowWorks()
    {
        window->cb_save->setChecked(false);
        window->ed_autoclear->setText(u"500"_s);
        start();
        ASSERT_EQ(caption(), u"Stop") << panel(0).toStdString();
        receive("<13>works\n");
        EXPECT_TRUE(window->mm_ascii->text().startsWith(u"works"_s));
    }
};

TEST_F(SettingsFaults, TextThatDoesNotFitItsMarkIsReportedAndNothingApplied)
{
    writeFile(u"defaultsup.cfg"_s,
              "\xEF\xBB\xBFlocalport:5514\r\nautoclear:0\r\nadd_lf:\xC3\x28\r\n");
    openWindow();
    EXPECT_EQ(reports,
              QStringList{u"The text of \"%1\" cannot be converted: it is not valid UTF-8"_s.arg(
                  QDir::toNativeSeparators(settingsPath()))});
    expectNothingApplied();
    expectTheWindowWorks();
}

#ifdef Q_OS_WIN
// While the file is read, other programs may read it too but not write it.
TEST_F(SettingsFaults, AFileAnotherProgramWritesOrKeepsToItselfIsReportedAndNothingApplied)
{
    const struct
    {
        const char *access, *sharing;
        bool read;
    } cases[] = {
        {"write", "read", false},
        {"read", "nothing", false},
        {"read", "read", true},
    };
    writeFile(u"defaultsup.cfg"_s, "localport:5514\r\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.access) + ", sharing " + c.sharing);
        reports.clear();
        {
            HeldFile other(settingsPath(), QLatin1String(c.access), QLatin1String(c.sharing));
            ASSERT_TRUE(other.held) << other.holder.readAllStandardError().toStdString();
            openWindow();
        }
        if (c.read) {
            EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
            EXPECT_EQ(window->ed_localport->text(), u"5514");
        } else {
            EXPECT_EQ(reports, QStringList{u"Cannot open file \"%1\". %2"_s.arg(
                                   QDir::toNativeSeparators(settingsPath()),
                                   qt_error_string(ERROR_SHARING_VIOLATION))});
            expectNothingApplied();
        }
    }
    expectTheWindowWorks();
}

// While the file is written, nobody else may open it: a file that another program has open, even
// one that lets others write it, keeps its contents, and nothing is shown. Written in place, as a
// hidden file is, and replaced in one step alike.
TEST_F(SettingsFaults, AFileAnotherProgramHoldsIsNotWrittenAtClose)
{
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "plain");
        writeFile(u"defaultsup.cfg"_s, "localport:5514\r\n");
        const QString nativePath = QDir::toNativeSeparators(settingsPath());
        const auto *path = reinterpret_cast<const wchar_t *>(nativePath.utf16());
        ASSERT_TRUE(
            SetFileAttributesW(path, hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL));
        openWindow();
        window->ed_localport->setText(u"6514"_s);
        {
            HeldFile other(settingsPath(), u"read"_s, u"read-write"_s);
            ASSERT_TRUE(other.held) << other.holder.readAllStandardError().toStdString();
            window->close();
        }
        EXPECT_EQ(readFile(u"defaultsup.cfg"_s), "localport:5514\r\n");
        EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
        ASSERT_TRUE(SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL));
    }
}
#endif

// The superuser reads any file, so as root the window is created under an unprivileged
// effective user for as long as it reads the file.
TEST_F(SettingsFaults, AFileThatCannotBeReadIsReportedWithItsPathAndNothingApplied)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a file that its owner may not read needs POSIX permissions";
#else
    writeFile(u"defaultsup.cfg"_s, "localport:5514\r\n");
    ASSERT_TRUE(QFile::setPermissions(settingsPath(), QFile::WriteOwner));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chmod(QFile::encodeName(tempDir.path()).constData(), 0755), 0);
        ASSERT_EQ(::seteuid(65534), 0) << "cannot take an unprivileged effective user";
    }
    openWindow();
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_EQ(reports,
              QStringList{u"Cannot open file \"%1\". Permission denied"_s.arg(settingsPath())});
    expectNothingApplied();

    reports.clear();
    ASSERT_TRUE(QFile::setPermissions(settingsPath(), QFile::ReadOwner | QFile::WriteOwner));
    openWindow();
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(window->ed_localport->text(), u"5514") << "read once the cause is gone";
#endif
}

TEST_F(SettingsFaults, APipeWithoutAWriterIsNoSettingsFileAndDoesNotHang)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows has no named pipe in a folder";
#else
    ASSERT_EQ(::mkfifo(QFile::encodeName(settingsPath()).constData(), 0644), 0);
    openWindow();
    EXPECT_TRUE(reports.isEmpty());
    expectNothingApplied();
#endif
}

// Junk the size of a large file: without a mark it is text of some kind and applies nothing;
// after a UTF-8 mark it is no UTF-8 and is reported.
TEST_F(SettingsFaults, FiftyMegabytesOfJunkEndInOneReportOrNothingApplied)
{
    QByteArray junk(50 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(6).fillRange(reinterpret_cast<quint32 *>(junk.data()), junk.size() / 4);
    const struct
    {
        const char *what;
        QByteArray mark;
        bool reported;
    } cases[] = {
        {"no mark", {}, false},
        {"UTF-8 mark", "\xEF\xBB\xBF", true},
        {"UTF-16 LE mark", "\xFF\xFE", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        writeFile(u"defaultsup.cfg"_s, c.mark + junk);
        openWindow();
        EXPECT_EQ(reports.size(), c.reported ? 1 : 0)
            << reports.join(u'\n').left(200).toStdString();
        expectNothingApplied();
    }
    expectTheWindowWorks();
}

TEST_F(SettingsFaults, ALineOfOneMegabyteIsAppliedWholeOrReported)
{
    const QString digits(1024 * 1024, u'7');
    writeFile(u"defaultsup.cfg"_s, (u"localport:"_s + digits + u"\r\nautoclearlines:"_s + digits +
                                    u"\r\n"_s + QString(1024 * 1024, u'x') + u"\r\nadd_lf:0\r\n"_s)
                                       .toUtf8());
    openWindow();
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(window->ed_localport->text().size(), digits.size()) << "copied whole";
    EXPECT_TRUE(window->ed_localport->text() == digits && window->ed_autoclear->text() == digits);
    EXPECT_FALSE(window->cb_addlf->isChecked()) << "the lines after the long ones are applied";

    window->bt_listen->click();
    EXPECT_TRUE(panel(0) == u"Port "_s + digits + u" # ERROR"_s)
        << "a port text that names no port";

    window->close();
    EXPECT_TRUE(
        readFile(u"defaultsup.cfg"_s).contains((u"localport:"_s + digits + u"\r\n"_s).toUtf8()))
        << "and written back unaltered";

    writeFile(u"defaultsup.cfg"_s, (u"localport:5514\r\ntoppos:"_s + digits + u"\r\n"_s).toUtf8());
    reports.clear();
    openWindow();
    EXPECT_EQ(reports, QStringList{u"'"_s + digits + u"' is not a valid integer value"_s});
    EXPECT_EQ(window->ed_localport->text(), u"5514");
    expectTheWindowWorks();
}

TEST_F(SettingsFaults, AZeroCharacterInAPositionIsQuotedWholeInTheReport)
{
    writeFile(u"defaultsup.cfg"_s,
              QByteArrayLiteral("localport:5514\r\ntoppos:12\0003\r\nadd_lf:0\r\n"));
    openWindow();
    EXPECT_EQ(reports, QStringList{u"'12\u24003' is not a valid integer value"_s});
    EXPECT_EQ(window->ed_localport->text(), u"5514");
    EXPECT_TRUE(window->cb_addlf->isChecked());
}

} // namespace
