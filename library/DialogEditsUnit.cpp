/*
 * Implements a line edit with a button at its right end that either runs a handler, unfolds a list
 * of items below the edit, or, in the derived class, opens a linked file dialog. The text rules
 * are separate functions that take strings and positions and touch no widget. The edit filters its
 * own events, so keys reach EditWndProc before QLineEdit sees them, and the open list's mouse
 * events come through the same filter to listEvent. Both paths end in SelectItem, which takes the
 * current row, and closeList. The shared state is m_list (null while closed), m_lastText (what a
 * cancelled CloseUp restores) and m_selectedData (the pointer of the item taken last).
 */
#include "library/DialogEditsUnit.h"

#include "library/Dialogs.h"
#include "library/ListContainer.h"
#include "library/TalvexControls.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace library
{

// --- The rules ------------------------------------------------------------------

QString TDialogEditLogic::ItemDisplayText(const QString& ItemText)
{
    // The position of the first tab decides for all of them: "A\tB" becomes "A - B", while
    // "\tB\tC" starts with a tab and becomes "BC".
    QString s = ItemText;
    if (s.indexOf(QLatin1Char('\t')) >= 1)
        s.replace(QLatin1Char('\t'), QStringLiteral(" - "));
    else
        s.remove(QLatin1Char('\t'));
    return s;
}

// Unlike ItemDisplayText this also joins at a leading tab: "\tB" gives " - B".
QString TDialogEditLogic::TakenText(const QString& ItemText)
{
    QString s = ItemText;
    return s.replace(QLatin1Char('\t'), QStringLiteral(" - "));
}

// Returns the first item, in list order, that starts with Text regardless of case, or -1. Empty
// text gives -1 because every string starts with it and the first item would be hit.
int TDialogEditLogic::FindPrefix(const TStringPointerList& Items, const QString& Text)
{
    if (Text.isEmpty()) return -1;
    const QString upper = Text.toUpper();
    for (int i = 0; i < Items.Count(); ++i) {
        // An entry taken earlier shows its columns joined: it still finds its item.
        const QString item = Items.Get(i);
        // Both forms are tried: for the item "K1\tMain" the text "k1 - m" matches only the joined
        // form.
        if (item.toUpper().startsWith(upper) || ItemDisplayText(item).toUpper().startsWith(upper)) return i;
    }
    return -1;
}

// Works out what the text would be after the key, without touching the edit. A valid selection is
// replaced by the key, or just removed by backspace (character 8); otherwise the key acts at the
// cursor. "abcd" with "cd" selected and the key "x" gives "abx".
QString TDialogEditLogic::TypedText(const QString& Text, int CursorPos, int SelStart, int SelLength,
                                    QChar Key)
{
    QString s = Text;
    const bool erase = Key.unicode() == 8;
    if (SelLength > 0 && SelStart >= 0 && SelStart + SelLength <= s.size()) {
        if (erase)
            s.remove(SelStart, SelLength);
        else
            s.replace(SelStart, SelLength, Key);
        return s;
    }
    // The cursor is forced into the text, so the insert or removal below cannot fall outside it.
    // Backspace at position 0 changes nothing.
    const int pos = std::clamp(CursorPos, 0, static_cast<int>(s.size()));
    if (erase) {
        if (pos > 0) s.remove(pos - 1, 1);
        return s;
    }
    s.insert(pos, Key);
    return s;
}

// On a hit the whole item is shown and CursorPos is the length of what was typed, so the caller
// can select the completed rest. Without a hit the key is dropped: the old text stays and the
// index is looked up again for it.
TDialogEditLogic::TReadOnlySearch TDialogEditLogic::ReadOnlyTypeAhead(const TStringPointerList& Items,
                                                                      const QString& Text, int CursorPos,
                                                                      int SelStart, int SelLength, QChar Key)
{
    const QString typed = TypedText(Text, CursorPos, SelStart, SelLength, Key);
    const int hit = FindPrefix(Items, typed);
    if (hit >= 0) return {hit, ItemDisplayText(Items.Get(hit)), static_cast<int>(typed.size()), true};
    const int current = FindPrefix(Items, Text);
    return {current, Text, static_cast<int>(Text.size()), false};
}

// The later of the two kinds of slash counts, and it stays in the result: "C:\a/b.txt" gives
// "C:\a/". A path without a slash gives an empty string.
QString TDialogEditLogic::FolderPart(const QString& Path)
{
    const qsizetype pos = std::max(Path.lastIndexOf(QLatin1Char('\\')), Path.lastIndexOf(QLatin1Char('/')));
    return pos < 0 ? QString() : Path.left(pos + 1);
}

bool TDialogEditLogic::HasFileNamePart(const QString& Path)
{
    return Path.size() > FolderPart(Path).size();
}

// --- The drop-down list's painting ------------------------------------------------

namespace
{
// Draws a list row with its tabs as columns, which is why the list is filled with the raw item
// texts and not with ItemDisplayText. The tab width is fixed at construction.
class TDropDownDelegate : public QStyledItemDelegate
{
public:
    TDropDownDelegate(QObject* Parent, int TabWidth) : QStyledItemDelegate(Parent), m_tabWidth(TabWidth) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->save();
        Painter->fillRect(Option.rect, selected ? Option.palette.highlight() : Option.palette.base());
        Painter->setPen(selected ? Option.palette.highlightedText().color() : Option.palette.text().color());
        const QFontMetrics& metrics = Option.fontMetrics;
        // Tab widths count in quarters of the average character, as list
        // boxes measured them; 32 when not set.
        const int tab = (m_tabWidth >= 0 ? m_tabWidth : 32) * metrics.averageCharWidth() / 4;
        const auto segments =
            LayoutTabbedText(Index.data().toString(), {}, Option.rect.left() + 2, Option.rect.left() + 2, tab,
                             [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
        // drawText takes the baseline, not the top. In a row 20 high with ascent 12 and descent 4
        // it lies (20 + 12 - 4) / 2 = 14 below the top, which centres the text.
        for (const auto& s : segments)
            Painter->drawText(
                QPoint(s.X,
                       Option.rect.top() + (Option.rect.height() + metrics.ascent() - metrics.descent()) / 2),
                s.Text);
        Painter->restore();
    }

private:
    int m_tabWidth;
};
} // namespace

// --- The edit ----------------------------------------------------------------------

TCustomDialogEdit::TCustomDialogEdit(QWidget* Parent)
    : QLineEdit(Parent), m_button(new QToolButton(this)), m_items(std::make_unique<TStringPointerList>())
{
    InitLibraryResources();
    m_button->setObjectName(QStringLiteral("Button"));
    m_button->setAutoRaise(true);
    // A click on the button must not take the focus from the edit: the FocusOut would accept and
    // close an open list before the click is handled.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setIcon(QIcon(QStringLiteral(":/library/images/browse.png")));
    connect(m_button, &QToolButton::clicked, this, [this] { buttonPressed(); });
    // The edit is its own event filter; without this EditWndProc would get no events.
    installEventFilter(this);
    placeButton();
}

TCustomDialogEdit::~TCustomDialogEdit()
{
    removeEventFilter(this);
    // The list is a child of the window, not of the edit, so it would outlive the edit if it were
    // not deleted here.
    delete m_list.data();
}

bool TCustomDialogEdit::ButtonEnabled() const
{
    return m_button->isEnabled();
}

void TCustomDialogEdit::SetButtonEnabled(bool Value)
{
    m_button->setEnabled(Value);
}

void TCustomDialogEdit::SetButtonWidth(int Value)
{
    m_buttonWidth = Value;
    placeButton();
}

Qt::CursorShape TCustomDialogEdit::ButtonCursor() const
{
    return m_button->cursor().shape();
}

void TCustomDialogEdit::SetButtonCursor(Qt::CursorShape Value)
{
    m_button->setCursor(Value);
}

QPixmap TCustomDialogEdit::Glyph() const
{
    // A pixmap larger than 12 by 12 comes back scaled down, not as it was given to SetGlyph.
    return m_button->icon().pixmap(12, 12);
}

void TCustomDialogEdit::SetGlyph(const QPixmap& Value)
{
    m_button->setIcon(QIcon(Value));
    m_button->update();
}

void TCustomDialogEdit::SetDropDownWidth(int Value)
{
    m_dropDownWidth = Value;
    applyListGeometry();
}

void TCustomDialogEdit::SetDropDownHeight(int Value)
{
    m_dropDownHeight = Value;
    applyListGeometry();
}

void TCustomDialogEdit::SetDropDownTabWidth(int Value)
{
    m_dropDownTabWidth = Value;
    if (m_list) {
        // The delegate cannot change its width, so an open list gets a new one. setItemDelegate
        // takes no ownership; the list as parent deletes it.
        m_list->setItemDelegate(new TDropDownDelegate(m_list, m_dropDownTabWidth));
        m_list->viewport()->update();
    }
}

// Has to run after each change of size or button width. With a width of 120 and a button of 16 the
// button starts at 102 and ends 2 pixels before the edge, and the right text margin of 18 keeps
// the text clear of it.
void TCustomDialogEdit::placeButton()
{
    // The frame takes 2 pixels on each side of the old control's client area.
    m_button->setGeometry(width() - m_buttonWidth - 2, 2, m_buttonWidth, std::max(0, height() - 4));
    setTextMargins(0, 0, m_buttonWidth + 2, 0);
}

void TCustomDialogEdit::resizeEvent(QResizeEvent* Event)
{
    QLineEdit::resizeEvent(Event);
    placeButton();
}

void TCustomDialogEdit::paintEvent(QPaintEvent* Event)
{
    QLineEdit::paintEvent(Event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    const int x = m_button->geometry().left() + 1;
    p.drawLine(x, 2, x, height() - 3);
}

void TCustomDialogEdit::buttonPressed()
{
    // The focus comes first because the list never takes it: its keys are handled through the
    // edit.
    if (!hasFocus() && focusPolicy() != Qt::NoFocus && isEnabled()) setFocus(Qt::MouseFocusReason);
    ButtonClick();
}

// A handler in OnButtonClick takes the place of the automatic drop-down; the list is toggled only
// when there is none.
void TCustomDialogEdit::ButtonClick()
{
    if (OnButtonClick)
        OnButtonClick(this);
    else if (m_autoDropDown)
        SetDroppedDown(!DroppedDown());
}

// An open list is closed first, without taking its current item.
void TCustomDialogEdit::ClickButton()
{
    if (m_list) closeList();
    ButtonClick();
}

void TCustomDialogEdit::Clear()
{
    clear();
    // The remembered text goes too, or a later CloseUp(false) would bring the old text back.
    m_lastText.clear();
    m_selectedData = nullptr;
    if (m_labelControl) m_labelControl->clear();
}

void TCustomDialogEdit::SetDroppedDown(bool Value)
{
    if (Value == DroppedDown()) return;
    if (Value)
        openList();
    else
        closeList();
}

int TCustomDialogEdit::ListItemIndex() const
{
    return m_list ? m_list->currentRow() : -1;
}

void TCustomDialogEdit::SetListItemIndex(int Index)
{
    if (!m_list) return;
    // An index outside the list clears the current row instead of being ignored.
    m_list->setCurrentRow(Index >= 0 && Index < m_list->count() ? Index : -1);
}

// Places the list under the edit in the window's coordinates, overlapping its last pixel row. A
// negative width setting means up to the button, a negative height 100. The height is cut to a
// multiple of 25, so 110 gives 100 and anything below 25 gives 0.
void TCustomDialogEdit::applyListGeometry()
{
    if (!m_list) return;
    QWidget* form = window();
    const QPoint topLeft = mapTo(form, QPoint(0, height() - 1));
    const int w = m_dropDownWidth >= 0 ? m_dropDownWidth : width() - m_buttonWidth - 2;
    const int h = m_dropDownHeight < 0 ? 100 : m_dropDownHeight;
    // The list unfolded in 25 equal steps; this is where the last one ends.
    m_list->setGeometry(topLeft.x(), topLeft.y(), w, 25 * (h / 25));
}

// Builds a new list each time from the current items. It must be called only while no list is
// open, since m_list is overwritten. The window is the parent because a child of the edit would be
// clipped to the edit's area.
void TCustomDialogEdit::openList()
{
    auto* list = new QListWidget(window() == this ? nullptr : window());
    list->setObjectName(QStringLiteral("DropDownList"));
    list->setFocusPolicy(Qt::NoFocus);
    list->setItemDelegate(new TDropDownDelegate(list, m_dropDownTabWidth));
    list->setMouseTracking(true);
    for (int i = 0; i < m_items->Count(); ++i)
        list->addItem(m_items->Get(i));
    list->setCurrentRow(-1);
    // Item views receive mouse events on their viewport, so the filter goes there and not on the
    // list itself.
    list->viewport()->installEventFilter(this);
    // Must be set before applyListGeometry, which does nothing without m_list.
    m_list = list;
    applyListGeometry();
    list->show();
    list->raise();
    // The text before any choice or typing, for CloseUp(false).
    m_lastText = text();
}

// May be called when no list is open, and callers rely on that after SelectItem. m_list is cleared
// before the list is hidden, so events raised by hiding it already find the list closed.
void TCustomDialogEdit::closeList()
{
    m_tracking = false;
    QListWidget* list = m_list.data();
    m_list = nullptr;
    if (!list) return;
    list->viewport()->removeEventFilter(this);
    list->hide();
    // The list may be closing from inside one of its own events.
    list->deleteLater();
}

// Shows a row's text without taking the item; an index out of range empties the edit. With
// Remember the text also becomes the one a cancel returns to: the arrow keys do this, mouse
// tracking does not.
void TCustomDialogEdit::showListItem(int Index, bool Remember)
{
    setText(Index >= 0 && Index < m_items->Count() ? TDialogEditLogic::ItemDisplayText(m_items->Get(Index))
                                                   : QString());
    if (Remember) m_lastText = text();
    selectAll();
}

// Takes the current row, or the typed text when no row is current and the edit is writable. If
// OnCanSelectItem refuses, nothing is taken and the list stays open here; the callers close it
// themselves.
void TCustomDialogEdit::SelectItem()
{
    const int current = ListItemIndex();
    if (m_list && current >= 0 && current < m_items->Count() && (isWritable() || ButtonEnabled())) {
        TStringPointerItem item;
        m_items->ReadItem(current, item);
        bool accept = true;
        if (OnCanSelectItem) OnCanSelectItem(this, item, accept);
        if (accept) {
            setText(TDialogEditLogic::TakenText(item.FString));
            m_lastText = text();
            m_selectedData = item.FPointer;
            // Closed before the handler runs, so OnSelectItem finds the list gone and the text and
            // pointer already set.
            closeList();
            if (OnSelectItem) OnSelectItem(this, item);
        }
    } else if (m_list && current < 0 && isWritable()) {
        TStringPointerItem item{text(), nullptr};
        m_lastText = TDialogEditLogic::TakenText(item.FString);
        m_selectedData = nullptr;
        closeList();
        if (OnSelectNone) OnSelectNone(this, item);
    }
    selectAll();
}

// Accepting needs a visible list; cancelling puts m_lastText back even if no list is open.
void TCustomDialogEdit::CloseUp(bool Accept)
{
    if (Accept) {
        if (m_list && m_list->isVisible() && !m_list->hasFocus()) SelectItem();
    } else {
        setText(m_lastText);
        selectAll();
    }
    closeList();
}

// Expects the state from before the key. A writable edit has already handled the key, so its text
// is searched as it is; a read-only one has not, so the new text is worked out from the old.
void TCustomDialogEdit::searchAfterTyping(QChar Key, const QString& TextBefore, int CursorBefore,
                                          int SelStart, int SelLength)
{
    if (!m_list) return;
    if (isWritable()) {
        SetListItemIndex(TDialogEditLogic::FindPrefix(*m_items, text()));
    } else {
        const auto r =
            TDialogEditLogic::ReadOnlyTypeAhead(*m_items, TextBefore, CursorBefore, SelStart, SelLength, Key);
        SetListItemIndex(r.ItemIndex);
        setText(r.Text);
        if (r.KeepTyped)
            setSelection(static_cast<int>(r.Text.size()), r.CursorPos - static_cast<int>(r.Text.size()));
        else
            setCursorPosition(r.CursorPos);
    }
    // Typed text is not a taken item, even if a row matches it.
    m_selectedData = nullptr;
}

// Returning true consumes the event; false lets QLineEdit handle it as usual.
bool TCustomDialogEdit::EditWndProc(QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(Event);
        const Qt::KeyboardModifiers mods =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (key->key() == Qt::Key_Down && mods == Qt::AltModifier) {
            ButtonClick();
            return true;
        }
        if (m_list && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
            const int count = m_list->count();
            const int current = m_list->currentRow();
            // A page is one row less than fits: 100 pixels with rows of 20 give 4. The inner max
            // guards the division, as an empty list has a row hint of -1.
            const int page =
                std::max(1, m_list->viewport()->height() / std::max(1, m_list->sizeHintForRow(0)) - 1);
            // -2 means "not a moving key". -1 cannot serve, because Up on row 0 computes it and is
            // then clamped back to 0.
            int target = -2;
            switch (key->key()) {
            case Qt::Key_Up:
                target = current < 0 ? 0 : current - 1;
                break;
            case Qt::Key_Down:
                target = current + 1;
                break;
            case Qt::Key_PageUp:
                target = current < 0 ? 0 : current - page;
                break;
            case Qt::Key_PageDown:
                target = current < 0 ? page : current + page;
                break;
            case Qt::Key_Home:
                target = 0;
                break;
            case Qt::Key_End:
                target = count - 1;
                break;
            case Qt::Key_Escape:
                // The text shown at this moment stays; only the list and the pointer go.
                closeList();
                m_selectedData = nullptr;
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                SelectItem();
                // SelectItem leaves the list open when the item was refused or cannot be taken, so
                // it is closed here in any case.
                closeList();
                selectAll();
                return true;
            default:
                break;
            }
            if (target != -2) {
                if (count > 0) {
                    target = std::clamp(target, 0, count - 1);
                    m_list->setCurrentRow(target);
                    m_list->scrollToItem(m_list->item(target));
                    showListItem(target, true);
                }
                // Moving only shows an item; the pointer is set when SelectItem takes it.
                m_selectedData = nullptr;
                selectAll();
                return true;
            }
        }
        const QString typed = key->text();
        // Control characters do not count as typing, except backspace, which shortens the search
        // text. Delete is excluded by key because its text can be a character above 31.
        const bool typing = !typed.isEmpty() && !(mods & (Qt::ControlModifier | Qt::AltModifier)) &&
                            (typed.at(0).unicode() > 31 || key->key() == Qt::Key_Backspace) &&
                            key->key() != Qt::Key_Escape && key->key() != Qt::Key_Return &&
                            key->key() != Qt::Key_Enter && key->key() != Qt::Key_Delete;
        if (!typing) return false;
        // Opening before the key is applied makes openList remember the text without it.
        if (!m_list && m_autoDropDown && (isWritable() || ButtonEnabled())) openList();
        if (!m_list) return false;
        // Read before QLineEdit changes them; searchAfterTyping needs the old state.
        const QString before = text();
        const int cursor = cursorPosition();
        const int selStart = selectionStart();
        const int selLength = static_cast<int>(selectedText().size());
        // Called directly, and the event is then consumed, so the key is applied once and the
        // search below sees the new text.
        if (isWritable()) QLineEdit::keyPressEvent(key);
        searchAfterTyping(typed.at(0), before, cursor, selStart, selLength);
        return true;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(Event)->reason();
        // Leaving the edit with the list open accepts the current row. Switching windows or
        // opening a popup such as the context menu does not count as leaving.
        if (m_list && m_list->isVisible() && !m_list->hasFocus() && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason) {
            CloseUp(true);
            setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    default:
        return false;
    }
}

// Press, move and release form one gesture: press and move only show rows, and the release takes
// the last one.
bool TCustomDialogEdit::listEvent(QObject*, QEvent* Event)
{
    QListWidget* list = m_list.data();
    if (!list) return false;
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() != Qt::LeftButton) return false;
        const int row = list->indexAt(mouse->position().toPoint()).row();
        // A press beside the rows gives -1, which clears the current row and empties the shown
        // text.
        list->setCurrentRow(row);
        showListItem(row, false);
        m_tracking = true;
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_tracking) return false;
        const int row = list->indexAt(static_cast<QMouseEvent*>(Event)->position().toPoint()).row();
        // Dragging off the rows keeps the last row current.
        if (row >= 0 && row != list->currentRow()) {
            list->setCurrentRow(row);
            showListItem(row, false);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent*>(Event)->button() != Qt::LeftButton) return false;
        m_tracking = false;
        // The list may already be closed by SelectItem; the local pointer was used before that,
        // and closeList then does nothing.
        if (list->currentRow() >= 0) SelectItem();
        closeList();
        return true;
    }
    default:
        return false;
    }
}

bool TCustomDialogEdit::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == this) return EditWndProc(Event);
    if (m_list && Watched == m_list->viewport()) return listEvent(Watched, Event);
    return QLineEdit::eventFilter(Watched, Event);
}

void TCustomDialogEdit::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (m_clickButtonOnDblClick && ButtonEnabled()) ClickButton();
    QLineEdit::mouseDoubleClickEvent(Event);
}

void TCustomDialogEdit::enterEvent(QEnterEvent* Event)
{
    QLineEdit::enterEvent(Event);
    if (OnMouseEnter) OnMouseEnter(this);
}

void TCustomDialogEdit::leaveEvent(QEvent* Event)
{
    QLineEdit::leaveEvent(Event);
    if (OnMouseLeave) OnMouseLeave(this);
}

// --- With a linked dialog -------------------------------------------------------

TCommonDialogEdit::TCommonDialogEdit(QWidget* Parent) : TCustomDialogEdit(Parent) {}

TCommonDialogEdit::~TCommonDialogEdit() = default;

// Linking a file dialog copies its file name into the edit. A null Value only removes the link and
// leaves the text.
void TCommonDialogEdit::SetDialog(TCommonDialog* Value)
{
    m_dialog = Value;
    if (auto* file = qobject_cast<TOpenDialog*>(Value); file && file->IsFileDialog())
        setText(file->FileName());
}

// Without a linked dialog the button behaves as in the base class. A file dialog starts from the
// edit's text: "C:\docs\" sets the folder and an empty file name, "C:\docs\a.txt" sets the folder
// and passes the whole path as the name. The text changes only if Execute succeeds.
void TCommonDialogEdit::ButtonClick()
{
    if (!m_dialog) {
        TCustomDialogEdit::ButtonClick();
        return;
    }
    if (auto* file = qobject_cast<TOpenDialog*>(m_dialog.data()); file && file->IsFileDialog()) {
        const QString path = text().trimmed();
        file->SetInitialDir(TDialogEditLogic::FolderPart(path));
        file->SetFileName(TDialogEditLogic::HasFileNamePart(path) ? path : QString());
        if (file->Execute(this)) setText(file->FileName());
    }
    selectAll();
}

} // namespace library
