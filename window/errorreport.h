#pragma once

#include <QString>

// The application's general error report: the one place where the window's handlers report an
// exception that leaves them. It shows a modal message box with the critical icon and a single
// OK button, captioned with the application title of the running executable, and returns when
// the user closes it; the program goes on afterwards.

void showErrorReport(const QString &message);
