#pragma once

#include <QRect>
#include <QTreeView>

#include <functional>

class QStandardItem;
class QStandardItemModel;

// A tree of three-state check marks that propagate through the tree (the
// companies to back up). The states and their propagation live on the item
// model, so they work and are tested without a view.
namespace library
{

// A node's check state: 1 unchecked, 2 checked, 3 partly checked.
constexpr int csUnchecked = 1;
constexpr int csChecked = 2;
constexpr int csPartial = 3;

// The model role that holds the state; Qt::CheckStateRole mirrors it for
// painting (never Qt's own automatic tri-state).
constexpr int CheckTreeStateRole = Qt::UserRole + 0x3C7;

namespace checktree
{
int GetNodeState(const QStandardItem* Node);
// Toggle turns 1 into 2 and 2 or 3 into 1; without it the node takes State.
// Every descendant then takes the node's state and every ancestor the common
// state of its children, or 3 when they differ.
void ToggleNodeState(QStandardItem* Node, bool Toggle, int State = csChecked);
void SetNodeState(QStandardItem* Node, int State);
// The node at a position in the order the tree lists its nodes (parents
// before children); nullptr outside.
QStandardItem* NodeAtAbsoluteIndex(const QStandardItemModel* Model, int Index);
// Whether a press at X toggles: from the state image's left edge to the
// text's left edge, or to the text's right edge with StateChangeOnText.
bool IsStateChangeHit(const QRect& CheckRect, const QRect& TextRect, const QPoint& Point,
                      bool StateChangeOnText);
} // namespace checktree

class TCheckTreeView : public QTreeView
{
    Q_OBJECT
public:
    using TStateChangedEvent = std::function<void(TCheckTreeView* Sender, QStandardItem* Node)>;

    explicit TCheckTreeView(QWidget* Parent = nullptr);
    ~TCheckTreeView() override;

    QStandardItemModel* Items() const { return m_model; }
    // Adds a node (checked) under Parent, or at the top with nullptr.
    QStandardItem* AddNode(QStandardItem* Parent, const QString& Text);
    void ClearNodes();

    bool CanChangeState() const { return m_canChangeState; }
    void SetCanChangeState(bool Value) { m_canChangeState = Value; }
    bool StateChangeOnText() const { return m_stateChangeOnText; }
    void SetStateChangeOnText(bool Value) { m_stateChangeOnText = Value; }

    int GetNodeState(const QStandardItem* Node) const { return checktree::GetNodeState(Node); }
    void SetNodeState(QStandardItem* Node, int State) { checktree::SetNodeState(Node, State); }
    void SetItemChecked(int Index, bool Checked);
    QStandardItem* Selected() const;

    TStateChangedEvent OnStateChangedByUser;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    void userToggle(QStandardItem* Node);

    QStandardItemModel* m_model;
    bool m_canChangeState = true;
    bool m_stateChangeOnText = true;
};

} // namespace library
