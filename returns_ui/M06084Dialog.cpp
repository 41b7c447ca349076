/*
 * Hands the common sheet dialog a form specification and four header codes of its own, then
 * completes the header first and the pages second.
 */
#include "returns_ui/M06084Dialog.h"

namespace returns_ui
{

TM06084Dlg::TM06084Dlg(QWidget* owner, TDokumentum& doc, TDokumentumok& docs, const QString& pdfFileName)
    : TMSheetDialog(owner, Spec06084(),
                    {QStringLiteral("0A0001D001A"), QStringLiteral("0A0001D002A"), QStringLiteral("0A0001D003A"),
                   QStringLiteral("0A0001D004A"), QStringLiteral("H"), 2006},
                    doc, docs, pdfFileName)
{
    BuildHeader();
    BuildPagesAndOpen();
}

} // namespace returns_ui
