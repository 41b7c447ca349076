#pragma once

// Output layer (namespace output): the tax-return program's controls unit.
// Not to be confused with library/TalvexControls.h, the common class
// library's controls of the same unit name; include either by its folder.

#include "platform/Exceptions.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTreeView>

#include <functional>
#include <vector>

// The tax-return program's list view: a report-style list whose items can be
// disabled (never current, clicks ignored) or inactive (grey), navigation
// that passes over disabled items, check-box clicks with events of their own,
// row moving with Ctrl+Up/Down and an owner-drawn row painter. The flags,
// navigation and row layout are plain code; the view only feeds them events.
namespace output
{

class ETalvexListViewError : public platform::Exception
{
public:
    ETalvexListViewError() : Exception(QStringLiteral("Nem létező elemre hivatkozás / hibás index")) {}
    const char* ClassName() const override { return "ETalvexListViewError"; }
};

// Per-item enabled and active flags, kept parallel to the items.
class TTalvexListViewFlags
{
public:
    int Count() const { return static_cast<int>(m_enabled.size()); }
    // A new item is enabled and active; later flags move one place on.
    void Insert(int Index);
    void Delete(int Index);
    void Clear();

    // Outside 0 .. Count-1 these raise ETalvexListViewError.
    bool ItemEnabled(int Index) const;
    void SetItemEnabled(int Index, bool Value);
    bool ItemActive(int Index) const;
    void SetItemActive(int Index, bool Value);
    bool AnyEnabled() const;

    // The navigation of the list. With no items they give From; with no
    // enabled item -1.
    int NextEnabledItem(int From, int Step) const;
    int PriorEnabledItem(int From, int Step) const;
    int FirstEnabledItem() const;
    int LastEnabledItem() const;

    enum class TNavigation
    {
        Up,
        Down,
        PageUp,
        PageDown,
        Home,
        End,
    };
    // Where a navigation key moves from Current (-1 for none).
    int NavigationTarget(TNavigation Key, int Current) const;

private:
    void checkIndex(int Index) const;
    bool enabledAt(int Index) const { return m_enabled[static_cast<size_t>(Index)]; }

    std::vector<bool> m_enabled;
    std::vector<bool> m_active;
};

// Where the texts of one drawn row go.
struct TTalvexListViewRowLayout
{
    struct TColumn
    {
        int X;
        int Width; // room for the text, 0 or less: nothing is drawn
    };
    static constexpr int CheckStripWidth = 20;
    // Texts start 2 pixels right of the text area, which starts 2 pixels
    // right of the check box (strip) when there are check boxes.
    static std::vector<TColumn> Columns(const std::vector<int>& ColumnWidths, int RowLeft, bool CheckBoxes);
    // The check box square of a row.
    static QRect CheckBox(const QRect& Row);
    // Text cut from its end until it and "..." fit into Width.
    static QString FitText(const QString& Text, int Width,
                           const std::function<int(const QString&)>& TextWidth);
};

struct TTalvexListItem
{
    QString Caption;
    QStringList SubItems;
    bool Checked = false;
    void* Data = nullptr;
};

// The items of a list view as a table model: column 0 carries the check
// state, inactive items the grey text colour, disabled items no enabled flag.
class TTalvexListViewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TTalvexListViewModel(QObject* Parent = nullptr);
    ~TTalvexListViewModel() override;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

    int AddColumn(const QString& Caption);
    QStringList ColumnCaptions() const { return m_columns; }
    void SetCheckBoxes(bool Value);

    int Count() const { return static_cast<int>(m_items.size()); }
    int Add(const TTalvexListItem& Item);
    void Insert(int Index, const TTalvexListItem& Item);
    void Delete(int Index);
    void Clear();
    void Move(int From, int To);
    const TTalvexListItem& Item(int Index) const;
    void SetItem(int Index, const TTalvexListItem& Item);
    void SetChecked(int Index, bool Value);

    TTalvexListViewFlags& Flags() { return m_flags; }
    const TTalvexListViewFlags& Flags() const { return m_flags; }
    void SetItemEnabled(int Index, bool Value);
    void SetItemActive(int Index, bool Value);

private:
    void checkIndex(int Index) const;

    std::vector<TTalvexListItem> m_items;
    QStringList m_columns;
    TTalvexListViewFlags m_flags;
    bool m_checkBoxes = false;
    bool m_deleting = false;
};

class TCustomTalvexListView : public QTreeView
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TCustomTalvexListView* Sender)>;
    using TCheckClickEvent = std::function<void(TCustomTalvexListView* Sender, int Item)>;
    using TMoveRowEvent = std::function<void(TCustomTalvexListView* Sender, int Index1, int Index2)>;
    using TDrawItemEvent = std::function<void(TCustomTalvexListView* Sender, QPainter* Canvas, int Item,
                                              const QRect& Rect, unsigned State)>;
    using TChangeEvent = std::function<void(TCustomTalvexListView* Sender, int Item)>;

    // Drawing states handed to the row painter.
    static constexpr unsigned odSelected = 1;
    static constexpr unsigned odFocused = 2;

    explicit TCustomTalvexListView(QWidget* Parent = nullptr);
    ~TCustomTalvexListView() override;

    TTalvexListViewModel* Items() const { return m_model; }
    int AddColumn(const QString& Caption, int Width);
    int AddItem(const QString& Caption, const QStringList& SubItems = {}, void* Data = nullptr);
    int ItemCount() const { return m_model->Count(); }
    bool ItemChecked(int Index) const { return m_model->Item(Index).Checked; }
    void SetItemChecked(int Index, bool Value) { m_model->SetChecked(Index, Value); }

    virtual bool ItemEnabled(int Index) const { return m_model->Flags().ItemEnabled(Index); }
    virtual void SetItemEnabled(int Index, bool Value) { m_model->SetItemEnabled(Index, Value); }
    virtual bool ItemActive(int Index) const { return m_model->Flags().ItemActive(Index); }
    virtual void SetItemActive(int Index, bool Value) { m_model->SetItemActive(Index, Value); }

    int NextEnabledItem(int From, int Step) const { return m_model->Flags().NextEnabledItem(From, Step); }
    int PriorEnabledItem(int From, int Step) const { return m_model->Flags().PriorEnabledItem(From, Step); }
    int FirstEnabledItem() const { return m_model->Flags().FirstEnabledItem(); }
    int LastEnabledItem() const { return m_model->Flags().LastEnabledItem(); }

    // -1: none selected.
    int ItemIndex() const;
    // Takes effect for an enabled item; -1 clears the selection; any other
    // index outside the items raises ETalvexListViewError.
    void SetItemIndex(int Value);

    bool CheckBoxes() const { return m_checkBoxes; }
    void SetCheckBoxes(bool Value);
    bool OwnerDraw() const { return m_ownerDraw; }
    void SetOwnerDraw(bool Value);
    bool CanResizeColumns() const { return m_canResizeColumns; }
    void SetCanResizeColumns(bool Value);
    bool CanMoveColumns() const { return m_canMoveColumns; }
    void SetCanMoveColumns(bool Value);

    // The row painter used for owner-drawn rows without OnDrawItem.
    virtual void DrawListItem(QPainter* Canvas, int Item, const QRect& Rect, unsigned State);
    // The check box of an item in view coordinates (empty without boxes).
    QRect CheckBoxRect(int Item) const;

    TCheckClickEvent OnCheckClick;
    TCheckClickEvent OnCheckDblClick;
    TNotifyEvent OnDblClickHeader;
    TMoveRowEvent OnMoveRow;
    TDrawItemEvent OnDrawItem;
    TChangeEvent OnChange;
    TNotifyEvent OnDblClick;

protected:
    void drawRow(QPainter* Painter, const QStyleOptionViewItem& Option,
                 const QModelIndex& Index) const override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    void navigate(TTalvexListViewFlags::TNavigation Key);
    void toggleCheck(int Item);
    void selectRow(int Row);

    TTalvexListViewModel* m_model;
    bool m_checkBoxes = false;
    bool m_ownerDraw = false;
    bool m_canResizeColumns = true;
    bool m_canMoveColumns = true;
};

class TTalvexListView : public TCustomTalvexListView
{
    Q_OBJECT
public:
    using TCustomTalvexListView::TCustomTalvexListView;
};

} // namespace output
