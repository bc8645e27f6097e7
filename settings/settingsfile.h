#pragma once

#include "stringlist.h"

#include <bitset>
#include <cstddef>
#include <functional>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <tuple>
#include <type_traits>
#include <utility>

// What the settings file keeps: the window's outer top-left corner and its option controls.
struct Settings
{
    int top = 0;
    int left = 0;
    QString localPort;
    QString autoclearLines;
    bool autoclear = false;
    bool save = false;
    bool addLf = false;

    friend bool operator==(const Settings &, const Settings &) = default;
};

// A setting as the file keeps it: its key, and the field of Settings that holds it. The field's
// type is the setting's kind, which says how its value is written and read: an int in decimal,
// read as a whole number; a QString as it is; a bool as "1" or "0", checked exactly by "1".
template <typename T> struct Setting
{
    using Value = T;
    QStringView key;
    T Settings::*field;
};

// Every setting, in the order the file keeps them. Reading, writing and the window all go by
// this table; the window has a place for each of its lines.
inline constexpr std::tuple settingsTable{
    Setting<int>{u"toppos", &Settings::top},
    Setting<int>{u"leftpos", &Settings::left},
    Setting<QString>{u"localport", &Settings::localPort},
    Setting<QString>{u"autoclearlines", &Settings::autoclearLines},
    Setting<bool>{u"autoclear", &Settings::autoclear},
    Setting<bool>{u"savedata", &Settings::save},
    Setting<bool>{u"add_lf", &Settings::addLf},
};

inline constexpr std::size_t settingCount = std::tuple_size_v<decltype(settingsTable)>;

// Calls visit with each element of the tuple, in order.
template <typename Tuple, typename Visit>
constexpr void forEachOf(const Tuple &tuple, Visit &&visit)
{
    std::apply([&visit](const auto &...element) { (visit(element), ...); }, tuple);
}

// Calls visit with each setting of the table, in the table's order.
template <typename Visit> constexpr void forEachSetting(Visit &&visit)
{
    forEachOf(settingsTable, visit);
}

// Some of the settings: those a line of the file sets, or several lines one after the other.
class SettingsPatch
{
public:
    template <typename T> void set(T Settings::*field, std::type_identity_t<T> value)
    {
        values.*field = std::move(value);
        held.set(indexOf(field));
    }
    template <typename T> bool holds(T Settings::*field) const { return held.test(indexOf(field)); }
    // The value of a setting the patch holds.
    template <typename T> const T &value(T Settings::*field) const { return values.*field; }

    // Sets in the target, whole settings or another patch, the settings this patch holds.
    void applyTo(Settings &target) const;
    void applyTo(SettingsPatch &target) const;

    friend bool operator==(const SettingsPatch &, const SettingsPatch &) = default;

private:
    // The field's line in the table; a field without a line there throws std::out_of_range
    // when it is set or asked for.
    template <typename T> static std::size_t indexOf(T Settings::*field)
    {
        std::size_t index = 0;
        std::size_t found = settingCount;
        forEachSetting([&](const auto &setting) {
            if constexpr (std::is_same_v<decltype(setting.field), T Settings::*>) {
                if (setting.field == field)
                    found = index;
            }
            ++index;
        });
        return found;
    }

    // Settings not held keep the values of Settings{}, so that equal patches compare equal.
    Settings values;
    std::bitset<settingCount> held;
};

// Takes a patch over to the window: sets the settings it holds and leaves the others. Setting a
// value must run none of the window's handlers; setting the position moves the window at once.
using ApplySettingsPatch = std::function<void(const SettingsPatch &)>;

// The pieces of the text between the occurrences of the separator, empty pieces included:
// "a:b:c" gives a, b, c; "key:" gives key and ""; "" gives one empty piece. Never empty.
// An empty separator occurs nowhere, so the text comes back as the one piece.
QStringList splitText(QStringView separator, QStringView text);

// True exactly for "1".
bool textIsOne(QStringView text);

// One line per setting, in the order of the table: its key, a colon and its value.
QStringList collectSettings(const Settings &settings);

// Applies the lines in order, one patch per line, so a later duplicate wins. A line is a key, a
// colon and a value; the value runs to the next colon or the end. Keys are compared whole and
// case-sensitively; other lines are ignored. The value is read as the setting's kind says.
// Stops at the first failing line, whose exception it passes on; the lines before it stay
// applied, and the failing line applies nothing. Throws ListIndexError (index 1) for a key alone
// without a colon, ConversionError for a whole number that does not convert.
void applySettings(const QStringList &lines, const ApplySettingsPatch &apply);

// The file to read at start, when there is exactly one argument: the argument itself when it is
// a full path (D:\sites\north.cfg, /etc/quorvel/north.cfg), else programDir followed directly
// by it; programDir + "defaultsup.cfg" with none or more. The arguments are those after the
// program's own name. programDir ends with its separator.
QString settingsPathToRead(const QString &programDir, const QStringList &arguments);

// Reads the file at path into the list and applies its lines. A path that is no existing
// file (nothing there, or a directory) loads nothing and reports nothing. Throws what
// StringList::loadFromFile and applySettings throw.
void loadSettings(StringList &list, const QString &path, const ApplySettingsPatch &apply);

// Collects the settings into the list and writes it to programDir + "defaultsup.cfg"
// in the encoding the list found at loading. Throws InOutError when the file cannot be written;
// the previous file then keeps its contents. The window drops this failure without a word.
void saveSettings(StringList &list, const QString &programDir, const Settings &settings);
