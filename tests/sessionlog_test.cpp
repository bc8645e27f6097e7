/*
 * Checks how log files are named and how lines are appended to them, comparing the bytes on disk
 * with the expected ones. The append tests work in the fixture's folder: they write through
 * appendLine(), then read the file back whole, so a stray or missing line end shows. Failures must
 * arrive as InOutError and leave existing contents alone. On Windows, further tests hold the file
 * open through a second handle or set its read-only attribute.
 */
#include "receiver/sessionlog.h"
#include "system/errors.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(LogFileName, UsesFixedSeparatorsTwentyFourHoursAndLeadingZeros)
{
    // The 999 milliseconds must be dropped, not rounded up to second 04.
    const QDate day(2024, 3, 7);
    EXPECT_EQ(logFileName(QDateTime(day, QTime(9, 5, 3, 999))),
              u"quorvellog_2024-03-07_09-05-03.txt");
    EXPECT_EQ(logFileName(QDateTime(day, QTime(21, 5, 3))), u"quorvellog_2024-03-07_21-05-03.txt");
    // 11 characters for the prefix with its underscore, 10 for the date, 1 underscore, 8 for the
    // time and 4 for the ending make 34.
    EXPECT_EQ(logFileName(QDateTime(day, QTime(14, 5, 9))).size(), 34);
}

using AppendLine = ProgramDirFixture;

TEST_F(AppendLine, AppendsTheBytesUnalteredAndCrLfAfterEach)
{
    const LogFile file(filePath(u"log.txt"_s));
    appendLine(file, {"abc"});
    appendLine(file, {""});
    appendLine(file, {"Hello\r\n"});
    appendLine(file, {"Hello", true});
    appendLine(file, {"", true});
    // The explicit length keeps the NUL and the "y" after it, which a plain C string would lose.
    appendLine(file, {QByteArray("x\x1a\0y", 4)});
    appendLine(file, {"after"});
    EXPECT_EQ(readFile(u"log.txt"_s),
              QByteArray("abc\r\n\r\nHello\r\n\r\nHello\r\n\r\n\r\n\r\nx\x1a\0y\r\nafter\r\n", 42));
}

// Lines of everyday size go out in one write, longer ones in pieces: both arrive whole.
TEST_F(AppendLine, WritesShortAndLongLinesWhole)
{
    const LogFile file(filePath(u"log.txt"_s));
    QByteArray expected;
    // With the four bytes of two line ends, 2044 makes 2048 bytes in all and 2045 makes 2049.
    for (const qsizetype size : {2044, 2045, 70000}) {
        const QByteArray line(size, 'z');
        appendLine(file, {line, true});
        expected += line + "\r\n\r\n";
    }
    EXPECT_EQ(readFile(u"log.txt"_s), expected);
}

TEST_F(AppendLine, KeepsWhatTheFileHoldsAndRecreatesADeletedFile)
{
    // The old contents have no line end and are not valid UTF-8: the new line must follow
    // directly, with the old bytes unconverted.
    writeFile(u"log.txt"_s, "old\xff");
    const QString path = filePath(u"log.txt"_s);
    const LogFile file(path);
    appendLine(file, {"new"});
    EXPECT_EQ(readFile(u"log.txt"_s), "old\xffnew\r\n");
    // The same LogFile is used after the removal. On Linux a handle kept open from the first
    // append would go on writing to the deleted file.
    ASSERT_TRUE(QFile::remove(path));
    appendLine(file, {"again"});
    EXPECT_EQ(readFile(u"log.txt"_s), "again\r\n");
}

TEST_F(AppendLine, FailsWithAnInOutErrorAndTouchesNothing)
{
    writeFile(u"readonly.txt"_s, "kept");
    QFile::setPermissions(filePath(u"readonly.txt"_s), QFile::ReadOwner | QFile::ReadGroup);
    ASSERT_TRUE(QDir(programDir()).mkdir(u"folder.txt"_s));

    // Fills the path up to exactly 260 characters: a folder path of 20 gets 240 letters.
    const QString tooLong = programDir() + QString(260 - programDir().size(), u'a');
    const QString cases[] = {
        filePath(u"readonly.txt"_s),
        filePath(u"folder.txt"_s),
        filePath(u"missing/log.txt"_s),
        tooLong,
    };
    for (const QString &path : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_THROW(appendLine(LogFile(path), {"text", true}), InOutError);
    }
    EXPECT_EQ(readFile(u"readonly.txt"_s), "kept");
    EXPECT_FALSE(QFile::exists(tooLong));
}

#ifdef Q_OS_WIN
// Opens the file as another program would, with the given access, letting others do anything.
struct OtherProgram
{
    // Since this handle shares everything, a refused append can come only from the access and
    // sharing the append itself asks for. The file must exist already, as OPEN_EXISTING creates
    // none.
    OtherProgram(const QString &path, DWORD access)
        : handle(
              CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                          access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~OtherProgram()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    HANDLE handle;
};

// Other programs may read the log file while a line is appended, but not write it: the append
// fails while a writer has it open, and works beside a reader.
TEST_F(AppendLine, SharesTheFileWithReadersButNotWithWriters)
{
    const QString path = filePath(u"log.txt"_s);
    const LogFile file(path);
    appendLine(file, {"first"});
    {
        OtherProgram reader(path, GENERIC_READ);
        ASSERT_NE(reader.handle, INVALID_HANDLE_VALUE);
        appendLine(file, {"beside a reader"});
    }
    {
        OtherProgram writer(path, GENERIC_WRITE);
        ASSERT_NE(writer.handle, INVALID_HANDLE_VALUE);
        EXPECT_THROW(appendLine(file, {"beside a writer"}), InOutError);
    }
    EXPECT_EQ(readFile(u"log.txt"_s), "first\r\nbeside a reader\r\n");
}

// The read-only attribute protects a file also from a program run with administrator rights.
TEST_F(AppendLine, TheReadOnlyAttributeRefusesTheAppend)
{
    writeFile(u"log.txt"_s, "kept");
    // Kept in a variable because the pointer below reaches into its buffer.
    const QString nativePath = QDir::toNativeSeparators(filePath(u"log.txt"_s));
    const auto *path = reinterpret_cast<const wchar_t *>(nativePath.utf16());
    ASSERT_TRUE(SetFileAttributesW(path, FILE_ATTRIBUTE_READONLY));
    EXPECT_THROW(appendLine(LogFile(filePath(u"log.txt"_s)), {"text"}), InOutError);
    // Windows does not delete a read-only file, so the attribute has to go before the folder can
    // be cleared away.
    ASSERT_TRUE(SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(readFile(u"log.txt"_s), "kept");
}
#endif

} // namespace
