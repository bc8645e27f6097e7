#pragma once

#include <optional>
#include <QStringList>

// The program's command-line arguments as the user typed them, without the program's own name.
// On Windows they come from the wide command line the system keeps, split as its shell splits
// it: argv holds them in the ANSI code page, where a name outside it turns into question marks
// or into a look-alike by best fit (Łódź.cfg into Lódz.cfg on code page 1252). Elsewhere they
// are argv, decoded as the system's texts are.
QStringList commandLineArguments(int argc, char *argv[]);

// How the program that started this one asked for its window to be shown: on Windows the show
// command of the start (a shortcut's "Run: Minimized" or "Maximized", start /min), which the
// system does not apply by itself to a window Qt shows. Elsewhere there is none.
enum class StartShow { Normal, Maximized, MinimizedWithoutActivation };
StartShow startShowCommand();

// A name that the platform resolves against a drive rather than a folder, as it resolves it: on
// Windows `D:north.cfg` in drive D's current folder, `\north.cfg` at the current drive's root.
// Nothing for any other name, and on systems without drives.
std::optional<QString> driveRelativePath(const QString &name);
