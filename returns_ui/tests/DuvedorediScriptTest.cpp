// The whole road through the program's windows, driven by uiscript: settings
// typed, a 0608 return converted, stored, exported, printed to PDF and reopened.
#include "returns_ui/tests/RunText.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

// Builds demo companies, then plays one script that enters the folders, opens a company's return,
// exports it, prints it and opens the same company again. The checks afterwards work from what the
// run left on disk: the settings file, the stored return, the XML, the PDF and the message list.
// Later script steps rely on the earlier ones, so their order matters.
TEST(DuvedorediScript, SettingsConversionExportPdfAndReopening)
{
    const QString work = testsupport::NewTempFolder();
    const QString root = work + QStringLiteral("/companies");
    const QString program = work + QStringLiteral("/program");
    const QString out = work + QStringLiteral("/out");
    // The program and output folders are made here, while root is just a path handed to
    // companytool for its demo data.
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(QDir().mkpath(out));
    TRun r = runProgram(
        QStringLiteral("python3"),
        {QStringLiteral(TALVEX_SOURCE_DIR "/tools/companytool/companytool"), QStringLiteral("demo"), root});
    // Stops the test on failure, since the script expects the 3 companies and 3 workers of the
    // demo data.
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();

    // %1 becomes root and %2 becomes out, so the first typed line ends up as root followed by
    // /Ruv2006/. The file and answer lines stand before the key whose dialog they serve:
    // export.xml is set up before F9, return.pdf and the No before F7. The last "answer No" is for
    // the second F3, which meets the return stored in the first round and asks whether to collect
    // the data again.
    const QString script = QStringLiteral("start\n"
                                          "wait TMainForm\n"
                                          "expect 0608 havi bevallás\n"
                                          "key F9\n"
                                          "wait TBeallitasokForm\n"
                                          "expect Verziószám: \n"
                                          "key Ctrl+A\n"
                                          "type %1/Ruv2006/\n"
                                          "key Down\n"
                                          "key Ctrl+A\n"
                                          "type %1/Vord2006/\n"
                                          "key Return\n"
                                          "key Ctrl+A\n"
                                          "type %1/Kelv2006/\n"
                                          "key PgDown\n"
                                          "wait TMainForm\n"
                                          "click Button0608\n"
                                          "wait TCegvalasztasForm\n"
                                          "expect Cég kiválasztása (3 db. cég)  -  0608 bevallás\n"
                                          "expect béta kft\n"
                                          "key F3\n"
                                          "wait TEmbervalasztasForm\n"
                                          "expect Dolgozók (3 dolgozó):\n"
                                          "expect 12345676-2-41\n"
                                          "key Ctrl+V\n"
                                          "wait TVerzioszamForm\n"
                                          "expect APEH programok/nyomtatványok\n"
                                          "key Esc\n"
                                          "wait TEmbervalasztasForm\n"
                                          "grab %2/workspace.png\n"
                                          "file %2/export.xml\n"
                                          "key F9\n"
                                          "file %2/return.pdf\n"
                                          "answer No\n"
                                          "key F7\n"
                                          "key Esc\n"
                                          "wait TCegvalasztasForm\n"
                                          "answer No\n"
                                          "key F3\n"
                                          "wait TEmbervalasztasForm\n"
                                          "expect Dolgozók (3 dolgozó):\n"
                                          "key Esc\n"
                                          "wait TCegvalasztasForm\n"
                                          "key Esc\n"
                                          "wait TMainForm\n"
                                          "messages %2/messages.txt\n"
                                          "quit\n")
                               .arg(root, out);
    // Written as UTF-8 because the expected window texts hold accented letters.
    WriteFile(work + QStringLiteral("/script.txt"), script.toUtf8());
    // The program folder is a fresh temporary one, so the run starts without saved settings and
    // its ini file can be read back below.
    r = runProgram(testsupport::ProgramPath(QStringLiteral("uiscript")),
                   {QStringLiteral("--program-folder"), program, work + QStringLiteral("/script.txt")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();

    // The typed folders are saved, in Windows-1250 beside the program.
    const QString ini = QString::fromLatin1(ReadFile(program + QStringLiteral("/Duvedoredi.ini")));
    EXPECT_TRUE(ini.contains(QStringLiteral("BERPATH=") + root + QStringLiteral("/Ruv2006/\r\n")));
    // The script types no export folder. Both export paths come from the files chosen for F9 and
    // F7: out/export.xml leaves out/ here, with its closing slash.
    EXPECT_TRUE(ini.contains(QStringLiteral("EXPORTPATH=") + out + QStringLiteral("/\r\n")));
    EXPECT_TRUE(ini.contains(QStringLiteral("PDFEXPORTPATH=") + out + QStringLiteral("/\r\n")));

    const QString stored = root + QStringLiteral("/Ruv2006/Dat0001/060803.xml");
    ASSERT_TRUE(QFileInfo::exists(stored));
    // With --noout xmllint prints just its errors, so exit code 0 means that the export is
    // well-formed XML.
    r = runProgram(QStringLiteral("xmllint"),
                   {QStringLiteral("--noout"), out + QStringLiteral("/export.xml")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    r = runProgram(testsupport::ProgramPath(QStringLiteral("returnstool")),
                   {QStringLiteral("abev-read"), out + QStringLiteral("/export.xml")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // The leading line break ties the match to the start of a line, so "person " inside other text
    // does not count. Three matches agree with the three workers shown in the workspace.
    EXPECT_EQ(r.out.count(QStringLiteral("\nperson ")), 3) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("person Kovács Ödön;")));

    // The "-" sends the extracted text to standard output, where the two fragments are looked for.
    r = runProgram(QStringLiteral("pdftotext"), {out + QStringLiteral("/return.pdf"), QStringLiteral("-")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Készült:")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("1. oldal")));

    // One message per line, as title, tab and text. Skipping empty parts drops the piece after the
    // last line break. The list's contains() compares whole lines, so a message with extra words
    // would fail.
    const QStringList messages = QString::fromUtf8(ReadFile(out + QStringLiteral("/messages.txt")))
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(messages.contains(QStringLiteral("Információ\tExportálás elkészült, állomány: ") + out +
                                  QStringLiteral("/export.xml")))
        << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(
        messages.contains(QStringLiteral("Kérdés\tKívánja megtekinteni az elkészült PDF állományt?")));
    EXPECT_TRUE(
        messages.contains(QStringLiteral("Kérdés\tA cégnek március hónapra már van letárolt bevallási "
                                         "adata. Kéri a bérszámfejtő programból az adatok újragyűjtését?")));
    // The picture is checked for existence, not for its content.
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/workspace.png")));
}

// Starts in an empty program folder with no data paths set. Choosing the 0608 return then brings a
// message and the settings window in place of the company list.
TEST(DuvedorediScript, EmptyFirstStartLeadsToTheSettings)
{
    const QString work = testsupport::NewTempFolder();
    WriteFile(work + QStringLiteral("/script.txt"), "start\n"
                                                    "wait TMainForm\n"
                                                    "click Button0608\n"
                                                    "wait TBeallitasokForm\n"
                                                    "key Esc\n"
                                                    "wait TMainForm\n"
                                                    "messages " +
                                                        work.toUtf8() +
                                                        "/messages.txt\n"
                                                        "expect 0708 havi bevallás\n"
                                                        "quit\n");
    const TRun r =
        runProgram(testsupport::ProgramPath(QStringLiteral("uiscript")),
                   {QStringLiteral("--program-folder"), work, work + QStringLiteral("/script.txt")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // Compares the whole file, so a second message or a different title would fail the test too.
    EXPECT_EQ(ReadFile(work + QStringLiteral("/messages.txt")),
              "Információ\tA beállított útvonalon nem létezik cégadat. Kérem ellenőrizze az útvonalak "
              "beállításait!\n");
    // Closing the settings with Esc saves nothing.
    EXPECT_FALSE(QString::fromLatin1(ReadFile(work + QStringLiteral("/Duvedoredi.ini"))).contains("BERPATH"));

    WriteFile(work + QStringLiteral("/bad.txt"), "start\nwait TMainForm\nexpect nincs ilyen\n");
    const TRun bad =
        runProgram(testsupport::ProgramPath(QStringLiteral("uiscript")),
                   {QStringLiteral("--program-folder"), work, work + QStringLiteral("/bad.txt")});
    // A failed expectation must end uiscript with 1, otherwise the exit checks of these tests
    // would prove nothing.
    EXPECT_EQ(bad.exit, 1);
    // The error may follow other output, hence the leading line break in the first form, or open
    // the error stream, which the second form accepts.
    EXPECT_TRUE(bad.err.contains(QStringLiteral("\nline 3: \"nincs ilyen\" is not shown")) ||
                bad.err.startsWith(QStringLiteral("line 3: ")))
        << bad.err.toStdString();
}
