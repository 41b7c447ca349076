#pragma once

// The stable merge of a sheet's ascending runs, shared by the sort of a
// sheet's lines (strings compared as the sheet's Sort does) and the working
// field list's hand-over (lines compared by a packed key first).

#include <algorithm>
#include <vector>

namespace returns
{

// Sorts order[from, to) (positions of lines, ascending on entry) by the lines
// they point at, stably: a natural merge sort. compare(a, b) compares the
// lines at positions a and b (<0, 0, >0). A sheet is mostly made of ascending
// runs (filled row by row), so the runs are found in one walk and merged;
// ascending lines cost one comparison each. The lines from..ascendingUpTo are
// known to be in order. Merging takes the left line of equal ones first, so
// equal lines keep their order. False when nothing moves.
template <class TCompare>
bool MergeSheetRuns(std::vector<int>& order, int from, int to, int ascendingUpTo, const TCompare& compare)
{
    thread_local std::vector<int> runs, merged;
    const auto at = [&order](int i) { return order[static_cast<size_t>(i)]; };
    runs.clear();
    runs.push_back(from);
    for (int i = std::max(ascendingUpTo, from + 1); i < to; ++i)
        if (compare(at(i - 1), at(i)) > 0) runs.push_back(i);
    if (runs.size() < 2) return false;
    runs.push_back(to);
    merged.resize(order.size());
    while (runs.size() > 2) {
        size_t kept = 0;
        size_t r = 0;
        for (; r + 2 < runs.size(); r += 2) {
            int a = runs[r], b = runs[r + 1];
            const int aEnd = b;
            int bEnd = runs[r + 2];
            int w = a;
            // The lines of the left run not above the right run's first stay
            // where they are, and so do those of the right run not below the
            // left run's last (found by binary search): a sheet with a few
            // lines out of place merges only around them.
            const int bFirst = at(b);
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
            const int aLast = at(aEnd - 1);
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
    return true;
}

} // namespace returns
