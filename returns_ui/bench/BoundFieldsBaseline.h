#pragma once

// The baseline of the sheet editors' benchmarks: each field bound to a cell
// of the opened editor read and written back once, then the sheet replaced,
// as the store does.
#include "returns/FieldSheet.h"
#include "returns_ui/editors/GridPageEngine.h"

#include <QStringList>

#include <benchmark/benchmark.h>

namespace returns_ui_bench
{

inline QStringList BoundFieldCodes(const returns_ui::TGridPageEngine& engine)
{
    QStringList codes;
    for (const returns_ui::TCellGrid* g : engine.AllGrids())
        for (int r = 1; r < g->RowCount(); ++r)
            for (int c = 1; c < g->ColCount(); ++c) {
                const QString code = g->GetCell(c, r).FieldCode;
                if (!code.isEmpty()) codes << code;
            }
    return codes;
}

// Each of codes read and written back once, then the sheet replaced.
inline void RewriteFields(benchmark::State& state, const QStringList& codes, platform::TStringList& sheet)
{
    state.counters["fields"] = codes.size();
    for (auto _ : state) {
        returns::TFieldSheet work(sheet);
        for (const QString& code : codes) {
            const QString v = work.ValueOf(code);
            work.Set(code, v);
        }
        work.Store(sheet);
    }
}

inline void RewriteBoundFields(benchmark::State& state, const returns_ui::TGridPageEngine& engine,
                               platform::TStringList& sheet)
{
    RewriteFields(state, BoundFieldCodes(engine), sheet);
}

} // namespace returns_ui_bench
