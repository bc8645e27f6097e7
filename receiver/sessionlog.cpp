#include "sessionlog.h"

#include "sessionlog_system.h"
#include "system/errors.h"

#ifdef Q_OS_WIN
#include <QDir>
#else
#include <QFile>
#endif

namespace {

// The longest path the file routines that the log file was first written with would take.
constexpr qsizetype MaxPathLength = 259;

} // namespace

QString logFileName(const QDateTime &start)
{
    return QLatin1String("quorvellog_") + start.toString(u"yyyy-MM-dd_HH-mm-ss") +
           QLatin1String(".txt");
}

LogFile::LogFile(const QString &path)
    : shownPath(path),
#ifdef Q_OS_WIN
      systemPath(QDir::toNativeSeparators(path))
#else
      systemPath(QFile::encodeName(path))
#endif
{
}

void appendLine(const LogFile &file, LineText text)
{
    if (file.shownPath.size() > MaxPathLength)
        throwWriteError(file.shownPath,
                        QStringLiteral("the path is longer than %1 characters").arg(MaxPathLength));
    appendToFile(file.shownPath, file.systemPath, text);
}
