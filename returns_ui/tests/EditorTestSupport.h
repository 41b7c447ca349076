#pragma once

// Shared by the sheet-editor tests: scripted answers to the questions and the
// cell bound to a field code.

#include "library/CommonMessages.h"
#include "output/SpreadSheet.h"

#include <QPoint>
#include <QString>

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
