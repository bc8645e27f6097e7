/*
 * Checks the settings from single lines up to whole files: splitting a line at its colons,
 * applying lines to a Settings value, collecting them again, choosing the path to read, and
 * loading and saving. The line tests need no disk; a fake window supplies the starting state and
 * records what is applied. The file tests run in the fixture's folder and compare whole files byte
 * by byte, along with the list of files left there. The last ones make saving fail or run it as
 * another user, to show that the previous file survives or keeps its owner, group and mode.
 */
#include "settings/settingsfile.h"
#include "system/errors.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <ostream>
#include <QDir>
#include <QFile>
#include <typeinfo>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include "tests/support/filesizelimit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

// GoogleTest finds this by argument-dependent lookup, so it stands outside the unnamed namespace,
// beside Settings. The quotes make leading and trailing spaces in the two text fields visible in a
// failure message.
void PrintTo(const Settings &s, std::ostream *os)
{
    *os << "{top " << s.top << ", left " << s.left << ", port \"" << s.localPort.toStdString()
        << "\", lines \"" << s.autoclearLines.toStdString() << "\", autoclear " << s.autoclear
        << ", save " << s.save << ", addLf " << s.addLf << '}';
}

namespace {

// The values of the window's layout, which a test starts from.
const Settings layout{10, 20, u"514"_s, u"500"_s, true, true, true};

// Stands in for the window: the lines are read into its state, and it notes each setting
// applied.
struct FakeWindow
{
    // A test may replace this by aggregate initialization, as in FakeWindow window{start}.
    Settings state = layout;
    std::vector<SettingId> applied{};

    // The returned function holds a pointer to this object, so the window must outlive it and stay
    // where it is. It notes the setting's id alone; the values are checked through state.
    ApplySetting apply()
    {
        return [this](SettingId setting, const Settings &) { applied.push_back(setting); };
    }
};

// Returns a changed copy of the layout values, so each expectation names just the fields that
// differ. The parameter is a plain function pointer, which rules out lambdas with captures.
Settings with(void (*change)(Settings &))
{
    Settings s = layout;
    change(s);
    return s;
}

TEST(SplitText, CutsAtEveryOccurrence)
{
    // Matches are taken from the left without overlap: "a:::b" cut at "::" gives "a" and ":b". An
    // empty text still gives one empty piece, and an empty separator leaves the text whole.
    const struct
    {
        QString separator;
        QString text;
        QStringList pieces;
    } cases[] = {
        {u":"_s, u"a:b:c"_s, {u"a"_s, u"b"_s, u"c"_s}},
        {u":"_s, u"key:"_s, {u"key"_s, QString()}},
        {u":"_s, u":x"_s, {QString(), u"x"_s}},
        {u":"_s, u"key"_s, {u"key"_s}},
        {u":"_s, QString(), {QString()}},
        {u"::"_s, u"a:::b"_s, {u"a"_s, u":b"_s}},
        {QString(), u"a:b"_s, {u"a:b"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(splitText(c.separator, c.text), c.pieces);
    }
}

TEST(ApplySettings, TakesTheValueBetweenFirstAndSecondColon)
{
    // Text values keep their spaces, while numbers may have a leading space, a minus sign or a "$"
    // for hexadecimal: "$10" is 16. Where a key comes twice, the later line wins.
    const struct
    {
        QStringList lines;
        Settings expected;
    } cases[] = {
        {{u"localport:5:14"_s}, with([](Settings &s) { s.localPort = u"5"_s; })},
        {{u"localport:"_s}, with([](Settings &s) { s.localPort.clear(); })},
        {{u"localport: 514"_s}, with([](Settings &s) { s.localPort = u" 514"_s; })},
        {{u"autoclearlines:abc"_s}, with([](Settings &s) { s.autoclearLines = u"abc"_s; })},
        {{u"toppos: 120"_s}, with([](Settings &s) { s.top = 120; })},
        {{u"toppos:-8"_s}, with([](Settings &s) { s.top = -8; })},
        {{u"leftpos:$10"_s}, with([](Settings &s) { s.left = 16; })},
        {{u"localport:1"_s, u"localport:2"_s}, with([](Settings &s) { s.localPort = u"2"_s; })},
        // Keys are compared whole and case-sensitively; anything else is ignored.
        {{u"Autoclear:0"_s, u"autoclear :0"_s, u" localport:1"_s, u"localport 1"_s, QString(),
          u"free text"_s},
         layout},
        {{}, layout},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.join(u'|').toStdString());
        FakeWindow window;
        applySettings(c.lines, window.state, window.apply());
        EXPECT_EQ(window.state, c.expected);
    }
}

TEST(ApplySettings, ChecksABoxExactlyForOne)
{
    const struct
    {
        const char16_t *value;
        bool checked;
    } values[] = {{u"1", true}, {u"0", false},  {u"true", false},
                  {u"", false}, {u" 1", false}, {u"1 ", false}};
    const struct
    {
        const char16_t *key;
        // A pointer to member lets one loop set and check each of the three boxes.
        bool Settings::*box;
    } boxes[] = {{u"autoclear", &Settings::autoclear},
                 {u"savedata", &Settings::save},
                 {u"add_lf", &Settings::addLf}};
    for (const auto &box : boxes) {
        for (const auto &value : values) {
            const QString line =
                QString::fromUtf16(box.key) + u':' + QString::fromUtf16(value.value);
            SCOPED_TRACE(line.toStdString());
            Settings start = layout;
            // The box starts opposite to the expected result, so a line that was ignored cannot
            // pass.
            start.*box.box = !value.checked;
            FakeWindow window{start};
            applySettings({line}, window.state, window.apply());
            Settings expected = start;
            expected.*box.box = value.checked;
            EXPECT_EQ(window.state, expected);
        }
    }
}

TEST(ApplySettings, StopsAtTheFailingLineKeepingWhatCameBefore)
{
    // Each failing line stands between two localport lines: 7 must remain and 8 must never arrive.
    // "leftpos" has no colon and splits into one piece, so asking for piece 1 is out of bounds.
    // 2147483648 is one more than a 32-bit int holds.
    const struct
    {
        QStringList lines;
        const std::type_info &kind;
        QString message;
    } cases[] = {
        {{u"localport:7"_s, u"leftpos"_s, u"localport:8"_s},
         typeid(ListIndexError),
         u"List index out of bounds (1)"_s},
        {{u"localport:7"_s, u"toppos:120 "_s, u"localport:8"_s},
         typeid(ConversionError),
         u"'120 ' is not a valid integer value"_s},
        {{u"localport:7"_s, u"leftpos:"_s, u"localport:8"_s},
         typeid(ConversionError),
         u"'' is not a valid integer value"_s},
        {{u"localport:7"_s, u"toppos:2147483648"_s, u"localport:8"_s},
         typeid(ConversionError),
         u"'2147483648' is not a valid integer value"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.join(u'|').toStdString());
        FakeWindow window;
        try {
            applySettings(c.lines, window.state, window.apply());
            ADD_FAILURE() << "nothing thrown";
        } catch (const PlatformError &error) {
            // On a reference to a polymorphic class typeid gives the type of the object thrown, so
            // a class derived from the expected one would not match.
            EXPECT_TRUE(typeid(error) == c.kind) << typeid(error).name();
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_EQ(window.state, with([](Settings &s) { s.localPort = u"7"_s; }));
        // The failing setting must not be handed over either, not even with its old value.
        EXPECT_EQ(window.applied, std::vector{SettingId::LocalPort});
    }
}

// The window takes each setting from its field as the line left it, one line at a time.
TEST(ApplySettings, HandsOverEachLineThatNamesASettingInFileOrder)
{
    // Each entry is a copy made during the call. Keeping references to the state would show the
    // final values in all three entries.
    std::vector<std::pair<SettingId, Settings>> handedOver;
    Settings state = layout;
    applySettings(
        {u"leftpos:1"_s, u"free text"_s, u"localport:2"_s, u"Autoclear:0"_s, u"leftpos:3"_s}, state,
        [&handedOver](SettingId setting, const Settings &values) {
            handedOver.emplace_back(setting, values);
        });
    const Settings first = with([](Settings &s) { s.left = 1; });
    const Settings second = with([](Settings &s) {
        s.left = 1;
        s.localPort = u"2"_s;
    });
    const Settings third = with([](Settings &s) {
        s.left = 3;
        s.localPort = u"2"_s;
    });
    EXPECT_EQ(handedOver, (std::vector<std::pair<SettingId, Settings>>{
                              {SettingId::Left, first},
                              {SettingId::LocalPort, second},
                              {SettingId::Left, third},
                          }));
    EXPECT_EQ(state, third);
}

TEST(CollectSettings, WritesTheSevenLinesInOrder)
{
    // The values run in the order top, left, port, lines, autoclear, save and add LF. Texts are
    // written as they stand, with the colon in "5:14" and the space in " 500".
    const Settings state{-8, 1920, u"5:14"_s, u" 500"_s, false, true, false};
    EXPECT_EQ(
        collectSettings(state),
        (QStringList{u"toppos:-8"_s, u"leftpos:1920"_s, u"localport:5:14"_s,
                     u"autoclearlines: 500"_s, u"autoclear:0"_s, u"savedata:1"_s, u"add_lf:0"_s}));
}

// A full path is taken as it is; anything else goes behind the program's folder.
TEST(SettingsPathToRead, TakesExactlyOneArgumentAsAFullPathOrBehindProgramDir)
{
    // The folder ends in a slash, and the expected paths follow it directly.
    const QString dir = u"/opt/quorvel/"_s;
#ifdef Q_OS_WIN
    const QString fullPath = u"D:\\sites\\north.cfg"_s;
#else
    const QString fullPath = u"/etc/quorvel/north.cfg"_s;
#endif
    // No argument and two arguments both lead to the default name; with two, neither is used.
    const struct
    {
        QStringList arguments;
        QString path;
    } cases[] = {
        {{}, u"/opt/quorvel/defaultsup.cfg"_s},
        {{u"other.cfg"_s}, u"/opt/quorvel/other.cfg"_s},
        {{u"sites/north.cfg"_s}, u"/opt/quorvel/sites/north.cfg"_s},
        {{fullPath}, fullPath},
        {{u"a.cfg"_s, u"b.cfg"_s}, u"/opt/quorvel/defaultsup.cfg"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(settingsPathToRead(dir, c.arguments), c.path);
    }
}

#ifdef Q_OS_WIN
// A name on a drive but not from a folder of it is named as Windows resolves it: in the drive's
// current folder, or at the current drive's root; glued to the program's folder, `Z:north.cfg`
// would name a stream of a file called Z.
TEST(SettingsPathToRead, ADriveRelativeNameIsNamedAsWindowsResolvesIt)
{
    const QString dir = u"C:/Program Files/Quorvel/"_s;
    const QDir current = QDir::current();
    // The first two characters of an absolute Windows path are the drive letter and its colon,
    // such as "C:".
    const QString drive = current.absolutePath().left(2);
    EXPECT_EQ(settingsPathToRead(dir, {drive + u"north.cfg"_s}), current.filePath(u"north.cfg"_s));
    EXPECT_EQ(settingsPathToRead(dir, {u"\\north.cfg"_s}), drive + u"/north.cfg"_s);
    EXPECT_EQ(settingsPathToRead(dir, {u"/north.cfg"_s}), drive + u"/north.cfg"_s);
}
#endif

class SettingsFileTest : public ProgramDirFixture
{
protected:
    // Hidden and system files are listed too, so a temporary file left behind by a save would be
    // noticed.
    QStringList filesInProgramDir() const
    {
        return QDir(programDir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    const QByteArray oldContents = "toppos:1\r\nleftpos:2\r\n";
};

TEST_F(SettingsFileTest, FileNamedOnTheCommandLineIsReadButDefaultIsWritten)
{
    QFile::copy(QStringLiteral(QUORVEL_TEST_DATA "/settings_utf8_mark.cfg"),
                filePath(u"other.cfg"_s));
    const QByteArray other = readFile(u"other.cfg"_s);
    // One list serves both the load and the save, so the lines read from other.cfg must be
    // replaced, not added to, when the default file is written.
    StringList list;
    FakeWindow window;

    loadSettings(list, settingsPathToRead(programDir(), {u"other.cfg"_s}), window.state,
                 window.apply());
    EXPECT_EQ(window.state, (Settings{120, -8, u"514"_s, u"Größe €𝄞"_s, true, false, true}));

    // A value changed after loading shows that the save takes the current state and not the lines
    // still in the list.
    window.state.top = 300;
    saveSettings(list, programDir(), window.state);
    EXPECT_EQ(readFile(u"defaultsup.cfg"_s),
              "\xEF\xBB\xBFtoppos:300\r\nleftpos:-8\r\nlocalport:514\r\n" +
                  u"autoclearlines:Größe €𝄞\r\n"_s.toUtf8() +
                  "autoclear:1\r\nsavedata:0\r\nadd_lf:1\r\n");
    EXPECT_EQ(readFile(u"other.cfg"_s), other);
}

TEST_F(SettingsFileTest, NoFileThereLoadsNothing)
{
    // A folder that bears the file's name must count as no file.
    QDir(programDir()).mkdir(u"folder.cfg"_s);
    for (const QString &path : {filePath(u"missing.cfg"_s), filePath(u"folder.cfg"_s)}) {
        SCOPED_TRACE(path.toStdString());
        StringList list;
        // The list starts with a line of its own, to show that a load which finds no file does not
        // clear it.
        list.setLines({u"old"_s});
        FakeWindow window;
        loadSettings(list, path, window.state, window.apply());
        EXPECT_EQ(window.state, layout);
        EXPECT_EQ(list.lines(), QStringList{u"old"_s});
    }
}

TEST_F(SettingsFileTest, ReadOnlyFileKeepsItsContents)
{
    writeFile(u"defaultsup.cfg"_s, oldContents);
    ASSERT_TRUE(QFile::setPermissions(filePath(u"defaultsup.cfg"_s), QFileDevice::ReadOwner |
                                                                         QFileDevice::ReadGroup |
                                                                         QFileDevice::ReadOther));
    StringList list;
    EXPECT_THROW(saveSettings(list, programDir(), layout), InOutError);
    EXPECT_EQ(readFile(u"defaultsup.cfg"_s), oldContents);
    EXPECT_EQ(filesInProgramDir(), QStringList{u"defaultsup.cfg"_s});
}

#ifdef Q_OS_LINUX
// Whoever saves, the file keeps its owner, group and permission bits: a new file takes its place
// in one step where the folder and the system allow that, otherwise the file is written in place.
TEST_F(SettingsFileTest, SavingKeepsTheFileAsItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "setting up files of other users and saving as one of them needs root";
    // The save runs under these identities in turn. The third number is a group the saving process
    // is not put in, so a file that ended up with the saver's own group would be caught.
    constexpr uid_t root = 0;
    constexpr uid_t nobody = 65534;
    constexpr gid_t otherGroup = 4242;
    // Root can give a new file back to its owner, and users can create files in their own folder,
    // so the first two cases replace. In the third the folder is root's with mode 0755, so the
    // user cannot add a file there. In the fourth the user could add one, but could not make root
    // its owner.
    const struct
    {
        const char *what;
        uid_t saver;
        uid_t folderOwner;
        uid_t fileOwner;
        gid_t fileGroup;
        mode_t fileMode;
        // Whether a new file is expected, seen by a changed inode number; otherwise the old inode
        // must be kept.
        bool replaced;
    } cases[] = {
        {"root saves a user's file", root, nobody, nobody, otherGroup, 0604, true},
        {"the user saves in a folder of their own", nobody, nobody, nobody, nobody, 0640, true},
        {"the folder is the user's to read only", nobody, root, nobody, nobody, 0644, false},
        {"the file is another's that the group may write", nobody, nobody, root, nobody, 0664,
         false},
    };
    const QByteArray folder = QFile::encodeName(tempDir.path());
    const QByteArray file = QFile::encodeName(filePath(u"defaultsup.cfg"_s));
    Settings settings = layout;
    settings.localPort = u"5514"_s;
    // The expected bytes are made with the same list class that saving takes, so they have its
    // line ends and byte order mark.
    StringList expected;
    expected.setLines(collectSettings(settings));
    expected.saveToFile(filePath(u"expected.cfg"_s));
    const QByteArray newContents = readFile(u"expected.cfg"_s);
    // Removed again because each case ends by checking that defaultsup.cfg is the one file in the
    // folder.
    QFile::remove(filePath(u"expected.cfg"_s));

    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Longer than the new contents, so that a file written in place must also be cut short.
        writeFile(u"defaultsup.cfg"_s, QByteArray(4096, 'x'));
        ASSERT_EQ(::chown(folder.constData(), c.folderOwner, c.folderOwner), 0);
        // With 0755 only the folder's owner, or root, may create or rename files in it.
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
        ASSERT_EQ(::chown(file.constData(), c.fileOwner, c.fileGroup), 0);
        ASSERT_EQ(::chmod(file.constData(), c.fileMode), 0);
        struct stat before = {};
        ASSERT_EQ(::stat(file.constData(), &before), 0);

        // Giving up root cannot be undone within a process, so a child does it and saves. The
        // parent stays root to check the result and set up the next case. The child answers by
        // exit status: 0 for saved, 1 for InOutError, 2 for an identity it could not take.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0) {
            // The order matters: groups first, then the group id, then the user id, because a
            // process that is no longer root may not change its groups. Dropping the supplementary
            // groups keeps root's from lending access to the file.
            if (c.saver != root &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(c.saver, c.saver, c.saver) != 0 ||
                 ::setresuid(c.saver, c.saver, c.saver) != 0))
                ::_exit(2);
            // The child leaves through _exit on each of these paths, so it runs neither
            // destructors nor exit handlers; the fixture's folder and the test report belong to
            // the parent.
            try {
                StringList list;
                saveSettings(list, programDir(), settings);
            } catch (const InOutError &error) {
                std::fprintf(stderr, "%s\n", error.what());
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // An exit status exists only if the child ended by itself. One ended by a signal, for
        // instance after an exception that nothing caught, stops the test here.
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2)
            GTEST_SKIP() << "cannot take the identity of user " << c.saver;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save failed";

        EXPECT_EQ(readFile(u"defaultsup.cfg"_s), newContents);
        struct stat after = {};
        ASSERT_EQ(::stat(file.constData(), &after), 0);
        EXPECT_EQ(after.st_uid, c.fileOwner);
        EXPECT_EQ(after.st_gid, c.fileGroup);
        // The mask removes the file type and keeps the permission bits with setuid, setgid and
        // sticky.
        EXPECT_EQ(after.st_mode & 07777, c.fileMode);
        // A replacement exists beside the old file before taking its name, so it has another inode
        // number; writing in place keeps the number.
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced)
            << "a new file took the old one's place";
        EXPECT_EQ(filesInProgramDir(), QStringList{u"defaultsup.cfg"_s});
    }
}
#endif

// Every loading failure reaches the user as one sentence of the error report.
TEST_F(SettingsFileTest, LoadingFailureReportsOneSentencePerKind)
{
    // Writes the bytes as the default file, loads it and returns the sentence a user would see. An
    // empty result means that nothing was thrown, and so fails the comparison.
    const auto reportFor = [this](const QByteArray &bytes) {
        writeFile(u"defaultsup.cfg"_s, bytes);
        StringList list;
        FakeWindow window;
        try {
            loadSettings(list, filePath(u"defaultsup.cfg"_s), window.state, window.apply());
        } catch (const PlatformError &error) {
            return errorReportText(error.message());
        }
        return QString();
    };
    // The messages name the file with the platform's own separators.
    const QString path = QDir::toNativeSeparators(filePath(u"defaultsup.cfg"_s));
    // C3 opens a two-byte UTF-8 sequence, but 28 is "(" and cannot continue it.
    EXPECT_EQ(reportFor("\xEF\xBB\xBF"
                        "localport:\xC3\x28\r\n"),
              u"The text of \"%1\" cannot be converted: it is not valid UTF-8."_s.arg(path));
    // No full stop is added after ")", whereas the next message ends in a letter and gets one.
    EXPECT_EQ(reportFor("toppos:1\r\nleftpos\r\n"), u"List index out of bounds (1)"_s);
    EXPECT_EQ(reportFor("toppos:120 \r\n"), u"'120 ' is not a valid integer value."_s);

    // Root may open any file, so a file that exists but cannot be opened is played by one that
    // is not there, read directly.
    try {
        StringList().loadFromFile(filePath(u"missing.cfg"_s));
        ADD_FAILURE() << "no InOutError";
    } catch (const InOutError &error) {
        // Opening the same path here fetches the system's own wording of the failure, so the
        // expected sentence does not depend on platform or language.
        QFile missing(filePath(u"missing.cfg"_s));
        EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
        EXPECT_EQ(errorReportText(error.message()),
                  errorReportText(u"Cannot open file \"%1\". %2"_s.arg(
                      QDir::toNativeSeparators(missing.fileName()), missing.errorString())));
    }
}

// A file system far smaller than the file to write, mounted over the program's folder; where
// mounting is refused, a limit on the size of the files this process writes.
class FullDiskTest : public SettingsFileTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the mount needs its folder. Whatever the test writes
        // afterwards lands on the small file system.
        SettingsFileTest::SetUp();
#ifdef Q_OS_LINUX
        if (::mount("tmpfs", mountPoint().constData(), "tmpfs", 0, "size=64k") == 0) {
            mounted = true;
            return;
        }
        // Reached when the mount is refused, as it is without the needed rights. The limit is the
        // same 64 KiB, so the test's numbers hold either way; if it cannot be set, the test is
        // skipped.
        sizeLimit.emplace(64 * 1024);
        if (!sizeLimit->failure.isEmpty())
            GTEST_SKIP() << sizeLimit->failure.toStdString();
#else
        GTEST_SKIP() << "a small file system to fill is set up on Linux only";
#endif
    }

    void TearDown() override
    {
#ifdef Q_OS_LINUX
        // MNT_DETACH takes the mount out of the tree at once, even if something still uses it, so
        // the folder beneath can be removed.
        if (mounted)
            ::umount2(mountPoint().constData(), MNT_DETACH);
        // Lifts the limit here, as it would otherwise bind later tests in this process too.
        sizeLimit.reset();
#endif
    }

    QByteArray mountPoint() const
    {
        return QFile::encodeName(tempDir.path());
    }

    // Set only after a successful mount, so that TearDown() does not try to unmount a plain
    // folder.
    bool mounted = false;
#ifdef Q_OS_LINUX
    std::optional<FileSizeLimit> sizeLimit;
#endif
};

TEST_F(FullDiskTest, PreviousFileStaysWhole)
{
    // A few bytes, which fit within the limit, so this first write succeeds.
    writeFile(u"defaultsup.cfg"_s, oldContents);
    Settings settings = layout;
    // 262144 digits, four times the 64 KiB available, so the save must fail part of the way
    // through.
    settings.localPort = QString(256 * 1024, u'9');
    StringList list;
    EXPECT_THROW(saveSettings(list, programDir(), settings), InOutError);
    EXPECT_EQ(readFile(u"defaultsup.cfg"_s), oldContents);
    // The unfinished new file must be gone as well, not just the old one kept.
    EXPECT_EQ(filesInProgramDir(), QStringList{u"defaultsup.cfg"_s});
}

} // namespace
