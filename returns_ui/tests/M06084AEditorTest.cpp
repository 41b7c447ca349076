// The 06084 main-sheet editor: its row formulas as one table, the listing of
// its yearly rows against golden lines, and the window offscreen over small
// returns (typing, Delete, F6, F9 with its check, the self-revision pages,
// the leave).
#include "library/CommonMessages.h"
#include "library/MessageUnit.h"
#include "output/DateEditUnit.h"
#include "output/MaskEdit.h"
#include "output/SpreadSheet.h"
#include "output/preview/ModalRunner.h"
#include "returns/FieldSheet.h"
#include "returns_ui/Embervalasztas.h"
#include "returns_ui/OsszetevokNyomtatasa.h"
#include "returns_ui/editors/ComponentsListing.h"
#include "returns_ui/editors/M06084ADialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "returns_ui/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace returns_ui;

namespace
{

QString code(const char* sheet, int row, char column)
{
    return QLatin1String(sheet) + QStringLiteral("0001C") + QStringLiteral("%1").arg(row, 4, 10, QLatin1Char('0')) +
           QLatin1Char(column) + QLatin1Char('A');
}

} // namespace

TEST(M06084ARowFormula, Table)
{
    // Row r of column A (and C, and the self-revision column D) holds r;
    // column B of row 03 holds 5; rows 22 and 35 hold large values that
    // no total may take.
    QStringList lines;
    for (int r = 1; r <= 57; ++r)
        lines << code("0B", r, 'A') + QStringLiteral("=%1").arg(r);
    for (int r : {21, 22, 23, 33, 34, 35, 36, 44})
        lines << code("0C", r, 'C') + QStringLiteral("=%1").arg(r == 22 || r == 35 ? 100000 : r);
    lines << code("0B", 3, 'B') + QStringLiteral("=5") << code("0B", 3, 'L') + QStringLiteral("=abc")
          << code("0B", 1, 'M') + QStringLiteral("=999");
    for (int r = 411; r <= 441; ++r)
        lines << QStringLiteral("0F0001C0%1DA=%1").arg(r) << QStringLiteral("0F0001C0%1CA=1").arg(r);
    const platform::TStringList sheet{lines};
    const returns::TFieldSheet a(sheet);
    struct TCase
    {
        QString code;
        qint64 value;
    };
    const qint64 rows10to17 = 10 + 11 + 12 + 13 + 14 + 15 + 16 + 17;
    const TCase cases[] = {
        {code("0B", 3, 'A'), 3},                              // a detail cell: its own value
        {code("0B", 2, 'A'), 3 + 4 + 5},                      // rule 3
        {code("0B", 9, 'A'), rows10to17},                     // rule 5
        {code("0B", 6, 'A'), 7 + 8 + rows10to17},             // rule 4 through row 09's formula
        {code("0B", 1, 'A'), 12 + 7 + 8 + rows10to17},        // rule 2 through rows 02 and 06
        {code("0B", 1, 'B'), 5},                              // only row 03 has column B
        {code("0B", 3, 'M'), 3 + 5},                          // the year: months A to L, "abc" reads 0
        {code("0B", 1, 'M'), 1},                              // the year of a total row: the stored months
        {code("0C", 21, 'C'), 23 + 33},                       // rule 6 leaves row 22 out
        {code("0D", 34, 'C'), 0},                             // rule 7 reads its own sheet
        {QStringLiteral("0C0001C0034CA"), 36 + 44},           // rule 7 leaves row 35 out
        {QStringLiteral("0F0001C0440DA"), 411 + 412 + 418 + (428 + 439) * 12 / 2},
        {QStringLiteral("0F0001C0440CA"), 3 + 12},            // 411, 412, 418 and 428 to 439
        {QStringLiteral("0F0001C0413DA"), 413},               // any other code
        {QStringLiteral("0F0001C0441MA"), 0},                 // the year rule is for sheets B to E
        {code("0E", 50, 'M'), 0},                             // a year without months
        {QStringLiteral("0B0001C0099AA"), 0},                 // missing
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ComputeRowFormula(a, c.code), c.value) << c.code.toStdString();
}

namespace
{

const QStringList TitleAndFooter = {
    QStringLiteral("setfont=Times New Roman;14;underline"),
    QStringLiteral("text= 1000;  40;center; Éves összesített adatok személyenként "),
    QStringLiteral("setfont=Times New Roman;10;normal"), QStringLiteral("text=40;2850;left;P"),
    QStringLiteral("text=40;2890;left;Készült: 2007. 03. 15. 14:05:09"),
    QStringLiteral("text=2060;2890;right;1. oldal")};

TComponentsListing listing06084(const QString& chosen)
{
    TComponentsListing l;
    l.Kind = 6;
    l.Templates = {QStringLiteral("LC_06084A_01"), QStringLiteral("LC_06084A_02_1"), QStringLiteral("LC_06084A_02_2"),
                   QStringLiteral("LC_06084A_02_3")};
    l.Rules = QStringLiteral("LC_06084Sum");
    l.CodePrefixes = {QStringLiteral("0B"), QStringLiteral("0C"), QStringLiteral("0D"), QStringLiteral("0E")};
    l.Chosen = chosen;
    l.ProductLine = QStringLiteral("P");
    l.DateLine = QStringLiteral("Készült: 2007. 03. 15. 14:05:09");
    l.YearlyRows = true;
    l.DetailTermsOnly = true;
    l.Top = 120;
    l.Title = QStringLiteral("text= 1000;  40;center; Éves összesített adatok személyenként ");
    return l;
}

} // namespace

TEST(ComponentsListing06084, YearlyRowsByTheirPersonTerms)
{
    returns::TDokumentumok docs;
    // Row 02 sums 0C0001D0104BA and 0D0001C0128AA (among others) of the
    // person sheets; row 06 only the main sheet's own value ("B." term),
    // which a person sheet holding that code must not give.
    addPerson(docs, QStringLiteral(" Kiss Éva "), QStringLiteral("8111111111"),
              {QStringLiteral("0C0001D0104BA=1000"), QStringLiteral("0C0003D0104BA=200"),
               QStringLiteral("0B0001C0006MA=77")});
    addPerson(docs, QStringLiteral("Nagy Ödön"), QStringLiteral("8222222222"),
              {QStringLiteral("0D0001C0128AA=30"), QStringLiteral("0C0001D0104BA=0")});
    // Month C of row 02 on another page copy is chosen: the yearly row is listed.
    const std::vector<QStringList> pages = BuildComponentsListing(listing06084(QStringLiteral("0B0002C0002CA")), docs);
    ASSERT_EQ(pages.size(), 1u);
    const QStringList expected = QStringList{
        QStringLiteral("setfont=Times New Roman;12;bold"),
        QStringLiteral("setfont=Times New Roman;12;bold"),
        QStringLiteral("mtext=40;120;2020;left;2. sor"),
        QStringLiteral("line=40;162;2060;162;1"),
        QStringLiteral("setfont=Times New Roman;12;normal"),
        QStringLiteral("mtext=40;170;300;left;8111111111"),
        QStringLiteral("mtext=360;170;800;left;Kiss Éva"),
        QStringLiteral("text=1300;170;right;1 000 Ft"),
        QStringLiteral("text=1300;210;right;200 Ft"),
        QStringLiteral("mtext=40;250;300;left;8222222222"),
        QStringLiteral("mtext=360;250;800;left;Nagy Ödön"),
        QStringLiteral("text=1300;250;right;30 Ft"),
        QStringLiteral("line=40;292;2060;292;1"),
        QStringLiteral("text=1300;300;right;1 230 Ft"),
    } + TitleAndFooter;
    EXPECT_EQ(pages[0], expected) << pages[0].join(QLatin1Char('\n')).toStdString();

    // Row 06 adds the main sheet's own value only: the heading goes again.
    const std::vector<QStringList> none = BuildComponentsListing(listing06084(QStringLiteral("0B0001C0006AA")), docs);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0], QStringList{QStringLiteral("setfont=Times New Roman;12;bold")} + TitleAndFooter);
}

TEST(ComponentsListing06084, RowListAndChoice)
{
    const auto rows = ListingRows(6, {QStringLiteral("LC_06084A_01"), QStringLiteral("LC_06084A_02_1")}, true);
    // Page 01: rows 01 to 17 (totals and details); page 02/A: 21 to 33.
    ASSERT_EQ(rows.size(), 17u + 13u);
    EXPECT_EQ(rows.front(), std::make_pair(QStringLiteral("0B0001C0001MA"), QStringLiteral("1. sor")));
    EXPECT_EQ(rows.back().first, QStringLiteral("0C0001C0033MA"));
    TComponentsListing l = listing06084(QString());
    EXPECT_TRUE(ListingRowChosen(l, QStringLiteral("0C0001C0024MA")));
    for (const char* chosen : {"0C0001C0024IA", "0C0005C0024MA", "0C0001C0024LA"}) {
        l.Chosen = QString::fromLatin1(chosen);
        EXPECT_TRUE(ListingRowChosen(l, QStringLiteral("0C0001C0024MA"))) << chosen;
    }
    for (const char* chosen : {"0C0001C0025IA", "0D0001C0024IA", "0C0001D0024IA"}) {
        l.Chosen = QString::fromLatin1(chosen);
        EXPECT_FALSE(ListingRowChosen(l, QStringLiteral("0C0001C0024MA"))) << chosen;
    }
}

namespace
{

std::unique_ptr<returns::TDokumentumok> return06084(int correctionSerial, const QStringList& mainLines)
{
    auto docs = std::make_unique<returns::TDokumentumok>();
    docs->SetCorrectionSerial(correctionSerial);
    docs->SetCompanyName(QStringLiteral("Kovács és Társa Kft."));
    docs->Main()->Add(platform::TStringList(mainLines));
    addPerson(*docs, QStringLiteral("Kiss Éva"), QStringLiteral("8111111111"),
              {QStringLiteral("0A0001C001A=12345678112"), QStringLiteral("0C0001D0104BA=1000")});
    return docs;
}

struct TPlausibilityStub
{
    bool answer = true;
    int calls = 0;
    TM06084_A_Dlg::TPlausibilityCheck previous = TM06084_A_Dlg::PlausibilityCheck();
    TPlausibilityStub()
    {
        TM06084_A_Dlg::PlausibilityCheck() = [this](returns::TDokumentumok&, const QString&) {
            ++calls;
            return answer;
        };
    }
    ~TPlausibilityStub() { TM06084_A_Dlg::PlausibilityCheck() = previous; }
};

qint64 cellValue(output::TSpreadSheet* grid, const QString& code)
{
    const QPoint at = findCode(*grid, code);
    EXPECT_GE(at.y(), 0) << code.toStdString();
    return at.y() < 0 ? -1 : grid->GetCell(at.x(), at.y()).Value.ToInt64();
}

void typeInto(output::TSpreadSheet* grid, const QString& code, const QString& text)
{
    const QPoint at = findCode(*grid, code);
    ASSERT_GE(at.y(), 0);
    output::SelectGridCell(grid, at.x(), at.y());
    grid->SetEditText(at.x(), at.y(), text);
}

} // namespace

TEST(MainSheetEditor06084, HeaderPagesAndLeaveRestoringEverything)
{
    TSinkScope s;
    const QStringList opening = {QStringLiteral("0"), QStringLiteral("0=123199"),
                                 QStringLiteral("0A0001E002A=12345678241"),
                                 QStringLiteral("0A0001E007A=Kovács és Társa Kft.  "),
                                 QStringLiteral("0A0001E028A=20060301"), QStringLiteral("0A0001E029A=20060331"),
                                 QStringLiteral("0A0001E030A=h"), QStringLiteral("0A0001E031A=2"),
                                 QStringLiteral("0A0001E033A=F"), QStringLiteral("0B0001C0003AA=40"),
                                 QStringLiteral("0F0001C0411CA=5")};
    auto docs = return06084(-1, opening);
    TM06084_A_Dlg dlg(nullptr, *docs, QString());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("  [  06084A - Kovács és Társa Kft.  ]"));
    ASSERT_EQ(dlg.MPages->count(), 7);
    const char* const tabs[] = {"< A >", "< 01 >", "< 02/A >", "< 02/B >", "< 02/C >", "< 12 >", "< 13 >"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(dlg.MPages->tabText(i), QString::fromUtf8(tabs[i]));
        EXPECT_EQ(dlg.MPages->isTabVisible(i), i <= 4) << i;
    }
    EXPECT_EQ(dlg.Sheet(1)->ColCount(), 14);
    EXPECT_EQ(dlg.Sheet(1)->FixedCols(), 1);
    EXPECT_TRUE(dlg.CellaPanel->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.CellaPanel->text(), QStringLiteral("Az adatok ezer forintra kerekítve!"));
    EXPECT_TRUE(dlg.TeljesUjraszamolasAction->isEnabled());
    EXPECT_TRUE(dlg.OsszetevokAction->isEnabled());
    // The header of group E.
    EXPECT_EQ(dlg.Edit_Cegnev->text(), QStringLiteral("Kovács és Társa Kft.  "));
    EXPECT_TRUE(dlg.EditCheck_Helyesbites->isChecked());
    EXPECT_EQ(dlg.EditCombo_BevallasTipus->currentText(), QStringLiteral("2 - Adóév utolsó napjáig nincs bejegyezve"));
    EXPECT_EQ(dlg.EditCombo_BevallasFajta->currentIndex(), 1);
    ASSERT_NE(dlg.Edit_ForduloNap, nullptr);
    EXPECT_EQ(dlg.Edit_ForduloNap->text(), QStringLiteral("12.31."));
    // The opening store: normalised header, person copies, the ordinary
    // return's parts only, totals written; the balance date is not stored.
    const platform::TStringList& a = *docs->Main()->Items(0);
    EXPECT_EQ(a.Values(QStringLiteral("0A0001E007A")), QStringLiteral("Kovács és Társa Kft."));
    EXPECT_EQ(a.Values(QStringLiteral("0A0001E030A")), QStringLiteral("H"));
    EXPECT_EQ(a.Values(QStringLiteral("0A0001E031A")), QStringLiteral("2"));
    EXPECT_EQ(a.Values(QStringLiteral("0")), QStringLiteral("123199"));
    EXPECT_EQ(a.IndexOfName(QStringLiteral("0F0001C0411CA")), -1);
    EXPECT_EQ(a.IndexOfName(QStringLiteral("0A0001C035A")), -1);
    // Computed, shown, and written by the next store only.
    EXPECT_EQ(cellValue(dlg.Sheet(1), QStringLiteral("0B0001C0002AA")), 40);
    EXPECT_EQ(a.IndexOfName(QStringLiteral("0B0001C0002AA")), -1);
    const platform::TStringList& person = *docs->Items(0)->Items(0);
    EXPECT_EQ(person.Values(QStringLiteral("0A0001C001A")), QStringLiteral("12345678241"));
    EXPECT_EQ(person.Values(QStringLiteral("0A0001D002A")), QStringLiteral("20060331"));
    EXPECT_EQ(docs->Items(0)->PeriodTo(), platform::EncodeDate(2006, 3, 31));
    EXPECT_EQ(docs->TaxNumber(), QStringLiteral("12345678241"));

    // Esc, No: the window stays and so do the stores.
    dlg.Edit_Cegnev->setText(QStringLiteral("Próba Kft"));
    dlg.Engine().RefreshComputedCells(false);
    s.sink.AddNextAnswer(library::IDNO);
    dlg.AC_ExitExecute();
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(s.sink.Shown().back().Request.PlainText(),
              QStringLiteral("A kilépéssel esetleges módosításokat nem mentjük! Folytatja?"));
    EXPECT_EQ(a.Values(QStringLiteral("0A0001E007A")), QStringLiteral("Próba Kft"));
    // Yes: every line as it was before the opening store, and what the
    // stores wrote elsewhere.
    s.sink.AddNextAnswer(library::IDYES);
    dlg.AC_ExitExecute();
    EXPECT_EQ(dlg.result(), 2);
    EXPECT_EQ(a.Text(), platform::TStringList(opening).Text());
    EXPECT_EQ(person.IndexOfName(QStringLiteral("0A0001C003A")), -1);
    EXPECT_EQ(person.Values(QStringLiteral("0A0001C001A")), QStringLiteral("12345678112"));
    EXPECT_EQ(docs->CompanyName(), QStringLiteral("Kovács és Társa Kft."));
}

TEST(MainSheetEditor06084, TypingRecomputesTotalsDeleteAndF6)
{
    TSinkScope s;
    auto docs = return06084(-1, {QStringLiteral("0B0001C0003AA=40"), QStringLiteral("0B0001C0004AA=2"),
                                 QStringLiteral("0C0001C0022AA=9")});
    TM06084_A_Dlg dlg(nullptr, *docs, QString());
    dlg.show();
    dlg.MPages->setCurrentIndex(1);
    output::TSpreadSheet* one = dlg.Sheet(1);
    EXPECT_EQ(one->Col(), 3);
    EXPECT_EQ(one->Row(), 1);
    const QString r01A = code("0B", 1, 'A'), r02A = code("0B", 2, 'A'), r03A = code("0B", 3, 'A');
    EXPECT_EQ(cellValue(one, r01A), 42);
    EXPECT_EQ(cellValue(one, code("0B", 3, 'M')), 40);
    // The computed cells: totals and the year of a detail row.
    for (const QString& c : {r01A, code("0B", 9, 'F'), code("0B", 3, 'M')}) {
        const QPoint at = findCode(*one, c);
        ASSERT_GE(at.y(), 0);
        EXPECT_FALSE(one->GetCell(at.x(), at.y()).Editable) << c.toStdString();
    }
    EXPECT_TRUE(one->GetCell(findCode(*one, r03A).x(), findCode(*one, r03A).y()).Editable);

    // 140 into row 03, Enter: rows 02 and 01 at once and the year of row
    // 03; the year of row 02 sums what the store before wrote.
    typeInto(one, r03A, QStringLiteral("140"));
    one->setFocus();
    QTest::keyClick(one, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(cellValue(one, r02A), 142);
    EXPECT_EQ(cellValue(one, r01A), 142);
    EXPECT_EQ(cellValue(one, code("0B", 3, 'M')), 140);
    EXPECT_EQ(cellValue(one, code("0B", 2, 'M')), 42);
    // Left and Right neither store nor recompute.
    typeInto(one, r03A, QStringLiteral("100"));
    QTest::keyClick(one, Qt::Key_Right);
    EXPECT_EQ(cellValue(one, r02A), 142);
    EXPECT_EQ(docs->Main()->Items(0)->Values(r03A), QStringLiteral("140"));
    // Down does both.
    QTest::keyClick(one, Qt::Key_Down);
    EXPECT_EQ(cellValue(one, r02A), 102);
    EXPECT_EQ(cellValue(one, code("0B", 2, 'M')), 142);
    EXPECT_EQ(docs->Main()->Items(0)->Values(r03A), QStringLiteral("100"));

    // Delete empties the cell only: the line stays until the next store and
    // nothing is recomputed.
    const QPoint at = findCode(*one, r03A);
    output::SelectGridCell(one, at.x(), at.y());
    QTest::keyClick(one, Qt::Key_Delete);
    EXPECT_EQ(cellValue(one, r03A), 0);
    EXPECT_EQ(cellValue(one, r02A), 102);
    EXPECT_EQ(docs->Main()->Items(0)->Values(r03A), QStringLiteral("100"));

    // F6: No does nothing; Yes recomputes every page from the document
    // without storing (row 21 leaves row 22 out).
    s.sink.AddNextAnswer(library::IDNO);
    dlg.TeljesUjraszamolasActionExecute();
    EXPECT_EQ(s.sink.Shown().back().Request.PlainText(), QStringLiteral("Kéri az \"A\" bevallás teljes újraszámolását?"));
    docs->Main()->Items(0)->SetValues(code("0C", 23, 'A'), QStringLiteral("6"));
    s.sink.AddNextAnswer(library::IDYES);
    dlg.TeljesUjraszamolasActionExecute();
    EXPECT_EQ(cellValue(dlg.Sheet(2), code("0C", 21, 'A')), 6);
    EXPECT_EQ(cellValue(one, r02A), 102);
    EXPECT_EQ(docs->Main()->Items(0)->Values(r03A), QStringLiteral("100"));
    // The next store removes the deleted cell's line.
    QTest::keyClick(one, Qt::Key_Up);
    EXPECT_EQ(docs->Main()->Items(0)->IndexOfName(r03A), -1);
    EXPECT_EQ(cellValue(one, r02A), 2);

    // The panel: the rounding note until a right click asks for the cell.
    dlg.SheetClick(one);
    EXPECT_EQ(dlg.CellaPanel->text(), QStringLiteral("Az adatok ezer forintra kerekítve!"));
    const QRect rect = one->visualRect(one->model()->index(at.y(), at.x()));
    QTest::mouseClick(one->viewport(), Qt::RightButton, {}, rect.center());
    EXPECT_EQ(dlg.CellaPanel->text(), QStringLiteral("  Aktuális cella: 0B0001C0003AA=0"));
    s.sink.AddNextAnswer(library::IDYES);
    dlg.AC_ExitExecute();
}

TEST(MainSheetEditor06084, F9ChecksPlausibilityFirst)
{
    TSinkScope s;
    struct TCase
    {
        const char* name;
        bool passes;
        int answer; // to the question, when asked
        int result;
    };
    const TCase cases[] = {{"passes", true, 0, 1},
                           {"fails, Yes: look at the rows", false, library::IDYES, 0},
                           {"fails, No: stored anyway", false, library::IDNO, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPlausibilityStub stub;
        stub.answer = c.passes;
        auto docs = return06084(-1, {QStringLiteral("0F0001C0411CA=5"), QStringLiteral("0B0001C0003AA=40")});
        TM06084_A_Dlg dlg(nullptr, *docs, QString());
        typeInto(dlg.Sheet(1), code("0B", 4, 'C'), QStringLiteral("7"));
        // A self-revision line written meanwhile goes before the store.
        docs->Main()->Items(0)->SetValues(QStringLiteral("0G0001E0454AA"), QStringLiteral("x"));
        s.sink.ClearShown();
        if (!c.passes) s.sink.AddNextAnswer(c.answer);
        dlg.AC_StoreExecute();
        EXPECT_EQ(stub.calls, 1);
        ASSERT_EQ(s.sink.Shown().size(), c.passes ? 0 : 1);
        if (!c.passes) {
            EXPECT_EQ(s.sink.Shown().back().Request.PlainText(),
                      QStringLiteral("Az ellenőrzés feltehetően hibás adatokat talált! Kívánja most ellenőrizni a "
                                     "kérdéses sorokat?"));
        }
        EXPECT_EQ(dlg.result(), c.result);
        // Stored in every case, with the totals the grid shows.
        const platform::TStringList& a = *docs->Main()->Items(0);
        EXPECT_EQ(a.Values(code("0B", 4, 'C')), QStringLiteral("7"));
        EXPECT_EQ(a.Values(code("0B", 1, 'C')), QStringLiteral("7"));
        EXPECT_EQ(a.IndexOfName(QStringLiteral("0G0001E0454AA")), -1);
        if (c.result == 0) {
            s.sink.AddNextAnswer(library::IDYES);
            dlg.AC_ExitExecute();
        }
    }
}

TEST(MainSheetEditor06084, DueDateBoundByThePeriodEnd)
{
    // The year's return: a due date inside the period cannot be moved
    // before the period's end; one after it, or none, keeps the edit's own
    // lower bound.
    TSinkScope s;
    const platform::TDateTime ownMin = output::TTalvexDateEdit().MinDate();
    const std::pair<const char*, platform::TDateTime> cases[] = {
        {"20070131", platform::EncodeDate(2007, 12, 31)}, {"20080220", ownMin}, {"", ownMin}};
    for (const auto& [due, minDate] : cases) {
        SCOPED_TRACE(due);
        auto docs = return06084(1, {QStringLiteral("0A0001E028A=20070101"), QStringLiteral("0A0001E029A=20071231"),
                                    QStringLiteral("0A0001E032A=X"),
                                    QStringLiteral("0F0001B004A=") + QString::fromLatin1(due)});
        TM06084_A_Dlg dlg(nullptr, *docs, QString());
        EXPECT_EQ(dlg.OnrevizioEsedekessegEdit->MinDate(), minDate);
        s.sink.AddNextAnswer(library::IDYES);
        dlg.AC_ExitExecute();
    }
}

TEST(MainSheetEditor06084, SelfRevisionPagesDueDateAndSurcharge)
{
    TSinkScope s;
    struct TCase
    {
        const char* name;
        QStringList lines;
        bool asked;
        int answer;
        int result;
    };
    const TCase cases[] = {
        {"zeros only", {QStringLiteral("0F0001C0411CA=0")}, false, 0, 1},
        {"difference, answer No stores", {QStringLiteral("0F0001C0411CA=5")}, true, library::IDNO, 1},
        {"difference, answer Yes stays", {QStringLiteral("0F0001C0411CA=5")}, true, library::IDYES, 0},
        {"surcharge given", {QStringLiteral("0F0001C0411CA=5"), QStringLiteral("0F0001D0441BA=2")}, false, 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = c.lines;
        lines << QStringLiteral("0A0001E032A=X") << QStringLiteral("0F0001B004A=20070131")
              << QStringLiteral("0F0001B005A=X") << QStringLiteral("0G0001D0452AA=SZJA")
              << QStringLiteral("0G0001E0454AA=Kiss Éva") << QStringLiteral("0B0001C0003AA=40");
        auto docs = return06084(1, lines);
        TM06084_A_Dlg dlg(nullptr, *docs, QString());
        EXPECT_TRUE(dlg.windowTitle().endsWith(QStringLiteral("  ]  -  Önrevízió")));
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(dlg.MPages->isTabVisible(i), i == 0 || i == 5) << i;
        EXPECT_FALSE(dlg.TeljesUjraszamolasAction->isEnabled());
        EXPECT_FALSE(dlg.OsszetevokAction->isEnabled());
        EXPECT_TRUE(dlg.EditCheck_BevOnellenorzes->isChecked());
        // Row 440 sums its rows; the text rows of page 13 keep their text.
        EXPECT_EQ(cellValue(dlg.Sheet(5), QStringLiteral("0F0001C0440CA")),
                  returns::ValueToInt(c.lines[0].section(QLatin1Char('='), 1)));
        const platform::TStringList& a = *docs->Main()->Items(0);
        EXPECT_EQ(a.Values(QStringLiteral("0G0001D0452AA")), QStringLiteral("SZJA"));
        EXPECT_EQ(a.Values(QStringLiteral("0G0001E0454AA")), QStringLiteral("Kiss Éva"));
        EXPECT_EQ(a.IndexOfName(QStringLiteral("0B0001C0003AA")), -1);
        EXPECT_EQ(a.Values(QStringLiteral("0F0001B004A")), QStringLiteral("20070131"));
        s.sink.ClearShown();
        if (c.asked) s.sink.AddNextAnswer(c.answer);
        dlg.AC_StoreExecute();
        ASSERT_EQ(s.sink.Shown().size(), c.asked ? 1 : 0);
        EXPECT_EQ(dlg.result(), c.result);
        if (c.result == 0) {
            // Without the self-revision box the due date and repeat flag go.
            dlg.EditCheck_BevOnellenorzes->setChecked(false);
            dlg.Engine().StoreAll();
            EXPECT_EQ(a.IndexOfName(QStringLiteral("0F0001B004A")), -1);
            EXPECT_EQ(a.IndexOfName(QStringLiteral("0F0001B005A")), -1);
            EXPECT_EQ(a.Values(QStringLiteral("0A0001E032A")), QStringLiteral(" "));
            s.sink.AddNextAnswer(library::IDYES);
            dlg.AC_ExitExecute();
        } else {
            EXPECT_EQ(a.Values(QStringLiteral("0F0001B005A")), QStringLiteral("X"));
        }
    }
}

TEST(MainSheetEditor06084, F11ListsTheChosenYearlyRow)
{
    TSinkScope s;
    auto docs = return06084(-1, {});
    TM06084_A_Dlg dlg(nullptr, *docs, QString());
    dlg.show();
    int previews = 0;
    output::TModalHandlerScope handler([&](QDialog& dialog) {
        if (dynamic_cast<TOsszetevokNyomtatasaForm*>(&dialog)) return 6;
        ++previews;
        return 0;
    });
    // On the header page there is no row.
    dlg.OsszetevokActionExecute();
    EXPECT_EQ(previews, 0);
    ASSERT_FALSE(s.sink.Shown().isEmpty());
    EXPECT_EQ(s.sink.Shown().back().Request.PlainText(), QStringLiteral("Ez a bevallás sor nem összesített adat."));
    // Month C of row 02: the person's value of the yearly row is listed.
    s.sink.ClearShown();
    dlg.MPages->setCurrentIndex(1);
    const QPoint at = findCode(*dlg.Sheet(1), code("0B", 2, 'C'));
    output::SelectGridCell(dlg.Sheet(1), at.x(), at.y());
    dlg.OsszetevokActionExecute();
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(s.sink.Shown().isEmpty());
    s.sink.AddNextAnswer(library::IDYES);
    dlg.AC_ExitExecute();
}

TEST(MainSheetEditor06084, WorkspaceF6CountsTickedAndOpens)
{
    TSinkScope s;
    TPlausibilityStub stub;
    for (const int serial : {-1, 1}) {
        SCOPED_TRACE(serial);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        TEmbervalasztasForm form;
        form.Kind = 6;
        form.Company.Folder = folder.path() + QLatin1Char('/');
        form.Docs().SetCorrectionSerial(serial);
        form.Docs().Main()->Add(platform::TStringList(QStringList{QStringLiteral("0A0001E002A=12345678241")}));
        addPerson(form.Docs(), QStringLiteral("Kiss Éva"), QStringLiteral("8111111111"), {});
        form.Company.TaxId = QStringLiteral("unchanged");
        bool opened = false;
        output::TModalHandlerScope handler([&](QDialog& dialog) {
            auto* dlg = dynamic_cast<TM06084_A_Dlg*>(&dialog);
            EXPECT_NE(dlg, nullptr);
            if (!dlg) return 2;
            opened = true;
            dlg->Edit_CegAdoszam->SetValue(QStringLiteral("87654321113"));
            dlg->AC_StoreExecute();
            return dlg->result();
        });
        form.ABevallasActionExecute();
        EXPECT_TRUE(opened);
        EXPECT_EQ(form.Company.TaxId, QStringLiteral("87654321113"));
        // A correction counts the ticked persons (none here) into its sheet.
        const platform::TStringList& a = *form.Docs().Main()->Items(0);
        EXPECT_EQ(a.IndexOfName(QStringLiteral("0A0001E035A")) >= 0, serial > 0);
    }
}
