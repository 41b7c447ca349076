/*
 * A line edit that can hold its input to an edit mask. With a mask set, the mask state owns the
 * text and cursor: key presses change that state first, and show then copies the result into the
 * widget. With no mask, values and keys go straight to QLineEdit.
 */
#include "output/MaskEdit.h"

#include "platform/FormatSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

namespace output
{

TMaskEdit::TMaskEdit(QWidget* parent) : QLineEdit(parent) {}

TMaskEdit::TMaskEdit(const QString& Mask, QWidget* parent) : QLineEdit(parent)
{
    SetEditMask(Mask);
}

TMaskEdit::~TMaskEdit() = default;

void TMaskEdit::SetEditMask(const QString& Mask)
{
    // Read before the mask changes, because Value depends on the mask in force; SetValue below
    // then applies it under the new one.
    const QString value = Value();
    if (Mask.isEmpty())
        m_mask.reset();
    else
        m_mask = std::make_unique<platform::TMaskEditState>(
            platform::TEditMask(Mask, platform::HungarianFormatSettings()));
    SetValue(value);
}

QString TMaskEdit::EditMask() const
{
    return m_mask ? m_mask->EditMask().Mask() : QString();
}

void TMaskEdit::SetValue(const QString& Value)
{
    if (m_mask) {
        m_mask->SetValue(Value);
        show(0);
    } else
        setText(Value);
}

QString TMaskEdit::Value() const
{
    return m_mask ? m_mask->Value() : text();
}

void TMaskEdit::keyPressEvent(QKeyEvent* event)
{
    if (!m_mask || isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    platform::TMaskEditState& state = *m_mask;
    // Must precede the plain Backspace and Delete branches, which act at the cursor and ignore the
    // selection.
    if (hasSelectedText() && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        state.DeleteRange(selectionStart(), int(selectedText().size()));
        // The widget's selection is still intact here, since its text only changes in show.
        state.SetCursorPosition(selectionStart());
    } else if (event->key() == Qt::Key_Backspace)
        state.Backspace();
    else if (event->key() == Qt::Key_Delete)
        state.Delete();
    else if (event->key() == Qt::Key_Left)
        state.CursorLeft();
    else if (event->key() == Qt::Key_Right)
        state.CursorRight();
    else if (event->key() == Qt::Key_Home)
        state.SetCursorPosition(0);
    else if (event->key() == Qt::Key_End)
        state.SetCursorPosition(state.EditMask().Length());
    else if (event->matches(QKeySequence::Paste))
        state.TypeText(QApplication::clipboard()->text());
    else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
             !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (hasSelectedText()) state.SetCursorPosition(selectionStart());
        // One key event can carry several characters, so each is typed into the mask separately.
        for (QChar c : event->text())
            state.TypeChar(UpperCase ? c.toUpper() : c);
    } else {
        // Other keys go to the base class, and the return skips the refresh from the mask state.
        QLineEdit::keyPressEvent(event);
        return;
    }
    show(state.CursorPosition());
    event->accept();
}

// Needs a mask; setText moves the cursor to the end, so the position is set afterwards.
void TMaskEdit::show(int cursor)
{
    setText(m_mask->Text());
    setCursorPosition(cursor);
}

} // namespace output
