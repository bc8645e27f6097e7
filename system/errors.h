#pragma once

#include <QString>
#include <stdexcept>

// The failures that the window's handlers raise and that the event sources catch: a text that
// is no whole number, and a file that cannot be read or written. what() carries the message
// that the error report shows, in UTF-8.
class PlatformError : public std::runtime_error
{
public:
    explicit PlatformError(const QString &message);
    QString message() const;
};

class ConversionError : public PlatformError
{
public:
    using PlatformError::PlatformError;
};

class InOutError : public PlatformError
{
public:
    using PlatformError::PlatformError;
};

// A file's bytes that are not valid text in the encoding its byte-order mark announces.
class EncodingError : public PlatformError
{
public:
    using PlatformError::PlatformError;
};

// Reading from an ordered list past its end.
class ListIndexError : public PlatformError
{
public:
    explicit ListIndexError(qsizetype index);
};

// A file's path as failure messages name it: whole, in the system's notation.
QString displayPath(const QString &path);
// A file that cannot be written, named by its displayed path, and the reason.
[[noreturn]] void throwWriteError(const QString &path, const QString &reason);

// The text the error report shows for a message: the message followed by a full stop, unless it
// already ends in a full stop or in a character that comes before it in code order (a space,
// "!", ")", ",", "-").
QString errorReportText(const QString &message);
