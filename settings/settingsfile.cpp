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

QStringList collectSettings(const SettingsTarget &target)
{
    return {
        u"toppos:"_s + QString::number(target.top()),
        u"leftpos:"_s + QString::number(target.left()),
        u"localport:"_s + target.localPortText(),
        u"autoclearlines:"_s + target.autoclearLinesText(),
        u"autoclear:"_s + checkValue(target.autoclearChecked()),
        u"savedata:"_s + checkValue(target.saveChecked()),
        u"add_lf:"_s + checkValue(target.addLfChecked()),
    };
}

void applySettings(const QStringList &lines, SettingsTarget &target)
{
    for (const QString &line : lines) {
        const QStringList pieces = splitText(u":", line);
        const QString &key = pieces.first();
        const auto value = [&pieces]() -> const QString & {
            if (pieces.size() < 2)
                throw ListIndexError(1);
            return pieces.at(1);
        };
        if (key == u"toppos")
            target.setTop(toWholeNumber(value()));
        else if (key == u"leftpos")
            target.setLeft(toWholeNumber(value()));
        else if (key == u"localport")
            target.setLocalPortText(value());
        else if (key == u"autoclearlines")
            target.setAutoclearLinesText(value());
        else if (key == u"autoclear")
            target.setAutoclearChecked(textIsOne(value()));
        else if (key == u"savedata")
            target.setSaveChecked(textIsOne(value()));
        else if (key == u"add_lf")
            target.setAddLfChecked(textIsOne(value()));
    }
}

QString settingsPathToRead(const QString &programDir, const QStringList &arguments)
{
    return programDir + (arguments.size() == 1 ? arguments.first() : settingsFileName());
}

void loadSettings(StringList &list, const QString &path, SettingsTarget &target)
{
    if (!QFileInfo(path).isFile())
        return;
    list.loadFromFile(path);
    applySettings(list.lines(), target);
}

void saveSettings(StringList &list, const QString &programDir, const SettingsTarget &target)
{
    list.setLines(collectSettings(target));
    list.saveToFile(programDir + settingsFileName());
}
