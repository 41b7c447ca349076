// The 06082, 06084 and 0708 person-sheet editors' windows, offscreen: tabs,
// header, pagers, keys, the close question and the developer's person
// stepping.
#include "library/CommonMessages.h"
#include "library/MessageUnit.h"
#include "output/DateEditUnit.h"
#include "output/MaskEdit.h"
#include "output/preview/ModalRunner.h"
#include "returns/convert/SheetTools.h"
#include "returns_ui/M06082Dialog.h"
#include "returns_ui/M06084Dialog.h"
#include "returns_ui/M0708Dialog.h"
#include "returns_ui/Main.h"
#include "returns_ui/editors/SheetEditors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace returns_ui;

namespace
{

// Installs the scripted message sink for the length of a test and takes it out again at the end,
// so that no pointer to a dead sink remains for the next test. Each test declares it first: locals
// are destroyed in reverse order, so the dialog goes before the sink it may still report to.
// Answers are queued with AddNextAnswer before the action that asks, because the question is
// answered inside that call.
struct TSinkScope
{
    library::TScriptedMessageSink sink;
    TSinkScope() { library::SetMessageSink(&sink); }
    ~TSinkScope() { library::SetMessageSink(nullptr); }
};

// Scans row by row and returns the first cell with this field code as a point whose x is the
// column and y the row. Without a match both are -1, which is why callers test y() against 0.
QPoint find(const output::TSpreadSheet& grid, const QString& code)
{
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            if (grid.GetCell(c, r).FieldCode == code) return QPoint(c, r);
    return QPoint(-1, -1);
}

// Writes a value into a cell as data, without any key event, so totals and the document stay as
// they were until a key or Recalculate() follows. The cell is copied, changed and set back to keep
// its code, type and mask. A failed ASSERT leaves this helper but not the calling test.
void setCell(output::TSpreadSheet* grid, const QString& code, const platform::Variant& value)
{
    const QPoint at = find(*grid, code);
    ASSERT_GE(at.y(), 0) << code.toStdString();
    output::TSheetCell c = grid->GetCell(at.x(), at.y());
    c.Value = value;
    grid->SetCell(at.x(), at.y(), c);
}

// Gives -1 when the grid has no such code, so a test that expects -1 from a real cell could not
// tell the two apart.
qint64 cellValue(const output::TSpreadSheet* grid, const QString& code)
{
    const QPoint at = find(*grid, code);
    return at.y() < 0 ? -1 : grid->GetCell(at.x(), at.y()).Value.ToInt64();
}

// Brings the input lines into the order of SortSheet, the order in which a cancelled document
// holds them; comparing with the unsorted input would fail on order alone.
QString sorted(const QStringList& lines)
{
    platform::TStringList l(lines);
    returns::SortSheet(l);
    return l.Text();
}

// One person whose values feed the checks below: B008A on pages 1 and 3 gives two 06-1 pages with
// a gap, 1000 less 300 gives the total 700, the month fields A and L give the list 1,12, and the
// mark "h " has to be tidied to H. The order is deliberately not the sorted one.
const QStringList Lines06084 = {
    QStringLiteral("0A0001C001A=12345676241"), QStringLiteral("0A0001C003A=Kovács és Társa Kft."),
    QStringLiteral("0A0001C004A=8123456789"),  QStringLiteral("0A0001C005A=2"),
    QStringLiteral("0A0001C011A=Kiss Éva"),    QStringLiteral("0A0001C012A=Nagy Éva"),
    QStringLiteral("0A0001C015A=19700412"),    QStringLiteral("0A0001D001A=20060101"),
    QStringLiteral("0A0001D002A=20061231"),    QStringLiteral("0A0001D003A=h "),
    QStringLiteral("0E0001B008A=20"),          QStringLiteral("0E0003B008A=21"),
    QStringLiteral("0B0001C0062BA=1000"),      QStringLiteral("0B0001C0062CA=300"),
    QStringLiteral("0D0001D0138AA=X"),         QStringLiteral("0D0001D0138LA=X"),
};

} // namespace

// Runs as one long session on a single dialog, and later steps build on earlier ones: the name
// typed near the top is the one stored at the end, and the cell lowered to 100 is the one deleted
// later.
TEST(MSheetDialog06084, LayoutHeaderPagersAndKeys)
{
    TSinkScope s;
    TDokumentum doc;
    doc.Add(platform::TStringList(Lines06084));
    returns::TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    TM06084Dlg dlg(nullptr, doc, docs, QStringLiteral("06084M.pdf"));
    dlg.show();
    // The focus checks need an active window; without one QApplication::focusWidget() would not
    // report the edit that has the focus.
    QApplication::setActiveWindow(&dlg);
    EXPECT_EQ(dlg.size(), QSize(772, 533));
    ASSERT_EQ(dlg.MPages->count(), 12);
    const char* captions[] = {"< M >",    "< 03 >",   "< 04 >", "< 05 >", "< 06-1 >", "< 06-2 >",
                              "< 07-1 >", "< 07-2 >", "< 08 >", "< 09 >", "< 10 >",   "< 11 >"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(dlg.MPages->tabText(i), QString::fromUtf8(captions[i]));
    EXPECT_EQ(dlg.MPages->widget(4)->objectName(), QStringLiteral("P_06084_061"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("  [  06084M - Kiss Éva  ]"));
    EXPECT_EQ(dlg.Edit_M_SzuletesiNev->text(), QStringLiteral("Nagy Éva"));
    EXPECT_EQ(dlg.Edit_M_SzulIdo->AsDate(), platform::EncodeDate(1970, 4, 12));
    EXPECT_EQ(dlg.EditCombo_M_Neme->currentIndex(), 2);
    EXPECT_TRUE(dlg.EditCheck_Helyesbites->isChecked());
    // isVisibleTo() asks about the box's own hidden state relative to the dialog. The box is
    // ticked yet hidden, so its state cannot be read from what the user sees.
    EXPECT_FALSE(dlg.EditCheck_Helyesbites->isVisibleTo(&dlg)); // ordinary return
    EXPECT_FALSE(dlg.PreviousButton->isVisible());

    // The caption follows every keystroke of the name.
    dlg.Edit_M_Neve->setFocus();
    // Selecting the old name makes the typed letters replace it; otherwise they would be added to
    // "Kiss Éva" and the caption would differ.
    dlg.Edit_M_Neve->selectAll();
    QTest::keyClicks(dlg.Edit_M_Neve, "Toth");
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("  [  06084M - Toth  ]"));

    // Enter in a header edit moves on and recomputes every total cell.
    output::TSpreadSheet* b = dlg.ShownSheet(3);
    EXPECT_EQ(b->objectName(), QStringLiteral("SS_06084_03"));
    EXPECT_EQ(cellValue(b, QStringLiteral("0B0001C0062DA")), 700);
    // The total stays at 700 after this line, since setCell computes nothing. The Enter below
    // brings it to 1000 - 100 = 900, in the grid and in the document's line alike.
    setCell(b, QStringLiteral("0B0001C0062CA"), platform::Variant(100));
    QTest::keyClick(dlg.Edit_M_Neve, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), dlg.Edit_M_Neve);
    EXPECT_EQ(cellValue(b, QStringLiteral("0B0001C0062DA")), 900);
    EXPECT_EQ(doc.Items(0)->Values(QStringLiteral("0B0001C0062DA")), QStringLiteral("900"));

    // The month list shows as one cell.
    EXPECT_EQ(dlg.ShownSheet(5)->GetCell(find(*dlg.ShownSheet(5), QStringLiteral("0D0001D0138AA")).x(),
                                         find(*dlg.ShownSheet(5), QStringLiteral("0D0001D0138AA")).y())
                  .Value.ToString(),
              QStringLiteral("1,12"));

    // The pager of 06-1: two instances, the added one is the fourth page.
    const TPersonSheetDialog::TPager* pager = dlg.Pager(dlg.GroupOf(6));
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(pager->Label->objectName(), QStringLiteral("CurrentDynamicPageLabel61"));
    // The label counts positions, not instance numbers: the pages are instances 1 and 3, but the
    // text says two pages with the first one current.
    EXPECT_EQ(pager->Label->text(), QStringLiteral("[06-01] Lapok száma : 02/Aktuális lap : 01"));
    dlg.MPages->setCurrentIndex(4);
    QTest::mouseClick(pager->Changer->UpButton, Qt::LeftButton);
    // The object name carries the instance number, so position 2 shows P3 and not P2.
    EXPECT_EQ(dlg.ShownSheet(6)->objectName(), QStringLiteral("DSS_06084_06P3"));
    // With No as the answer the page count stays at 02. The pager still stands on position 2 from
    // the click on the up button.
    s.sink.AddNextAnswer(library::IDNO);
    pager->Add->click();
    EXPECT_EQ(pager->Label->text(), QStringLiteral("[06-01] Lapok száma : 02/Aktuális lap : 02"));
    s.sink.AddNextAnswer(library::IDYES);
    pager->Add->click();
    EXPECT_EQ(pager->Label->text(), QStringLiteral("[06-01] Lapok száma : 03/Aktuális lap : 03"));
    // The new page takes the highest instance number plus one, 3 + 1 = 4, and its field codes are
    // rewritten to match, which the search for 0E0004C0151AA confirms.
    EXPECT_EQ(dlg.ShownSheet(6)->objectName(), QStringLiteral("DSS_06084_06P4"));
    EXPECT_GE(find(*dlg.ShownSheet(6), QStringLiteral("0E0004C0151AA")).y(), 0);
    // Deleting asks as well. After a Yes the third page is gone and the one before it becomes
    // current, hence 02 of 02.
    s.sink.AddNextAnswer(library::IDYES);
    pager->Del->click();
    EXPECT_EQ(pager->Label->text(), QStringLiteral("[06-01] Lapok száma : 02/Aktuális lap : 02"));
    EXPECT_EQ(s.sink.Shown().back().Request.PlainText(), QStringLiteral("A lapot valóban törölni kívánja?"));

    // Delete on a grid cell empties it and the totals follow at once.
    dlg.MPages->setCurrentIndex(1);
    b->setFocus();
    const QPoint c62 = find(*b, QStringLiteral("0B0001C0062CA"));
    // The Delete key acts on the selected cell, so the selection has to be set before the key is
    // sent.
    output::SelectGridCell(b, c62.x(), c62.y());
    QTest::keyClick(b, Qt::Key_Delete);
    // An emptied cell counts as zero in the total: 1000 - 0 = 1000. Its line leaves the document
    // instead of staying with an empty value.
    EXPECT_EQ(cellValue(b, QStringLiteral("0B0001C0062DA")), 1000);
    EXPECT_EQ(doc.Items(0)->IndexOfName(QStringLiteral("0B0001C0062CA")), -1);

    // F9 stores: the months as "X" fields, the marks and the person's data.
    dlg.AC_StoreExecute();
    // The dialog's result tells the caller how it ended: 1 after storing, 2 after leaving without
    // storing.
    EXPECT_EQ(dlg.result(), 1);
    const platform::TStringList& out = *doc.Items(0);
    EXPECT_EQ(out.Values(QStringLiteral("0D0001D0138AA")), QStringLiteral("X"));
    EXPECT_EQ(out.Values(QStringLiteral("0D0001D0138LA")), QStringLiteral("X"));
    // The mark came in as "h " and is written trimmed and in upper case. The mark beside it had no
    // line at all and gets one holding a single space.
    EXPECT_EQ(out.Values(QStringLiteral("0A0001D003A")), QStringLiteral("H"));
    EXPECT_EQ(out.Values(QStringLiteral("0A0001D004A")), QStringLiteral(" "));
    EXPECT_EQ(out.Values(QStringLiteral("0A0001C011A")), QStringLiteral("Toth"));
    EXPECT_EQ(out.Values(QStringLiteral("0A0001C015A")), QStringLiteral("19700412"));
    EXPECT_EQ(doc.TaxId(), QStringLiteral("8123456789"));
    EXPECT_TRUE(doc.Marked());
}

// Edits reach the document while the dialog is open, through cell moves and through the preview,
// so leaving without storing has to undo them from a backup rather than just close.
TEST(MSheetDialog06084, EscRestoresExactlyAndNoKeepsTheEdits)
{
    TSinkScope s;
    TDokumentum doc;
    doc.Add(platform::TStringList(Lines06084));
    doc.SetName(QStringLiteral("Kiss Éva"));
    returns::TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    TM06084Dlg dlg(nullptr, doc, docs, QString());
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    dlg.MPages->setCurrentIndex(1);
    output::TSpreadSheet* b = dlg.ShownSheet(3);
    setCell(b, QStringLiteral("0B0001C0071BA"), platform::Variant(4321));
    b->setFocus();
    // Moving off the cell is what passes the value on to the document; setCell above changed the
    // grid alone.
    QTest::keyClick(b, Qt::Key_Down);
    EXPECT_EQ(doc.Items(0)->Values(QStringLiteral("0B0001C0071BA")), QStringLiteral("4321"));
    dlg.Edit_M_Adojel->SetValue(QStringLiteral("8999999999"));
    {
        // F2 shows this one sheet in the preview, stored first.
        QString previewed;
        // Takes the place of the modal run: the preview form is handed to this function, which
        // notes its class name and returns at once, so the test does not wait for a user.
        output::TModalHandlerScope preview([&previewed](QDialog& d) {
            previewed = QString::fromLatin1(d.metaObject()->className());
            return 0;
        });
        QTest::keyClick(b, Qt::Key_F2);
        EXPECT_EQ(previewed, QStringLiteral("output::TPreviewForm"));
    }
    // The store before the preview also fills the document's own fields, kind and tax number,
    // which gives the cancel below more to undo than the lines.
    EXPECT_EQ(doc.Kind(), 6);
    EXPECT_EQ(doc.TaxId(), QStringLiteral("8999999999"));

    // No to the closing question keeps the dialog open with the edit intact; the second Escape,
    // answered Yes, closes it.
    s.sink.AddNextAnswer(library::IDNO);
    QTest::keyClick(b, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(s.sink.Shown().back().Request.PlainText(),
              QStringLiteral("A kilépéssel esetleges módosításokat nem mentjük! Folytatja?"));
    EXPECT_EQ(cellValue(b, QStringLiteral("0B0001C0071BA")), 4321);
    s.sink.AddNextAnswer(library::IDYES);
    QTest::keyClick(b, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 2);
    EXPECT_EQ(doc.Items(0)->Text(), sorted(Lines06084));
    // The document's own fields come back with its lines.
    EXPECT_EQ(doc.TaxId(), QString());
    EXPECT_NE(doc.Kind(), 6);
}

// Stepping between persons swaps the document under one dialog. The two persons use different
// codes, so a line that slipped across would show up as an extra name.
TEST(MSheetDialog06084, DeveloperStepsToTheNextPersonWithoutMixingThem)
{
    TSinkScope s;
    const QStringList first = {QStringLiteral("0A0001C011A=Kiss Éva"), QStringLiteral("0B0001C0071BA=111")};
    const QStringList second = {QStringLiteral("0A0001C011A=Nagy Ödön"), QStringLiteral("0B0001C0072BA=222"),
                                QStringLiteral("0E0001B008A=20"), QStringLiteral("0E0002B008A=21")};
    returns::TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    // The list takes ownership of both documents. The references taken below stay usable because
    // docs outlives the dialog.
    for (const QStringList* lines : {&first, &second}) {
        auto d = std::make_unique<TDokumentum>();
        d->Add(platform::TStringList(*lines));
        docs.AddOwned(std::move(d));
    }
    TDokumentum& one = *docs.Items(0);
    TDokumentum& two = *docs.Items(1);
    // DeveloperMode is shared by all dialogs of the process, so it is cleared before the test and
    // again after it; otherwise the stepping buttons could show in another test.
    DeveloperMode = false;
    {
        // The inner block destroys the dialog before the documents are compared, so the checks see
        // their final state.
        TM06084Dlg dlg(nullptr, one, docs, QString());
        dlg.show();
        EXPECT_FALSE(dlg.NextButton->isVisible());
        dlg.AC_TitokDeveloperMode->trigger();
        EXPECT_TRUE(DeveloperMode);
        EXPECT_TRUE(dlg.NextButton->isVisible());
        EXPECT_EQ(dlg.AC_TitokDeveloperMode->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));

        // An edit of the first person stays in the first person's document.
        setCell(dlg.ShownSheet(3), QStringLiteral("0B0001C0073BA"), platform::Variant(333));
        // Recalculate() writes the grid's values into the first person's document, so 333 is
        // already there before the step to the next person.
        dlg.Engine().Recalculate();
        dlg.PreviousButton->click(); // no person before the first
        EXPECT_EQ(&dlg.Person(), &one);
        dlg.NextButton->click();
        ASSERT_EQ(&dlg.Person(), &two);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("  [  06084M - Nagy Ödön  ]"));
        EXPECT_EQ(cellValue(dlg.ShownSheet(3), QStringLiteral("0B0001C0072BA")), 222);
        EXPECT_EQ(dlg.Pager(dlg.GroupOf(6))->Label->text(), QStringLiteral("[06-01] Lapok száma : 02/Aktuális lap : 01"));
        dlg.NextButton->click(); // no person after the last
        EXPECT_EQ(&dlg.Person(), &two);

        setCell(dlg.ShownSheet(3), QStringLiteral("0B0001C0074BA"), platform::Variant(444));
        dlg.Engine().Recalculate();
        EXPECT_EQ(two.Items(0)->Values(QStringLiteral("0B0001C0074BA")), QStringLiteral("444"));
        s.sink.AddNextAnswer(library::IDYES);
        dlg.AC_ExitExecute();
        EXPECT_EQ(dlg.result(), 2);
    }
    DeveloperMode = false;
    // The person shown is put back; the first keeps what was stored for it,
    // and neither holds the other's lines.
    EXPECT_EQ(two.Items(0)->Text(), sorted(second));
    const platform::TStringList& a = *one.Items(0);
    EXPECT_EQ(a.Values(QStringLiteral("0B0001C0073BA")), QStringLiteral("333"));
    EXPECT_EQ(a.Values(QStringLiteral("0A0001C011A")), QStringLiteral("Kiss Éva"));
    EXPECT_EQ(a.IndexOfName(QStringLiteral("0B0001C0072BA")), -1);
    EXPECT_EQ(a.IndexOfName(QStringLiteral("0B0001C0074BA")), -1);
    EXPECT_EQ(a.IndexOfName(QStringLiteral("0E0002B008A")), -1);
}

// Covers the header of a correction, where dates and marks may come in badly formed, and then the
// second page of 06-2.
TEST(MSheetDialog06082, HeaderCodesAndPageInstances)
{
    TSinkScope s;
    TDokumentum doc;
    doc.Add(platform::TStringList(QStringList{QStringLiteral("0A0001C011A=Tóth Ödön"),
                                              QStringLiteral("0A0001C016A=20060301"),
                                              QStringLiteral("0A0001C017A=nem dátum"),
                                              QStringLiteral("0A0001C019A=t"), QStringLiteral("0F0002B008A=31")}));
    returns::TDokumentumok docs;
    docs.SetCorrectionSerial(1);
    TM06082Dlg dlg(nullptr, doc, docs, QString());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("  [  06082M - Tóth Ödön  ]"));
    ASSERT_EQ(dlg.MPages->count(), 12);
    EXPECT_TRUE(dlg.EditCheck_Helyesbites->isVisible()); // a correction
    EXPECT_TRUE(dlg.EditCheck_BevNemTerhelte->isChecked());
    EXPECT_EQ(dlg.Edit_Idoszak_Tol->AsDate(), platform::EncodeDate(2006, 3, 1));
    EXPECT_FALSE(dlg.Edit_Idoszak_Ig->Checked()); // not a date: no date
    const TPersonSheetDialog::TPager* pager = dlg.Pager(dlg.GroupOf(7));
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(pager->Changer->objectName(), QStringLiteral("DynamicPageChanger62"));
    dlg.MPages->setCurrentIndex(5);
    // The document names instance 2 alone, yet page 1 exists too, so one step up is needed to
    // reach P2.
    QTest::mouseClick(pager->Changer->UpButton, Qt::LeftButton);
    output::TSpreadSheet* second = dlg.ShownSheet(7);
    EXPECT_EQ(second->objectName(), QStringLiteral("DSS_06082_07P2"));
    EXPECT_GE(find(*second, QStringLiteral("0F0002C0210BA")).y(), 0);
    // Page 06-2 selects column 2 on a page change.
    EXPECT_EQ(second->Col(), 2);
    dlg.AC_StoreExecute();
    // The absent mark is written as one space, the lower-case t becomes T, and the period end that
    // was no date loses its line altogether.
    EXPECT_EQ(doc.Items(0)->Values(QStringLiteral("0A0001C018A")), QStringLiteral(" "));
    EXPECT_EQ(doc.Items(0)->Values(QStringLiteral("0A0001C019A")), QStringLiteral("T"));
    EXPECT_EQ(doc.Items(0)->IndexOfName(QStringLiteral("0A0001C017A")), -1);
}

// This member differs from the other two: other captions and pager wording, no person stepping,
// and the last dynamic page shown on opening instead of the first.
TEST(MSheetDialog0708, TabsPagersTaxTypesAndStore)
{
    TSinkScope s;
    TDokumentum doc;
    doc.Add(platform::TStringList(QStringList{
        QStringLiteral("0A0001C011A=Fekete Réka"), QStringLiteral("0A0001D001A=123456789"),
        QStringLiteral("0A0001C613A= 12"), QStringLiteral("0A0001C018A=x"), QStringLiteral("0F0001B009A=11"),
        QStringLiteral("0F0002B009A=12"), QStringLiteral("0F0002C0502CA=20")}));
    returns::TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    TM0708Dlg dlg(nullptr, doc, docs, QString());
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_EQ(dlg.MPages->count(), 17);
    EXPECT_EQ(dlg.MPages->tabText(0), QStringLiteral("0708M"));
    EXPECT_EQ(dlg.MPages->tabText(5), QStringLiteral("08-01"));
    EXPECT_EQ(dlg.MPages->tabText(16), QStringLiteral("14"));
    EXPECT_EQ(dlg.MPages->widget(9)->objectName(), QStringLiteral("P_0708_093"));
    // These pointers are null in this dialog, so code shared by the members has to test them
    // before use.
    EXPECT_EQ(dlg.PreviousButton, nullptr);
    EXPECT_EQ(dlg.AC_TitokDeveloperMode, nullptr);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("  [  0708M - Fekete Réka  ]"));
    // The hyphens belong to the display: nine digits are shown as 123-456-789, and the store below
    // writes them without hyphens again.
    EXPECT_EQ(dlg.Edit_M_TBAzon->text(), QStringLiteral("123-456-789"));
    EXPECT_TRUE(dlg.EditCheck_Helyesbites->isChecked());

    const TPersonSheetDialog::TPager* pager = dlg.Pager(dlg.GroupOf(8));
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(pager->Label->objectName(), QStringLiteral("CurrentDynamicPageLabel81"));
    EXPECT_EQ(pager->Label->text(), QStringLiteral("08-01 lapból 02 van, a 02. lap látható"));
    EXPECT_EQ(pager->Changer->Position(), 2);
    EXPECT_EQ(dlg.ShownSheet(8)->objectName(), QStringLiteral("DSS_0708_08P2"));
    EXPECT_EQ(dlg.ShownSheet(13)->objectName(), QStringLiteral("SS_0708_10_1"));

    // The tax-type edits take digits only and Enter does not move on.
    dlg.Edit_Adonemkod->setFocus();
    // The cursor stands behind " 12". The letter is refused as no digit, and the 7 is refused as
    // well because three characters are already there.
    dlg.Edit_Adonemkod->setCursorPosition(3);
    QTest::keyClicks(dlg.Edit_Adonemkod, "a7");
    EXPECT_EQ(dlg.Edit_Adonemkod->text(), QStringLiteral(" 12"));
    dlg.Edit_Adonemkod->setText(QStringLiteral("1"));
    dlg.Edit_Adonemkod->setCursorPosition(1);
    // The x and the blank are dropped and the 2 is taken, so "1" becomes "12". setText() is not
    // filtered by the key rule, which is how " 3 " gets in below.
    QTest::keyClicks(dlg.Edit_Adonemkod, "x2 ");
    EXPECT_EQ(dlg.Edit_Adonemkod->text(), QStringLiteral("12"));
    QTest::keyClick(dlg.Edit_Adonemkod, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dlg.Edit_Adonemkod);
    dlg.Edit_KorabbiHibasAdonemKod->setText(QStringLiteral(" 3 "));

    // F9 recalculates first, then stores finally.
    output::TSpreadSheet* b = dlg.ShownSheet(4);
    setCell(b, QStringLiteral("0B0001C0382BA"), platform::Variant(900));
    dlg.Edit_M_Neve->setText(QStringLiteral("  Fekete Réka Anna "));
    dlg.AC_StoreExecute();
    EXPECT_EQ(dlg.result(), 1);
    const platform::TStringList& out = *doc.Items(0);
    // No Recalculate() was called after setCell, so this total comes from the store itself: 900
    // with nothing to subtract.
    EXPECT_EQ(out.Values(QStringLiteral("0B0001C0382DA")), QStringLiteral("900"));
    EXPECT_EQ(out.Values(QStringLiteral("0A0001C613A")), QStringLiteral("12"));
    // The tax type keeps its blanks when stored, while the name is trimmed before it becomes the
    // document's name.
    EXPECT_EQ(out.Values(QStringLiteral("0A0001C614A")), QStringLiteral(" 3 "));
    EXPECT_EQ(out.Values(QStringLiteral("0A0001C018A")), QStringLiteral("X"));
    EXPECT_EQ(out.Values(QStringLiteral("0A0001D001A")), QStringLiteral("123456789"));
    EXPECT_EQ(doc.Name(), QStringLiteral("Fekete Réka Anna"));
}

TEST(MSheetDialog, WorkspaceOpensTheMemberOfTheKind)
{
    // Kinds 5 to 7 have a person-sheet editor; 4 checks the edge just below them.
    for (int kind : {5, 6, 7})
        EXPECT_TRUE(HasPersonSheetEditor(kind)) << kind;
    EXPECT_FALSE(HasPersonSheetEditor(4));
}
