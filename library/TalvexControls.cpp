/*
 * Places tab-separated text and paints the rows of an owner-drawn list box. Qt asks the delegate
 * for the size and the painting of a row; the delegate takes the height from the box and passes
 * painting to OnDrawItem or, without one, to DrawItem. DrawItem gets its text positions from
 * LayoutTabbedText, which works on plain numbers and a measuring function. Changes to the rows end
 * in UpdateHorizontalExtent, through a zero-delay timer that merges a burst of changes into one
 * measurement.
 */
#include "library/TalvexControls.h"

#include "platform/Exceptions.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTimer>

namespace library
{

// Stops keep the order in which they were added; nothing sorts them. LayoutTabbedText takes the
// first match in that order, so callers must add them in ascending order.
void TTabulatorList::Add(int Position)
{
    // Checking before the write keeps the highest index used at 254, inside the array, and leaves
    // the table unchanged when it raises.
    if (m_count >= MaxTabulators)
        throw platform::EAbort(QStringLiteral("Maximum 255 tabulátort használhat!"));
    m_positions[static_cast<size_t>(m_count++)] = Position;
}

std::vector<int> TTabulatorList::Positions() const
{
    return std::vector<int>(m_positions.begin(), m_positions.begin() + m_count);
}

// Walks the pieces with x as the pen position: a tab moves x to a stop, then the width of the
// piece is added. With Stops {50, 100}, Origin 0, StartX 2 and pieces 10 pixels wide, "a\tb" puts
// a at 2, ends it at 12 and puts b at 50.
std::vector<TTabbedSegment> LayoutTabbedText(const QString& Text, const std::vector<int>& Stops, int Origin,
                                             int StartX, int DefaultTab,
                                             const std::function<int(const QString&)>& TextWidth)
{
    std::vector<TTabbedSegment> result;
    const QStringList pieces = Text.split(QLatin1Char('\t'));
    int x = StartX;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            int next = -1;
            // The comparison is strict, so text that ends exactly on a stop goes on to the
            // following one. The first match wins, not the nearest: {100, 50} at x = 12 gives 100.
            for (int stop : Stops)
                if (Origin + stop > x) {
                    next = Origin + stop;
                    break;
                }
            if (next < 0) {
                // At least 1, because the next line divides by it.
                const int step = std::max(1, DefaultTab);
                // With Origin 0 and a step of 48, x = 120 goes to 144, and x = 96, already on a
                // multiple, goes to 144 too.
                next = Origin + ((x - Origin) / step + 1) * step;
            }
            x = next;
        }
        // An empty piece gives no segment, but its tab has already moved x, so two tabs in a row
        // skip a column.
        if (!pieces[i].isEmpty()) result.push_back({x, pieces[i]});
        x += TextWidth(pieces[i]);
    }
    return result;
}

// The box is also the QObject parent, so Qt deletes the delegate with it and m_box stays valid for
// the delegate's whole life.
class TTalvexListBoxDelegate : public QStyledItemDelegate
{
public:
    explicit TTalvexListBoxDelegate(TCustomTalvexListBox* Box) : QStyledItemDelegate(Box), m_box(Box) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        // Translates Qt's style flags into the bits of TOwnerDrawState; a selected row with the
        // focus gives 1 | 2 = 3.
        unsigned state = 0;
        if (Option.state & QStyle::State_Selected) state |= unsigned(TOwnerDrawState::odSelected);
        if (Option.state & QStyle::State_HasFocus) state |= unsigned(TOwnerDrawState::odFocused);
        if (!(Option.state & QStyle::State_Enabled)) state |= unsigned(TOwnerDrawState::odDisabled);
        // An assigned OnDrawItem replaces the whole drawing. OnBeforeDrawItem is called from
        // DrawItem, so it does not run then unless the handler calls DrawItem itself.
        if (m_box->OnDrawItem)
            m_box->OnDrawItem(m_box, Index.row(), Option.rect, state, Painter);
        else
            m_box->DrawItem(Painter, Index.row(), Option.rect, state);
    }

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        // Width 0 leaves nothing to scroll to while the horizontal scroll bar is off.
        int width = 0;
        if (m_box->HorizontalScrollBarVisible())
            width = Option.fontMetrics.horizontalAdvance(Index.data().toString()) +
                    m_box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        return QSize(width, m_box->ItemHeight());
    }

private:
    TCustomTalvexListBox* m_box;
};

TCustomTalvexListBox::TCustomTalvexListBox(QWidget* Parent) : QListWidget(Parent)
{
    setItemDelegate(new TTalvexListBoxDelegate(this));
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

TCustomTalvexListBox::~TCustomTalvexListBox() = default;

void TCustomTalvexListBox::SetCheckBoxes(bool Value)
{
    m_checkBoxes = Value;
    // The row height follows the flag (16 or 20 pixels), so a repaint alone would leave the rows
    // at their old height.
    doItemsLayout();
    viewport()->update();
}

void TCustomTalvexListBox::SetDrawTabulatorLines(bool Value)
{
    m_drawTabulatorLines = Value;
    viewport()->update();
}

void TCustomTalvexListBox::SetHorizontalScrollBarVisible(bool Value)
{
    // Must be set first: UpdateHorizontalExtent and the delegate's sizeHint both read it.
    m_horizontalScrollBarVisible = Value;
    setHorizontalScrollBarPolicy(Value ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    UpdateHorizontalExtent();
}

void TCustomTalvexListBox::SetTransparent(bool Value)
{
    m_transparent = Value;
    viewport()->setAutoFillBackground(!Value);
    setAttribute(Qt::WA_TranslucentBackground, Value);
    viewport()->update();
}

void TCustomTalvexListBox::UpdateHorizontalExtent()
{
    // Clearing the flag first lets a direct call, such as the one from resizeEvent, stand in for a
    // pending timer, which then finds nothing to do.
    m_extentPending = false;
    if (!parentWidget() && !isWindow()) return;
    int extent = 0;
    if (m_horizontalScrollBarVisible) {
        const QFontMetrics metrics(font());
        for (int i = 0; i < count(); ++i)
            extent = std::max(extent, metrics.horizontalAdvance(item(i)->text()));
        extent += style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    }
    m_horizontalExtent = extent;
    // Makes the view ask the delegate for the row sizes again.
    doItemsLayout();
}

void TCustomTalvexListBox::scheduleExtentUpdate()
{
    // Item changes arrive one by one; the widest text is measured once.
    if (m_extentPending) return;
    // Stays set until UpdateHorizontalExtent runs, so adding 1000 rows in one go starts one timer.
    // With this as the timer's context, the lambda is not called after the box is destroyed.
    m_extentPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_extentPending) UpdateHorizontalExtent();
    });
}

void TCustomTalvexListBox::resizeEvent(QResizeEvent* Event)
{
    QListWidget::resizeEvent(Event);
    UpdateHorizontalExtent();
}

void TCustomTalvexListBox::rowsInserted(const QModelIndex& Parent, int Start, int End)
{
    QListWidget::rowsInserted(Parent, Start, End);
    scheduleExtentUpdate();
}

// The rows are still in the list at this point, so measuring now would count them; the timer fires
// after the removal, once control is back in the event loop.
void TCustomTalvexListBox::rowsAboutToBeRemoved(const QModelIndex& Parent, int Start, int End)
{
    QListWidget::rowsAboutToBeRemoved(Parent, Start, End);
    scheduleExtentUpdate();
}

void TCustomTalvexListBox::dataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                                       const QList<int>& Roles)
{
    QListWidget::dataChanged(TopLeft, BottomRight, Roles);
    scheduleExtentUpdate();
}

// A model reset, as when the list is cleared, does not announce its rows one by one, so it needs
// its own hook.
void TCustomTalvexListBox::reset()
{
    QListWidget::reset();
    scheduleExtentUpdate();
}

// Paints in layers: background, check frame, text, tabulator lines. The save and restore pair
// keeps the pens set here, and painter changes made by OnBeforeDrawItem, from reaching the next
// row.
void TCustomTalvexListBox::DrawItem(QPainter* Canvas, int Index, const QRect& Rect, unsigned State)
{
    Canvas->save();
    const bool selected = State & unsigned(TOwnerDrawState::odSelected);
    const QPalette& pal = palette();
    // A transparent list skips the base fill, but a selected row is still filled so that its
    // highlight shows.
    if (!m_transparent || selected) Canvas->fillRect(Rect, selected ? pal.highlight() : pal.base());

    if (m_checkBoxes) {
        QStyleOptionButton box;
        box.rect = TTalvexListBoxItemLayout::CheckFrame(Rect);
        // The frame shows the selection: a row is drawn checked exactly when it is selected.
        box.state = QStyle::State_Enabled | (selected ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, Canvas, this);
    }

    // The handler gets copies, so it can move or replace the text for this painting without
    // touching the item. The tabulator lines below still use the original Rect.
    QRect rect = Rect;
    QString text = Index >= 0 && Index < count() ? item(Index)->text() : QString();
    quint32 flags = 0;
    if (OnBeforeDrawItem) OnBeforeDrawItem(this, Index, rect, Canvas, text, State, flags);

    if (!text.isEmpty()) {
        Canvas->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        const QFontMetrics metrics(font());
        // Stops count from the row's left edge, not from the start of the text. With check boxes,
        // a left edge of 0 and a stop at 100, the text starts at 26, the next column at 100, and
        // the line is drawn at 97.
        const auto segments = LayoutTabbedText(
            text, m_tabs.Positions(), rect.left(), TTalvexListBoxItemLayout::TextLeft(rect, m_checkBoxes),
            8 * metrics.averageCharWidth(),
            [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
        // drawText takes the baseline at a point, so the ascent is added to put the top of the
        // text at the top of the row.
        for (const auto& segment : segments)
            Canvas->drawText(QPoint(segment.X, rect.top() + metrics.ascent()), segment.Text);
    }

    if (m_drawTabulatorLines) {
        Canvas->setPen(QColor(0xC0, 0xC0, 0xC0));
        for (int stop : m_tabs.Positions()) {
            const int x = TTalvexListBoxItemLayout::TabulatorLineX(Rect, stop);
            Canvas->drawLine(x, Rect.top(), x, Rect.bottom());
        }
    }
    Canvas->restore();
}

} // namespace library
