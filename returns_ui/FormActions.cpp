/*
 * Builds the command actions of a window and the buttons that trigger them and follow their state.
 */
#include "returns_ui/FormActions.h"

#include <QAction>
#include <QBoxLayout>
#include <QPushButton>
#include <QWidget>

namespace returns_ui
{

QAction* AddFormAction(QWidget* form, const QString& name, const QString& caption, const QKeySequence& key)
{
    auto* a = new QAction(caption, form);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // The parent given above does not make the shortcut work; the action must also be among the
    // actions of a widget in the window.
    form->addAction(a);
    return a;
}

QPushButton* AddActionButton(QWidget* form, QBoxLayout* layout, const QString& name, QAction* action)
{
    auto* b = new QPushButton(action->text(), form);
    b->setObjectName(name);
    // Dialog buttons are auto-default otherwise, and a focused one would take Enter from the
    // default button.
    b->setAutoDefault(false);
    b->setEnabled(action->isEnabled());
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, b, [action, b] {
        b->setText(action->text());
        b->setEnabled(action->isEnabled());
        b->setVisible(action->isVisible());
    });
    layout->addWidget(b);
    return b;
}

} // namespace returns_ui
