#pragma once

#include "stringlist.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// What the settings are read from at close and applied to at start: the window's outer
// top-left corner and its option controls. Setting a value must run none of the window's
// handlers; setting the position moves the window at once.
class SettingsTarget
{
public:
    virtual ~SettingsTarget() = default;

    virtual int top() const = 0;
    virtual int left() const = 0;
    virtual void setTop(int top) = 0;
    virtual void setLeft(int left) = 0;
    virtual QString localPortText() const = 0;
    virtual void setLocalPortText(const QString &text) = 0;
    virtual QString autoclearLinesText() const = 0;
    virtual void setAutoclearLinesText(const QString &text) = 0;
    virtual bool autoclearChecked() const = 0;
    virtual void setAutoclearChecked(bool checked) = 0;
    virtual bool saveChecked() const = 0;
    virtual void setSaveChecked(bool checked) = 0;
    virtual bool addLfChecked() const = 0;
    virtual void setAddLfChecked(bool checked) = 0;
};

// The pieces of the text between the occurrences of the separator, empty pieces included:
// "a:b:c" gives a, b, c; "key:" gives key and ""; "" gives one empty piece. Never empty.
// An empty separator occurs nowhere, so the text comes back as the one piece.
QStringList splitText(QStringView separator, QStringView text);

// True exactly for "1".
bool textIsOne(QStringView text);

// The seven lines that describe the target's current state, in the order the file keeps:
// toppos, leftpos, localport, autoclearlines, autoclear, savedata, add_lf.
QStringList collectSettings(const SettingsTarget &target);

// Applies the lines in order, so a later duplicate wins. A line is a key, a colon and a value;
// the value runs to the next colon or the end. Keys are compared whole and case-sensitively;
// other lines are ignored. A check box is checked exactly by "1"; "toppos" and "leftpos" go
// through toWholeNumber. Stops at the first failing line, whose exception it passes on; the
// lines before it stay applied, and a failing position line leaves the position as it was.
// Throws ListIndexError (index 1) for a key alone without a colon, ConversionError for a
// position that is no whole number.
void applySettings(const QStringList &lines, SettingsTarget &target);

// The file to read at start: programDir followed directly by the argument when there is exactly
// one, whatever it holds; programDir + "defaultsup.cfg" otherwise. The arguments are those after
// the program's own name. programDir ends with its separator.
QString settingsPathToRead(const QString &programDir, const QStringList &arguments);

// Reads the file at path into the list and applies it to the target. A path that is no existing
// file (nothing there, or a directory) loads nothing and reports nothing. Throws what
// StringList::loadFromFile and applySettings throw.
void loadSettings(StringList &list, const QString &path, SettingsTarget &target);

// Collects the target's settings into the list and writes it to programDir + "defaultsup.cfg"
// in the encoding the list found at loading. Throws InOutError when the file cannot be written;
// the previous file then keeps its contents. The window drops this failure without a word.
void saveSettings(StringList &list, const QString &programDir, const SettingsTarget &target);
