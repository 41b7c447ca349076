#pragma once

// The stable merge of a sheet's ascending runs, shared by the sort of a
// sheet's lines (strings compared as the sheet's Sort does) and the working
// field list's hand-over (lines compared by a packed key first).

#include <algorithm>
#include <vector>

namespace returns
{

namespace detail
{

// Merges the ascending runs of order[from, to) pairwise until one is left
// (runs: their starts, then to). Merging takes the left element of equal ones
// first, so equal elements keep their order.
template <class T, class TCompare>
void MergeRunsPairwise(std::vector<T>& order, std::vector<int>& runs, int from, int to, const TCompare& compare)
{
    thread_local std::vector<T> merged;
    const auto at = [&order](int i) -> const T& { return order[static_cast<size_t>(i)]; };
    merged.resize(order.size());
    while (runs.size() > 2) {
        size_t kept = 0;
        size_t r = 0;
        for (; r + 2 < runs.size(); r += 2) {
            int a = runs[r], b = runs[r + 1];
            const int aEnd = b;
            int bEnd = runs[r + 2];
            int w = a;
            // The elements of the left run not above the right run's first
            // stay where they are, and so do those of the right run not below
            // the left run's last (found by binary search): a sheet with a few
            // lines out of place merges only around them.
            const T& bFirst = at(b);
            for (int lo = a, hi = aEnd; lo < hi;) {
                const int mid = lo + (hi - lo) / 2;
                if (compare(at(mid), bFirst) <= 0)
                    lo = a = mid + 1;
                else
                    hi = mid;
            }
            while (w < a) {
                merged[static_cast<size_t>(w)] = at(w);
                ++w;
            }
            const T& aLast = at(aEnd - 1);
            const int rightEnd = bEnd;
            for (int lo = b, hi = bEnd; lo < hi;) {
                const int mid = lo + (hi - lo) / 2;
                if (compare(at(mid), aLast) < 0)
                    lo = mid + 1;
                else
                    hi = bEnd = mid;
            }
            for (int i = bEnd; i < rightEnd; ++i) merged[static_cast<size_t>(i)] = at(i);
            while (a < aEnd && b < bEnd)
                merged[static_cast<size_t>(w++)] = compare(at(b), at(a)) < 0 ? at(b++) : at(a++);
            while (a < aEnd) merged[static_cast<size_t>(w++)] = at(a++);
            while (b < bEnd) merged[static_cast<size_t>(w++)] = at(b++);
            runs[kept++] = runs[r];
        }
        // An odd run at the end stays as it is.
        for (; r + 1 < runs.size(); ++r) {
            for (int i = runs[r]; i < runs[r + 1]; ++i) merged[static_cast<size_t>(i)] = at(i);
            runs[kept++] = runs[r];
        }
        runs[kept++] = to;
        runs.resize(kept);
        std::copy(merged.begin() + from, merged.begin() + to, order.begin() + from);
    }
}

} // namespace detail

// Sorts order[from, to) (elements ascending on entry: positions of lines, or
// entries that carry their line's key) stably: a natural merge sort.
// compare(a, b) compares the lines of elements a and b (<0, 0, >0). A sheet is
// mostly made of ascending runs (filled row by row), so the runs are found in
// one walk and merged; ascending lines cost one comparison each. The elements
// from..ascendingUpTo are known to be in order. Equal lines keep their order.
// False when nothing moves.
//
// A long first run with a short tail (lines appended to a sorted sheet:
// totals, page headers, counts) is common: the tail is sorted among itself and
// each of its elements put into the first run by a binary search, from the
// end, so that only the first run's elements above the tail's least move, and
// each once.
template <class T, class TCompare>
bool MergeSheetRuns(std::vector<T>& order, int from, int to, int ascendingUpTo, const TCompare& compare)
{
    thread_local std::vector<int> runs;
    const auto at = [&order](int i) -> const T& { return order[static_cast<size_t>(i)]; };
    runs.clear();
    runs.push_back(from);
    for (int i = std::max(ascendingUpTo, from + 1); i < to; ++i)
        if (compare(at(i - 1), at(i)) > 0) runs.push_back(i);
    if (runs.size() < 2) return false;
    runs.push_back(to);
    const int firstEnd = runs[1];
    if ((to - firstEnd) * 16 > to - from) {
        detail::MergeRunsPairwise(order, runs, from, to, compare);
        return true;
    }
    runs.erase(runs.begin());
    detail::MergeRunsPairwise(order, runs, firstEnd, to, compare);
    thread_local std::vector<T> tail;
    tail.assign(order.begin() + firstEnd, order.begin() + to);
    // From the last tail element down: it goes after the first run's
    // elements that are not greater, and before the tail elements above it.
    int w = to, kept = firstEnd;
    for (int t = static_cast<int>(tail.size()) - 1; t >= 0; --t) {
        const T& element = tail[static_cast<size_t>(t)];
        int lo = from, hi = kept;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (compare(at(mid), element) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        while (kept > lo) order[static_cast<size_t>(--w)] = at(--kept);
        order[static_cast<size_t>(--w)] = element;
    }
    return true;
}

} // namespace returns
