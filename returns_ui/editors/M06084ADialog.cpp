/*
 * Edits the main sheet of the 06084 return and stores it. Rules, page list, header codes and style
 * are handed to the base dialog, whose engine calls back into ComputeRowFormula for computed cells
 * and IsTextCell for text. Storing first settles the totals with two recalculations and a store.
 * An ordinary return then goes through the plausibility check, while a correction is instead asked
 * about a missing surcharge beforehand. The listing overrides limit the components listing to the
 * four month pages.
 */
#include "returns_ui/editors/M06084ADialog.h"

#include "library/CommonMessages.h"
#include "library/MessageUnit.h"
#include "library/ProgressUnit.h"
#include "output/SpreadSheet.h"
#include "returns/convert/k06084/Form_A06084.h"
#include "returns_ui/editors/ComponentsListing.h"

#include <QApplication>
#include <QTabWidget>

namespace returns_ui
{

namespace
{

qint64 valueOf(const returns::TFieldSheet& main, const QString& code)
{
    return returns::ValueToInt64(main.ValueOf(code));
}

} // namespace

// Takes a code of 13 characters apart by position: 0F0001D0441BA is sheet 0F, head 0F0001D, row
// 0441, column B and a closing A. Shorter codes, such as the header's 0A0001E030A, have no such
// row and column and give their stored value. The recursion ends because a total row refers to
// higher row numbers only.
qint64 ComputeRowFormula(const returns::TFieldSheet& main, const QString& code)
{
    if (code.size() < 13) return valueOf(main, code);
    const QString sheet = code.left(2);
    const QString head = code.left(7);
    const QString column = code.mid(11, 1);
    // A part that is not a number gives row 0, which matches no formula, so the stored value is
    // returned.
    const int row = code.mid(7, 4).toInt();
    // The same column of another row: its value, or its own formula.
    auto rowCode = [&](int r) {
        // Pads the row to four digits: row 9 under head 0B0001D and column A becomes
        // 0B0001D0009AA.
        return head + QStringLiteral("%1").arg(r, 4, 10, QLatin1Char('0')) + column + QLatin1Char('A');
    };
    // v takes the stored value and f computes the row anew. Total rows are reached through f, so
    // an outdated stored subtotal does not get into the total above it.
    auto v = [&](int r) { return valueOf(main, rowCode(r)); };
    auto f = [&](int r) { return ComputeRowFormula(main, rowCode(r)); };
    auto vs = [&](int from, int to) {
        qint64 sum = 0;
        for (int r = from; r <= to; ++r)
            sum += v(r);
        return sum;
    };
    const bool monthSheet = sheet == QLatin1String("0B") || sheet == QLatin1String("0C") ||
                            sheet == QLatin1String("0D") || sheet == QLatin1String("0E");
    const bool year = column == QLatin1String("M");
    // Sums the stored months and does not apply the row formulas to them: 0B0001D0003MA adds
    // 0B0001D0003AA to 0B0001D0003LA. For a total row the months must therefore have been stored
    // first, which storeSettled takes care of.
    if (monthSheet && year) {
        qint64 sum = 0;
        const QString rowHead = code.left(11);
        for (char month = 'A'; month <= 'L'; ++month)
            sum += valueOf(main, rowHead + QLatin1Char(month) + QLatin1Char('A'));
        return sum;
    }
    if (!year) {
        // The row number alone picks the formula; the sheet is not looked at. Row 1 opens up into
        // rows 3 to 5, 7, 8 and 10 to 17, each counted once.
        switch (row) {
        case 1: return f(2) + f(6);
        case 2: return v(3) + v(4) + v(5);
        case 6: return v(7) + v(8) + f(9);
        case 9: return vs(10, 17);
        case 21: return vs(23, 33); // row 22 is not part of it
        case 34: return vs(36, 44); // nor is row 35
        default: break;
        }
    }
    const QString tail = code.mid(7, 6);
    // Columns C and D of row 440 are totals; its other columns keep their stored value. The terms
    // come from the same column, so C adds up C cells and D adds up D cells.
    if (tail == QLatin1String("0440CA") || tail == QLatin1String("0440DA")) return v(411) + v(412) + v(418) + vs(428, 439);
    return valueOf(main, code);
}

bool TM06084_A_Dlg::IsTextCell(const QString& code)
{
    if (!code.startsWith(QLatin1String("0G"))) return false;
    // An 11-character code such as 0G0001B005A gives "005A" here, which converts to 0 and so
    // counts as no text cell.
    const int row = code.mid(7, 4).toInt();
    // Rows 450 to 452 hold tax-kind names and the like: as numbers they
    // would read as 0 and be lost by the next store.
    return row == 362 || row == 363 || (row >= 450 && row <= 474);
}

TASheetEngine::TRules TM06084_A_Dlg::Rules()
{
    TASheetEngine::TRules r;
    r.Kind = 6;
    r.DeleteWritesDocument = false;
    // The last two pairs end in the codes that also serve as the period's start and end below, so
    // these must be changed together.
    r.PersonCopies = {{QStringLiteral("0A0001C001A"), QStringLiteral("0A0001E002A")},
                      {QStringLiteral("0A0001C002A"), QStringLiteral("0A0001E004A")},
                      {QStringLiteral("0A0001C003A"), QStringLiteral("0A0001E007A")},
                      {QStringLiteral("0A0001D001A"), QStringLiteral("0A0001E028A")},
                      {QStringLiteral("0A0001D002A"), QStringLiteral("0A0001E029A")}};
    r.PeriodFromCode = QStringLiteral("0A0001E028A");
    r.PeriodToCode = QStringLiteral("0A0001E029A");
    r.Refreshed = [](int, const TSheetCell& cell) { return cell.Tag == TotalCellMarker; };
    r.RefreshCorrection = true;
    r.SurchargeCode = QStringLiteral("0F0001D0441BA");
    // This is the dialog's page number, not the form's: page 5 is the tab labelled 12.
    r.SurchargePage = 5;
    r.ShowEmptyCountsAsData = false;
    // The year column of a detail row is computed too.
    r.ComputedCell = [](const QString& row, const QString& code) {
        // Characters 12 and 13 hold the column, and M is the year. ComputeRowFormula then sums the
        // twelve months for it.
        return row.contains(QLatin1Char('D')) && code.mid(11, 2) == QLatin1String("MA");
    };
    r.TextCell = &IsTextCell;
    r.Formula = &ComputeRowFormula;
    r.FilterSheet = [](platform::TStringList& main, bool correction) {
        returns::Form_A06084::FilterSheetParts(main, correction);
    };
    return r;
}

namespace
{

TMainSheetStyle style06084(const returns::TDokumentumok& docs)
{
    TMainSheetStyle s;
    s.HeaderGroup = QLatin1Char('E');
    s.TypeLabel = QStringLiteral("Előtársasági időszakra beadott bevallás kódja :");
    s.TypeItems = {QString(), QStringLiteral("1 - Adóév első napjától bejegyzésig/elutasításig"),
                   QStringLiteral("2 - Adóév utolsó napjáig nincs bejegyezve")};
    s.KindItems = {QStringLiteral(" "), QStringLiteral("F - Felszámolás"), QStringLiteral("V - Végelszámolás"),
                   QStringLiteral("A - Átalakulás"), QStringLiteral("E - Egyéni vállalk. tev. megsz."),
                   QStringLiteral("M - Gazd. szervezet megsz."), QStringLiteral("S - Ügyvédi, ügyvivői tev. szünet")};
    s.TurnDateLine = QStringLiteral("0");
    s.DueDateNeedsSelfRevision = true;
    s.DueDateBoundByPeriodEnd = true;
    s.BackupBeforeOpening = true;
    s.PanelNote = true;
    // Decided once, when the dialog is built: a correction shows no rounding note.
    s.RoundingNote = docs.IsCorrection() ? QString() : QStringLiteral("Az adatok ezer forintra kerekítve!");
    s.VerticalKeysRecalculatePage = true;
    s.ListingOnEveryPage = true;
    s.NoRowMessage = QStringLiteral("Ez a bevallás sor nem összesített adat.");
    return s;
}

THeaderCodes headerCodes06084()
{
    THeaderCodes h;
    h.Revision = QStringLiteral("0A0001E030A");
    h.Type = QStringLiteral("0A0001E031A");
    h.SelfRevision = QStringLiteral("0A0001E032A");
    h.Procedure = QStringLiteral("0A0001E033A");
    return h;
}

std::vector<int> monthWidths()
{
    // Braces make one element of 514; parentheses would make 514 zeros. The resize keeps it and
    // adds 13 columns of 80, for twelve months and the year.
    std::vector<int> w{514};
    w.resize(14, 80);
    return w;
}

} // namespace

TM06084_A_Dlg::TM06084_A_Dlg(QWidget* owner, returns::TDokumentumok& docs, const QString& pdfFileName)
    : TMainSheetDialog(
          owner, 6, docs, pdfFileName, QStringLiteral("06084"), Rules(),
          {{1, QStringLiteral("P_06084_01"), QStringLiteral("< 01 >"), QStringLiteral("SS_06084_01"),
            QStringLiteral("LC_06084A_01"), monthWidths(), 0, false, QPoint(3, 1), -1, false, true},
           {2, QStringLiteral("P_06084_02_1"), QStringLiteral("< 02/A >"), QStringLiteral("SS_06084_02_1"),
            QStringLiteral("LC_06084A_02_1"), monthWidths(), 0, false, QPoint(1, 1), -1, false, true},
           {3, QStringLiteral("P_06084_02_2"), QStringLiteral("< 02/B >"), QStringLiteral("SS_06084_02_2"),
            QStringLiteral("LC_06084A_02_2"), monthWidths(), 0, false, QPoint(1, 2), -1, false, true},
           {4, QStringLiteral("P_06084_02_3"), QStringLiteral("< 02/C >"), QStringLiteral("SS_06084_02_3"),
            QStringLiteral("LC_06084A_02_3"), monthWidths(), 0, false, QPoint(1, 2), -1, false, true},
           {5, QStringLiteral("P_06084_12"), QStringLiteral("< 12 >"), QStringLiteral("SS_06084_12"),
            QStringLiteral("LC_06084A_12"), {439, 159, 140}, 0, true, QPoint(1, 1)},
           {6, QStringLiteral("P_06084_13"), QStringLiteral("< 13 >"), QStringLiteral("SS_06084_13"),
            QStringLiteral("LC_06084A_13"), {655, 85}, 0, true, QPoint(1, 1), -1, true}},
          QStringLiteral("0F0001B004A"), QStringLiteral("0F0001B005A"), headerCodes06084(), style06084(docs))
{
    // The page list above starts at 1, so tab 0 is the base's own and can be renamed only after
    // the base is constructed.
    MPages->setTabText(0, QStringLiteral("< A >"));
    MPages->widget(0)->setObjectName(QStringLiteral("P_0608A_M"));
}

// Returns a reference to one function object shared by every dialog. An assigned check stays in
// force until another replaces it, and an empty one would throw when called.
TM06084_A_Dlg::TPlausibilityCheck& TM06084_A_Dlg::PlausibilityCheck()
{
    static TPlausibilityCheck check = [](returns::TDokumentumok& docs, const QString& pdfFileName) {
        return returns::Form_A06084::CheckPlausibility(docs, pdfFileName);
    };
    return check;
}

void TM06084_A_Dlg::AC_StoreExecute()
{
    if (m_docs.IsCorrection()) {
        // The question appears only if the surcharge is missing. Yes leaves before anything is
        // stored, so the user can go on editing.
        if (Engine().SurchargeMissing() &&
            library::AskQuestion(
                QStringLiteral("Az önellenőrzési pótlék összegénél nulla szerepel! Kívánja módosítani ezt az értéket?"),
                0, QStringLiteral("Kérdés")) == library::IDYES)
            return;
        storeSettled();
        FinishStored();
        return;
    }
    bool passed = false;
    {
        // The destructor closes the progress window at the end of the block, before the question
        // below appears, and also if the store or the check throws.
        struct TProgress
        {
            TProgress()
            {
                library::ShowProgress(QStringLiteral("Az adatok gyűjtése és ellenőrzése folyamatban..."),
                                      QStringLiteral("Ellenőrzés..."), false, false);
                // Lets the window paint itself before the long work blocks the event loop.
                QApplication::processEvents();
            }
            ~TProgress() { library::CloseProgress(); }
        } progress;
        // The check reads the document, so the grids have to be stored first.
        storeSettled();
        passed = PlausibilityCheck()(m_docs, m_pdfFileName);
    }
    // The suspicious rows have been shown; the sheet is already stored.
    if (!passed &&
        library::AskQuestion(QStringLiteral("Az ellenőrzés feltehetően hibás adatokat talált! Kívánja most ellenőrizni "
                                            "a kérdéses sorokat?"),
                             0, QStringLiteral("Kérdés")) == library::IDYES)
        return;
    // Reached when the check passed or the user chose not to look at the rows.
    FinishStored();
}

void TM06084_A_Dlg::storeSettled()
{
    // A recalculation stores before it computes, and the year of a total
    // row sums the stored months: two rounds and a store leave the sheet
    // holding the totals the grids show.
    Engine().RefreshComputedCells(false, 0, true);
    // Say 5 is typed in row 3 for January. The first round stores it and computes 5 for row 2, but
    // the year of row 2 still sums the old months. This round stores that 5 first, so the year
    // comes out right, and the store below writes it.
    Engine().RefreshComputedCells(false, 0, true);
    Engine().StoreAll(true);
}

QStringList TM06084_A_Dlg::ListingTemplates() const
{
    return {QStringLiteral("LC_06084A_01"), QStringLiteral("LC_06084A_02_1"), QStringLiteral("LC_06084A_02_2"),
            QStringLiteral("LC_06084A_02_3")};
}

QString TM06084_A_Dlg::ListingChosenCode() const
{
    const int page = CurrentPage();
    // Pages outside 1 to 4 give no sheet and therefore an empty code.
    const output::TSpreadSheet* sheet = ListingPage(page) ? Sheet(page) : nullptr;
    return sheet ? sheet->GetCell(sheet->Col(), sheet->Row()).FieldCode : QString();
}

void TM06084_A_Dlg::ListingSetup(TComponentsListing& listing) const
{
    listing.YearlyRows = true;
    listing.DetailTermsOnly = true;
    listing.Top = 120;
    listing.Title = QStringLiteral("text= 1000;  40;center; Éves összesített adatok személyenként ");
    listing.LabelMargin = 80;
    listing.CodeLabelWidth = 1560;
}

QString TM06084_A_Dlg::RecalculationQuestion() const
{
    return QStringLiteral("Kéri az \"A\" bevallás teljes újraszámolását?");
}

} // namespace returns_ui
