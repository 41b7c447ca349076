// The 0708 main-sheet editor offscreen over small returns: the header and
// its boxes, the checks before a store, the self-revision surcharge rows,
// the kept zeros of the self-revision pages and the row components action.
#include "library/CommonMessages.h"
#include "library/MessageUnit.h"
#include "output/DateEditUnit.h"
#include "output/MaskEdit.h"
#include "output/SpreadSheet.h"
#include "output/preview/ModalRunner.h"
#include "returns_ui/OsszetevokNyomtatasa.h"
#include "returns_ui/editors/M0708ADialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "returns_ui/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace returns_ui;

namespace
{

// Builds the smallest return the editor can open: a main part with one sheet made of mainLines and
// one person with one sheet. The lines are name=value entries. A serial of -1 gives a normal
// return; the correction cases pass 1. The editor writes into this object, so each test declares
// it before the dialog and thereby destroys it after the dialog.
std::unique_ptr<returns::TDokumentumok> return0708(int correctionSerial, const QStringList& mainLines,
                                                   const QStringList& personLines = {})
{
    auto docs = std::make_unique<returns::TDokumentumok>();
    docs->SetCorrectionSerial(correctionSerial);
    docs->SetCompanyName(QStringLiteral("Kovács és Társa Kft."));
    docs->Main()->Add(platform::TStringList(mainLines));
    returns::TDokumentum person;
    // The company name is seeded on every person sheet and personLines follow it. The header's
    // period dates are not seeded here, so a test that finds them on the person sheet knows the
    // editor put them there.
    person.Add(platform::TStringList(QStringList{QStringLiteral("0A0001C003A=Kovács és Társa Kft.")} + personLines));
    person.SetName(QStringLiteral("Kiss Éva"));
    person.SetTaxId(QStringLiteral("8111111111"));
    docs->Add(person);
    return docs;
}

// Gives a reference into docs, not a copy, so a caller sees what later stores change. The mode
// test holds one such reference across stores and the exit, and so relies on the sheet object
// staying in place.
platform::TStringList& mainSheet(returns::TDokumentumok& docs)
{
    return *docs.Main()->Items(0);
}

// Asks isHidden() rather than isVisible(), because isVisible() is false for every child of a
// dialog that has not been shown. The parent is checked as well, since a box can disappear with
// the panel that holds it; levels above that are not looked at. The widget must have a parent.
bool shownOnHeader(const QWidget* w)
{
    return !w->isHidden() && !w->parentWidget()->isHidden();
}

} // namespace

// Runs the same header data through a normal return (-1) and a correction (1). Opening the dialog
// both loads the sheet and stores it back, so the checks compare the widgets and also the tidied
// lines.
TEST(MainSheetEditor0708, ModesPagesAndHeaderBoxes)
{
    TSinkScope s;
    for (const int serial : {-1, 1}) {
        const bool correction = serial >= 0;
        SCOPED_TRACE(correction);
        // The values are untidy on purpose: trailing spaces, a padded " x " and lower-case marks.
        // After the opening store the name must be trimmed and the three box lines must read "X".
        auto docs = return0708(serial, {QStringLiteral("0A0001C007A=Kovács és Társa Kft.  "),
                                        QStringLiteral("0A0001C028A=20070301"), QStringLiteral("0A0001C029A=20070331"),
                                        QStringLiteral("0A0001C030A= x "), QStringLiteral("0A0001C032A=X"),
                                        QStringLiteral("0A0001C033A=x"), QStringLiteral("0A0001C034A=2"),
                                        QStringLiteral("0A0001C031A=V"), QStringLiteral("0A0001C035A=20070420"),
                                        QStringLiteral("0A0001C036A=x")});
        TM0708_A_Dlg dlg(nullptr, *docs, QString());
        EXPECT_EQ(dlg.MPages->count(), 12);
        EXPECT_EQ(dlg.MPages->tabText(0), QStringLiteral("0708A"));
        // The comparison covers both modes at once. Tab 3 gives false == false in a normal return,
        // so it is shown, and false == true in a correction, so it is hidden; tab 8 is the
        // reverse.
        for (int tab = 1; tab <= 11; ++tab)
            EXPECT_EQ(dlg.MPages->isTabVisible(tab), (tab >= 7) == correction) << tab;
        EXPECT_EQ(dlg.MPages->tabText(3), QStringLiteral("02-01"));
        EXPECT_EQ(dlg.MPages->tabText(11), QStringLiteral("03-05"));
        // The full recalculation belongs to the normal return. The components action is off in
        // both modes here because the dialog opens on page 0, which has no rows to break down.
        EXPECT_EQ(dlg.TeljesUjraszamolasAction->isEnabled(), !correction);
        EXPECT_FALSE(dlg.OsszetevokAction->isEnabled());
        EXPECT_EQ(dlg.windowTitle(), correction ? QStringLiteral("  [  0708A - Kovács és Társa Kft.  ]  -  Önrevízió")
                                                : QStringLiteral("  [  0708A - Kovács és Társa Kft.  ]"));
        // These five widgets go with the correction mode, while the EditCheck_Javitas box checked
        // after them has to be on the header in both modes.
        for (const QWidget* w :
             {static_cast<QWidget*>(dlg.EditCheck_Helyesbites), static_cast<QWidget*>(dlg.EditCheck_BevOnellenorzes),
              static_cast<QWidget*>(dlg.IsmeteltCB), static_cast<QWidget*>(dlg.OnrevizioEsedekessegEdit),
              static_cast<QWidget*>(dlg.Label32)})
            EXPECT_EQ(shownOnHeader(w), correction) << w->objectName().toStdString();
        EXPECT_TRUE(shownOnHeader(dlg.EditCheck_Javitas));
        // The boxes as loaded, and as the opening store wrote them.
        EXPECT_TRUE(dlg.EditCheck_Javitas->isChecked());
        // In a normal return this box and the next are hidden, yet they still load their marks and
        // the store still writes them back. Hiding a box must not lose its line.
        EXPECT_TRUE(dlg.EditCheck_Helyesbites->isChecked());
        EXPECT_TRUE(dlg.EditCheck_BevOnellenorzes->isChecked());
        EXPECT_FALSE(dlg.IsmeteltCB->isChecked()); // only an exact "X" ticks it
        // Both combos stand on index 2 although the seeded codes are V and 2. The store has to
        // write the codes back, not the positions, which the checks on C031A and C034A cover.
        EXPECT_EQ(dlg.EditCombo_BevallasTipus->currentIndex(), 2);
        EXPECT_EQ(dlg.EditCombo_BevallasFajta->currentIndex(), 2);
        const platform::TStringList& a = mainSheet(*docs);
        EXPECT_EQ(a.Values(QStringLiteral("0A0001C007A")), QStringLiteral("Kovács és Társa Kft."));
        EXPECT_EQ(a.Values(QStringLiteral("0A0001C030A")), QStringLiteral("X"));
        EXPECT_EQ(a.Values(QStringLiteral("0A0001C032A")), QStringLiteral("X"));
        EXPECT_EQ(a.Values(QStringLiteral("0A0001C033A")), QStringLiteral("X"));
        EXPECT_EQ(a.Values(QStringLiteral("0A0001C031A")), QStringLiteral("V"));
        EXPECT_EQ(a.Values(QStringLiteral("0A0001C034A")), QStringLiteral("2"));
        // The lower-case x left the repeat box unticked, and the store removed its line
        // altogether. IndexOfName is used because Values gives an empty string for a missing line
        // too.
        EXPECT_EQ(a.IndexOfName(QStringLiteral("0A0001C036A")), -1);
        // A normal return keeps no due date.
        EXPECT_EQ(a.Values(QStringLiteral("0A0001C035A")), correction ? QStringLiteral("20070420") : QString());
        // The required zero of row 27 is there in both modes.
        EXPECT_EQ(a.Values(QStringLiteral("0C0001C0027CA")), QStringLiteral("0"));
        // The person sheets' copies of the header.
        const platform::TStringList& person = *docs->Items(0)->Items(0);
        EXPECT_EQ(person.Values(QStringLiteral("0A0001C003A")), QStringLiteral("Kovács és Társa Kft."));
        // The two dates were not on the person sheet before, so the opening store must have copied
        // the period from main fields C028A and C029A into C016A and C017A.
        EXPECT_EQ(person.Values(QStringLiteral("0A0001C016A")), QStringLiteral("20070301"));
        EXPECT_EQ(person.Values(QStringLiteral("0A0001C017A")), QStringLiteral("20070331"));
        // Unticked boxes store a blank, an unticked repeat box nothing.
        dlg.EditCheck_Javitas->setChecked(false);
        dlg.EditCheck_Helyesbites->setChecked(false);
        // The repeat box goes the other way from the two above: it had no line after the opening,
        // so ticking it shows that the store can add one.
        dlg.IsmeteltCB->setChecked(true);
        dlg.Engine().StoreAll();
        EXPECT_EQ(a.Values(QStringLiteral("0A0001C030A")), QStringLiteral(" "));
        EXPECT_EQ(a.Values(QStringLiteral("0A0001C032A")), QStringLiteral(" "));
        EXPECT_EQ(a.Values(QStringLiteral("0A0001C036A")), QStringLiteral("X"));
        // The exit asks a question, and the sink answers from its queue, so the answer has to be
        // queued before the call.
        s.sink.AddNextAnswer(library::IDYES);
        dlg.AC_ExitExecute();
        // The dialog ends with 2 when it is left and with 1 when it is stored.
        EXPECT_EQ(dlg.result(), 2);
        // The leave put the opening state back.
        EXPECT_EQ(a.Values(QStringLiteral("0A0001C030A")), QStringLiteral("X"));
    }
}

// An empty text, eight digits with month 13 and day 45, and a plain word must all load as no date,
// which the edit reports as 0. The opening store then drops the start line instead of keeping the
// bad text, and the end date beside it is still read and rewritten as eight digits.
TEST(MainSheetEditor0708, PeriodThatIsNoDateStoresNothing)
{
    TSinkScope s;
    for (const char* value : {"", "20071345", "hello"}) {
        SCOPED_TRACE(value);
        auto docs = return0708(-1, {QStringLiteral("0A0001C028A=") + QString::fromLatin1(value),
                                    QStringLiteral("0A0001C029A=2007.03.31")});
        TM0708_A_Dlg dlg(nullptr, *docs, QString());
        EXPECT_EQ(dlg.Edit_Idoszak_Tol->AsDate(), 0);
        EXPECT_EQ(mainSheet(*docs).IndexOfName(QStringLiteral("0A0001C028A")), -1);
        // The grid's tolerant reading takes a dotted date.
        EXPECT_EQ(mainSheet(*docs).Values(QStringLiteral("0A0001C029A")), QStringLiteral("20070331"));
        s.sink.AddNextAnswer(library::IDYES);
        dlg.AC_ExitExecute();
    }
}

// Two separate checks: how the loaded due date sets the lower bound of its edit, and the note
// shown when the user ticks the EditCheck_Javitas box.
TEST(MainSheetEditor0708, CorrectionBoxNoteAndDueDateBound)
{
    TSinkScope s;
    struct TCase
    {
        const char* due;
        platform::TDateTime minDate;
    };
    const platform::TDateTime start = platform::EncodeDate(2007, 3, 1);
    // Taken from a fresh edit, so the test does not depend on what the default bound is.
    const platform::TDateTime defaultMin = output::TTalvexDateEdit().MinDate();
    // 20070115 lies before the period start of 1 March, so the bound becomes that start. 20070420
    // lies after it and the empty text is no date, so both leave the default bound.
    for (const TCase& c : {TCase{"20070115", start}, TCase{"20070420", defaultMin}, TCase{"", defaultMin}}) {
        SCOPED_TRACE(c.due);
        auto docs = return0708(1, {QStringLiteral("0A0001C028A=20070301"), QStringLiteral("0A0001C029A=20070331"),
                                   QStringLiteral("0A0001C035A=") + QString::fromLatin1(c.due)});
        TM0708_A_Dlg dlg(nullptr, *docs, QString());
        EXPECT_EQ(dlg.OnrevizioEsedekessegEdit->MinDate(), c.minDate);
        s.sink.AddNextAnswer(library::IDYES);
        dlg.AC_ExitExecute();
    }
    auto docs = return0708(-1, {});
    TM0708_A_Dlg dlg(nullptr, *docs, QString());
    dlg.show();
    // Drops whatever the opening showed, so that the count of 1 below belongs to the click alone.
    s.sink.ClearShown();
    // A real click near the left edge lands on the indicator; QCheckBox ignores clicks in the
    // empty space to the right of its label, so the middle of a wide box might miss.
    QTest::mouseClick(dlg.EditCheck_Javitas, Qt::LeftButton, {}, QPoint(5, dlg.EditCheck_Javitas->height() / 2));
    ASSERT_EQ(s.sink.Shown().size(), 1);
    EXPECT_EQ(s.sink.Shown()[0].Request.Caption, QStringLiteral("Információ"));
    EXPECT_EQ(s.sink.Shown()[0].Request.PlainText(),
              QStringLiteral("A \"javító bevallás\" jelölés csak az adóhatóságtól kapott hibajelzés esetén "
                             "használható!"));
    // The message is just information: it neither asks nor takes the tick back.
    EXPECT_TRUE(dlg.EditCheck_Javitas->isChecked());
    s.sink.AddNextAnswer(library::IDYES);
    dlg.AC_ExitExecute();
}

// Each failing case must show one warning, go to the header page, focus the field to be mended and
// leave the dialog unstored. The second case breaks two rules, a bar code without its box and a
// self-revision without a due date, and the single message about the box proves which check runs
// first. The other failing cases break one rule each.
TEST(MainSheetEditor0708, StoreChecksInOrder)
{
    TSinkScope s;
    struct TCase
    {
        const char* name;
        bool correctionBox;
        const char* barCode;
        bool selfRevision;
        bool dueDate;
        bool repeat;
        // Object name of the widget expected to have the focus; the empty string marks the case
        // that passes all checks.
        const char* focus; // empty: stored
        const char* text;
    };
    const TCase cases[] = {
        {"box without bar code", true, "", false, false, false, "Edit_Vonalkod",
         "A javítani kívánt bevallás vonalkódja mezőt nem töltötte ki!"},
        {"bar code without box, before the due-date checks", false, "1234567890", true, false, false,
         "EditCheck_Javitas", "A \"javító bevallásnak minősül\" mezőt nem jelölte be!"},
        {"self-revision without due date", true, "1234567890", true, false, false, "OnrevizioEsedekessegEdit",
         "Önellenőrzés esetén meg kell adnia az esedékességét!"},
        {"due date without self-revision", false, "", false, true, false, "EditCheck_BevOnellenorzes",
         "Az \"önellenőrzésnek minősülő\" jelölőnégyzetet nem jelölte be!"},
        {"repeat without self-revision", false, "", false, false, true, "EditCheck_BevOnellenorzes",
         "Ismételt önellenőrzéshez be kell jelölnie az önellenőrzés jelölőnégyzetet is!"},
        {"all consistent", true, "1234567890", true, true, true, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto docs = return0708(1, {QStringLiteral("0A0001C028A=20070301"), QStringLiteral("0A0001C029A=20070331"),
                                   QStringLiteral("0I0001D0281BA=1")});
        TM0708_A_Dlg dlg(nullptr, *docs, QString());
        dlg.show();
        // Starts away from the header, so finding page 0 current afterwards shows that the failed
        // check switched pages itself.
        dlg.MPages->setCurrentIndex(8);
        dlg.EditCheck_Javitas->setChecked(c.correctionBox);
        dlg.Edit_Vonalkod->SetValue(QString::fromLatin1(c.barCode));
        dlg.EditCheck_BevOnellenorzes->setChecked(c.selfRevision);
        // A date of 0 empties the edit, the same value that AsDate() gives for no date.
        dlg.OnrevizioEsedekessegEdit->SetDate(c.dueDate ? platform::EncodeDate(2007, 4, 20) : 0);
        dlg.IsmeteltCB->setChecked(c.repeat);
        // Setting the boxes above may show notes of its own; clearing here leaves just the
        // messages of the store.
        s.sink.ClearShown();
        dlg.AC_StoreExecute();
        if (*c.focus == 0) {
            EXPECT_TRUE(s.sink.Shown().isEmpty());
            EXPECT_EQ(dlg.result(), 1);
            EXPECT_EQ(mainSheet(*docs).Values(QStringLiteral("0A0001C001A")), QStringLiteral("1234567890"));
            EXPECT_EQ(mainSheet(*docs).Values(QStringLiteral("0A0001C035A")), QStringLiteral("20070420"));
            // The successful store has already ended the dialog, so this case skips the exit that
            // the failing ones need.
            continue;
        }
        ASSERT_EQ(s.sink.Shown().size(), 1);
        EXPECT_EQ(s.sink.Shown()[0].Request.Caption, QStringLiteral("Figyelmeztetés"));
        EXPECT_EQ(s.sink.Shown()[0].Request.PlainText(), QString::fromUtf8(c.text));
        EXPECT_EQ(dlg.MPages->currentIndex(), 0);
        ASSERT_NE(dlg.focusWidget(), nullptr);
        EXPECT_EQ(dlg.focusWidget()->objectName(), QString::fromLatin1(c.focus));
        EXPECT_NE(dlg.result(), 1);
        s.sink.AddNextAnswer(library::IDYES);
        dlg.AC_ExitExecute();
    }
}

// Row 282 is the sum of rows 280 and 281, and its line depends on more than the sum. A sum other
// than 0 is stored, as 3 + 4 = 7. A sum of 0 is stored as "0" when an entered 0 is behind it, but
// 5 + -5 = 0 leaves no line and even removes the seeded 7.
TEST(MainSheetEditor0708, SelfRevisionSurchargeRows)
{
    TSinkScope s;
    struct TCase
    {
        const char* name;
        QStringList lines;
        int shown;       // row 282 after the opening
        QString stored;  // its line after the next store; null: none
    };
    const TCase cases[] = {
        {"none", {}, 0, QString()},
        {"280 entered as 0", {QStringLiteral("0I0001D0280BA=0")}, 0, QStringLiteral("0")},
        {"281 entered as 0, 280 empty", {QStringLiteral("0I0001D0281BA=0")}, 0, QStringLiteral("0")},
        {"cancelling out", {QStringLiteral("0I0001D0280BA=5"), QStringLiteral("0I0001D0281BA=-5"),
                            QStringLiteral("0I0001D0282BA=7")}, 0, QString()},
        {"a sum", {QStringLiteral("0I0001D0280BA=3"), QStringLiteral("0I0001D0281BA=4")}, 7, QStringLiteral("7")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto docs = return0708(1, c.lines);
        TM0708_A_Dlg dlg(nullptr, *docs, QString());
        output::TSpreadSheet* page = dlg.Sheet(8);
        const QPoint at = findCode(*page, QStringLiteral("0I0001D0282BA"));
        // A negative row would mean the code is not on the page, so the test stops before it reads
        // a cell with it.
        ASSERT_GE(at.y(), 0);
        EXPECT_EQ(page->GetCell(at.x(), at.y()).Tag, TotalCellMarker);
        EXPECT_EQ(page->GetCell(at.x(), at.y()).Value.ToInteger(), c.shown);
        // The shown value is right from the opening on; the stored line is compared after this
        // refresh of the computed cells.
        dlg.Engine().RefreshComputedCells(false);
        const platform::TStringList& a = mainSheet(*docs);
        const int line = a.IndexOfName(QStringLiteral("0I0001D0282BA"));
        // A null QString in the table means that no line may exist, which differs from a line
        // holding "0", so presence is compared before the value.
        EXPECT_EQ(line >= 0, !c.stored.isNull());
        if (line >= 0) {
            EXPECT_EQ(a.ValueFromIndex(line), c.stored);
        }
        s.sink.AddNextAnswer(library::IDYES);
        dlg.AC_ExitExecute();
    }
}

// On a self-revision page an entered 0 counts as data: it stays in the sheet and its cell carries
// ShowInvisibleValue so that the 0 can be seen. Delete has to undo both, otherwise the next store
// would bring the 0 back.
TEST(MainSheetEditor0708, KeptZerosAndDeleteOnASelfRevisionPage)
{
    TSinkScope s;
    auto docs = return0708(1, {QStringLiteral("0H0001C0240CA=0")});
    TM0708_A_Dlg dlg(nullptr, *docs, QString());
    output::TSpreadSheet* page = dlg.Sheet(7);
    const QPoint at = findCode(*page, QStringLiteral("0H0001C0240CA"));
    ASSERT_GE(at.y(), 0);
    EXPECT_TRUE(page->GetCell(at.x(), at.y()).ShowInvisibleValue);
    EXPECT_EQ(mainSheet(*docs).Values(QStringLiteral("0H0001C0240CA")), QStringLiteral("0"));
    dlg.show();
    dlg.MPages->setCurrentIndex(7);
    // Delete works on the current cell, so the cell is selected and the page focused before the
    // key is sent.
    output::SelectGridCell(page, at.x(), at.y());
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Delete);
    EXPECT_FALSE(page->GetCell(at.x(), at.y()).ShowInvisibleValue);
    // The line goes with the key press itself, before any store. The full store that follows then
    // has to leave it out.
    EXPECT_EQ(mainSheet(*docs).IndexOfName(QStringLiteral("0H0001C0240CA")), -1);
    dlg.Engine().StoreAll();
    EXPECT_EQ(mainSheet(*docs).IndexOfName(QStringLiteral("0H0001C0240CA")), -1);
    s.sink.AddNextAnswer(library::IDYES);
    dlg.AC_ExitExecute();
}

// The question comes up when a self-revision page has data and no surcharge is given. Answering No
// goes on with the store and ends with 1, answering Yes keeps the dialog open with 0. A kept 0
// does not count as data, and 5 on page 03-01 with 2 in row 280 needs no question. Where no
// question is expected, the answer column is 0.
TEST(MainSheetEditor0708, SurchargeQuestion)
{
    TSinkScope s;
    expectSurchargeQuestions<TM0708_A_Dlg>(
        s,
        {
            {"no data", {}, false, 0, 1},
            {"a kept 0 is no data", {QStringLiteral("0H0001C0240CA=0")}, false, 0, 1},
            {"data on 03-01, answer No stores", {QStringLiteral("0H0001C0240CA=5")}, true, library::IDNO, 1},
            {"data on 03-04, answer Yes stays", {QStringLiteral("0K0001C0313CA=5")}, true, library::IDYES, 0},
            {"surcharge given", {QStringLiteral("0H0001C0240CA=5"), QStringLiteral("0I0001D0280BA=2")}, false, 0, 1},
        },
        [](const QStringList& lines) { return return0708(1, lines); });
}

// The person's 700 does not reach row 112 merely by opening the return; it arrives when the full
// recalculation is confirmed. The second half contrasts the required 0 of row 27 with an ordinary
// 0.
TEST(MainSheetEditor0708, RecalculationAndRowTwentySeven)
{
    TSinkScope s;
    // Row 112 of page 02-01 sums this person field.
    auto docs = return0708(-1, {QStringLiteral("0A0001C028A=20070301"), QStringLiteral("0A0001C029A=20070331"),
                                QStringLiteral("0C0001C0028CA=5")},
                           {QStringLiteral("0C0001D0419BA=700")});
    TM0708_A_Dlg dlg(nullptr, *docs, QString());
    output::TSpreadSheet* two = dlg.Sheet(3);
    const QPoint total = findCode(*two, QStringLiteral("0D0001C0112CA"));
    ASSERT_GE(total.y(), 0);
    EXPECT_EQ(two->GetCell(total.x(), total.y()).Tag, TotalCellMarker);
    // With No the action must change nothing, so row 112 still reads 0 below; the same call
    // answered with Yes then fills in 700 and writes its line at once.
    s.sink.AddNextAnswer(library::IDNO);
    dlg.TeljesUjraszamolasActionExecute();
    EXPECT_EQ(s.sink.Shown().back().Request.PlainText(), QStringLiteral("Kéri az \"A\" bevallás teljes újraszámolását?"));
    EXPECT_EQ(s.sink.Shown().back().Request.DefaultAnswer(), library::IDNO);
    EXPECT_EQ(two->GetCell(total.x(), total.y()).Value.ToInteger(), 0);
    s.sink.AddNextAnswer(library::IDYES);
    dlg.TeljesUjraszamolasActionExecute();
    EXPECT_EQ(two->GetCell(total.x(), total.y()).Value.ToInteger(), 700);
    EXPECT_EQ(mainSheet(*docs).Values(QStringLiteral("0D0001C0112CA")), QStringLiteral("700"));
    // Row 27 keeps its 0; another editable cell set to 0 loses its line.
    output::TSpreadSheet* one2 = dlg.Sheet(2);
    const QPoint r27 = findCode(*one2, QStringLiteral("0C0001C0027CA"));
    const QPoint r28 = findCode(*one2, QStringLiteral("0C0001C0028CA"));
    ASSERT_GE(r27.y(), 0);
    ASSERT_GE(r28.y(), 0);
    // This is a copy of the cell, so the new value takes effect with SetCell. Row 28 was seeded
    // with 5, so the missing line afterwards is one that the store removed.
    output::TSheetCell cell = one2->GetCell(r28.x(), r28.y());
    cell.Value = platform::Variant(0);
    one2->SetCell(r28.x(), r28.y(), cell);
    dlg.Engine().StoreAll();
    EXPECT_EQ(mainSheet(*docs).IndexOfName(QStringLiteral("0C0001C0028CA")), -1);
    EXPECT_EQ(mainSheet(*docs).Values(QStringLiteral("0C0001C0027CA")), QStringLiteral("0"));
    dlg.AC_StoreExecute();
    EXPECT_EQ(dlg.result(), 1);
}

// Runs the components action on three rows of two pages. A row fed by person fields leads to a
// second dialog with the parts, while a row made of other totals ends in a message.
TEST(MainSheetEditor0708, RowComponentsFromThePagesOfPageTwo)
{
    TSinkScope s;
    auto docs = return0708(-1, {QStringLiteral("0A0001C028A=20070301"), QStringLiteral("0A0001C029A=20070331")},
                           {QStringLiteral("0C0001D0419BA=700"), QStringLiteral("0F0001C0510BA=261"),
                            QStringLiteral("0F0001C0510CA=1000")});
    TM0708_A_Dlg dlg(nullptr, *docs, QStringLiteral("0708A_03.pdf"));
    dlg.show();
    struct TCase
    {
        int tab;
        const char* row; // the current row
        bool listed;
    };
    // Row 115 sums other A rows only: nothing to list. Row 112 takes a
    // person field; row 168 is fund 261's membership fee.
    for (const TCase& c : {TCase{3, "0D0001C0115CA", false}, TCase{3, "0D0001C0112CA", true},
                           TCase{5, "0F0001C0168CA", true}}) {
        SCOPED_TRACE(c.row);
        dlg.MPages->setCurrentIndex(c.tab);
        EXPECT_TRUE(dlg.OsszetevokAction->isEnabled());
        output::TSpreadSheet* sheet = dlg.Sheet(c.tab);
        const QPoint at = findCode(*sheet, QString::fromLatin1(c.row));
        ASSERT_GE(at.y(), 0);
        output::SelectGridCell(sheet, at.x(), at.y());
        QStringList seen;
        // Stands in for the user at modal dialogs: it notes each dialog's class and returns 6 for
        // the first and 2 for a later one. It is created anew for each row, after the list it
        // fills, so the count starts from none each time.
        output::TModalHandlerScope handler([&](QDialog& dialog) {
            seen << QString::fromLatin1(dialog.metaObject()->className());
            return seen.size() == 1 ? 6 : 2;
        });
        s.sink.ClearShown();
        dlg.OsszetevokActionExecute();
        ASSERT_GE(seen.size(), 1);
        // For row 115 the first dialog opens alone and one message follows. For rows 112 and 168
        // the list opens as the second dialog and no message may appear.
        EXPECT_EQ(seen.size(), c.listed ? 2 : 1) << seen.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(s.sink.Shown().size(), c.listed ? 0 : 1);
        // EXPECT_EQ does not stop the test, so the emptiness check keeps a failed count from
        // indexing an empty list.
        if (!c.listed && !s.sink.Shown().isEmpty()) {
            EXPECT_EQ(s.sink.Shown()[0].Request.Caption, QStringLiteral("Információ"));
            EXPECT_EQ(s.sink.Shown()[0].Request.PlainText(),
                      QStringLiteral("Nincs megjeleníthető összeg. Ez eredhet abból, hogy olyan összesen sort "
                                     "választott ki, amely maga is összesen sorokból számolódik."));
        }
    }
    // The action follows the current page: it was on for tabs 3 and 5 and must go off again on tab
    // 2.
    dlg.MPages->setCurrentIndex(2);
    EXPECT_FALSE(dlg.OsszetevokAction->isEnabled());
    s.sink.AddNextAnswer(library::IDYES);
    dlg.AC_ExitExecute();
}
