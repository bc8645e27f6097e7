#pragma once

#include "system/stringlist.h"

#include <array>
#include <functional>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <variant>

// What the settings file keeps: the window's outer top-left corner and its option controls.
// The members have no default values, so that GCC warns of an initializer that leaves one out
// (-Wmissing-field-initializers); Settings{} gives 0, "" and false.
struct Settings
{
    int top;
    int left;
    QString localPort;
    QString autoclearLines;
    bool autoclear;
    bool save;
    bool addLf;

    friend bool operator==(const Settings &, const Settings &) = default;
};

// The settings of the file, by name.
enum class SettingId { Top, Left, LocalPort, AutoclearLines, Autoclear, Save, AddLf };

// The field of Settings that holds a setting. The field's type is the setting's kind, which says
// how its value is written and read: an int in decimal, read as a whole number; a QString as it
// is; a bool as "1" or "0", checked exactly by "1".
using SettingField = std::variant<int Settings::*, QString Settings::*, bool Settings::*>;

// A setting as the file keeps it: its name, its key and its field.
struct Setting
{
    SettingId id;
    QStringView key;
    SettingField field;
};

// Every setting, in the order the file keeps them. Reading and writing go by this table.
inline constexpr std::array settingsTable{
    Setting{SettingId::Top, u"toppos", &Settings::top},
    Setting{SettingId::Left, u"leftpos", &Settings::left},
    Setting{SettingId::LocalPort, u"localport", &Settings::localPort},
    Setting{SettingId::AutoclearLines, u"autoclearlines", &Settings::autoclearLines},
    Setting{SettingId::Autoclear, u"autoclear", &Settings::autoclear},
    Setting{SettingId::Save, u"savedata", &Settings::save},
    Setting{SettingId::AddLf, u"add_lf", &Settings::addLf},
};

// Takes a setting a line of the file names over to the window: the settings hold the line's
// value in that setting's field. Setting a value must run none of the window's handlers;
// setting the position moves the window at once.
using ApplySetting = std::function<void(SettingId setting, const Settings &settings)>;

// The pieces of the text between the occurrences of the separator, empty pieces included:
// "a:b:c" gives a, b, c; "key:" gives key and ""; "" gives one empty piece. Never empty.
// An empty separator occurs nowhere, so the text comes back as the one piece.
QStringList splitText(QStringView separator, QStringView text);

// True exactly for "1".
bool textIsOne(QStringView text);

// One line per setting, in the order of the table: its key, a colon and its value.
QStringList collectSettings(const Settings &settings);

// Reads each line that names a setting into that setting's field of the settings and then
// calls apply with the setting, line by line in order, so a later duplicate wins. A line is a
// key, a colon and a value; the value runs to the next colon or the end. Keys are compared whole
// and case-sensitively; other lines are ignored. The value is read as the setting's kind says.
// Stops at the first failing line, whose exception it passes on; the lines before it stay
// applied, and the failing line changes nothing. Throws ListIndexError (index 1) for a key alone
// without a colon, ConversionError for a whole number that does not convert.
void applySettings(const QStringList &lines, Settings &settings, const ApplySetting &apply);

// The file to read at start, when there is exactly one argument: the argument itself when it is
// a full path (D:\sites\north.cfg, /etc/quorvel/north.cfg), else programDir followed directly
// by it; programDir + "defaultsup.cfg" with none or more. The arguments are those after the
// program's own name. programDir ends with its separator.
QString settingsPathToRead(const QString &programDir, const QStringList &arguments);

// Reads the file at path into the list and applies its lines, as applySettings does. A path that
// is no existing file (nothing there, or a directory) loads nothing and reports nothing. Throws
// what StringList::loadFromFile and applySettings throw.
void loadSettings(StringList &list, const QString &path, Settings &settings,
                  const ApplySetting &apply);

// Collects the settings into the list and writes it to programDir + "defaultsup.cfg"
// in the encoding the list found at loading. Throws InOutError when the file cannot be written;
// the previous file then keeps its contents. The window drops this failure without a word.
void saveSettings(StringList &list, const QString &programDir, const Settings &settings);
