/*
 * Exceptions whose message is kept as UTF-8 in std::runtime_error and decoded again by message().
 */
#include "errors.h"

PlatformError::PlatformError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString PlatformError::message() const
{
    return QString::fromUtf8(what());
}

ListIndexError::ListIndexError(qsizetype index)
    : PlatformError(QStringLiteral("List index out of bounds (%1)").arg(index))
{
}
