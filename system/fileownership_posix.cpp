#include "fileownership.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

bool takeOverOwnership(QFileDevice &newFile, const QString &existingPath)
{
    struct stat existing = {};
    struct stat created = {};
    const int handle = newFile.handle();
    if (::stat(QFile::encodeName(existingPath).constData(), &existing) != 0 ||
        ::fstat(handle, &created) != 0)
        return false;
    if ((created.st_uid != existing.st_uid || created.st_gid != existing.st_gid) &&
        ::fchown(handle, existing.st_uid, existing.st_gid) != 0)
        return false;
    // After the owner, since giving a file away clears its set-user and set-group bits.
    return ::fchmod(handle, existing.st_mode & 07777) == 0;
}
