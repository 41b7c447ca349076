/*
 * Keeps a list of items whose rows can be switched off or greyed, exposes it to Qt as a table
 * model, and shows it in a tree view used as a flat list. Two parallel flag vectors sit beside the
 * items, so each insert, delete and move in the model changes both together. Keys and clicks
 * arrive at the view, which asks the flags for the next row to land on and then moves Qt's
 * selection; the selection model reports the new current row back through OnChange. Owner-drawn
 * rows bypass the Qt delegate and take their text positions from plain layout functions.
 */
#include "output/TalvexControls.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace output
{

// --- Flags and navigation ----------------------------------------------------------

void TTalvexListViewFlags::checkIndex(int Index) const
{
    if (Index < 0 || Index >= Count()) throw ETalvexListViewError();
}

// Accepts an out-of-range position by clamping it: with 3 items, -2 inserts at the front and 9
// appends. Delete and the accessors raise instead.
void TTalvexListViewFlags::Insert(int Index)
{
    const size_t at = static_cast<size_t>(std::clamp(Index, 0, Count()));
    // Both vectors must grow at the same place, because Count() looks at m_enabled alone and
    // m_active is indexed on the strength of it.
    m_enabled.insert(m_enabled.begin() + static_cast<std::ptrdiff_t>(at), true);
    m_active.insert(m_active.begin() + static_cast<std::ptrdiff_t>(at), true);
}

void TTalvexListViewFlags::Delete(int Index)
{
    // The check has to come first: erasing at an iterator outside the vector is undefined
    // behaviour.
    checkIndex(Index);
    m_enabled.erase(m_enabled.begin() + Index);
    m_active.erase(m_active.begin() + Index);
}

void TTalvexListViewFlags::Clear()
{
    m_enabled.clear();
    m_active.clear();
}

bool TTalvexListViewFlags::ItemEnabled(int Index) const
{
    checkIndex(Index);
    return m_enabled[static_cast<size_t>(Index)];
}

void TTalvexListViewFlags::SetItemEnabled(int Index, bool Value)
{
    checkIndex(Index);
    m_enabled[static_cast<size_t>(Index)] = Value;
}

bool TTalvexListViewFlags::ItemActive(int Index) const
{
    checkIndex(Index);
    return m_active[static_cast<size_t>(Index)];
}

void TTalvexListViewFlags::SetItemActive(int Index, bool Value)
{
    checkIndex(Index);
    m_active[static_cast<size_t>(Index)] = Value;
}

bool TTalvexListViewFlags::AnyEnabled() const
{
    return std::find(m_enabled.begin(), m_enabled.end(), true) != m_enabled.end();
}

// The two searches fall back on each other as the old control's did; with at
// least one enabled item the fall-backs always end, without one there is no
// answer to give.
int TTalvexListViewFlags::NextEnabledItem(int From, int Step) const
{
    // Scans towards the end from From + Step, so a From of -1 with Step 1 starts at item 0. The
    // order of the two early returns matters: an empty list answers From, a list with everything
    // disabled answers -1.
    if (Count() == 0) return From;
    if (!AnyEnabled()) return -1;
    const int last = Count() - 1;
    const int target = From + Step;
    // A step past the end lands on the last item or the nearest enabled one before it. With 4
    // items of which 0 and 1 are enabled, From 1 and Step 5 give target 6, item 3 is disabled, and
    // the backward search from 3 returns 1.
    if (target > last) return enabledAt(last) ? last : PriorEnabledItem(last, 1);
    for (int i = std::max(target, 0); i <= last; ++i)
        if (enabledAt(i)) return i;
    // Nothing is enabled from the target on, so an enabled From stays where it is. With 10 items
    // of which 2 and 4 are enabled, From 2 and Step 5 look at 7 to 9 and answer 2.
    if (From >= 0 && From <= last && enabledAt(From)) return From;
    return PriorEnabledItem(From, 1);
}

// Mirror image of NextEnabledItem, scanning towards item 0. With nothing selected (From -1) the
// target is negative, so Up and PageUp also land on the first enabled item.
int TTalvexListViewFlags::PriorEnabledItem(int From, int Step) const
{
    if (Count() == 0) return From;
    if (!AnyEnabled()) return -1;
    const int last = Count() - 1;
    const int target = From - Step;
    if (target < 0) return enabledAt(0) ? 0 : NextEnabledItem(0, 1);
    // The start is capped at the last item, so a From beyond the end cannot index outside the
    // flags.
    for (int i = std::min(target, last); i >= 0; --i)
        if (enabledAt(i)) return i;
    if (From >= 0 && From <= last && enabledAt(From)) return From;
    return NextEnabledItem(From, 1);
}

// Gives -1 for an empty list, unlike the two step searches, which hand back From. With items but
// none enabled the -1 comes from NextEnabledItem.
int TTalvexListViewFlags::FirstEnabledItem() const
{
    if (Count() == 0) return -1;
    return enabledAt(0) ? 0 : NextEnabledItem(0, 1);
}

int TTalvexListViewFlags::LastEnabledItem() const
{
    if (Count() == 0) return -1;
    const int last = Count() - 1;
    return enabledAt(last) ? last : PriorEnabledItem(last, 1);
}

// A page is a fixed step of 5 items, whatever the height of the view. The result can equal Current
// when there is nowhere to go, and is -1 when no item is enabled.
int TTalvexListViewFlags::NavigationTarget(TNavigation Key, int Current) const
{
    switch (Key) {
    case TNavigation::Up:
        return PriorEnabledItem(Current, 1);
    case TNavigation::Down:
        return NextEnabledItem(Current, 1);
    case TNavigation::PageUp:
        return PriorEnabledItem(Current, 5);
    case TNavigation::PageDown:
        return NextEnabledItem(Current, 5);
    case TNavigation::Home:
        return FirstEnabledItem();
    case TNavigation::End:
        return LastEnabledItem();
    }
    return Current;
}

// --- Row layout ------------------------------------------------------------------

std::vector<TTalvexListViewRowLayout::TColumn>
TTalvexListViewRowLayout::Columns(const std::vector<int>& ColumnWidths, int RowLeft, bool CheckBoxes)
{
    std::vector<TColumn> result;
    // The strip is 20 + 2 = 22 pixels with check boxes. It shifts the first column's text and is
    // taken out of x again after that column, so later columns start at the same place with or
    // without boxes.
    const int strip = CheckBoxes ? CheckStripWidth + 2 : 0;
    int x = RowLeft + strip + 2;
    for (size_t i = 0; i < ColumnWidths.size(); ++i) {
        const int width = ColumnWidths[i];
        // The first column's width counts from the row's left edge.
        const int room = i == 0 ? width - (x - RowLeft) : width;
        // With RowLeft 0, boxes on and widths 100 and 80, the first text starts at 24 with room
        // for 76, then x becomes 24 + 102 - 22 = 104 for the second. A first column narrower than
        // the strip gets a negative room, which the painter skips.
        result.push_back({x, width > 0 ? room : 0});
        if (width > 0) x += width + 2;
        if (i == 0) x -= strip;
    }
    return result;
}

QRect TTalvexListViewRowLayout::CheckBox(const QRect& Row)
{
    // A row 20 pixels high gets a 15 pixel square, from 5 to 19 across and 3 to 17 down. The row's
    // width plays no part, and a very low row yields an empty square, not a negative one.
    const int size = std::max(0, Row.height() - 5);
    return QRect(Row.left() + 5, Row.top() + 3, size, size);
}

QString TTalvexListViewRowLayout::FitText(const QString& Text, int Width,
                                          const std::function<int(const QString&)>& TextWidth)
{
    if (Text.isEmpty() || TextWidth(Text) <= Width) return Text;
    QString s = Text;
    // Removes one character at a time and measures again with the dots attached. At 10 pixels a
    // character, "Abcdefgh" in a width of 60 becomes "Abc...". If even the dots are too wide the
    // loop stops at the empty string and the dots are still returned.
    while (!s.isEmpty() && TextWidth(s + QStringLiteral("...")) > Width)
        s.chop(1);
    return s + QStringLiteral("...");
}

// --- Model -----------------------------------------------------------------------

TTalvexListViewModel::TTalvexListViewModel(QObject* Parent) : QAbstractTableModel(Parent) {}

TTalvexListViewModel::~TTalvexListViewModel() = default;

void TTalvexListViewModel::checkIndex(int Index) const
{
    if (Index < 0 || Index >= Count()) throw ETalvexListViewError();
}

// Valid parents have no children, which keeps the model flat: QTreeView would otherwise look for
// rows beneath each item.
int TTalvexListViewModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : Count();
}

int TTalvexListViewModel::columnCount(const QModelIndex& Parent) const
{
    // At least one column is reported, so captions show before AddColumn is called, and
    // columnCount() - 1 is a valid column in the dataChanged calls below.
    return Parent.isValid() ? 0 : std::max<int>(1, static_cast<int>(m_columns.size()));
}

QVariant TTalvexListViewModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= Count()) return {};
    const TTalvexListItem& item = m_items[static_cast<size_t>(Index.row())];
    switch (Role) {
    case Qt::DisplayRole:
        if (Index.column() == 0) return item.Caption;
        // Sub-item n belongs to column n + 1. An item may have fewer sub-items than there are
        // columns; the missing cells read as empty text.
        return Index.column() - 1 < item.SubItems.size() ? item.SubItems[Index.column() - 1] : QString();
    case Qt::CheckStateRole:
        if (Index.column() == 0 && m_checkBoxes) return item.Checked ? Qt::Checked : Qt::Unchecked;
        // An invalid variant, as opposed to Qt::Unchecked, tells the delegate to draw no check box
        // at all.
        return {};
    case Qt::ForegroundRole:
        if (!m_flags.ItemActive(Index.row())) return QColor(0x6D, 0x6D, 0x6D);
        return {};
    default:
        return {};
    }
}

QVariant TTalvexListViewModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section < m_columns.size())
        return m_columns[Section];
    return {};
}

Qt::ItemFlags TTalvexListViewModel::flags(const QModelIndex& Index) const
{
    // Rows without flags can be neither selected nor made current by Qt's own mouse and key
    // handling, which backs up the checks in the view.
    if (!Index.isValid() || Index.row() >= Count()) return Qt::NoItemFlags;
    // Check marks change through the view's own clicks only.
    return m_flags.ItemEnabled(Index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// The first caption leaves columnCount() at 1, so announcing an inserted column would be untrue
// and only the header text is reported as changed. The second caption raises the count from 1 to 2
// and is announced as an insertion at column 1.
int TTalvexListViewModel::AddColumn(const QString& Caption)
{
    const int col = static_cast<int>(m_columns.size());
    if (col == 0) {
        // The single implicit column becomes the first real one.
        m_columns << Caption;
        emit headerDataChanged(Qt::Horizontal, 0, 0);
        return 0;
    }
    beginInsertColumns(QModelIndex(), col, col);
    m_columns << Caption;
    endInsertColumns();
    return col;
}

void TTalvexListViewModel::SetCheckBoxes(bool Value)
{
    m_checkBoxes = Value;
    // An empty model has no valid index to report, hence the test. Column 0 is enough because the
    // check state lives there alone.
    if (Count() > 0) emit dataChanged(index(0, 0), index(Count() - 1, 0), {Qt::CheckStateRole});
}

int TTalvexListViewModel::Add(const TTalvexListItem& Item)
{
    Insert(Count(), Item);
    return Count() - 1;
}

void TTalvexListViewModel::Insert(int Index, const TTalvexListItem& Item)
{
    // Clamped here as well as in the flags, because beginInsertRows must be told the row that is
    // really used.
    const int at = std::clamp(Index, 0, Count());
    beginInsertRows(QModelIndex(), at, at);
    m_items.insert(m_items.begin() + at, Item);
    // Items and flags both change before endInsertRows, since views may query data() and flags()
    // for the new row as soon as that call signals them.
    m_flags.Insert(at);
    endInsertRows();
}

// Removing a row can shift the current index, which reaches OnChange while the removal is still
// running. A Delete called from such a handler is silently dropped by m_deleting, though a bad
// index still raises first.
void TTalvexListViewModel::Delete(int Index)
{
    checkIndex(Index);
    if (m_deleting) return;
    m_deleting = true;
    beginRemoveRows(QModelIndex(), Index, Index);
    m_items.erase(m_items.begin() + Index);
    m_flags.Delete(Index);
    endRemoveRows();
    m_deleting = false;
}

void TTalvexListViewModel::Clear()
{
    // A reset invalidates every index, so the selection does not survive Clear.
    beginResetModel();
    m_items.clear();
    m_flags.Clear();
    endResetModel();
}

// To is the position the item has afterwards: moving 1 to 3 in A B C D gives A C D B.
void TTalvexListViewModel::Move(int From, int To)
{
    checkIndex(From);
    checkIndex(To);
    if (From == To) return;
    // Flags travel with their item.
    const bool enabled = m_flags.ItemEnabled(From), active = m_flags.ItemActive(From);
    // Qt wants the row before which the item goes, counted before the move. Moving 1 to 3
    // therefore passes 4, while moving 3 to 1 passes 1. Equal positions were turned away above
    // because Qt refuses such a move.
    beginMoveRows(QModelIndex(), From, From, QModelIndex(), To > From ? To + 1 : To);
    TTalvexListItem item = m_items[static_cast<size_t>(From)];
    m_items.erase(m_items.begin() + From);
    m_items.insert(m_items.begin() + To, item);
    m_flags.Delete(From);
    // Insert always creates an enabled and active entry, so the two saved values have to be
    // written back after it.
    m_flags.Insert(To);
    m_flags.SetItemEnabled(To, enabled);
    m_flags.SetItemActive(To, active);
    endMoveRows();
}

const TTalvexListItem& TTalvexListViewModel::Item(int Index) const
{
    checkIndex(Index);
    return m_items[static_cast<size_t>(Index)];
}

// Replaces the whole item, check mark and Data included; the enabled and active flags belong to
// the row and stay as they are.
void TTalvexListViewModel::SetItem(int Index, const TTalvexListItem& Item)
{
    checkIndex(Index);
    m_items[static_cast<size_t>(Index)] = Item;
    emit dataChanged(index(Index, 0), index(Index, columnCount() - 1));
}

void TTalvexListViewModel::SetChecked(int Index, bool Value)
{
    checkIndex(Index);
    m_items[static_cast<size_t>(Index)].Checked = Value;
    emit dataChanged(index(Index, 0), index(Index, 0), {Qt::CheckStateRole});
}

void TTalvexListViewModel::SetItemEnabled(int Index, bool Value)
{
    // The flag setter does the range check and raises for a bad index before anything is
    // signalled.
    m_flags.SetItemEnabled(Index, Value);
    emit dataChanged(index(Index, 0), index(Index, columnCount() - 1));
}

void TTalvexListViewModel::SetItemActive(int Index, bool Value)
{
    m_flags.SetItemActive(Index, Value);
    emit dataChanged(index(Index, 0), index(Index, columnCount() - 1), {Qt::ForegroundRole});
}

// --- View ------------------------------------------------------------------------

TCustomTalvexListView::TCustomTalvexListView(QWidget* Parent)
    : QTreeView(Parent), m_model(new TTalvexListViewModel(this))
{
    // Must come before the connections below: setModel gives the view a new selection model, and a
    // connection to an earlier one would not follow the rows of this model.
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionDoubleClicked, this, [this](int) {
        if (OnDblClickHeader) OnDblClickHeader(this);
    });
    // OnChange follows the current row, not the selection, and receives -1 when there is no
    // current row any more.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& Current, const QModelIndex&) {
                if (OnChange) OnChange(this, Current.isValid() ? Current.row() : -1);
            });
}

TCustomTalvexListView::~TCustomTalvexListView() = default;

int TCustomTalvexListView::AddColumn(const QString& Caption, int Width)
{
    const int col = m_model->AddColumn(Caption);
    // The section exists only once the model has its column, so the width is set after the model
    // call.
    header()->resizeSection(col, Width);
    return col;
}

// Data is stored as a bare pointer that the item does not free; its lifetime is the caller's
// business. New items start unchecked.
int TCustomTalvexListView::AddItem(const QString& Caption, const QStringList& SubItems, void* Data)
{
    return m_model->Add(TTalvexListItem{Caption, SubItems, false, Data});
}

int TCustomTalvexListView::ItemIndex() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void TCustomTalvexListView::selectRow(int Row)
{
    if (Row < 0) {
        // Clearing the selection leaves the current index in place, so it is reset separately. In
        // this order an OnChange handler already sees ItemIndex() as -1.
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    selectionModel()->setCurrentIndex(m_model->index(Row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TCustomTalvexListView::SetItemIndex(int Value)
{
    if (Value == -1) {
        selectRow(-1);
        return;
    }
    // ItemEnabled is also the range check: -2 or Count() raises here, while a disabled item is
    // ignored and the old selection stays.
    if (!ItemEnabled(Value)) return;
    selectRow(Value);
}

void TCustomTalvexListView::SetCheckBoxes(bool Value)
{
    // The flag is held twice: the model's copy decides whether the delegate gets a check state,
    // the view's copy serves hit testing and the row painter.
    m_checkBoxes = Value;
    m_model->SetCheckBoxes(Value);
    viewport()->update();
}

void TCustomTalvexListView::SetOwnerDraw(bool Value)
{
    m_ownerDraw = Value;
    viewport()->update();
}

void TCustomTalvexListView::SetCanResizeColumns(bool Value)
{
    m_canResizeColumns = Value;
    header()->setSectionResizeMode(Value ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void TCustomTalvexListView::SetCanMoveColumns(bool Value)
{
    m_canMoveColumns = Value;
    header()->setSectionsMovable(Value);
}

// Clicks are tested against this rectangle, so it has to match what is painted: the layout's
// square for owner-drawn rows, the style's own indicator otherwise.
QRect TCustomTalvexListView::CheckBoxRect(int Item) const
{
    if (!m_checkBoxes || Item < 0 || Item >= m_model->Count()) return {};
    const QModelIndex index = m_model->index(Item, 0);
    const QRect cell = visualRect(index);
    if (m_ownerDraw) {
        const QRect row(cell.left(), cell.top(), TTalvexListViewRowLayout::CheckStripWidth, cell.height());
        return TTalvexListViewRowLayout::CheckBox(row);
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = cell;
    option.index = index;
    // The style reserves room for an indicator only when the option carries this feature.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void TCustomTalvexListView::drawRow(QPainter* Painter, const QStyleOptionViewItem& Option,
                                    const QModelIndex& Index) const
{
    if (!m_ownerDraw) {
        QTreeView::drawRow(Painter, Option, Index);
        return;
    }
    unsigned state = 0;
    if (selectionModel()->isRowSelected(Index.row(), QModelIndex())) state |= odSelected;
    if (currentIndex().row() == Index.row()) state |= odFocused;
    // Qt declares drawRow const, but the handler and DrawListItem take a non-const view. A handler
    // replaces DrawListItem entirely; a row both selected and current arrives with state 1 | 2 =
    // 3.
    auto* self = const_cast<TCustomTalvexListView*>(this);
    if (OnDrawItem)
        OnDrawItem(self, Painter, Index.row(), Option.rect, state);
    else
        self->DrawListItem(Painter, Index.row(), Option.rect, state);
}

void TCustomTalvexListView::DrawListItem(QPainter* Canvas, int Item, const QRect& Rect, unsigned State)
{
    if (Item < 0 || Item >= m_model->Count()) return;
    const TTalvexListItem& item = m_model->Item(Item);
    const bool enabled = ItemEnabled(Item);
    const bool selected = (State & odSelected) && enabled;
    Canvas->save();
    QRect textArea = Rect;
    if (m_checkBoxes) {
        const QRect strip(Rect.left(), Rect.top(), TTalvexListViewRowLayout::CheckStripWidth, Rect.height());
        // The strip keeps the base colour, so the selection bar begins to the right of the check
        // box.
        Canvas->fillRect(strip, palette().base());
        const QRect box = TTalvexListViewRowLayout::CheckBox(Rect);
        Canvas->setPen(QPen(Qt::black, 2));
        Canvas->setBrush(Qt::NoBrush);
        Canvas->drawRect(box);
        if (item.Checked) {
            QPainterPath tick;
            tick.moveTo(box.left() + box.width() * 0.2, box.top() + box.height() * 0.5);
            tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.75);
            tick.lineTo(box.left() + box.width() * 0.8, box.top() + box.height() * 0.25);
            Canvas->drawPath(tick);
        }
        textArea.setLeft(box.right() + 2);
    }

    QColor background = palette().color(QPalette::Base);
    QColor foreground = palette().color(QPalette::Text);
    if (selected) {
        if (hasFocus()) {
            background = palette().color(QPalette::Highlight);
            foreground = palette().color(QPalette::HighlightedText);
        } else {
            background = palette().color(QPalette::Inactive, QPalette::Mid);
        }
    }
    // Comes after the selection colours on purpose: an inactive item stays grey even while it is
    // highlighted.
    if (!ItemActive(Item)) foreground = palette().color(QPalette::Disabled, QPalette::Text);
    Canvas->fillRect(textArea, background);
    Canvas->setPen(foreground);

    std::vector<int> widths;
    // Widths are gathered in visual order, because the user can drag columns. The drawing loop
    // below maps each visual position back to its logical column to find the text.
    for (int c = 0; c < m_model->columnCount(); ++c)
        widths.push_back(header()->sectionSize(header()->logicalIndex(c)));
    const QFontMetrics metrics(font());
    const auto columns = TTalvexListViewRowLayout::Columns(widths, Rect.left(), m_checkBoxes);
    // Centres the text vertically. For a height of 20, ascent 12 and descent 4 the baseline is 14
    // below the top, or 16 with check boxes.
    const int baseline =
        Rect.top() + (m_checkBoxes ? 2 : 0) + (Rect.height() + metrics.ascent() - metrics.descent()) / 2;
    for (size_t c = 0; c < columns.size(); ++c) {
        const int logical = header()->logicalIndex(static_cast<int>(c));
        QString text = logical == 0
                           ? item.Caption
                           : (logical - 1 < item.SubItems.size() ? item.SubItems[logical - 1] : QString());
        if (text.isEmpty() || columns[c].Width <= 0) continue;
        text = TTalvexListViewRowLayout::FitText(
            text, columns[c].Width, [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
        Canvas->drawText(QPoint(columns[c].X, baseline), text);
    }
    if (hasFocus() && selected && (State & odFocused)) {
        QStyleOptionFocusRect focus;
        focus.rect = textArea;
        focus.palette = palette();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, Canvas, this);
    }
    Canvas->restore();
}

void TCustomTalvexListView::toggleCheck(int Item)
{
    // The new state is stored before the handler runs, so OnCheckClick reads the changed value.
    // SetItemChecked called directly does not raise the event.
    SetItemChecked(Item, !ItemChecked(Item));
    if (OnCheckClick) OnCheckClick(this, Item);
}

void TCustomTalvexListView::navigate(TTalvexListViewFlags::TNavigation Key)
{
    using N = TTalvexListViewFlags::TNavigation;
    const int count = m_model->Count();
    if (count == 0) return;
    const int before = ItemIndex();
    if (Key == N::Home) scrollTo(m_model->index(0, 0));
    if (Key == N::End) scrollTo(m_model->index(count - 1, 0));
    const int target = m_model->Flags().NavigationTarget(Key, before);
    // A target of -1 means no item is enabled; passing it on would clear the selection.
    if (target >= 0) SetItemIndex(target);
    const int after = ItemIndex();
    // The key moved nothing, so the list scrolls to its end in that direction, which reveals
    // disabled rows beyond the selection. The last scroll then brings the selected row back into
    // view if it was pushed out.
    if (after == before) {
        const bool upward = Key == N::Up || Key == N::PageUp || Key == N::Home;
        scrollTo(m_model->index(upward ? 0 : count - 1, 0));
    }
    if (after >= 0) scrollTo(m_model->index(after, 0));
}

void TCustomTalvexListView::keyPressEvent(QKeyEvent* Event)
{
    using N = TTalvexListViewFlags::TNavigation;
    // Other modifiers are masked out, so arrows on the numeric keypad, which Qt marks with a
    // keypad modifier, work like the ordinary ones.
    const Qt::KeyboardModifiers mods =
        Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods == Qt::ControlModifier && (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down)) {
        const int current = ItemIndex();
        const int target = current + (Event->key() == Qt::Key_Up ? -1 : 1);
        // The view moves nothing itself; the handler gets both positions and has to do the move.
        // With 3 items, Ctrl+Down on row 2 gives target 3, fails the test and goes to QTreeView.
        if (OnMoveRow && current >= 0 && target >= 0 && target < m_model->Count()) {
            OnMoveRow(this, current, target);
            Event->accept();
            return;
        }
        QTreeView::keyPressEvent(Event);
        return;
    }
    if (mods == Qt::NoModifier) {
        switch (Event->key()) {
        case Qt::Key_Space: {
            // Space acts on the current row, not on the selected one, and is accepted even when
            // there is nothing to toggle, so QTreeView does not act on it too.
            const int focused = currentIndex().isValid() ? currentIndex().row() : -1;
            if (focused >= 0 && ItemEnabled(focused)) toggleCheck(focused);
            Event->accept();
            return;
        }
        case Qt::Key_Up:
            navigate(N::Up);
            Event->accept();
            return;
        case Qt::Key_Down:
            navigate(N::Down);
            Event->accept();
            return;
        case Qt::Key_PageUp:
            navigate(N::PageUp);
            Event->accept();
            return;
        case Qt::Key_PageDown:
            navigate(N::PageDown);
            Event->accept();
            return;
        case Qt::Key_Home:
            navigate(N::Home);
            Event->accept();
            return;
        case Qt::Key_End:
            navigate(N::End);
            Event->accept();
            return;
        default:
            break;
        }
    }
    QTreeView::keyPressEvent(Event);
}

void TCustomTalvexListView::mousePressEvent(QMouseEvent* Event)
{
    const QModelIndex index = indexAt(Event->position().toPoint());
    if (Event->button() == Qt::LeftButton && index.isValid()) {
        // A left click on a disabled row is swallowed here, leaving the selection untouched.
        if (!ItemEnabled(index.row())) {
            Event->accept();
            return;
        }
        // A click in the box toggles the item without selecting its row, since the event never
        // reaches QTreeView.
        if (m_checkBoxes && CheckBoxRect(index.row()).contains(Event->position().toPoint())) {
            toggleCheck(index.row());
            Event->accept();
            return;
        }
    }
    QTreeView::mousePressEvent(Event);
}

void TCustomTalvexListView::mouseDoubleClickEvent(QMouseEvent* Event)
{
    const QModelIndex index = indexAt(Event->position().toPoint());
    if (index.isValid()) {
        if (!ItemEnabled(index.row())) {
            Event->accept();
            return;
        }
        // Qt delivers a press before the double click, so the box has already been toggled once by
        // then; this second click only raises OnCheckDblClick.
        if (m_checkBoxes && CheckBoxRect(index.row()).contains(Event->position().toPoint())) {
            if (OnCheckDblClick) OnCheckDblClick(this, index.row());
            Event->accept();
            return;
        }
    }
    QTreeView::mouseDoubleClickEvent(Event);
    // Also reached for a double click on the empty area below the rows, so a handler cannot assume
    // that an item was hit.
    if (OnDblClick) OnDblClick(this);
}

} // namespace output
