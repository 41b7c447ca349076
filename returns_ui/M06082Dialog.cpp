/*
 * Fits the shared sheet dialog to one form by passing its specification and field codes, then
 * builds the header before the pages.
 */
#include "returns_ui/M06082Dialog.h"

namespace returns_ui
{

TM06082Dlg::TM06082Dlg(QWidget* owner, TDokumentum& doc, TDokumentumok& docs, const QString& pdfFileName)
    : TMSheetDialog(owner, Spec06082(),
                    {QStringLiteral("0A0001C016A"), QStringLiteral("0A0001C017A"), QStringLiteral("0A0001C018A"),
                   QStringLiteral("0A0001C019A"), QStringLiteral("H"), 2006},
                    doc, docs, pdfFileName)
{
    BuildHeader();
    BuildPagesAndOpen();
}

} // namespace returns_ui
