// The settings reader on arbitrary bytes as a settings file, with each byte-order mark and
// without one: decoding, line splitting and applying to what stands in for the window. Every
// outcome must be either the values the lines give, applied one by one, or one reported failure
// of the expected kind with exactly the lines before the failing one applied. Then what stands in
// for the window, as the lines left it, is written in the encoding the file was read in and read
// back: the same seven values must return, in that encoding. Anything else aborts.

#include "fuzzcheck.h"
#include "settings/settingsfile.h"
#include "system/codepage.h"
#include "system/errors.h"
#include "system/stringlist.h"
#include "system/wholenumber.h"

#include <cstdint>
#include <map>
#include <optional>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <utility>
#include <vector>

namespace {

enum class Failure { None, ListIndex, Conversion };

// The settings the window starts from: its designed values.
const Settings designed{0, 0, QStringLiteral("514"), QStringLiteral("500"), true, true, true};

// What the window is handed, line by line: the setting and the settings as the line left them.
using HandOvers = std::vector<std::pair<SettingId, Settings>>;

ApplySetting noteIn(HandOvers &handOvers)
{
    return [&handOvers](SettingId setting, const Settings &values) {
        handOvers.emplace_back(setting, values);
    };
}

// The rules written out plainly: a key is the text before the first colon and must match
// whole; its value runs to the next colon or the end; a key without any colon has no value.
Failure applyByTheRules(const QStringList &lines, Settings &settings, HandOvers &handOvers)
{
    static const std::map<QString, SettingId> keys = {
        {QStringLiteral("toppos"), SettingId::Top},
        {QStringLiteral("leftpos"), SettingId::Left},
        {QStringLiteral("localport"), SettingId::LocalPort},
        {QStringLiteral("autoclearlines"), SettingId::AutoclearLines},
        {QStringLiteral("autoclear"), SettingId::Autoclear},
        {QStringLiteral("savedata"), SettingId::Save},
        {QStringLiteral("add_lf"), SettingId::AddLf},
    };
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(u':');
        const auto key = keys.find(colon < 0 ? line : line.left(colon));
        if (key == keys.end())
            continue;
        if (colon < 0)
            return Failure::ListIndex;
        const qsizetype next = line.indexOf(u':', colon + 1);
        const QString value = line.mid(colon + 1, next < 0 ? -1 : next - colon - 1);
        switch (key->second) {
        case SettingId::Top:
        case SettingId::Left:
            try {
                (key->second == SettingId::Top ? settings.top : settings.left) =
                    toWholeNumber(value);
            } catch (const ConversionError &) {
                return Failure::Conversion;
            }
            break;
        case SettingId::LocalPort:
            settings.localPort = value;
            break;
        case SettingId::AutoclearLines:
            settings.autoclearLines = value;
            break;
        case SettingId::Autoclear:
            settings.autoclear = value == u"1";
            break;
        case SettingId::Save:
            settings.save = value == u"1";
            break;
        case SettingId::AddLf:
            settings.addLf = value == u"1";
            break;
        }
        handOvers.emplace_back(key->second, settings);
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
void checkWrittenValuesReadBack(StringList &list, const Settings &written)
{
    const TextEncoding readIn = list.encoding();
    try {
        saveSettings(list, settingsFolder(), written);
    } catch (...) {
        fail("writing the settings failed");
    }

    StringList again;
    Settings read{};
    HandOvers handOvers;
    try {
        loadSettings(again, settingsFolder() + QStringLiteral("defaultsup.cfg"), read,
                     noteIn(handOvers));
    } catch (...) {
        fail("the settings written cannot be read back");
    }
    // Where the system code page is UTF-8, a file without a mark is written with one.
    const TextEncoding expected = readIn == TextEncoding::SystemCodePage && SystemCodePage::isUtf8()
                                      ? TextEncoding::Utf8
                                      : readIn;
    check(again.encoding() == expected, "the settings are not written in the encoding read");
    check(read == written, "the values read back are not those written");
    std::vector<SettingId> settingsRead;
    for (const auto &handOver : handOvers)
        settingsRead.push_back(handOver.first);
    check(settingsRead == std::vector{SettingId::Top, SettingId::Left, SettingId::LocalPort,
                                      SettingId::AutoclearLines, SettingId::Autoclear,
                                      SettingId::Save, SettingId::AddLf},
          "the settings are not written once each, in the file's order");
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

    // What the lines set, setting by setting, starting from the window's designed values.
    StringList list;
    Settings applied = designed;
    HandOvers handOvers;
    Failure failure = Failure::None;
    bool encodingFailed = false;
    try {
        loadSettings(list, path, applied, noteIn(handOvers));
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
        check(list.lines().isEmpty() && handOvers.empty() && applied == designed,
              "something was applied from a file that could not be decoded");
        return 0;
    }
    check(text.has_value(), "bytes that do not fit their mark were read");
    check(list.lines() == linesByTheRules(*text), "the lines are not cut as the rules cut them");

    Settings expected = designed;
    HandOvers expectedHandOvers;
    const Failure expectedFailure = applyByTheRules(list.lines(), expected, expectedHandOvers);
    check(failure == expectedFailure, "the reader failed where the rules do not, or the reverse");
    check(handOvers == expectedHandOvers, "the window is not handed the values the lines give");
    check(applied == expected, "a failing line changed the settings");
    checkWrittenValuesReadBack(list, applied);
    return 0;
}
