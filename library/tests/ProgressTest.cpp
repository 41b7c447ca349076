/*
 * Checks the shared progress window, which ShowProgress opens or updates through the global
 * ProgressForm pointer, and the slot timer TMeasureTime. The first ShowProgress call creates the
 * window, later calls change the same one, and CloseProgress sets the pointer back to null. The
 * window tests also share the ProgressCancelled flag and the switch that allows windows at all, so
 * state left behind by one test would reach the next. The timer test works on a local object and
 * needs no window.
 */
#include "library/MeasureTimeUnit.h"
#include "library/ProgressUnit.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace library;

namespace
{

// Runs after a failed ASSERT as well, so a window left open by one test can't be taken for an
// existing one by the next.
struct ProgressWindow : ::testing::Test
{
    void TearDown() override { CloseProgress(); }
};

} // namespace

TEST_F(ProgressWindow, UpdatesInPlaceAndKeepsTheBar)
{
    ShowProgress(QStringLiteral("Mentés elkészítése folyamatban..."), QStringLiteral("Mentés"), false, true);
    TProgressForm* first = ProgressForm;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(IsProgressVisible());
    ProgressForm->ProgressBar->SetMax(10);
    ProgressForm->ProgressBar->SetPosition(4);

    // With no CloseProgress in between, the same window must be reused: title, message and
    // animation change, but the bar stays at 4 of 10.
    ShowProgress(QStringLiteral("Frissítés folyamatban..."), QStringLiteral("Frissítés"), true, true,
                 aviCopyFile);
    EXPECT_EQ(ProgressForm, first);
    EXPECT_EQ(ProgressForm->ProgressBar->Position(), 4);
    EXPECT_EQ(ProgressForm->ProgressBar->Max(), 10);
    EXPECT_EQ(ProgressForm->windowTitle(), QStringLiteral("Frissítés"));
    EXPECT_EQ(ProgressForm->ProgressLabel->text(), QStringLiteral("Frissítés folyamatban..."));
    EXPECT_TRUE(ProgressForm->ProgressAnimate->isVisible());
    EXPECT_TRUE(ProgressForm->ProgressAnimate->Active());
    EXPECT_EQ(ProgressForm->ProgressAnimate->CommonAVI(), aviCopyFile);
    EXPECT_EQ(ProgressForm->ProgressAnimate->x(), (ProgressForm->width() - 48) / 2);

    // The last argument asks for a fresh start: the bar drops from 4 to 0 although the window
    // stays open.
    ShowProgress(QStringLiteral("x"), QStringLiteral("y"), false, true, aviNone, true);
    EXPECT_EQ(ProgressForm->ProgressBar->Position(), 0);
    EXPECT_FALSE(ProgressForm->ProgressAnimate->Active());

    CloseProgress();
    EXPECT_EQ(ProgressForm, nullptr);
    EXPECT_FALSE(IsProgressVisible());
    // Closing with no window open must do nothing; TearDown depends on this here too.
    CloseProgress();
}

TEST_F(ProgressWindow, HeightModes)
{
    const struct
    {
        bool animate;
        bool bar;
        int height;
    } cases[] = {{false, false, 85}, {false, true, 91}, {true, false, 133}, {true, true, 133}};
    // All cases run on one open window, so each must also undo the layout before it. The bar adds
    // 6 pixels without the animation (85 to 91) and nothing with it (133 both times).
    for (const auto& c : cases) {
        ShowProgress(QStringLiteral("Csatlakozás a kiszolgálóhoz..."), QStringLiteral("Folyamat"), c.animate,
                     c.bar, aviFindComputer);
        EXPECT_EQ(ProgressForm->height(), c.height);
        EXPECT_EQ(ProgressForm->ProgressBar->isVisible(), c.bar);
        EXPECT_EQ(ProgressForm->ProgressAnimate->isVisible(), c.animate);
        EXPECT_TRUE(ProgressForm->ProgressLabel->isVisible());
        // The message stays inside the window, below the bar when there is one.
        EXPECT_LE(ProgressForm->ProgressLabel->geometry().bottom(), c.height);
        if (c.bar) {
            EXPECT_GE(ProgressForm->ProgressLabel->y(), ProgressForm->ProgressBar->geometry().bottom());
        }
        if (c.animate && c.bar) {
            EXPECT_GE(ProgressForm->ProgressBar->y(), ProgressForm->ProgressAnimate->geometry().bottom());
        }
    }
    ShowProgress(QString(), QStringLiteral("Folyamat"), false, true, aviNone, false, 50);
    EXPECT_EQ(ProgressForm->width(), 140);
}

TEST_F(ProgressWindow, EscapeCancelsUntilShownAnew)
{
    ShowProgress(QStringLiteral("Letöltés..."), QStringLiteral("Frissítés"), false, true);
    EXPECT_FALSE(ProgressCancelled);
    QTest::keyClick(ProgressForm, Qt::Key_Escape);
    EXPECT_TRUE(ProgressCancelled);
    EXPECT_TRUE(IsProgressVisible());

    // An update without a reset keeps the cancellation, so a working loop that refreshes its
    // message doesn't lose the user's Escape.
    ShowProgress(QStringLiteral("Letöltés..."), QStringLiteral("Frissítés"), false, true);
    EXPECT_TRUE(ProgressCancelled);

    CloseProgress();
    ShowProgress(QStringLiteral("Letöltés..."), QStringLiteral("Frissítés"), false, true);
    EXPECT_FALSE(ProgressCancelled);

    QTest::keyClick(ProgressForm, Qt::Key_Escape);
    // The reset argument clears the cancellation without closing the window.
    ShowProgress(QStringLiteral("Letöltés..."), QStringLiteral("Frissítés"), false, true, aviNone, true);
    EXPECT_FALSE(ProgressCancelled);
}

TEST_F(ProgressWindow, UnattendedRunsOpenNoWindow)
{
    ShowProgress(QStringLiteral("a"), QStringLiteral("b"), false, true);
    // Forbidding windows also closes the one already open.
    SetProgressWindowsAllowed(false);
    EXPECT_EQ(ProgressForm, nullptr);
    ShowProgress(QStringLiteral("Frissítés folyamatban..."), QStringLiteral("Frissítés"), true, true,
                 aviCopyFiles);
    // These helpers run while ProgressForm is null and must neither fail nor open a window.
    ProgressSetMax(10);
    ProgressSetPosition(5);
    ProgressStepIt();
    EXPECT_EQ(ProgressForm, nullptr);
    EXPECT_FALSE(IsProgressVisible());
    // The switch is global and TearDown doesn't restore it, so it has to be turned on again here.
    SetProgressWindowsAllowed(true);
    ShowProgress(QStringLiteral("a"), QStringLiteral("b"), false, true);
    EXPECT_TRUE(IsProgressVisible());
}

TEST(MeasureTime, SlotsOutsideTheRangeAreIgnored)
{
    TMeasureTime timing;
    EXPECT_EQ(timing.Enabled, 1);
    EXPECT_GT(timing.Frequency(), 0);
    timing.StartSlot(3);
    QTest::qWait(5);
    timing.StopSlot(3);
    EXPECT_EQ(timing.Slot(3).Count, 1u);
    // One millisecond below the 5 ms wait, as slack for timer precision.
    EXPECT_GE(timing.ElapsedSeconds(3), 0.004);

    // Neither index may touch a real slot: slot 3 keeps its count of 1.
    timing.ResetSlot(16);
    timing.ResetSlot(-1);
    EXPECT_EQ(timing.Slot(3).Count, 1u);
    timing.StartSlot(16);
    timing.StopSlot(-1);
    timing.ResetSlot(3);
    EXPECT_EQ(timing.Slot(3).Count, 0u);
    EXPECT_EQ(timing.Slot(3).Counter, 0);

    timing.Enabled = 0;
    timing.StartSlot(1);
    timing.StopSlot(1);
    EXPECT_EQ(timing.Slot(1).Count, 0u);
}
