#pragma once

#include "display/model/linestore.h"

#include <ostream>

// Lets failing expectations show a place in the text as (line, column).
inline void PrintTo(const TextPosition &at, std::ostream *out)
{
    *out << '(' << at.line << ", " << at.column << ')';
}
