#pragma once

#include "returns_ui/editors/MSheetDialog.h"

// The 06082 person-sheet editor: one employee's 06082M sheet (the 2006 monthly return), the
// header on the first tab and pages 03 to 11 as grids, pages 06-1 to 11 with
// one grid per page instance.
namespace returns_ui
{

class TM06082Dlg : public TMSheetDialog
{
    Q_OBJECT
public:
    TM06082Dlg(QWidget* owner, TDokumentum& doc, TDokumentumok& docs, const QString& pdfFileName);
};

} // namespace returns_ui
