/*
 * Gives the input focus to the first of two widgets that can take it.
 */
#include "returns_ui/LocalTypesWidgets.h"

#include "library/GeneralCommon.h"

#include <QLineEdit>
#include <QWidget>

namespace returns_ui
{

namespace
{

// Visibility and enabling are judged relative to the window, so a control also qualifies while its
// window is not yet shown.
bool canTakeFocus(QWidget* control)
{
    if (!control) return false;
    QWidget* window = control->window();
    if (control == window) return control->isVisible() && control->isEnabled();
    return control->isVisibleTo(window) && control->isEnabledTo(window);
}

} // namespace

void FocusControlOrEdit(QWidget* control, QLineEdit* edit)
{
    if (canTakeFocus(control))
        library::SafeSetFocus(control);
    else if (canTakeFocus(edit))
        library::SafeSetFocus(edit);
}

} // namespace returns_ui
