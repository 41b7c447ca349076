/*
 * Sets up the main-sheet editor of the 0708 return: its page table, header codes, engine rules and
 * the checks made on the header marks. The static Rules() and the free headerCodes() hand their
 * data to the base dialog's constructor, and the engine calls back into the hooks given there.
 * surchargeRule hangs on two of those hooks, after the pages are built and after a refresh, and
 * adjusts row 282 in the grid. The listing overrides choose what the components listing covers and
 * show either its pages or a message.
 */
#include "returns_ui/editors/M0708ADialog.h"

#include "library/CommonMessages.h"
#include "output/DateEditUnit.h"
#include "output/MaskEdit.h"
#include "returns/Form_A0708.h"
#include "returns/SummaryRules.h"
#include "returns/convert/k0708/Form_A0708Konvert.h"
#include "returns_ui/OsszetevokNyomtatasa.h"
#include "returns_ui/editors/ComponentsListing.h"

#include <QCheckBox>
#include <QTabWidget>

namespace returns_ui
{

namespace
{

const QString Surcharge = QStringLiteral("0I0001D0282BA");
const QString LateInterest = QStringLiteral("0I0001D0280BA");
const QString Penalty = QStringLiteral("0I0001D0281BA");
// Has to equal the tag of the 03-02 page in the constructor's table, because surchargeRule fetches
// its grid by this number and gives up when the three rows are not found there.
constexpr int SurchargePage = 8; // 03-02

// Row of code in the first value column of grid, -1 when none.
int rowOf(const TCellGrid& grid, const QString& code)
{
    // Row 0 is left out of the search. The first match wins, and letter case is ignored.
    for (int r = 1; r < grid.RowCount(); ++r)
        if (grid.GetCell(1, r).FieldCode.compare(code, Qt::CaseInsensitive) == 0) return r;
    return -1;
}

// Row 282 is the sum of rows 280 and 281. It keeps an explicit 0 when one of
// them was entered as 0, unless the two cancel each other out.
void surchargeRule(TASheetEngine& engine, bool opening)
{
    TCellGrid* grid = engine.Grid(SurchargePage);
    if (!grid) return;
    const int r282 = rowOf(*grid, Surcharge), r280 = rowOf(*grid, LateInterest), r281 = rowOf(*grid, Penalty);
    // If one of the three rows is absent there is nothing to tie together, so the grid stays
    // untouched.
    if (r282 < 0 || r280 < 0 || r281 < 0) return;
    const TFieldSheet a(engine.Sheet());
    // The amounts come from the sheet, but an integer 0 does not show whether a 0 was typed. The
    // ShowInvisibleValue flag of the two grid cells carries that difference.
    const int v280 = returns::ValueToInt(a.ValueOf(LateInterest));
    const int v281 = returns::ValueToInt(a.ValueOf(Penalty));
    const bool zeroEntered =
        grid->GetCell(1, r280).ShowInvisibleValue || grid->GetCell(1, r281).ShowInvisibleValue;
    // The cell is a copy, so nothing reaches the grid before SetCell at the end, and the early
    // return below simply drops it.
    TSheetCell cell = grid->GetCell(1, r282);
    if (opening) {
        // Opening can only turn the flag on and leaves the stored value alone. With row 280 typed
        // as 0 and row 281 blank the flag is set; with 500 and -500 both amounts are nonzero, so
        // it is not.
        if (!(v280 != 0 && v281 != 0) && zeroEntered) cell.ShowInvisibleValue = true;
    } else {
        // Outside a correction a refresh leaves row 282 as it is, flag included.
        if (!engine.Docs().IsCorrection()) return;
        const int sum = v280 + v281;
        cell.Value = platform::Variant(sum);
        // A typed 0 beside a blank gives sum 0 with the flag on. 500 and -500 also sum to 0 but
        // leave it off, and 500 beside a typed 0 gives 500, which needs no flag.
        cell.ShowInvisibleValue = sum == 0 && !(v280 != 0 && v281 != 0) && zeroEntered;
    }
    grid->SetCell(1, r282, cell);
}

} // namespace

// Static, because the constructor passes the result to the base class before this object is built.
// The hooks capture nothing, so they do not depend on the lifetime of any dialog.
TASheetEngine::TRules TM0708_A_Dlg::Rules()
{
    TASheetEngine::TRules r;
    r.Kind = 7;
    r.ReadOnlyKColumn = false;
    r.ShowEmptyCorrection = true;
    r.AlwaysStoredCode = QStringLiteral("0C0001C0027CA");
    r.DeleteWritesDocument = true;
    r.PersonCopies = {{QStringLiteral("0A0001C001A"), QStringLiteral("0A0001C002A")},
                      {QStringLiteral("0A0001C002A"), QStringLiteral("0A0001C004A")},
                      {QStringLiteral("0A0001C003A"), QStringLiteral("0A0001C007A")},
                      {QStringLiteral("0A0001C016A"), QStringLiteral("0A0001C028A")},
                      {QStringLiteral("0A0001C017A"), QStringLiteral("0A0001C029A")}};
    // Every computed cell of the pages of the return's mode.
    r.Refreshed = [](int, const TSheetCell& cell) { return cell.Tag == TotalCellMarker; };
    r.RefreshCorrection = true;
    // Both hooks run the same rule: true only restores the shown zero, false also rewrites the
    // sum.
    r.AfterBuild = [](TASheetEngine& e) { surchargeRule(e, true); };
    r.AfterRefresh = [](TASheetEngine& e) { surchargeRule(e, false); };
    r.AfterStore = [](platform::TStringList& sheet) { returns::Form_A0708::AddRequiredZeroFields(sheet); };
    // Asked on any self-revision page's data.
    r.SurchargeCode = Surcharge;
    // This is the member of the rules and not the constant SurchargePage above, which
    // surchargeRule uses to find its grid.
    r.SurchargePage = 0;
    r.ShowEmptyCountsAsData = false;
    // ComputeTaxRows runs second on the same documents, so it sees what the summary rules have
    // written.
    r.FullRecalculation = [](returns::TDokumentumok& docs) {
        returns::Form_A0708::ApplySummaryRules(docs);
        returns::Form_A0708::ComputeTaxRows(docs, true, true, nullptr);
    };
    return r;
}

namespace
{

THeaderCodes headerCodes()
{
    THeaderCodes h;
    h.Correction = QStringLiteral("0A0001C030A");
    h.Revision = QStringLiteral("0A0001C032A");
    h.RevisionMark = QStringLiteral("X");
    h.Type = QStringLiteral("0A0001C031A");
    h.SelfRevision = QStringLiteral("0A0001C033A");
    h.Procedure = QStringLiteral("0A0001C034A");
    h.DueDateOnHeader = true;
    return h;
}

} // namespace

// The first number of an entry is the page tag, 1 to 11. ListingPage and SurchargePage rely on
// these tags, so renumbering the pages means changing them too. The flag before the QPoint is true
// for tags 7 to 11, the pages of a self-revision.
TM0708_A_Dlg::TM0708_A_Dlg(QWidget* owner, returns::TDokumentumok& docs, const QString& pdfFileName)
    : TMainSheetDialog(
          owner, 7, docs, pdfFileName, QStringLiteral("0708"), Rules(),
          {{1, QStringLiteral("P_0708_011"), QStringLiteral("01-01"), QStringLiteral("SS_0708_01_1"),
            QStringLiteral("LC_0708A_01_1"), {499, 85, 85, 85}, 0, false, QPoint(2, 1), 0},
           {2, QStringLiteral("P_0708_012"), QStringLiteral("01-02"), QStringLiteral("SS_0708_01_2"),
            QStringLiteral("LC_0708A_01_2"), {671, 85}, 0, false, QPoint(1, 1), 1},
           {3, QStringLiteral("P_0708_021"), QStringLiteral("02-01"), QStringLiteral("SS_0708_02_1"),
            QStringLiteral("LC_0708A_02_1"), {655, 85}, 0, false, QPoint(1, 2), 0},
           {4, QStringLiteral("P_0708_022"), QStringLiteral("02-02"), QStringLiteral("SS_0708_02_2"),
            QStringLiteral("LC_0708A_02_2"), {671, 85}, 0, false, QPoint(1, 2), 0},
           {5, QStringLiteral("P_0708_023"), QStringLiteral("02-03"), QStringLiteral("SS_0708_02_3"),
            QStringLiteral("LC_0708A_02_3"), {655, 85}, 0, false, QPoint(1, 1), 0},
           {6, QStringLiteral("P_0708_024"), QStringLiteral("02-04"), QStringLiteral("SS_0708_02_4"),
            QStringLiteral("LC_0708A_02_4"), {655, 85}, 0, false, QPoint(1, 1), 0},
           {7, QStringLiteral("P_0708_031"), QStringLiteral("03-01"), QStringLiteral("SS_0708_03_1"),
            QStringLiteral("LC_0708A_03_1"), {453, 143, 142}, 0, true, QPoint(1, 1), 1},
           {8, QStringLiteral("P_0708_032"), QStringLiteral("03-02"), QStringLiteral("SS_0708_03_2"),
            QStringLiteral("LC_0708A_03_2"), {499, 135, 104}, 0, true, QPoint(1, 1), 1},
           {9, QStringLiteral("P_0708_033"), QStringLiteral("03-03"), QStringLiteral("SS_0708_03_3"),
            QStringLiteral("LC_0708A_03_3"), {482, 85, 85, 85}, 0, true, QPoint(1, 1), 0},
           {10, QStringLiteral("P_0708_034"), QStringLiteral("03-04"), QStringLiteral("SS_0708_03_4"),
            QStringLiteral("LC_0708A_03_4"), {482, 85, 85, 85}, 0, true, QPoint(1, 1), 0},
           {11, QStringLiteral("P_0708_035"), QStringLiteral("03-05"), QStringLiteral("SS_0708_03_5"),
            QStringLiteral("LC_0708A_03_5"), {482, 85, 85, 85}, 0, true, QPoint(1, 1), 0}},
          QStringLiteral("0A0001C035A"), QStringLiteral("0A0001C036A"), headerCodes())
{
    MPages->setTabText(0, QStringLiteral("0708A"));
    MPages->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 76px; }"));
}

// These are the templates of tags 3 to 6, the same pages that ListingPage accepts, so the two have
// to change together.
QStringList TM0708_A_Dlg::ListingTemplates() const
{
    return {QStringLiteral("LC_0708A_02_1"), QStringLiteral("LC_0708A_02_2"), QStringLiteral("LC_0708A_02_3"),
            QStringLiteral("LC_0708A_02_4")};
}

QStringList TM0708_A_Dlg::ListingPrefixes() const
{
    return {QStringLiteral("0D"), QStringLiteral("0E"), QStringLiteral("0F"), QStringLiteral("0G")};
}

QString TM0708_A_Dlg::RecalculationQuestion() const
{
    return QStringLiteral("Kéri az \"A\" bevallás teljes újraszámolását?");
}

// Tests the header marks that belong together in a fixed order and reports just the first
// mismatch: correction with bar code, self-revision with due date, then a repeat that needs
// self-revision. The control to be filled in gets the focus before the warning appears, and false
// is returned.
bool TM0708_A_Dlg::StoreChecks()
{
    const bool correction = EditCheck_Javitas->isChecked();
    const bool barCode = !Edit_Vonalkod->Value().trimmed().isEmpty();
    const bool selfRevision = EditCheck_BevOnellenorzes->isChecked();
    // A date of 0 counts as not filled in.
    const bool dueDate = OnrevizioEsedekessegEdit->Date() != 0;
    QWidget* focus = nullptr;
    QString text;
    if (correction && !barCode) {
        focus = Edit_Vonalkod;
        text = QStringLiteral("A javítani kívánt bevallás vonalkódja mezőt nem töltötte ki!");
    } else if (barCode && !correction) {
        focus = EditCheck_Javitas;
        text = QStringLiteral("A \"javító bevallásnak minősül\" mezőt nem jelölte be!");
    } else if (selfRevision && !dueDate) {
        focus = OnrevizioEsedekessegEdit;
        text = QStringLiteral("Önellenőrzés esetén meg kell adnia az esedékességét!");
    } else if (!selfRevision && dueDate) {
        focus = EditCheck_BevOnellenorzes;
        text = QStringLiteral("Az \"önellenőrzésnek minősülő\" jelölőnégyzetet nem jelölte be!");
    } else if (IsmeteltCB->isChecked() && !selfRevision) {
        // Reached only with the self-revision box clear and no due date, since the branches above
        // have taken the other mismatches.
        focus = EditCheck_BevOnellenorzes;
        text = QStringLiteral("Ismételt önellenőrzéshez be kell jelölnie az önellenőrzés jelölőnégyzetet is!");
    } else
        return true;
    FocusHeader(focus);
    library::ShowWarningMessage(text, QStringLiteral("Figyelmeztetés"));
    return false;
}

void TM0708_A_Dlg::ListingSetup(TComponentsListing& listing) const
{
    listing.LabelMargin = 160;
    listing.CodeLabelWidth = 1580;
    listing.FundRows = true;
}

void TM0708_A_Dlg::ShowListing(const TComponentsListing& listing)
{
    std::vector<QStringList> pages;
    bool any = false;
    {
        // The inner block destroys the progress object at its closing brace, before the listing or
        // the message is shown.
        const TEditorProgress progress(QStringLiteral("Összetevők számolása..."), QStringLiteral("Sor összetevők"));
        pages = BuildComponentsListing(listing, m_docs, &any);
    }
    if (any)
        ShowComponentsListing(std::move(pages), m_pdfFileName);
    else
        library::ShowInfoMessage(QStringLiteral("Nincs megjeleníthető összeg. Ez eredhet abból, hogy olyan összesen "
                                                "sort választott ki, amely maga is összesen sorokból számolódik."),
                                 QStringLiteral("Információ"));
}

} // namespace returns_ui
