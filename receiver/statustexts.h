#pragma once

#include <QString>

// The texts with which the window reports the listening endpoint's state and the save target.
// The missing blank in stoppedText ("Port 514closed") is the established form.
namespace StatusText {

inline QString open(const QString &port)
{
    return QLatin1String("Port ") + port + QLatin1String(" Open");
}
inline QString sessionClosed(const QString &port)
{
    return QLatin1String("Port ") + port + QLatin1String(" # Closed");
}
inline QString error(const QString &port)
{
    return QLatin1String("Port ") + port + QLatin1String(" # ERROR");
}
inline QString stopped(const QString &port)
{
    return QLatin1String("Port ") + port + QLatin1String("closed");
}
inline QString saveTarget(const QString &logFileName)
{
    return QLatin1String("save to: ") + logFileName;
}

} // namespace StatusText
