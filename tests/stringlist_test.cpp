/*
 * Checks how StringList turns the bytes of a file into lines and back. Loading picks the encoding
 * from the mark at the start, cuts the text at its breaks and remembers the encoding, which saving
 * uses again with CR LF after each line. The failure tests expect an exception with the path in
 * its message, and after a failed load the list must still hold what it held before.
 */
#include "system/codepage.h"
#include "system/errors.h"
#include "system/stringlist.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <ostream>
#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so the caller has
// to assert that something was read before it trusts a comparison.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(QUORVEL_TEST_DATA "/") + QLatin1StringView(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a file in the system code page starts with when it is written.
QByteArray systemMark()
{
    return SystemCodePage::isUtf8() ? QByteArray("\xEF\xBB\xBF") : QByteArray();
}

// The line at index 3 mixes two-byte and three-byte UTF-8 characters with one beyond U+FFFF, which
// takes a surrogate pair in UTF-16. A test that needs plain ASCII replaces just that line.
const QStringList seven = {
    u"toppos:120"_s,  u"leftpos:-8"_s, u"localport:514"_s, u"autoclearlines:Größe €𝄞"_s,
    u"autoclear:1"_s, u"savedata:0"_s, u"add_lf:1"_s,
};

class StringListTest : public ProgramDirFixture
{
};

// Every file is read with the encoding its mark announces and written back in it, byte for byte
// once its line breaks are CR LF.
TEST_F(StringListTest, ReadsAndWritesBackInTheEncodingFound)
{
    // A file without a mark is read in the system code page, which differs between machines; ASCII
    // text keeps the expected lines the same on them.
    QStringList asciiSeven = seven;
    asciiSeven[3] = u"autoclearlines:300"_s;
    const QStringList mixedLines = {
        u"localport:1"_s, u"autoclear:0"_s, u"savedata:0"_s,       u"add_lf:0"_s,
        QString(),        QString(),        u"autoclearlines:7"_s,
    };
    const struct
    {
        const char *file;
        TextEncoding encoding;
        QStringList lines;
        // A marked file must come back byte for byte. One without a mark gains the UTF-8 mark when
        // the system code page is UTF-8, hence systemMark() before the expected bytes.
        QByteArray written;
    } cases[] = {
        {"settings_utf8_mark.cfg", TextEncoding::Utf8, seven, fixture("settings_utf8_mark.cfg")},
        {"settings_utf16le.cfg", TextEncoding::Utf16LittleEndian, seven,
         fixture("settings_utf16le.cfg")},
        {"settings_utf16be.cfg", TextEncoding::Utf16BigEndian, seven,
         fixture("settings_utf16be.cfg")},
        {"settings_no_mark.cfg", TextEncoding::SystemCodePage, asciiSeven,
         systemMark() + fixture("settings_no_mark.cfg")},
        {"settings_mixed_breaks.cfg", TextEncoding::SystemCodePage, mixedLines,
         systemMark() + "localport:1\r\nautoclear:0\r\nsavedata:0\r\nadd_lf:0\r\n\r\n\r\n"
                        "autoclearlines:7\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_FALSE(fixture(c.file).isEmpty());
        StringList list;
        list.loadFromFile(QStringLiteral(QUORVEL_TEST_DATA "/") + QLatin1StringView(c.file));
        EXPECT_EQ(list.lines(), c.lines);
        EXPECT_EQ(list.encoding(), c.encoding);
        list.saveToFile(filePath(u"out.cfg"_s));
        EXPECT_EQ(readFile(u"out.cfg"_s), c.written);
    }
}

TEST_F(StringListTest, CutsLinesAtEveryBreakAndSkipsTheMark)
{
    // A break ends a line rather than starting one: "a\r\n" is one line, and "a\r\n\r\n" adds one
    // empty line. CR LF counts once, but "\n\r" is two breaks and so two empty lines. Bytes with
    // zeros inside need QByteArrayLiteral, since a plain literal would be cut at the first zero.
    // Literals are split where the next character would otherwise be read as part of the escape
    // before it.
    const struct
    {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"\xEF\xBB\xBF", {}},
        {"\xFF\xFE", {}},
        {"a", {u"a"_s}},
        {"a\r\n", {u"a"_s}},
        {"a\r", {u"a"_s}},
        {"a\r\n\r\n", {u"a"_s, QString()}},
        {"\r\n", {QString()}},
        {"\n\r", {QString(), QString()}},
        // A lone last byte of UTF-16 is no character.
        {QByteArrayLiteral("\xFF\xFE"
                           "a\0"
                           "1"),
         {u"a"_s}},
        {QByteArrayLiteral("\xFE\xFF\0"
                           "a\0\n\0"),
         {u"a"_s}},
        // Only the first mark is one; a second is text.
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         "a",
         {u"\uFEFFa"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toHex(' ').toStdString());
        writeFile(u"in.cfg"_s, c.bytes);
        StringList list;
        // Gives the list something to lose, so the cases that expect no lines also show that
        // loading replaces the old ones.
        list.setLines({u"old"_s});
        list.loadFromFile(filePath(u"in.cfg"_s));
        EXPECT_EQ(list.lines(), c.lines);
    }
}

TEST_F(StringListTest, TextThatCannotBeConvertedLoadsNothing)
{
    // C3 announces one more byte of the form 10xxxxxx: 28 is not of that form, and in the second
    // case the file ends first. ED A0 80 would decode to U+D800, half of a surrogate pair, which
    // UTF-8 does not allow.
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"broken UTF-8 sequence", QByteArrayLiteral("\xEF\xBB\xBF"
                                                    "a\xC3\x28")},
        {"UTF-8 cut at the end", QByteArrayLiteral("\xEF\xBB\xBF"
                                                   "a\xC3")},
        {"surrogate in UTF-8", QByteArrayLiteral("\xEF\xBB\xBF\xED\xA0\x80")},
    };
    for (const auto &[what, bytes] : cases) {
        SCOPED_TRACE(what);
        writeFile(u"broken.cfg"_s, bytes);
        StringList list;
        // Loads good lines in UTF-16 first, so that a failed load that changed either the lines or
        // the encoding would show below.
        list.loadFromFile(QStringLiteral(QUORVEL_TEST_DATA "/settings_utf16be.cfg"));
        try {
            list.loadFromFile(filePath(u"broken.cfg"_s));
            // ADD_FAILURE lets the test go on, so the lines and the encoding are still compared
            // and the remaining cases run; FAIL would return here.
            ADD_FAILURE() << "no EncodingError";
        } catch (const EncodingError &error) {
            EXPECT_TRUE(
                error.message().contains(QDir::toNativeSeparators(filePath(u"broken.cfg"_s))))
                << error.what();
        }
        EXPECT_EQ(list.lines(), seven);
        EXPECT_EQ(list.encoding(), TextEncoding::Utf16BigEndian);
    }
}

TEST_F(StringListTest, FileThatCannotBeOpenedNamesPathAndReason)
{
    StringList list;
    list.setLines({u"old"_s});
    try {
        list.loadFromFile(filePath(u"missing.cfg"_s));
        FAIL() << "no InOutError";
    } catch (const InOutError &error) {
        // Opening the same path with QFile yields the reason in the system's own words, so the
        // expected message does not depend on platform or language. The open has to be tried
        // first, as errorString() is set by its failure.
        QFile missing(filePath(u"missing.cfg"_s));
        EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
        EXPECT_EQ(error.message(),
                  u"Cannot open file \"%1\". %2"_s.arg(QDir::toNativeSeparators(missing.fileName()),
                                                       missing.errorString()));
    }
    EXPECT_EQ(list.lines(), QStringList{u"old"_s});
}

TEST_F(StringListTest, NewListWritesSystemCodePageWithMarkWhenThatIsUtf8)
{
    StringList list;
    // The empty last line must be written as a break of its own, which is why the expected text
    // ends in two CR LF pairs.
    list.setLines({u"a"_s, u"Größe"_s, QString()});
    list.saveToFile(filePath(u"new.cfg"_s));
    EXPECT_EQ(readFile(u"new.cfg"_s),
              systemMark() + SystemCodePage::encode(u"a\r\nGröße\r\n\r\n"_s));
}

TEST_F(StringListTest, SaveIntoMissingFolderFails)
{
    StringList list;
    list.setLines({u"a"_s});
    try {
        // The folder "no" is not created beforehand, and saving is expected to report that instead
        // of making it.
        list.saveToFile(filePath(u"no/such.cfg"_s));
        FAIL() << "no InOutError";
    } catch (const InOutError &error) {
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(filePath(u"no/such.cfg"_s))))
            << error.what();
    }
}

} // namespace
