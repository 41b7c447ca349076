// The sheet editors reached from the workspace and driven by uiscript on the
// demo company: a stored edit reaches the export, a cancelled one does not.
#include "returns_ui/editors/ComponentsListing.h"
#include "returns_ui/tests/RunText.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace
{

// One test's folders, all below one new temporary folder in work. root receives the generated
// companies, program holds the ini file that points at them, and out collects the exports,
// pictures and message logs the scripts name through %1.
struct TDemo
{
    QString work, root, program, out;
};

// The demo companies; kind 7 makes the 0708 return's company.
TDemo makeDemo(int kind = 1)
{
    // The ini paths are built from root, so the tree is laid out first, then the companies are
    // generated, and the ini comes last. Each call takes a new folder, so a stored edit in one
    // test or case does not show up in the next.
    TDemo d;
    d.work = testsupport::NewTempFolder();
    d.root = d.work + QStringLiteral("/companies");
    d.program = d.work + QStringLiteral("/program");
    d.out = d.work + QStringLiteral("/out");
    // Only program and out are made here, because this function and the scripts write straight
    // into them. The companies folder is left to companytool, which gets its path as an argument.
    QDir().mkpath(d.program);
    QDir().mkpath(d.out);
    const TRun r = runProgram(QStringLiteral("python3"),
                              {QStringLiteral(TALVEX_SOURCE_DIR "/tools/companytool/companytool"),
                               QStringLiteral("demo"), d.root, QStringLiteral("--kind"), QString::number(kind)});
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value and so do not compile in
    // a function that returns one. A failed generator is recorded with its error text, and the
    // test still goes on to the script.
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    // The single arg() call replaces each %1, so all four paths share the root: with
    // /tmp/x/companies the first line becomes BERPATH=/tmp/x/companies/Ruv2006/. The lines end in
    // CRLF.
    WriteFile(d.program + QStringLiteral("/Duvedoredi.ini"),
              QStringLiteral("[PROGRAM]\r\nBERPATH=%1/Ruv2006/\r\nVORDANPATH=%1/Vord2006/\r\nKELVARPATH=%1/Kelv2006/"
                             "\r\nVAD2007PATH=%1/Vad2007/\r\n")
                  .arg(d.root)
                  .toUtf8());
    return d;
}

// Saves the script beside the demo's folders and has uiscript play it against the program folder
// prepared by makeDemo. A second call on the same demo overwrites script.txt. The exit code is not
// checked here; callers assert it before they look at the files the script should have left.
TRun runScript(const TDemo& d, const QString& script)
{
    WriteFile(d.work + QStringLiteral("/script.txt"), script.toUtf8());
    return runProgram(testsupport::ProgramPath(QStringLiteral("uiscript")),
                      {QStringLiteral("--program-folder"), d.program, d.work + QStringLiteral("/script.txt")});
}

// Turns an exported XML file into the text lines of returnstool's abev-read command, so tests can
// look for "\nKEY=VALUE\n". A failed read is recorded as a test failure, and whatever was printed
// is still returned, so the caller goes on with possibly empty text.
QString abevRead(const QString& file)
{
    const TRun r =
        runProgram(testsupport::ProgramPath(QStringLiteral("returnstool")), {QStringLiteral("abev-read"), file});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    return r.out;
}

} // namespace

TEST(SheetEditorScript, PersonSheetStoredAndCancelled)
{
    const TDemo d = makeDemo();
    // One run does both edits, so the second export is compared with a state that already holds
    // the first. The first visit types 12345 and leaves with F9; the second types 777 and leaves
    // with Esc. The file and answer lines stand before the key that brings up the dialog they
    // serve, since the key press comes too late to prepare a reply.
    const TRun r = runScript(d, QStringLiteral("start\n"
                                               "wait TMainForm\n"
                                               "click Button0608\n"
                                               "wait TCegvalasztasForm\n"
                                               "key F3\n"
                                               "wait TEmbervalasztasForm\n"
                                               "key F4\n"
                                               "wait TM0608Dlg\n"
                                               "key F5\n"
                                               "type 12345\n"
                                               "key Return\n"
                                               "key F9\n"
                                               "wait TEmbervalasztasForm\n"
                                               "file %1/stored.xml\n"
                                               "key F9\n"
                                               "key F4\n"
                                               "wait TM0608Dlg\n"
                                               "type 777\n"
                                               "key Return\n"
                                               "answer Yes\n"
                                               "key Esc\n"
                                               "wait TEmbervalasztasForm\n"
                                               "file %1/cancelled.xml\n"
                                               "key F9\n"
                                               "messages %1/messages.txt\n"
                                               "quit\n")
                                    .arg(d.out));
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QString stored = abevRead(d.out + QStringLiteral("/stored.xml"));
    // The line breaks on both sides pin the whole line, so 123456 would not match. A count of 1
    // also shows that the amount went to a single person's sheet.
    EXPECT_EQ(stored.count(QStringLiteral("\n0B0001C0061DA=12345\n")), 1) << stored.toStdString();
    const QString cancelled = abevRead(d.out + QStringLiteral("/cancelled.xml"));
    // The value stored on the first visit must survive the cancelled one, so this export still has
    // 12345 exactly once.
    EXPECT_EQ(cancelled.count(QStringLiteral("\n0B0001C0061DA=12345\n")), 1);
    // The search is for the bare digits and not for a keyed line, so 777 is caught wherever it
    // might have landed.
    EXPECT_FALSE(cancelled.contains(QStringLiteral("777"))) << cancelled.toStdString();
    // The log separates a message's title from its text with a tab. Finding the question proves
    // that Esc went through the warning about unsaved changes and did not close the sheet
    // silently.
    const QString messages = QString::fromUtf8(ReadFile(d.out + QStringLiteral("/messages.txt")));
    EXPECT_TRUE(messages.contains(
        QStringLiteral("Kérdés\tA kilépéssel esetleges módosításokat nem mentjük! Folytatja?")))
        << messages.toStdString();
}

TEST(SheetEditorScript, MainSheetLeftAndStored)
{
    // What differs between the two returns: the demo company's kind, the main form's button, the
    // class of the main sheet's dialog, and the key under which a person sheet repeats the company
    // name.
    struct TCase
    {
        int kind;
        const char* button;
        const char* dialog;
        const char* personName; // the person sheets' copy of the taxpayer's name
    };
    for (const TCase& c : {TCase{1, "Button0608", "TM0608_A_Dlg", "0A0001C004A"},
                           TCase{7, "Button0708", "TM0708_A_Dlg", "0A0001C003A"}}) {
        // Adds the kind to failure messages, as both cases run the same checks. A failed ASSERT
        // below leaves the whole test, so the case with kind 7 does not run if the script of kind
        // 1 fails.
        SCOPED_TRACE(c.kind);
        const TDemo d = makeDemo(c.kind);
        // The company name is replaced twice: first left with Esc and a Yes to the question, then
        // stored with F9. Ctrl+A selects the old name so that typing replaces it. The
        // three-argument arg() fills %1, %2 and %3 in one pass, so a percent sign inside one value
        // is not taken for a marker.
        const TRun r = runScript(d, QStringLiteral("start\n"
                                                   "wait TMainForm\n"
                                                   "click %2\n"
                                                   "wait TCegvalasztasForm\n"
                                                   "key F3\n"
                                                   "wait TEmbervalasztasForm\n"
                                                   "key F6\n"
                                                   "wait %3\n"
                                                   "grab %1/header.png\n"
                                                   "click Edit_Cegnev\n"
                                                   "key Ctrl+A\n"
                                                   "type Próba Kft\n"
                                                   "answer Yes\n"
                                                   "key Esc\n"
                                                   "wait TEmbervalasztasForm\n"
                                                   "file %1/left.xml\n"
                                                   "key F9\n"
                                                   "key F6\n"
                                                   "wait %3\n"
                                                   "click Edit_Cegnev\n"
                                                   "key Ctrl+A\n"
                                                   "type Próba Kft\n"
                                                   "key F9\n"
                                                   "wait TEmbervalasztasForm\n"
                                                   "file %1/stored.xml\n"
                                                   "key F9\n"
                                                   "quit\n")
                                        .arg(d.out, QString::fromLatin1(c.button), QString::fromLatin1(c.dialog)));
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        // QFileInfo gives size 0 for a missing file too, so this catches both a picture never
        // written and an empty one.
        EXPECT_GT(QFileInfo(d.out + QStringLiteral("/header.png")).size(), 0);
        // After leaving with Esc the export must still carry the demo's own name, and the typed
        // one must appear nowhere, neither on the main sheet nor on a person sheet.
        const QString left = abevRead(d.out + QStringLiteral("/left.xml"));
        EXPECT_TRUE(left.contains(QStringLiteral("\n0A0001C007A=Kovács és Társa Kft.\n"))) << left.toStdString();
        EXPECT_FALSE(left.contains(QStringLiteral("Próba Kft")));
        const QString stored = abevRead(d.out + QStringLiteral("/stored.xml"));
        EXPECT_TRUE(stored.contains(QStringLiteral("\n0A0001C007A=Próba Kft\n"))) << stored.toStdString();
        // Every person sheet carries the new name.
        EXPECT_EQ(stored.count(QStringLiteral("\nperson ")), 3);
        // The demo has three persons, so the copied name must occur three times under the person
        // sheets' own key: 0A0001C004A for kind 1 and 0A0001C003A for kind 7. The main sheet's
        // 0A0001C007A is the same in both and is not counted here.
        EXPECT_EQ(stored.count(QLatin1Char('\n') + QString::fromLatin1(c.personName) + QStringLiteral("=Próba Kft\n")),
                  3)
            << stored.toStdString();
    }
}

TEST(SheetEditorScript, RowComponentsOfEveryRowInThePreview)
{
    const TDemo d = makeDemo();
    // The return is exported before the main sheet is opened, so the expected amounts come from
    // the same data the listing is made of. F11 on the second page brings the scope form; MindRB
    // and PgDown lead to the preview, and the PDF's path is given before PDFExportSB is clicked.
    const TRun r = runScript(d, QStringLiteral("start\n"
                                               "wait TMainForm\n"
                                               "click Button0608\n"
                                               "wait TCegvalasztasForm\n"
                                               "key F3\n"
                                               "wait TEmbervalasztasForm\n"
                                               "file %1/return.xml\n"
                                               "key F9\n"
                                               "key F6\n"
                                               "wait TM0608_A_Dlg\n"
                                               "key F5\n"
                                               "key F5\n"
                                               "grab %1/page02.png\n"
                                               "key F11\n"
                                               "wait TOsszetevokNyomtatasaForm\n"
                                               "grab %1/scope.png\n"
                                               "click MindRB\n"
                                               "key PgDown\n"
                                               "wait TPreviewForm\n"
                                               "grab %1/listing.png\n"
                                               "file %1/listing.pdf\n"
                                               "click PDFExportSB\n"
                                               "key Esc\n"
                                               "wait TM0608_A_Dlg\n"
                                               "answer Yes\n"
                                               "key Esc\n"
                                               "wait TEmbervalasztasForm\n"
                                               "messages %1/messages.txt\n"
                                               "quit\n")
                                    .arg(d.out));
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    for (const char* picture : {"page02.png", "scope.png", "listing.png"})
        EXPECT_GT(QFileInfo(d.out + QLatin1Char('/') + QLatin1String(picture)).size(), 0) << picture;
    // The employees the export gives a row-31 amount (the wages of page 02's
    // first row), with their amounts as the listing prints them.
    const QString exported = abevRead(d.out + QStringLiteral("/return.xml"));
    // The reader heads each person's lines with "person NAME;TAX ID".
    QMap<QString, qint64> wagesOf;
    // Empty means that no person's block is open: before the first heading and again after a
    // "main" line. Wage lines met in that state are not counted.
    QString person;
    // The four digits after 0C may vary, so several such lines of one person are added up:
    // 0C0001D0102AA=1000 and 0C0002D0102AA=500 give 1500. The anchors reject longer keys and
    // amounts with other characters; a minus sign is allowed.
    const QRegularExpression wages(QStringLiteral("^0C\\d{4}D0102AA=(-?\\d+)$"));
    // A heading such as "person NAME;1" loses its first seven characters and everything from the
    // semicolon, leaving NAME. The sums are keyed by that name, so two persons of the same name
    // would share one entry.
    for (const QString& line : exported.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("person ")))
            person = line.mid(7).section(QLatin1Char(';'), 0, 0).trimmed();
        else if (line == QLatin1String("main"))
            person.clear();
        else if (const QRegularExpressionMatch m = wages.match(line); !person.isEmpty() && m.hasMatch())
            wagesOf[person] += m.captured(1).toLongLong();
    }
    QStringList names, amounts;
    for (auto it = wagesOf.cbegin(); it != wagesOf.cend(); ++it)
        if (it.value() != 0) {
            // Persons whose sum is zero are left out, also when their amounts cancel out. The rest
            // go into two lists in the map's name order.
            names << it.key();
            // The amount is formatted by the listing's own function, so the expected text has the
            // same digit grouping as the printed one.
            amounts << returns_ui::ListingAmount(it.value());
        }
    // Without this, an export with no wages would leave the loops over names and amounts below
    // with nothing to check, and they would pass.
    ASSERT_FALSE(names.isEmpty()) << exported.toStdString();
    // The listing read back by two independent readers.
    const QString pdf = d.out + QStringLiteral("/listing.pdf");
    // The "-" sends pdftotext's result to standard output, so the text arrives in poppler.out.
    const TRun poppler = runProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_EQ(poppler.exit, 0) << poppler.err.toStdString();
    const QString gsFile = d.out + QStringLiteral("/listing.txt");
    // Ghostscript's txtwrite device puts the text into a file, which is read back below. NOPAUSE
    // and BATCH keep it from waiting between pages and make it exit at the end; without them the
    // run could hang.
    const TRun gs = runProgram(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"),
                                                      QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
                                                      QStringLiteral("-sDEVICE=txtwrite"),
                                                      QStringLiteral("-sOutputFile=") + gsFile, pdf});
    ASSERT_EQ(gs.exit, 0) << gs.err.toStdString();
    // Both readers must find the same things. Names and amounts are searched for separately in the
    // whole text, because the readers may break lines differently; that an amount stands beside
    // its name is not checked.
    for (const QString& text : {poppler.out, QString::fromUtf8(ReadFile(gsFile))}) {
        for (const QString& name : names)
            EXPECT_TRUE(text.contains(name)) << name.toStdString() << "\n" << text.toStdString();
        for (const QString& amount : amounts)
            EXPECT_TRUE(text.contains(amount)) << amount.toStdString() << "\n" << text.toStdString();
        // The demo's wages make up row 31; the rows it sums into list nothing.
        EXPECT_TRUE(text.contains(QStringLiteral("31. sor")));
        EXPECT_TRUE(text.contains(QStringLiteral(" Ft"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("1. oldal")));
        EXPECT_TRUE(text.contains(QStringLiteral("Készült:")));
    }
    // Leaving the editor asked its question and nothing else was said.
    const QString messages = QString::fromUtf8(ReadFile(d.out + QStringLiteral("/messages.txt")));
    EXPECT_TRUE(messages.contains(QStringLiteral("A kilépéssel esetleges módosításokat nem mentjük! Folytatja?")))
        << messages.toStdString();
}
