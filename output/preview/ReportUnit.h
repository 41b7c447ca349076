#pragma once

#include "output/UsefulTypesUnit.h"
#include "output/preview/PreviewPrintFUnit.h"

#include <QString>

class QWidget;

namespace output
{

enum TTalvexPrintSetupOption
{
    tpsoAllowSetRange = 1,
    tpsoAllowSetCopies = 2,
    tpsoAllowSetMargins = 4,
    tpsoAllowSelectPrinter = 8,
};

// Carries the print settings between a page builder, the preview and the print dialog.
class TTalvexPrintSetup
{
public:
    TTalvexPrintSetup();

    QString PrinterName;
    TPrintRange PrintRange = TPrintRange::prAllPages;
    QString SelectedPages;
    unsigned Options = tpsoAllowSetRange | tpsoAllowSetCopies | tpsoAllowSetMargins | tpsoAllowSelectPrinter;
    int Copies = 1;
    TMargins Margins;
    int PaperWidth = 210, PaperHeight = 297;

    // Outside the printer list the default printer is taken.
    void SetPrinterIndex(int value);
    // Runs the print dialog; true and the dialog's values when confirmed.
    bool Execute(QWidget* parent = nullptr);
};

} // namespace output
