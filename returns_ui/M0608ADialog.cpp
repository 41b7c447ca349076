/*
 * Gives the general main-sheet dialog what is particular to one form: a rule set, three page
 * descriptions and the text of a recalculation question. The constructor only forwards these to
 * the base class. The callbacks in the rules choose which cells are refreshed and run the full
 * recalculation over the document set.
 */
#include "returns_ui/M0608ADialog.h"

#include "returns/SummaryRules.h"
#include "returns/convert/k0608/Form_A0608.h"

namespace returns_ui
{

TASheetEngine::TRules TM0608_A_Dlg::Rules()
{
    TASheetEngine::TRules r;
    r.Kind = 1;
    r.ReadOnlyKColumn = true;
    r.ShowEmptyPage = 12;
    r.DeleteWritesDocument = true;
    r.PersonCopies = {{QStringLiteral("0A0001C001A"), QStringLiteral("0A0001C002A")},
                      {QStringLiteral("0A0001C003A"), QStringLiteral("0A0001C004A")},
                      {QStringLiteral("0A0001C004A"), QStringLiteral("0A0001C007A")},
                      {QStringLiteral("0A0001C013A"), QStringLiteral("0A0001C028A")},
                      {QStringLiteral("0A0001C014A"), QStringLiteral("0A0001C029A")}};
    // Totals, and rows 26 to 30 of page 01 that the tax rows set.
    r.Refreshed = [](int page, const TSheetCell& cell) {
        // A total is decided here and never reaches the row test, so a total on page 12 is not
        // refreshed.
        if (cell.Tag == TotalCellMarker) return page == 1 || page == 2;
        // The row is cut from characters 9 and 10, counted from 0: "0D0001D0323BA" gives 23. A
        // code without digits there gives 0, outside 26 to 30.
        const int row = cell.FieldCode.mid(9, 2).toInt();
        return page == 1 && row >= 26 && row <= 30;
    };
    r.SurchargeCode = QStringLiteral("0D0001D0323BA");
    r.SurchargePage = 12;
    r.ShowEmptyCountsAsData = true;
    // Keep this order: the tax rows are computed on a set to which the summary rules have already
    // been applied.
    r.FullRecalculation = [](returns::TDokumentumok& docs) {
        returns::Form_A0608::ApplySummaryRules(docs);
        returns::Form_A0608::ComputeTaxRows(docs, true, true, nullptr);
    };
    return r;
}

// The first number of a row is a page id, not its position: the third row is page 12, the id that
// ShowEmptyPage and SurchargePage refer to.
TM0608_A_Dlg::TM0608_A_Dlg(QWidget* owner, returns::TDokumentumok& docs, const QString& pdfFileName)
    : TMainSheetDialog(owner, 1, docs, pdfFileName, QStringLiteral("0608"), Rules(),
                       {{1, QStringLiteral("P_0608_01"), QStringLiteral("<0608-01>"), QStringLiteral("SS_0608_01"),
                         QStringLiteral("LC_0608A_01"), {483, 85, 85, 85}, 0, false, QPoint(3, 1)},
                        {2, QStringLiteral("P_0608_02"), QStringLiteral("<0608-02>"), QStringLiteral("SS_0608_02"),
                         QStringLiteral("LC_0608A_02"), {655, 85}, 0, false, QPoint(1, 1)},
                        {12, QStringLiteral("P_0608_12"), QStringLiteral("<0608-12>"), QStringLiteral("SS_0608_12"),
                         QStringLiteral("LC_0608A_12"), {439, 159, 140}, 2, true, QPoint(2, 1)}},
                       QStringLiteral("0D0001B004A"), QStringLiteral("0D0001B005A"))
{
}

// The warning repeats the row range 26 to 30 from Rules and has to follow it.
QString TM0608_A_Dlg::RecalculationQuestion() const
{
    return QStringLiteral("Kéri az \"A\" bevallás teljes újraszámolását (Figyelem! A 26..30-as sorok is újra lesznek "
                          "számolva!)?");
}

} // namespace returns_ui
