// The earlier returns, the corrections of a period, the field-code search and
// the transfer list through the program's windows, driven by uiscript on a
// demo company with stored returns.
#include "returns_ui/tests/RunText.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

// Builds a demo company with stored returns, lets uiscript walk through the real windows in one
// run, and then checks what that run left behind: the messages, the pictures, the changed data
// file and the exported PDF. The steps depend on each other, so a failed program run ends the test
// at once through ASSERT.
TEST(EarlierScript, EarlierReturnsCorrectionsSearchAndTransferList)
{
    const QString work = testsupport::NewTempFolder();
    const QString root = work + QStringLiteral("/companies");
    const QString program = work + QStringLiteral("/program");
    const QString out = work + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(QDir().mkpath(out));
    // The stored months 01, 02 and 12 are what the list of earlier returns has to show. The
    // corrections are given as month:serial, so 03:01 and 03:02 are two corrections of March, and
    // the second is the 080302.xml that the script expects.
    TRun r = runProgram(QStringLiteral("python3"),
                        {QStringLiteral(TALVEX_SOURCE_DIR "/tools/companytool/companytool"), QStringLiteral("demo"),
                         root, QStringLiteral("--stored"), QStringLiteral("01,02,12"),
                         QStringLiteral("--corrections"), QStringLiteral("03:01,03:02"),
                         QStringLiteral("--returnstool"), testsupport::ProgramPath(QStringLiteral("returnstool"))});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // The text goes out as UTF-8 while the program keeps its ini file in Windows-1250. The bytes
    // are the same as long as the temporary folder's path is plain ASCII. All three %1 marks are
    // filled by the single arg call.
    WriteFile(program + QStringLiteral("/Duvedoredi.ini"),
              QStringLiteral("[PROGRAM]\r\nBERPATH=%1/Ruv2006/\r\nVORDANPATH=%1/Vord2006/\r\nKELVARPATH=%1/Kelv2006/\r\n")
                  .arg(root)
                  .toUtf8());
    const QString folder = root + QStringLiteral("/Ruv2006/Dat0001/");
    // Read before the program runs, as the reference for the byte comparison further down. The
    // file holds three records of 105 bytes, so the first one covers bytes 0 to 104.
    const QByteArray tadoBefore = ReadFile(folder + QStringLiteral("06tado.dat"));
    ASSERT_EQ(tadoBefore.size(), 3 * 105);

    // Windows open on top of each other, so each one needs its own Esc on the way back, followed
    // by a wait for the window below. Leaving one out sends the next keys to the wrong window. Two
    // Down keys go from January past February to December, whose period start 2006. 12. 01. is
    // then expected. The PDF name is given before the export button is clicked. Every %1 becomes
    // the output folder.
    const QString script = QStringLiteral("start\n"
                                          "wait TMainForm\n"
                                          "click Button0608\n"
                                          "wait TCegvalasztasForm\n"
                                          "key F4\n"
                                          "wait TKorabbiakForm\n"
                                          "expect Korábbi bevallások / adatszolgáltatások\n"
                                          "expect 1 - január\n"
                                          "expect 2 - február\n"
                                          "expect 12 - december\n"
                                          "grab %1/earlier.png\n"
                                          "key Down\n"
                                          "key Down\n"
                                          "key Return\n"
                                          "wait TEmbervalasztasForm\n"
                                          "expect 2006. 12. 01.\n"
                                          "key F12\n"
                                          "wait TMezokodKeresesForm\n"
                                          "expect 0608M bevallás\n"
                                          "type 0b0001c0062ba\n"
                                          "key PgDown\n"
                                          "expect 0608-03   62. Munkaviszonnyal kapcsolatos költségtérítés\n"
                                          "grab %1/search.png\n"
                                          "key Esc\n"
                                          "wait TEmbervalasztasForm\n"
                                          "key Esc\n"
                                          "wait TKorabbiakForm\n"
                                          "key Esc\n"
                                          "wait TCegvalasztasForm\n"
                                          "key Esc\n"
                                          "wait TMainForm\n"
                                          "click Button0608R\n"
                                          "wait TCegvalasztasForm\n"
                                          "key F4\n"
                                          "wait TKorabbiakForm\n"
                                          "expect Korábbi helyesbítés / önellenőrzés\n"
                                          "expect 3 - március\n"
                                          "key F4\n"
                                          "wait TOnreviziokForm\n"
                                          "expect Hónap:\n"
                                          "expect március\n"
                                          "expect 01.\n"
                                          "expect 02.\n"
                                          "expect 080302.xml\n"
                                          "grab %1/corrections.png\n"
                                          "key Down\n"
                                          "key F4\n"
                                          "wait TEmbervalasztasForm\n"
                                          "expect APEH 0608 helyesbítés / önellenőrzés\n"
                                          "key Esc\n"
                                          "wait TOnreviziokForm\n"
                                          "key Esc\n"
                                          "wait TKorabbiakForm\n"
                                          "key Esc\n"
                                          "wait TCegvalasztasForm\n"
                                          "key Esc\n"
                                          "wait TMainForm\n"
                                          "click Button0608\n"
                                          "wait TCegvalasztasForm\n"
                                          "key F3\n"
                                          "wait TEmbervalasztasForm\n"
                                          "expect Utalandók listája [F11]\n"
                                          "key F11\n"
                                          "wait TPreviewForm\n"
                                          "file %1/transfer.pdf\n"
                                          "click PDFExportSB\n"
                                          "key Esc\n"
                                          "wait TEmbervalasztasForm\n"
                                          "key Esc\n"
                                          "wait TCegvalasztasForm\n"
                                          "key Esc\n"
                                          "wait TMainForm\n"
                                          "messages %1/messages.txt\n"
                                          "quit\n")
                               .arg(out);
    WriteFile(work + QStringLiteral("/script.txt"), script.toUtf8());
    r = runProgram(testsupport::ProgramPath(QStringLiteral("uiscript")),
                   {QStringLiteral("--program-folder"), program, work + QStringLiteral("/script.txt")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // An empty file means that no message came up during the whole walk. A new warning in any of
    // the windows visited makes this fail even if the script itself ran through.
    EXPECT_EQ(ReadFile(out + QStringLiteral("/messages.txt")), QByteArray());
    // QFileInfo gives size 0 for a file that does not exist, so this one check covers both a
    // missing and an empty picture. What the pictures show is not compared.
    for (const char* picture : {"earlier.png", "search.png", "corrections.png"})
        EXPECT_GT(QFileInfo(out + QLatin1Char('/') + QLatin1String(picture)).size(), 0) << picture;

    // Only the amount of the first March record on the SZJA account changed.
    const QByteArray tadoAfter = ReadFile(folder + QStringLiteral("06tado.dat"));
    // Fatal, because the loop below uses one index for both arrays. It also shows that the run
    // neither added nor removed a record.
    ASSERT_EQ(tadoAfter.size(), tadoBefore.size());
    QList<int> changed;
    for (int i = 0; i < tadoAfter.size(); ++i)
        if (tadoAfter[i] != tadoBefore[i]) changed << i;
    // Without this check the loop that follows would pass with nothing to look at if the program
    // had left the file untouched.
    ASSERT_FALSE(changed.isEmpty());
    // Four bytes, 68 to 71, may differ. The second record starts at 105 and the third at 210, so a
    // change in either of them, or in another field of the first, is reported with its offset.
    for (int i : changed)
        EXPECT_TRUE(i >= 68 && i < 72) << i;

    // The printout read back by two independent readers.
    const QString pdf = out + QStringLiteral("/transfer.pdf");
    // The "-" sends the text to standard output, which lands in r.out. The variable is reused, so
    // from here on it no longer holds the result of the uiscript run.
    r = runProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QString gsFile = out + QStringLiteral("/transfer.txt");
    // Ghostscript writes its text to a file, which is read back below. With -dBATCH and -dNOPAUSE
    // it ends after the last page instead of waiting for a key.
    const TRun gs = runProgram(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"),
                                                      QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
                                                      QStringLiteral("-sDEVICE=txtwrite"),
                                                      QStringLiteral("-sOutputFile=") + gsFile, pdf});
    ASSERT_EQ(gs.exit, 0) << gs.err.toStdString();
    const QString gsText = QString::fromUtf8(ReadFile(gsFile));
    // Each text has to be found by both readers. The test looks just for the presence of the
    // words, as the two programs may lay out columns and lines differently. On a failure the whole
    // extracted text is printed with the missing one.
    for (const QString& text : {r.out, gsText}) {
        for (const char* expected :
             {"Utalandók listája", "Utalandók listája (összetevőkkel)", "Bérben számított adatok",
              "Bevallásokban számított adatok", "Összesen:", "APEH Szja beszedési számla", "10032000-06055912",
              "Kovács és Társa Kft.(12345676241)", "2006. március (03. hónap)", "Allianz Hungária",
              "1. oldal", "Készült:"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    }
}
