#pragma once

#include "returns_ui/editors/MainSheetDialog.h"

// The 0608 return's main-sheet editor: the header, pages 01 and 02 of an
// ordinary return, page 12 of a self-revision.
namespace returns_ui
{

class TM0608_A_Dlg : public TMainSheetDialog
{
    Q_OBJECT
public:
    TM0608_A_Dlg(QWidget* owner, returns::TDokumentumok& docs, const QString& pdfFileName);

    static TASheetEngine::TRules Rules();

protected:
    QStringList ListingTemplates() const override { return {QStringLiteral("LC_0608A_02")}; }
    QString ListingRules() const override { return QStringLiteral("LC_0608Sum"); }
    QStringList ListingPrefixes() const override { return {QStringLiteral("0C")}; }
    bool ListingPage(int page) const override { return page == 2; }
    QString RecalculationQuestion() const override;
};

} // namespace returns_ui
