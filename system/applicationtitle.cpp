/*
 * Cuts and recases the file name; without a dot, left(-1) keeps it whole.
 */
#include "applicationtitle.h"

#include <QFileInfo>

QString applicationTitle(const QString &executablePath)
{
    const QString name = QFileInfo(executablePath).fileName();
    const QString base = name.left(name.indexOf(u'.'));
    return base.left(1) + base.mid(1).toLower();
}
