/*
 * Follows the focus through FocusControlOrEdit in a window with a button, its fallback edit and a
 * third edit that only serves as the starting point.
 */
#include "returns_ui/LocalTypesWidgets.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using returns_ui::FocusControlOrEdit;

TEST(FocusControlOrEdit, FallsBackToTheEditOnlyWhenTheControlCannotTakeFocus)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* control = new QPushButton("ok", &window);
    auto* edit = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    for (QWidget* w :
         {static_cast<QWidget*>(control), static_cast<QWidget*>(edit), static_cast<QWidget*>(other)})
        layout->addWidget(w);
    window.show();

    other->setFocus();
    FocusControlOrEdit(control, edit);
    // The window's own focusWidget() is asked, which does not need the window to be the active
    // one.
    EXPECT_EQ(window.focusWidget(), control);

    other->setFocus();
    control->setEnabled(false);
    FocusControlOrEdit(control, edit);
    EXPECT_EQ(window.focusWidget(), edit);

    // The edit still holds the focus from the step before; without moving it away, this case would
    // pass even if the call did nothing.
    other->setFocus();
    control->setEnabled(true);
    control->hide();
    FocusControlOrEdit(control, edit);
    EXPECT_EQ(window.focusWidget(), edit);

    // Neither can take it: the focus stays where it was.
    other->setFocus();
    edit->setEnabled(false);
    FocusControlOrEdit(control, edit);
    EXPECT_EQ(window.focusWidget(), other);
    FocusControlOrEdit(nullptr, nullptr);
    EXPECT_EQ(window.focusWidget(), other);
}
