/*
 * Implements a line edit for numbers that filters what is typed and can treat some keys and the
 * first mouse click in its own way. The event handlers ask TKeyMaskedEditLogic for a decision and
 * carry it out. A key press goes through the key-down hook, then the mode actions, then the
 * character filter, and reaches QLineEdit if none of them consumed it. The cursor position is
 * reported after the edit has handled the event, so listeners see the new one. One flag links the
 * focus and mouse handlers: it limits the click action to once per focus stay.
 */
#include "library/GeneralEditUnit.h"

#include "platform/FormatSettings.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace library
{

QChar TKeyMaskedEditLogic::DefaultKeyFilter(QChar Key)
{
    const char16_t c = Key.unicode();
    // 8 is Backspace and 27 is Esc; they arrive as characters, so leaving them out would make the
    // filter swallow those keys.
    if (c == 8 || c == 27 || c == u'.' || (c >= u'0' && c <= u'9')) return Key;
    return QChar();
}

int TKeyMaskedEditLogic::TextToInteger(const QString& Text, int Default)
{
    return platform::StrToIntDef(Text, Default);
}

QString TKeyMaskedEditLogic::IntegerToText(int Value, int Default)
{
    // The default value stands for "no number": with a default of -1, the value -1 is shown as an
    // empty text, and an empty text is read back as -1.
    return Value == Default ? QString() : QString::number(Value);
}

TKeyMaskedEditLogic::TKeyAction
TKeyMaskedEditLogic::KeyDownAction(int Key, const TTalvexKeyMaskedEditOperationalModes& Modes)
{
    switch (Key) {
    case Qt::Key_Backspace:
        return Modes.Contains(tkmeomEmptyWithBackSpace) ? TKeyAction::EmptyText : TKeyAction::PassOn;
    case Qt::Key_Delete:
        return Modes.Contains(tkmeomEmptyWithDelete) ? TKeyAction::EmptyText : TKeyAction::PassOn;
    case Qt::Key_Up:
        return Modes.Contains(tkmeomNavigateWithUpDownArrowKeys) ? TKeyAction::FocusPrevious
                                                                 : TKeyAction::PassOn;
    case Qt::Key_Down:
        return Modes.Contains(tkmeomNavigateWithUpDownArrowKeys) ? TKeyAction::FocusNext : TKeyAction::PassOn;
    default:
        return TKeyAction::PassOn;
    }
}

TKeyMaskedEditLogic::TClickAction
TKeyMaskedEditLogic::FirstClickAction(bool HasSelection, const TTalvexKeyMaskedEditOperationalModes& Modes)
{
    // A selection the user has just dragged is kept; of the two focus modes, selecting all wins
    // when both are set.
    if (HasSelection) return TClickAction::None;
    if (Modes.Contains(tkmeomSelectAllMouseFocus)) return TClickAction::SelectAll;
    if (Modes.Contains(tkmeomJumpEndMouseFocus)) return TClickAction::JumpEnd;
    return TClickAction::None;
}

TTalvexKeyMaskedEdit::TTalvexKeyMaskedEdit(QWidget* Parent) : QLineEdit(Parent) {}

TTalvexKeyMaskedEdit::~TTalvexKeyMaskedEdit() = default;

void TTalvexKeyMaskedEdit::SetAlignment(TTalvexAlignment Value)
{
    m_alignment = Value;
    switch (Value) {
    case TTalvexAlignment::taLeftJustify:
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    case TTalvexAlignment::taRightJustify:
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case TTalvexAlignment::taCenter:
        setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        break;
    }
}

int TTalvexKeyMaskedEdit::AsInteger() const
{
    return TKeyMaskedEditLogic::TextToInteger(text(), m_defaultInteger);
}

void TTalvexKeyMaskedEdit::SetAsInteger(int Value)
{
    setText(TKeyMaskedEditLogic::IntegerToText(Value, m_defaultInteger));
}

void TTalvexKeyMaskedEdit::KeyFilter(QChar& Key, Qt::KeyboardModifiers)
{
    Key = TKeyMaskedEditLogic::DefaultKeyFilter(Key);
}

void TTalvexKeyMaskedEdit::EmptyText()
{
    clear();
}

void TTalvexKeyMaskedEdit::setEditPosition()
{
    if (OnSetEditPosition) OnSetEditPosition(this, cursorPosition());
}

bool TTalvexKeyMaskedEdit::filterCharacter(QChar& Key, Qt::KeyboardModifiers Shift)
{
    // A handler replaces the built-in filter instead of adding to it: if it leaves Key alone,
    // letters are let in too.
    if (OnKeyFilter)
        OnKeyFilter(this, Key, Shift);
    else
        KeyFilter(Key, Shift);
    return !Key.isNull();
}

void TTalvexKeyMaskedEdit::keyPressEvent(QKeyEvent* Event)
{
    int key = Event->key();
    if (OnFilterKeyDown) {
        OnFilterKeyDown(this, key);
        // Setting the key to 0 consumes the press. Another value changes only the decisions below;
        // QLineEdit still gets the original event.
        if (key == 0) {
            Event->accept();
            return;
        }
    }
    switch (TKeyMaskedEditLogic::KeyDownAction(key, m_modes)) {
    case TKeyMaskedEditLogic::TKeyAction::EmptyText:
        EmptyText();
        Event->accept();
        setEditPosition();
        return;
    case TKeyMaskedEditLogic::TKeyAction::FocusPrevious:
        focusNextPrevChild(false);
        Event->accept();
        return;
    case TKeyMaskedEditLogic::TKeyAction::FocusNext:
        focusNextPrevChild(true);
        Event->accept();
        return;
    case TKeyMaskedEditLogic::TKeyAction::PassOn:
        break;
    }

    // Typed characters (Backspace and Esc come as characters too) pass the
    // filter one by one; a changed character is inserted in place of the key.
    const QString typed = Event->text();
    // Enter and Tab also carry control characters as text; the limit of 32 keeps them out of the
    // filter, and Ctrl or Alt combinations go round it so that shortcuts reach QLineEdit.
    const bool isCharacter =
        !typed.isEmpty() && !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        (typed.at(0).unicode() >= 32 || key == Qt::Key_Backspace || key == Qt::Key_Escape);
    if (isCharacter) {
        QString accepted;
        bool changed = false;
        for (QChar ch : typed) {
            QChar k = ch;
            if (!filterCharacter(k, Event->modifiers())) {
                changed = true;
                continue;
            }
            changed = changed || k != ch;
            accepted += k;
        }
        // Nothing was left, so the press ends here and is not passed on to the parent.
        if (accepted.isEmpty()) {
            Event->accept();
            setEditPosition();
            return;
        }
        // QLineEdit would insert the event's original text, so a replaced or shortened one is put
        // in by hand: a hook that turns "," into "." gets "." inserted. A character replaced by
        // Backspace becomes a deletion.
        if (changed) {
            if (accepted.at(0).unicode() >= 32)
                insert(accepted);
            else if (accepted.at(0).unicode() == 8)
                backspace();
            Event->accept();
            setEditPosition();
            return;
        }
    }
    QLineEdit::keyPressEvent(Event);
    setEditPosition();
}

void TTalvexKeyMaskedEdit::keyReleaseEvent(QKeyEvent* Event)
{
    int key = Event->key();
    if (OnFilterKeyUp) {
        OnFilterKeyUp(this, key);
        if (key == 0) {
            Event->accept();
            return;
        }
    }
    QLineEdit::keyReleaseEvent(Event);
    // The key tested here is the one the hook left, not necessarily the one released.
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        setEditPosition();
        break;
    default:
        break;
    }
}

void TTalvexKeyMaskedEdit::mousePressEvent(QMouseEvent* Event)
{
    QLineEdit::mousePressEvent(Event);
    setEditPosition();
}

void TTalvexKeyMaskedEdit::mouseMoveEvent(QMouseEvent* Event)
{
    QLineEdit::mouseMoveEvent(Event);
    setEditPosition();
}

void TTalvexKeyMaskedEdit::mouseReleaseEvent(QMouseEvent* Event)
{
    QLineEdit::mouseReleaseEvent(Event);
    // The decision waits for the release because only then is it known whether the user dragged a
    // selection. Setting the flag lets later clicks place the cursor as usual.
    if (Event->button() == Qt::LeftButton && !m_firstClickHandled) {
        m_firstClickHandled = true;
        switch (TKeyMaskedEditLogic::FirstClickAction(hasSelectedText(), m_modes)) {
        case TKeyMaskedEditLogic::TClickAction::SelectAll:
            selectAll();
            break;
        case TKeyMaskedEditLogic::TClickAction::JumpEnd:
            end(false);
            break;
        case TKeyMaskedEditLogic::TClickAction::None:
            break;
        }
    }
    setEditPosition();
}

void TTalvexKeyMaskedEdit::mouseDoubleClickEvent(QMouseEvent* Event)
{
    QLineEdit::mouseDoubleClickEvent(Event);
    setEditPosition();
}

void TTalvexKeyMaskedEdit::focusInEvent(QFocusEvent* Event)
{
    QLineEdit::focusInEvent(Event);
    // Qt selects the whole text when focus arrives by Tab; a mouse click
    // leaves the decision to the first-click rule.
    if (Event->reason() == Qt::MouseFocusReason) m_firstClickHandled = false;
}

void TTalvexKeyMaskedEdit::focusOutEvent(QFocusEvent* Event)
{
    QLineEdit::focusOutEvent(Event);
    // Clearing the flag here arms the click rule for the next visit, however the focus then
    // arrives.
    m_firstClickHandled = false;
}

void TTalvexKeyMaskedEdit::enterEvent(QEnterEvent* Event)
{
    QLineEdit::enterEvent(Event);
    if (OnMouseEnter) OnMouseEnter(this);
}

void TTalvexKeyMaskedEdit::leaveEvent(QEvent* Event)
{
    if (OnMouseLeave) OnMouseLeave(this);
    QLineEdit::leaveEvent(Event);
}

} // namespace library
