#include "settingsfile.h"

#include "errors.h"
#include "wholenumber.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

QString settingsFileName()
{
    return u"defaultsup.cfg"_s;
}

QString checkValue(bool checked)
{
    return checked ? u"1"_s : u"0"_s;
}

// What one line sets: nothing when its key is none of the seven.
SettingsPatch lineSettings(const QString &line)
{
    const QStringList pieces = splitText(u":", line);
    const QString &key = pieces.first();
    const auto value = [&pieces]() -> const QString & {
        if (pieces.size() < 2)
            throw ListIndexError(1);
        return pieces.at(1);
    };
    SettingsPatch patch;
    if (key == u"toppos")
        patch.top = toWholeNumber(value());
    else if (key == u"leftpos")
        patch.left = toWholeNumber(value());
    else if (key == u"localport")
        patch.localPort = value();
    else if (key == u"autoclearlines")
        patch.autoclearLines = value();
    else if (key == u"autoclear")
        patch.autoclear = textIsOne(value());
    else if (key == u"savedata")
        patch.save = textIsOne(value());
    else if (key == u"add_lf")
        patch.addLf = textIsOne(value());
    return patch;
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
    return {
        u"toppos:"_s + QString::number(settings.top),
        u"leftpos:"_s + QString::number(settings.left),
        u"localport:"_s + settings.localPort,
        u"autoclearlines:"_s + settings.autoclearLines,
        u"autoclear:"_s + checkValue(settings.autoclear),
        u"savedata:"_s + checkValue(settings.save),
        u"add_lf:"_s + checkValue(settings.addLf),
    };
}

void applySettings(const QStringList &lines, const ApplySettingsPatch &apply)
{
    for (const QString &line : lines)
        apply(lineSettings(line));
}

QString settingsPathToRead(const QString &programDir, const QStringList &arguments)
{
    return programDir + (arguments.size() == 1 ? arguments.first() : settingsFileName());
}

void loadSettings(StringList &list, const QString &path, const ApplySettingsPatch &apply)
{
    if (!QFileInfo(path).isFile())
        return;
    list.loadFromFile(path);
    applySettings(list.lines(), apply);
}

void saveSettings(StringList &list, const QString &programDir, const Settings &settings)
{
    list.setLines(collectSettings(settings));
    list.saveToFile(programDir + settingsFileName());
}
