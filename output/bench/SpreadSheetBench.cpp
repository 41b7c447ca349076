// The spreadsheet grid against a plain QTableView over QStandardItemModel
// holding the same texts: 100,000 rows of 10 mixed cells filled, every display
// text read, 10,000 rows paged through with painting, and a row inserted at
// the top of the full grid.

#include "output/SpreadSheet.h"

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <memory>

using namespace output;

namespace
{

constexpr int kRows = 100000;
constexpr int kCols = 10;
constexpr int kPagedRows = 10000;

// Shown and exposed, so that a repaint really paints.
void exposed(QWidget& widget)
{
    widget.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TSheetCell mixedCell(const TSpreadSheet& sheet, int row, int col)
{
    TSheetCell c = sheet.DefaultCell();
    switch (col % 5) {
    case 0:
        c.CellType = sctString;
        c.Value = QStringLiteral("Munkavállaló %1").arg(row);
        break;
    case 1:
        c.CellType = sctInteger;
        c.Value = row * 37 - 1;
        c.Alignment = library::taRightJustify;
        break;
    case 2:
        c.CellType = sctDouble;
        c.Value = row * 1.25;
        c.Alignment = library::taRightJustify;
        break;
    case 3:
        c.CellType = sctDate;
        c.Value = platform::Variant::FromDate(38000 + row % 3000);
        break;
    default:
        c.CellType = sctCurrency;
        c.Value = platform::Variant::FromCurrencyScaled(qint64(row) * 12345);
        c.Alignment = library::taRightJustify;
        break;
    }
    return c;
}

std::unique_ptr<TSpreadSheet> newSheet()
{
    auto sheet = std::make_unique<TSpreadSheet>();
    sheet->SetFixedCols(0);
    sheet->SetFixedRows(0);
    sheet->SetColCount(kCols);
    sheet->resize(900, 600);
    exposed(*sheet);
    return sheet;
}

// The cells, made once, so that the fill stores them and nothing else (the
// baseline is given its texts the same way).
const std::vector<TSheetCell>& sameCells()
{
    static std::vector<TSheetCell> cells;
    if (cells.empty()) {
        TSpreadSheet sheet;
        cells.reserve(size_t(kRows) * kCols);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                cells.push_back(mixedCell(sheet, r, c));
    }
    return cells;
}

void fillSheet(TSpreadSheet& sheet)
{
    const std::vector<TSheetCell>& cells = sameCells();
    sheet.SetRowCount(kRows);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            sheet.SetCell(c, r, cells[size_t(r) * kCols + size_t(c)]);
    QCoreApplication::processEvents(); // the view hears of the change
}


// The texts the grid shows, made once for the baseline.
const std::vector<QString>& sameTexts()
{
    static std::vector<QString> texts;
    if (texts.empty()) {
        auto sheet = newSheet();
        fillSheet(*sheet);
        texts.reserve(size_t(kRows) * kCols);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                texts.push_back(sheet->GetDisplayText(c, r));
    }
    return texts;
}

struct TBaseline
{
    QStandardItemModel model;
    QTableView view;
    TBaseline()
    {
        view.setModel(&model);
        view.resize(900, 600);
        exposed(view);
    }
};

// The model's fastest fill: built apart from the view, one row at a time, and
// shown when it is whole. Item by item into a model a view is showing costs
// Qt minutes for the same texts, which would flatter the grid.
void fillBaseline(TBaseline& b)
{
    const std::vector<QString>& texts = sameTexts();
    b.view.setModel(nullptr);
    b.model.setColumnCount(kCols);
    QList<QStandardItem*> row;
    for (int r = 0; r < kRows; ++r) {
        row.clear();
        for (int c = 0; c < kCols; ++c)
            row.append(new QStandardItem(texts[size_t(r) * kCols + size_t(c)]));
        b.model.appendRow(row);
    }
    b.view.setModel(&b.model);
    QCoreApplication::processEvents();
}

template <class View> void pageThrough(View& view, QAbstractItemModel& model)
{
    const int step = std::max(1, view.viewport()->height() / std::max(1, view.rowHeight(0)));
    for (int top = 0; top < kPagedRows; top += step) {
        view.scrollTo(model.index(top, 0), QAbstractItemView::PositionAtTop);
        view.viewport()->repaint();
    }
}

void SheetFill(benchmark::State& state)
{
    sameCells();
    for (auto _ : state) {
        state.PauseTiming();
        auto sheet = newSheet();
        state.ResumeTiming();
        fillSheet(*sheet);
        state.PauseTiming();
        sheet.reset();
        state.ResumeTiming();
    }
}

void BaselineFill(benchmark::State& state)
{
    sameTexts();
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<TBaseline>();
        state.ResumeTiming();
        fillBaseline(*b);
        state.PauseTiming();
        b.reset();
        state.ResumeTiming();
    }
}

void SheetDisplayTexts(benchmark::State& state)
{
    auto sheet = newSheet();
    fillSheet(*sheet);
    for (auto _ : state) {
        qint64 n = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                n += sheet->GetDisplayText(c, r).size();
        benchmark::DoNotOptimize(n);
    }
}

void BaselineDisplayTexts(benchmark::State& state)
{
    TBaseline b;
    fillBaseline(b);
    for (auto _ : state) {
        qint64 n = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                n += b.model.data(b.model.index(r, c), Qt::DisplayRole).toString().size();
        benchmark::DoNotOptimize(n);
    }
}

void SheetPaging(benchmark::State& state)
{
    auto sheet = newSheet();
    fillSheet(*sheet);
    for (auto _ : state)
        pageThrough(*sheet, *sheet->Model());
}

void BaselinePaging(benchmark::State& state)
{
    TBaseline b;
    fillBaseline(b);
    for (auto _ : state)
        pageThrough(b.view, b.model);
}

void SheetInsertRowAtTop(benchmark::State& state)
{
    auto sheet = newSheet();
    fillSheet(*sheet);
    for (auto _ : state)
        sheet->InsertRow(0);
}

void BaselineInsertRowAtTop(benchmark::State& state)
{
    TBaseline b;
    fillBaseline(b);
    for (auto _ : state)
        b.model.insertRow(0);
}

BENCHMARK(SheetFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BaselineFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SheetDisplayTexts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BaselineDisplayTexts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SheetPaging)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BaselinePaging)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SheetInsertRowAtTop)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BaselineInsertRowAtTop)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
