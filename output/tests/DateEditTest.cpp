/*
 * Drives TTalvexDateEdit with key presses and direct calls, and checks the text, the selected
 * segment, the stored date and the number of change notices. The fixture places the edit in a
 * window before a plain line edit, which gives focus somewhere to go when the date edit is left.
 * Most tests set a date first and then call focus, which leaves the year selected as the starting
 * point for the keys. The date 0 stands for an empty, unchecked edit throughout.
 */
#include "output/DateEditUnit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace output;
using platform::EncodeDate;

namespace
{

// A focused date edit in a window with a second control after it.
class DateEdit : public testing::Test
{
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        // The window owns both controls. They are created in this order because Qt's tab order
        // follows creation, and the last test expects focus to pass from edit to other.
        edit = new TTalvexDateEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->OnChange = [this] { ++changes; };
    }

    void focus()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        // Focus goes to the other control first, so the edit really gains it afterwards, with the
        // reason a Tab key would give. Without an active window the focus would not take effect.
        other->setFocus();
        edit->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    void type(const QString& keys)
    {
        // Sends one click per character to the edit itself, whichever control has the focus.
        for (QChar c : keys)
            QTest::keyClick(edit, c.toLatin1());
    }

    QWidget window;
    TTalvexDateEdit* edit = nullptr;
    QLineEdit* other = nullptr;
    int changes = 0;
};

} // namespace

TEST_F(DateEdit, TypedMonthFitsTheDayAndMovesOn)
{
    edit->SetAsDate(EncodeDate(2006, 1, 31));
    focus();
    EXPECT_EQ(edit->selectedText(), "2006");
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_EQ(edit->selectedText(), "01");
    // Reset here so that the count below covers the typing alone.
    changes = 0;
    type("0");
    // One digit leaves the month unfinished: the day stays at 31, the caret shows and no
    // correction happens yet.
    EXPECT_EQ(edit->text(), "2006. 0. 31.");
    EXPECT_TRUE(edit->CaretShown());
    type("2");
    // The second digit completes month 02. February 2006 has 28 days, so day 31 becomes 28, the
    // day is selected next, and the two keys together count as one change.
    EXPECT_EQ(edit->text(), "2006. 02. 28.");
    EXPECT_EQ(edit->selectedText(), "28");
    EXPECT_FALSE(edit->CaretShown());
    EXPECT_EQ(edit->Date(), EncodeDate(2006, 2, 28));
    EXPECT_EQ(changes, 1);
    // A day that the month does not have is refused and the text restored.
    type("3");
    type("1");
    EXPECT_EQ(edit->text(), "2006. 02. 28.");
    EXPECT_EQ(edit->selectedText(), "28");
    // After the refusal the day starts afresh: 1 and 5 give 15, with nothing left over from the
    // rejected 31.
    type("1");
    type("5");
    EXPECT_EQ(edit->text(), "2006. 02. 15.");
}

TEST_F(DateEdit, BoundsHoldTypedAndWrittenDates)
{
    edit->SetMinDate(EncodeDate(2006, 1, 1));
    edit->SetMaxDate(EncodeDate(2006, 12, 31));
    edit->SetAsDate(EncodeDate(2006, 3, 15));
    focus();
    type("2007");
    // 2007-03-15 lies above the maximum. The old date comes back; it is not moved to the bound
    // 2006-12-31.
    EXPECT_EQ(edit->text(), "2006. 03. 15.");
    EXPECT_EQ(edit->selectedText(), "2006"); // corrected: the year stays selected
    edit->SetDate(EncodeDate(2005, 6, 30));
    // A date written from code outside the bounds is ignored too, and leaves the previous one in
    // place.
    EXPECT_EQ(edit->Date(), EncodeDate(2006, 3, 15));
    // A bound that moves past the date brings the date along.
    edit->SetMaxDate(EncodeDate(2006, 2, 1));
    EXPECT_EQ(edit->Date(), EncodeDate(2006, 2, 1));
    edit->SetMinDate(EncodeDate(2007, 1, 1)); // above MaxDate: ignored
    EXPECT_EQ(edit->MinDate(), EncodeDate(2006, 1, 1));

    int warnings = 0;
    edit->OnDateBoundsWarning = [&] { ++warnings; };
    edit->WarnDate = true;
    // The warning bound is softer than MinDate: 10 January is before 15 January but after 1
    // January, so it raises one warning and is still taken.
    edit->SetWarnMinDate(EncodeDate(2006, 1, 15));
    edit->SetDate(EncodeDate(2006, 1, 10));
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(edit->Date(), EncodeDate(2006, 1, 10));
}

TEST_F(DateEdit, LettersAreIgnoredAndSeparatorsMoveOn)
{
    edit->SetAsDate(EncodeDate(2006, 1, 31));
    focus();
    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_Space);
    // A letter and a space change neither the text nor the selection, while the comma and the
    // period below each act as a step to the next segment.
    EXPECT_EQ(edit->text(), "2006. 01. 31.");
    EXPECT_EQ(edit->selectedText(), "2006");
    QTest::keyClick(edit, Qt::Key_Comma);
    EXPECT_EQ(edit->selectedText(), "01");
    QTest::keyClick(edit, Qt::Key_Period);
    EXPECT_EQ(edit->selectedText(), "31");
    // Round from the day to the year and back.
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_EQ(edit->selectedText(), "2006");
    QTest::keyClick(edit, Qt::Key_Left);
    EXPECT_EQ(edit->selectedText(), "31");
    // Going round the ends depends on the mode flags: with none set, Right on the day stays there.
    edit->OperationalModes = 0;
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_EQ(edit->selectedText(), "31");
}

TEST_F(DateEdit, ShortYearTakesItsMissingDigitsFromTheDate)
{
    edit->SetAsDate(EncodeDate(2006, 5, 10));
    focus();
    type("7");
    // A single digit is allowed while the year is being typed. Leaving the segment completes it
    // from the stored 2006: 7 replaces the last digit and gives 2007.
    EXPECT_EQ(edit->text(), "7. 05. 10.");
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_EQ(edit->text(), "2007. 05. 10.");
    EXPECT_EQ(edit->selectedText(), "05");

    bool changed = false;
    // Filling in the year does not set the changed flag. An impossible month gives an empty
    // result, and so does a second argument of 0, even for a valid date.
    EXPECT_EQ(edit->CorrectText("7. 05. 10.", 1, changed), "2007. 05. 10.");
    EXPECT_FALSE(changed);
    EXPECT_EQ(edit->CorrectText("2007. 13. 10.", 2, changed), "");
    EXPECT_EQ(edit->CorrectText("2007. 05. 10.", 0, changed), "");
}

TEST_F(DateEdit, BackspaceRemovesTheSegmentsLastDigit)
{
    edit->SetAsDate(EncodeDate(2006, 5, 10));
    focus();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Although the whole year is selected, Backspace takes just its last digit and puts the caret
    // behind 200. The 9 then completes the year and moves on to the month.
    EXPECT_EQ(edit->text(), "200. 05. 10.");
    EXPECT_EQ(edit->cursorPosition(), 3);
    type("9");
    EXPECT_EQ(edit->text(), "2009. 05. 10.");
    EXPECT_EQ(edit->selectedText(), "05");
    // Delete empties the edit by default.
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), "");
    EXPECT_FALSE(edit->Checked());
    EXPECT_EQ(edit->AsDate(), 0);
}

TEST_F(DateEdit, EmptyingAndCheckingAgain)
{
    // The date that an edit without one takes when it is checked again.
    edit->DefaultDate = EncodeDate(2010, 10, 10);
    edit->SetAsDate(EncodeDate(2006, 1, 31));
    changes = 0;
    edit->SetAsDate(0);
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(edit->AsDate(), 0);
    EXPECT_EQ(edit->Date(), 0);
    EXPECT_FALSE(edit->Checked());
    EXPECT_EQ(changes, 1); // one change for the whole write
    // Writing 0 to an edit that is already empty is no change and sends no notice.
    edit->SetAsDate(0);
    EXPECT_EQ(changes, 1);
    edit->SetChecked(true);
    EXPECT_EQ(edit->text(), "2010. 10. 10.");
    EXPECT_EQ(edit->AsDate(), EncodeDate(2010, 10, 10));

    // A digit into an empty edit checks it and starts the year.
    edit->SetChecked(false);
    focus();
    type("1");
    EXPECT_TRUE(edit->Checked());
    // The typed digit starts the year, while month and day come from the default date 2010-10-10.
    EXPECT_EQ(edit->text(), "1. 10. 10.");
}

TEST_F(DateEdit, KeypadPlusAndMinusStepADay)
{
    edit->SetAsDate(EncodeDate(2006, 12, 31));
    focus();
    QTest::keyClick(edit, Qt::Key_Right);
    // The month is selected, yet the step is one day and carries over: 31 December becomes 1
    // January 2007. Two steps back then give 30 December.
    QTest::keyClick(edit, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(edit->text(), "2007. 01. 01.");
    EXPECT_EQ(edit->selectedText(), "01");
    QTest::keyClick(edit, Qt::Key_Minus, Qt::KeypadModifier);
    QTest::keyClick(edit, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(edit->text(), "2006. 12. 30.");
}

TEST_F(DateEdit, FormatIsTakenOnlyWhenItRoundTrips)
{
    edit->SetAsDate(EncodeDate(2006, 1, 31));
    // A format without a day is refused, and so is the day-first one below; the format in force
    // stays as it was.
    edit->SetFormat("yyyy. mm.");
    EXPECT_EQ(edit->Format(), "yyyy. mm. dd.");
    edit->SetFormat("dd.mm.yyyy.");
    EXPECT_EQ(edit->Format(), "yyyy. mm. dd.");
    edit->SetFormat(" yyyy.mm.dd. ");
    // Blanks around the format are dropped, and the text shown is rewritten at once.
    EXPECT_EQ(edit->Format(), "yyyy.mm.dd.");
    EXPECT_EQ(edit->text(), "2006.01.31.");
    // Positions count from 1: in "2006.01.31." the month starts at 6 and the last digit of the day
    // is at 10.
    EXPECT_EQ(edit->SegmentStart(tdpMonth), 6);
    EXPECT_EQ(edit->SegmentEnd(tdpDay), 10);
    EXPECT_EQ(edit->ParseDate("2006.2.3.", "default", 0), EncodeDate(2006, 2, 3));
    EXPECT_EQ(edit->ParseDate("", "default", 0), 0);
    // The short year 6 is completed from the edit's own 2006; an empty text gives 0.
    EXPECT_EQ(edit->ParseDate("6.2.3.", "default", 0), EncodeDate(2006, 2, 3));
    edit->SetFormat("yyyy. mm. dd.");
    EXPECT_EQ(edit->text(), "2006. 01. 31.");
}

TEST_F(DateEdit, HelperMenuPutsPeriodsIntoThePair)
{
    TTalvexDateEdit until(&window);
    edit->SetDateEdit2Component(&until);
    edit->SetUseDateHelper(true);
    ASSERT_NE(edit->DateHelperMenu(), nullptr);
    QStringList captions;
    for (QAction* a : edit->DateHelperMenu()->actions())
        captions << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(captions, QStringList({"Mai nap", "Teljes év", "-", "I. negyedév", "II. negyedév", "III. negyedév",
                                     "IV. negyedév", "-", "Január", "Február", "Március", "Április", "Május",
                                     "Június", "Július", "Augusztus", "Szeptember", "Október", "November",
                                     "December", "-", "Dátum törlése", "-", "Vágólapra helyezés",
                                     "Vágólapról beillesztés"}));
    edit->SetDateHelperYear(2006);
    edit->DateHelperAction("II. negyedév")->trigger();
    // The first day of the period goes into this edit and the last into its pair; for February
    // 2008 the pair gets the 29th.
    EXPECT_EQ(edit->AsDate(), EncodeDate(2006, 4, 1));
    EXPECT_EQ(until.AsDate(), EncodeDate(2006, 6, 30));
    edit->SetDateHelperYear(2008);
    edit->DateHelperAction("Február")->trigger();
    EXPECT_EQ(until.AsDate(), EncodeDate(2008, 2, 29));

    edit->DateHelperAction("Vágólapra helyezés")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "2008. 02. 01.");
    // The pasted text needs no leading zeros: "2009. 3. 4." is read as 4 March.
    QApplication::clipboard()->setText("2009. 3. 4.");
    edit->DateHelperAction("Vágólapról beillesztés")->trigger();
    EXPECT_EQ(edit->AsDate(), EncodeDate(2009, 3, 4));

    edit->DateHelperAction("Dátum törlése")->trigger();
    EXPECT_FALSE(edit->Checked());
    EXPECT_FALSE(until.Checked());

    // Outside 1980..2099 the helper does nothing.
    edit->SetDateHelperYear(1970);
    edit->DateHelperAction("Teljes év")->trigger();
    // Both edits were emptied just above, so staying unchecked shows that nothing was written.
    EXPECT_FALSE(edit->Checked());

    // A menu of the caller's switches the helper off.
    QMenu own;
    edit->SetPopupMenu(&own);
    EXPECT_FALSE(edit->UseDateHelper());
}

TEST_F(DateEdit, DayCompletionCanMoveOnOrLeave)
{
    // Added to the modes already set, since going round from the year to the day with Left relies
    // on them.
    edit->OperationalModes |= tdeomExitAfterEdit;
    edit->SetAsDate(EncodeDate(2006, 5, 10));
    focus();
    QTest::keyClick(edit, Qt::Key_Left);
    EXPECT_EQ(edit->selectedText(), "10");
    type("20");
    EXPECT_EQ(edit->text(), "2006. 05. 20.");
    // Completing the last segment leaves the edit without a Tab key.
    EXPECT_EQ(QApplication::focusWidget(), other);
    // Leaving reads the text back.
    EXPECT_EQ(edit->Date(), EncodeDate(2006, 5, 20));
    EXPECT_EQ(FindParentForm(edit), &window);
}
