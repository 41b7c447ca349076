/*
 * Grid widget whose cells carry a type, value, colours and edit rules. Cells live in the model,
 * and the sheet, its delegate and the optional frozen-column overlay read them there. Typed text
 * goes from the in-place editor through the delegate's setModelData to SetEditText, which converts
 * it by cell type, writes it to the bound variable, stores it with SetCell and leads to
 * OnCellValidate. Keyboard, mouse and FocusCell moves first pass SelectCell, which commits an open
 * editor and may refuse the move. Painting runs from the delegate to DrawCell, and change signals
 * are gathered until control returns to the event loop.
 */
#include "output/SpreadSheet.h"

#include "output/MaskEdit.h"

#include "platform/EditMask.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>
#include <limits>

namespace output
{

namespace
{

// Number and date formats in GetDisplayText use these settings, while typed numbers are parsed by
// TextToFloat with invariant settings after it has turned commas into points.
const platform::TFormatSettings& hu()
{
    return platform::HungarianFormatSettings();
}

// The in-place editor: a cell with an edit mask is typed through the mask.
class TSheetInplaceEdit : public TMaskEdit
{
public:
    TSheetInplaceEdit(const QString& Mask, QWidget* parent) : TMaskEdit(Mask, parent) { setFrame(false); }

    // Loading records the text as already committed, so an editor that is opened and closed
    // without typing compares equal in setModelData and leaves the cell alone.
    void SetValue(const QString& Value)
    {
        m_committed = Value;
        TMaskEdit::SetValue(Value);
    }
    // The value last handed to the cell (or loaded from it).
    QString m_committed;
};

Qt::Alignment horizontalFlag(TAlignment a)
{
    switch (a) {
    case library::taRightJustify:
        return Qt::AlignRight;
    case library::taCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

Qt::Alignment verticalFlag(THAlignment a)
{
    switch (a) {
    case halTop:
        return Qt::AlignTop;
    case halBottom:
        return Qt::AlignBottom;
    default:
        return Qt::AlignVCenter;
    }
}

QColor colorOf(platform::TColor c)
{
    return platform::ToQColor(c);
}

// A decimal digit run of any length as a number; false beyond 32 bits.
bool digitsToInt(const QString& Digits, qint64& Value)
{
    // Ten digits still allows values such as 9999999999, which do not fit 32 bits, so callers
    // check the upper range themselves before narrowing. The length limit also means toLongLong
    // cannot overflow here.
    if (Digits.isEmpty() || Digits.size() > 10) return false;
    bool ok = false;
    Value = Digits.toLongLong(&ok);
    return ok;
}

} // namespace

// --- TSheetValuePointer ------------------------------------------------

template <class T> TSheetValuePointer::TSheetValuePointer(T* Target) : m_target(Target)
{
    // A null target is stored as monostate instead of a typed null pointer, and m_type is left at
    // its initial value, so there is nothing for Write to dereference.
    if (!Target) {
        m_target = std::monostate();
        return;
    }
    // The C++ type of the target picks the cell type that Write will accept. A qint64 means a
    // currency amount in ten-thousandths, not a plain integer, so 12.5 is held as 125000.
    if constexpr (std::is_same_v<T, QString>)
        m_type = sctString;
    else if constexpr (std::is_same_v<T, quint8>)
        m_type = sctByte;
    else if constexpr (std::is_same_v<T, qint32>)
        m_type = sctInteger;
    else if constexpr (std::is_same_v<T, bool>)
        m_type = sctBoolean;
    else if constexpr (std::is_same_v<T, float>)
        m_type = sctSingle;
    else if constexpr (std::is_same_v<T, qint64>)
        m_type = sctCurrency;
    else
        m_type = sctDouble;
}

TSheetValuePointer TSheetValuePointer::String(QString* Target)
{
    return TSheetValuePointer(Target);
}

TSheetValuePointer TSheetValuePointer::Byte(quint8* Target)
{
    return TSheetValuePointer(Target);
}

TSheetValuePointer TSheetValuePointer::Integer(qint32* Target)
{
    return TSheetValuePointer(Target);
}

TSheetValuePointer TSheetValuePointer::Boolean(bool* Target)
{
    return TSheetValuePointer(Target);
}

TSheetValuePointer TSheetValuePointer::Single(float* Target)
{
    return TSheetValuePointer(Target);
}

TSheetValuePointer TSheetValuePointer::Currency(qint64* Target)
{
    return TSheetValuePointer(Target);
}

TSheetValuePointer TSheetValuePointer::Date(platform::TDateTime* Target)
{
    // A date target is held as a double pointer, so the constructor marks it sctDouble. Overriding
    // the type afterwards makes Write accept sctDate cells and convert with ToDate; without it a
    // date cell would be ignored as a type mismatch.
    TSheetValuePointer p(Target);
    if (Target) p.m_type = sctDate;
    return p;
}

TSheetValuePointer TSheetValuePointer::Double(double* Target)
{
    return TSheetValuePointer(Target);
}

// Copies a cell value into the bound variable. A null pointer or a cell type other than the one
// bound is silently ignored, which keeps std::get on the alternative that matches m_type. The
// target is not owned, so it has to outlive the cells that hold this pointer.
void TSheetValuePointer::Write(quint8 CellType, const platform::Variant& Value) const
{
    if (IsNull() || CellType != m_type) return;
    switch (m_type) {
    case sctString:
        *std::get<QString*>(m_target) = platform::VarToStr(Value);
        break;
    case sctByte:
        *std::get<quint8*>(m_target) = quint8(Value.ToInteger());
        break;
    case sctInteger:
        *std::get<qint32*>(m_target) = Value.ToInteger();
        break;
    case sctDate:
        *std::get<double*>(m_target) = Value.ToDate();
        break;
    case sctBoolean:
        *std::get<bool*>(m_target) = Value.ToBoolean();
        break;
    case sctSingle:
        *std::get<float*>(m_target) = float(Value.ToDouble());
        break;
    case sctDouble:
        *std::get<double*>(m_target) = Value.ToDouble();
        break;
    case sctCurrency:
        *std::get<qint64*>(m_target) = Value.ToCurrencyScaled();
        break;
    default:
        break;
    }
}

// --- TSpreadSheetModel -------------------------------------------------

TSpreadSheetModel::TSpreadSheetModel(TSpreadSheet& Sheet) : QAbstractTableModel(&Sheet), m_sheet(Sheet) {}

// A valid parent means a cell, and cells have no children in a table model, hence the zero.
int TSpreadSheetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TSpreadSheetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

QVariant TSpreadSheetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid)) return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return m_sheet.GetDisplayText(index.column(), index.row());
    case Qt::EditRole:
        return m_sheet.GetEditText(index.column(), index.row());
    case Qt::TextAlignmentRole: {
        const TSheetCell& c = cell(index.column(), index.row());
        return int(horizontalFlag(c.Alignment) | verticalFlag(c.VerticalAlignment));
    }
    default:
        return QVariant();
    }
}

bool TSpreadSheetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    // The result says that the text was handed over, not that it was kept: SetEditText may replace
    // unusable input with zero or a fallback date, and it drops text typed into a time cell.
    m_sheet.SetEditText(index.column(), index.row(), value.toString());
    return true;
}

// Editing needs two permissions at once: the cell's own Editable flag and goEditing or
// goAlwaysShowEditor in the sheet's options. Fixed cells get neither enabled nor selectable, just
// like cells with Selectable off.
Qt::ItemFlags TSpreadSheetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
    const int col = index.column();
    const int row = index.row();
    if (m_sheet.isFixed(col, row)) return Qt::ItemNeverHasChildren;
    const TSheetCell& c = cell(col, row);
    // A cell that may not become current is disabled, so the view's keyboard
    // moves pass over it.
    if (!c.Selectable) return Qt::ItemNeverHasChildren;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (c.Editable && (m_sheet.Options() & (goEditing | goAlwaysShowEditor))) f |= Qt::ItemIsEditable;
    return f;
}

// Changes the grid size while keeping the cells that remain; negative sizes count as zero. Columns
// go first because new rows are built with m_cols cells, so the reverse order would need them
// widened again. Growing from 2x2 to 3 columns and 4 rows widens the two old rows to 3 cells, then
// adds two rows of 3.
void TSpreadSheetModel::resize(int Cols, int Rows, const TSheetCell& Default)
{
    Cols = std::max(Cols, 0);
    Rows = std::max(Rows, 0);
    ++m_layoutRevision;
    ++m_cellRevision;
    if (Cols != m_cols) {
        if (Cols > m_cols) {
            beginInsertColumns(QModelIndex(), m_cols, Cols - 1);
            for (auto& row : m_rows)
                row->resize(size_t(Cols), Default);
            // The count has to be updated before endInsertColumns, since views ask columnCount as
            // soon as that signal arrives.
            m_cols = Cols;
            endInsertColumns();
        } else {
            beginRemoveColumns(QModelIndex(), Cols, m_cols - 1);
            for (auto& row : m_rows)
                row->resize(size_t(Cols));
            m_cols = Cols;
            endRemoveColumns();
        }
    }
    const int oldRows = int(m_rows.size());
    if (Rows > oldRows) {
        beginInsertRows(QModelIndex(), oldRows, Rows - 1);
        m_rows.reserve(size_t(Rows));
        for (int r = oldRows; r < Rows; ++r)
            m_rows.push_back(std::make_unique<TRow>(size_t(m_cols), Default));
        endInsertRows();
    } else if (Rows < oldRows) {
        beginRemoveRows(QModelIndex(), Rows, oldRows - 1);
        m_rows.resize(size_t(Rows));
        endRemoveRows();
    }
}

// An index outside the grid is clamped: with five rows, -1 inserts at the top and 99 appends as
// row 5. Rows are held by pointer, so the rows below shift without their cells being copied.
void TSpreadSheetModel::insertRow(int Index, const TSheetCell& Default)
{
    const int at = std::clamp(Index, 0, int(m_rows.size()));
    ++m_layoutRevision;
    ++m_cellRevision;
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(m_rows.begin() + at, std::make_unique<TRow>(size_t(m_cols), Default));
    endInsertRows();
}

// Collects changes into one bounding rectangle and queues a single flush for the first of them.
// Changing column 1, row 2 and then column 4, row 0 reports columns 1 to 4 and rows 0 to 2,
// including untouched cells in between. Filling a large grid cell by cell thus causes one repaint
// signal instead of thousands.
void TSpreadSheetModel::cellChanged(int ACol, int ARow)
{
    ++m_cellRevision;
    if (m_changePending) {
        m_changeLeft = std::min(m_changeLeft, ACol);
        m_changeRight = std::max(m_changeRight, ACol);
        m_changeTop = std::min(m_changeTop, ARow);
        m_changeBottom = std::max(m_changeBottom, ARow);
        return;
    }
    m_changePending = true;
    m_changeLeft = m_changeRight = ACol;
    m_changeTop = m_changeBottom = ARow;
    QMetaObject::invokeMethod(this, &TSpreadSheetModel::flushChanges, Qt::QueuedConnection);
}

// Runs from the event loop, by which time the grid may have shrunk. The rectangle is cut to the
// present size, and nothing is emitted if no part of it is left. The pending flag is cleared
// first, so a change made by a receiver of the signal queues a new flush.
void TSpreadSheetModel::flushChanges()
{
    if (!m_changePending) return;
    m_changePending = false;
    // Rows or columns may have gone since.
    const int right = std::min(m_changeRight, m_cols - 1);
    const int bottom = std::min(m_changeBottom, int(m_rows.size()) - 1);
    if (m_changeLeft > right || m_changeTop > bottom) return;
    emit dataChanged(index(m_changeTop, m_changeLeft), index(bottom, right));
}

// --- TSpreadSheetDelegate ----------------------------------------------

TSpreadSheetDelegate::TSpreadSheetDelegate(TSpreadSheet& Sheet) : QStyledItemDelegate(&Sheet), m_sheet(Sheet) {}

// Translates the view's state into grid flags for DrawCell. Fixed cells get gdFixed alone, so they
// are not painted as selected even when the selection covers them. The painter is saved around
// DrawCell because an OnDrawCell handler may change its pen, font or clipping.
void TSpreadSheetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const int col = index.column();
    const int row = index.row();
    TGridDrawState state = 0;
    const bool current = m_sheet.currentIndex() == index;
    if (m_sheet.isFixed(col, row))
        state |= gdFixed;
    else {
        if (option.state & QStyle::State_Selected) state |= gdSelected;
        if (current) {
            state |= gdFocused;
            // Without goDrawFocusSelected the current cell is not shown selected.
            if (!(m_sheet.Options() & goDrawFocusSelected)) state &= ~gdSelected;
        }
    }
    painter->save();
    m_sheet.DrawCell(*painter, col, row, option.rect, state);
    painter->restore();
    // A focused current cell that is not painted as selected gets a dotted frame, otherwise the
    // user could not see where the keyboard is.
    if (current && !(state & gdSelected) && m_sheet.hasFocus()) {
        QPen pen(Qt::DotLine);
        pen.setColor(colorOf(platform::clWindowText));
        painter->save();
        painter->setPen(pen);
        // A one-pixel pen draws the right and bottom edges of a rectangle one pixel beyond its
        // width and height, so the frame is pulled in to stay inside the cell.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

QWidget* TSpreadSheetDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const
{
    // The mask is read once, when the editor opens; changing the cell's EditMask later does not
    // reach an editor already on screen. The parent widget owns the editor.
    auto* editor = new TSheetInplaceEdit(m_sheet.GetEditMask(index.column(), index.row()), parent);
    editor->setFont(m_sheet.font());
    return editor;
}

void TSpreadSheetDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    static_cast<TSheetInplaceEdit*>(editor)->SetValue(m_sheet.GetEditText(index.column(), index.row()));
}

void TSpreadSheetDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    auto* edit = static_cast<TSheetInplaceEdit*>(editor);
    const QString value = edit->Value();
    // The editor hands over each changed text once (leaving the cell commits
    // it before the view's own commit would repeat it).
    if (value == edit->m_committed) return;
    // Recorded before SetEditText runs, so a second commit of the same text stops at the test
    // above. A repeat would set Modified again and lead to a second validation when the editor
    // closes.
    edit->m_committed = value;
    m_sheet.SetEditText(index.column(), index.row(), value);
}

// --- TSpreadSheet ------------------------------------------------------

TSpreadSheet::TSpreadSheet(QWidget* parent)
    : QTableView(parent), m_model(new TSpreadSheetModel(*this)), m_delegate(new TSpreadSheetDelegate(*this))
{
    // The model and delegate were created with the sheet as their QObject parent, so they are
    // deleted with it and need no code in the destructor.
    setModel(m_model);
    setItemDelegate(m_delegate);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // A minimum of zero lets callers set very narrow or zero-width columns and rows; the header's
    // style-dependent minimum would otherwise enlarge them.
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultSectionSize(m_defaultColWidth);
    verticalHeader()->setDefaultSectionSize(m_defaultRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Options are set before the first resize because DefaultCell derives the Editable flag of new
    // cells from them. With these options the initial 5 by 5 cells start out not editable.
    m_options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goDrawFocusSelected;
    applyOptions();
    SetColCount(5);
    SetRowCount(5);
}

TSpreadSheet::~TSpreadSheet() = default;

// Maps the option bits onto the view's own settings. Either line option switches on the whole
// grid, as QTableView draws both directions or none. Existing cells are not touched here: their
// Editable flag dates from when they were created, so turning on goEditing later does not by
// itself open them for typing.
void TSpreadSheet::applyOptions()
{
    setShowGrid(m_options & (goVertLine | goHorzLine));
    setSelectionBehavior((m_options & goRowSelect) ? SelectRows : SelectItems);
    setSelectionMode((m_options & goRangeSelect) ? ContiguousSelection : SingleSelection);
    setTabKeyNavigation(m_options & goTabs);
    EditTriggers triggers = NoEditTriggers;
    if (m_options & (goEditing | goAlwaysShowEditor)) triggers = DoubleClicked | AnyKeyPressed | EditKeyPressed;
    // With CurrentChanged among the triggers, moving to an editable cell opens its editor at once.
    if (m_options & goAlwaysShowEditor) triggers |= CurrentChanged | SelectedClicked;
    setEditTriggers(triggers);
    horizontalHeader()->setSectionResizeMode((m_options & goColSizing) ? QHeaderView::Interactive
                                                                       : QHeaderView::Fixed);
    viewport()->update();
}

void TSpreadSheet::SetColCount(int Value)
{
    if (Value == ColCount()) return;
    // A failure while filling leaves the grid as far as it got.
    try {
        m_model->resize(Value, RowCount(), DefaultCell());
    } catch (...) {
    }
}

void TSpreadSheet::SetRowCount(int Value)
{
    if (Value == RowCount()) return;
    try {
        m_model->resize(ColCount(), Value, DefaultCell());
    } catch (...) {
    }
}

void TSpreadSheet::SetFixedCols(int Value)
{
    m_fixedCols = std::max(Value, 0);
    updateFrozen();
    viewport()->update();
}

// Sums the widths of the fixed columns, stopping at the last existing column, since m_fixedCols
// may be larger than ColCount.
int TSpreadSheet::frozenWidth() const
{
    int width = 0;
    for (int c = 0; c < m_fixedCols && c < ColCount(); ++c)
        width += columnWidth(c);
    return width;
}

// Keeps the fixed columns in place with a second table view laid over the left edge of the grid.
// It is created on first need, hidden when no longer wanted, and brought back in line with column
// widths, row heights, size and scroll position on each call. The signal connections sit in the
// creation branch so that repeated calls do not add duplicates.
void TSpreadSheet::updateFrozen()
{
    // Only a grid that scrolls sideways needs its fixed columns kept.
    const bool wanted = m_fixedCols > 0 && (m_scrollBars == ssHorizontal || m_scrollBars == ssBoth);
    if (!wanted) {
        if (m_frozen) m_frozen->hide();
        return;
    }
    if (!m_frozen) {
        m_frozen = new QTableView(this);
        m_frozen->setObjectName(objectName() + QStringLiteral("Fixed"));
        m_frozen->setModel(m_model);
        // Its own painter: the grid's in-place editor belongs to the grid.
        m_frozen->setItemDelegate(new TSpreadSheetDelegate(*this));
        // Sharing the selection model makes both views agree on the current cell and selection. It
        // has to follow setModel, which installs a selection model of its own.
        m_frozen->setSelectionModel(selectionModel());
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->setEditTriggers(NoEditTriggers);
        // Clicks on the overlay pass through to the grid beneath, so mousePressEvent and
        // SelectCell see them as ordinary clicks.
        m_frozen->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_frozen->horizontalHeader()->hide();
        m_frozen->verticalHeader()->hide();
        m_frozen->verticalHeader()->setMinimumSectionSize(0);
        m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setFrameShape(QFrame::NoFrame);
        m_frozen->setWordWrap(false);
        // The overlay is a sibling of the viewport, not its child, so it does not move when the
        // viewport's content scrolls, but it has to be stacked above it to be seen.
        viewport()->stackUnder(m_frozen);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { updateFrozen(); });
        connect(m_model, &QAbstractItemModel::modelReset, this, [this] { updateFrozen(); });
        connect(m_model, &QAbstractItemModel::columnsInserted, this, [this] { updateFrozen(); });
        connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { updateFrozen(); });
        // scrollTo corrects the scroll bar by a distance in pixels, which is only right when the
        // bar counts pixels rather than columns.
        setHorizontalScrollMode(ScrollPerPixel);
    }
    m_frozen->setShowGrid(showGrid());
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    for (int c = 0; c < ColCount(); ++c) {
        m_frozen->setColumnHidden(c, c >= m_fixedCols);
        if (c < m_fixedCols) m_frozen->setColumnWidth(c, columnWidth(c));
    }
    // Heights are compared first because setting one makes the overlay lay itself out again, which
    // would be costly for many unchanged rows.
    for (int r = 0; r < RowCount(); ++r)
        if (m_frozen->rowHeight(r) != rowHeight(r)) m_frozen->setRowHeight(r, rowHeight(r));
    m_frozen->setGeometry(viewport()->x(), viewport()->y(), frozenWidth(), viewport()->height());
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_frozen->show();
}

// The base class does not know that the overlay covers the left part of the viewport, so a cell it
// regards as visible may be hidden underneath. The sideways position is corrected after its own
// scrolling.
void TSpreadSheet::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!m_frozen || !m_frozen->isVisible() || !index.isValid()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    const int across = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    // A fixed column is already on show in the overlay, so the sideways position is put back; only
    // the vertical part of the scroll is kept.
    if (index.column() < m_fixedCols) {
        horizontalScrollBar()->setValue(across);
        return;
    }
    // With a frozen width of 100 and a cell starting at 60, the bar moves back by 40 and the cell
    // then starts at 100, just beside the overlay.
    const int left = visualRect(index).left();
    if (left < frozenWidth()) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - frozenWidth());
}

void TSpreadSheet::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // The overlay is placed by hand, so it has to follow the viewport's new size.
    if (m_frozen) updateFrozen();
}

void TSpreadSheet::SetFixedRows(int Value)
{
    m_fixedRows = std::max(Value, 0);
    viewport()->update();
}

void TSpreadSheet::SetOptions(TGridOptions Value)
{
    m_options = Value;
    applyOptions();
}

void TSpreadSheet::SetDefaultColWidth(int Value)
{
    m_defaultColWidth = Value;
    horizontalHeader()->setDefaultSectionSize(Value);
}

void TSpreadSheet::SetDefaultRowHeight(int Value)
{
    m_defaultRowHeight = Value;
    verticalHeader()->setDefaultSectionSize(Value);
}

int TSpreadSheet::ColWidths(int ACol) const
{
    return columnWidth(ACol);
}

void TSpreadSheet::SetColWidths(int ACol, int Value)
{
    setColumnWidth(ACol, Value);
}

int TSpreadSheet::RowHeights(int ARow) const
{
    return rowHeight(ARow);
}

void TSpreadSheet::SetRowHeights(int ARow, int Value)
{
    setRowHeight(ARow, Value);
    // Only column resizing is connected to updateFrozen, so a new row height is passed to the
    // overlay here; otherwise its rows would drift out of line with the grid's.
    if (m_frozen) m_frozen->setRowHeight(ARow, Value);
}

void TSpreadSheet::SetColor(platform::TColor Value)
{
    m_color = Value;
    viewport()->update();
}

void TSpreadSheet::SetFixedColor(platform::TColor Value)
{
    m_fixedColor = Value;
    viewport()->update();
}

void TSpreadSheet::SetFontColor(platform::TColor Value)
{
    m_fontColor = Value;
    viewport()->update();
}

void TSpreadSheet::SetScrollBars(TScrollStyle Value)
{
    m_scrollBars = Value;
    setHorizontalScrollBarPolicy((Value == ssHorizontal || Value == ssBoth) ? Qt::ScrollBarAsNeeded
                                                                            : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy((Value == ssVertical || Value == ssBoth) ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
    // Whether the overlay is wanted depends on sideways scrolling being allowed, so it may have to
    // appear or vanish now.
    updateFrozen();
}

void TSpreadSheet::SetPopupMenu(QMenu* Value)
{
    m_popupMenu = Value;
}

// With no current cell, Col and Row answer with the first position past the fixed ones. In a grid
// without such a cell that position lies outside, so callers test it with inside before use.
int TSpreadSheet::Col() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : m_fixedCols;
}

int TSpreadSheet::Row() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : m_fixedRows;
}

void TSpreadSheet::SetCol(int Value)
{
    FocusCell(Value, Row());
}

void TSpreadSheet::SetRow(int Value)
{
    FocusCell(Col(), Value);
}

// Moves the current cell from code under the same rules as a user's move, through SelectCell.
// Asking for the cell that is already current succeeds without calling OnSelectCell again or
// committing the editor.
bool TSpreadSheet::FocusCell(int ACol, int ARow)
{
    if (!inside(ACol, ARow) || isFixed(ACol, ARow)) return false;
    const QModelIndex target = m_model->index(ARow, ACol);
    if (target == currentIndex()) return true;
    if (!SelectCell(ACol, ARow)) return false;
    setCurrentIndex(target);
    return true;
}

// Returns the bounding rectangle of the selected cells, or the current cell when nothing is
// selected. For a selection that is not one block, the rectangle also covers cells that are not
// selected.
TGridRect TSpreadSheet::Selection() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return {Col(), Row(), Col(), Row()};
    TGridRect r{selected.first().column(), selected.first().row(), selected.first().column(),
                selected.first().row()};
    for (const QModelIndex& i : selected) {
        r.Left = std::min(r.Left, i.column());
        r.Right = std::max(r.Right, i.column());
        r.Top = std::min(r.Top, i.row());
        r.Bottom = std::max(r.Bottom, i.row());
    }
    return r;
}

// Goes straight to the selection model, so SelectCell is not asked: OnSelectCell does not run
// here, and fixed or unselectable cells are accepted.
void TSpreadSheet::SetSelection(const TGridRect& Value)
{
    SetGridSelection(this, Value.Left, Value.Top, Value.Right, Value.Bottom);
}

bool TSpreadSheet::EditorMode() const
{
    return m_editCol >= 0;
}

// Opening does nothing when CanEditShow refuses, so EditorMode may still be false afterwards.
// Closing commits first and closes second, because the text is lost once the editor is gone;
// closeEditor then runs the validation.
void TSpreadSheet::SetEditorMode(bool Value)
{
    if (Value == EditorMode()) return;
    if (Value) {
        if (CanEditShow()) edit(currentIndex());
    } else if (QWidget* editor = indexWidget(m_model->index(m_editRow, m_editCol))) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Coordinates are relative to the viewport. A point beyond the last row or column gives -1 for
// both results.
void TSpreadSheet::MouseToCell(int X, int Y, int& ACol, int& ARow) const
{
    const QModelIndex i = indexAt(QPoint(X, Y));
    ACol = i.isValid() ? i.column() : -1;
    ARow = i.isValid() ? i.row() : -1;
}

QRect TSpreadSheet::CellRect(int ACol, int ARow) const
{
    if (!inside(ACol, ARow)) return QRect();
    return visualRect(m_model->index(ARow, ACol));
}

// Returns a copy, so a change reaches the grid only through SetCell. A position outside the grid
// gives a default cell rather than an error.
TSheetCell TSpreadSheet::GetCell(int ACol, int ARow) const
{
    if (!inside(ACol, ARow)) return DefaultCell();
    return m_model->cell(ACol, ARow);
}

void TSpreadSheet::SetCell(int ACol, int ARow, const TSheetCell& Cell)
{
    if (!inside(ACol, ARow)) return;
    TSheetCell& stored = m_model->cell(ACol, ARow);
    // The layout revision counts changes of shape and of field codes, the cell revision counts
    // changes of content. The comparison has to be made before the stored cell is overwritten.
    if (stored.FieldCode != Cell.FieldCode) ++m_model->m_layoutRevision;
    stored = Cell;
    if (stored.FieldCode.size() > SheetFieldCodeLength) stored.FieldCode.truncate(SheetFieldCodeLength);
    m_model->cellChanged(ACol, ARow);
}

// Builds a new cell from the sheet's present options and colours; later changes to these do not
// reach cells already made. DefaultVAlign supplies the horizontal alignment and DefaultHAlign the
// vertical one, so swapping them to match their names would not fit the types.
TSheetCell TSpreadSheet::DefaultCell() const
{
    TSheetCell c;
    c.Editable = m_options & (goEditing | goAlwaysShowEditor);
    c.Alignment = DefaultVAlign;
    c.VerticalAlignment = DefaultHAlign;
    c.FontColor = m_fontColor;
    c.Color = m_color;
    return c;
}

void TSpreadSheet::InsertRow(int Index)
{
    m_model->insertRow(Index, DefaultCell());
}

// Resets every cell to the present defaults, discarding its contents, and then lets OnCreate fill
// the grid. This is how options and colours set after construction reach the cells. The rows are
// written directly, bypassing cellChanged, so the revisions and the change signal are handled
// here.
void TSpreadSheet::Loaded()
{
    const TSheetCell def = DefaultCell();
    ++m_model->m_layoutRevision;
    ++m_model->m_cellRevision;
    for (auto& row : m_model->m_rows)
        for (TSheetCell& c : *row)
            c = def;
    if (RowCount() > 0 && ColCount() > 0)
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(RowCount() - 1, ColCount() - 1));
    if (OnCreate) OnCreate(this);
}

// Produces the text shown in a cell. Booleans, strings and unformatted cells are dealt with first,
// so only formatted cells of the remaining types can be blanked by the invisible values.
QString TSpreadSheet::GetDisplayText(int ACol, int ARow) const
{
    if (!inside(ACol, ARow)) return QString();
    const TSheetCell& c = m_model->cell(ACol, ARow);
    if (c.CellType == sctUnknown) return QString();
    try {
        if (c.CellType == sctBoolean) return c.Value.ToBoolean() ? BoolTrueText : BoolFalseText;
        if (!c.Formatted || c.CellType == sctString) return platform::VarToStr(c.Value);
        // A value equal to the invisible value of its type is shown as empty, unless
        // ShowInvisibleValue is set. SetEditText sets that flag when the user types that very
        // value, so a deliberate entry stays visible.
        const bool hide = UseInvisibleValues && !c.ShowInvisibleValue;
        switch (c.CellType) {
        case sctByte:
        case sctInteger: {
            const qint64 v = c.Value.ToInteger();
            if (hide && v == (c.CellType == sctByte ? qint64(InvisibleByteValue) : qint64(InvisibleIntValue)))
                return QString();
            return platform::FormatFloat(c.CellType == sctByte ? ViewFormats.ByteFormat : ViewFormats.IntegerFormat,
                                         double(v), hu());
        }
        case sctDate: {
            // The date goes through TextToDate, so text values are understood too and unusable
            // ones show the fallback date. Truncation drops the time of day, which makes the
            // comparison with the invisible date one of whole days.
            const platform::TDateTime d = std::trunc(TextToDate(platform::VarToStr(c.Value)));
            if (hide && d == std::trunc(InvisibleDateValue)) return QString();
            return platform::FormatDateTime(ViewFormats.DateFormat, d, hu());
        }
        case sctTime: {
            const platform::TDateTime t = c.Value.ToDate();
            if (hide && t == InvisibleTimeValue) return QString();
            int h = 0, m = 0, s = 0, ms = 0;
            platform::DecodeTime(t, h, m, s, ms);
            // The time is packed into one number for the numeric format: 9:05:30 becomes 90530,
            // and TimeFormat has to place the separators.
            return platform::FormatFloat(ViewFormats.TimeFormat, h * 10000 + m * 100 + s, hu());
        }
        case sctSingle:
        case sctDouble: {
            const double v = c.Value.ToDouble();
            if (hide && v == InvisibleFloatValue) return QString();
            return platform::FormatFloat(c.CellType == sctSingle ? ViewFormats.SingleFormat
                                                                 : ViewFormats.DoubleFormat,
                                         v, hu());
        }
        case sctCurrency: {
            const qint64 v = c.Value.ToCurrencyScaled();
            if (hide && v == InvisibleCurrencyValue) return QString();
            return platform::FormatFloat(ViewFormats.CurrencyFormat, double(v) / 10000.0, hu());
        }
        default:
            return QString();
        }
    } catch (const platform::Exception&) {
        // A value its type cannot show is shown as it is rather than not at all.
        return platform::VarToStr(c.Value);
    }
}

// Gives the editor the plain value without display format or blanking, so an invisible value that
// the grid shows as empty does appear when the cell is edited. A boolean that cannot be converted
// reads as false.
QString TSpreadSheet::GetEditText(int ACol, int ARow) const
{
    if (!inside(ACol, ARow)) return QString();
    const TSheetCell& c = m_model->cell(ACol, ARow);
    switch (c.CellType) {
    case sctUnknown:
        return QString();
    case sctBoolean:
        try {
            return c.Value.ToBoolean() ? BoolTrueText : BoolFalseText;
        } catch (const platform::Exception&) {
            return BoolFalseText;
        }
    default:
        return platform::VarToStr(c.Value);
    }
}

// Turns typed text into a value of the cell's type. The work is done on a copy, which SetCell then
// stores, so the cell and its signals change in one step. Input that cannot be read does not
// raise; it becomes zero or the fallback date.
void TSpreadSheet::SetEditText(int ACol, int ARow, const QString& Value)
{
    if (!inside(ACol, ARow)) return;
    TSheetCell c = m_model->cell(ACol, ARow);
    switch (c.CellType) {
    case sctUnknown:
        if (UnknownCellToString) {
            c.CellType = sctString;
            c.Value = Value;
            c.ValuePointer = TSheetValuePointer();
            c.ShowInvisibleValue = false;
        }
        break;
    case sctString:
        c.Value = Value;
        break;
    case sctByte: {
        qint32 v = TextToInt(Value);
        // A byte outside its range becomes 0 rather than being cut to eight bits: 300 gives 0,
        // where a plain cast would give 44.
        if (v < 0 || v > 255) v = 0;
        c.Value = platform::Variant::FromByte(quint8(v));
        c.ShowInvisibleValue = v == InvisibleByteValue;
        break;
    }
    case sctInteger: {
        const qint32 v = TextToInt(Value);
        c.Value = v;
        c.ShowInvisibleValue = v == InvisibleIntValue;
        break;
    }
    case sctDate: {
        const platform::TDateTime d = TextToDate(Value);
        c.Value = platform::Variant::FromDate(d);
        c.ShowInvisibleValue = d == InvisibleDateValue;
        break;
    }
    case sctTime:
        break;
    case sctBoolean: {
        const QString text = Value.trimmed();
        const QString yes = BoolTrueText.trimmed();
        // Only the first letter counts, in either case: with a true text of "Yes", both "y" and
        // "YES" are true. Other input, empty text included, is false.
        c.Value = !text.isEmpty() && !yes.isEmpty() && text.at(0).toUpper() == yes.at(0).toUpper();
        break;
    }
    case sctSingle: {
        // Narrowed to float before the comparison, so the flag is decided on the same value the
        // cell will hold and not on the longer typed one.
        const float v = float(TextToFloat(Value));
        c.Value = platform::Variant::FromSingle(v);
        c.ShowInvisibleValue = double(v) == InvisibleFloatValue;
        break;
    }
    case sctDouble: {
        const double v = TextToFloat(Value);
        c.Value = v;
        c.ShowInvisibleValue = v == InvisibleFloatValue;
        break;
    }
    case sctCurrency: {
        // Amounts are held in ten-thousandths: "12,34" becomes 123400. Rounding is needed because
        // the product may fall just below the whole number and a cast would then lose one unit.
        const double scaled = std::round(TextToFloat(Value) * 10000.0);
        // Beyond the fixed-point range the amount cannot be held.
        const qint64 v = std::fabs(scaled) < 9.2e18 ? qint64(scaled) : 0;
        c.Value = platform::Variant::FromCurrencyScaled(v);
        c.ShowInvisibleValue = v == InvisibleCurrencyValue;
        break;
    }
    default:
        break;
    }
    // The bound variable is updated before the cell is stored and before validation, so an
    // OnCellValidate handler reads the new value from either place. Write checks the type once
    // more.
    if (c.CellType != sctUnknown && c.CellType != sctTime) c.ValuePointer.Write(c.CellType, c.Value);
    SetCell(ACol, ARow, c);
    Modified = true;
    // While an editor is open, validation waits until SelectCell or closeEditor, which look at
    // Modified. Without an editor nothing later would trigger it, so it is raised at once.
    if (!EditorMode()) raiseValidate(ACol, ARow);
}

// The handler works on the stored cell itself and may change it. That bypasses SetCell, so its
// duties are repeated afterwards: the field code is compared with a copy taken before the call,
// and the cell is reported as changed.
void TSpreadSheet::raiseValidate(int ACol, int ARow)
{
    if (!OnCellValidate || !inside(ACol, ARow)) return;
    TSheetCell& stored = m_model->cell(ACol, ARow);
    const QString code = stored.FieldCode;
    OnCellValidate(this, ACol, ARow, stored);
    if (stored.FieldCode != code) ++m_model->m_layoutRevision;
    m_model->cellChanged(ACol, ARow);
}

QString TSpreadSheet::GetEditMask(int ACol, int ARow) const
{
    if (!inside(ACol, ARow)) return QString();
    return m_model->cell(ACol, ARow).EditMask;
}

// The same conditions as in the model's flags, tested for the current cell, except that Selectable
// is not considered.
bool TSpreadSheet::CanEditShow() const
{
    if (!(m_options & (goEditing | goAlwaysShowEditor))) return false;
    const int col = Col();
    const int row = Row();
    if (!inside(col, row) || isFixed(col, row)) return false;
    return m_model->cell(col, row).Editable;
}

// Sends the text through the delegate but leaves the editor open. The commit the view makes later
// finds the text already in m_committed and does nothing.
void TSpreadSheet::commitOpenEditor()
{
    if (!EditorMode()) return;
    if (QWidget* editor = indexWidget(m_model->index(m_editRow, m_editCol)))
        m_delegate->setModelData(editor, m_model, m_model->index(m_editRow, m_editCol));
}

// Decides whether the current cell may move to the given one; it does not move it. The old cell is
// committed and validated even if the move is then refused, so OnSelectCell sees up-to-date
// values.
bool TSpreadSheet::SelectCell(int ACol, int ARow)
{
    if (EditorMode()) {
        // The editor's text reaches the cell before the cell is left.
        commitOpenEditor();
        if (Modified && OnCellValidate) {
            // Cleared before the handler runs, so that closeEditor, which follows once the move
            // goes ahead, does not validate the same edit again.
            Modified = false;
            raiseValidate(m_editCol, m_editRow);
        }
    }
    bool canSelect = true;
    if (OnSelectCell) OnSelectCell(this, ACol, ARow, canSelect);
    // The handler can forbid a cell but cannot allow one that is fixed or not selectable, as those
    // tests come after it.
    if (inside(ACol, ARow)) canSelect = canSelect && !isFixed(ACol, ARow) && m_model->cell(ACol, ARow).Selectable;
    return canSelect;
}

bool TSpreadSheet::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const bool opened = QTableView::edit(index, trigger, event);
    // The base class also returns true when the delegate consumed the event without opening
    // anything, so the position is recorded only if an editor widget really exists for the cell.
    if (opened && indexWidget(index)) {
        m_editCol = index.column();
        m_editRow = index.row();
    }
    return opened;
}

void TSpreadSheet::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const int col = m_editCol;
    const int row = m_editRow;
    // Reset before the base call, because a hint such as "edit next item" makes that call open
    // another editor through edit. Resetting afterwards would wipe out the new editor's position.
    // The old position is kept in locals for the validation below.
    m_editCol = m_editRow = -1;
    QTableView::closeEditor(editor, hint);
    // An edit confirmed without leaving the cell is validated as the editor
    // closes; otherwise it would never be.
    if (Modified && OnCellValidate && inside(col, row)) {
        Modified = false;
        raiseValidate(col, row);
    }
}

// Returning the current index is how a refused keyboard move is expressed: the view then stays
// where it is.
QModelIndex TSpreadSheet::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QTableView::moveCursor(cursorAction, modifiers);
    if (!next.isValid() || next == currentIndex()) return next;
    if (!SelectCell(next.column(), next.row())) return currentIndex();
    return next;
}

void TSpreadSheet::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex target = indexAt(event->position().toPoint());
    if (target.isValid() && target != currentIndex() && !SelectCell(target.column(), target.row())) {
        // The press is swallowed on refusal, since the base class would otherwise make the clicked
        // cell current. A click on the current cell skips SelectCell and so leaves the editor's
        // text uncommitted.
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TSpreadSheet::keyPressEvent(QKeyEvent* event)
{
    // A handler that returns true has used up the key. OnKeyDown comes first and can keep
    // OnKeyPress from running; keys without text, such as the arrows, do not reach OnKeyPress.
    if (OnKeyDown && OnKeyDown(this, event)) return;
    if (OnKeyPress && !event->text().isEmpty() && OnKeyPress(this, event)) return;
    QTableView::keyPressEvent(event);
}

void TSpreadSheet::keyReleaseEvent(QKeyEvent* event)
{
    if (OnKeyUp && OnKeyUp(this, event)) return;
    QTableView::keyReleaseEvent(event);
}

void TSpreadSheet::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_popupMenu) {
        // popup returns at once, without waiting for a choice, so the menu has to live on after
        // this call.
        m_popupMenu->popup(event->globalPos());
        event->accept();
        return;
    }
    QTableView::contextMenuEvent(event);
}

// Draws one cell, or leaves it entirely to OnDrawCell when that is set; the handler then has to
// paint the background too.
void TSpreadSheet::DrawCell(QPainter& Canvas, int ACol, int ARow, const QRect& Rect, TGridDrawState State)
{
    if (OnDrawCell) {
        OnDrawCell(this, Canvas, ACol, ARow, Rect, State);
        return;
    }
    if (!inside(ACol, ARow)) return;
    const TSheetCell& c = m_model->cell(ACol, ARow);
    QString text = GetDisplayText(ACol, ARow);
    const QRect textRect = Rect.adjusted(1, 1, -1, -1);
    platform::TColor fontColor = c.FontColor;
    platform::TColor back = c.Color;
    QFont font = this->font();
    bool paintBack = true;
    if (State & gdFixed) {
        back = m_fixedColor;
        font.setBold(!FlatFixCells);
    }
    if (State & gdSelected) {
        if (AlternateSelectionMarking) {
            // The grid's own selection look stays under the text.
            Canvas.fillRect(Rect, palette().brush(QPalette::Highlight));
            paintBack = false;
        } else if (m_selectionInvert)
            std::swap(fontColor, back);
        else {
            fontColor = m_selectionFontColor;
            back = m_selectionBackColor;
        }
    }
    if (paintBack) Canvas.fillRect(Rect, colorOf(back));
    Canvas.setFont(font);
    Canvas.setPen(colorOf(fontColor));
    const QFontMetrics fm(font);
    if (DottedLongValues) text = DottedText(text, fm, textRect.width());
    const bool wrap = c.WordWrap && !DottedLongValues;
    int flags = int(horizontalFlag(c.Alignment)) | (wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    // One pixel is left free on each side of the text, and the same reduced width is used for
    // shortening it.
    QRect drawRect = textRect;
    if (c.WordWrap && c.VerticalAlignment != halTop) {
        const int height = Canvas.boundingRect(textRect, flags | Qt::AlignTop, text).height();
        // Wrapped text is measured and placed by hand. With the area from 1 to 41 and a text
        // height of 20, centring gives 1 + (40 - 20) / 2 = 11.
        int top = c.VerticalAlignment == halCenter ? textRect.top() + (textRect.bottom() - textRect.top() - height) / 2
                                                    : textRect.bottom() - height;
        // Text taller than the cell would start above it; holding the top at the cell's edge keeps
        // the first lines readable and cuts off the last ones.
        drawRect.setTop(std::max(top, textRect.top()));
        flags |= Qt::AlignTop;
    } else
        flags |= int(verticalFlag(c.VerticalAlignment));
    Canvas.drawText(drawRect, flags, text);
}

// Copies size, look, key handlers, cells and settings to another sheet; any other kind of object,
// or the sheet itself, is ignored. Both sheets then share the same popup menu object. The copied
// cells include their value pointers, so edits in either sheet write to the same bound variables.
void TSpreadSheet::AssignTo(QObject* Dest) const
{
    auto* d = qobject_cast<TSpreadSheet*>(Dest);
    if (!d || d == this) return;
    d->setGeometry(geometry());
    // Both counts are set before the rows are copied, because the copy below indexes the
    // destination's rows by the source's row numbers.
    d->SetRowCount(RowCount());
    d->SetColCount(ColCount());
    d->SetFixedColor(m_fixedColor);
    d->SetFixedRows(m_fixedRows);
    d->SetFixedCols(m_fixedCols);
    d->SetScrollBars(m_scrollBars);
    d->SetPopupMenu(m_popupMenu);
    d->SetOptions(m_options);
    d->OnKeyDown = OnKeyDown;
    d->OnKeyPress = OnKeyPress;
    d->OnKeyUp = OnKeyUp;
    for (int r = 0; r < RowCount(); ++r)
        if (rowHeight(r) != d->rowHeight(r)) d->setRowHeight(r, rowHeight(r));
    for (int col = 0; col < ColCount(); ++col)
        d->setColumnWidth(col, columnWidth(col));
    // Whole rows are assigned past SetCell, so the revisions and the change signal are raised once
    // here for the entire grid.
    ++d->m_model->m_layoutRevision;
    ++d->m_model->m_cellRevision;
    for (int r = 0; r < RowCount(); ++r)
        *d->m_model->m_rows[size_t(r)] = *m_model->m_rows[size_t(r)];
    if (RowCount() > 0 && ColCount() > 0)
        emit d->m_model->dataChanged(d->m_model->index(0, 0), d->m_model->index(RowCount() - 1, ColCount() - 1));
    d->SetSelection(Selection());
    d->BoolTrueText = BoolTrueText;
    d->BoolFalseText = BoolFalseText;
    d->UnknownCellToString = UnknownCellToString;
    d->DefaultHAlign = DefaultHAlign;
    d->DefaultVAlign = DefaultVAlign;
    d->ViewFormats = ViewFormats;
    d->DottedLongValues = DottedLongValues;
    d->InvisibleDateValue = InvisibleDateValue;
    d->InvisibleTimeValue = InvisibleTimeValue;
    d->InvisibleIntValue = InvisibleIntValue;
    d->InvisibleByteValue = InvisibleByteValue;
    d->InvisibleFloatValue = InvisibleFloatValue;
    d->InvisibleCurrencyValue = InvisibleCurrencyValue;
    d->UseInvisibleValues = UseInvisibleValues;
}

void TSpreadSheet::SetSelectionBackColor(platform::TColor Value)
{
    m_selectionBackColor = Value;
    viewport()->update();
}

void TSpreadSheet::SetSelectionFontColor(platform::TColor Value)
{
    m_selectionFontColor = Value;
    viewport()->update();
}

void TSpreadSheet::SetSelectionInvertCellColor(bool Value)
{
    m_selectionInvert = Value;
    viewport()->update();
}

// Shortens text that is too wide and ends it with dots. Their width plus two pixels is set aside
// first: with Width 100 and dots 12 wide, text up to 86 is returned whole, and longer text loses
// characters from its end until it fits into 86.
QString TSpreadSheet::DottedText(const QString& Text, const QFontMetrics& Metrics, int Width)
{
    const QString dots = QStringLiteral("...");
    const int available = std::abs(Width - Metrics.horizontalAdvance(dots) - 2);
    if (Metrics.horizontalAdvance(Text) <= available) return Text;
    QString text = Text;
    while (!text.isEmpty() && Metrics.horizontalAdvance(text) > available)
        text.chop(1);
    return text + dots;
}

// --- Text conversions ----------------------------------------------------

qint32 TSpreadSheet::TextToInt(const QString& Text)
{
    // Characters other than digits are skipped, so "1 234" gives 1234, and a minus anywhere in the
    // first 20 characters makes the result negative.
    const QString head = Text.left(20);
    const bool negative = head.contains(u'-');
    QString digits;
    for (QChar ch : head)
        if (ch >= u'0' && ch <= u'9') digits += ch;
    // Digit runs are long only through leading zeros or overflow.
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    qint64 v = 0;
    // Zero stands for both empty and overflowing input: 2147483647 is kept, 2147483648 gives 0. As
    // the limit is tested before the sign is applied, negation cannot overflow.
    if (!digitsToInt(digits, v) || v > std::numeric_limits<qint32>::max()) return 0;
    return negative ? qint32(-v) : qint32(v);
}

platform::TDateTime TSpreadSheet::TextToDate(const QString& Text)
{
    const platform::TDateTime fallback = platform::EncodeDate(1900, 1, 1);
    QString s = (Text.trimmed() + u'.').left(20);
    // Short input may be a date without separators, so they are put in by position: "20240315."
    // becomes "2024.03.15.". Input that had separators only gains doubled ones, which the loop
    // below collapses. insert pads with spaces past the end, and these turn into separators too.
    if (s.size() <= 9) {
        s.insert(4, u'.');
        s.insert(7, u'.');
    }
    QString cleaned;
    for (QChar ch : s) {
        const QChar c = (ch >= u'0' && ch <= u'9') ? ch : QChar(u'.');
        if (c == u'.' && cleaned.endsWith(u'.')) continue;
        cleaned += c;
    }
    const QStringList parts = cleaned.split(u'.');
    auto part = [&parts](int i) { return i < parts.size() ? parts.at(i) : QString(); };
    qint64 year = 1900, month = 1, day = 1;
    const QString y = part(0);
    // A first part that is not exactly four digits leaves the year at 1900. Missing months and
    // days stay at 1, so "2024" means 1 January 2024.
    if (y.size() == 4) digitsToInt(y, year);
    if (!part(1).isEmpty() && !digitsToInt(part(1), month)) return fallback;
    if (!part(2).isEmpty() && !digitsToInt(part(2), day)) return fallback;
    if (month == 0) month = 1;
    if (day == 0) day = 1;
    if (year < 1900) year = 1900;
    platform::TDateTime result = 0;
    // The range tests come first because the parts may have ten digits and would not survive the
    // cast to int. Dates that do not exist, such as 30 February, fail in TryEncodeDate and give 1
    // January 1900.
    if (month > 12 || day > 31 || !platform::TryEncodeDate(int(year), int(month), int(day), result)) return fallback;
    return result;
}

double TSpreadSheet::TextToFloat(const QString& Text)
{
    const QString head = Text.trimmed().left(30);
    QString rest;
    for (QChar ch : head) {
        if (ch == u',')
            rest += u'.';
        else if (ch == u'-') {
            // A minus is moved to the front wherever it was typed, and further ones are dropped:
            // "12,5-" becomes "-12.5".
            if (!rest.startsWith(u'-')) rest.prepend(u'-');
        } else if ((ch >= u'0' && ch <= u'9') || ch == u'.')
            rest += ch;
    }
    if (rest.isEmpty()) return 0;
    double v = 0;
    // Spaces and letters are gone by now, so "1 234,50" reads as 1234.5. Two decimal marks, as in
    // "1.234,5", cannot be parsed and give 0.
    if (!platform::TryStrToFloat(rest, v, platform::InvariantFormatSettings())) return 0;
    return v;
}

// --- Unit routines -------------------------------------------------------

void SelectGridCell(QTableView* Grid, int ACol, int ARow)
{
    SetGridSelection(Grid, ACol, ARow, ACol, ARow);
}

// Works on any table view with a model. If either corner lies outside the model, nothing changes,
// not even the current cell.
void SetGridSelection(QTableView* Grid, int Left, int Top, int Right, int Bottom)
{
    if (!Grid || !Grid->model() || !Grid->selectionModel()) return;
    QAbstractItemModel* model = Grid->model();
    const QModelIndex topLeft = model->index(Top, Left);
    const QModelIndex bottomRight = model->index(Bottom, Right);
    if (!topLeft.isValid() || !bottomRight.isValid()) return;
    QItemSelectionModel* sel = Grid->selectionModel();
    // NoUpdate moves the current cell without touching the selection; the next call then replaces
    // the old selection by the rectangle in one step.
    sel->setCurrentIndex(topLeft, QItemSelectionModel::NoUpdate);
    sel->select(QItemSelection(topLeft, bottomRight), QItemSelectionModel::ClearAndSelect);
}

} // namespace output
