#pragma once

#include "stringlist.h"

#include <functional>
#include <optional>
#include <QString>
#include <QStringList>
#include <QStringView>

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

// Some of the settings: those a line of the file sets. A field left empty is not set.
struct SettingsPatch
{
    std::optional<int> top;
    std::optional<int> left;
    std::optional<QString> localPort;
    std::optional<QString> autoclearLines;
    std::optional<bool> autoclear;
    std::optional<bool> save;
    std::optional<bool> addLf;

    friend bool operator==(const SettingsPatch &, const SettingsPatch &) = default;

    // Sets in the target, whole settings or another patch, the fields this patch holds.
    template <typename Target> void applyTo(Target &target) const
    {
        if (top)
            target.top = *top;
        if (left)
            target.left = *left;
        if (localPort)
            target.localPort = *localPort;
        if (autoclearLines)
            target.autoclearLines = *autoclearLines;
        if (autoclear)
            target.autoclear = *autoclear;
        if (save)
            target.save = *save;
        if (addLf)
            target.addLf = *addLf;
    }
};

// Takes a patch over to the window: sets the fields it holds and leaves the others. Setting a
// value must run none of the window's handlers; setting the position moves the window at once.
using ApplySettingsPatch = std::function<void(const SettingsPatch &)>;

// The pieces of the text between the occurrences of the separator, empty pieces included:
// "a:b:c" gives a, b, c; "key:" gives key and ""; "" gives one empty piece. Never empty.
// An empty separator occurs nowhere, so the text comes back as the one piece.
QStringList splitText(QStringView separator, QStringView text);

// True exactly for "1".
bool textIsOne(QStringView text);

// The seven lines that describe the settings, in the order the file keeps: toppos, leftpos,
// localport, autoclearlines, autoclear, savedata, add_lf.
QStringList collectSettings(const Settings &settings);

// Applies the lines in order, one patch per line, so a later duplicate wins. A line is a key, a
// colon and a value; the value runs to the next colon or the end. Keys are compared whole and
// case-sensitively; other lines are ignored. A check box is checked exactly by "1"; "toppos" and
// "leftpos" go through toWholeNumber. Stops at the first failing line, whose exception it passes
// on; the lines before it stay applied, and a failing position line leaves the position as it was.
// Throws ListIndexError (index 1) for a key alone without a colon, ConversionError for a
// position that is no whole number.
void applySettings(const QStringList &lines, const ApplySettingsPatch &apply);

// The file to read at start: programDir followed directly by the argument when there is exactly
// one, whatever it holds; programDir + "defaultsup.cfg" otherwise. The arguments are those after
// the program's own name. programDir ends with its separator.
QString settingsPathToRead(const QString &programDir, const QStringList &arguments);

// Reads the file at path into the list and applies its lines. A path that is no existing
// file (nothing there, or a directory) loads nothing and reports nothing. Throws what
// StringList::loadFromFile and applySettings throw.
void loadSettings(StringList &list, const QString &path, const ApplySettingsPatch &apply);

// Collects the settings into the list and writes it to programDir + "defaultsup.cfg"
// in the encoding the list found at loading. Throws InOutError when the file cannot be written;
// the previous file then keeps its contents. The window drops this failure without a word.
void saveSettings(StringList &list, const QString &programDir, const Settings &settings);
