#include "errors.h"

#include <QDir>
#include <QFileInfo>

namespace {

// what() is a C string, which would end the message at a zero character taken from a file or a
// field; such a character is shown as its control picture instead, so the message stays whole.
std::string keptWhole(QString message)
{
    return message.replace(QChar(u'\0'), QChar(u'\u2400')).toStdString();
}

} // namespace

PlatformError::PlatformError(const QString &message) : std::runtime_error(keptWhole(message)) {}

QString PlatformError::message() const
{
    return QString::fromUtf8(what());
}

ListIndexError::ListIndexError(qsizetype index)
    : PlatformError(QStringLiteral("List index out of bounds (%1)").arg(index))
{
}

QString errorReportText(const QString &message)
{
    if (!message.isEmpty() && message.back() <= u'.')
        return message;
    return message + u'.';
}

QString displayPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

void throwWriteError(const QString &path, const QString &reason)
{
    throw InOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(displayPath(path), reason));
}
