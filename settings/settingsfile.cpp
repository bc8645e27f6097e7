#include "settingsfile.h"

#include "system/commandline.h"
#include "system/errors.h"
#include "system/wholenumber.h"

#include <optional>
#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

QString settingsFileName()
{
    return u"defaultsup.cfg"_s;
}

// How the file keeps a setting of each kind.
QString textOf(int value)
{
    return QString::number(value);
}

QString textOf(const QString &value)
{
    return value;
}

QString textOf(bool checked)
{
    return checked ? u"1"_s : u"0"_s;
}

int readValue(int Settings::*, const QString &text)
{
    return toWholeNumber(text);
}

QString readValue(QString Settings::*, const QString &text)
{
    return text;
}

bool readValue(bool Settings::*, const QString &text)
{
    return textIsOne(text);
}

// Reads what one line sets into its field, and says which setting that is: none when its key is
// none of the table's.
std::optional<SettingId> readLine(const QString &line, Settings &settings)
{
    const QStringList pieces = splitText(u":", line);
    for (const Setting &setting : settingsTable) {
        if (pieces.first() != setting.key)
            continue;
        if (pieces.size() < 2)
            throw ListIndexError(1);
        const QString &text = pieces.at(1);
        std::visit([&](auto field) { settings.*field = readValue(field, text); }, setting.field);
        return setting.id;
    }
    return std::nullopt;
}

} // namespace

QStringList splitText(QStringView separator, QStringView text)
{
    if (separator.isEmpty())
        return {text.toString()};
    QStringList pieces;
    for (const QStringView piece : text.tokenize(separator))
        pieces.append(piece.toString());
    return pieces;
}

bool textIsOne(QStringView text)
{
    return text == u"1";
}

QStringList collectSettings(const Settings &settings)
{
    QStringList lines;
    for (const Setting &setting : settingsTable)
        lines.append(
            setting.key.toString() + u':' +
            std::visit([&settings](auto field) { return textOf(settings.*field); }, setting.field));
    return lines;
}

void applySettings(const QStringList &lines, Settings &settings, const ApplySetting &apply)
{
    for (const QString &line : lines) {
        if (const std::optional<SettingId> setting = readLine(line, settings))
            apply(*setting, settings);
    }
}

QString settingsPathToRead(const QString &programDir, const QStringList &arguments)
{
    if (arguments.size() != 1)
        return programDir + settingsFileName();
    // A name on a drive but from no folder of it (`D:north.cfg`, `\north.cfg`) is named as the
    // system resolves it: glued to the folder, `D:north.cfg` would name a stream of a file D.
    const QString &named = arguments.first();
    if (const std::optional<QString> resolved = driveRelativePath(named))
        return *resolved;
    // A full path behind the program's folder would name no file, and the designed values would
    // stand in silently for the file the user named.
    return QDir::isAbsolutePath(named) ? named : programDir + named;
}

void loadSettings(StringList &list, const QString &path, Settings &settings,
                  const ApplySetting &apply)
{
    if (!QFileInfo(path).isFile())
        return;
    list.loadFromFile(path);
    applySettings(list.lines(), settings, apply);
}

void saveSettings(StringList &list, const QString &programDir, const Settings &settings)
{
    list.setLines(collectSettings(settings));
    list.saveToFile(programDir + settingsFileName());
}
