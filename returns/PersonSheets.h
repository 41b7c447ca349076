#pragma once

#include "returns/LocalTypes.h"

#include <algorithm>
#include <climits>

namespace returns
{

// Calls visit(index, document, sheet) for every person document in order,
// sheet being its list 0 (nullptr when it has none). visit may change the
// lines of the sheet it is given, but no document nor any other sheet.
//
// A large return's documents, sheets and lines lie all over the heap, and a
// walk over them waits for the memory far more than it computes: the
// documents and sheets of a batch of persons are looked up together, so
// their loads overlap, and while one person is visited the line table of the
// person after the next and the first aheadLines lines of the next person
// are asked for. With aheadLines 0 nothing of the persons' sheets is asked
// for ahead, not even their line tables (the documents still are): for walks
// over lines that lie one after another, which the memory brings in order.
template <class F>
void ForEachPersonSheet(const TDokumentumok& docs, F&& visit, int aheadLines = INT_MAX)
{
    constexpr int batch = 16;
    TDokumentum* documents[batch];
    TStringList* sheets[batch];
    const auto askTable = [](const TStringList* sheet) {
        if (!sheet || sheet->Count() == 0) return;
        const char* last = reinterpret_cast<const char*>(&sheet->StringRef(sheet->Count() - 1));
        for (const char* at = reinterpret_cast<const char*>(&sheet->StringRef(0)); at <= last; at += 64)
            __builtin_prefetch(at);
    };
    const auto askLines = [aheadLines](const TStringList* sheet) {
        if (!sheet) return;
        const int n = std::min(sheet->Count(), aheadLines);
        for (int l = 0; l < n; ++l) __builtin_prefetch(sheet->StringRef(l).constData());
    };
    const int count = docs.Count();
    for (int first = 0; first < count; first += batch) {
        const int n = std::min(batch, count - first);
        for (int b = 0; b < n; ++b) documents[b] = docs.Items(first + b);
        // The documents of the next batch are on their way while this one is visited.
        for (int b = first + batch; b < std::min(first + 2 * batch, count); ++b) __builtin_prefetch(docs.Items(b));
        for (int b = 0; b < n; ++b) sheets[b] = documents[b]->Items(0);
        if (aheadLines > 0) askTable(sheets[0]);
        if (aheadLines > 0 && n > 1) askTable(sheets[1]);
        askLines(sheets[0]);
        for (int b = 0; b < n; ++b) {
            if (aheadLines > 0 && b + 2 < n) askTable(sheets[b + 2]);
            if (b + 1 < n) askLines(sheets[b + 1]);
            visit(first + b, *documents[b], sheets[b]);
        }
    }
}

} // namespace returns
