/*
 * Tests helpers for creating, freeing, centring, focusing and raising windows, on real widgets.
 * Focus and activation depend on the window system, so the tests wait for a window to become
 * active before they check the focus of the application. Null arguments are passed to most of the
 * helpers and must be harmless.
 */
#include "library/GeneralCommon.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace library;

namespace
{

// The tag tells how a form was made: 0 by the default constructor, 7 by the factory lambdas below.
class TTestForm : public QWidget
{
public:
    explicit TTestForm(int tag = 0) : tag(tag) {}
    int tag;
};

// A window with three edits; the last one starts disabled, the middle one hidden.
struct EditWindow
{
    // Declared first because the edits are created with it as parent, and members are initialised
    // in order. It owns the edits, which are deleted with it.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* first = new QLineEdit(window.get());
    QLineEdit* hidden = new QLineEdit(window.get());
    QLineEdit* disabled = new QLineEdit(window.get());

    EditWindow()
    {
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(first);
        layout->addWidget(hidden);
        layout->addWidget(disabled);
        // Hidden explicitly, so showing the window later does not bring this edit up with the
        // others.
        hidden->hide();
        disabled->setEnabled(false);
    }
};

} // namespace

TEST(Forms, CreateFormIfNilAndFreeAndNilObject)
{
    TTestForm* form = nullptr;
    CreateFormIfNil(form);
    ASSERT_NE(form, nullptr);
    TTestForm* const created = form;
    CreateFormIfNil(form);
    EXPECT_EQ(form, created);
    // The pointer is already set, so the factory is not used and the tag stays 0.
    CreateFormIfNil(form, [] { return new TTestForm(7); });
    EXPECT_EQ(form->tag, 0);

    // A QPointer turns null once its object is destroyed, which proves that the form is deleted at
    // once and not left to the event loop.
    QPointer<QWidget> watch(form);
    FreeAndNilObject(form);
    EXPECT_EQ(form, nullptr);
    EXPECT_TRUE(watch.isNull());
    FreeAndNilObject(form); // nothing to free

    CreateFormIfNil(form, [] { return new TTestForm(7); });
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->tag, 7);
    QPointer<TTestForm> guarded(form);
    FreeAndNilObject(guarded);
    EXPECT_TRUE(guarded.isNull());
}

TEST(Forms, CenterFormOnWorkAreaPerAxis)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        int width, height, x, y;
    };
    // Each axis is handled on its own. A form 50 pixels too wide would start 25 pixels outside the
    // area if centred, so it is put at the left edge instead, while its height is still centred.
    const Case cases[] = {
        {200, 100, area.left() + (area.width() - 200) / 2, area.top() + (area.height() - 100) / 2},
        {201, 101, area.left() + (area.width() - 201) / 2, area.top() + (area.height() - 101) / 2},
        {area.width() + 50, 100, area.left(), area.top() + (area.height() - 100) / 2},
        {100, area.height() + 1, area.left() + (area.width() - 100) / 2, area.top()},
        {area.width(), area.height(), area.left(), area.top()},
    };
    for (const auto& c : cases) {
        QWidget form;
        // Allows small sizes, so a minimum size cannot alter the one the expected position is
        // computed from.
        form.setMinimumSize(1, 1);
        form.resize(c.width, c.height);
        form.move(3, 4);
        CenterFormOnWorkArea(&form);
        EXPECT_EQ(form.pos(), QPoint(c.x, c.y)) << c.width << "x" << c.height;
        EXPECT_EQ(form.size(), QSize(c.width, c.height));
    }
    CenterFormOnWorkArea(nullptr);
}

TEST(Forms, SafeSetActiveControlBeforeTheWindowIsShown)
{
    EditWindow w;
    SafeSetActiveControl(w.disabled);
    SafeSetActiveControl(w.hidden);
    SafeSetActiveControl(nullptr);
    // The window itself is refused as well: it cannot be its own active control.
    SafeSetActiveControl(w.window.get());
    EXPECT_EQ(w.window->focusWidget(), nullptr);

    SafeSetActiveControl(w.first);
    // The window remembers the edit, and the application focus follows only once the window is
    // active.
    EXPECT_EQ(w.window->focusWidget(), w.first);
    EXPECT_EQ(QApplication::focusWidget(), nullptr); // no focus change yet

    w.window->show();
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    EXPECT_EQ(QApplication::focusWidget(), w.first);
}

TEST(Forms, SafeSetFocusOnlyWhereFocusCanGo)
{
    EditWindow w;
    auto* second = new QLineEdit(w.window.get());
    w.window->layout()->addWidget(second);
    w.window->show();
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    SafeSetFocus(w.first);
    ASSERT_EQ(QApplication::focusWidget(), w.first);

    // Each refused target must leave the focus where it was, not clear it.
    SafeSetFocus(w.disabled);
    SafeSetFocus(w.hidden);
    SafeSetFocus(nullptr);
    EXPECT_EQ(QApplication::focusWidget(), w.first);

    SafeSetFocus(second);
    EXPECT_EQ(QApplication::focusWidget(), second);
    SafeSetActiveControl(w.first); // in an active window this focuses at once
    EXPECT_EQ(QApplication::focusWidget(), w.first);
}

TEST(Forms, BringWindowToFrontActivatesAndRestores)
{
    QWidget back, front;
    back.resize(100, 100);
    front.resize(100, 100);
    back.show();
    front.show();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));

    BringWindowToFront(&back, true);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&back));
    EXPECT_EQ(QApplication::activeWindow(), &back);

    front.showMinimized();
    BringWindowToFront(&front, false);
    // A minimised window is restored even though the second argument is false.
    EXPECT_FALSE(front.isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&front));

    BringWindowToFront(nullptr, true);
}
