#pragma once

#include "returns_ui/editors/MainSheetDialog.h"

// The 0708 return's main-sheet editor: the header with the correction,
// self-revision and repeat boxes and the due date, pages 01-01 to 02-04 of
// an ordinary return, 03-01 to 03-05 of a self-revision.
namespace returns_ui
{

class TM0708_A_Dlg : public TMainSheetDialog
{
    Q_OBJECT
public:
    TM0708_A_Dlg(QWidget* owner, returns::TDokumentumok& docs, const QString& pdfFileName);

    static TASheetEngine::TRules Rules();

protected:
    QStringList ListingTemplates() const override;
    QString ListingRules() const override { return QStringLiteral("LC_0708Sum"); }
    QStringList ListingPrefixes() const override;
    bool ListingPage(int page) const override { return page >= 3 && page <= 6; }
    QString RecalculationQuestion() const override;
    bool StoreChecks() override;
    void ListingSetup(TComponentsListing& listing) const override;
    void ShowListing(const TComponentsListing& listing) override;
};

} // namespace returns_ui
