#pragma once

// The grid every page of the sheet editors is shown and edited on: one typed
// cell record per grid position (value, type, view format, invisible values,
// colours, alignment, edit mask, field code) over a QTableView. The cells live
// in the sheet's model; the delegate paints them as DrawCell says and edits
// them through the sheet's own mask engine.

#include "library/FormattedLabelUnit.h"
#include "platform/Colors.h"
#include "platform/DateTime.h"
#include "platform/Variant.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QFontMetrics;
class QKeyEvent;
class QMenu;
class QPainter;

namespace output
{

using library::TAlignment;

// Vertical placement of a cell's text.
enum THAlignment
{
    halTop,
    halCenter,
    halBottom
};

// Cell types.
enum : quint8
{
    sctUnknown = 0,
    sctString = 1,
    sctByte = 2,
    sctInteger = 3,
    sctDate = 4,
    sctTime = 5,
    sctBoolean = 6,
    sctSingle = 7,
    sctDouble = 8,
    sctCurrency = 9,
};

// Where an edit of a cell is also written: a variable of the cell type's own
// width. A target of another type than the cell's is never written.
class TSheetValuePointer
{
public:
    TSheetValuePointer() = default;
    static TSheetValuePointer String(QString* Target);
    static TSheetValuePointer Byte(quint8* Target);
    static TSheetValuePointer Integer(qint32* Target);
    static TSheetValuePointer Date(platform::TDateTime* Target);
    static TSheetValuePointer Boolean(bool* Target);
    static TSheetValuePointer Single(float* Target);
    static TSheetValuePointer Double(double* Target);
    // Currency as its scaled amount (the amount times 10,000).
    static TSheetValuePointer Currency(qint64* Target);

    bool IsNull() const { return m_target.index() == 0; }
    // The cell type the target belongs to; sctUnknown for none.
    quint8 CellType() const { return m_type; }
    // Writes the value when the target is of CellType.
    void Write(quint8 CellType, const platform::Variant& Value) const;
    bool operator==(const TSheetValuePointer& Other) const { return m_target == Other.m_target; }

private:
    using TTarget = std::variant<std::monostate, QString*, quint8*, qint32*, double*, bool*, float*, qint64*>;
    template <class T> explicit TSheetValuePointer(T* Target);

    TTarget m_target;
    quint8 m_type = sctUnknown;
};

// One cell, copied by value.
// The members are ordered so that a grid of a million cells packs tightly.
struct TSheetCell
{
    platform::Variant Value;
    TSheetValuePointer ValuePointer;
    QString EditMask;
    // At most 100 characters are kept.
    QString FieldCode;
    TAlignment Alignment = library::taLeftJustify;
    THAlignment VerticalAlignment = halCenter;
    platform::TColor FontColor = platform::clWindowText;
    platform::TColor Color = platform::clWindow;
    qint32 Tag = 0;
    qint32 Data = 0;
    quint8 CellType = sctUnknown;
    bool Editable = false;
    bool Selectable = true;
    bool Formatted = true;
    bool ShowInvisibleValue = false;
    bool WordWrap = false;
};

constexpr int SheetFieldCodeLength = 100;

struct TSheetCellFormats
{
    QString ByteFormat = QStringLiteral("##0");
    QString IntegerFormat = QStringLiteral("##,###,###,##0");
    QString DateFormat = QStringLiteral("yyyy/mm/dd");
    QString TimeFormat = QStringLiteral("00:00:00");
    QString SingleFormat = QStringLiteral("###,###,###,##0.0#####");
    QString DoubleFormat = QStringLiteral("###,###,###,###,###,##0.0#######");
    QString CurrencyFormat = QStringLiteral("###,###,###,###,##0.####");
};

// The grid's options.
enum TGridOption : unsigned
{
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4,
    goDrawFocusSelected = 1u << 5,
    goRowSizing = 1u << 6,
    goColSizing = 1u << 7,
    goRowMoving = 1u << 8,
    goColMoving = 1u << 9,
    goEditing = 1u << 10,
    goTabs = 1u << 11,
    goRowSelect = 1u << 12,
    goAlwaysShowEditor = 1u << 13,
    goThumbTracking = 1u << 14,
};
using TGridOptions = unsigned;

// The state DrawCell is told about.
enum TGridDrawStateFlag : unsigned
{
    gdSelected = 1u << 0,
    gdFocused = 1u << 1,
    gdFixed = 1u << 2,
};
using TGridDrawState = unsigned;

enum TScrollStyle
{
    ssNone,
    ssHorizontal,
    ssVertical,
    ssBoth
};

struct TGridRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TGridRect&) const = default;
};

class TSpreadSheet;

// The cell array as a table model: one row of cells per grid row, so that a
// row inserted at the top moves row pointers, not cells.
class TSpreadSheetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TSpreadSheetModel(TSpreadSheet& Sheet);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    friend class TSpreadSheet;
    using TRow = std::vector<TSheetCell>;

    TSheetCell& cell(int ACol, int ARow) { return (*m_rows[size_t(ARow)])[size_t(ACol)]; }
    const TSheetCell& cell(int ACol, int ARow) const { return (*m_rows[size_t(ARow)])[size_t(ACol)]; }
    void resize(int Cols, int Rows, const TSheetCell& Default);
    void insertRow(int Index, const TSheetCell& Default);
    // A written cell: views hear of the cells written since control last
    // returned to the event loop in one change, as a grid is usually filled
    // many cells at a time.
    void cellChanged(int ACol, int ARow);
    void flushChanges();

    TSpreadSheet& m_sheet;
    int m_cols = 0;
    std::vector<std::unique_ptr<TRow>> m_rows;
    quint64 m_layoutRevision = 0;
    // Moves with every cell written and with the layout.
    quint64 m_cellRevision = 0;
    bool m_changePending = false;
    int m_changeLeft = 0, m_changeTop = 0, m_changeRight = 0, m_changeBottom = 0;
};

// Paints through DrawCell and edits with the sheet's in-place editor.
class TSpreadSheetDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TSpreadSheetDelegate(TSpreadSheet& Sheet);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TSpreadSheet& m_sheet;
};

class TSpreadSheet : public QTableView
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TSpreadSheet* Sender)>;
    using TCellValidateEvent = std::function<void(TSpreadSheet* Sender, int Col, int Row, TSheetCell& CellValue)>;
    using TDrawCellEvent =
        std::function<void(TSpreadSheet* Sender, QPainter& Canvas, int ACol, int ARow, const QRect& Rect,
                           TGridDrawState State)>;
    using TSelectCellEvent = std::function<void(TSpreadSheet* Sender, int ACol, int ARow, bool& CanSelect)>;
    // True when the handler took the key (it goes no further).
    using TKeyEvent = std::function<bool(TSpreadSheet* Sender, QKeyEvent* Event)>;

    explicit TSpreadSheet(QWidget* parent = nullptr);
    ~TSpreadSheet() override;
    using QTableView::edit;

    // --- The grid ------------------------------------------------------
    int ColCount() const { return m_model->m_cols; }
    void SetColCount(int Value);
    int RowCount() const { return int(m_model->m_rows.size()); }
    void SetRowCount(int Value);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int Value);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int Value);
    TGridOptions Options() const { return m_options; }
    void SetOptions(TGridOptions Value);
    int DefaultColWidth() const { return m_defaultColWidth; }
    void SetDefaultColWidth(int Value);
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int Value);
    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int Value);
    int RowHeights(int ARow) const;
    void SetRowHeights(int ARow, int Value);
    platform::TColor Color() const { return m_color; }
    void SetColor(platform::TColor Value);
    platform::TColor FixedColor() const { return m_fixedColor; }
    void SetFixedColor(platform::TColor Value);
    // The colour of the grid's font.
    platform::TColor FontColor() const { return m_fontColor; }
    void SetFontColor(platform::TColor Value);
    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle Value);
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* Value);

    // The current cell; moving there asks SelectCell first.
    int Col() const;
    int Row() const;
    void SetCol(int Value);
    void SetRow(int Value);
    // True when the current cell moved (SelectCell allowed it).
    bool FocusCell(int ACol, int ARow);
    TGridRect Selection() const;
    void SetSelection(const TGridRect& Value);
    // Whether the in-place editor is showing; setting it opens or closes it.
    bool EditorMode() const;
    void SetEditorMode(bool Value);
    // The cell under a point of the grid's client area; -1, -1 outside.
    void MouseToCell(int X, int Y, int& ACol, int& ARow) const;
    QRect CellRect(int ACol, int ARow) const;

    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyPress;
    TKeyEvent OnKeyUp;

    // --- The sheet -----------------------------------------------------
    // A copy of the cell; a default cell outside the grid.
    TSheetCell GetCell(int ACol, int ARow) const;
    void GetCell(int ACol, int ARow, TSheetCell& Cell) const { Cell = GetCell(ACol, ARow); }
    // The cell itself, without a copy, for walks over many cells; valid
    // until the grid changes. Null outside the grid.
    const TSheetCell* CellAt(int ACol, int ARow) const
    {
        return inside(ACol, ARow) ? &m_model->cell(ACol, ARow) : nullptr;
    }
    // Stores a copy and repaints the cell; nothing outside the grid.
    void SetCell(int ACol, int ARow, const TSheetCell& Cell);
    // A cell as a new one gets it from the grid's current settings.
    TSheetCell DefaultCell() const;
    void DefaultCell(TSheetCell& Cell) const { Cell = DefaultCell(); }
    // One row more; rows from Index on move one down, row Index is new.
    void InsertRow(int Index);
    // Changes whenever rows or columns come or go or a cell's field code
    // changes; unchanged, what was learnt of where the bound cells stand
    // still holds.
    quint64 LayoutRevision() const { return m_model->m_layoutRevision; }
    // Changes whenever a cell is written, typed into or validated, and with
    // the layout; unchanged, every cell holds what it held.
    quint64 CellRevision() const { return m_model->m_cellRevision; }

    // Called by a form once it has set the grid up: every cell becomes a
    // default cell (taking the settings just made), then OnCreate.
    void Loaded();

    QString GetDisplayText(int ACol, int ARow) const;
    QString GetEditText(int ACol, int ARow) const;
    void SetEditText(int ACol, int ARow, const QString& Value);
    QString GetEditMask(int ACol, int ARow) const;
    bool CanEditShow() const;
    // Whether the cell may become current; raises the leave-cell validation.
    bool SelectCell(int ACol, int ARow);
    // Paints one cell as the sheet shows it.
    void DrawCell(QPainter& Canvas, int ACol, int ARow, const QRect& Rect, TGridDrawState State);
    // Copies the grid's setup and cells into another sheet; any other
    // destination is left alone.
    void AssignTo(QObject* Dest) const;

    // The longest beginning of Text that fits a text rectangle of Width with
    // "..." after it; Text itself when it fits.
    static QString DottedText(const QString& Text, const QFontMetrics& Metrics, int Width);

    static platform::TDateTime TextToDate(const QString& Text);
    static qint32 TextToInt(const QString& Text);
    static double TextToFloat(const QString& Text);

    bool FlatFixCells = false;
    bool UnknownCellToString = false;
    QString BoolTrueText = QStringLiteral("Yes");
    QString BoolFalseText = QStringLiteral("No");
    THAlignment DefaultHAlign = halCenter;
    TAlignment DefaultVAlign = library::taLeftJustify;
    TSheetCellFormats ViewFormats;
    bool DottedLongValues = true;
    bool UseInvisibleValues = true;
    bool AlternateSelectionMarking = false;
    platform::TDateTime InvisibleDateValue = 2; // 1900-01-01
    platform::TDateTime InvisibleTimeValue = 0;
    qint32 InvisibleIntValue = -1;
    quint8 InvisibleByteValue = 0;
    double InvisibleFloatValue = -1.0;
    qint64 InvisibleCurrencyValue = -10000; // -1 as a scaled amount
    bool Modified = false;

    platform::TColor SelectionBackColor() const { return m_selectionBackColor; }
    void SetSelectionBackColor(platform::TColor Value);
    platform::TColor SelectionFontColor() const { return m_selectionFontColor; }
    void SetSelectionFontColor(platform::TColor Value);
    bool SelectionInvertCellColor() const { return m_selectionInvert; }
    void SetSelectionInvertCellColor(bool Value);

    TNotifyEvent OnCreate;
    TCellValidateEvent OnCellValidate;

    TSpreadSheetModel* Model() const { return m_model; }

    // A cell right of fixed columns is scrolled clear of them.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TSpreadSheetModel;
    friend class TSpreadSheetDelegate;

    bool isFixed(int ACol, int ARow) const { return ACol < m_fixedCols || ARow < m_fixedRows; }
    bool inside(int ACol, int ARow) const
    {
        return ACol >= 0 && ARow >= 0 && ACol < ColCount() && ARow < RowCount();
    }
    void applyOptions();
    // The fixed columns as a view of their own over the left of the grid,
    // so that they stay while the other columns scroll sideways.
    void updateFrozen();
    int frozenWidth() const;
    void raiseValidate(int ACol, int ARow);
    void commitOpenEditor();

    TSpreadSheetModel* m_model;
    TSpreadSheetDelegate* m_delegate;
    int m_fixedCols = 1;
    QTableView* m_frozen = nullptr;
    int m_fixedRows = 1;
    TGridOptions m_options = 0;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    platform::TColor m_color = platform::clWindow;
    platform::TColor m_fixedColor = platform::clBtnFace;
    platform::TColor m_fontColor = platform::clWindowText;
    TScrollStyle m_scrollBars = ssBoth;
    QMenu* m_popupMenu = nullptr;
    platform::TColor m_selectionBackColor = platform::clBlue;
    platform::TColor m_selectionFontColor = platform::clWhite;
    bool m_selectionInvert = true;
    // The cell whose in-place editor is open; -1 while none is.
    int m_editCol = -1;
    int m_editRow = -1;
};

// The selection of any grid becomes the single cell.
void SelectGridCell(QTableView* Grid, int ACol, int ARow);
void SetGridSelection(QTableView* Grid, int Left, int Top, int Right, int Bottom);

} // namespace output
