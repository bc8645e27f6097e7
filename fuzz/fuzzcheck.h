#pragma once

#include <cstdio>
#include <cstdlib>

// A harness reports what it found on standard error and aborts: libFuzzer takes the abort as a
// finding and keeps the input that caused it.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

inline void check(bool condition, const char *what)
{
    if (!condition)
        fail(what);
}
