#include "settingsfile.h"

#include "errors.h"
#include "wholenumber.h"

#include <QDir>
#include <QFileInfo>
#include <type_traits>

using namespace Qt::Literals::StringLiterals;

namespace {

QString settingsFileName()
{
    return u"defaultsup.cfg"_s;
}

// How the file keeps a setting of each kind. A kind without a specialization here does not
// compile.
template <typename T> struct Kind;

template <> struct Kind<int>
{
    static QString text(int value) { return QString::number(value); }
    static int value(const QString &text) { return toWholeNumber(text); }
};

template <> struct Kind<QString>
{
    static QString text(const QString &value) { return value; }
    static QString value(const QString &text) { return text; }
};

template <> struct Kind<bool>
{
    static QString text(bool checked) { return checked ? u"1"_s : u"0"_s; }
    static bool value(const QString &text) { return textIsOne(text); }
};

template <typename S> using KindOf = Kind<typename S::Value>;

// What one line sets: nothing when its key is none of the table's.
SettingsPatch lineSettings(const QString &line)
{
    const QStringList pieces = splitText(u":", line);
    SettingsPatch patch;
    forEachSetting([&pieces, &patch](const auto &setting) {
        if (pieces.first() != setting.key)
            return;
        if (pieces.size() < 2)
            throw ListIndexError(1);
        using S = std::decay_t<decltype(setting)>;
        patch.set(setting.field, KindOf<S>::value(pieces.at(1)));
    });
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
    QStringList lines;
    forEachSetting([&settings, &lines](const auto &setting) {
        using S = std::decay_t<decltype(setting)>;
        lines.append(setting.key.toString() + u':' + KindOf<S>::text(settings.*setting.field));
    });
    return lines;
}

void SettingsPatch::applyTo(Settings &target) const
{
    forEachSetting([this, &target](const auto &setting) {
        if (holds(setting.field))
            target.*setting.field = value(setting.field);
    });
}

void SettingsPatch::applyTo(SettingsPatch &target) const
{
    forEachSetting([this, &target](const auto &setting) {
        if (holds(setting.field))
            target.set(setting.field, value(setting.field));
    });
}

void applySettings(const QStringList &lines, const ApplySettingsPatch &apply)
{
    for (const QString &line : lines)
        apply(lineSettings(line));
}

QString settingsPathToRead(const QString &programDir, const QStringList &arguments)
{
    if (arguments.size() != 1)
        return programDir + settingsFileName();
    // A full path behind the program's folder would name no file, and the designed values would
    // stand in silently for the file the user named.
    const QString &named = arguments.first();
    return QDir::isAbsolutePath(named) ? named : programDir + named;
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
