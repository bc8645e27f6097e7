#pragma once

#include <ostream>
#include <QString>

// Lets failing expectations show texts as texts rather than as arrays of code units.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
