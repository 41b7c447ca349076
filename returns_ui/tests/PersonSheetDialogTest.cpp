// The person-sheet editors' windows, offscreen: tabs, pagers, the keys of
// the grids and the header, the questions answered through the message sink.
#include "library/CommonMessages.h"
#include "library/MessageUnit.h"
#include "output/MaskEdit.h"
#include "returns/convert/SheetTools.h"
#include "returns_ui/M0608Dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTabWidget>
#include <QTest>

#include "returns_ui/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace returns_ui;

namespace
{

// Builds a document with a single sheet, which the tests then read as Items(0). The dialogs take
// the document by reference, so the returned pointer has to outlive them.
std::unique_ptr<TDokumentum> personDoc(const QStringList& lines)
{
    auto doc = std::make_unique<TDokumentum>();
    doc->Add(platform::TStringList(lines));
    return doc;
}

// A person with two copies of page 06: the 0E0001 and 0E0002 lines belong to the first copy, and
// 0E0004B008A makes the second. The trailing space in "h " and the 0B line placed after the 0E
// lines are deliberate, as tests below check the trimming and the sorting.
const QStringList Lines0608 = {
    QStringLiteral("0A0001C001A=12345676241"), QStringLiteral("0A0001C004A=Kovács és Társa Kft."),
    QStringLiteral("0A0001C005A=8123456789"),  QStringLiteral("0A0001C006A=2"),
    QStringLiteral("0A0001C012A=Kiss Éva"),    QStringLiteral("0A0001C013A=20060301"),
    QStringLiteral("0A0001C014A=20060331"),    QStringLiteral("0A0001C015A=h "),
    QStringLiteral("0E0001B008A=20"),          QStringLiteral("0E0001D0162AA=2001"),
    QStringLiteral("0E0002D0162AA=2002"),      QStringLiteral("0E0004B008A=21"),
    QStringLiteral("0B0001C0071BA=500"),
};

} // namespace

TEST(PersonSheetDialog, LayoutHeaderAndCaption)
{
    // The scope's sink answers the dialog's questions, so an answer has to be queued before the
    // step that asks.
    TSinkScope s;
    auto doc = personDoc(Lines0608);
    returns::TDokumentumok docs;
    // A negative serial stands for an ordinary return; the correction box is then hidden, as
    // checked below.
    docs.SetCorrectionSerial(-1);
    TM0608Dlg dlg(nullptr, *doc, docs, QStringLiteral("0608M_03_x.pdf"));
    EXPECT_EQ(dlg.size(), QSize(772, 533));
    ASSERT_EQ(dlg.MPages->count(), 10);
    EXPECT_EQ(dlg.MPages->tabText(0), QStringLiteral("<0608M>"));
    EXPECT_EQ(dlg.MPages->tabText(9), QStringLiteral("<0608-11>"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("  [  0608M - Kiss Éva  ]"));
    EXPECT_EQ(dlg.EditCombo_M_Neme->currentIndex(), 2);
    EXPECT_TRUE(dlg.EditCheck_Helyesbites->isChecked()); // "h " trimmed and upper-cased
    // The dialog has not been shown yet, so isVisible() would be false for every child.
    // isVisibleTo() asks whether the box would appear together with the dialog.
    EXPECT_FALSE(dlg.EditCheck_Helyesbites->isVisibleTo(&dlg)); // ordinary return
    // The eleven digits stored in 0A0001C001A are displayed in groups of 8, 1 and 2; the sheet
    // itself holds no dashes.
    EXPECT_EQ(dlg.Edit_CegAdoszam->text(), QStringLiteral("12345676-2-41"));
    EXPECT_TRUE(dlg.Edit_CegAdoszam->isReadOnly());

    // The caption follows every keystroke of the name.
    dlg.show();
    dlg.Edit_M_Neve->setFocus();
    // Selecting the old name makes the first typed letter replace it; otherwise Nagy would be
    // added to Kiss Éva.
    dlg.Edit_M_Neve->selectAll();
    QTest::keyClicks(dlg.Edit_M_Neve, "Nagy");
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("  [  0608M - Nagy  ]"));
    dlg.EditCombo_M_Neme->setCurrentIndex(0);
    // Writes the controls into the sheet without closing the dialog, so the lines below can read
    // the document directly.
    dlg.Engine().StoreAll(true);
    // This combo box stores its index as the value: 2 in the sheet selected index 2 on loading,
    // and index 0 is written as "0".
    EXPECT_EQ(doc->Items(0)->Values(QStringLiteral("0A0001C006A")), QStringLiteral("0"));
    EXPECT_EQ(doc->Items(0)->Values(QStringLiteral("0A0001C012A")), QStringLiteral("Nagy"));
    // The loaded "h " comes back as "H" even though its box is hidden, so storing must not skip
    // hidden controls.
    EXPECT_EQ(doc->Items(0)->Values(QStringLiteral("0A0001C015A")), QStringLiteral("H"));
    // The sheet had no line for this code; storing writes one that holds a single space.
    EXPECT_EQ(doc->Items(0)->Values(QStringLiteral("0A0001C016A")), QStringLiteral(" "));
    EXPECT_EQ(doc->TaxId(), QStringLiteral("8123456789"));
    EXPECT_TRUE(doc->Marked());
    s.sink.AddNextAnswer(library::IDYES);
    dlg.AC_ExitExecute();
}

TEST(PersonSheetDialog, PagerAddDeleteAndInsert)
{
    TSinkScope s;
    auto doc = personDoc(Lines0608);
    returns::TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    TM0608Dlg dlg(nullptr, *doc, docs, QString());
    dlg.show();
    // Pagers belong to groups of pages, not to single pages, so the page number is first turned
    // into its group.
    const TPersonSheetDialog::TPager* pager = dlg.Pager(TM0608Sheet::GroupOf(6));
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(pager->Label->text(), QStringLiteral("[06] Lapok száma : 02/Aktuális lap : 01"));
    // From the second tab on, the page number is the tab index plus 2, because the first tab is
    // the header and the next one is page 03. Index 4 is therefore page 6.
    dlg.MPages->setCurrentIndex(4); // <0608-06>
    ASSERT_EQ(dlg.CurrentPage(), 6);
    EXPECT_EQ(dlg.ShownSheet(6)->objectName(), QStringLiteral("SS_0608_06"));
    QTest::mouseClick(pager->Changer->UpButton, Qt::LeftButton);
    EXPECT_EQ(pager->Label->text(), QStringLiteral("[06] Lapok száma : 02/Aktuális lap : 02"));
    // The sheet's object name ends in the line number where its copy starts, 4 here, which matches
    // the 0E0004 line in the data.
    EXPECT_EQ(dlg.ShownSheet(6)->objectName(), QStringLiteral("DSS_0608_06P4"));
    QTest::mouseClick(pager->Changer->UpButton, Qt::LeftButton); // no third copy
    EXPECT_EQ(pager->Label->text(), QStringLiteral("[06] Lapok száma : 02/Aktuális lap : 02"));

    // No must leave both the number of copies and the current copy as they were.
    s.sink.AddNextAnswer(library::IDNO);
    pager->Add->click();
    EXPECT_EQ(pager->Label->text(), QStringLiteral("[06] Lapok száma : 02/Aktuális lap : 02"));
    s.sink.AddNextAnswer(library::IDYES);
    pager->Add->click();
    // After Yes the pager also moves to the new copy, so the deletion that follows acts on the
    // third one and leaves the two loaded from the data.
    EXPECT_EQ(pager->Label->text(), QStringLiteral("[06] Lapok száma : 03/Aktuális lap : 03"));
    EXPECT_EQ(s.sink.Shown().back().Request.PlainText(), QStringLiteral("Új lap létrehozását választotta! Folytatja?"));
    s.sink.AddNextAnswer(library::IDYES);
    pager->Del->click();
    EXPECT_EQ(pager->Label->text(), QStringLiteral("[06] Lapok száma : 02/Aktuális lap : 02"));
    EXPECT_EQ(s.sink.Shown().back().Request.PlainText(), QStringLiteral("A lapot valóban törölni kívánja?"));

    // Insert on the repeatable row of the first copy is refused, on the last
    // copy's row with a value it adds a row.
    QTest::mouseClick(pager->Changer->DownButton, Qt::LeftButton);
    output::TSpreadSheet* first = dlg.ShownSheet(6);
    // findCode gives the column in x and the row in y; a negative y means that the code is not in
    // the grid.
    const QPoint row = findCode(*first, QStringLiteral("0E0002D0162AA"));
    ASSERT_GE(row.y(), 0);
    const int rows = first->RowCount();
    first->setFocus();
    output::SelectGridCell(first, row.x(), row.y());
    QTest::keyClick(first, Qt::Key_Insert);
    EXPECT_EQ(first->RowCount(), rows);

    // With only one copy of page 06, the first copy is also the last, so Insert on its filled row
    // is accepted here.
    TDokumentum single;
    single.Add(platform::TStringList(QStringList{QStringLiteral("0E0001D0162AA=2001")}));
    TM0608Dlg one(nullptr, single, docs, QString());
    one.show();
    one.MPages->setCurrentIndex(4);
    output::TSpreadSheet* grid = one.ShownSheet(6);
    const QPoint r1 = findCode(*grid, QStringLiteral("0E0001D0162AA"));
    const int before = grid->RowCount();
    grid->setFocus();
    output::SelectGridCell(grid, r1.x(), r1.y());
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(grid->RowCount(), before + 1);
    // The inserted row takes the next line number within the same field: 0E0001D0162AA is followed
    // by 0E0002D0162AA.
    EXPECT_EQ(grid->GetCell(1, r1.y() + 1).FieldCode, QStringLiteral("0E0002D0162AA"));
    // Arrows skip the cells that cannot be selected.
    output::SelectGridCell(grid, 1, findCode(*grid, QStringLiteral("0E0001C0141AA")).y());
    QTest::keyClick(grid, Qt::Key_Right);
    // The key was pressed in column 1, so landing on 3 shows that column 2 was passed over.
    EXPECT_EQ(grid->Col(), 3);

    // Each of the two dialogs asks on leaving, so each needs its own answer, queued just before
    // its exit.
    s.sink.AddNextAnswer(library::IDYES);
    one.AC_ExitExecute();
    s.sink.AddNextAnswer(library::IDYES);
    dlg.AC_ExitExecute();
}

TEST(PersonSheetDialog, EscAsksAndNoKeepsTheDialog)
{
    TSinkScope s;
    auto doc = personDoc(Lines0608);
    returns::TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    // The sheet is expected back in sorted order after leaving, so the text to compare with has to
    // be sorted as well. Lines0608 as written would not match, since its 0B line comes after the
    // 0E ones.
    platform::TStringList sorted(Lines0608);
    returns::SortSheet(sorted);
    const QString opened = sorted.Text();
    TM0608Dlg dlg(nullptr, *doc, docs, QString());
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    // A total follows an Enter in the grid.
    dlg.MPages->setCurrentIndex(1);
    output::TSpreadSheet* three = dlg.ShownSheet(3);
    const QPoint cell = findCode(*three, QStringLiteral("0B0001C0072BA"));
    output::TSheetCell c = three->GetCell(cell.x(), cell.y());
    // Placed in the cell directly instead of being typed; the test looks at the sheet and the
    // total only after the Down key that follows.
    c.Value = platform::Variant(250);
    three->SetCell(cell.x(), cell.y(), c);
    three->setFocus();
    QTest::keyClick(three, Qt::Key_Down);
    const QPoint total = findCode(*three, QStringLiteral("0B0001C0089DA"));
    ASSERT_GE(total.y(), 0);
    // The total is 500 from 0B0001C0071BA, loaded with the sheet, plus the 250 just entered.
    EXPECT_EQ(three->GetCell(total.x(), total.y()).Value.ToInteger(), 750);
    // The edit is in the document already, before anything is stored. Leaving without saving
    // therefore has to put the old lines back, which the last check of this test verifies.
    EXPECT_EQ(doc->Items(0)->Values(QStringLiteral("0B0001C0072BA")), QStringLiteral("250"));

    s.sink.AddNextAnswer(library::IDNO);
    QTest::keyClick(three, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(s.sink.Shown().back().Request.PlainText(),
              QStringLiteral("A kilépéssel esetleges módosításokat nem mentjük! Folytatja?"));
    EXPECT_EQ(s.sink.Shown().back().Request.Caption, QStringLiteral("Kérdés"));
    s.sink.AddNextAnswer(library::IDYES);
    dlg.close(); // the close box asks as well
    EXPECT_FALSE(dlg.isVisible());
    // Leaving gives 2 and storing gives 1; the result is how a caller tells the two apart.
    EXPECT_EQ(dlg.result(), 2);
    // The 250 has to be gone again, together with anything the recalculation wrote.
    EXPECT_EQ(doc->Items(0)->Text(), opened);
}

TEST(PersonSheetDialog, StoreClosesWithOne)
{
    TSinkScope s;
    auto doc = personDoc(Lines0608);
    returns::TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    TM0608Dlg dlg(nullptr, *doc, docs, QString());
    dlg.show();
    // Storing closes the dialog without a question, so no answer is queued and the sink must stay
    // empty.
    dlg.AC_StoreExecute();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_TRUE(s.sink.Shown().isEmpty());
    EXPECT_EQ(dlg.MPages->currentIndex(), 0);
    // Stored through the converter's routines: the page headers are written.
    EXPECT_EQ(doc->Items(0)->Values(QStringLiteral("0E0004B007A")), QStringLiteral("Kiss Éva"));
}

// --- 06081K and 0658 ---------------------------------------------------

#include "output/DateEditUnit.h"
#include "output/preview/ModalRunner.h"
#include "platform/DateTime.h"
#include "returns_ui/Embervalasztas.h"
#include "returns_ui/M06081ADialog.h"
#include "returns_ui/M06081Dialog.h"
#include "returns_ui/M0658Dialog.h"

#include <QDateTime>

// Pages 6 to 11 are repeated together as one set, so a single pager steps, counts and extends all
// six.
TEST(PersonSheetDialog06081, OnePagerForTheRelationshipSets)
{
    TSinkScope s;
    // The 0E0003 line makes a second set, hence the count of 02 on opening and the P3 at the end
    // of the sheet names. The second period holds text that cannot be read as a date.
    auto doc = personDoc({QStringLiteral("0A0001C010A=Tóth Ödön"), QStringLiteral("0A0001D001A=20070101"),
                          QStringLiteral("0A0001D002A=nem dátum"), QStringLiteral("0E0003B008A=20")});
    returns::TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    TM06081Dlg dlg(nullptr, *doc, docs, QString());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("  [  06081M - Tóth Ödön  ]"));
    ASSERT_EQ(dlg.MPages->count(), 10);
    const TPersonSheetDialog::TPager* pager = dlg.Pager(0);
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(pager->Label->text(), QStringLiteral("[06-11] Lapok száma : 02/Aktuális lap : 01"));
    EXPECT_EQ(pager->Add->text(), QStringLiteral("+ Új lapok hozzáadása [06-11]"));
    // This pager has no delete button, so code working with pagers in general must allow for a
    // null Del.
    EXPECT_EQ(pager->Del, nullptr);
    // Stepping shows the second set on every page 6 to 11.
    QTest::mouseClick(pager->Changer->UpButton, Qt::LeftButton);
    for (int page = 6; page <= 11; ++page)
        EXPECT_EQ(dlg.ShownSheet(page)->objectName(), QStringLiteral("SS_06081_%1P3").arg(page, 2, 10, QLatin1Char('0')));
    s.sink.AddNextAnswer(library::IDYES);
    pager->Add->click();
    EXPECT_EQ(pager->Label->text(), QStringLiteral("[06-11] Lapok száma : 03/Aktuális lap : 03"));
    EXPECT_EQ(s.sink.Shown().back().Request.PlainText(), QStringLiteral("Új lapok létrehozását választotta! Folytatja?"));
    // A period that is no date opens as no date and leaves no line behind.
    EXPECT_FALSE(dlg.Edit_A_Idoszak2->Checked());
    dlg.AC_StoreExecute();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(doc->Items(0)->Values(QStringLiteral("0A0001D001A")), QStringLiteral("20070101"));
    // The line has to be removed altogether; an empty value left under the name would still give
    // an index here.
    EXPECT_EQ(doc->Items(0)->IndexOfName(QStringLiteral("0A0001D002A")), -1);
    EXPECT_EQ(doc->PeriodFrom(), platform::EncodeDate(2007, 1, 1));
    // The stored number equals the pager's count after the third set was added.
    EXPECT_EQ(doc->Items(0)->Values(QStringLiteral("@11VISSZA")), QStringLiteral("3"));
}

// The question differs in wording from the one the 0608 editor asks, so the text is compared in
// full. No has to cancel the closing, and Yes has to drop the changed name.
TEST(PersonSheetDialog06081, CloseBoxAsksItsOwnQuestion)
{
    TSinkScope s;
    auto doc = personDoc({QStringLiteral("0A0001C010A=Tóth Ödön")});
    returns::TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    TM06081Dlg dlg(nullptr, *doc, docs, QString());
    dlg.show();
    dlg.Edit_M_Neve->setText(QStringLiteral("Más"));
    dlg.Engine().Recalculate();
    s.sink.AddNextAnswer(library::IDNO);
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(s.sink.Shown().back().Request.PlainText(),
              QStringLiteral("A kilépéssel az esetleges módosításokat nem mentjük. Folytatja?"));
    s.sink.AddNextAnswer(library::IDYES);
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    // The name as loaded, not the Más entered above.
    EXPECT_EQ(doc->Items(0)->Values(QStringLiteral("0A0001C010A")), QStringLiteral("Tóth Ödön"));
}

TEST(PersonSheetDialog0658, HeaderAndDateCells)
{
    TSinkScope s;
    auto doc = personDoc({QStringLiteral("0A0001C006A=Fekete Réka"), QStringLiteral("0A0001C022A=A"),
                          QStringLiteral("0A0001C021A=h")});
    TM0658Dlg dlg(nullptr, *doc);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("  [  0658 - Fekete Réka  ]"));
    ASSERT_EQ(dlg.MPages->count(), 7);
    EXPECT_EQ(dlg.MPages->tabText(5), QStringLiteral("<0658-04>"));
    // This combo box maps letters to positions: the A in 0A0001C022A selects index 2.
    EXPECT_EQ(dlg.EditCombo_BevOk->currentIndex(), 2);
    EXPECT_TRUE(dlg.EditCheck_Helyesbites->isChecked());
    ASSERT_NE(dlg.Pager(0), nullptr);
    // The sheet has no line for page 04, yet the pager starts with one copy, not zero.
    EXPECT_EQ(dlg.Pager(0)->Label->text(), QStringLiteral("[04] Lapok száma : 01/Aktuális lap : 01"));
    // A date typed into a date-masked cell keeps its eight digits.
    output::TSpreadSheet* d = dlg.ShownSheet(3);
    const QPoint at = findCode(*d, QStringLiteral("0D0001C0053AA"));
    ASSERT_GE(at.y(), 0);
    // The separators belong to the display only: 2006/03/15 has to be stored as 20060315.
    d->SetEditText(at.x(), at.y(), QStringLiteral("2006/03/15"));
    dlg.EditCombo_BevOk->setCurrentIndex(0);
    dlg.AC_StoreExecute();
    EXPECT_EQ(doc->Items(0)->Values(QStringLiteral("0D0001C0053AA")), QStringLiteral("20060315"));
    // Index 0 is stored as a single space here, whereas the 0608 combo box writes its index 0 as
    // "0".
    EXPECT_EQ(doc->Items(0)->Values(QStringLiteral("0A0001C022A")), QStringLiteral(" "));
    EXPECT_EQ(doc->Items(0)->Values(QStringLiteral("@11VISSZA")), QStringLiteral("1"));
}

TEST(PersonSheetDialog, F12SearchesThePersonSheetOfItsKind)
{
    TSinkScope s;
    returns::TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    // All three editors work on this one document. They are built first, then shown and left one
    // after the other.
    auto doc = personDoc({QStringLiteral("0A0001C012A=Kiss Éva")});
    TM0608Dlg d0608(nullptr, *doc, docs, QString());
    TM06081Dlg d06081(nullptr, *doc, docs, QString());
    TM0658Dlg d0658(nullptr, *doc);
    // Each editor is paired with the kind number its search must be opened with.
    const std::pair<TPersonSheetDialog*, int> editors[] = {{&d0608, 1}, {&d06081, 2}, {&d0658, 3}};
    for (const auto& [dlg, kind] : editors) {
        SCOPED_TRACE(kind);
        dlg->show();
        // Triggers the action and records what the search was opened with, so the checks can
        // compare the arguments after the search window has closed.
        const TSearchSeen seen = fieldCodeSearchOf([dlg] { dlg->AC_MezokodKereses->trigger(); });
        EXPECT_TRUE(seen.Shown);
        EXPECT_EQ(seen.Kind, kind);
        EXPECT_EQ(seen.Which, 1);
        // Compares addresses: the search has to receive the editor's own document, so that it can
        // show the values in it.
        EXPECT_EQ(seen.Document, doc.get());
        EXPECT_EQ(MezokodKeresesForm, nullptr);
        s.sink.AddNextAnswer(library::IDYES);
        dlg->AC_ExitExecute();
    }
}

// --- 06081KA -----------------------------------------------------------

TEST(HeaderDialog06081A, LoadsStoresOnlyOnF9)
{
    TSinkScope s;
    // The dialog fills its date from the clock, so the clock is fixed; otherwise the checks for
    // 2007-04-12 would depend on the day of the run.
    platform::FixedClock clock(QDateTime(QDate(2007, 4, 12), QTime(10, 0)));
    struct TCase
    {
        const char* name;
        int correctionSerial;
        QString mark;
        bool ticked;
    };
    // The box is ticked only when both conditions hold: a correction serial of 1 and a capital H.
    // Unlike in the 0608 editor, a lower-case h does not tick it.
    const TCase cases[] = {{"ordinary, H", -1, QStringLiteral("H"), false},
                           {"correction, h", 1, QStringLiteral("h"), false},
                           {"correction, H", 1, QStringLiteral("H"), true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because storing at the end of the loop changes the sheet.
        TDokumentum main;
        main.Add(platform::TStringList(QStringList{QStringLiteral("0A0001E004A=Alfa Kft"), QStringLiteral("0A0001F003A=") + c.mark,
                                                   QStringLiteral("0A0001F001A=20070101")}));
        main.SetName(QStringLiteral("Alfa Kft"));
        returns::TDokumentumok docs;
        docs.SetCorrectionSerial(c.correctionSerial);
        TM06081ADlg dlg(nullptr, main, docs, QStringLiteral("x.pdf"));
        EXPECT_EQ(dlg.windowTitle(), c.correctionSerial < 0 ? QStringLiteral("  [  06081KA - Alfa Kft  ]")
                                                            : QStringLiteral("  [  06081KA - Alfa Kft  ]  -  Önrevízió"));
        EXPECT_EQ(dlg.Chb_Helyesbites->isChecked(), c.ticked);
        EXPECT_EQ(dlg.Edit_Datum->AsDate(), platform::EncodeDate(2007, 4, 12));
        // The sheet has no 0A0001F002A line, so the second date opens unchecked, and storing must
        // not create the line.
        EXPECT_FALSE(dlg.Edit_Idoszak2->Checked());
        dlg.Edit_Adoazonosito->SetValue(QStringLiteral("8123456789"));
        // The spaces around the name are there to be trimmed; the document's name is checked
        // without them.
        dlg.Edit_AdozoNeve->setText(QStringLiteral(" Béta Kft "));
        dlg.Edit_Adoszam->SetValue(QStringLiteral("11111111222"));
        // Taken after the controls were changed, so the comparison after Esc shows that the edits
        // stay in the controls until the dialog is stored.
        const QString before = main.Items(0)->Text();
        // Esc with Yes leaves the sheet as it was.
        s.sink.AddNextAnswer(library::IDYES);
        dlg.AC_ExitExecute();
        EXPECT_EQ(dlg.result(), 2);
        EXPECT_EQ(main.Items(0)->Text(), before);
        // Leaving closed the dialog but kept the contents of its controls, so the same object can
        // now store them and its result changes from 2 to 1.
        dlg.AC_StoreExecute();
        EXPECT_EQ(dlg.result(), 1);
        const platform::TStringList& a = *main.Items(0);
        EXPECT_EQ(a.Values(QStringLiteral("0A0001G002A")), QStringLiteral("20070412"));
        EXPECT_EQ(a.Values(QStringLiteral("@0A0001C561A")), QStringLiteral("8123456789"));
        // An unticked box clears the mark that was in the sheet: the H of the ordinary return and
        // the h of the correction both end up empty.
        EXPECT_EQ(a.Values(QStringLiteral("0A0001F003A")), c.ticked ? QStringLiteral("H") : QString());
        EXPECT_EQ(a.IndexOfName(QStringLiteral("0A0001F002A")), -1);
        EXPECT_EQ(a.Values(QStringLiteral("0A0001F001A")), QStringLiteral("20070101"));
        EXPECT_EQ(main.Name(), QStringLiteral("Béta Kft"));
        EXPECT_EQ(main.TaxId(), QStringLiteral("11111111222"));
    }
}

// Follows a change in the main sheet's editor through to the workspace: storing there has to
// update the company name and tax number, and also the sheets of the persons already added.
TEST(HeaderDialog06081A, WorkspaceCopiesNameAndTaxNumber)
{
    TSinkScope s;
    TEmbervalasztasForm form;
    form.Kind = 2;
    form.Docs().SetCorrectionSerial(0);
    TDokumentum* main = form.Docs().Main();
    ASSERT_NE(main, nullptr);
    main->Add(platform::TStringList(QStringList{QStringLiteral("0A0001E004A=Alfa Kft")}));
    TDokumentum person;
    person.Add(platform::TStringList(QStringList{QStringLiteral("0A0001C002A=Alfa Kft")}));
    form.Docs().Add(person);
    // Takes the place of the user while the editor would be open: it fills in the fields, stores,
    // and returns the dialog's result to the caller. It has to be in scope before the action below
    // runs.
    output::TModalHandlerScope answer([](QDialog& dialog) {
        // The cast to a reference throws if the action opens some other dialog, so the wrong
        // editor cannot pass unnoticed.
        auto& dlg = dynamic_cast<TM06081ADlg&>(dialog);
        dlg.Edit_AdozoNeve->setText(QStringLiteral("Gamma Bt"));
        dlg.Edit_Adoszam->SetValue(QStringLiteral("22222222333"));
        dlg.AC_StoreExecute();
        return dlg.result();
    });
    form.ABevallasActionExecute();
    EXPECT_EQ(form.Docs().CompanyName(), QStringLiteral("Gamma Bt"));
    EXPECT_EQ(form.Docs().TaxNumber(), QStringLiteral("22222222333"));
    EXPECT_EQ(form.Docs().Items(0)->Items(0)->Values(QStringLiteral("0A0001C002A")), QStringLiteral("Gamma Bt"));
    // The person's sheet had no tax number line, so this one has to be added, while the name above
    // replaces Alfa Kft.
    EXPECT_EQ(form.Docs().Items(0)->Items(0)->Values(QStringLiteral("0A0001C001A")), QStringLiteral("22222222333"));
}
