#pragma once

#include <algorithm>
#include <QtGlobal>
#include <utility>

// How many elements two sequences share at their start, and then at their end beyond it; at
// least `keep` elements of the shorter one are left to neither.
template <typename Sequence>
std::pair<qsizetype, qsizetype> sharedEnds(const Sequence &before, const Sequence &after,
                                           qsizetype keep = 0)
{
    const qsizetype shorter = qsizetype(std::min(before.size(), after.size()));
    const qsizetype most = std::max<qsizetype>(0, shorter - keep);
    const auto begin = before.begin();
    const qsizetype head = std::mismatch(begin, begin + most, after.begin()).first - begin;
    const auto end = before.rbegin();
    const qsizetype tail = std::mismatch(end, end + (most - head), after.rbegin()).first - end;
    return {head, tail};
}
