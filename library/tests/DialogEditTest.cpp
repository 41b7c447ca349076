/*
 * Tests the drop-down edit on two levels: the static text and search helpers are called directly,
 * and the widgets are driven by simulated keys and mouse clicks. Most widget tests fill the item
 * list, show and activate a form and focus the edit before sending input, then compare the visible
 * text with the list index and the taken data. These can differ, because moving in the list
 * changes the text while the data follows only when an item is taken. Dialogs are answered by a
 * lambda in a TDialogHandlerScope, which sets a file name and returns true, or returns false to
 * cancel.
 */
#include "library/DialogEditsUnit.h"
#include "library/Dialogs.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace library;

namespace
{
// The data of each item is its index plus one, cast to a pointer, so the first item carries 1 and
// a null SelectedData can only mean that nothing was taken. The pointers are mere markers and must
// not be dereferenced.
void fill(TStringPointerList& items, const QStringList& texts)
{
    for (int i = 0; i < texts.size(); ++i)
        items.AddPointer(texts[i], reinterpret_cast<void*>(static_cast<quintptr>(i + 1)));
}

// Sends one press and release per QChar with Key_unknown, so the widget can go only by the text of
// the event. A character outside the BMP would arrive as two halves.
void typeText(QWidget* w, const QString& text)
{
    // keyClicks aborts on non-ASCII text in this Qt.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}
} // namespace

TEST(TDialogEditLogic, DisplayAndTakenTexts)
{
    struct Case
    {
        const char* item;
        const char* display;
        const char* taken;
    };
    // The second case is where the two forms differ: with an empty first column the display drops
    // the separator, while the taken text keeps it as " - Name".
    for (const Case c : {Case{"Kod\tName", "Kod - Name", "Kod - Name"}, Case{"\tName", "Name", " - Name"},
                         Case{"A\tB\tC", "A - B - C", "A - B - C"}, Case{"Plain", "Plain", "Plain"}}) {
        EXPECT_EQ(TDialogEditLogic::ItemDisplayText(c.item), c.display) << c.item;
        EXPECT_EQ(TDialogEditLogic::TakenText(c.item), c.taken) << c.item;
    }
}

TEST(TDialogEditLogic, PrefixSearchIgnoresCaseAndTakesTheFirstHit)
{
    TStringPointerList items;
    // The second and third items both begin with "ősz" when case is ignored, and "almafa" repeats
    // the start of "Alma", so the order of the hits matters below.
    fill(items, {"Alma", QString::fromUtf8("Őszibarack"), QString::fromUtf8("ősz\tidő"), "almafa"});
    EXPECT_EQ(TDialogEditLogic::FindPrefix(items, "alm"), 0);
    EXPECT_EQ(TDialogEditLogic::FindPrefix(items, "ALMAF"), 3);
    EXPECT_EQ(TDialogEditLogic::FindPrefix(items, QString::fromUtf8("ősz")), 1);
    // The tab is part of the compared text, so the search runs over the stored item and not over
    // its " - " form.
    EXPECT_EQ(TDialogEditLogic::FindPrefix(items, QString::fromUtf8("ősz\ti")), 2);
    EXPECT_EQ(TDialogEditLogic::FindPrefix(items, "x"), -1);
    // An empty prefix would fit any item, yet it counts as no hit.
    EXPECT_EQ(TDialogEditLogic::FindPrefix(items, ""), -1);

    // Read-only: the key is tried at the caret (or over the selection).
    auto r = TDialogEditLogic::ReadOnlyTypeAhead(items, "Al", 2, -1, 0, 'm');
    // "Al" with 'm' put in at caret 2 gives "Alm", which completes to "Alma" with the caret after
    // the three typed characters.
    EXPECT_EQ(r.ItemIndex, 0);
    EXPECT_EQ(r.Text, "Alma");
    EXPECT_EQ(r.CursorPos, 3);
    // Here 'x' replaces the selected "ma", and "Alx" matches nothing. The result stays on "Alma"
    // with the caret at its end, and the key is not kept.
    r = TDialogEditLogic::ReadOnlyTypeAhead(items, "Alma", 2, 2, 2, 'x');
    EXPECT_EQ(r.ItemIndex, 0);
    EXPECT_EQ(r.Text, "Alma");
    EXPECT_EQ(r.CursorPos, 4);
    EXPECT_FALSE(r.KeepTyped);
    // QChar(8) is backspace. With a selection it deletes the selected "b" and ignores caret 3;
    // with none (start -1) it deletes the character before caret 2, again the "b".
    EXPECT_EQ(TDialogEditLogic::TypedText("abc", 3, 1, 1, QChar(8)), "ac");
    EXPECT_EQ(TDialogEditLogic::TypedText("abc", 2, -1, 0, QChar(8)), "ac");

    // Both separators are understood whatever the platform, and the folder keeps its last one.
    EXPECT_EQ(TDialogEditLogic::FolderPart("C:\\Data\\file.ams"), "C:\\Data\\");
    EXPECT_EQ(TDialogEditLogic::FolderPart("/home/u/file.ams"), "/home/u/");
    EXPECT_TRUE(TDialogEditLogic::HasFileNamePart("/home/u/file.ams"));
    EXPECT_FALSE(TDialogEditLogic::HasFileNamePart("/home/u/"));
}

TEST(TCustomDialogEdit, TakingAnItemShowsItsColumnsAndKeepsItsValue)
{
    QWidget form;
    form.resize(300, 200);
    auto* edit = new TCustomDialogEdit(&form);
    edit->setGeometry(10, 10, 200, 24);
    edit->SetAutoDropDown(true);
    fill(*edit->Items(), {"Kod\tName", "Masik\tSor"});
    // Stays null until the handler runs, so the later assertion also proves that the handler was
    // called.
    const TStringPointerItem* taken = nullptr;
    TStringPointerItem seen;
    edit->OnSelectItem = [&](TCustomDialogEdit*, const TStringPointerItem& item) {
        seen = item;
        taken = &seen;
    };
    form.show();
    QApplication::setActiveWindow(&form);
    edit->setFocus();

    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    ASSERT_TRUE(edit->DroppedDown());
    QListWidget* list = edit->DropDownList();
    // The list is a child of the form and no window of its own, so its geometry below is in form
    // coordinates.
    EXPECT_EQ(list->parentWidget(), &form);
    // The edit ends at 10 + 24 = 34, so a top of 33 lets the list overlap it by one pixel. The
    // width comes to 182.
    EXPECT_EQ(list->geometry(), QRect(10, 33, 200 - 16 - 2, 100));
    // With no current item yet, the first Down goes to item 0 and already shows its text, before
    // anything is taken.
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->ListItemIndex(), 0);
    EXPECT_EQ(edit->text(), "Kod - Name");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->DroppedDown());
    ASSERT_NE(taken, nullptr);
    // The handler gets the item as stored, with its tab, while the edit shows the joined columns.
    EXPECT_EQ(seen.FString, "Kod\tName");
    EXPECT_EQ(edit->text(), "Kod - Name");
    EXPECT_EQ(edit->LastText(), "Kod - Name");
    EXPECT_EQ(edit->SelectedData(), reinterpret_cast<void*>(1));
    EXPECT_EQ(edit->selectedText(), "Kod - Name");

    QLabel label("Név");
    edit->SetLabelControl(&label);
    // Clear resets more than the visible text: the taken data, LastText and the linked label are
    // emptied with it.
    edit->Clear();
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(edit->SelectedData(), nullptr);
    EXPECT_EQ(edit->LastText(), "");
    EXPECT_EQ(label.text(), "");
}

TEST(TCustomDialogEdit, TypeAheadPicksTheFirstPrefixMatchIgnoringCase)
{
    QWidget form;
    form.resize(300, 200);
    auto* edit = new TCustomDialogEdit(&form);
    edit->setGeometry(10, 10, 200, 24);
    edit->SetAutoDropDown(true);
    fill(*edit->Items(), {"Budapest", QString::fromUtf8("Őrbottyán"), QString::fromUtf8("ÓZD"), "Baja",
                          QString::fromUtf8("őriszentpéter")});
    form.show();
    QApplication::setActiveWindow(&form);
    edit->setFocus();

    // The first typed character opens the list.
    typeText(edit, "ba");
    ASSERT_TRUE(edit->DroppedDown());
    EXPECT_EQ(edit->text(), "ba");
    // "ba" skips "Budapest" and lands on "Baja", the first item that starts with both letters.
    EXPECT_EQ(edit->ListItemIndex(), 3);
    edit->clear();
    typeText(edit, QString::fromUtf8("őr"));
    // Two items start with "őr" and the earlier one wins. The added "i" then rules it out and
    // moves the choice to index 4.
    EXPECT_EQ(edit->ListItemIndex(), 1);
    typeText(edit, "i");
    EXPECT_EQ(edit->ListItemIndex(), 4);
    typeText(edit, "x");
    // "őrix" fits no item, so the current item is dropped rather than left on the last match.
    EXPECT_EQ(edit->ListItemIndex(), -1);

    // Enter with no current item keeps the typed text as a free entry.
    QString none;
    edit->OnSelectNone = [&none](TCustomDialogEdit*, const TStringPointerItem& item) { none = item.FString; };
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(none, QString::fromUtf8("őrix"));
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(edit->SelectedData(), nullptr);
}

TEST(TCustomDialogEdit, ReadOnlyTypeAheadCompletesFromTheItems)
{
    QWidget form;
    auto* edit = new TCustomDialogEdit(&form);
    // In a read-only edit typed keys pick among the items instead of being inserted freely.
    edit->setReadOnly(true);
    edit->SetAutoDropDown(true);
    fill(*edit->Items(), {"Alma\t1", "Barack\t2"});
    form.show();
    QApplication::setActiveWindow(&form);
    edit->setFocus();
    typeText(edit, "b");
    ASSERT_TRUE(edit->DroppedDown());
    EXPECT_EQ(edit->text(), "Barack - 2");
    EXPECT_EQ(edit->ListItemIndex(), 1);
    // The completed part is selected from position 1, just behind the typed "b", so the next key
    // replaces it and extends the prefix.
    EXPECT_EQ(edit->selectionStart(), 1);
    // "q" after the "B" matches nothing, so the earlier completion stays and Return can still take
    // item 1, whose data is 2.
    typeText(edit, "q");
    EXPECT_EQ(edit->text(), "Barack - 2");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), "Barack - 2");
    EXPECT_EQ(edit->SelectedData(), reinterpret_cast<void*>(2));
}

TEST(TCustomDialogEdit, EscClosesWithoutRestoringAndDoubleClickRunsTheButton)
{
    QWidget form;
    form.resize(300, 200);
    auto* edit = new TCustomDialogEdit(&form);
    edit->setGeometry(0, 0, 200, 24);
    fill(*edit->Items(), {"Egy", "Ketto"});
    int clicks = 0;
    form.show();
    QApplication::setActiveWindow(&form);
    edit->setFocus();
    // Opened from code, since automatic drop-down is not switched on in this test.
    edit->SetDroppedDown(true);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), "Egy");
    // Escape only closes the list: the text reached with Down stays, but no data is taken.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(edit->text(), "Egy");
    EXPECT_EQ(edit->SelectedData(), nullptr);

    bool taken = false;
    edit->OnSelectItem = [&taken](TCustomDialogEdit*, const TStringPointerItem&) { taken = true; };
    edit->SetDroppedDown(true);
    QTest::keyClick(edit, Qt::Key_End);
    edit->OnButtonClick = [&clicks](TCustomDialogEdit*) { ++clicks; };
    // The double click closes the open list without taking the item that End may have reached, and
    // then runs the button handler once.
    QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_FALSE(taken);
    EXPECT_EQ(clicks, 1);

    edit->SetButtonEnabled(false);
    // A disabled button blocks the double click too, so the count stays at 1.
    QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_EQ(clicks, 1);
    edit->SetButtonEnabled(true);
    // Alt+Down does the same as a click on the button, unlike a plain Down, which moves in the
    // list.
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(clicks, 2);
}

TEST(TCustomDialogEdit, MouseInTheListTracksAndTakesOnRelease)
{
    QWidget form;
    form.resize(300, 300);
    auto* edit = new TCustomDialogEdit(&form);
    edit->setGeometry(0, 0, 200, 24);
    edit->SetDropDownHeight(160);
    fill(*edit->Items(), {"Egy\t1", "Ketto\t2", "Harom\t3"});
    form.show();
    QApplication::setActiveWindow(&form);
    edit->setFocus();
    edit->SetDroppedDown(true);
    QListWidget* list = edit->DropDownList();
    // The requested 160 is not used as it is: the list comes out 150 high.
    EXPECT_EQ(list->height(), 150);
    // visualItemRect is in viewport coordinates, so the mouse events must go to the viewport and
    // not to the list itself.
    const QRect second = list->visualItemRect(list->item(1));
    // The press alone makes the row current and shows its text; the item is taken on release, so
    // the list must still be open in between.
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    EXPECT_EQ(edit->text(), "Ketto - 2");
    EXPECT_TRUE(edit->DroppedDown());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(edit->SelectedData(), reinterpret_cast<void*>(2));
    // No event loop runs in the test, so pending deleteLater calls are carried out here, while the
    // form still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(TCommonDialogEdit, FileDialogStartsInTheTextsFolderAndCancelKeepsTheText)
{
    TCommonDialogEdit edit;
    TOpenDialog dialog(nullptr, TCommonDialogKind::Open);
    // The name is set before the dialog is attached, because attaching copies it into the edit.
    dialog.SetFileName("/elozo/valasztas.ams");
    edit.SetDialog(&dialog);
    EXPECT_EQ(edit.text(), "/elozo/valasztas.ams");

    QString initialDir, fileName;
    QString answer;
    // The lambda holds references to the locals above, so they are declared before the scope and
    // outlive it. An empty answer plays a user who cancels.
    TDialogHandlerScope<TOpenDialog> scope([&](TOpenDialog& d) {
        initialDir = d.InitialDir();
        fileName = d.FileName();
        if (answer.isEmpty()) return false;
        d.SetFileName(answer);
        return true;
    });
    // The dialog gets the trimmed path, but after a cancel the edit keeps its text with the
    // blanks.
    edit.setText("  C:\\Data\\file.ams ");
    QTest::mouseClick(edit.Button(), Qt::LeftButton);
    EXPECT_EQ(initialDir, "C:\\Data\\");
    EXPECT_EQ(fileName, "C:\\Data\\file.ams");
    EXPECT_EQ(edit.text(), "  C:\\Data\\file.ams ");

    answer = "/tmp/uj.ams";
    // A text that is only a folder gives the dialog an empty file name.
    edit.setText("/tmp/");
    QTest::mouseClick(edit.Button(), Qt::LeftButton);
    EXPECT_EQ(fileName, "");
    EXPECT_EQ(edit.text(), "/tmp/uj.ams");
    EXPECT_EQ(edit.selectedText(), "/tmp/uj.ams");

    // A dialog that goes away is forgotten: the owner's handler runs again.
    int owner = 0;
    edit.OnButtonClick = [&owner](TCustomDialogEdit*) { ++owner; };
    {
        // The inner block destroys this dialog before the next click.
        TOpenDialog shortLived;
        edit.SetDialog(&shortLived);
    }
    QTest::mouseClick(edit.Button(), Qt::LeftButton);
    EXPECT_EQ(owner, 1);
}

TEST(TOpenDialog, FilterInQtForm)
{
    // Description and pattern alternate between the bars. A description that already ends in its
    // pattern in brackets does not get it twice.
    EXPECT_EQ(
        TOpenDialog::QtFilter(QString::fromUtf8("Rich Text fájlok (*.rtf)|*.rtf|Minden fájl (*.*)|*.*")),
        QString::fromUtf8("Rich Text fájlok (*.rtf);;Minden fájl (*.*)"));
    // A description without a pattern gets it appended, with the semicolons between patterns
    // turned into blanks.
    EXPECT_EQ(TOpenDialog::QtFilter("Archívum|*.ams;*.amx"), QString::fromUtf8("Archívum (*.ams *.amx)"));
}

TEST(TCustomDialogEdit, LeavingWithAnOpenListTakesTheCurrentItemAndKeepsTheFocus)
{
    QWidget form;
    form.resize(300, 200);
    auto* edit = new TCustomDialogEdit(&form);
    edit->setGeometry(0, 0, 200, 24);
    auto* next = new QLineEdit(&form);
    next->setGeometry(0, 150, 200, 24);
    fill(*edit->Items(), {"Egy\t1", "Ketto\t2"});
    form.show();
    QApplication::setActiveWindow(&form);
    edit->setFocus();
    edit->SetDroppedDown(true);
    // Two Downs are needed to reach the second item: the first goes from no item to index 0.
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    // Losing the focus takes the current item, as Return would, and the focus comes back to the
    // edit instead of staying on the next one.
    next->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(edit->text(), "Ketto - 2");
    EXPECT_EQ(edit->SelectedData(), reinterpret_cast<void*>(2));
    EXPECT_TRUE(edit->hasFocus());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(TCommonDialogEdit, ADialogOfAnotherKindOnlySelectsTheText)
{
    TCommonDialogEdit edit;
    int owner = 0;
    edit.OnButtonClick = [&owner](TCustomDialogEdit*) { ++owner; };
    // A print dialog has no file name to exchange, so attaching it leaves the text alone. The
    // click still does not reach OnButtonClick, because a dialog is attached.
    TPrintDialog print;
    edit.setText("marad");
    edit.SetDialog(&print);
    EXPECT_EQ(edit.text(), "marad");
    QTest::mouseClick(edit.Button(), Qt::LeftButton);
    EXPECT_EQ(owner, 0);
    EXPECT_EQ(edit.selectedText(), "marad");

    // The picture variants are file dialogs too.
    TSaveDialog picture(nullptr, TCommonDialogKind::SavePicture);
    picture.SetFileName("/kepek/logo.bmp");
    edit.SetDialog(&picture);
    EXPECT_EQ(edit.text(), "/kepek/logo.bmp");
    bool save = false;
    // The scope is declared for TOpenDialog and is reached by a save dialog as well; IsSaveDialog
    // tells them apart.
    TDialogHandlerScope<TOpenDialog> scope([&save](TOpenDialog& d) {
        save = d.IsSaveDialog();
        return false;
    });
    QTest::mouseClick(edit.Button(), Qt::LeftButton);
    EXPECT_TRUE(save);
}

TEST(TOpenDialog, CloseCheckRefusesAndTheAnswerIsAskedAgain)
{
    // The handler stands in for the user: a refused choice makes it choose
    // again, and giving up cancels.
    QStringList answers{"/a/refused.ams", "/a/taken.ams"};
    QStringList checked;
    library::TDialogHandlerScope<library::TOpenDialog> scope([&](library::TOpenDialog& d) {
        if (answers.isEmpty()) return false;
        d.SetFileName(answers.takeFirst());
        return true;
    });
    library::TOpenDialog dialog;
    // Returning false refuses the choice, which makes Execute ask the handler again.
    dialog.OnCanClose = [&](library::TOpenDialog& d) {
        checked << d.FileName();
        return !d.FileName().contains("refused");
    };
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), "/a/taken.ams");
    EXPECT_EQ(checked, QStringList({"/a/refused.ams", "/a/taken.ams"}));

    // The single answer is refused, and on the next round the empty list makes the handler cancel.
    answers = {"/a/refused.ams"};
    EXPECT_FALSE(dialog.Execute());

    // A handler that keeps answering a refused file does not hang the caller.
    int rounds = 0;
    // Installed while the first scope is still alive; the newer handler is the one that answers.
    library::TDialogHandlerScope<library::TOpenDialog> stubborn([&](library::TOpenDialog& d) {
        ++rounds;
        d.SetFileName("/a/refused.ams");
        return true;
    });
    EXPECT_FALSE(dialog.Execute());
    // More than one round shows that a refusal is retried, and the upper limit shows that Execute
    // gives up with false.
    EXPECT_GT(rounds, 1);
    EXPECT_LE(rounds, 20);
}
