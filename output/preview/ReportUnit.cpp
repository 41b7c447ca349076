/*
 * Holds a set of print settings and lets the user change them in TPreviewPrintForm. Execute copies
 * the settings into the dialog's fields, limits its widgets by Options, and copies the fields back
 * only when the dialog is accepted, so a cancel leaves the settings untouched.
 */
#include "output/preview/ReportUnit.h"

#include "output/preview/ModalRunner.h"
#include "output/print/Printers2.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace output
{

TTalvexPrintSetup::TTalvexPrintSetup()
{
    Margins.Left = Margins.Top = Margins.Right = Margins.Bottom = 10;
}

void TTalvexPrintSetup::SetPrinterIndex(int value)
{
    const QList<TPrinterEntry> printers = CurrentPrinterProvider().Printers();
    // With no default marked, value stays -1 and the name becomes empty, which the dialog takes as
    // a request for the default.
    if (value < 0 || value >= printers.size()) {
        value = -1;
        for (int i = 0; i < printers.size() && value < 0; ++i)
            if (printers.at(i).IsDefault) value = i;
    }
    PrinterName = value >= 0 ? printers.at(value).Name : QString();
}

bool TTalvexPrintSetup::Execute(QWidget* parent)
{
    TPreviewPrintForm dialog(parent);
    dialog.Margins = Margins;
    dialog.PrinterName = PrinterName;
    dialog.Copies = Copies;
    dialog.PrintRange = PrintRange;
    dialog.SelectedPages = SelectedPages;
    dialog.PaperWidth = PaperWidth;
    dialog.PaperHeight = PaperHeight;
    dialog.Prepare();
    // The widgets are limited after Prepare. showEvent runs Prepare once more, but that keeps
    // these states, because RangeClick respects a disabled OldalakRB.
    if (!(Options & tpsoAllowSetRange)) {
        dialog.AktualisRB->setEnabled(false);
        dialog.OldalakRB->setEnabled(false);
        dialog.PagesEdit->setEnabled(false);
    }
    dialog.PeldanyEdit->setEnabled(Options & tpsoAllowSetCopies);
    dialog.AC_Margins->setEnabled(Options & tpsoAllowSetMargins);
    dialog.PrinterCombo->setEnabled(Options & tpsoAllowSelectPrinter);
    if (RunModal(dialog) != QDialog::Accepted) return false;
    Margins = dialog.Margins;
    PrinterName = dialog.PrinterName;
    Copies = dialog.Copies;
    PrintRange = dialog.PrintRange;
    SelectedPages = dialog.SelectedPages;
    PaperWidth = dialog.PaperWidth;
    PaperHeight = dialog.PaperHeight;
    return true;
}

} // namespace output
