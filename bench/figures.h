/*
 * Formats figures for the benchmarks' output: counts with commas between thousands, and whether a
 * target was met.
 */
#pragma once

#include <QtGlobal>
#include <string>

// 12345678 -> "12,345,678"
inline std::string grouped(quint64 value)
{
    std::string digits = std::to_string(value);
    // Works from the right, so the positions still to come stay valid; up to three digits stay as
    // they are.
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), 1, ',');
    return digits;
}

inline const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}
