/*
 * Maps a kind number to its dialog class, builds that dialog on the stack, runs it modally and
 * returns the result of the run. The two predicates repeat the case labels of the two switches, so
 * a kind added to a switch must be added to its predicate as well. A dialog lives until its run
 * returns, and the documents it refers to must outlive it.
 */
#include "returns_ui/editors/SheetEditors.h"

#include "output/preview/ModalRunner.h"
#include "returns_ui/M06081ADialog.h"
#include "returns_ui/M06081Dialog.h"
#include "returns_ui/M06082ADialog.h"
#include "returns_ui/M06082Dialog.h"
#include "returns_ui/M06084Dialog.h"
#include "returns_ui/M0608ADialog.h"
#include "returns_ui/M0608Dialog.h"
#include "returns_ui/M0658Dialog.h"
#include "returns_ui/M0708Dialog.h"
#include "returns_ui/editors/M0708ADialog.h"
#include "returns_ui/editors/M06084ADialog.h"

namespace returns_ui
{

bool HasPersonSheetEditor(int kind)
{
    // The ranges leave out 4: kinds 3 and 5 pass, while 4 falls to the default of
    // RunPersonSheetEditor and gives 0.
    return (kind >= 1 && kind <= 3) || (kind >= 5 && kind <= 7);
}

bool HasMainSheetEditor(int kind)
{
    // Kind 3 has a person-sheet editor but no main-sheet one.
    return kind == 1 || kind == 2 || kind == 5 || kind == 6 || kind == 7;
}

int RunPersonSheetEditor(QWidget* owner, int kind, returns::TDokumentum& doc, returns::TDokumentumok& docs,
                         const QString& pdfFileName)
{
    switch (kind) {
    case 1: {
        TM0608Dlg dlg(owner, doc, docs, pdfFileName);
        return output::RunModal(dlg);
    }
    case 2: {
        TM06081Dlg dlg(owner, doc, docs, pdfFileName);
        return output::RunModal(dlg);
    }
    case 3: {
        TM0658Dlg dlg(owner, doc);
        return output::RunModal(dlg);
    }
    case 5: {
        TM06082Dlg dlg(owner, doc, docs, pdfFileName);
        return output::RunModal(dlg);
    }
    case 6: {
        TM06084Dlg dlg(owner, doc, docs, pdfFileName);
        return output::RunModal(dlg);
    }
    case 7: {
        TM0708Dlg dlg(owner, doc, docs, pdfFileName);
        return output::RunModal(dlg);
    }
    default:
        return 0;
    }
}

int RunMainSheetEditor(QWidget* owner, int kind, returns::TDokumentumok& docs, const QString& pdfFileName)
{
    switch (kind) {
    case 1: {
        TM0608_A_Dlg dlg(owner, docs, pdfFileName);
        return output::RunModal(dlg);
    }
    case 5: {
        TM06082_A_Dlg dlg(owner, docs, pdfFileName);
        return output::RunModal(dlg);
    }
    case 7: {
        TM0708_A_Dlg dlg(owner, docs, pdfFileName);
        return output::RunModal(dlg);
    }
    case 6: {
        TM06084_A_Dlg dlg(owner, docs, pdfFileName);
        return output::RunModal(dlg);
    }
    case 2: {
        // This dialog takes the main document by reference, so without one the run ends with 0,
        // the same result as for an unknown kind.
        if (!docs.Main()) return 0;
        TM06081ADlg dlg(owner, *docs.Main(), docs, pdfFileName);
        return output::RunModal(dlg);
    }
    default:
        return 0;
    }
}

} // namespace returns_ui
