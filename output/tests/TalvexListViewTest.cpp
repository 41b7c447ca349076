/*
 * Checks the list view from the inside out: first the per-item enabled and active flags, then the
 * column arithmetic, then the Qt model, and last the widget driven by simulated keys and clicks.
 * The flag object decides where a navigation key lands, and the model keeps its flags in step with
 * its rows. The widget tests set up rows through a shared fixture and watch the results through
 * the view's callbacks. Indexes start at 0, and -1 stands for no current item.
 */
#include "output/TalvexControls.h"

#include "library/Common.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace output;

namespace
{
// Inserting at i while i counts upwards appends each time, so the items exist before any of them
// is disabled.
TTalvexListViewFlags flagsWith(int count, std::initializer_list<int> disabled)
{
    TTalvexListViewFlags flags;
    for (int i = 0; i < count; ++i)
        flags.Insert(i);
    for (int d : disabled)
        flags.SetItemEnabled(d, false);
    return flags;
}
} // namespace

// Runs each key against a small list and compares the landing index. A page step is five items:
// from 1 it aims at 6, and if 6 and 7 are disabled it goes on to 8. Beyond an end the target is
// clamped first, and a disabled end item then turns the search round, so PageUp from 3 with 0 and
// 1 disabled gives 2.
TEST(TTalvexListViewFlags, NavigationPassesOverDisabledItems)
{
    using N = TTalvexListViewFlags::TNavigation;
    struct Case
    {
        int count;
        std::vector<int> disabled;
        N key;
        // With -1 there is no current item, and both Down and Up then pick the first enabled item.
        int from;
        // A result of -1 means that no item is enabled, which differs from staying at the same
        // index.
        int expected;
    };
    const Case cases[] = {
        {5, {2}, N::Down, 1, 3},
        {5, {2}, N::Up, 3, 1},
        {5, {}, N::Down, -1, 0},
        {5, {0}, N::Down, -1, 1},
        {5, {0}, N::Up, -1, 1},
        {5, {4}, N::Down, 3, 3}, // nothing enabled below: stay
        {5, {3, 4}, N::Down, 2, 2},
        {5, {0, 1}, N::Up, 2, 2},
        {5, {}, N::PageDown, 1, 4}, // beyond the end: the last item
        {5, {4}, N::PageDown, 1, 3},
        {12, {}, N::PageDown, 1, 6},
        {12, {6, 7}, N::PageDown, 1, 8},
        {12, {}, N::PageUp, 8, 3},
        {12, {}, N::PageUp, 3, 0},
        {12, {0, 1}, N::PageUp, 3, 2},
        {5, {0, 1}, N::Home, 4, 2},
        {5, {3, 4}, N::End, 0, 2},
        // Nothing enabled: no answer instead of endless fall-backs.
        {3, {0, 1, 2}, N::Down, 0, -1},
        {3, {0, 1, 2}, N::Up, 2, -1},
        {3, {0, 1, 2}, N::Home, 0, -1},
        {3, {0, 1, 2}, N::End, 0, -1},
        // A disabled From with nothing enabled beyond it turns back.
        {5, {2, 3, 4}, N::Down, 2, 1},
        {5, {0, 1, 2}, N::Up, 2, 3},
    };
    for (const Case& c : cases) {
        TTalvexListViewFlags flags;
        for (int i = 0; i < c.count; ++i)
            flags.Insert(i);
        for (int d : c.disabled)
            flags.SetItemEnabled(d, false);
        EXPECT_EQ(flags.NavigationTarget(c.key, c.from), c.expected)
            << "count " << c.count << " key " << int(c.key) << " from " << c.from;
    }
    // With no items at all, both searches hand back their starting index 3 unchanged instead of
    // -1.
    TTalvexListViewFlags empty;
    EXPECT_EQ(empty.NextEnabledItem(3, 1), 3);
    EXPECT_EQ(empty.PriorEnabledItem(3, 1), 3);
}

TEST(TTalvexListViewFlags, FlagsMoveWithInsertAndDeleteAndCheckTheirIndex)
{
    TTalvexListViewFlags flags = flagsWith(3, {2});
    // Item 2 is now both disabled and inactive. Deleting item 1 must bring both flags down to
    // index 1, and the later insert at 0 pushes them up to 2 again, while the new item starts
    // enabled and active.
    flags.SetItemActive(2, false);
    flags.Delete(1);
    EXPECT_FALSE(flags.ItemEnabled(1));
    EXPECT_FALSE(flags.ItemActive(1));
    flags.Insert(0);
    EXPECT_TRUE(flags.ItemEnabled(0));
    EXPECT_TRUE(flags.ItemActive(0));
    EXPECT_FALSE(flags.ItemEnabled(2));
    // One delete and one insert leave three items, so -1 and 3 are the nearest invalid indexes on
    // either side.
    for (int bad : {-1, 3}) {
        // The message is compared as well as the type, hence the explicit catch here. FAIL leaves
        // the test at once if nothing was thrown.
        try {
            flags.ItemEnabled(bad);
            FAIL() << bad;
        } catch (const ETalvexListViewError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8("Nem létező elemre hivatkozás / hibás index"));
        }
        EXPECT_THROW(flags.SetItemActive(bad, true), ETalvexListViewError);
    }
}

TEST(TTalvexListViewRowLayout, ColumnsAndEllipsis)
{
    using L = TTalvexListViewRowLayout;
    // The start is 10 + 2 = 12, then 12 + 100 + 2 = 114, then 114 + 50 + 2 = 166. The zero-width
    // column adds nothing, not even the gap of 2, so the column after it starts where it would
    // have started without it.
    auto xs = L::Columns({100, 50, 0, 40}, 10, false);
    ASSERT_EQ(xs.size(), 4u);
    EXPECT_EQ(xs[0].X, 12);
    EXPECT_EQ(xs[0].Width, 98);
    EXPECT_EQ(xs[1].X, 114);
    EXPECT_EQ(xs[2].Width, 0);
    EXPECT_EQ(xs[3].X, 166);
    // With check boxes only the first column gives room to the strip.
    xs = L::Columns({100, 50}, 0, true);
    // The strip moves the first text start from 2 to 24 and cuts its width to 100 - 24 = 76. The
    // second column still starts at 2 + 100 + 2 = 104.
    EXPECT_EQ(xs[0].X, 24);
    EXPECT_EQ(xs[0].Width, 76);
    EXPECT_EQ(xs[1].X, 104);

    // A fixed 10 units per character makes the results independent of fonts. Six characters fill
    // 60 exactly and stay whole; seven need 70, so the dots take 30 and three letters remain. At
    // width 20 the dots are returned even though they need 30.
    const auto w = [](const QString& s) { return static_cast<int>(s.size()) * 10; };
    EXPECT_EQ(L::FitText("abcdef", 60, w), "abcdef");
    EXPECT_EQ(L::FitText("abcdefg", 60, w), "abc...");
    EXPECT_EQ(L::FitText("abcdefg", 20, w), "...");
}

TEST(TTalvexListViewModel, PassesTheModelTesterThroughChanges)
{
    TTalvexListViewModel model;
    // The tester is attached before the first change, so it follows the model's signals for every
    // insert, move and removal below. In Fatal mode the first inconsistency aborts the run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.AddColumn("Név");
    model.AddColumn("Adószám");
    model.SetCheckBoxes(true);
    for (int i = 0; i < 4; ++i)
        model.Add({QString("N%1").arg(i), {QString::number(i)}});
    model.SetItemEnabled(1, false);
    model.SetItemActive(2, false);
    model.SetChecked(3, true);
    // Checked N3 goes to the top, which pushes disabled N1 to row 2 and inactive N2 to row 3.
    // Deleting row 1 removes N0 and pulls both back by one.
    model.Move(3, 0);
    model.Delete(1);
    EXPECT_EQ(model.Count(), 3);
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.index(0, 1).data().toString(), "3");
    // N3 N0 N1 N2 before the delete: the flags of N1 and N2 moved back with them.
    EXPECT_EQ(model.Item(1).Caption, "N1");
    EXPECT_FALSE(model.Flags().ItemEnabled(1));
    EXPECT_TRUE(model.Flags().ItemActive(1));
    EXPECT_FALSE(model.Flags().ItemActive(2));
    // The two flags reach Qt by different routes: a disabled row loses its item flags, while an
    // inactive row gets a foreground colour.
    EXPECT_EQ(model.flags(model.index(1, 0)), Qt::NoItemFlags);
    EXPECT_TRUE(model.index(2, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model.index(1, 0).data(Qt::ForegroundRole).isValid());
    model.Clear();
    EXPECT_EQ(model.Count(), 0);
}

namespace
{
// Shows a two-column list with the given rows disabled. The window is made active before focus is
// requested, because Qt gives a widget focus only within an active window.
struct ListFixture
{
    TTalvexListView view;
    ListFixture(int count, std::initializer_list<int> disabled)
    {
        view.resize(300, 200);
        view.AddColumn("Név", 120);
        view.AddColumn("Kód", 60);
        for (int i = 0; i < count; ++i)
            view.AddItem(QString("Tétel %1").arg(i), {QString::number(i)});
        for (int d : disabled)
            view.SetItemEnabled(d, false);
        view.show();
        QApplication::setActiveWindow(&view);
        view.setFocus();
    }
};
} // namespace

// Keys and SetItemIndex both report through OnChange, once for each change of the current item, so
// the recorded list also proves that no skipped row was ever current.
TEST(TTalvexListView, DownSkipsADisabledRowAndItemIndexRules)
{
    ListFixture f(5, {2});
    std::vector<int> changes;
    f.view.OnChange = [&changes](TCustomTalvexListView*, int item) { changes.push_back(item); };
    f.view.SetItemIndex(1);
    QTest::keyClick(&f.view, Qt::Key_Down);
    EXPECT_EQ(f.view.ItemIndex(), 3);
    QTest::keyClick(&f.view, Qt::Key_Up);
    EXPECT_EQ(f.view.ItemIndex(), 1);
    QTest::keyClick(&f.view, Qt::Key_End);
    EXPECT_EQ(f.view.ItemIndex(), 4);
    QTest::keyClick(&f.view, Qt::Key_Home);
    EXPECT_EQ(f.view.ItemIndex(), 0);
    EXPECT_EQ(changes, (std::vector<int>{1, 3, 1, 4, 0}));

    // Choosing a disabled row is silently ignored and the current item stays at 0. -1 clears the
    // choice, and 5, one past the last row, throws.
    f.view.SetItemIndex(2);
    EXPECT_EQ(f.view.ItemIndex(), 0);
    f.view.SetItemIndex(-1);
    EXPECT_EQ(f.view.ItemIndex(), -1);
    EXPECT_THROW(f.view.SetItemIndex(5), ETalvexListViewError);

    // With every row disabled a key finds no target, so the view stays without a current item.
    for (int i = 0; i < 5; ++i)
        f.view.SetItemEnabled(i, false);
    QTest::keyClick(&f.view, Qt::Key_Down);
    EXPECT_EQ(f.view.ItemIndex(), -1);
}

TEST(TTalvexListView, ClicksOnDisabledItemsAreIgnoredAndCheckBoxesToggle)
{
    ListFixture f(3, {1});
    f.view.SetCheckBoxes(true);
    std::vector<int> clicked, dbl;
    f.view.OnCheckClick = [&clicked](TCustomTalvexListView*, int item) { clicked.push_back(item); };
    f.view.OnCheckDblClick = [&dbl](TCustomTalvexListView*, int item) { dbl.push_back(item); };

    const QRect box1 = f.view.CheckBoxRect(1);
    ASSERT_FALSE(box1.isEmpty());
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, box1.center());
    EXPECT_FALSE(f.view.ItemChecked(1));
    // The rectangle is taken from the second column, so this click misses the check box and tests
    // plain row selection on the disabled row.
    const QRect row1 = f.view.visualRect(f.view.Items()->index(1, 1));
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, row1.center());
    EXPECT_EQ(f.view.ItemIndex(), -1);
    EXPECT_TRUE(clicked.empty());

    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, f.view.CheckBoxRect(2).center());
    EXPECT_TRUE(f.view.ItemChecked(2));
    EXPECT_EQ(clicked, std::vector<int>{2});
    QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, f.view.CheckBoxRect(2).center());
    EXPECT_EQ(dbl, std::vector<int>{2});

    // Space toggles the current item and reports it through the same callback as a mouse click on
    // the box.
    f.view.SetItemIndex(0);
    QTest::keyClick(&f.view, Qt::Key_Space);
    EXPECT_TRUE(f.view.ItemChecked(0));
    EXPECT_EQ(clicked.back(), 0);
}

TEST(TTalvexListView, CtrlArrowsAskTheOwnerToMoveRows)
{
    ListFixture f(3, {});
    std::vector<std::pair<int, int>> moves;
    // The view only asks; the handler does the move in the model. If the view moved the row too,
    // the second move would undo the first and "Tétel 0" would be back at row 0.
    f.view.OnMoveRow = [&moves](TCustomTalvexListView* v, int a, int b) {
        moves.emplace_back(a, b);
        static_cast<TTalvexListView*>(v)->Items()->Move(a, b);
    };
    f.view.SetItemIndex(0);
    // The first row has nothing above it, so no request is made.
    QTest::keyClick(&f.view, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_TRUE(moves.empty());
    QTest::keyClick(&f.view, Qt::Key_Down, Qt::ControlModifier);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], std::make_pair(0, 1));
    EXPECT_EQ(f.view.Items()->Item(1).Caption, "Tétel 0");
}

TEST(TTalvexListView, ColumnLocksAndOwnerDrawnRows)
{
    ListFixture f(2, {});
    f.view.SetCanResizeColumns(false);
    f.view.SetCanMoveColumns(false);
    EXPECT_EQ(f.view.header()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_FALSE(f.view.header()->sectionsMovable());
    int headerClicks = 0;
    f.view.OnDblClickHeader = [&headerClicks](TCustomTalvexListView*) { ++headerClicks; };
    QTest::mouseDClick(f.view.header()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 5));
    EXPECT_EQ(headerClicks, 1);

    // An inactive row is drawn in the grey text colour.
    f.view.SetOwnerDraw(true);
    f.view.SetItemActive(1, false);
    QImage image(300, 20, QImage::Format_ARGB32);
    // Finds the darkest pixel, which belongs to the text when the background is white. A blank
    // image gives 255.
    auto darkest = [&image] {
        int best = 255;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                best = std::min(best, image.pixelColor(x, y).lightness());
        return best;
    };
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is read and refilled. The refill
        // matters, since dark pixels of the active row would otherwise count for the inactive one.
        QPainter p(&image);
        f.view.DrawListItem(&p, 0, QRect(0, 0, 300, 20), 0);
    }
    const int active = darkest();
    image.fill(Qt::white);
    {
        QPainter p(&image);
        f.view.DrawListItem(&p, 1, QRect(0, 0, 300, 20), 0);
    }
    // The active text must be nearly black, which also proves that something was drawn. The
    // inactive text must be lighter by more than 40.
    EXPECT_LT(active, 60);
    EXPECT_GT(darkest(), active + 40);
}

TEST(TTalvexListView, CheckedRowsCountAndTheOwnerPaintsRows)
{
    ListFixture f(4, {});
    f.view.SetCheckBoxes(true);
    f.view.SetItemChecked(1, true);
    f.view.SetItemChecked(3, true);
    EXPECT_EQ(library::CountCheckedListItems(&f.view), 2);

    std::vector<int> painted;
    f.view.SetOwnerDraw(true);
    f.view.OnDrawItem = [&painted](TCustomTalvexListView*, QPainter*, int item, const QRect&, unsigned) {
        painted.push_back(item);
    };
    // Grabbing renders the widget at once, without waiting for a paint event. A row may be painted
    // more than once, so the list is sorted and stripped of duplicates before the comparison.
    f.view.grab();
    std::sort(painted.begin(), painted.end());
    painted.erase(std::unique(painted.begin(), painted.end()), painted.end());
    EXPECT_EQ(painted, (std::vector<int>{0, 1, 2, 3}));
}
