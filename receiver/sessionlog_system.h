#pragma once

#include <QByteArrayView>
#include <QString>

// What appending to the session log file asks of the system; each system has its own file
// (sessionlog_posix.cpp, sessionlog_win.cpp).

// appendLine for a path of any length: appends the text and CR LF to the regular file at the
// path, creating it when it is missing, and closes it again. Throws InOutError as appendLine does.
void appendToFile(const QString &path, QByteArrayView text);
