/*
 * Checks four small controls: an edit that filters keys, a tree with three-state check marks, a
 * list box with tab stops and a rectangle filled with a gradient. Rules that need no window are
 * tested first through static or free functions with plain values; the widgets are then driven by
 * simulated keys and clicks, or painted into an image whose pixels are read back. In the tree, a
 * state set on one node goes down to its descendants and changes its ancestors to match. Tests
 * that depend on focus must show and activate their window before sending input.
 */
#include "library/CheckTreeView.h"
#include "library/GeneralEditUnit.h"
#include "library/TalvexControls.h"
#include "library/TalvexGraphics.h"

#include "platform/Exceptions.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace library;

// --- Key-masked edit ----------------------------------------------------------

TEST(TKeyMaskedEditLogic, IntegerValueUsesTheDefaultForEmptyAndBadText)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // "1.5" consists of characters that the key filter lets through, yet it is no integer and
    // gives the default. "0" is a real value and must not be taken for empty.
    for (const Case c : {Case{"", -1}, Case{"abc", -1}, Case{"12", 12}, Case{"0", 0}, Case{"1.5", -1}})
        EXPECT_EQ(TKeyMaskedEditLogic::TextToInteger(c.text, -1), c.expected) << c.text;
    // The default is written as empty text, so it survives the way there and back: -1 becomes ""
    // and "" is read as -1. With 0 as the default, -1 is an ordinary value and is written out.
    EXPECT_EQ(TKeyMaskedEditLogic::IntegerToText(-1, -1), "");
    EXPECT_EQ(TKeyMaskedEditLogic::IntegerToText(0, -1), "0");
    EXPECT_EQ(TKeyMaskedEditLogic::IntegerToText(-1, 0), "-1");
}

TEST(TKeyMaskedEditLogic, FilterAndModes)
{
    // Backspace (8) and Escape (27) arrive as characters too and must pass, while Enter (13) is
    // filtered out.
    for (QChar ok : {QChar(8), QChar(27), QChar('.'), QChar('0'), QChar('9')})
        EXPECT_EQ(TKeyMaskedEditLogic::DefaultKeyFilter(ok), ok);
    for (QChar bad : {QChar('a'), QChar('-'), QChar(' '), QChar(0x151), QChar(13)})
        EXPECT_TRUE(TKeyMaskedEditLogic::DefaultKeyFilter(bad).isNull()) << int(bad.unicode());

    using A = TKeyMaskedEditLogic::TKeyAction;
    const TTalvexKeyMaskedEditOperationalModes none;
    const TTalvexKeyMaskedEditOperationalModes all{tkmeomEmptyWithDelete, tkmeomEmptyWithBackSpace,
                                                   tkmeomNavigateWithUpDownArrowKeys};
    EXPECT_EQ(TKeyMaskedEditLogic::KeyDownAction(Qt::Key_Backspace, all), A::EmptyText);
    EXPECT_EQ(TKeyMaskedEditLogic::KeyDownAction(Qt::Key_Delete, all), A::EmptyText);
    EXPECT_EQ(TKeyMaskedEditLogic::KeyDownAction(Qt::Key_Up, all), A::FocusPrevious);
    EXPECT_EQ(TKeyMaskedEditLogic::KeyDownAction(Qt::Key_Down, all), A::FocusNext);
    // With no mode set, the same four keys keep their usual editing behaviour.
    for (int key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Up, Qt::Key_Down})
        EXPECT_EQ(TKeyMaskedEditLogic::KeyDownAction(key, none), A::PassOn);

    using C = TKeyMaskedEditLogic::TClickAction;
    // Selecting everything wins when both focus modes are set.
    EXPECT_EQ(
        TKeyMaskedEditLogic::FirstClickAction(false, {tkmeomSelectAllMouseFocus, tkmeomJumpEndMouseFocus}),
        C::SelectAll);
    EXPECT_EQ(TKeyMaskedEditLogic::FirstClickAction(false, {tkmeomJumpEndMouseFocus}), C::JumpEnd);
    EXPECT_EQ(TKeyMaskedEditLogic::FirstClickAction(true, {tkmeomSelectAllMouseFocus}), C::None);
}

TEST(TTalvexKeyMaskedEdit, TypingKeepsDigitsAndDotOnly)
{
    TTalvexKeyMaskedEdit edit;
    edit.show();
    edit.setFocus();
    // Refused characters are dropped one by one without stopping the rest: "1a2.b3" leaves "12.3".
    QTest::keyClicks(&edit, "1a2.b3");
    EXPECT_EQ(edit.text(), "12.3");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "12.");

    // -1 is this edit's default, so setting it empties the text.
    edit.SetAsInteger(-1);
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(edit.AsInteger(), -1);
    edit.SetAsInteger(42);
    EXPECT_EQ(edit.AsInteger(), 42);

    // A handler may change characters: letters become digits.
    int positions = 0;
    edit.OnKeyFilter = [](TTalvexKeyMaskedEdit*, QChar& key, Qt::KeyboardModifiers) {
        if (key == QLatin1Char('x')) key = QLatin1Char('7');
    };
    edit.OnSetEditPosition = [&positions](TTalvexKeyMaskedEdit*, int) { ++positions; };
    edit.clear();
    // The handler replaces the default filter instead of adding to it: x becomes 7, and y gets
    // through although the default filter would refuse it.
    QTest::keyClicks(&edit, "xy");
    EXPECT_EQ(edit.text(), "7y");
    // A lower limit of one call for each typed character; other caret moves may add more.
    EXPECT_GE(positions, 2);
}

TEST(TTalvexKeyMaskedEdit, ModesEmptyTheTextAndMoveTheFocus)
{
    // Qt's tab order follows the order of creation, so from the middle edit Up leads to the first
    // and Down to the last.
    QWidget form;
    auto* first = new TTalvexKeyMaskedEdit(&form);
    auto* edit = new TTalvexKeyMaskedEdit(&form);
    auto* last = new TTalvexKeyMaskedEdit(&form);
    edit->SetOperationalModes({tkmeomEmptyWithDelete, tkmeomNavigateWithUpDownArrowKeys});
    form.show();
    // hasFocus() is true only inside the active window.
    QApplication::setActiveWindow(&form);
    edit->setFocus();
    edit->setText("123");
    // With the caret after the 1, an ordinary Delete would leave "13"; the mode has to empty the
    // whole text.
    edit->setCursorPosition(1);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), "");
    // The mode for Backspace isn't set, so just one character goes.
    edit->setText("45");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "4");

    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_TRUE(last->hasFocus());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_TRUE(first->hasFocus());

    // A key-down filter can swallow a key before the edit sees it.
    edit->setFocus();
    // Setting the key to 0 swallows it: of "556" only the 6 is added to the "4" left from before.
    edit->OnFilterKeyDown = [](TTalvexKeyMaskedEdit*, int& key) {
        if (key == Qt::Key_5) key = 0;
    };
    QTest::keyClicks(edit, "556");
    EXPECT_EQ(edit->text(), "46");
}

// --- Check tree -----------------------------------------------------------------

namespace
{
// A tree of six nodes, all checked at the start: root holds a and b, a holds a1 and a2, and a2
// holds a2x. The model owns the items, so the pointers are valid only as long as this object
// lives.
struct Tree
{
    QStandardItemModel model;
    QStandardItem* root;
    QStandardItem* a;
    QStandardItem* a1;
    QStandardItem* a2;
    QStandardItem* a2x;
    QStandardItem* b;

    Tree()
    {
        auto add = [](QStandardItem* parent, const char* text) {
            auto* item = new QStandardItem(text);
            parent->appendRow(item);
            checktree::SetNodeState(item, csChecked);
            return item;
        };
        root = add(model.invisibleRootItem(), "root");
        a = add(root, "a");
        a1 = add(a, "a1");
        a2 = add(a, "a2");
        a2x = add(a2, "a2x");
        b = add(root, "b");
    }
    std::vector<int> states() const
    {
        // Depth-first order: root, a, a1, a2, a2x, b. In the expected lists 1 is unchecked, 2
        // checked and 3 partial.
        return {checktree::GetNodeState(root), checktree::GetNodeState(a),   checktree::GetNodeState(a1),
                checktree::GetNodeState(a2),   checktree::GetNodeState(a2x), checktree::GetNodeState(b)};
    }
};
} // namespace

TEST(CheckTree, UncheckingOneLeafMakesEveryAncestorPartial)
{
    Tree t;
    checktree::SetNodeState(t.a2x, csUnchecked);
    // a2 simply follows its only child and becomes unchecked. Then a has one checked and one
    // unchecked child, so it turns partial, and so does root above it.
    EXPECT_EQ(t.states(), (std::vector<int>{3, 3, 2, 1, 1, 2}));
    // The state is also kept in Qt's own role, where 3 corresponds to PartiallyChecked.
    EXPECT_EQ(t.root->data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);
    checktree::SetNodeState(t.a2x, csChecked);
    EXPECT_EQ(t.states(), (std::vector<int>{2, 2, 2, 2, 2, 2}));
}

TEST(CheckTree, SubtreeTakesTheStateAndTogglingPartialUnchecks)
{
    Tree t;
    checktree::SetNodeState(t.root, csUnchecked);
    EXPECT_EQ(t.states(), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    // The three nodes below a are checked with it; b stays unchecked, so root can only be partial.
    checktree::SetNodeState(t.a, csChecked);
    EXPECT_EQ(t.states(), (std::vector<int>{3, 2, 2, 2, 2, 1}));

    // root is partial: a toggle unchecks everything (not the other way round).
    checktree::ToggleNodeState(t.root, true);
    EXPECT_EQ(t.states(), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    // Toggling an unchecked leaf checks it, and both ancestors become partial because a2 and b are
    // still unchecked.
    checktree::ToggleNodeState(t.a1, true);
    EXPECT_EQ(t.states(), (std::vector<int>{3, 3, 2, 1, 1, 1}));
    checktree::ToggleNodeState(t.a1, true);
    EXPECT_EQ(t.states(), (std::vector<int>{1, 1, 1, 1, 1, 1}));

    // The index counts depth-first from 0, without regard to the level: root 0, a 1, a1 2, a2 3,
    // a2x 4, b 5. One past the end gives null.
    EXPECT_EQ(checktree::NodeAtAbsoluteIndex(&t.model, 4), t.a2x);
    EXPECT_EQ(checktree::NodeAtAbsoluteIndex(&t.model, 5), t.b);
    EXPECT_EQ(checktree::NodeAtAbsoluteIndex(&t.model, 6), nullptr);
}

TEST(CheckTree, HitAreaOfTheStateImage)
{
    // The box covers x 10 to 22 and the text 26 to 65. So 12 is a hit in the box, 30 is one only
    // when clicks on the text count, and 70 and 5 lie outside both even then.
    const QRect check(10, 0, 13, 16), text(26, 0, 40, 16);
    EXPECT_TRUE(checktree::IsStateChangeHit(check, text, {12, 5}, false));
    EXPECT_FALSE(checktree::IsStateChangeHit(check, text, {30, 5}, false));
    EXPECT_TRUE(checktree::IsStateChangeHit(check, text, {30, 5}, true));
    EXPECT_FALSE(checktree::IsStateChangeHit(check, text, {70, 5}, true));
    EXPECT_FALSE(checktree::IsStateChangeHit(check, text, {5, 5}, true));
}

TEST(TCheckTreeView, SpaceTogglesTheSelectedNodeAndTellsTheOwner)
{
    TCheckTreeView view;
    QStandardItem* parent = view.AddNode(nullptr, "Cégek");
    QStandardItem* one = view.AddNode(parent, "Egy");
    view.AddNode(parent, "Kettő");
    EXPECT_EQ(view.GetNodeState(one), csChecked);
    QStandardItem* changed = nullptr;
    // Reports the node that the user toggled, not the parent whose state changes as a result.
    view.OnStateChangedByUser = [&changed](TCheckTreeView*, QStandardItem* node) { changed = node; };
    view.show();
    view.expandAll();
    view.setCurrentIndex(one->index());
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(changed, one);
    EXPECT_EQ(view.GetNodeState(one), csUnchecked);
    EXPECT_EQ(view.GetNodeState(parent), csPartial);

    // The lock stops the user's keys, but not the program: SetItemChecked below still works.
    view.SetCanChangeState(false);
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(view.GetNodeState(one), csUnchecked);

    // Index 0 is the parent, so 1 is "Egy". With both children checked again, the parent stops
    // being partial.
    view.SetItemChecked(1, true);
    EXPECT_EQ(view.GetNodeState(parent), csChecked);
}

// --- List box -----------------------------------------------------------------

TEST(TTabulatorList, AtMost255StopsUntilCleared)
{
    TTabulatorList tabs;
    // The second round shows that Clear makes room for the full 255 stops again.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 255; ++i)
            tabs.Add(i * 10);
        try {
            tabs.Add(9999);
            FAIL() << "the 256th stop was taken";
        } catch (const platform::EAbort& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8("Maximum 255 tabulátort használhat!"));
        }
        // The refused stop must not be stored: the last one is still number 254 at 254 * 10 =
        // 2540.
        EXPECT_EQ(tabs.Count(), 255);
        EXPECT_EQ(tabs.Position(254), 2540);
        tabs.Clear();
        EXPECT_EQ(tabs.Count(), 0);
    }
}

TEST(LayoutTabbedText, PiecesGoToTheNextStopRightOfThePen)
{
    // Ten pixels for each character, so the expected positions don't depend on a font.
    const auto width = [](const QString& s) { return static_cast<int>(s.size()) * 10; };
    struct Case
    {
        const char* text;
        std::vector<int> stops;
        std::vector<int> xs;
    };
    // The pen starts at 2. "abcdefg" ends at 72, past the stop at 50, so the next piece goes to
    // 100. In "a\tb\tc" with one stop at 30, b ends at 40; no stop is left, so c goes to the next
    // multiple of 32, which is 64.
    const Case cases[] = {
        {"ab\tc\td", {50, 100}, {2, 50, 100}},
        // A piece that runs past a stop goes to the following one.
        {"abcdefg\tc", {50, 100}, {2, 100}},
        // Past the last stop (and without stops) the default tab width counts.
        {"a\tb\tc", {30}, {2, 30, 64}},
        {"a\tb", {}, {2, 32}},
        // Empty pieces are not drawn but still move the pen.
        {"\t\tx", {20, 40}, {40}},
    };
    for (const Case& c : cases) {
        const auto segments = LayoutTabbedText(QString::fromUtf8(c.text), c.stops, 0, 2, 32, width);
        std::vector<int> xs;
        for (const auto& s : segments)
            xs.push_back(s.X);
        EXPECT_EQ(xs, c.xs) << c.text;
    }
}

TEST(TTalvexListBox, DrawsCheckFramesTextAtTabStopsAndTabulatorLines)
{
    TTalvexListBox box;
    // Check boxes need a taller row, and switching them off must bring back the old height.
    box.SetCheckBoxes(true);
    EXPECT_EQ(box.ItemHeight(), 20);
    box.SetCheckBoxes(false);
    EXPECT_EQ(box.ItemHeight(), 16);
    box.AddTabulator(60);
    box.addItem("A\tB");

    QImage image(200, 16, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        box.DrawItem(&p, 0, QRect(0, 0, 200, 16), 0);
    }
    // The silver line 3 pixels left of the stop.
    EXPECT_EQ(image.pixelColor(57, 8), QColor(0xC0, 0xC0, 0xC0));
    // Looks for a dark pixel in the columns from "from" up to, but not including, "to". The limit
    // of 100 leaves out the silver line, whose lightness is 192, so only text counts as ink.
    auto inkIn = [&image](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < 16; ++y)
                if (image.pixelColor(x, y).lightness() < 100) return true;
        return false;
    };
    EXPECT_TRUE(inkIn(2, 20));
    EXPECT_FALSE(inkIn(20, 56));
    EXPECT_TRUE(inkIn(60, 80));

    // The handler may rewrite the text before drawing.
    box.OnBeforeDrawItem = [](TCustomTalvexListBox*, int, QRect&, QPainter*, QString& text, unsigned,
                              quint32&) { text.clear(); };
    // Without a new white ground, the text of the first drawing would still be found.
    image.fill(Qt::white);
    {
        QPainter p(&image);
        box.DrawItem(&p, 0, QRect(0, 0, 200, 16), 0);
    }
    EXPECT_FALSE(inkIn(2, 56));
}

TEST(TTalvexListBox, HorizontalExtentFollowsTheWidestItem)
{
    QWidget form;
    auto* box = new TTalvexListBox(&form);
    box->addItem("rövid");
    box->addItem("egy sokkal hosszabb sor");
    // The extent stays 0 until the scroll bar is switched on, whatever the items' width.
    EXPECT_EQ(box->HorizontalExtent(), 0);
    box->SetHorizontalScrollBarVisible(true);
    const int wide = box->HorizontalExtent();
    EXPECT_GT(wide, QFontMetrics(box->font()).horizontalAdvance("rövid"));
    // takeItem hands the item over to the caller, who has to delete it. Pending events then get a
    // chance to run before the smaller extent is read.
    delete box->takeItem(1);
    QCoreApplication::processEvents();
    EXPECT_LT(box->HorizontalExtent(), wide);
    box->SetHorizontalScrollBarVisible(false);
    EXPECT_EQ(box->HorizontalExtent(), 0);
}

// --- Gradient ------------------------------------------------------------------

TEST(TGradientFilledRectangle, DoubleModeMirrorsAtTheMiddle)
{
    TGradientFilledRectangle rect;
    EXPECT_EQ(rect.size(), QSize(65, 65));
    rect.SetEndColor(platform::clWhite);
    rect.SetMode(gfrmDouble);
    // Columns 0 to 49 go from blue to white and 50 to 99 mirror them, so x matches 99 - x, for
    // example 25 and 74.
    const QImage image = RenderGradient(rect.Fill(), 100, 10);
    EXPECT_EQ(image.pixelColor(0, 5), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(99, 5), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(49, 5), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(50, 5), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(25, 5), image.pixelColor(74, 5));

    // Reversing the colours puts white at the top and blue at the bottom. A vertical gradient
    // changes from row to row only, so both ends of row 40 are equal.
    rect.SetColorMode(gfrcmEndToBegin);
    rect.SetMode(gfrmSingle);
    rect.SetDirection(gfrdVertical);
    const QImage single = RenderGradient(rect.Fill(), 10, 100);
    EXPECT_EQ(single.pixelColor(5, 0), QColor(255, 255, 255));
    EXPECT_EQ(single.pixelColor(5, 99), QColor(0, 0, 255));
    EXPECT_EQ(single.pixelColor(0, 40), single.pixelColor(9, 40));

    // No end colour: the parent's background under the corner.
    QWidget parent;
    QPalette pal = parent.palette();
    pal.setColor(parent.backgroundRole(), QColor(10, 200, 30));
    parent.setPalette(pal);
    auto* child = new TGradientFilledRectangle(&parent);
    EXPECT_EQ(child->Fill().Second, QColor(10, 200, 30));
    // Without a parent there is no background to take, so the second colour is fully transparent.
    TGradientFilledRectangle orphan;
    EXPECT_EQ(orphan.Fill().Second.alpha(), 0);
}

TEST(TCheckTreeView, AClickOnTheStateImageOfTheSelectedNodeToggles)
{
    TCheckTreeView view;
    QStandardItem* first = view.AddNode(nullptr, "Első cég");
    QStandardItem* second = view.AddNode(nullptr, "Második cég");
    int changes = 0;
    view.OnStateChangedByUser = [&changes](TCheckTreeView*, QStandardItem*) { ++changes; };
    view.resize(300, 200);
    view.show();

    // The click points are worked out by the style from the same kind of item, so they fit
    // whatever style or font is in use. Without the check indicator feature, the style would not
    // lay out a box.
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = view.visualRect(second->index());
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = second->text();
    const QPoint onBox =
        view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view).center();
    const QPoint onText = view.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &view).center();

    // The first click selects the node, the next one toggles it.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onBox);
    EXPECT_EQ(view.Selected(), second);
    EXPECT_EQ(view.GetNodeState(second), csChecked);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onBox);
    EXPECT_EQ(view.GetNodeState(second), csUnchecked);
    // Clicks on the text count as well until SetStateChangeOnText(false).
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onText);
    EXPECT_EQ(view.GetNodeState(second), csChecked);
    view.SetStateChangeOnText(false);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onText);
    EXPECT_EQ(view.GetNodeState(second), csChecked);
    // One change from the box and one from the text; the selecting click and the ignored last
    // click report nothing.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(view.GetNodeState(first), csChecked);
}

TEST(TTalvexKeyMaskedEdit, FirstClickAfterGainingFocusSelectsAll)
{
    QWidget form;
    auto* other = new TTalvexKeyMaskedEdit(&form);
    auto* edit = new TTalvexKeyMaskedEdit(&form);
    edit->move(0, 40);
    edit->setText("12345");
    edit->SetOperationalModes({tkmeomSelectAllMouseFocus});
    form.show();
    QApplication::setActiveWindow(&form);
    // The focus must be elsewhere first, so that the click is what brings it to the edit.
    other->setFocus();
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, edit->height() / 2));
    EXPECT_EQ(edit->selectedText(), "12345");
    // Only the first click: the next one places the caret.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, edit->height() / 2));
    EXPECT_EQ(edit->selectedText(), "");

    edit->SetOperationalModes({tkmeomJumpEndMouseFocus});
    other->setFocus();
    // The click lands near the left edge, so a caret at 5, behind "12345", can come only from the
    // mode and not from the mouse position.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, edit->height() / 2));
    EXPECT_EQ(edit->cursorPosition(), 5);
    EXPECT_FALSE(edit->hasSelectedText());
}
