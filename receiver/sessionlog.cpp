#include "sessionlog.h"

QString logFileName(const QDateTime &start)
{
    return QLatin1String("quorvellog_") + start.toString(u"yyyy-MM-dd_HH-mm-ss") +
           QLatin1String(".txt");
}
