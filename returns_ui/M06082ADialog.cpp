/*
 * Adapts the general main-sheet dialog to one form by supplying its rules, its page table and the
 * wording of one question. Rules fills a plain settings object, and the constructor hands it to
 * the base together with six page descriptions. Two callbacks inside the rules pick the refreshed
 * cells and recalculate the whole document set.
 */
#include "returns_ui/M06082ADialog.h"

#include "returns/SummaryRules.h"
#include "returns/convert/k06082/Form_A06082.h"

namespace returns_ui
{

// Static because the constructor calls it while preparing the base class arguments, before the
// dialog itself has been constructed.
TASheetEngine::TRules TM06082_A_Dlg::Rules()
{
    TASheetEngine::TRules r;
    // The constructor passes the same 5 to the base class, so the two values belong together.
    r.Kind = 5;
    r.ReadOnlyKColumn = false;
    r.ShowEmptyCode = QStringLiteral("0C0001C0017CA");
    r.DeleteWritesDocument = false;
    r.PersonCopies = {{QStringLiteral("0A0001C001A"), QStringLiteral("0A0001C002A")},
                      {QStringLiteral("0A0001C002A"), QStringLiteral("0A0001C004A")},
                      {QStringLiteral("0A0001C003A"), QStringLiteral("0A0001C007A")},
                      {QStringLiteral("0A0001C016A"), QStringLiteral("0A0001C028A")},
                      {QStringLiteral("0A0001C017A"), QStringLiteral("0A0001C029A")}};
    // Totals of every page, and rows 29 to 34 of page 01-02 that the tax rows set.
    r.Refreshed = [](int page, const TSheetCell& cell) {
        if (cell.Tag == TotalCellMarker) return true;
        // Characters 9 and 10, counted from 0, are taken as the row: "0C0001C0017CA" gives 17,
        // which is outside 29 to 34. Text that is not a number gives 0 and is therefore outside
        // too.
        const int row = cell.FieldCode.mid(9, 2).toInt();
        return page == 2 && row >= 29 && row <= 34;
    };
    r.SurchargeCode = QStringLiteral("0F0001D0441BA");
    r.SurchargePage = 5;
    r.ShowEmptyCountsAsData = false;
    // The summary rules run before the tax rows, so the second step works on a set the first has
    // already updated.
    r.FullRecalculation = [](returns::TDokumentumok& docs) {
        returns::Form_A06082::ApplySummaryRules(docs);
        returns::Form_A06082::ComputeTaxRows(docs, true, true, nullptr);
    };
    return r;
}

// The leading numbers are the page ids used elsewhere: SurchargePage 5 is the < 12 > tab, and page
// 2 in the Refreshed test is < 01-02 >. Renumbering a row means changing those as well.
TM06082_A_Dlg::TM06082_A_Dlg(QWidget* owner, returns::TDokumentumok& docs, const QString& pdfFileName)
    : TMainSheetDialog(
          owner, 5, docs, pdfFileName, QStringLiteral("06082"), Rules(),
          {{1, QStringLiteral("P_06082_01_1"), QStringLiteral("< 01-01 >"), QStringLiteral("SS_06082_01_1"),
            QStringLiteral("LC_06082A_01_1"), {500, 85, 85, 85}, 0, false, QPoint(3, 1)},
           {2, QStringLiteral("P_06082_01_2"), QStringLiteral("< 01-02 >"), QStringLiteral("SS_06082_01_2"),
            QStringLiteral("LC_06082A_01_2"), {677, 80}, 0, false, QPoint(1, 1)},
           {3, QStringLiteral("P_06082_02_1"), QStringLiteral("< 02-01 >"), QStringLiteral("SS_06082_02_1"),
            QStringLiteral("LC_06082A_02_1"), {672, 85}, 0, false, QPoint(1, 2)},
           {4, QStringLiteral("P_06082_02_2"), QStringLiteral("< 02-02 >"), QStringLiteral("SS_06082_02_2"),
            QStringLiteral("LC_06082A_02_2"), {672, 85}, 0, false, QPoint(1, 2)},
           {5, QStringLiteral("P_06082_12"), QStringLiteral("< 12 >"), QStringLiteral("SS_06082_12"),
            QStringLiteral("LC_06082A_12"), {439, 159, 140}, 0, true, QPoint(1, 1)},
           {6, QStringLiteral("P_06082_13"), QStringLiteral("< 13 >"), QStringLiteral("SS_06082_13"),
            QStringLiteral("LC_06082A_13"), {655, 85}, 0, true, QPoint(1, 1)}},
          QStringLiteral("0F0001B004A"), QStringLiteral("0F0001B005A"))
{
    MPages->setTabText(0, QStringLiteral("< A >"));
}

// The rows named in the warning are the range tested in Rules, so both must change together.
QString TM06082_A_Dlg::RecalculationQuestion() const
{
    return QStringLiteral("Kéri az \"A\" bevallás teljes újraszámolását (Figyelem! A 29..34-es sorok is újra lesznek "
                          "számolva!)?");
}

} // namespace returns_ui
