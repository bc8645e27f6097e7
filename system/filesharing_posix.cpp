/*
 * Opens through QFile alone; ExistingOnly keeps a rewrite from creating a missing file, while
 * WriteOnly empties an existing one.
 */
#include "filesharing.h"

#include <QFile>

bool openForReading(QFile &file, QString &reason)
{
    if (file.open(QIODevice::ReadOnly))
        return true;
    reason = file.errorString();
    return false;
}

bool openForRewriting(QFile &file, QString &reason)
{
    if (file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly))
        return true;
    reason = file.errorString();
    return false;
}
