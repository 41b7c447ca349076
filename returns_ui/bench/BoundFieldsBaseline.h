#pragma once

// The baseline of the sheet editors' benchmarks: each field bound to a cell
// of the opened editor read and written back once, then the sheet replaced,
// as the store does. Also the edit the benchmarks of an Enter after typing
// make before each Enter.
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

// An edit before an Enter: the first editable integer cell holding a value
// goes from its value to the value plus one and back, so that every Enter
// finds a changed cell and a total to compute again.
class TInputEdit
{
public:
    explicit TInputEdit(const returns_ui::TGridPageEngine& engine)
    {
        for (returns_ui::TCellGrid* g : engine.AllGrids())
            for (int r = 1; r < g->RowCount() && !m_grid; ++r)
                for (int c = 1; c < g->ColCount() && !m_grid; ++c) {
                    const returns_ui::TSheetCell* cell = g->CellAt(c, r);
                    if (cell->FieldCode.isEmpty() || !cell->Editable || cell->CellType != output::sctInteger ||
                        cell->Value.IsClear() || cell->Value.ToInt64() == 0)
                        continue;
                    m_grid = g;
                    m_col = c;
                    m_row = r;
                    m_value = cell->Value.ToInt64();
                }
    }
    bool Found() const { return m_grid != nullptr; }
    void operator()()
    {
        returns_ui::TSheetCell cell = m_grid->GetCell(m_col, m_row);
        m_raised = !m_raised;
        cell.Value = platform::Variant(static_cast<long long>(m_value + (m_raised ? 1 : 0)));
        m_grid->SetCell(m_col, m_row, cell);
    }

private:
    returns_ui::TCellGrid* m_grid = nullptr;
    int m_col = 0, m_row = 0;
    qint64 m_value = 0;
    bool m_raised = false;
};

} // namespace returns_ui_bench
