#pragma once

#include "returns_ui/editors/MainSheetDialog.h"

#include <functional>

// The 06084 return's main-sheet editor: the header of group E, the month
// tables of pages 01 to 02/C whose totals follow the typing through the
// built-in row formulas, pages 12 and 13 of a self-revision, the
// plausibility check before the store, and a leave that puts back every line
// the editor changed.
namespace returns_ui
{

// The value of a computed cell of the 06084 main sheet: the year column sums
// the months of its row; the month totals of rows 01, 02, 06, 09, 21, 34 and
// the self-revision row 440 sum their rows (01 and 06 through the totals
// below them); any other code is the document's own value.
qint64 ComputeRowFormula(const returns::TFieldSheet& main, const QString& code);

class TM06084_A_Dlg : public TMainSheetDialog
{
    Q_OBJECT
public:
    TM06084_A_Dlg(QWidget* owner, returns::TDokumentumok& docs, const QString& pdfFileName);

    static TASheetEngine::TRules Rules();
    // Text cells: rows 362, 363 and 450 to 474 of sheet G.
    static bool IsTextCell(const QString& code);

    // The check of the return against its person sheets before an ordinary
    // store; tests put their own in place.
    using TPlausibilityCheck = std::function<bool(returns::TDokumentumok&, const QString&)>;
    static TPlausibilityCheck& PlausibilityCheck();

    void AC_StoreExecute() override;

protected:
    QStringList ListingTemplates() const override;
    QString ListingRules() const override { return QStringLiteral("LC_06084Sum"); }
    QStringList ListingPrefixes() const override
    {
        return {QStringLiteral("0B"), QStringLiteral("0C"), QStringLiteral("0D"), QStringLiteral("0E")};
    }
    bool ListingHighlight() const override { return false; }
    bool ListingPage(int page) const override { return page >= 1 && page <= 4; }
    QString ListingChosenCode() const override;
    void ListingSetup(TComponentsListing& listing) const override;
    QString RecalculationQuestion() const override;

private:
    void storeSettled();
};

} // namespace returns_ui
