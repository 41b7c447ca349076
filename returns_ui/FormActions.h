#pragma once

#include <QKeySequence>
#include <QString>

class QAction;
class QBoxLayout;
class QPushButton;
class QWidget;

// The windows' commands: actions with a shortcut in the window, and buttons
// that trigger an action and follow its caption and state.
namespace returns_ui
{

// An action of form; an empty key gives no shortcut.
QAction* AddFormAction(QWidget* form, const QString& name, const QString& caption, const QKeySequence& key);
// A button in layout showing action's caption, enabled and visible as action is.
QPushButton* AddActionButton(QWidget* form, QBoxLayout* layout, const QString& name, QAction* action);

} // namespace returns_ui
