/*
 * Builds small documents from page lines, loads them into the preview form and drives it by
 * triggering its actions by object name or calling its methods. The results are read back from the
 * form's state, from the document's own lines, from files on disk or from the text of the written
 * PDFs. A modal dialog is filled in by the handler scope in force at that moment, so a scope has
 * to be opened before the action that raises the dialog. Shown messages and printed files collect
 * in the fixture. One test runs the tool as a separate process instead.
 */
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include "PdfTools.h"

#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "output/preview/ModalRunner.h"
#include "output/preview/ParameterMentes.h"
#include "output/preview/PreviewFormUnit.h"
#include "output/preview/PrinterMarginsFUnit.h"
#include "output/print/NyomtatasUnit.h"
#include "output/print/Printers2.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>

#include <cmath>

#include <gtest/gtest.h>

using namespace output;
using platform::TStringList;

// The preview window, its dialogs and the saved-list groups, driven offscreen;
// modal dialogs are answered through the dialog seams.
namespace
{

const QString kTool = testsupport::ProgramPath(QStringLiteral("pagetool"));

// Makes one page from literal lines; a line's index in the list is its zero-based index on the
// page, which the search tests compare with.
TStringList pageOf(const QStringList& lines)
{
    TStringList page;
    page.AddStrings(lines);
    return page;
}

// Page i carries "Oldal i" at y = 200 * i, so both the text and its place tell the pages apart.
// Line indexes are fixed: 0 font, 1 page number, 2 "ABC DEF", 3 "XABC", 4 "X ABC". A mode 0 search
// for ABC stops at 2 and 4 and passes over 3, so adding or moving a line here changes the hits the
// tests expect.
void fill(TDocumentPages& doc, int count)
{
    for (int i = 1; i <= count; ++i)
        doc.AddPage(pageOf({"SETFONT=Arial;12;", QStringLiteral("TEXT=200;%1;;Oldal %2").arg(200 * i).arg(i),
                            "TEXT=200;1500;;ABC DEF", "TEXT=200;1600;;XABC", "TEXT=200;1700;;X ABC"}));
}

// The ASSERT returns from this helper alone: an unknown action name marks the test as failed, but
// the calling test runs on.
void trigger(QWidget& w, const char* action)
{
    auto* a = w.findChild<QAction*>(QString::fromLatin1(action));
    ASSERT_TRUE(a) << action;
    a->trigger();
}

// Members are built in the order they are declared, whatever the initializer list says: folder
// before printers, which takes it, and printers and messages before the scopes that point at them.
// Destruction runs backwards, so both scopes end while their targets still exist.
struct Fixture
{
    Fixture() : printers({"Első", "Mátrix"}, 0, folder), scope(&printers), sink(&messages) {}
    QString folder = testsupport::NewTempFolder();
    TFilePrinterProvider printers;
    TPrinterProviderScope scope;
    library::TScriptedMessageSink messages;
    library::TMessageSinkScope sink;
};

} // namespace

TEST(Preview, PagesKeysAndLabel)
{
    Fixture f;
    TDocumentPages doc;
    fill(doc, 3);
    TPreviewForm form;
    ASSERT_TRUE(form.Load(&doc, QString(), false));
    EXPECT_EQ(form.PageLabel(), "1 / 3");
    // The steps form one walk and depend on their order: 1 to 2, to 3, still 3 because there is no
    // next page, back to 2, then 1.
    const struct
    {
        const char* action;
        QKeySequence key;
        int page;
    } steps[] = {
        {"AC_NextPage", Qt::Key_PageDown, 2}, {"AC_LastPage", Qt::Key_End, 3}, {"AC_NextPage", Qt::Key_PageDown, 3},
        {"AC_PriorPage", Qt::Key_PageUp, 2},  {"AC_FirstPage", Qt::Key_Home, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.action);
        auto* a = form.findChild<QAction*>(QString::fromLatin1(s.action));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->shortcut(), s.key);
        a->trigger();
        EXPECT_EQ(form.CurrentPage(), s.page);
        EXPECT_EQ(form.PageLabel(), QStringLiteral("%1 / 3").arg(s.page));
    }
    // For these actions just the shortcut is compared; triggering some of them would open a
    // dialog.
    const std::pair<const char*, QKeySequence> keys[] = {
        {"AC_Print", Qt::Key_F2},         {"AC_MentettListak", Qt::Key_F9},
        {"TovabbKeresesAction", Qt::Key_F3}, {"KeresesAction", Qt::Key_F7},
        {"Ef12Action", Qt::Key_F12},      {"AC_ZoomIn", QKeySequence(Qt::CTRL | Qt::Key_Right)},
        {"AC_ZoomOut", QKeySequence(Qt::CTRL | Qt::Key_Left)},
    };
    for (const auto& [name, key] : keys) {
        auto* a = form.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_TRUE(a) << name;
        EXPECT_EQ(a->shortcut(), key) << name;
    }
    const int zoom = form.Zoom();
    trigger(form, "AC_ZoomIn");
    EXPECT_EQ(form.Zoom(), zoom + 1);
    // A zoom above the limit is cut to 135, not refused.
    form.SetZoom(500);
    EXPECT_EQ(form.Zoom(), 135);

    TDocumentPages one;
    fill(one, 1);
    // A form can be loaded again with another document; on a single page both moves leave the
    // label as it was.
    form.Load(&one, QString(), false);
    trigger(form, "AC_NextPage");
    trigger(form, "AC_LastPage");
    EXPECT_EQ(form.PageLabel(), "1 / 1");
}

TEST(Preview, SizesTheImageForTheScreen)
{
    // The zoom makes up for the image width. With the page width formula of the split view test,
    // width * 0.734 * zoom / 100, the three cases give about 775, 724 and 772 pixels. A wide
    // screen therefore gets a wide image with a low zoom.
    struct Case
    {
        QSize screen;
        int zoom, width;
    } cases[] = {{{1920, 1080}, 55, 1920}, {{800, 600}, 94, 1050}, {{1024, 1600}, 93, 1131}};
    for (const Case& c : cases) {
        TDocumentPages doc;
        fill(doc, 1);
        TPreviewForm form;
        // The screen size has to be set before Load, which works out zoom and image width from it.
        form.ScreenSize = c.screen;
        form.Load(&doc, QString(), false);
        EXPECT_EQ(form.Zoom(), c.zoom);
        EXPECT_EQ(form.ImageWidth(), c.width);
    }
}

TEST(Preview, SearchModes)
{
    // Mode 0 wants the text at the start of a word, mode 1 takes it anywhere, and mode 2 also
    // refuses a longer word such as ABCD. Option 1 makes the case count. The searched part is the
    // text field of a TEXT line: ABC in the third field does not match, nor does a MEMO line, even
    // in mode 1.
    struct Case
    {
        const char* line;
        const char* text;
        int mode, options;
        bool match;
    } cases[] = {
        {"TEXT=1;2;;ABC DEF", "ABC", 0, 0, true},  {"TEXT=1;2;;X ABC", "ABC", 0, 0, true},
        {"TEXT=1;2;;XABC", "ABC", 0, 0, false},    {"TEXT=1;2;;XABC", "ABC", 1, 0, true},
        {"TEXT=1;2;;ABC", "ABC", 2, 0, true},      {"TEXT=1;2;;X ABC", "ABC", 2, 0, true},
        {"TEXT=1;2;;ABCD", "ABC", 2, 0, false},    {"TEXT=1;2;;ABC", "abc", 0, 0, true},
        {"TEXT=1;2;;ABC", "abc", 0, 1, false},     {"text=1;2;right;ABC", "ABC", 0, 0, true},
        {"MEMO=1;2;3;4;5;6;;ABC", "ABC", 1, 0, false}, {"TEXT=1;2;ABC;x", "ABC", 1, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPreviewForm::MatchesSearch(c.line, c.text, c.mode, c.options), c.match) << c.line << " / " << c.text;
}

TEST(Preview, SearchDialogAgainWrapAndClear)
{
    Fixture f;
    TDocumentPages doc;
    fill(doc, 2);
    // A copy of the first page before any hit is marked, to compare with after ClearHit. GetPage
    // counts pages from 0, while Pages counts from 1, so GetPage(0) and Pages(1) are the same
    // page.
    TStringList before;
    doc.GetPage(0, before);
    TPreviewForm form;
    form.Load(&doc, QString(), false);
    {
        // The handler stands in for the user while the dialog is modal. It fills in the fields,
        // sets TextChanged itself and clicks the button, and the result the click left in the
        // dialog is what the form gets back.
        TModalHandlerScope answer([](QDialog& d) {
            auto& search = dynamic_cast<TPreviewKeresesForm&>(d);
            search.Prepare();
            search.SzovegEdit->setText("ABC");
            search.TextChanged = true;
            search.SetMode(0);
            search.KeresButton->click();
            return d.result();
        });
        trigger(form, "KeresesAction");
    }
    EXPECT_EQ(form.HitPage, 1);
    EXPECT_EQ(form.HitLine, 2);
    // A hit is marked inside the document: a colour line goes in before the found line and another
    // after it, so "ABC DEF" moves from index 2 to 3 and the closing line lands on 4.
    EXPECT_EQ(doc.Pages(1).Strings(2), "FontColor=255");
    EXPECT_EQ(doc.Pages(1).Strings(4), "FontColor=0");
    const std::pair<int, int> next[] = {{1, 4}, {2, 2}, {2, 4}, {1, 2}}; // the last one wraps
    for (const auto& [page, line] : next) {
        trigger(form, "TovabbKeresesAction");
        EXPECT_EQ(form.HitPage, page);
        EXPECT_EQ(form.HitLine, line);
    }
    // After the wrap the hit is on page 1 again, so this removes the marks from the very page that
    // was copied at the start.
    form.ClearHit();
    EXPECT_TRUE(doc.Pages(1).Equals(before));
    EXPECT_FALSE(form.Search("nincs ilyen", 1, false, 0));
    // Blanks alone do not start a search.
    TPreviewKeresesForm dialog;
    dialog.SzovegEdit->setText("   ");
    dialog.KeresButton->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // Neither the wrap, the failed Search call nor the refused blanks has shown a message. The one
    // about no more hits comes from the dialog route below.
    EXPECT_TRUE(f.messages.ShownTexts().isEmpty());
    {
        TModalHandlerScope answer([](QDialog& d) {
            auto& search = dynamic_cast<TPreviewKeresesForm&>(d);
            search.SzovegEdit->setText("semmi");
            search.TextChanged = true;
            search.KeresButton->click();
            return d.result();
        });
        trigger(form, "KeresesAction");
    }
    EXPECT_EQ(f.messages.ShownTexts(), QStringList{"Nincs több találat."});
}

TEST(Preview, PrintsTheCurrentPageThroughTheSetup)
{
    Fixture f;
    TDocumentPages doc;
    fill(doc, 4);
    TTalvexPrintSetup setup;
    TPreviewForm form;
    // The setup is declared before the form, so it outlives the form that holds its address.
    form.PrintSetup = &setup;
    form.Load(&doc, QString(), false);
    ASSERT_TRUE(form.AC_Print->isEnabled());
    // Page 3 is made current first, because the "current page" choice in the dialog takes its
    // number from the form.
    form.GoToPage(3);
    // Cancelled: nothing printed, the window stays.
    {
        TModalHandlerScope answer([](QDialog&) { return int(QDialog::Rejected); });
        trigger(form, "AC_Print");
    }
    EXPECT_TRUE(f.printers.Files().isEmpty());
    EXPECT_NE(form.result(), QDialog::Accepted);
    {
        TModalHandlerScope answer([](QDialog& d) {
            auto& print = dynamic_cast<TPreviewPrintForm&>(d);
            print.PrinterCombo->setCurrentIndex(1);
            print.AktualisRB->setChecked(true);
            print.AC_Print->trigger();
            return d.result();
        });
        trigger(form, "AC_Print");
    }
    // The choices made in the dialog end up on the document: the current page as the range "3",
    // and the printer at combo index 1 as its name.
    EXPECT_EQ(doc.PageRange, "3");
    EXPECT_EQ(doc.PrinterName, "Mátrix");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_EQ(f.printers.Files().size(), 1);
    EXPECT_TRUE(pdftools::pdfText(f.printers.Files().at(0)).contains("Oldal 3"));

    // Without permission there is no printing.
    TPreviewForm denied;
    // This form gets the same setup as the first one, so AllowPrint alone accounts for the
    // disabled action. It is set before Load.
    denied.PrintSetup = &setup;
    denied.AllowPrint = false;
    denied.Load(&doc, QString(), false);
    EXPECT_FALSE(denied.AC_Print->isEnabled());
}

TEST(Preview, ExportsPdfThroughTheSaveDialog)
{
    Fixture f;
    TDocumentPages doc;
    fill(doc, 2);
    TPreviewForm form;
    form.Load(&doc, QString(), false);
    QString proposed;
    QString target = f.folder + "/lista.pdf";
    // The handler holds references to proposed and target and stays in force for both exports, so
    // changing target later redirects the second one.
    library::TDialogHandlerScope<library::TOpenDialog> dialog([&](library::TOpenDialog& d) {
        proposed = d.Title();
        d.SetFileName(target);
        return true;
    });
    form.PDFExportClick();
    EXPECT_EQ(proposed, "Lista / kimutatás exportálása PDF állományba");
    // The form keeps the file name without its folder.
    EXPECT_EQ(form.PdfFileName, "lista.pdf");
    pdftools::expectQpdfClean(target);
    const QString text = pdftools::pdfText(target);
    EXPECT_TRUE(text.contains("Oldal 1"));
    EXPECT_TRUE(text.contains("Oldal 2"));
    // Ghostscript pads its text with blanks to imitate the layout; simplified() turns each run of
    // them into one, so the two words can be found together.
    const QString gs = pdftools::run("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
                                            "-sOutputFile=-", target})
                           .out.simplified();
    EXPECT_TRUE(gs.contains("Oldal 2")) << gs.toStdString();

    // The folder does not exist, so the file cannot be created. Exactly one message in all also
    // shows that the first export gave none.
    target = f.folder + "/nincs/lista.pdf";
    form.PDFExportClick();
    ASSERT_EQ(f.messages.ShownTexts().size(), 1);
    EXPECT_TRUE(f.messages.ShownTexts().at(0).startsWith("A PDF állomány nem készült el"));
    EXPECT_FALSE(QFile::exists(target));
}

TEST(Preview, LinksShowAndAnswerClicks)
{
    TDocumentPages doc;
    doc.AddPage(pageOf({"SETFONT=Arial;12;BOLD", "<link=talvexlink://lap2>TEXT=300;400;;Tovább</link>",
                        "TEXT=300;800;;sima"}));
    TPreviewForm form;
    form.Load(&doc, QString(), false);
    ASSERT_EQ(form.Links().size(), 1u);
    EXPECT_EQ(form.Links()[0].Target, "talvexlink://lap2");
    // The link tags are taken off the line to be drawn; the target lives on in Links().
    EXPECT_EQ(form.ShownLines().Strings(1), "TEXT=300;400;;Tovább");
    form.SetLinksShown(true);
    // Showing links adds a colour line to the shown lines, and hiding them takes it out again.
    EXPECT_TRUE(form.ShownLines().IndexOf("fontcolor=16711680") >= 0);
    const QRectF r = form.Links()[0].PageRect;
    EXPECT_GT(r.width(), 0);
    form.PaintPage();
    // Some points of the image hit the link; none far from the text does.
    int hits = 0;
    // Every second pixel is tried in both directions. On an A4 page of 2970 tenths of a millimetre
    // the link at y = 400 lies about 13 percent down and the plain line at 800 about 27 percent,
    // so a hit on the plain line would break the quarter limit.
    for (int y = 0; y < form.PreviewImage->height(); y += 2)
        for (int x = 0; x < form.PreviewImage->width(); x += 2)
            if (const TTalvexPreviewLink* link = form.LinkAt(QPoint(x, y))) {
                ++hits;
                EXPECT_LT(y, form.PreviewImage->height() / 4);
                EXPECT_EQ(link->Target, "talvexlink://lap2");
            }
    EXPECT_GT(hits, 0);
    form.SetLinksShown(false);
    EXPECT_EQ(form.ShownLines().IndexOf("fontcolor=16711680"), -1);
}

TEST(Preview, SavesTheLastListOnClose)
{
    Fixture f;
    // Two folder levels are absent here; Load has to create them, as the check right after it
    // shows.
    const QString ini = f.folder + "/uj/listak/Listak.ini";
    TDocumentPages doc;
    fill(doc, 2);
    doc.DocumentName = "Bérlap";
    {
        TPreviewForm form;
        form.Load(&doc, ini, false);
        EXPECT_TRUE(QFileInfo(ini).absoluteDir().exists());
        ASSERT_TRUE(form.ListMenu());
        // Leaves a marked hit in the document on purpose, so that closing has something to clear
        // before the list is written.
        ASSERT_TRUE(form.Search("ABC", 0, false, 0));
        // Rejecting the form is what saves the list; the block then ends, so the form is gone
        // before the files are read.
        form.reject();
    }
    platform::TIniFile file(ini);
    const QString listFile = file.ReadString(kLastListGroup, "FILENEV", QString());
    ASSERT_FALSE(listFile.isEmpty());
    EXPECT_EQ(file.ReadString(kLastListGroup, "DOCUMENTNAME", QString()), "Bérlap");
    EXPECT_EQ(file.ReadString(kLastListGroup, "MATRIXPRINTERRULES", QString()), "DENC SL");
    // The ini holds a bare file name, which is resolved against the folder of the ini itself.
    QFile list(QFileInfo(ini).absolutePath() + "/" + listFile);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray bytes = list.readAll();
    EXPECT_TRUE(bytes.startsWith("<<PAGENUMBER=1>>\r\nSETFONT=Arial;12;\r\n"));
    EXPECT_TRUE(bytes.contains("<<PAGENUMBER=2>>"));
    EXPECT_FALSE(bytes.contains("FontColor=255")); // the hit was cleared first
    // The hidden group is in the file, not in the menu.
    TParametersPopupMenuClass menu(ini, "Lista mentése...");
    // Refresh comes after HiddenGroup is set, so that the menu checked below is built with the
    // group left out.
    menu.HiddenGroup = kLastListGroup;
    menu.Refresh();
    for (QAction* a : menu.Menu()->actions())
        EXPECT_NE(a->data().toString(), kLastListGroup);
}

TEST(ParameterGroups, NamesDefaultsAndLimits)
{
    const QString ini = testsupport::NewTempFolder() + "/p/groups.ini";
    TParametersPopupMenuClass groups(ini, "Lista mentése...");
    // A group is its section: it exists once it holds a value.
    groups.OnSave = [](TParametersINIClass* g) { g->WriteValue("FILENEV", "x.lst"); };
    EXPECT_TRUE(groups.SaveNew("Lista", false));
    // The name is trimmed to "Lista", which is taken, so it is stored as "Lista (1)". The second
    // argument makes it the default group.
    EXPECT_TRUE(groups.SaveNew(" Lista ", true));
    EXPECT_EQ(groups.Groups, (QStringList{"Lista", "Lista (1)"}));
    EXPECT_EQ(groups.GetDefaultGroupName(), "Lista (1)");
    // Refused names: empty or blank ones, one reserved word, and those with a bracket or line
    // break, which would cut the [section] line of an ini file short.
    for (const char* bad : {"", "  ", "belsoparameter", "a]b", "a\nb"})
        EXPECT_FALSE(groups.SaveNew(QString::fromLatin1(bad), false)) << bad;
    groups.WriteValue("KEY", "x"); // no current group: nothing is written
    EXPECT_FALSE(platform::TIniFile(ini).ValueExists("Lista", "KEY"));
    // Deleting the default group also clears the default; it does not pass to the group that
    // remains.
    groups.DeleteGroup("Lista (1)");
    EXPECT_EQ(groups.GetDefaultGroupName(), "");
    EXPECT_EQ(groups.Groups, QStringList{"Lista"});

    // The item is looked up afresh at each use, since it leaves the menu when the group limit is
    // reached.
    const auto saveItem = [&groups]() -> QAction* {
        for (QAction* a : groups.Menu()->actions())
            if (a->objectName() == "SaveNewItem") return a;
        return nullptr;
    };
    ASSERT_TRUE(saveItem());
    // Counting starts at 1 because "Lista" already takes one place; kMaxGroups - 1 more groups
    // reach the limit exactly.
    for (int i = 1; i < TParametersPopupMenuClass::kMaxGroups; ++i)
        groups.SaveNew(QStringLiteral("Csoport %1").arg(i), false);
    EXPECT_EQ(groups.Groups.size(), TParametersPopupMenuClass::kMaxGroups);
    EXPECT_FALSE(saveItem());

    // The file is Windows-1250.
    QFile raw(ini);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains("[Lista]"));
}

TEST(ParameterGroups, DialogsThroughTheSeam)
{
    const QString ini = testsupport::NewTempFolder() + "/groups.ini";
    TParametersPopupMenuClass groups(ini);
    int saves = 0;
    groups.OnSave = [&saves](TParametersINIClass* g) {
        ++saves;
        g->WriteValue("FILENEV", "x.lst");
    };
    QAction* save = nullptr;
    for (QAction* a : groups.Menu()->actions())
        if (a->objectName() == "SaveNewItem") save = a;
    ASSERT_TRUE(save);
    {
        TModalHandlerScope answer([](QDialog& d) {
            d.findChild<QLineEdit*>("NameEdit")->setText("Első]lista");
            return int(QDialog::Accepted);
        });
        // The dialog is accepted, but a name with a bracket creates no group and does not call
        // OnSave, which is why saves is 1 at the end and not 2.
        groups.GroupClick(save);
    }
    EXPECT_TRUE(groups.Groups.isEmpty());
    {
        TModalHandlerScope answer([](QDialog& d) {
            d.findChild<QLineEdit*>("NameEdit")->setText("Első & fő");
            d.findChild<QCheckBox*>("DefaultCB")->setChecked(true);
            return int(QDialog::Accepted);
        });
        groups.GroupClick(save);
    }
    EXPECT_EQ(groups.Groups, QStringList{"Első & fő"});
    EXPECT_EQ(groups.GetDefaultGroupName(), "Első & fő");
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(platform::TIniFile(ini).ReadString("Első & fő", "FILENEV", ""), "x.lst");
    // The name is compared through the action's data, since an ampersand in the text of a Qt
    // action marks a shortcut letter.
    QAction* item = groups.Menu()->actions().at(0);
    EXPECT_EQ(item->data().toString(), "Első & fő");
    {
        TModalHandlerScope answer([](QDialog& d) {
            d.findChild<QRadioButton*>("DeleteRB")->setChecked(true);
            return int(QDialog::Accepted);
        });
        // Clicking the item of an existing group opens a dialog with a delete choice; deleting the
        // group clears it as the default too.
        groups.GroupClick(item);
    }
    EXPECT_TRUE(groups.Groups.isEmpty());
    EXPECT_EQ(groups.GetDefaultGroupName(), "");
}

TEST(PrintDialogs, PrinterChoiceRangeAndMargins)
{
    Fixture f;
    TPreviewPrintForm form;
    // The name may carry the default printer suffix, which is dropped before looking it up in the
    // combo; an empty name selects the first printer here. Prepare reads the name, so it has to
    // run after each change.
    form.PrinterName = "Mátrix (alapértelmezett)";
    form.Prepare();
    EXPECT_EQ(form.PrinterCombo->currentText(), "Mátrix");
    form.PrinterName.clear();
    form.Prepare();
    EXPECT_EQ(form.PrinterCombo->currentText(), "Első");

    form.OldalakRB->setChecked(true);
    // Called directly, because setChecked does not emit the clicked signal of a Qt button.
    form.RangeClick();
    EXPECT_TRUE(form.PagesEdit->isEnabled());
    form.PagesEdit->setText("  ");
    form.AC_Print->trigger();
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(f.messages.ShownTexts().size(), 1);
    EXPECT_TRUE(f.messages.ShownTexts().at(0).startsWith("Kérem, adja meg a nyomtatandó oldalakat"));

    // Cancelling the margins dialog keeps the margins.
    form.Margins = MakeMargins(1, 2, 3, 4);
    {
        TModalHandlerScope answer([](QDialog& d) {
            dynamic_cast<TMargokForm&>(d).BalMargoEdit->setValue(50);
            return int(QDialog::Rejected);
        });
        form.AC_Margins->trigger();
    }
    EXPECT_EQ(form.Margins.Left, 1);
    {
        TModalHandlerScope answer([](QDialog& d) {
            dynamic_cast<TMargokForm&>(d).BalMargoEdit->setValue(150); // beyond the edit's range
            return int(QDialog::Accepted);
        });
        form.AC_Margins->trigger();
    }
    // The spin box cuts 150 down to its maximum of 99 before the accepted dialog hands the margins
    // back; the bottom margin, which was not touched, keeps its 4.
    EXPECT_EQ(form.Margins.Left, 99);
    EXPECT_EQ(form.Margins.Bottom, 4);

    // Without the range option only all pages can be printed; a cancelled setup stays as it was.
    TTalvexPrintSetup setup;
    setup.Options &= ~tpsoAllowSetRange;
    setup.Copies = 2;
    // Starts as true, so the check below also fails if the handler was not run.
    bool rangeEnabled = true;
    {
        TModalHandlerScope answer([&rangeEnabled](QDialog& d) {
            auto& p = dynamic_cast<TPreviewPrintForm&>(d);
            rangeEnabled = p.OldalakRB->isEnabled() || p.AktualisRB->isEnabled() || p.PagesEdit->isEnabled();
            p.PeldanyEdit->setValue(5);
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(setup.Execute());
    }
    EXPECT_FALSE(rangeEnabled);
    EXPECT_EQ(setup.Copies, 2);
    EXPECT_EQ(MakeMargins(1, 2, 3, 4).Right, 3);
}

TEST(PageTool, DrivesThePreview)
{
    const QString folder = testsupport::NewTempFolder();
    QFile f(folder + "/three.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SETFONT=Arial;12;\r\nTEXT=200;200;;ABC egy\r\nPAGEEND\r\nSETFONT=Arial;12;\r\nTEXT=200;200;;ket\r\n"
            "PAGEEND\r\nSETFONT=Arial;12;\r\nTEXT=200;300;;X ABC\r\n");
    f.close();
    QProcess p;
    p.start(kTool, {"preview", f.fileName(), "--page", "2", "--search", "abc", "--again", "--pdf",
                    folder + "/out.pdf", "--grab", folder + "/shot.png"});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), "label=2 / 3\nzoom=94\nhit=1:1\nhit=3:1\n");
    pdftools::expectQpdfClean(folder + "/out.pdf");
    EXPECT_TRUE(QImage(folder + "/shot.png").width() > 0);
    // The exit codes follow the other commands: 1 when the output cannot be written, 2 when an
    // argument is lacking.
    p.start(kTool, {"preview", f.fileName(), "--pdf", folder + "/nincs/out.pdf"});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 1);
    p.start(kTool, {"preview"});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 2);
}

TEST(Preview, StoredListsTabsAndSplitView)
{
    Fixture f;
    TDocumentPages doc;
    fill(doc, 2);
    {
        TPreviewForm plain;
        plain.Load(&doc, QString(), false);
        EXPECT_FALSE(plain.ExternalPreviewPanel->isVisibleTo(&plain)); // no stored lists given
    }
    TTalvexStringPageLists lists;
    TTalvexStringPageList* earlier = lists.AddNew();
    earlier->SetTitle("Előző");
    earlier->AddPage(pageOf({"TEXT=200;200;;Régi 1"}));
    earlier->AddPage(pageOf({"TEXT=200;200;;Régi 2"}));
    // A list without a title, and with just one page, for the tab name and the empty page checked
    // below.
    lists.AddNew()->AddPage(pageOf({"TEXT=200;200;;Névtelen"}));

    TPreviewForm form;
    form.StoredLists = &lists;
    form.Load(&doc, QString(), false);
    EXPECT_TRUE(form.ExternalPreviewPanel->isVisibleTo(&form));
    // Tab 0 is the document and tab n is stored list n - 1, so the untitled list at index 1 sits
    // on tab 2 and is named "1".
    ASSERT_EQ(form.ReportsTabSet->count(), 3);
    EXPECT_EQ(form.ReportsTabSet->tabText(0), "Aktuális");
    EXPECT_EQ(form.ReportsTabSet->tabText(1), "Előző");
    EXPECT_EQ(form.ReportsTabSet->tabText(2), "1"); // untitled: its index

    // A tab shows its list's page of the current number; a list without it shows an empty page.
    form.SelectList(1);
    EXPECT_EQ(form.ShownLines().Strings(0), "TEXT=200;200;;Régi 1");
    form.GoToPage(2);
    EXPECT_EQ(form.ShownLines().Strings(0), "TEXT=200;200;;Régi 2");
    // This list has no page 2, so nothing is shown, yet the label goes on counting the pages of
    // the document.
    form.SelectList(2);
    EXPECT_EQ(form.ShownLines().Count(), 0);
    EXPECT_EQ(form.PageLabel(), "2 / 2");

    // Split view: the next tab's page beside the current one, the image twice as wide plus the gap.
    form.SelectList(0);
    // The width in pixels of one page as drawn, rebuilt from image width and zoom to check the
    // split image against.
    const int pageWidth = int(std::lround(form.ImageWidth() * 0.734 * form.Zoom() / 100.0));
    form.SetSplitMode(true);
    EXPECT_TRUE(form.ShownLines().IndexOf("TEXT=200;400;;Oldal 2") >= 0);
    ASSERT_EQ(form.PartnerLines().Count(), 1);
    EXPECT_EQ(form.PartnerLines().Strings(0), "TEXT=200;200;;Régi 2");
    EXPECT_GE(form.PreviewImage->width(), 2 * pageWidth + 8);
    const QImage image = form.PreviewImage->pixmap().toImage();
    // Both pages are painted: white paper left and right of the gap.
    const int top = image.height() / 2;
    int whiteLeft = 0, whiteRight = 0;
    // Counts white pixels along the middle row, apart for each half. Half a page width is asked
    // for, which leaves room for borders and print on that row.
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, top) == Qt::white) (x < image.width() / 2 ? whiteLeft : whiteRight)++;
    EXPECT_GT(whiteLeft, pageWidth / 2);
    EXPECT_GT(whiteRight, pageWidth / 2);
    form.SetSplitMode(false);
    EXPECT_EQ(form.PartnerLines().Count(), 0);

    // Storing the document appends it under the current title and shows it.
    form.CurrentTitle = "Március";
    form.StoreReportExecute();
    ASSERT_EQ(lists.Count(), 3);
    EXPECT_EQ(lists.Items(2)->Title(), "Március");
    EXPECT_EQ(lists.Items(2)->Count(), 2);
    // One tab for the document and one for each of the three stored lists. The new list is shown,
    // and the document's own tab now bears the current title too.
    EXPECT_EQ(form.ReportsTabSet->count(), 4);
    EXPECT_EQ(form.ShownList(), 3);
    EXPECT_EQ(form.ReportsTabSet->tabText(0), "Március");
    EXPECT_TRUE(form.ShownLines().IndexOf("TEXT=200;400;;Oldal 2") >= 0);

    // The tab menu only reports what it would delete.
    form.SelectList(1);
    // The 1 in the reported text is the tab selected just before.
    form.ReportsTabMenu->findChild<QAction*>("ListaTorleseAction")->trigger();
    form.ReportsTabMenu->findChild<QAction*>("MindenListaTorleseAction")->trigger();
    EXPECT_EQ(f.messages.ShownTexts(), QStringList({"Törlés: 1", "Mindegyik törlése"}));
    EXPECT_EQ(lists.Count(), 3);
}

TEST(Preview, HiddenScriptSaveAndLinkFill)
{
    Fixture f;
    TDocumentPages doc;
    doc.AddPage(pageOf({"SETFONT=Arial;12;BOLD", "<link=talvexlink://lap2>TEXT=300;400;;Tovább ő</link>"}));
    doc.AddPage(pageOf({"TEXT=300;400;;második"}));
    TPreviewForm form;
    form.Load(&doc, QString(), false);
    EXPECT_TRUE(form.SaveScriptAction->shortcut().isEmpty());
    EXPECT_EQ(form.HelpContext, 21000);

    const QString target = f.folder + "/lap1.txt";
    QString title;
    library::TDialogHandlerScope<library::TOpenDialog> dialog([&](library::TOpenDialog& d) {
        title = d.Title();
        d.SetFileName(target);
        return true;
    });
    // Page 2 is made current so that the saved file, which holds page 1, shows that the current
    // page does not matter.
    form.GoToPage(2);
    form.SaveScriptAction->trigger();
    // The expected bytes below are split after \xE1 because a hex escape takes in all hex digits
    // that follow, and the letter b is one.
    EXPECT_EQ(title, "Script mentése");
    // Page 1 as the document holds it (the link line too), in Windows-1250.
    EXPECT_EQ(testsupport::ReadFile(target),
              QByteArray("SETFONT=Arial;12;BOLD\r\n<link=talvexlink://lap2>TEXT=300;400;;Tov\xE1" "bb \xF5</link>\r\n"));

    form.GoToPage(1);
    ASSERT_EQ(form.Links().size(), 1u);
    // Taken before the action repaints the label, so that the two states can be compared.
    const QImage before = form.PreviewImage->pixmap().toImage();
    form.Action1->trigger();
    const QImage after = form.PreviewImage->pixmap().toImage();
    EXPECT_NE(before, after);
    // The link's text is gone: no dark pixel is left near where it was drawn.
    int darkBefore = 0, darkAfter = 0;
    // The top quarter is enough, as the link at y = 400 lies inside it. The test asks for fewer
    // dark pixels than before, not for none.
    for (int y = 0; y < before.height() / 4; ++y)
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixelColor(x, y).lightness() < 100) ++darkBefore;
            if (after.pixelColor(x, y).lightness() < 100) ++darkAfter;
        }
    EXPECT_GT(darkBefore, darkAfter);
}
