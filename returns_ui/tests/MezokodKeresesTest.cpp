// The field-code search over the compiled-in sheet templates: which row a code
// belongs to, the page names of every form, and the dialog driven by keys.
#include "returns_ui/MezokodKereses.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace returns_ui;

namespace
{

// One search and its expected outcome. RowName serves two checks: whether it is null gives the
// expected return value, and its text gives the expected row name, so a miss also has to leave the
// row name empty.
struct TFindCase
{
    int Kind;
    // Selects the sheet within the form, with the same numbers as the dialog's Which: 1 goes with
    // the MBevallasRB button, 2 with ABevallasRB.
    int Which;
    const char* Code;
    const char* RowName; // nullptr: not found
};

// Runs body while the dialog is shown modally, then lets it close.
int whileShown(quint8 kind, const QString& code, int which, const returns::TDokumentum* doc,
               const std::function<void(TMezokodKeresesForm&)>& body)
{
    // Tells the outer function whether the callback got through. An ASSERT failing inside the
    // lambda only leaves the lambda, so this flag is what makes a body that was never reached
    // count as a failure.
    bool ran = false;
    // Queued before the dialog opens, because the call below blocks until the dialog closes; the
    // timer then fires inside the dialog's own event loop. The captures by reference rely on that:
    // the callback has to run before this function returns.
    QTimer::singleShot(0, [&] {
        TMezokodKeresesForm* form = MezokodKeresesForm;
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        form->activateWindow();
        // Delivers the pending activation and focus events first, so that a body can check
        // hasFocus().
        QApplication::processEvents();
        body(*form);
        ran = true;
        // Esc leaves the dialog; a second close guards against a missed key.
        QTest::keyClick(form->MezokodEdit, Qt::Key_Escape);
        // The global pointer is read again instead of using form, and tested for null first,
        // because the key press may already have ended the dialog.
        if (MezokodKeresesForm && MezokodKeresesForm->isVisible()) MezokodKeresesForm->reject();
    });
    const int result = ShowFieldCodeSearch(kind, code, which, doc);
    EXPECT_TRUE(ran);
    return result;
}

} // namespace

// Every search here runs without a document, so the value has to come back empty even when the row
// is found. A row name is the page name, three spaces and the row's label: kind 1, which 2 and
// 0b0001c0001ca give "0608-01   1. sor".
TEST(FieldCodeSearch, FindsTheFirstTemplateLineHoldingTheCode)
{
    // The same code can succeed or fail depending on kind and which: 0B0001C0001CA is found for
    // kind 5 with which 2, but not for kind 1 with which 1. An empty code must count as not found,
    // although every string contains it.
    const TFindCase cases[] = {
        // Typed in lower case; the main sheet of 0608, page 01.
        {1, 2, "0b0001c0001ca", "0608-01   1. sor"},
        // A partial code: the first row of the page that contains it.
        {1, 1, "0B0001C", "0608-03   61. sor"},
        {1, 1, "0B0001C0062BA", "0608-03   62. Munkaviszonnyal kapcsolatos költségtérítés"},
        {1, 1, "0a0001c005a", "0608M   C005"},
        {1, 2, "0A0001C004A", "0608A   Adóazonosító jel"},
        // A main-sheet code with the person sheet chosen, and the reverse.
        {1, 1, "0B0001C0001CA", nullptr},
        {1, 2, "0B0001C0062BA", nullptr},
        {2, 1, "0C0001", "06081K-04   91. sor"},
        {2, 2, "0A0001", "06081KA   E001"},
        {5, 1, "0E0001", "06082-06-01   0. sor"},
        {5, 2, "0B0001C0001CA", "06082-01   1. sor"},
        {5, 2, "0C0001C0017CA", "06082-02/A   17. sor"},
        {6, 1, "0E0001", "06084-06-01   0. sor"},
        {6, 2, "0F0001", "06084-12   411. sor"},
        {7, 1, "0Q0001", "0708-14   810. sor"},
        {7, 2, "0F0001C0168CA", "0708-02-03   168. sor"},
        // The sole trader's form has no search, and nothing finds nothing.
        {3, 1, "0A0001C004A", nullptr},
        {3, 2, "0A0001C004A", nullptr},
        {1, 1, "", nullptr},
        {1, 1, "0Z9999", nullptr},
    };
    for (const TFindCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " which " << c.Which << " " << c.Code);
        // Both results start with old text, so a search that returns false without clearing them
        // fails the comparisons below.
        QString rowName = QStringLiteral("old");
        QString value = QStringLiteral("old");
        EXPECT_EQ(FindFieldCode(c.Kind, c.Which, nullptr, QString::fromUtf8(c.Code), rowName, value),
                  c.RowName != nullptr);
        // An empty and a null QString compare equal, so this accepts either for a miss.
        EXPECT_EQ(rowName, c.RowName ? QString::fromUtf8(c.RowName) : QString());
        EXPECT_EQ(value, QString());
    }
}

TEST(FieldCodeSearch, TheValueComesFromTheDocumentsSheet)
{
    returns::TDokumentum doc;
    platform::TStringList sheet;
    sheet.Add(QStringLiteral("0B0001C0062BA=150000"));
    // Nothing follows the equals sign, so the search for this code below must find the row and
    // still give an empty value.
    sheet.Add(QStringLiteral("0B0001C0063BA="));
    doc.Add(sheet);
    QString rowName;
    QString value;
    // The lower-case code has to match the upper-case name in the sheet as well as the template,
    // or the row would be found without its 150000.
    ASSERT_TRUE(FindFieldCode(1, 1, &doc, QStringLiteral("0b0001c0062ba"), rowName, value));
    EXPECT_EQ(value, QStringLiteral("150000"));
    // A row found whose field the sheet lacks, or a partial code that is no
    // field of the sheet: no value.
    ASSERT_TRUE(FindFieldCode(1, 1, &doc, QStringLiteral("0B0001C0063BA"), rowName, value));
    EXPECT_EQ(value, QString());
    // The sheet has two names beginning with 0B0001C but none that is exactly this. The template
    // search accepts part of a code, the value lookup must not, otherwise 150000 would show up
    // beside row 61.
    ASSERT_TRUE(FindFieldCode(1, 1, &doc, QStringLiteral("0B0001C"), rowName, value));
    EXPECT_EQ(value, QString());
    // A document without any sheet.
    returns::TDokumentum empty;
    // The row comes from the templates alone, so it must be found even when there is no sheet to
    // read a value from.
    ASSERT_TRUE(FindFieldCode(1, 1, &empty, QStringLiteral("0B0001C0062BA"), rowName, value));
    EXPECT_EQ(value, QString());
}

TEST(FieldCodeSearch, PageNamesOfEveryForm)
{
    struct Case
    {
        int Kind, Which;
        const char* Code;
        const char* Page;
    };
    // In these cases the letter after the leading zero decides the page within a kind and sheet:
    // for 5 and 1, B gives 06082-03 and D gives 06082-05. Letters without a page of their own fall
    // back in two ways: to the form's first page, as 0M does with 06082M, or to the bare letter,
    // as 0F does for 5 and 2. Kind 3 gives an empty name.
    const Case cases[] = {
        {1, 1, "0A0001C005A", "0608M"},   {1, 1, "0B0001C0061DA", "0608-03"},
        {1, 1, "0J0001", "0608-11"},      {1, 2, "0A0001C004A", "0608A"},
        {1, 2, "0B0001", "0608-01"},      {1, 2, "0L0001", "0608-11"},
        {2, 1, "0A0001", "06081KM"},      {2, 1, "0B0001", "06081K-03"},
        {2, 1, "0I0001", "06081K-10"},    {2, 2, "0A0001", "06081KA"},
        {2, 2, "0F0001", "06081KA"},      {5, 1, "0B0001", "06082-03"},
        {5, 1, "0D0001", "06082-05"},     {5, 1, "0E0001", "06082-06-01"},
        {5, 1, "0F0001", "06082-06-02"},  {5, 1, "0G0001", "06082-07-01"},
        {5, 1, "0H0001", "06082-07-02"},  {5, 1, "0I0001", "06082-08"},
        {5, 1, "0L0001", "06082-11"},     {5, 1, "0A0001", "06082M"},
        {5, 1, "0M0001", "06082M"},       {5, 2, "0A0001", "06082A"},
        {5, 2, "0B0001", "06082-01"},     {5, 2, "0C0001", "06082-02/A"},
        {5, 2, "0D0001", "06082-02/B"},   {5, 2, "0E0001", "06082-12"},
        {5, 2, "0M0001", "06082-12"},     {5, 2, "0F0001", "F"},
        {6, 1, "0B0001", "06084-03"},     {6, 1, "0E0001", "06084-06-01"},
        {6, 1, "0H0001", "06084-07-02"},  {6, 1, "0K0001", "06084-10"},
        {6, 1, "0A0001", "06084M"},       {6, 1, "0Z0001", "06084M"},
        {6, 2, "0A0001", "06084A"},       {6, 2, "0C0001", "06084-02/A"},
        {6, 2, "0E0001", "06084-02/C"},   {6, 2, "0F0001", "06084-12"},
        {6, 2, "0G0001", "06084-13"},     {6, 2, "0H0001", "H"},
        {7, 1, "0B0001", "0708-04"},      {7, 1, "0E0001", "0708-07"},
        {7, 1, "0F0001", "0708-08-01"},   {7, 1, "0G0001", "0708-08-02"},
        {7, 1, "0J0001", "0708-09-03"},   {7, 1, "0L0001", "0708-10-02"},
        {7, 1, "0M0001", "0708-11"},      {7, 1, "0O0001", "0708-12-02"},
        {7, 1, "0P0001", "0708-13"},      {7, 1, "0Q0001", "0708-14"},
        {7, 1, "0A0001", "0708M"},        {7, 1, "0R0001", "0708M"},
        {7, 2, "0A0001", "0708A"},        {7, 2, "0C0001", "0708-01-02"},
        {7, 2, "0G0001", "0708-02-04"},   {7, 2, "0H0001", "0708-03-01"},
        {7, 2, "0M0001", "0708-03-06"},   {7, 2, "0N0001", "N"},
        {3, 1, "0A0001", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " which " << c.Which << " " << c.Code);
        EXPECT_EQ(FieldCodePageName(c.Kind, c.Which, QString::fromLatin1(c.Code)), QString::fromUtf8(c.Page));
    }
}

TEST(FieldCodeSearch, DialogFromTheWorkspaceSearchesWithPageDown)
{
    // With an empty code there is nothing to search on opening, so the memo starts empty and each
    // later result comes from a key press in the body.
    whileShown(1, QString(), 1, nullptr, [](TMezokodKeresesForm& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("ABev mezőkód keresése"));
        EXPECT_EQ(form.MBevallasRB->text(), QStringLiteral("0608M bevallás"));
        EXPECT_EQ(form.ABevallasRB->text(), QStringLiteral("0608A bevallás"));
        EXPECT_TRUE(form.MBevallasRB->isChecked());
        // No document: the value line is disabled and empty.
        EXPECT_FALSE(form.ErtekEdit->isEnabled());
        EXPECT_FALSE(form.Label2->isEnabled());
        EXPECT_TRUE(form.MegnevezesMemo->toPlainText().isEmpty());
        EXPECT_TRUE(form.MezokodEdit->hasFocus());
        QTest::keyClicks(form.MezokodEdit, QStringLiteral("0b0001c0062ba"));
        // The edit turns the letters into capitals while they are typed, before any search has
        // run.
        EXPECT_EQ(form.MezokodEdit->text(), QStringLiteral("0B0001C0062BA"));
        QTest::keyClick(form.MezokodEdit, Qt::Key_PageDown);
        EXPECT_EQ(form.MegnevezesMemo->toPlainText(),
                  QStringLiteral("0608-03   62. Munkaviszonnyal kapcsolatos költségtérítés"));
        EXPECT_TRUE(form.ErtekEdit->text().isEmpty());
        // The main sheet chosen: the person's code is not there, both fields empty.
        form.ABevallasRB->click();
        // The next search goes by Which, so the click has to update it: 0B0001C0062BA is found
        // with 1 and not with 2.
        EXPECT_EQ(form.Which, 2);
        QTest::keyClick(form.MezokodEdit, Qt::Key_PageDown);
        EXPECT_TRUE(form.MegnevezesMemo->toPlainText().isEmpty());
        // Enter searches too.
        form.MBevallasRB->click();
        EXPECT_EQ(form.Which, 1);
        // Enter must start the search without closing the dialog; the focus stays in the edit,
        // ready for another code.
        QTest::keyClick(form.MezokodEdit, Qt::Key_Return);
        EXPECT_FALSE(form.MegnevezesMemo->toPlainText().isEmpty());
        EXPECT_TRUE(form.MezokodEdit->hasFocus());
    });
    // Freed after use.
    EXPECT_EQ(MezokodKeresesForm, nullptr);
}

TEST(FieldCodeSearch, DialogFromAMainSheetEditorShowsTheValue)
{
    returns::TDokumentum doc;
    platform::TStringList sheet;
    sheet.Add(QStringLiteral("0F0001C0168CA=4711"));
    doc.Add(sheet);
    // The code is passed in lower case and which 2 preselects the second button. No key is pressed
    // in the body, so both results checked there come from the search made on opening.
    whileShown(7, QStringLiteral("0f0001c0168ca"), 2, &doc, [](TMezokodKeresesForm& form) {
        EXPECT_EQ(form.ABevallasRB->text(), QStringLiteral("0708A bevallás"));
        EXPECT_TRUE(form.ABevallasRB->isChecked());
        EXPECT_TRUE(form.ErtekEdit->isEnabled());
        // The code given was searched at once.
        EXPECT_EQ(form.MegnevezesMemo->toPlainText(), QStringLiteral("0708-02-03   168. sor"));
        EXPECT_EQ(form.ErtekEdit->text(), QStringLiteral("4711"));
    });
    EXPECT_EQ(MezokodKeresesForm, nullptr);
}
