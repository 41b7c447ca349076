#pragma once

#include "returns_ui/editors/MainSheetDialog.h"

// The 06082 return's main-sheet editor: the header with the balance-sheet
// date, pages 01-01 to 02-02 of an ordinary return, 12 and 13 of a
// self-revision.
namespace returns_ui
{

class TM06082_A_Dlg : public TMainSheetDialog
{
    Q_OBJECT
public:
    TM06082_A_Dlg(QWidget* owner, returns::TDokumentumok& docs, const QString& pdfFileName);

    static TASheetEngine::TRules Rules();

protected:
    QStringList ListingTemplates() const override
    {
        return {QStringLiteral("LC_06082A_02_1"), QStringLiteral("LC_06082A_02_2")};
    }
    QString ListingRules() const override { return QStringLiteral("LC_06082Sum"); }
    QStringList ListingPrefixes() const override { return {QStringLiteral("0D"), QStringLiteral("0E")}; }
    bool ListingHighlight() const override { return false; }
    bool ListingPage(int page) const override { return page == 3 || page == 4; }
    QString RecalculationQuestion() const override;
};

} // namespace returns_ui
