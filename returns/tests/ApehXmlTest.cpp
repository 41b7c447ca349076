/*
 * Checks the return writers, the XML reader and the command-line tool against stored files and
 * against each other. A return is parsed from text or built by hand into a TDokumentumok, saved by
 * the writer that CreateReturnWriter picks for its kind, then compared byte for byte or loaded
 * into a TAPEHBevallasXMLReader and compared field by field. A reader has to be given its text
 * first, by LoadFromFile or LoadFromText, before ReadReturn or the scanning calls can find
 * anything. The reader tests also feed it incomplete, old and damaged texts, while the tool test
 * runs the built program as a separate process and judges its exit code and output.
 */
#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "returns/APEHBevallasXMLReader.h"
#include "returns/APEHBevallasXMLWriter.h"
#include "returns/ReturnText.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace returns;
using platform::EncodeDate;

namespace
{

// TALVEX_TEST_DATA must expand to a string literal, because it is joined with the slash at compile
// time inside QStringLiteral.
QString dataPath(const QString& name)
{
    return QStringLiteral(TALVEX_TEST_DATA "/") + name;
}

// The fatal assertion needs a function that returns void, and it leaves only this helper: after a
// parse error the calling test carries on with what docs holds, its failure already recorded.
void loadText(const QString& name, TDokumentumok& docs, TCegRecord& company)
{
    QString error;
    ASSERT_TRUE(ParseReturnText(QString::fromUtf8(testsupport::ReadFile(dataPath(name))), docs, company, &error))
        << error.toStdString();
}

// xmllint reads the declared windows-1250; an empty text means it accepted the file.
QString xmllintProblems(const QString& file)
{
    // scripts/deps.sh installs xmllint: a missing one must not pass as "accepted".
    if (QStandardPaths::findExecutable("xmllint").isEmpty()) return "xmllint is not installed";
    QProcess p;
    // The --noout switch stops xmllint from printing the document again, so what it prints is
    // about problems.
    p.start("xmllint", {"--noout", file});
    // A process that could not be started also makes waitForFinished return false, so that case is
    // reported with this text too.
    if (!p.waitForFinished(30000)) return "xmllint did not finish";
    // The exit code means something only after a normal exit, so both are asked before the file
    // counts as accepted.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return QString();
    return QString::fromLocal8Bit(p.readAllStandardError());
}

// A missing sheet turns into an empty list, so that a comparison fails with a readable difference
// instead of dereferencing null.
QStringList lines(const TStringList* list)
{
    return list ? list->ToQStringList() : QStringList();
}

// Picks the writer by the kind stored in docs, so SetKind has to come before this call. The check
// is a non-fatal EXPECT because a fatal one cannot be used in a function returning a value; the
// path is returned even when nothing was written, and reading it back then fails as well.
QString save(TDokumentumok& docs, const TCegRecord& company, const QString& name = "out.xml")
{
    const QString file = testsupport::NewTempFolder() + "/" + name;
    auto writer = CreateReturnWriter(docs.Kind());
    EXPECT_NE(writer, nullptr);
    if (writer) writer->SaveReturn(company, docs, file);
    return file;
}

// By default the whole file is read into a cleared return. The reader ends with this call, so
// tests that need BlocksRead or MainSheetRead create their own.
bool readBack(const QString& file, TDokumentumok& docs, bool merge = false, bool firstOnly = false)
{
    TAPEHBevallasXMLReader reader;
    EXPECT_TRUE(reader.LoadFromFile(file));
    return reader.ReadReturn(docs, merge, firstOnly);
}

TStringList sheetOf(const QStringList& l)
{
    return TStringList(l);
}

} // namespace

TEST(ApehXmlWriter, GoldenFilesByteForByte)
{
    // Each name stands for a pair of data files: the .txt is the input and the .xml the expected
    // output.
    for (const char* name : {"0608", "0608-correction", "06081", "06081-correction", "06082",
                             "06082-correction", "06084", "06084-correction", "0708", "0708-correction"}) {
        SCOPED_TRACE(name);
        TDokumentumok docs;
        TCegRecord company;
        loadText(QString("%1.txt").arg(name), docs, company);
        const QString file = save(docs, company);
        // The raw bytes are compared, so a change of encoding, line ends, indentation or element
        // order fails here even if the reader would not notice it.
        EXPECT_EQ(testsupport::ReadFile(file), testsupport::ReadFile(dataPath(QString("%1.xml").arg(name))));
        // Since the bytes must equal the stored file, this also catches a stored file that is
        // itself malformed.
        EXPECT_EQ(xmllintProblems(file), QString());
    }
}

// Together with the five kinds of the round trip below, these four settle the factory's answer for
// every kind from 0 to 8.
TEST(ApehXmlWriter, KindsWithoutWriter)
{
    for (int kind : {0, 3, 4, 8})
        EXPECT_EQ(CreateReturnWriter(kind), nullptr) << kind;
}

TEST(ApehXmlWriter, RoundTripOfEveryFormKeepsTheFields)
{
    for (int kind : {1, 2, 5, 6, 7}) {
        SCOPED_TRACE(kind);
        TDokumentumok docs;
        // Serial -1 makes this an ordinary return; the rules test further down uses 1 for a
        // correction.
        docs.SetCorrectionSerial(-1);
        docs.SetKind(kind);
        docs.SetCompanyName("Gömb Kft.");
        docs.SetTaxNumber("12121212-2-12");
        docs.SetPeriodFrom(EncodeDate(2006, 5, 1));
        docs.SetPeriodTo(EncodeDate(2006, 5, 31));
        TDokumentum* main = docs.Main();
        main->SetName("Gömb Kft.");
        main->SetTaxId("12121212-2-12");
        main->SetPeriodFrom(docs.PeriodFrom());
        main->SetPeriodTo(docs.PeriodTo());
        // The lines cover the ways a main-sheet field can change on its way: a zero that may be
        // dropped, quotes and markup characters, and a line starting with @ that is not a form
        // field. The last line fills the fixed row, which for kind 1 would otherwise be added as a
        // zero and upset the comparison.
        QStringList mainLines{"0A0001C001A=12121212212",      "0B0001C0001CA=10", "0B0001C0002CA=0",
                              "0C0001C0003AA=Ár \"A\" & <B>", "@11VISSZA=3",      "0B0001D0016CA=5"};
        // For kind 6 the name, the tax number and both period dates must come back as sheet fields
        // too, so they are put in the sheet for expected() to count them.
        if (kind == 6)
            mainLines << "0A0001E007A=Gömb Kft."
                      << "0A0001E002A=12121212-2-12"
                      << "0A0001E028A=20060501"
                      << "0A0001E029A=20060531";
        main->Add(sheetOf(mainLines));

        for (int p = 0; p < 3; ++p) {
            TDokumentum person;
            person.SetName(QString("Személy %1").arg(p));
            // The index is padded to two digits, so the persons get 8100000000, 8100000001 and
            // 8100000002, ten characters each.
            person.SetTaxId(QString("81000000%1").arg(p, 2, 10, QChar('0')));
            person.SetPeriodFrom(docs.PeriodFrom());
            person.SetPeriodTo(docs.PeriodTo());
            // The value 1000 + p differs for each person, so sheets swapped between persons show
            // up. The zero in the first line must survive, unlike a zero on the main sheet.
            QStringList l{"0B0001C0001AA=0", QString("0B0001C0002AA=%1").arg(1000 + p), "@11VISSZA=1",
                          "0E0002C0001BA=20060515"};
            // Person sheets are compared without sorting, so the place of these two lines at the
            // end is part of what is checked.
            if (kind == 6)
                l << "0A0001C003A=Gömb Kft."
                  << "0A0001C001A=12121212-2-12";
            person.Add(sheetOf(l));
            docs.Add(person);
        }

        // The company record is left empty, so the name and tax number read back can come only
        // from docs.
        const QString file = save(docs, TCegRecord());
        EXPECT_EQ(xmllintProblems(file), QString());
        TDokumentumok back;
        back.SetCorrectionSerial(-1);
        ASSERT_TRUE(readBack(file, back));

        // Turns a sheet as it was given into the sheet the reader should return. Lines starting
        // with @ are left out, main-sheet zeros go except for kind 2, and double quotes come back
        // as single ones.
        auto expected = [kind](const TStringList* sheet, bool mainSheet) {
            QStringList out;
            for (const QString& l : sheet->ToQStringList()) {
                if (l.startsWith('@')) continue;
                // The equals sign belongs to the test: 0B0001C0002CA=0 is dropped, while
                // 0B0001C0001CA=10 also ends in a zero but stays.
                if (mainSheet && kind != 2 && l.endsWith("=0")) continue;
                // The value Ár "A" & is expected back as Ár 'A' &: the quotes change, the
                // ampersand does not.
                out << QString(l).replace('"', '\'');
            }
            // Only kind 6 is compared without regard to order, so both sides are sorted; for the
            // other kinds a changed order is a failure.
            if (mainSheet && kind == 6) out.sort();
            return out;
        };
        EXPECT_EQ(back.Kind(), kind);
        // No month is set above, so the 5 has to come out of the May period.
        EXPECT_EQ(back.Month(), 5);
        EXPECT_EQ(back.CompanyName(), "Gömb Kft.");
        EXPECT_EQ(back.TaxNumber(), "12121212-2-12");
        EXPECT_EQ(back.PeriodTo(), EncodeDate(2006, 5, 31));
        QStringList backMain = lines(back.Main()->Items(0));
        if (kind == 6) backMain.sort();
        EXPECT_EQ(backMain, expected(docs.Main()->Items(0), true));
        // Fatal, because the loop below indexes three persons.
        ASSERT_EQ(back.Count(), 3);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(back.Items(p)->Name(), docs.Items(p)->Name());
            EXPECT_EQ(back.Items(p)->TaxId(), docs.Items(p)->TaxId());
            EXPECT_EQ(back.Items(p)->PeriodFrom(), docs.Items(p)->PeriodFrom());
            EXPECT_EQ(lines(back.Items(p)->Items(0)), expected(docs.Items(p)->Items(0), false));
        }
    }
}

// Puts characters with a meaning in XML into the company name, a person's name and a field value,
// and expects them back unchanged, apart from what the code page cannot hold.
TEST(ApehXmlWriter, MarkupInNamesAndValuesSurvivesAndTheFileIsWellFormed)
{
    TDokumentumok docs;
    TCegRecord company;
    loadText("0708.txt", docs, company);
    docs.SetCompanyName("A & B <Kft>");
    docs.Main()->SetName("A & B <Kft>");
    docs.Items(0)->SetName("Kiss \"Öcsi\" & Tsa > ✓");
    // Part of this value already looks like an entity. It comes back the same only if the writer
    // escapes its ampersand again and the reader undoes exactly one level.
    docs.Items(0)->Items(0)->Add("0B0001C0005AA=x<y>&z; &amp;");
    const QString file = save(docs, company);
    EXPECT_EQ(xmllintProblems(file), QString());
    // The raw file is looked at because the reader accepts unescaped text as well: a writer that
    // escaped nothing could still pass the reading below.
    EXPECT_TRUE(testsupport::ReadFile(file).contains("<nev>A &amp; B &lt;Kft&gt;</nev>"));

    TDokumentumok back;
    ASSERT_TRUE(readBack(file, back));
    EXPECT_EQ(back.CompanyName(), "A & B <Kft>");
    EXPECT_EQ(back.Main()->Name(), "A & B <Kft>");
    ASSERT_EQ(back.Count(), 2);
    // Names are not quoted; a character outside the code page becomes "?".
    EXPECT_EQ(back.Items(0)->Name(), "Kiss \"Öcsi\" & Tsa > ?");
    EXPECT_EQ(back.Items(0)->Items(0)->Values("0B0001C0005AA"), "x<y>&z; &amp;");
}

TEST(ApehXmlWriter, MainSheetRulesWithTaxRowLists)
{
    // One main sheet and the fields that should be in the output, in order. The sheet goes in as
    // the main document's first list, and the tax-row list beside it as an extra list.
    struct Case
    {
        int kind;
        bool correction;
        QStringList sheet;
        QStringList extra; // empty: no extra list
        QStringList written;
    };
    // In the first case row C0001 is zero but stands, because the tax-row list has 7 for it; C0002
    // is zero in both and goes; C0003 is 4 and stays; the missing fixed row D0016 is added as 0.
    // In a correction a filled row can turn to zero: for kind 1 the fixed row goes in as 9 and
    // comes out as 0, and for kind 5 the carried-over row goes from 5 to 0 while the other filled
    // row disappears. A sheet left with nothing to write is expected as an empty list.
    const Case cases[] = {
        // 0608: a zero stands when the tax-row list holds the row, and the
        // fixed row is always there.
        {1,
         false,
         {"0B0001C0001CA=0", "0B0001C0002CA=0", "0B0001C0003CA=4"},
         {"0B0001C0001CA=7", "0B0001C0002CA=0"},
         {"0B0001C0001CA=0", "0B0001C0003CA=4", "0B0001D0016CA=0"}},
        // A zero fixed row of an ordinary return without a tax-row list is
        // refused, and as the sheet holds it nothing is added.
        {1, false, {"0B0001D0016CA=0"}, {}, {}},
        {1, true, {"0B0001D0016CA=9", "0D0001C0001AA=0"}, {}, {"0B0001D0016CA=0"}},
        {1,
         true,
         {"0A0001C032A=X", "0D0001C0001AA=0"},
         {},
         {"0A0001C032A=X", "0D0001C0001AA=0", "0B0001D0016CA=0"}},
        // 06082: the carried-over row is written with its value when refused,
        // but only beside a tax-row list.
        {5,
         false,
         {"0C0001C0017CA=0", "0B0001C0001CA=0"},
         {"0B0001C0001CA=3"},
         {"0C0001C0017CA=0", "0B0001C0001CA=0"}},
        {5, false, {"0C0001C0017CA=0"}, {}, {}},
        {5, true, {"0C0001C0017CA=5", "0C0001C0001CA=5"}, {}, {"0C0001C0017CA=0"}},
        // 0708: the carried-over row's zero needs empty rows 1..17.
        {7,
         false,
         {"0C0001C0027CA=0", "0I0001C0275CA=0"},
         {"0B0001C0017CA=0"},
         {"0C0001C0027CA=0", "0I0001C0275CA=0"}},
        {7, false, {"0C0001C0027CA=0", "0I0001C0275CA=0"}, {"0B0001C0005CA=1"}, {"0I0001C0275CA=0"}},
        // The first and the last of rows 1..17 count; row 18 does not (below).
        {7, false, {"0C0001C0027CA=0"}, {"0B0001C0001CA=1"}, {}},
        {7, false, {"0C0001C0027CA=0"}, {"0B0001C0017CA=1"}, {}},
        {7,
         false,
         {"0C0001C0027CA=0", "0B0001C0020CA=0"},
         {"0B0001C0018CA=1", "0B0001C0020CA=2"},
         {"0C0001C0027CA=0", "0B0001C0020CA=0"}},
        {7, false, {"0C0001C0027CA=0"}, {}, {}},
        {7,
         true,
         {"0C0001C0027CA=0", "0K0001C0001AA=0", "0M0001C0001AA=0"},
         {},
         {"0C0001C0027CA=0", "0K0001C0001AA=0"}},
        // 06084: the required zero only on otherwise empty B..E pages.
        {6, false, {"0B0001C0001MA=0", "0C0001C0001AA=0", "0F0001C0001AA=3"}, {}, {"0B0001C0001MA=0"}},
        {6, false, {"0B0001C0001MA=0", "0E0001C0001AA=2"}, {}, {"0E0001C0001AA=2"}},
        {6, true, {"0B0001C0001MA=0", "0E0001C0001AA=2", "0G0001C0001AA=0"}, {}, {"0B0001C0001MA=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet.join(' ').toStdString() + (c.correction ? " correction" : ""));
        TDokumentumok docs;
        docs.SetKind(c.kind);
        docs.SetCorrectionSerial(c.correction ? 1 : -1);
        docs.Main()->Add(sheetOf(c.sheet));
        // No list and an empty list are kept apart: without extra rows AddExtra is not called, as
        // some zeros are refused just because there is no tax-row list.
        if (!c.extra.isEmpty()) docs.Main()->AddExtra(sheetOf(c.extra));
        auto writer = CreateReturnWriter(c.kind);
        // WriteReturn builds the text in memory and Lines() hands it out, so these cases need no
        // file.
        writer->WriteReturn(TCegRecord(), docs);
        QStringList written;
        for (const QString& l : writer->Lines().ToQStringList()) {
            const QString t = l.trimmed();
            // The prefix is 13 characters long, so the identifier starts at position 13 and runs
            // to the next quote; the content lies between the first closing bracket and the end
            // tag. A field 0B0001C0003CA holding 4 becomes 0B0001C0003CA=4. This relies on each
            // field standing on a line of its own.
            if (t.startsWith("<mezo eazon=\""))
                written << t.mid(13, t.indexOf('"', 13) - 13) + "=" +
                               t.mid(t.indexOf('>') + 1, t.lastIndexOf("</mezo>") - t.indexOf('>') - 1);
        }
        EXPECT_EQ(written, c.written);
    }
}

// A failed save must leave SaveReturn as an exception, and a successful one must leave nothing of
// an earlier file with the same name.
TEST(ApehXmlWriter, SavingIntoAMissingFolderRaisesAndAnEarlierFileIsReplacedWhole)
{
    TDokumentumok docs;
    TCegRecord company;
    loadText("0608.txt", docs, company);
    TAPEH0608Writer writer;
    EXPECT_THROW(writer.SaveReturn(company, docs, testsupport::NewTempFolder() + "/none/x.xml"),
                 platform::EOSError);

    const QString file = testsupport::NewTempFolder() + "/080301.xml";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Where the old content is longer than the return, writing over it without cutting it off
        // would leave a tail of x characters, which the byte comparison finds.
        f.write(QByteArray(100000, 'x'));
    }
    TAPEH0608Writer second;
    second.SaveReturn(company, docs, file);
    EXPECT_EQ(testsupport::ReadFile(file), testsupport::ReadFile(dataPath("0608.xml")));
}

// Follows one range through successive cuts. A successful extraction moves the start of the range
// past the element it found, so the order of the calls matters, while a failed one leaves the
// range where it was.
TEST(ApehXmlReader, ScannerCutsAndFindsTagsInAnyCase)
{
    TAPEHBevallasXMLReader reader;
    reader.LoadFromText("<Root><A x=\"1\">one</a><b>two</B><mezo eazon=\"K1\">v</mezo><c>open</d> tail");
    TAPEHBevallasXMLReader::TTextRange all = reader.Lines();
    TAPEHBevallasXMLReader::TTextRange block;
    // The search is for a lower-case name, yet it finds the upper-case start tag and the
    // lower-case end tag. What stood before the element, here the opening Root tag, is dropped
    // from the range too.
    ASSERT_TRUE(reader.ExtractBlock(all, block, "a"));
    EXPECT_EQ(reader.TextOf(block), "<A x=\"1\">one</a>");
    EXPECT_EQ(reader.TextOf(all), "<b>two</B><mezo eazon=\"K1\">v</mezo><c>open</d> tail");
    EXPECT_EQ(reader.ExtractValue(all, "B"), "two");
    QString attr, content;
    ASSERT_TRUE(reader.ExtractAttrElement(all, "MEZO", attr, content));
    EXPECT_EQ(attr, "K1");
    EXPECT_EQ(content, "v");
    EXPECT_FALSE(reader.ExtractBlock(all, block, "c")) << "an element without its end tag is not found";
    EXPECT_EQ(reader.ExtractValue(all, "c"), "");
    // Both failed searches for c must have left the range untouched, so the text still starts at
    // that tag.
    EXPECT_EQ(reader.TextOf(all), "<c>open</d> tail");
}

TEST(ApehXmlReader, SearchCopyKeepsPositionsForAnyText)
{
    // "ß" upper-cases to two letters in full Unicode; the scanner's copy
    // must not shift what follows.
    const QString text =
        "<nyomtatvanyok><nyomtatvany><nyomtatvanyinformacio><nyomtatvanyazonosito>0608a</"
        "nyomtatvanyazonosito>"
        "<adozo><nev>Straße ßß Kft.</nev><adoszam>1-2-3</adoszam></adozo>"
        "<idoszak><tol>20060101</tol><ig>20060131</ig></idoszak></nyomtatvanyinformacio>"
        "<mezok><mezo eazon=\"0A0001C001A\">ßßß</mezo><MEZO eazon=\"0B0001C0001CA\">12</MEZO></mezok>"
        "</nyomtatvany></nyomtatvanyok>";
    TAPEHBevallasXMLReader reader;
    reader.LoadFromText(text);
    TDokumentumok docs;
    // Six ß characters stand before the second field, three in the name and three in the first
    // value. If each grew to two letters in the search copy, positions found there would point up
    // to six places too far into the original text.
    ASSERT_TRUE(reader.ReadReturn(docs, false, false));
    EXPECT_EQ(docs.CompanyName(), "Straße ßß Kft.");
    EXPECT_EQ(docs.TaxNumber(), "1-2-3");
    // The identifier ends in a small a here and is still recognised as the main sheet of kind 1.
    EXPECT_EQ(docs.Kind(), 1);
    EXPECT_EQ(lines(docs.Main()->Items(0)), (QStringList{"0A0001C001A=ßßß", "0B0001C0001CA=12"}));
}

// Files with bare ampersands and less-than signs in names and values must stay readable, so the
// reader cannot insist on well-formed XML.
TEST(ApehXmlReader, OldUnescapedFilesStillRead)
{
    const QString text =
        "<nyomtatvany><nyomtatvanyinformacio><nyomtatvanyazonosito>0708M</nyomtatvanyazonosito>"
        "<adozo><nev>X & Y Kft.</nev><adoszam>9</adoszam></adozo>"
        "<munkavallalo><nev>A & B</nev><adoazonosito>8</adoazonosito></munkavallalo>"
        "<idoszak><tol>20070101</tol><ig>20070131</ig></idoszak></nyomtatvanyinformacio>"
        "<mezok><mezo eazon=\"0B0001C0001AA\">a & b < c; &#337;</mezo></mezok></nyomtatvany>";
    TAPEHBevallasXMLReader reader;
    reader.LoadFromText(text);
    TDokumentumok docs;
    ASSERT_TRUE(reader.ReadReturn(docs, false, false));
    ASSERT_EQ(docs.Count(), 1);
    EXPECT_EQ(docs.Items(0)->Name(), "A & B");
    EXPECT_EQ(docs.Items(0)->Kind(), 0) << "a person read from a file carries no kind";
    // A bare ampersand or less-than sign stays as it stands, while the numeric reference 337 in
    // the same value is decoded to ő.
    EXPECT_EQ(lines(docs.Items(0)->Items(0)), QStringList{"0B0001C0001AA=a & b < c; ő"});
    // The text holds a person's form and no main one, so the main document has no sheet at all,
    // not an empty one.
    EXPECT_TRUE(docs.Main()->Items(0) == nullptr);
}

// A block counts only if it has an identifier, a taxpayer name, a tax number, a start date and at
// least one field; the table empties these one at a time.
TEST(ApehXmlReader, SkipsIncompleteBlocksAndSaysWhenNothingWasRead)
{
    const QString person =
        "<nyomtatvany><nyomtatvanyinformacio><nyomtatvanyazonosito>%1</nyomtatvanyazonosito>"
        "<adozo><nev>%2</nev><adoszam>%3</adoszam></adozo>"
        "<munkavallalo><nev>P</nev><adoazonosito>1</adoazonosito></munkavallalo>"
        "<idoszak><tol>%4</tol><ig>20060131</ig></idoszak></nyomtatvanyinformacio>"
        "<mezok>%5</mezok></nyomtatvany>";
    const QString field = "<mezo eazon=\"0B0001C0001AA\">1</mezo>";
    // The case with the swapped name and tax number exchanges the placeholders before arg fills
    // them. As they are filled by number, the values still land in their own elements.
    const struct
    {
        QString text;
        int read;
    } cases[] = {
        {person.arg("0608M", "N", "T", "20060101", field), 1},
        {person.arg("", "N", "T", "20060101", field), 0},
        {person.arg("0608M", "", "T", "20060101", field), 0},
        {person.arg("0608M", "N", "", "20060101", field), 0},
        {person.arg("0608M", "N", "T", "", field), 0},
        {person.arg("0608M", "N", "T", "20060101", ""), 0},
        // The taxpayer's name must come before the tax number.
        {QString(person)
             .replace("<nev>%2</nev><adoszam>%3</adoszam>", "<adoszam>%3</adoszam><nev>%2</nev>")
             .arg("0608M", "N", "T", "20060101", field),
         0},
        {"<html><body>not a return</body></html>", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TAPEHBevallasXMLReader reader;
        reader.LoadFromText(c.text);
        TDokumentumok docs;
        // One blank person is there beforehand, so a count of 0 after an unsuccessful read proves
        // that the return was cleared even though nothing replaced it.
        docs.AddOwned(std::make_unique<TDokumentum>());
        EXPECT_EQ(reader.ReadReturn(docs, false, false), c.read > 0);
        EXPECT_EQ(reader.BlocksRead(), c.read);
        EXPECT_EQ(docs.Count(), c.read) << "without merge the return is cleared first";
        EXPECT_FALSE(reader.MainSheetRead());
    }

    TAPEHBevallasXMLReader reader;
    // A missing file is reported by the return value, not by an exception.
    EXPECT_FALSE(reader.LoadFromFile(testsupport::NewTempFolder() + "/missing.xml"));
}

// The blocks are taken in order and stored as they are read, so an exception in a later block does
// not undo the earlier ones.
TEST(ApehXmlReader, ImpossibleDateRaisesAndKeepsWhatWasRead)
{
    QByteArray bytes = testsupport::ReadFile(dataPath("0708.xml"));
    // The last start date belongs to the second person, so the main sheet and the first person
    // have been read when the error comes.
    const qsizetype last = bytes.lastIndexOf("<tol>20070501</tol>");
    // Both texts are 19 bytes long; the new one names 30 February, which has the right form but is
    // no real day.
    bytes.replace(last, 19, "<tol>20070230</tol>");
    TAPEHBevallasXMLReader reader;
    reader.LoadFromText(platform::FromWin1250(bytes));
    TDokumentumok docs;
    EXPECT_THROW(reader.ReadReturn(docs, false, false), platform::EConvertError);
    EXPECT_EQ(docs.Kind(), 7);
    EXPECT_EQ(docs.Count(), 1);
}

TEST(ApehXmlReader, MergeReplacesMatchingPersonsAndMarksThem)
{
    TDokumentumok docs;
    // The third entry differs from the first only in case and a trailing space, which makes it a
    // second candidate for the same person in the file.
    for (const char* n : {"Fekete Béla|8566667777|old", "Other|1|keep", "fekete béla |8566667777|second"}) {
        const QStringList parts = QString::fromUtf8(n).split('|');
        TDokumentum d;
        d.SetName(parts[0]);
        d.SetTaxId(parts[1]);
        d.Add(sheetOf({"X=" + parts[2]}));
        // The extra list must be gone after the merge, as ExtraCount() is expected to be 0 for the
        // refilled person.
        d.AddExtra(sheetOf({"E=1"}));
        d.SetKind(7);
        docs.Add(d);
    }
    docs.Items(1)->SetMarked(true);

    TAPEHBevallasXMLReader reader;
    ASSERT_TRUE(reader.LoadFromFile(dataPath("0708.xml")));
    ASSERT_TRUE(reader.ReadReturn(docs, true, false));
    // Three persons were there; the file refills one and adds one, so there are four. The refilled
    // person keeps its place and the new one goes to the end.
    ASSERT_EQ(docs.Count(), 4);
    TDokumentum* fekete = docs.Items(0);
    EXPECT_TRUE(fekete->Marked());
    EXPECT_EQ(fekete->Kind(), 7) << "a refilled document keeps its kind";
    EXPECT_EQ(fekete->ExtraCount(), 0);
    EXPECT_EQ(lines(fekete->Items(0)), (QStringList{"0A0001C001A=77776666244", "0B0001C0001AA=0"}));
    EXPECT_TRUE(docs.Items(1)->Marked()) << "the reader never clears a mark";
    EXPECT_EQ(lines(docs.Items(1)->Items(0)), QStringList{"X=keep"});
    EXPECT_EQ(lines(docs.Items(2)->Items(0)), QStringList{"X=second"}) << "only the first match is replaced";
    EXPECT_EQ(docs.Items(3)->Name(), "Fehér Anna");
    EXPECT_FALSE(docs.Items(3)->Marked());
    EXPECT_EQ(docs.Main()->Name(), "Hetes Zrt.");
}

// A first-only read stops after one information block, here the main sheet, which is enough for
// the tax number and the month.
TEST(ApehXmlReader, FirstOnlyReadsTheFirstInformationBlock)
{
    TDokumentumok docs;
    TAPEHBevallasXMLReader reader;
    ASSERT_TRUE(reader.LoadFromFile(dataPath("0608.xml")));
    ASSERT_TRUE(reader.ReadReturn(docs, true, true));
    EXPECT_TRUE(reader.MainSheetRead());
    EXPECT_EQ(docs.Count(), 0);
    EXPECT_EQ(docs.TaxNumber(), "12345678-2-42");
    EXPECT_EQ(docs.Month(), 3);
    EXPECT_FALSE(reader.Text().isEmpty()) << "the persons are left unread";

    // A skipped first block still ends a first-only read.
    QString text = platform::FromWin1250(testsupport::ReadFile(dataPath("0608.xml")));
    // Emptying the identifier makes the first block incomplete. The persons after it are intact,
    // yet the read must not go on to them and has to return false.
    text.replace("<nyomtatvanyazonosito>0608A</nyomtatvanyazonosito>",
                 "<nyomtatvanyazonosito></nyomtatvanyazonosito>");
    TAPEHBevallasXMLReader skipped;
    skipped.LoadFromText(text);
    TDokumentumok none;
    EXPECT_FALSE(skipped.ReadReturn(none, false, true));
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(skipped.BlocksSkipped(), 1);
}

TEST(ApehXmlReader, MainIdentifierOfAKindWithoutWriterIsAPerson)
{
    QString text = platform::FromWin1250(testsupport::ReadFile(dataPath("0708.xml")));
    // Only the main sheet's identifier changes. The block is then taken as a person, so the two
    // persons of the file become three, and with no main sheet read the kind stays 0.
    text.replace("0708A", "0658A");
    TAPEHBevallasXMLReader reader;
    reader.LoadFromText(text);
    TDokumentumok docs;
    ASSERT_TRUE(reader.ReadReturn(docs, false, false));
    EXPECT_EQ(docs.Count(), 3);
    EXPECT_EQ(docs.Kind(), 0);
    EXPECT_FALSE(reader.MainSheetRead());
}

TEST(ReturnsTool, WritesReadsAndNamesTheBadLine)
{
    const QString tool = testsupport::ProgramPath(QStringLiteral("returnstool"));
    ASSERT_TRUE(QFileInfo::exists(tool)) << "returnstool is not built";
    const QString dir = testsupport::NewTempFolder();
    // Runs the tool with a one-minute limit and returns its exit code, or -1 for a crash. The
    // output parameters are optional.
    auto run = [&tool](const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr) {
        QProcess p;
        p.start(tool, args);
        if (!p.waitForFinished(60000)) {
            // The second wait lets the killed process end before its QProcess object is destroyed.
            p.kill();
            p.waitForFinished();
        }
        if (out) *out = p.readAllStandardOutput();
        if (err) *err = p.readAllStandardError();
        // A crash or a hang must not read as a clean exit.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    EXPECT_EQ(run({"abev-write", dataPath("06082.txt"), dir + "/a.xml"}), 0);
    EXPECT_EQ(testsupport::ReadFile(dir + "/a.xml"), testsupport::ReadFile(dataPath("06082.xml")));
    QByteArray out, err;
    EXPECT_EQ(run({"abev-read", dir + "/a.xml"}, &out), 0);
    EXPECT_TRUE(out.startsWith("kind 5\ncompany Kis & Nagy <Kft>\n"));
    EXPECT_TRUE(out.contains("person Kis Péter;8033334444\n0B0001C0001AA=100\n0B0001C0002AA=a<b&c\n"));

    const struct
    {
        const char* text;
        const char* message;
    } bad[] = {
        {"kind 1\nmain\nfrom 2006\n", "line 3:"}, {"kind x\n", "line 1:"},
        {"\n\n0A0001C001A=1\n", "line 3:"},       {"kind 1\nperson OnlyName\n", "line 2:"},
        {"kind 1\nwhat is this\n", "line 2:"},    {"kind 3\nmain\n", "no ABEV writer"},
    };
    for (const auto& b : bad) {
        QFile f(dir + "/bad.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b.text);
        f.close();
        EXPECT_EQ(run({"abev-write", dir + "/bad.txt", dir + "/bad.xml"}, nullptr, &err), 1) << b.text;
        EXPECT_TRUE(err.contains(b.message)) << err.toStdString();
    }
    EXPECT_EQ(run({"abev-read", dataPath("0608.txt")}, nullptr, &err), 1);

    // A listing that cannot be written out is not a success.
    QProcess full;
    // On Linux each write to /dev/full fails for lack of space. Buffered output may fail only when
    // it is flushed, so the tool has to settle its exit code after that.
    full.setStandardOutputFile("/dev/full");
    full.start(tool, {"abev-read", dir + "/a.xml"});
    ASSERT_TRUE(full.waitForFinished(60000));
    EXPECT_EQ(full.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(full.exitCode(), 1);
}

TEST(ApehXmlReader, TruncatedAndDamagedFilesNeverCrash)
{
    const QByteArray whole = testsupport::ReadFile(dataPath("06082-correction.xml"));
    // With an empty file the loop below would not run once and the test would prove nothing.
    ASSERT_FALSE(whole.isEmpty());
    const QString file = testsupport::NewTempFolder() + "/damaged.xml";
    auto readBytesAsFile = [&file](const QByteArray& bytes, bool merge, TDokumentumok& docs) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        TAPEHBevallasXMLReader reader;
        // Loading must succeed even for an empty file, which the first round of the loop produces
        // with cut 0.
        EXPECT_TRUE(reader.LoadFromFile(file));
        try {
            return reader.ReadReturn(docs, merge, false);
        } catch (const platform::EConvertError&) {
            // A period date cut short can name an impossible day.
            return false;
        }
    };
    // Each step tries two kinds of damage: the file cut off at this byte, and the file with five
    // bytes missing from here on.
    for (qsizetype cut = 0; cut < whole.size(); cut += 5) {
        for (const QByteArray& bytes : {whole.left(cut), whole.left(cut) + whole.mid(cut + 5)}) {
            TDokumentumok docs;
            // The cut grows by five, so merging alternates: on at 0, off at 5, on at 10.
            readBytesAsFile(bytes, cut % 2 == 0, docs);
            // The whole file holds one person, so damage must not make the reader find more.
            EXPECT_LE(docs.Count(), 1);
        }
    }
    // The undamaged file goes the same way as a control: reading must succeed and give exactly one
    // person.
    TDokumentumok docs;
    EXPECT_TRUE(readBytesAsFile(whole, false, docs));
    EXPECT_EQ(docs.Count(), 1);
}
