#pragma once

// Shared by the sheet-editor tests: scripted answers to the questions and the
// cell bound to a field code.

#include "library/CommonMessages.h"
#include "output/SpreadSheet.h"
#include "returns_ui/MezokodKereses.h"

#include <QPoint>
#include <QString>
#include <QTimer>

#include <functional>

struct TSinkScope
{
    library::TScriptedMessageSink sink;
    TSinkScope() { library::SetMessageSink(&sink); }
    ~TSinkScope() { library::SetMessageSink(nullptr); }
};

// Column and row of the cell bound to code, (-1, -1) when none is.
inline QPoint findCode(const output::TSpreadSheet& grid, const QString& code)
{
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            if (grid.GetCell(c, r).FieldCode == code) return QPoint(c, r);
    return QPoint(-1, -1);
}

// What the field-code search was opened with by trigger; Shown is false when
// no search window came up.
struct TSearchSeen
{
    bool Shown = false;
    int Kind = 0;
    int Which = 0;
    const returns::TDokumentum* Document = nullptr;
};

inline TSearchSeen fieldCodeSearchOf(const std::function<void()>& trigger)
{
    TSearchSeen seen;
    QTimer::singleShot(0, [&seen] {
        if (returns_ui::TMezokodKeresesForm* form = returns_ui::MezokodKeresesForm) {
            seen = {form->isVisible(), form->Kind, form->Which, form->Document};
            form->reject();
        }
    });
    trigger();
    return seen;
}
