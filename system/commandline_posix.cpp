/*
 * Decodes the arguments after argv[0] as local text; the start command and drive questions get
 * fixed answers.
 */
#include "commandline.h"

QStringList commandLineArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

StartShow startShowCommand()
{
    return StartShow::Normal;
}

std::optional<QString> driveRelativePath(const QString &)
{
    return std::nullopt;
}
