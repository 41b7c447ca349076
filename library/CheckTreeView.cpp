/*
 * Keeps a tree of three-state check marks in which a change to a node is copied to its whole
 * subtree and then worked out again for each ancestor. The functions in `checktree` do this on
 * plain model items, and the widget adds mouse and keyboard input on top. The state proper lives
 * under `CheckTreeStateRole`; Qt's own check role is a copy for painting. Changes by key or mouse
 * go through `userToggle`, which also calls the callback, while changes by code go through
 * `SetNodeState`, which does not.
 */
#include "library/CheckTreeView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace library
{

namespace checktree
{

namespace
{
Qt::CheckState qtState(int State)
{
    switch (State) {
    case csUnchecked:
        return Qt::Unchecked;
    case csPartial:
        return Qt::PartiallyChecked;
    default:
        return Qt::Checked;
    }
}

// Both roles are written together so that the painted mark can't drift from the state. An equal
// state returns early and so sends no change signal.
void store(QStandardItem* Node, int State)
{
    if (Node->data(CheckTreeStateRole).toInt() == State) return;
    Node->setData(State, CheckTreeStateRole);
    Node->setData(qtState(State), Qt::CheckStateRole);
}

void setSubtree(QStandardItem* Node, int State)
{
    for (int i = 0; i < Node->rowCount(); ++i) {
        QStandardItem* child = Node->child(i);
        if (!child) continue;
        store(child, State);
        setSubtree(child, State);
    }
}
} // namespace

// Returns 0 for no node, which is none of the states. An item that was given no state also reads
// as 0 and counts as checked.
int GetNodeState(const QStandardItem* Node)
{
    if (!Node) return 0;
    const int s = Node->data(CheckTreeStateRole).toInt();
    return s == 0 ? csChecked : s;
}

void ToggleNodeState(QStandardItem* Node, bool Toggle, int State)
{
    if (!Node) return;
    int state = State;
    // A partial node is not unchecked, so toggling it clears it. When `Toggle` is set, the `State`
    // argument is ignored.
    if (Toggle) state = GetNodeState(Node) == csUnchecked ? csChecked : csUnchecked;
    store(Node, state);
    setSubtree(Node, state);
    // Goes from the nearest parent upwards, since each level is worked out from the one just
    // updated. Children that agree give their common state; checked and unchecked give partial,
    // and a third child can't change that again.
    for (QStandardItem* parent = Node->parent(); parent; parent = parent->parent()) {
        int common = 0;
        for (int i = 0; i < parent->rowCount(); ++i) {
            const QStandardItem* child = parent->child(i);
            if (!child) continue;
            const int s = GetNodeState(child);
            if (common == 0)
                common = s;
            else if (common != s)
                common = csPartial;
        }
        if (common == 0) break;
        store(parent, common);
    }
}

void SetNodeState(QStandardItem* Node, int State)
{
    if (State < csUnchecked || State > csPartial) return;
    ToggleNodeState(Node, false, State);
}

// Counts in display order, each node before its children, including those in collapsed branches.
// With A holding B and C, followed by D, index 2 is C and 3 is D. Past the end it returns null.
QStandardItem* NodeAtAbsoluteIndex(const QStandardItemModel* Model, int Index)
{
    if (!Model || Index < 0) return nullptr;
    int remaining = Index;
    std::function<QStandardItem*(QStandardItem*)> walk = [&](QStandardItem* parent) -> QStandardItem* {
        for (int i = 0; i < parent->rowCount(); ++i) {
            QStandardItem* child = parent->child(i);
            if (!child) continue;
            if (remaining == 0) return child;
            --remaining;
            if (QStandardItem* found = walk(child)) return found;
        }
        return nullptr;
    };
    return walk(Model->invisibleRootItem());
}

bool IsStateChangeHit(const QRect& CheckRect, const QRect& TextRect, const QPoint& Point,
                      bool StateChangeOnText)
{
    // With no check box rectangle, a strip of 16 pixels left of the text stands in. For text from
    // 40 to 100 that is x from 24 to 39, or up to 100 when clicks on the text count. The gap
    // between box and text counts as a hit.
    const int left = CheckRect.isValid() ? CheckRect.left() : TextRect.left() - 16;
    const int right = StateChangeOnText ? TextRect.right() : TextRect.left() - 1;
    const int top = std::min(CheckRect.isValid() ? CheckRect.top() : TextRect.top(), TextRect.top());
    const int bottom =
        std::max(CheckRect.isValid() ? CheckRect.bottom() : TextRect.bottom(), TextRect.bottom());
    return Point.x() >= left && Point.x() <= right && Point.y() >= top && Point.y() <= bottom;
}

} // namespace checktree

TCheckTreeView::TCheckTreeView(QWidget* Parent) : QTreeView(Parent), m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

TCheckTreeView::~TCheckTreeView() = default;

QStandardItem* TCheckTreeView::AddNode(QStandardItem* Parent, const QString& Text)
{
    auto* node = new QStandardItem(Text);
    // Checkable for the look only: clicks are ours, Qt's automatic tri-state
    // would propagate by its own rules.
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    node->setData(csChecked, CheckTreeStateRole);
    node->setData(Qt::Checked, Qt::CheckStateRole);
    (Parent ? Parent : m_model->invisibleRootItem())->appendRow(node);
    return node;
}

// Deletes the items, so node pointers handed out by `AddNode` are no longer valid afterwards.
void TCheckTreeView::ClearNodes()
{
    m_model->clear();
}

// An index out of range gives a null node, which `ToggleNodeState` ignores, so the call then does
// nothing.
void TCheckTreeView::SetItemChecked(int Index, bool Checked)
{
    SetNodeState(checktree::NodeAtAbsoluteIndex(m_model, Index), Checked ? csChecked : csUnchecked);
}

QStandardItem* TCheckTreeView::Selected() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model->itemFromIndex(current) : nullptr;
}

void TCheckTreeView::userToggle(QStandardItem* Node)
{
    checktree::ToggleNodeState(Node, true);
    if (OnStateChangedByUser) OnStateChangedByUser(this, Node);
}

void TCheckTreeView::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Space && m_canChangeState) {
        if (QStandardItem* node = Selected()) userToggle(node);
    }
    QTreeView::keyPressEvent(Event);
}

void TCheckTreeView::mousePressEvent(QMouseEvent* Event)
{
    // Read before the base class moves the current item, so a click toggles only a node that was
    // already current. The first click on another node just selects it.
    QStandardItem* node = Selected();
    if (Event->button() == Qt::LeftButton && node && m_canChangeState) {
        const QModelIndex index = node->index();
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        option.index = index;
        // The flags make the style reserve room for the check box, so the rectangles match what is
        // painted.
        option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = node->text();
        const QRect check = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
        const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
        if (checktree::IsStateChangeHit(check, text, Event->position().toPoint(), m_stateChangeOnText))
            userToggle(node);
    }
    QTreeView::mousePressEvent(Event);
}

} // namespace library
