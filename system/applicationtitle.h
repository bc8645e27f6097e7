#pragma once

#include <QString>

// The application's title, as the task bar and the error report show it: the executable's file
// name without its folder, cut before its first dot, every character after the first in lower
// case ("QUORVEL.EXE" gives "Quorvel", "my.tool.exe" gives "my").
QString applicationTitle(const QString &executablePath);
