/*
 * Checks the version window and the hot keys that open it. A modal handler stands in for the user:
 * it runs while the window is open, reads or presses what it needs, and returns the dialog result
 * that lets the opening call finish. Program kind, product version and the version hook are global
 * settings, so they are set before the window opens and put back after each test.
 */
#include "output/VerzioszamFormUnit.h"

#include "library/FormattedLabelUnit.h"
#include "library/PendingUpdate.h"
#include "output/preview/ModalRunner.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace output;

namespace
{

// What one opening of the window showed.
struct TShown
{
    QString Program, Product, File;
    QStringList ABev;
    bool GroupVisible = false;
    int Height = 0;
};

// Opens the window once and copies its texts while the form still exists. The global form pointer
// must name this dialog during the call and be null afterwards, so nothing may be read from the
// form after ShowVersionWindow returns.
TShown showOnce()
{
    TShown shown;
    TModalHandlerScope modal([&](QDialog& dialog) {
        auto& form = static_cast<TVerzioszamForm&>(dialog);
        EXPECT_EQ(VerzioszamForm(), &form);
        shown.Program = form.ProgramLabel->text();
        shown.Product = form.Verzioszam1Label->text();
        shown.File = form.Verzioszam2Label->text();
        shown.ABev = {form.ABevLabel->Caption(), form.Apeh0708ALabel->Caption(), form.Apeh0708MLabel->Caption()};
        // isHidden asks about the group box itself, whereas isVisible would also be false whenever
        // the dialog is not on screen.
        shown.GroupVisible = !form.APEHVerziokGB->isHidden();
        shown.Height = form.height();
        return int(QDialog::Rejected);
    });
    ShowVersionWindow();
    EXPECT_EQ(VerzioszamForm(), nullptr);
    return shown;
}

// Saves the product version before each test and restores it afterwards, with kind 0 and an empty
// hook, so that tests do not depend on their order.
class VersionWindow : public testing::Test
{
protected:
    void SetUp() override { m_product = VersionProductVersion(); }
    void TearDown() override
    {
        SetVersionProgramKind(0);
        SetABevVersionHook({});
        SetVersionProductVersion(m_product);
    }
    QString m_product;
};

} // namespace

TEST_F(VersionWindow, TaxReturnProgramShowsTheABevLinesAndIsTaller)
{
    SetVersionProgramKind(ReturnsProgramKind);
    SetVersionProductVersion("2026.12.01 build 77");
    library::SetProgramVersion("3.1.4.15");
    // The hook has two parts, one for the main version and one that answers by id. The value "4<0"
    // contains a character that opens a tag in the label markup, so it must arrive as <LT>.
    SetABevVersionHook({[] { return QString("2.45.0"); },
                        [](const QString& id) { return id == "0708A" ? QString("3.5") : QString("4<0"); }});
    const TShown shown = showOnce();
    EXPECT_EQ(shown.Program, "Bevallások - Talvex - APEH bevallások");
    EXPECT_EQ(shown.Product, "2026.12.01 b"); // cut to 12 characters
    EXPECT_EQ(shown.File, "(fájlverzió: 3.1.4.15)");
    EXPECT_EQ(shown.ABev, QStringList({"ABev:<TAB><FONTSTYLE=BOLD>2.45.0<FONTSTYLE=NORMAL>",
                                       "0708A:<TAB><FONTSTYLE=BOLD>3.5<FONTSTYLE=NORMAL>",
                                       "0708M:<TAB><FONTSTYLE=BOLD>4<LT>0<FONTSTYLE=NORMAL>"}));
    EXPECT_TRUE(shown.GroupVisible);
    EXPECT_EQ(shown.Height, 304);
}

TEST_F(VersionWindow, WithoutHookTheABevValuesAreEmptyAndOtherKindsAreShort)
{
    SetVersionProgramKind(ReturnsProgramKind);
    // No hook is set here, so the bold tags enclose nothing, but the three lines and the taller
    // window remain.
    TShown shown = showOnce();
    EXPECT_EQ(shown.ABev, QStringList({"ABev:<TAB><FONTSTYLE=BOLD><FONTSTYLE=NORMAL>",
                                       "0708A:<TAB><FONTSTYLE=BOLD><FONTSTYLE=NORMAL>",
                                       "0708M:<TAB><FONTSTYLE=BOLD><FONTSTYLE=NORMAL>"}));
    EXPECT_EQ(shown.Height, 304);

    bool hookCalled = false;
    // For another program kind the hook must not even be called. The group is hidden and the
    // height drops from 304 to 177.
    SetABevVersionHook({[&] {
                            hookCalled = true;
                            return QString("1");
                        },
                        {}});
    SetVersionProgramKind(6);
    shown = showOnce();
    EXPECT_FALSE(hookCalled);
    EXPECT_FALSE(shown.GroupVisible);
    EXPECT_EQ(shown.Height, 177);
    EXPECT_TRUE(shown.Product.size() <= 12);
    EXPECT_FALSE(shown.Product.isEmpty()); // the compiled-in product version
}

TEST_F(VersionWindow, HotKeyOpensOnceSwallowsTheKeyAndLetsOtherKeysPass)
{
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    // A menu paste on Ctrl+V must not fire either.
    int actionFired = 0;
    QAction paste(&edit);
    paste.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    paste.setShortcutContext(Qt::WindowShortcut);
    QObject::connect(&paste, &QAction::triggered, [&] { ++actionFired; });
    edit.addAction(&paste);
    // A known clipboard text makes any leaked paste show up in the edit field.
    QApplication::clipboard()->setText("X");

    TVersionHotKeyFilter filter;
    // Installed on the application object, the filter sees key events before the widgets that
    // should receive them.
    qApp->installEventFilter(&filter);
    int opened = 0;
    TModalHandlerScope modal([&](QDialog& dialog) {
        ++opened;
        // A second press while open does nothing more and goes nowhere.
        QTest::keyClick(&dialog, Qt::Key_V, Qt::ControlModifier);
        // This press is aimed at the edit field behind the window, the one before at the window
        // itself. Either would raise the counter if it opened a second window.
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        return int(QDialog::Rejected);
    });

    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(edit.text(), "");
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(opened, 2); // a fresh window after the first closed
    EXPECT_EQ(actionFired, 0);

    // An added Shift or Alt makes it a different key, which must not open the window.
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(opened, 2);
    edit.clear();
    // Shift+Insert pastes by another route. It proves that the clipboard and the field work, so
    // the empty text above was the filter's doing.
    QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(edit.text(), "X");

    // F10 belongs to the tax-return program only.
    QTest::keyClick(&edit, Qt::Key_F10);
    EXPECT_EQ(opened, 2);
    SetVersionProgramKind(ReturnsProgramKind);
    // F10 alone and with Alt each open the window, taking the count from 2 to 4, while Ctrl or
    // Shift leaves it there.
    QTest::keyClick(&edit, Qt::Key_F10);
    QTest::keyClick(&edit, Qt::Key_F10, Qt::AltModifier);
    EXPECT_EQ(opened, 4);
    QTest::keyClick(&edit, Qt::Key_F10, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(opened, 4);
    qApp->removeEventFilter(&filter);
}
