#pragma once

// Focus helpers of the return forms.

class QLineEdit;
class QWidget;

namespace returns_ui
{

// Gives the input focus to control when it can take it (it and its parents up
// to the window shown and enabled), else to edit when given and able to;
// otherwise nothing changes.
void FocusControlOrEdit(QWidget* control, QLineEdit* edit);

} // namespace returns_ui
