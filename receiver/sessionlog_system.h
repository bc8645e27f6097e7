#pragma once

#include "sessionlog.h"

#include <QByteArray>
#include <QString>

// What appending to the session log file asks of the system; each system has its own file
// (sessionlog_posix.cpp, sessionlog_win.cpp).

// appendLine for a path of any length: appends the text and CR LF to the regular file at the
// path, given in the system's form beside the form shown in errors, creating it when it is
// missing, and closes it again. Throws InOutError as appendLine does.
#ifdef Q_OS_WIN
void appendToFile(const QString &path, const QString &systemPath, LineText text);
#else
void appendToFile(const QString &path, const QByteArray &systemPath, LineText text);
#endif
