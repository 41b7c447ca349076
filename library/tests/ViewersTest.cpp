/*
 * Drives the viewers for rich text, native documents and HTML, the web archive reader and the item
 * picker, largely through key presses and actions on real widgets. Scoped handlers answer the file
 * and print dialogs and a message sink catches warnings, each for as long as its scope lasts, so
 * no test waits for a person. Where a call opens a modal form, a callback queued beforehand
 * operates and closes it. Some results are compared with what unrtf, pdftotext and python3 make of
 * the same files, so these tools must be installed.
 */
#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "library/HTMLReader.h"
#include "library/ListsUnit.h"
#include "library/MhtArchive.h"
#include "library/RTFReader.h"
#include "library/RVFReader.h"
#include "library/TetelSelect.h"

#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace library;

namespace
{
QString dataFile(const char* name)
{
    // The build must define TALVEX_TEST_DATA as a string literal, because it is joined with the
    // next literal at compile time.
    return QStringLiteral(TALVEX_TEST_DATA "/viewers/") + QLatin1String(name);
}

// Returns standard output only. A tool that cannot start or takes over 30 seconds gives a marker
// text, so the comparison that follows fails with a visible reason instead of an empty result.
QByteArray runToolBytes(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return QByteArrayLiteral("<did not finish>");
    return p.readAllStandardOutput();
}

QString runTool(const QString& program, const QStringList& args)
{
    return QString::fromUtf8(runToolBytes(program, args));
}

// Readers break lines and space text differently, so texts are compared word by word.
QStringList words(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Runs Driver inside the next modal loop, once the dialog is up.
void whenModal(std::function<void(QWidget*)> Driver)
{
    // A zero timer fires only once an event loop runs, which here is the loop of the dialog opened
    // next. Queue it right before that call. Driver must close the dialog, or the call does not
    // return, and whatever it captures by reference must live until then. With no modal window the
    // assertion leaves only this lambda, not the test.
    QTimer::singleShot(0, qApp, [Driver] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        Driver(modal);
    });
}
} // namespace

// --- RTF --------------------------------------------------------------------------

TEST(PrepareRtfForWin1250, CodePageAndFontCharsetsBecomeCentralEuropean)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // A missing code page is inserted right after \rtf1 and another one is overwritten. Font
    // charsets 0 and 204 become 238, but 2 stays because symbol fonts do not hold letters of a
    // code page. In the last case \bin11 covers the 11 raw bytes "\fcharset0x", so the 0 in there
    // must stay.
    const Case cases[] = {
        {"{\\rtf1\\ansi x}", "{\\rtf1\\ansicpg1250\\ansi x}"},
        {"{\\rtf1 x}", "{\\rtf1\\ansicpg1250 x}"},
        {"{\\rtf1\\ansi\\ansicpg1252 x}", "{\\rtf1\\ansi\\ansicpg1250 x}"},
        {"{\\rtf1\\ansicpg1250{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset2 Symbol;}{\\f2\\fcharset204 "
         "B;}}}",
         "{\\rtf1\\ansicpg1250{\\fonttbl{\\f0\\fcharset238 A;}{\\f1\\fcharset2 Symbol;}{\\f2\\fcharset238 "
         "B;}}}"},
        // A plain fallback character after a Unicode letter becomes an escape.
        {"{\\rtf1\\ansicpg1250 t\\u369?r\\u337 ?x\\u8364\\'80\\u-3913{}}",
         "{\\rtf1\\ansicpg1250 t\\u369\\'3fr\\u337 \\'3fx\\u8364\\'80\\u-3913{}}"},
        // Escapes and binary data are not control words.
        {"{\\rtf1\\ansicpg1250 \\\\fcharset0 \\'f5\\bin11 \\fcharset0xy}",
         "{\\rtf1\\ansicpg1250 \\\\fcharset0 \\'f5\\bin11 \\fcharset0xy}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrepareRtfForWin1250(c.in), QByteArray(c.out)) << c.in;
}

TEST(TRTFReaderForm, ShowsTheTextUnrtfReadsAndSavesTheOriginalBytes)
{
    const QString fixture = dataFile("valtozasok.rtf");
    const QByteArray original = testsupport::ReadFile(fixture);
    // With an empty fixture the byte comparison at the end would prove nothing.
    ASSERT_FALSE(original.isEmpty());

    TRTFReaderForm form;
    QFile file(fixture);
    // The file is passed unopened; LoadDocument has to open it.
    ASSERT_TRUE(form.LoadDocument(&file, "Változások", "Változások nyomtatása", "valtozasok.rtf"));
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Változások"));
    const QString shown = form.PlainText();
    EXPECT_EQ(words(shown),
              words(QString::fromUtf8("Frissítések Árvíztűrő tükörfúrógép Ő Ű Második sor tabbal")));

    // unrtf's own text output writes each letter's code modulo 256 (ő comes
    // out as "Q"): compare through the same narrowing.
    QByteArray text = runToolBytes("unrtf", {"--text", fixture});
    // Drops unrtf's own heading; 18 is the length of the dashed line with its line break.
    text = text.mid(text.indexOf("-----------------\n") + 18);
    QString narrowed;
    // For example ő is U+0151, and 0x151 & 0xFF is 0x51, the code of Q.
    for (QChar ch : shown)
        narrowed += QChar(ch.unicode() & 0xFF);
    EXPECT_EQ(words(narrowed.replace(QChar(0xA0), ' ')), words(QString::fromLatin1(text)));

    // Saving writes the loaded bytes, whatever the viewer made of them.
    const QString target = testsupport::NewTempFolder() + "/mentett.rtf";
    QString title, filter, initial;
    // Stands in for the save dialog: it notes what the viewer has preset, then chooses the target,
    // and returning true means accepted. It has to be in place before F9 is pressed.
    TDialogHandlerScope<TOpenDialog> answer([&](TOpenDialog& d) {
        title = d.Title();
        filter = d.Filter();
        initial = d.FileName();
        d.SetFileName(target);
        return true;
    });
    form.show();
    // Qt gives a window's shortcuts their key presses only while that window is active.
    QApplication::setActiveWindow(&form);
    QTest::keyClick(&form, Qt::Key_F9);
    EXPECT_EQ(title, QString::fromUtf8("Mentés"));
    EXPECT_EQ(filter, QString::fromUtf8("Rich Text fájlok (*.rtf)|*.rtf|Minden fájl (*.*)|*.*"));
    EXPECT_EQ(initial, "valtozasok.rtf");
    EXPECT_EQ(testsupport::ReadFile(target), original);
}

TEST(TRTFReaderForm, EscapesAreWindows1250EvenWhenTheFileSaysOtherwise)
{
    TRTFReaderForm form;
    QFile file(dataFile("latin1_header.rtf"));
    ASSERT_TRUE(form.LoadDocument(&file, "x", "", ""));
    EXPECT_EQ(words(form.PlainText()), words(QString::fromUtf8("Ősz ürülő ár")));
}

TEST(TRTFReaderForm, UnicodeLettersWithPlainFallbacksKeepTheirWord)
{
    TRTFReaderForm form;
    QBuffer buffer;
    // Each ? is the fallback for the letter before it and must disappear. Kept, it would break the
    // word into "tű?rő?kő?dő?s".
    buffer.setData("{\\rtf1\\ansi t\\u369?r\\u337?k\\u337?d\\u337?s \\u8364?os\\par}");
    ASSERT_TRUE(form.LoadDocument(&buffer, "x", "", ""));
    EXPECT_EQ(form.PlainText().trimmed(), QString::fromUtf8("tűrőkődős €os"));
}

TEST(TRTFReaderForm, ButtonsFollowTitlesAndAMissingFileChangesNothing)
{
    TRTFReaderForm form;
    QBuffer empty;
    form.LoadDocument(&empty, "Cím", "", "");
    // An empty print title hides the print button and an empty save name hides the save button.
    // isVisibleTo is used because the form itself is never shown, so isVisible would be false for
    // all three.
    EXPECT_FALSE(form.NyomtatButton->isVisibleTo(&form));
    EXPECT_FALSE(form.MentButton->isVisibleTo(&form));
    EXPECT_TRUE(form.BezarButton->isVisibleTo(&form));

    ASSERT_TRUE(form.LoadDocumentFromFile(dataFile("valtozasok.rtf"), "Cím", "Nyomtatás", "ment.rtf"));
    EXPECT_TRUE(form.NyomtatButton->isVisibleTo(&form));
    EXPECT_TRUE(form.MentButton->isVisibleTo(&form));
    const QString before = form.PlainText();
    EXPECT_FALSE(form.LoadDocumentFromFile(dataFile("nincs.rtf"), "Cím", "Nyomtatás", "ment.rtf"));
    EXPECT_EQ(form.PlainText(), before);
    // An empty file name counts as success but loads nothing, so the earlier text stays.
    EXPECT_TRUE(form.LoadDocumentFromFile("", "Cím", "", ""));
    EXPECT_EQ(form.PlainText(), before);
}

TEST(TRTFReaderForm, PrintsThroughThePrinterTheDialogChose)
{
    TRTFReaderForm form;
    ASSERT_TRUE(form.LoadDocumentFromFile(dataFile("valtozasok.rtf"), "Cím", "Változások", "x.rtf"));
    const QString pdf = testsupport::NewTempFolder() + "/nyomtatas.pdf";
    bool printToFile = true;
    // Points the printer at a PDF file before the viewer draws, so that pdftotext can read back
    // what was printed.
    TDialogHandlerScope<TPrintDialog> answer([&](TPrintDialog& d, QPrinter& printer) {
        printToFile = d.PrintToFileEnabled();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    form.NyomtatAction->trigger();
    // The flag starts as true, so false shows both that the handler ran and that printing to file
    // was not offered.
    EXPECT_FALSE(printToFile);
    const QString text = runTool("pdftotext", {"-enc", "UTF-8", pdf, "-"});
    EXPECT_TRUE(text.contains(QString::fromUtf8("Árvíztűrő tükörfúrógép"))) << text.toStdString();
}

// --- Document viewer ----------------------------------------------------------------

TEST(TRVFReaderForm, NativeDocumentsAreNotShownButSavedAsTheyCame)
{
    const QByteArray native("-8 1 1\r\n0 0 0 0 0 0 0\r\nnative document body");
    TRVFReaderForm form;
    QBuffer buffer;
    buffer.setData(native);
    // False means that the text is not shown; the bytes are still kept for saving.
    EXPECT_FALSE(form.LoadDocument(&buffer, "Változások", "Nyomtatás", "valtozasok.rvf", true));
    EXPECT_TRUE(form.IsNativeDocument());
    EXPECT_EQ(form.PlainText(), TRVFReaderForm::NativeFormatMessage());
    EXPECT_FALSE(form.NyomtatAction->isEnabled());

    const QString folder = testsupport::NewTempFolder();
    QString target;
    // The handler holds target by reference, so each save below uses the name set just before it.
    TDialogHandlerScope<TOpenDialog> answer([&target](TOpenDialog& d) {
        d.SetFileName(target);
        return true;
    });
    TScriptedMessageSink sink;
    TMessageSinkScope scope(&sink);
    target = folder + "/valtozasok.rtf";
    // Saving under an .rtf name is refused with one message, as these bytes are not rich text.
    // Under .rvf they are written unchanged.
    form.MentAction->trigger();
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_EQ(sink.Shown().size(), 1);
    target = folder + "/valtozasok.rvf";
    form.MentAction->trigger();
    EXPECT_EQ(testsupport::ReadFile(target), native);

    // Rich text handed over as native is still shown.
    QFile rtf(dataFile("valtozasok.rtf"));
    EXPECT_TRUE(form.LoadDocument(&rtf, "x", "", "y", true));
    EXPECT_TRUE(form.PlainText().contains(QString::fromUtf8("Árvíztűrő")));
}

// --- Web archives and the HTML viewer ------------------------------------------------

TEST(TMhtArchive, DecodesPartsAndFindsThemByLocationAndId)
{
    TMhtArchive archive;
    ASSERT_TRUE(archive.LoadFromFile(dataFile("sugo.mht")));
    ASSERT_EQ(archive.Parts().size(), 3u);
    const TMimePart* root = archive.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->MediaType, "text/html");
    EXPECT_EQ(root->Charset, "utf-8");

    // Python's own MIME reader decodes the same page.
    const QString python =
        runTool("python3", {"-c",
                            "import email,sys;m=email.message_from_binary_file(open(sys.argv[1],'rb'));"
                            "p=[x for x in m.walk() if x.get_content_type()=='text/html'][0];"
                            "sys.stdout.buffer.write(p.get_payload(decode=True))",
                            dataFile("sugo.mht")});
    // Python's reader turns CR LF into LF.
    EXPECT_EQ(archive.RootHtml().remove('\r'), python);
    EXPECT_TRUE(archive.RootHtml().contains(QString::fromUtf8("soft sortörések is próbára")));

    const QByteArray png = testsupport::ReadFile(QStringLiteral(TALVEX_SOURCE_DIR "/library/images/browse.png"));
    const TMimePart* image = archive.Find("kepek/gomb.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Body, png);
    // Compared as pointers: the full address and the relative path must lead to the very same
    // part.
    EXPECT_EQ(archive.Find("file:///C:/Program%20Files/Talvex/Sugo/kepek/gomb.png"), image);
    const TMimePart* logo = archive.Find("cid:logo@talvex");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->Body, png);
    EXPECT_EQ(archive.Find("kepek/nincs.png"), nullptr);

    // =3D is an equals sign, and = at a line end joins the lines, even with a blank after it.
    // =C5=91 gives the two bytes of ő. =zz is not hex and stays as it is, while the single = at
    // the very end is dropped.
    EXPECT_EQ(TMhtArchive::DecodeQuotedPrintable("a=3Db=\r\nc= \r\nd=C5=91=zz="),
              QByteArray("a=bcd\xC5\x91=zz"));
    // The quoted boundary itself holds = and ;, so cutting the header at every semicolon would
    // leave only "--=".
    EXPECT_EQ(
        TMhtArchive::HeaderParameter("multipart/related; type=\"text/html\"; boundary=\"--=;x\"", "boundary"),
        "--=;x");
    EXPECT_FALSE(archive.Load("no headers here"));
}

TEST(THTMLReaderForm, ShowsAWebArchiveWithItsPictures)
{
    THTMLReaderForm form;
    ASSERT_TRUE(form.LoadHTMLDocument(dataFile("sugo.mht"), 42));
    EXPECT_EQ(form.HelpContext(), 42);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Dokumentáció"));
    EXPECT_TRUE(
        form.HTMLDocumentBrowser->toPlainText().contains(QString::fromUtf8("Árvíztűrő tükörfúrógép")));
    // The browser fetches pictures through loadResource, which must hand over the part's bytes
    // unchanged for a relative path as well as for a cid address.
    const QByteArray png = testsupport::ReadFile(QStringLiteral(TALVEX_SOURCE_DIR "/library/images/browse.png"));
    for (const char* ref : {"kepek/gomb.png", "cid:logo@talvex"})
        EXPECT_EQ(
            form.HTMLDocumentBrowser->loadResource(QTextDocument::ImageResource, QUrl(ref)).toByteArray(),
            png)
            << ref;
    EXPECT_FALSE(form.ProgressPanel->isVisible());
}

TEST(THTMLReaderForm, BackOnlyUndoesJumpsInsideThePage)
{
    THTMLReaderForm form;
    ASSERT_TRUE(form.LoadHTMLDocument(dataFile("oldal.html"), 0));
    EXPECT_FALSE(form.VisszaAction->isEnabled());
    EXPECT_FALSE(form.EloreAction->isEnabled());
    const QUrl page = form.HTMLDocumentBrowser->source();
    // A jump to an anchor adds a history step from the page to the page with #vege, which is what
    // the back action may undo.
    form.HTMLDocumentBrowser->setSource(QUrl("#vege"));
    EXPECT_TRUE(form.VisszaAction->isEnabled());
    form.VisszaActionExecute();
    EXPECT_EQ(form.HTMLDocumentBrowser->source(), page);
    EXPECT_TRUE(form.EloreAction->isEnabled());
    // Back from a page (no "#") stays put, also by Backspace.
    form.EloreActionExecute();
    // The history is now page, #vege, page. There is a step to go back to, so staying put shows
    // that the viewer refuses it and not that the history is empty.
    form.HTMLDocumentBrowser->setSource(page);
    form.VisszaActionExecute();
    EXPECT_EQ(form.HTMLDocumentBrowser->source(), page);
    form.show();
    QApplication::setActiveWindow(&form);
    form.HTMLDocumentBrowser->setFocus();
    QTest::keyClick(form.HTMLDocumentBrowser, Qt::Key_Backspace);
    EXPECT_EQ(form.HTMLDocumentBrowser->source(), page);
    // From an anchor Backspace does go back, so the key is not simply swallowed.
    form.HTMLDocumentBrowser->setSource(QUrl("#vege"));
    QTest::keyClick(form.HTMLDocumentBrowser, Qt::Key_Backspace);
    EXPECT_EQ(form.HTMLDocumentBrowser->source(), page);
}

TEST(ShowHTMLDocument, WarnsAboutAMissingFileAndFreesTheForm)
{
    TScriptedMessageSink sink;
    TMessageSinkScope scope(&sink);
    EXPECT_FALSE(ShowHTMLDocument("/nincs/ilyen.html", 0, "x"));
    ASSERT_EQ(sink.ShownTexts().size(), 1);
    EXPECT_EQ(sink.ShownTexts()[0], QString::fromUtf8("A dokumentáció nem található (/nincs/ilyen.html)"));
    EXPECT_EQ(sink.Shown()[0].Request.Caption, QString::fromUtf8("Figyelmeztetés"));
    // The global pointer must be null again after a failed load as well as after a normal close;
    // otherwise it would point to a freed form.
    EXPECT_EQ(HTMLReaderForm, nullptr);

    bool shown = false;
    // Escape lets ShowHTMLDocument return. The flag is checked after the call, because it stays
    // false if the callback never ran or found another window.
    whenModal([&shown](QWidget* modal) {
        shown = modal == HTMLReaderForm && HTMLReaderForm->HTMLDocumentBrowser->toPlainText().contains(
                                               QString::fromUtf8("Első bekezdés"));
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_TRUE(ShowHTMLDocument(dataFile("oldal.html"), 0, "x"));
    EXPECT_TRUE(shown);
    EXPECT_EQ(HTMLReaderForm, nullptr);
}

// --- Item picker -------------------------------------------------------------------

TEST(SelectTetel, ReturnsTheChosenLineOrMinusOne)
{
    // No callback is queued here, so an empty list must return without opening a dialog.
    EXPECT_EQ(SelectTetel("x", {}, 0, nullptr, 0), -1);

    TIntegerList codes;
    for (int c : {10, 20, 30})
        codes.Add(c);
    // Starts at -2 because currentRow can itself be -1 for no row, so an unset value stays
    // recognizable.
    int preselected = -2;
    QList<int> formCodes;
    whenModal([&](QWidget* modal) {
        auto* form = qobject_cast<TTetelSelectForm*>(modal);
        ASSERT_NE(form, nullptr);
        preselected = form->TetelekListBox->currentRow();
        for (int i = 0; i < form->Kodok()->Count(); ++i)
            formCodes << form->Kodok()->Items(i);
        QTest::keyClick(form->TetelekListBox, Qt::Key_Down);
        QTest::keyClick(form->TetelekListBox, Qt::Key_Return);
    });
    // Index 7 lies outside the three items, so the first row is selected. Down moves from 0 to 1,
    // and Return gives that row.
    EXPECT_EQ(SelectTetel("Válasszon", {"Egy\t1", "Kettő\t2", "Három\t3"}, 7, &codes, 40), 1);
    EXPECT_EQ(preselected, 0);
    EXPECT_EQ(formCodes, (QList<int>{10, 20, 30}));

    whenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    // Escape gives -1 although row 2 was preselected.
    EXPECT_EQ(SelectTetel("x", {"a", "b", "c"}, 2, nullptr, 0), -1);

    // A handler decides: here the first Space is refused, the second taken.
    int calls = 0;
    whenModal([](QWidget* modal) {
        auto* form = static_cast<TTetelSelectForm*>(modal);
        QTest::keyClick(form->TetelekListBox, Qt::Key_Space);
        QTest::keyClick(form->TetelekListBox, Qt::Key_Space);
    });
    // With a handler, Space does not close the form by itself. The handler is called each time and
    // accepts on the second call, and the result is the preselected row 2.
    EXPECT_EQ(SelectTetel("x", {"a", "b", "c"}, 2, nullptr, 0,
                          [&calls](TTetelSelectForm* form) {
                              if (++calls == 2) form->accept();
                          }),
              2);
    EXPECT_EQ(calls, 2);
}

TEST(THTMLReaderForm, PrintsAndStaysDisabledAfterAFailedPrint)
{
    THTMLReaderForm form;
    ASSERT_TRUE(form.LoadHTMLDocument(dataFile("sugo.mht"), 0));
    const QString pdf = testsupport::NewTempFolder() + "/sugo.pdf";
    {
        // The inner braces end this handler before the next print is given a different one.
        TDialogHandlerScope<TPrintDialog> answer([&pdf](TPrintDialog&, QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        form.NyomtatAction->trigger();
    }
    EXPECT_TRUE(form.NyomtatAction->isEnabled());
    EXPECT_TRUE(
        runTool("pdftotext", {"-enc", "UTF-8", pdf, "-"}).contains(QString::fromUtf8("Második rész")));

    TScriptedMessageSink sink;
    TMessageSinkScope scope(&sink);
    TDialogHandlerScope<TPrintDialog> answer([](TPrintDialog&, QPrinter& printer) {
        // No printer on this machine: Qt falls back to PDF without a file.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString());
        return true;
    });
    form.NyomtatAction->trigger();
    ASSERT_EQ(sink.ShownTexts().size(), 1);
    EXPECT_TRUE(sink.ShownTexts()[0].startsWith(QString::fromUtf8("A nyomtatás során hiba történt (")));
    // A failed print turns printing off for this form, along with its tool button, while the
    // successful one above left it on.
    EXPECT_FALSE(form.NyomtatAction->isEnabled());
    EXPECT_FALSE(form.PrintToolButton->isEnabled());
}

TEST(ViewerInputs, DamagedArchivesAndRichTextAreReadSafely)
{
    const QByteArray mht = testsupport::ReadFile(dataFile("sugo.mht"));
    const QByteArray rtf = testsupport::ReadFile(dataFile("valtozasok.rtf")) + "\\bin99999 \\u";
    ASSERT_FALSE(mht.isEmpty());
    // Every cut, and a few thousand flipped bytes: nothing may read outside
    // the data (the sanitizers watch) and a result must stay usable.
    for (qsizetype cut = 0; cut <= mht.size(); cut += 7) {
        TMhtArchive archive;
        if (archive.Load(mht.left(cut))) {
            archive.RootHtml();
            archive.Find("kepek/gomb.png");
            archive.Find("cid:logo@talvex");
        }
    }
    for (qsizetype cut = 0; cut <= rtf.size(); ++cut)
        PrepareRtfForWin1250(rtf.left(cut));
    // A fixed seed gives the same damage in every run, so a failure can be repeated. The
    // arithmetic is unsigned and wraps around by definition.
    quint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 3000; ++round) {
        QByteArray damaged = mht;
        for (int k = 0; k < 4; ++k)
            damaged[next() % damaged.size()] = static_cast<char>(next() >> 8);
        TMhtArchive archive;
        if (archive.Load(damaged)) archive.RootHtml();
        QByteArray badRtf = rtf;
        // Picks one of six characters that mean something in rich text: backslash, both braces,
        // quote, 0 and blank. The index stays below 6, so the literal's closing zero is never
        // taken.
        badRtf[next() % badRtf.size()] = "\\{}'0 "[next() % 6];
        EXPECT_FALSE(PrepareRtfForWin1250(badRtf).isEmpty());
    }
}
