#pragma once

// Library layer (namespace library): the common class library's controls.
// Not to be confused with output/TalvexControls.h, the tax-return program's
// list view of the same unit name; include either by its folder.

#include <QListWidget>
#include <QRect>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QPainter;

// An owner-drawn list box with tab stops, tabulator lines, optional check
// frames and transparency (the list of database updates). The tab-stop table
// and the item layout are plain code; the widget paints what they decide.
namespace library
{

// Up to 255 tab stops in pixels from the item's left edge.
class TTabulatorList
{
public:
    static constexpr int MaxTabulators = 255;

    int Count() const { return m_count; }
    int Position(int Index) const { return m_positions.at(static_cast<size_t>(Index)); }
    // Raises EAbort "Maximum 255 tabulátort használhat!" when full.
    void Add(int Position);
    void Clear() { m_count = 0; }
    std::vector<int> Positions() const;

private:
    std::array<int, 256> m_positions{};
    int m_count = 0;
};

struct TTabbedSegment
{
    int X;
    QString Text;
};

// Splits a line at its tabs and places the pieces: the text starts at
// StartX; a tab moves on to the first stop (Origin + stop) right of the
// current position; past the last stop, or without stops, to the next
// multiple of DefaultTab from Origin. TextWidth measures a piece.
std::vector<TTabbedSegment> LayoutTabbedText(const QString& Text, const std::vector<int>& Stops, int Origin,
                                             int StartX, int DefaultTab,
                                             const std::function<int(const QString&)>& TextWidth);

// The geometry of one drawn item.
struct TTalvexListBoxItemLayout
{
    static int ItemHeight(bool CheckBoxes) { return CheckBoxes ? 20 : 16; }
    // The check frame: 1 to 14 pixels right of the item's left edge.
    static QRect CheckFrame(const QRect& Item)
    {
        return QRect(Item.left() + 1, Item.top(), 13, Item.height());
    }
    static int TextLeft(const QRect& Item, bool CheckBoxes) { return Item.left() + (CheckBoxes ? 26 : 2); }
    // The x of the tabulator line of a stop.
    static int TabulatorLineX(const QRect& Item, int Stop) { return Item.left() + Stop - 3; }
};

enum class TOwnerDrawState : unsigned
{
    odNone = 0,
    odSelected = 1,
    odFocused = 2,
    odDisabled = 4,
};

class TCustomTalvexListBox : public QListWidget
{
    Q_OBJECT
public:
    using TBeforeDrawItemEvent =
        std::function<void(TCustomTalvexListBox* Sender, int Index, QRect& Rect, QPainter* Canvas,
                           QString& Text, unsigned State, quint32& Flags)>;
    using TDrawItemEvent = std::function<void(TCustomTalvexListBox* Sender, int Index, const QRect& Rect,
                                              unsigned State, QPainter* Canvas)>;

    explicit TCustomTalvexListBox(QWidget* Parent = nullptr);
    ~TCustomTalvexListBox() override;

    bool CheckBoxes() const { return m_checkBoxes; }
    void SetCheckBoxes(bool Value);
    bool DrawTabulatorLines() const { return m_drawTabulatorLines; }
    void SetDrawTabulatorLines(bool Value);
    bool HorizontalScrollBarVisible() const { return m_horizontalScrollBarVisible; }
    void SetHorizontalScrollBarVisible(bool Value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool Value);
    int ItemHeight() const { return TTalvexListBoxItemLayout::ItemHeight(m_checkBoxes); }

    void AddTabulator(int Position)
    {
        m_tabs.Add(Position);
        viewport()->update();
    }
    void ClearTabulators()
    {
        m_tabs.Clear();
        viewport()->update();
    }
    const TTabulatorList& Tabulators() const { return m_tabs; }

    // The horizontal scroll extent: the widest item text plus the frame, or
    // 0 without the scroll bar.
    int HorizontalExtent() const { return m_horizontalExtent; }
    virtual void UpdateHorizontalExtent();

    // Draws one item as the list does when OnDrawItem is not assigned.
    void DrawItem(QPainter* Canvas, int Index, const QRect& Rect, unsigned State);

    TBeforeDrawItemEvent OnBeforeDrawItem;
    TDrawItemEvent OnDrawItem;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void rowsInserted(const QModelIndex& Parent, int Start, int End) override;
    void rowsAboutToBeRemoved(const QModelIndex& Parent, int Start, int End) override;
    void dataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                     const QList<int>& Roles = QList<int>()) override;
    void reset() override;

private:
    friend class TTalvexListBoxDelegate;
    void scheduleExtentUpdate();

    TTabulatorList m_tabs;
    bool m_checkBoxes = false;
    bool m_drawTabulatorLines = true;
    bool m_horizontalScrollBarVisible = false;
    bool m_transparent = false;
    int m_horizontalExtent = 0;
    bool m_extentPending = false;
};

class TTalvexListBox : public TCustomTalvexListBox
{
    Q_OBJECT
public:
    using TCustomTalvexListBox::TCustomTalvexListBox;
};

} // namespace library
