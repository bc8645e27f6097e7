// The settings reader on arbitrary bytes as a settings file, with each byte-order mark and
// without one: decoding, line splitting and applying to what stands in for the window. Every
// outcome must be either the values the lines give, applied, or one reported failure of the
// expected kind with exactly the lines before the failing one applied. Then what stands in for
// the window, as the lines left it, is written in the encoding the file was read in and read
// back: the same seven values must return, in that encoding. Anything else aborts.

#include "appliedsettings.h"
#include "codepage.h"
#include "errors.h"
#include "fuzzcheck.h"
#include "settingsfile.h"
#include "stringlist.h"
#include "wholenumber.h"

#include <cstdint>
#include <optional>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace {

enum class Failure { None, ListIndex, Conversion };

// The rules written out plainly: a key is the text before the first colon and must match
// whole; its value runs to the next colon or the end; a key without any colon has no value.
Failure applyByTheRules(const QStringList &lines, SettingsSet &applied)
{
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(u':');
        const QString key = colon < 0 ? line : line.left(colon);
        static const QStringList keys = {
            QStringLiteral("toppos"),    QStringLiteral("leftpos"),
            QStringLiteral("localport"), QStringLiteral("autoclearlines"),
            QStringLiteral("autoclear"), QStringLiteral("savedata"),
            QStringLiteral("add_lf")};
        if (!keys.contains(key))
            continue;
        if (colon < 0)
            return Failure::ListIndex;
        const qsizetype next = line.indexOf(u':', colon + 1);
        const QString value = line.mid(colon + 1, next < 0 ? -1 : next - colon - 1);
        if (key == keys[0] || key == keys[1]) {
            int number;
            try {
                number = toWholeNumber(value);
            } catch (const ConversionError &) {
                return Failure::Conversion;
            }
            applied[key == keys[0] ? SettingId::Top : SettingId::Left] = number;
        } else if (key == keys[2]) {
            applied[SettingId::LocalPort] = value;
        } else if (key == keys[3]) {
            applied[SettingId::AutoclearLines] = value;
        } else {
            const bool checked = value == u"1";
            applied[key == keys[4]   ? SettingId::Autoclear
                    : key == keys[5] ? SettingId::Save
                                     : SettingId::AddLf] = checked;
        }
    }
    return Failure::None;
}

// Lines end at CR LF, at a lone CR and at a lone LF; a break at the very end adds no line.
QStringList linesByTheRules(const QString &text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            lines.append(line);
            line.clear();
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            line.append(text[i]);
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

// A mark after the first one is text.
QString utf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// A stray last byte is no character and is dropped.
QString utf16(QByteArrayView bytes, bool bigEndian)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto high = quint8(bytes[2 * i + (bigEndian ? 0 : 1)]);
        const auto low = quint8(bytes[2 * i + (bigEndian ? 1 : 0)]);
        text[i] = QChar(char16_t(high << 8 | low));
    }
    return text;
}

const QString &settingsFolder()
{
    static QTemporaryDir folder;
    static const QString path = folder.path() + u'/';
    if (!folder.isValid())
        fail("no temporary folder for the settings file");
    return path;
}

// Writes the settings through the list that read the file and reads the written file back.
void checkWrittenValuesReadBack(StringList &list, const SettingsSet &applied)
{
    // The window's designed values, with what the lines set.
    Settings written{0, 0, QStringLiteral("514"), QStringLiteral("500"), true, true, true};
    for (const auto &[id, value] : applied)
        setSetting(written, id, value);
    const TextEncoding readIn = list.encoding();
    try {
        saveSettings(list, settingsFolder(), written);
    } catch (...) {
        fail("writing the settings failed");
    }

    StringList again;
    SettingsSet read;
    try {
        loadSettings(again, settingsFolder() + QStringLiteral("defaultsup.cfg"), recordIn(read));
    } catch (...) {
        fail("the settings written cannot be read back");
    }
    // Where the system code page is UTF-8, a file without a mark is written with one.
    const TextEncoding expected = readIn == TextEncoding::SystemCodePage && SystemCodePage::isUtf8()
                                      ? TextEncoding::Utf8
                                      : readIn;
    check(again.encoding() == expected, "the settings are not written in the encoding read");
    const SettingsSet all{
        {SettingId::Top, written.top},
        {SettingId::Left, written.left},
        {SettingId::LocalPort, written.localPort},
        {SettingId::AutoclearLines, written.autoclearLines},
        {SettingId::Autoclear, written.autoclear},
        {SettingId::Save, written.save},
        {SettingId::AddLf, written.addLf},
    };
    check(read == all, "the values read back are not those written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the mark put in front of the rest: none, UTF-8, UTF-16 LE or BE.
    static const QByteArray marks[] = {{}, "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QByteArray bytes = marks[data[0] % 4] + rest;

    const QString path = settingsFolder() + QStringLiteral("defaultsup.cfg");
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  file.write(bytes) == bytes.size(),
              "cannot write the settings file");
    }

    // The decoding the rules give, or nothing where the bytes do not fit their mark.
    std::optional<QString> text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        const QByteArrayView body = QByteArrayView(bytes).sliced(3);
        if (body.isValidUtf8())
            text = utf8(body);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        text = utf16(QByteArrayView(bytes).sliced(2), bytes.startsWith("\xFE\xFF"));
    } else {
        text = utf8(bytes);
    }

    // What the lines set, setting by setting.
    StringList list;
    SettingsSet applied;
    Failure failure = Failure::None;
    bool encodingFailed = false;
    try {
        loadSettings(list, path, recordIn(applied));
    } catch (const EncodingError &) {
        encodingFailed = true;
    } catch (const ListIndexError &) {
        failure = Failure::ListIndex;
    } catch (const ConversionError &) {
        failure = Failure::Conversion;
    } catch (...) {
        fail("a failure of an unexpected kind left the reader");
    }

    if (encodingFailed) {
        check(!text, "bytes that fit their mark were refused");
        check(list.lines().isEmpty() && applied.empty(),
              "something was applied from a file that could not be decoded");
        return 0;
    }
    check(text.has_value(), "bytes that do not fit their mark were read");
    check(list.lines() == linesByTheRules(*text), "the lines are not cut as the rules cut them");

    SettingsSet expected;
    const Failure expectedFailure = applyByTheRules(list.lines(), expected);
    check(failure == expectedFailure, "the reader failed where the rules do not, or the reverse");
    check(applied == expected, "the applied values are not those the lines give");
    checkWrittenValuesReadBack(list, applied);
    return 0;
}
