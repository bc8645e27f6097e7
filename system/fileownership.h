#pragma once

#include <QString>

class QFileDevice;

// Gives the new file open on newFile what the existing file at existingPath has of its own:
// owner, group and permission bits, so that the new file can take the existing one's place with
// nothing changed but its contents. Returns false when the system refuses any of it (an ordinary
// user may not give a file away); the new file is then unfit to take that place.
bool takeOverOwnership(QFileDevice &newFile, const QString &existingPath);
