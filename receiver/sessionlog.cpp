#include "sessionlog.h"

#include "errors.h"
#include "sessionlog_system.h"

namespace {

// The longest path the file routines that the log file was first written with would take.
constexpr qsizetype MaxPathLength = 259;

} // namespace

QString logFileName(const QDateTime &start)
{
    return QLatin1String("quorvellog_") + start.toString(u"yyyy-MM-dd_HH-mm-ss") +
           QLatin1String(".txt");
}

void appendLine(const QString &path, QByteArrayView text)
{
    if (path.size() > MaxPathLength)
        throwWriteError(path,
                        QStringLiteral("the path is longer than %1 characters").arg(MaxPathLength));
    appendToFile(path, text);
}
