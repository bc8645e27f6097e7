#pragma once

class QFile;
class QString;

// How the string list opens its file while other programs may be at it. On Windows the file is
// opened with share modes: while it is read, other programs may read it too but not write it;
// while it is written, nobody else may open it. A program that already holds it otherwise makes
// the open fail with the system's reason (a sharing violation). Linux has no mandatory share
// modes: there the file opens as any file does, whoever else holds it.

// Opens the existing file named by `file` for reading. Returns false, with the system's reason
// in `reason`, when it cannot.
bool openForReading(QFile &file, QString &reason);

// Opens the existing file named by `file` for writing, emptied. Returns false, with the system's
// reason in `reason`, when it cannot; the file is then untouched.
bool openForRewriting(QFile &file, QString &reason);
