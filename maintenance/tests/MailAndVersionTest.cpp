/*
 * Drives mail sending and the version listing, then reads back what outside programs received or
 * can parse. A shell script named xdg-email is put alone on PATH, so a send ends in a text file of
 * arguments that the tests compare. Version rows are checked as data, as XML, as report lines and
 * as a printed PDF. The last test joins both halves by mailing the XML of a filled form. PathScope
 * changes PATH for the whole process, so its scope has to end before tools such as xmllint are
 * started by name.
 */
#include "maintenance/Informaciok.h"
#include "maintenance/MailCommon.h"

#include "library/Dialogs.h"
#include "library/GeneralCommon.h"
#include "maintenance/tests/MaintenanceTestFiles.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QAction>
#include <QRegularExpression>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace maintenance;
using namespace maintenance_tests;

// Two sends share one recording folder. The second overwrites the args file of the first, so
// everything about the first is read before it.
TEST(MailCommon, ArgumentsAttachmentsAndLimits)
{
    const QString bin = testsupport::NewTempFolder();
    fakeMailProgram(bin);
    PathScope path(bin);
    const QString files = testsupport::NewTempFolder();
    QStringList attachments;
    // File 0 holds "0", file 1 holds "1" and so on, which lets a copy be matched to its source by
    // content. 130 has to stay at or above MaxMailAttachments, or the exact count below cannot be
    // reached.
    for (int i = 0; i < 130; ++i) {
        attachments << QStringLiteral("%1/mentés %2.ams").arg(files).arg(i);
        testsupport::WriteFile(attachments.last(), QByteArray::number(i));
    }
    // Cc is empty and Bcc is only blanks. Both have to count as not given.
    ASSERT_TRUE(SendMapiMail(nullptr, QStringLiteral("Mentés"), QStringLiteral("Üdv"), QStringLiteral("a@b.hu"),
                             attachments, QString(), QStringLiteral("  ")))
        << library::LastErrorMessage().toStdString();
    const QStringList args = recordedArgs(bin);
    EXPECT_EQ(args.count(QStringLiteral("--attach")), MaxMailAttachments);
    EXPECT_FALSE(args.contains(QStringLiteral("--cc")));
    EXPECT_FALSE(args.contains(QStringLiteral("--bcc")));
    EXPECT_EQ(args.mid(0, 5), QStringList({"--utf8", "--subject", "Mentés", "--body", "Üdv"}));
    EXPECT_EQ(args.last(), QStringLiteral("a@b.hu"));

    // The files are handed over from our private folder and stay there for
    // a mail program that reads them later.
    const QString first = args[args.indexOf(QStringLiteral("--attach")) + 1];
    EXPECT_TRUE(first.startsWith(MailAttachmentFolder())) << first.toStdString();
    EXPECT_TRUE(first.endsWith(QStringLiteral("mentés 0.ams")));
    EXPECT_EQ(testsupport::ReadFile(first), QByteArray("0"));
    // Keeps the nine owner, group and other bits. Qt also reports flags for the current user,
    // which would upset a plain comparison.
    const auto mode = [](const QString& f) {
        return QFileInfo(f).permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther);
    };
    // Mode 0600 for the file and 0700 for its folder, which needs the execute bit to be entered.
    EXPECT_EQ(mode(first), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(mode(MailAttachmentFolder()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Empty subject, body and recipient leave no trace in the list, not even an empty argument.
    ASSERT_TRUE(SendMapiMail(nullptr, QString(), QString(), QString(), {}, QStringLiteral("c@d.hu"),
                             QStringLiteral("e@f.hu")));
    EXPECT_EQ(recordedArgs(bin), QStringList({"--utf8", "--cc", "c@d.hu", "--bcc", "e@f.hu"}));
}

TEST(MailCommon, FailuresSayWhy)
{
    {
        // An empty folder as the whole PATH stands for a machine without a mail program. The block
        // restores the real PATH before the next scope saves it.
        PathScope path(testsupport::NewTempFolder());
        EXPECT_FALSE(SendMapiMail(nullptr, QStringLiteral("x"), QString(), QStringLiteral("a@b.hu"), {}));
        EXPECT_EQ(library::LastErrorMessage(), QStringLiteral("nincs telepített levelezőprogram"));
    }
    const QString bin = testsupport::NewTempFolder();
    fakeMailProgram(bin, 4);
    PathScope path(bin);
    EXPECT_FALSE(SendMapiMail(nullptr, QStringLiteral("x"), QString(), QStringLiteral("a@b.hu"), {}));
    EXPECT_EQ(library::LastErrorMessage(), QStringLiteral("ismeretlen hiba"));
    EXPECT_FALSE(SendMapiMail(nullptr, QStringLiteral("x"), QString(), QStringLiteral("a@b.hu"),
                              {bin + "/nincs-ilyen.ams"}));
    EXPECT_EQ(library::LastErrorMessage(), QStringLiteral("a csatolmány nem található"));
    // An address is never taken as an option of the mail program.
    EXPECT_FALSE(SendMapiMail(nullptr, QStringLiteral("x"), QString(), QStringLiteral("--help"), {}));
}

// One list is checked in three forms. After the rows themselves are examined, a blank row and a
// row for a file that does not exist are added, and the longer list goes to the XML writer and the
// report.
TEST(VersionInformation, RowsXmlAndReport)
{
    QList<TVersionRow> rows;
    ASSERT_TRUE(FillVersionRows(rows)) << library::LastErrorMessage().toStdString();
    QStringList captions;
    for (const TVersionRow& r : rows)
        captions << r.Caption;
    EXPECT_TRUE(captions.contains(QStringLiteral("Qt")));
    EXPECT_TRUE(captions.contains(QStringLiteral("zlib")));
    const qsizetype firebird = captions.indexOf(QStringLiteral("Firebird"));
    // At least 1, because the entry before it is read next. An absent caption gives -1 and stops
    // the test here.
    ASSERT_GE(firebird, 1);
    EXPECT_TRUE(captions[firebird - 1].isEmpty()); // the separator row
    // These three captions must close the list, so rows.last() is the client library.
    EXPECT_EQ(captions.mid(firebird + 1), QStringList({"firebird", "gbak", "libfbclient.so.2"}));
    const TVersionRow& client = rows.last();
    EXPECT_TRUE(client.FileName.endsWith(QStringLiteral("libfbclient.so.2"))) << client.FileName.toStdString();
    EXPECT_FALSE(client.Size.isEmpty());
    // Matches a time such as "2026. 03. 05. 14:07:09", with zero-padded parts.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}\. \d{2}\. \d{2}\. \d{2}:\d{2}:\d{2}$)"))
                    .match(client.TimeStamp)
                    .hasMatch())
        << client.TimeStamp.toStdString();

    // A path that leads nowhere still yields a row with its caption and path; the details stay
    // empty.
    const TVersionRow missing = FileVersionRow(QStringLiteral("nincs"), QStringLiteral("/nincs/ilyen/fájl"));
    EXPECT_EQ(missing.Caption, QStringLiteral("nincs"));
    EXPECT_EQ(missing.FileName, QStringLiteral("/nincs/ilyen/fájl"));
    EXPECT_TRUE(missing.Version.isEmpty() && missing.Size.isEmpty() && missing.TimeStamp.isEmpty() &&
                missing.ProductVersion.isEmpty());
    rows << TVersionRow() << missing;

    const QString file = testsupport::NewTempFolder() + "/verzio.xml";
    // Saving has to replace an existing file. Any rest of the old text would make xmllint fail.
    testsupport::WriteFile(file, "old");
    SaveVersionRowsXml(rows, file);
    const ProcessResult lint = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    // Rows without a caption take no number: for captions A, blank, B the expected numbers are 1,
    // 2 and not 1, 3.
    int named = 0;
    for (const TVersionRow& r : rows)
        named += r.Caption.isEmpty() ? 0 : 1;
    const ProcessResult numbers =
        run(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("//VersionItem/@ItemNo"), file});
    QStringList seen;
    for (const auto& m : QRegularExpression(QStringLiteral("ItemNo=\"(\\d+)\"")).globalMatch(QString::fromUtf8(numbers.out)))
        seen << m.captured(1);
    QStringList expected;
    for (int i = 1; i <= named; ++i)
        expected << QString::number(i);
    EXPECT_EQ(seen, expected);
    const ProcessResult header = run(
        QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("string(/Root/TalvexInfo/Tipus)"), file});
    EXPECT_EQ(header.out.trimmed(), QByteArray("6"));
    const QString xml = QString::fromUtf8(testsupport::ReadFile(file));
    // The raw text is searched because xmllint would also accept another encoding or another order
    // of the attributes.
    EXPECT_TRUE(xml.contains(QStringLiteral("ItemName=\"nincs\" FileName=\"/nincs/ilyen/fájl\""))) << xml.toStdString();

    const QStringList lines = VersionReportLines(rows);
    EXPECT_EQ(lines.first(), QStringLiteral("Összetevő           Verziószám                           Méret  Időpont     "
                                            "                  "));
    // A row of only a name: the name padded to its column, nothing after it.
    EXPECT_TRUE(lines.contains(QStringLiteral("nincs").leftJustified(20)));
}

TEST(VersionInformation, WindowPrintsAndMails)
{
    TInformaciokForm form;
    ASSERT_TRUE(FillVersionInformation(form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Verzió információk"));
    // Blank separator rows count too.
    EXPECT_EQ(form.VerzioLV->topLevelItemCount(), form.Rows().size());
    EXPECT_EQ(form.VerzioLV->headerItem()->text(5), QStringLiteral("Útvonal"));
    EXPECT_EQ(form.EMailAction->shortcut(), QKeySequence(Qt::Key_F9));

    const QString pdf = testsupport::NewTempFolder() + "/verzio.pdf";
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    form.PrintReport(printer);
    // The closing dash sends the extracted text to standard output, where run collects it.
    const ProcessResult text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    const QString printed = QString::fromUtf8(text.out);
    EXPECT_TRUE(printed.contains(QStringLiteral("Verzió információk")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Összetevő"))) << text.out.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("libfbclient.so.2")));
    // Ghostscript as the second reader. Its text device reads the letters
    // "ő" and "ű" of Qt's embedded fonts wrongly (Poppler reads the same
    // ToUnicode map right), so only words without them are compared here.
    const ProcessResult gs = run(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"),
                                                        QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
                                                        QStringLiteral("-sDEVICE=txtwrite"),
                                                        QStringLiteral("-sOutputFile=-"), pdf});
    ASSERT_EQ(gs.exitCode, 0) << gs.err.toStdString();
    // Its words are parted by tabs: compare with single blanks.
    const QString gsPrinted = QString::fromUtf8(gs.out).simplified();
    EXPECT_TRUE(gsPrinted.contains(QStringLiteral("Verzió információk"))) << gs.out.toStdString();
    EXPECT_TRUE(gsPrinted.contains(QStringLiteral("Verziószám"))) << gs.out.toStdString();
    EXPECT_TRUE(gsPrinted.contains(QStringLiteral("libfbclient.so.2")));

    const QString bin = testsupport::NewTempFolder();
    fakeMailProgram(bin);
    {
        PathScope path(bin);
        ASSERT_TRUE(SendVersionInformation(form)) << library::LastErrorMessage().toStdString();
    }
    const QStringList args = recordedArgs(bin);
    // Without --attach, indexOf gives -1 and this picks the first argument, which then fails the
    // name check.
    const QString attached = args[args.indexOf(QStringLiteral("--attach")) + 1];
    EXPECT_TRUE(attached.endsWith(QStringLiteral("/VerzioInformaciok.xml")));
    // The send has already returned, so the attachment must outlive it.
    EXPECT_EQ(run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), attached}).exitCode, 0);
    EXPECT_EQ(args.mid(0, 3), QStringList({"--utf8", "--subject", "Verzió információk"}));
}
