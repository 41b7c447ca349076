// The 0608 conversion end to end: export folders written by the fixture
// generator (from the record layouts alone) through "returnstool convert".

#include "platform/FileSharing.h"
#include "returns/tests/ConvertFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace
{

using convertfixtures::expectWellFormed;
using convertfixtures::fieldsWithoutZeros;
using convertfixtures::folderDigest;
using convertfixtures::personLines;
using convertfixtures::personNames;
using convertfixtures::toolPath;
using convertfixtures::TRun;

TRun runProgram(const QString& program, const QStringList& args)
{
    // Qualified on purpose: the fixture helper differs from this wrapper only in the case of its
    // first letter.
    return convertfixtures::RunProgram(program, args);
}

QString makeFolder(const QString& scenario)
{
    return convertfixtures::MakeFolder(scenario);
}

// Defaults to kind 1, the kind whose sheets these tests check. Options such as --abev and
// --correction go in through extra as separate words, so an option and its value are two list
// entries.
TRun convert(const QString& folder, QStringList extra = {}, int kind = 1)
{
    return convertfixtures::Convert(folder, extra, kind);
}

// One member of the JSON object that scenario() builds: a file name, then the records to write
// into it. Raw strings keep the JSON quotes unescaped. The name and tax number come back in the
// company line and in the sheet headers, so changing them breaks expectations further down.
const char* const Company = R"("06BerCeg.dat": [{"name": "Minta Kft", "tax_number": "12345678-2-41"}])";
// Key 01 stands before key 02, and the reverse-order and orphan cases depend on that index order.
// The accented é also makes the fixture and the printed text agree on the encoding.
const char* const TwoPersons =
    R"("K_Szem06.dat": [{"key": "01", "name": "Kiss Anna", "taxid": "8111111111", "sex": "f"},
                        {"key": "02", "name": "Nagy Béla", "taxid": "8222222222", "sex": "M"}])";
// The month carries a leading blank, and the cases still expect 20060301 to 20060331 from it.
const char* const March = R"("K0608_A.dat": [{"month": " 3"}])";
// Names the file with no records, for cases that need no amounts from it.
const char* const NoBCD = R"("K0608_3.dat": [])";

// Joins the file fragments into one scenario text. The text in more goes in after them as it
// stands, so it has to start with its own comma, as the disk_names and tails cases do.
QString scenario(const QStringList& files, const QString& more = QString())
{
    return convertfixtures::Scenario(files, more);
}

// Adds nothing to its base. TEST_F takes the suite name from a class, so this gives the tests
// below their name together with the shared fixture.
class ConvertTool : public convertfixtures::TConvertToolTest
{
};

using convertfixtures::TExpect;

// One row of the conversion table: what goes into the folder, and what the run must return and
// print. Rows are filled by position, so the order of the members matters.
struct TCase
{
    const char* name;
    QString scenario;
    int kind;
    int exit;
    const char* result; // the last line; nullptr when there must be none
    // Each entry is a person's name, a line, and whether that line must appear (true) or must be
    // absent (false). An empty name is used for lines that belong to no person, such as the period
    // or the main sheet.
    std::vector<TExpect> lines;
    const char* warning; // a text stderr must hold, or nullptr
};

// Every row runs the tool on a folder of its own. The result line carries the number of persons
// converted: 0 for an empty index still exits with 0, while -1 comes with exit code 1 when there
// is nothing to convert or the kind is not handled.
TEST_F(ConvertTool, ConvertsGeneratedFoldersAsTheLayoutsSay)
{
    // Two ways of matching records to persons show here. The B-C-D and E files are read forward in
    // step with the index: with keys 01, 99, 02 the 99 matches nobody, so it and the 02 behind it
    // stay unused, giving "2 records". The G file is not bound to that order: keys 02, 01, 02, 02
    // give person 02 three sheets and person 01 one, and field 0A0001C022A holds those counts. An
    // amount of 9.5 prints as 10.
    const std::vector<TCase> cases = {
        {"only the company file", scenario({Company}), 1, 1, "result -1",
         {{"", "company ", true}, {"", "from 20060301", false}}, nullptr},
        {"no company file",
         scenario({TwoPersons, March, NoBCD}),
         1, 0, "result 2",
         {{"", "company ", true}, {"", "taxnumber ", true}, {"Kiss Anna", "0A0001C006A=1", true},
          {"Nagy Béla", "0A0001C006A=2", true}, {"Kiss Anna", "0A0001C013A=20060301", true},
          {"Kiss Anna", "0A0001C014A=20060331", true}},
         nullptr},
        {"empty person index",
         scenario({Company, R"("K_Szem06.dat": [])", March, NoBCD}),
         1, 0, "result 0", {{"", "main", true}, {"", "company Minta Kft", true}, {"", "from 20060301", true}},
         nullptr},
        {"three G records",
         scenario({Company, TwoPersons, March, NoBCD,
                   R"("K0608_8.dat": [{"key": "02", "relationship": "20", "r202": 1},
                                      {"key": "01", "relationship": "11", "r203": 2},
                                      {"key": "02", "relationship": "20", "r202": 3},
                                      {"key": "02", "relationship": "21", "r202": 4}])"}),
         1, 0, "result 2",
         {{"Nagy Béla", "0G0001C0202CA=1", true}, {"Nagy Béla", "0G0002C0202CA=3", true},
          {"Nagy Béla", "0G0003C0202CA=4", true}, {"Nagy Béla", "0G0003B001A=3", true},
          {"Nagy Béla", "0A0001C022A=3", true}, {"Nagy Béla", "0E0003B008A=21", true},
          {"Kiss Anna", "0G0001C0203CA=2", true}, {"Kiss Anna", "0A0001C022A=1", true}},
         nullptr},
        {"E records in the reverse order of the index",
         scenario({Company, TwoPersons, March, NoBCD,
                   R"("K0608_6.dat": [{"key": "02", "relationship": "20", "r142": 700},
                                      {"key": "01", "relationship": "20", "r142": 500}])"}),
         1, 0, "result 2",
         {{"Nagy Béla", "0E0001C0142CA=700", true}, {"Nagy Béla", "0A0001C020A=1", true},
          {"Kiss Anna", "0E0001B001A=1", false}, {"", "0E0001C0142CA=500", false}},
         "K0608_6.dat: 1 records were not used"},
        {"an orphan B-C-D record blocks the later ones",
         scenario({Company, TwoPersons, March,
                   R"("K0608_3.dat": [{"key": "01", "B/C/61/D": 11}, {"key": "99", "B/C/61/D": 99},
                                      {"key": "02", "B/C/61/D": 22}])"}),
         1, 0, "result 2",
         {{"Kiss Anna", "0B0001C0061DA=11", true}, {"", "0B0001C0061DA=99", false},
          {"", "0B0001C0061DA=22", false}},
         "K0608_3.dat: 2 records were not used"},
        {"zero amounts and blank texts leave no line; quotes become apostrophes",
         scenario({R"("06BerCeg.dat": [{"name": "\"Jó\" Kft", "tax_number": "1"}])", TwoPersons, March,
                   R"("K0608_3.dat": [{"key": "01", "B/C/61/D": 0, "B/C/62/B": 5, "D/C/121/A": "   "}])"}),
         1, 0, "result 2",
         {{"", "company 'Jó' Kft", true}, {"Kiss Anna", "0A0001C004A='Jó' Kft", true},
          {"Kiss Anna", "0B0001C0062BA=5", true}, {"Kiss Anna", "0B0001C0061DA=0", false},
          {"Kiss Anna", "0D0001C0121AA=", false}, {"Kiss Anna", "0B0001C0089DA=0", false}},
         nullptr},
        {"kind 4 converts nothing", scenario({Company, TwoPersons, March, NoBCD}), 4, 1, "result -1",
         {{"", "main", false}, {"", "kind 1", false}}, nullptr},
        {"file names in any case",
         scenario({Company, TwoPersons, March, NoBCD},
                  R"(, "disk_names": {"06BerCeg.dat": "06berceg.dat", "K_Szem06.dat": "K_SZEM06.DAT",
                                      "K0608_A.dat": "k0608_a.DAT"})"),
         1, 0, "result 2", {{"", "company Minta Kft", true}, {"Kiss Anna", "0A0001C005A=8111111111", true}}, nullptr},
        {"a month outside 1 to 12",
         scenario({Company, TwoPersons, R"("K0608_A.dat": [{"month": "13"}])", NoBCD}),
         1, 0, "result 2", {{"", "from 19800101", true}, {"Kiss Anna", "0A0001C013A=19800101", true}},
         "K0608_A.dat: the month \"13\""},
        {"the accounting program's files alone",
         scenario({R"("T0608A.dat": [{"name": "Számoló Bt", "tax_number": "87654321111", "from": "20060401",
                                      "to": "20060430"}])",
                   R"("T0608M.dat": [{"name": "Új Ödön", "taxid": "8333333333", "C/D/102/A": 9.5}])"}),
         1, 0, "result 1",
         {{"Új Ödön", "0C0001D0102AA=10", true}, {"Új Ödön", "0A0001C001A=87654321111", true},
          {"", "0C0001C0031AA=10", true}, {"", "0A0001C034A=1", true}},
         nullptr},
        {"accounting files without records and no payroll export",
         scenario({R"("T0608A.dat": [])", R"("T0608M.dat": [])"}), 1, 1, "result -1", {{"", "kind 1", false}},
         nullptr},
        {"a trailing partial record",
         scenario({Company, TwoPersons, March, NoBCD, R"("K0608_11.dat": [{"key": "01", "relationship": "1", "r280": 9}])"},
                  R"(, "tails": {"K0608_11.dat": "023031"})"),
         1, 0, "result 2", {{"Kiss Anna", "0J0001C0280CA=9", true}}, "K0608_11.dat ends in a partial record of 3 bytes"},
    };

    for (const TCase& c : cases) {
        // Puts the row's name into each failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.name);
        const QString folder = makeFolder(c.scenario);
        const TRun r = convert(folder, {}, c.kind);
        convertfixtures::ExpectRun(r, c.exit, c.result, c.lines, c.warning);
    }
}

// Covers two properties of the name slot: accented letters beyond the usual ones must survive, and
// a length byte larger than the slot must not pull in the bytes that follow.
TEST_F(ConvertTool, ReadsTheFurtherLettersAndClampsTheNameSlot)
{
    // The raw entry overwrites one byte of the second record with ff, which turns the name's
    // length byte into 255. The first person's two-digit tax identifier must come out as it is,
    // without padding.
    const QString folder = makeFolder(scenario(
        {Company,
         R"("K_Szem06.dat": [{"key": "01", "name": {"text": "Őrsi Ákos Űrő", "further": true}, "taxid": "81"},
                             {"key": "02", "name": "x", "taxid": "8222222222", "raw": [[7, "ff"]]}])",
         March, NoBCD}));
    const TRun r = convert(folder);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QStringList names = personNames(r.out);
    // An ASSERT, because the lines below index both entries and a shorter list would be read out
    // of range.
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0], QStringLiteral("Őrsi Ákos Űrő;81"));
    // Length byte 255 in a 31-byte slot: 30 characters, none of the tax identifier behind.
    const QString second = names[1].section(';', 0, 0);
    // The slot is one length byte plus 30 characters, so 30 is the most a name can have. What
    // fills the places after the x is left open; just the count and the first letter are fixed.
    EXPECT_EQ(second.size(), 30);
    EXPECT_TRUE(second.startsWith('x'));
    EXPECT_EQ(names[1].section(';', 1), QStringLiteral("8222222222"));
}

// One E record with five items, two of them empty, has to spread over exactly three pages. Each
// page must repeat the whole header, not just the first one.
TEST_F(ConvertTool, SpreadsItemsOverEPagesWithFullHeaders)
{
    const QString folder = makeFolder(scenario(
        {Company, R"("K_Szem06.dat": [{"key": "01", "name": "Kiss Anna", "taxid": "8111111111"}])", March, NoBCD,
         R"("K0608_6.dat": [{"key": "01", "relationship": "20", "mark": "1", "r144": 30, "r145": 12,
             "items": [{"occupation": "1111", "occupation_from": "20060301", "occupation_to": "20060315"},
                       {},
                       {"hours": 40, "work_kind": "t", "work_from": "20060302"},
                       {},
                       {"suspension": "5", "suspension_from": "20060310", "suspension_to": "20060320"}]}])"}));
    const TRun r = convert(folder);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QStringList lines = personLines(r.out, "Kiss Anna");
    // This field counts the E pages of the person, not the E records: one record gives 3 here.
    EXPECT_TRUE(lines.contains("0A0001C020A=3"));
    for (const char* page : {"0001", "0002", "0003"}) {
        SCOPED_TRACE(page);
        // The page number is printed without leading zeros in B001A, so "0002" in the field code
        // goes with the value 2. The other values are the same on each page.
        for (const QString& header : {QStringLiteral("B001A=%1").arg(QString(page).toInt()), QString("B002A=Minta Kft"),
                                      QString("B003A=12345678-2-41"), QString("B005A=8111111111"),
                                      QString("B007A=Kiss Anna"), QString("B008A=20"), QString("B009A=1")})
            EXPECT_TRUE(lines.contains(QStringLiteral("0E%1%2").arg(page, header))) << header.toStdString();
        // The person's own tax identifier of the main sheet comes with the summary step.
        EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("0E%1B004A").arg(page)));
    }
    // Dates shrink to the day of the month: 20060301 to 20060315 becomes 01 and 15. The last entry
    // is a sum, r144 + r145 = 30 + 12 = 42.
    for (const char* line : {"0E0001D0162AA=1111", "0E0001D0162BA=01", "0E0001D0162CA=15", "0E0002D0164AA=40",
                             "0E0002D0164BA=02", "0E0003D0165AA=5", "0E0003D0165BA=10", "0E0003D0165CA=20",
                             "0E0001C0143CA=42"})
        EXPECT_TRUE(lines.contains(line)) << line;
    // Searches the joined text because contains() on the list compares whole lines, and here a
    // mere prefix must be absent.
    EXPECT_FALSE(lines.join('\n').contains("0E0004"));
}

// The person index is required, so failing to read it ends the run with exit code 1. An optional
// file that cannot be read costs only a warning.
TEST_F(ConvertTool, LockedOrUnreadablePersonIndexFailsNamingTheFile)
{
    const QString folder = makeFolder(scenario({Company, TwoPersons, March, NoBCD}));
    {
        // The lock lasts as long as this object, so the tool has to run inside the block. Leaving
        // the block closes the file, and the removal below needs that.
        QFile held(folder + "/K_Szem06.dat");
        ASSERT_TRUE(held.open(QIODevice::ReadWrite));
        ASSERT_TRUE(platform::LockFileShare(held, platform::TShareMode::DenyAll));
        const TRun r = convert(folder);
        EXPECT_EQ(r.exit, 1);
        EXPECT_TRUE(r.err.contains("K_Szem06.dat")) << r.err.toStdString();
        // Exit code 1 also occurs with "result -1", when there is nothing to convert. A missing
        // result line tells a read failure from that.
        EXPECT_FALSE(r.out.contains("result "));
    }
    // A folder standing where the person index should be: no hang, no crash.
    ASSERT_TRUE(QFile::remove(folder + "/K_Szem06.dat"));
    // Works only after the file is removed, since both would have the same name.
    ASSERT_TRUE(QDir(folder).mkdir("K_Szem06.dat"));
    const TRun r = convert(folder);
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains("K_Szem06.dat")) << r.err.toStdString();
    // An unreadable optional file is empty, named in a warning.
    const QString again = makeFolder(scenario({Company, TwoPersons, March, NoBCD}));
    ASSERT_TRUE(QDir(again).mkdir("K0608_8.dat"));
    const TRun optional = convert(again);
    EXPECT_EQ(optional.exit, 0) << optional.err.toStdString();
    EXPECT_TRUE(optional.err.contains("K0608_8.dat")) << optional.err.toStdString();
}

// Follows one return through three forms: printed text, the XML file, and the text read back from
// it. Then it writes the XML again from the printed text and compares once more.
TEST_F(ConvertTool, AbevOutputIsWellFormedAndReadsBackToTheSameSheets)
{
    // The "<" in a text field checks escaping: written raw, it would make the XML malformed.
    const QString folder = makeFolder(scenario(
        {Company, TwoPersons, March,
         R"("K0608_3.dat": [{"key": "01", "B/C/62/B": 100, "B/C/62/C": 50, "B/C/71/B": 7, "month_marks": [1],
                             "D/C/136/A": "12", "B/C/62/A": "<"}])",
         R"("K0608_8.dat": [{"key": "02", "relationship": "20", "r207": 3, "r208": 4}])",
         R"("K0608_10.dat": [{"key": "02", "relationship": "20", "r262": 5}])"}));
    const QString xml = testsupport::NewTempFolder() + "/out.xml";
    // With --abev the tool still prints the return, so one run yields both sides of the
    // comparison. The -1 must be taken as the value of --correction, not as an option.
    const TRun r = convert(folder, {"--abev", xml, "--correction", "-1"});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // The line breaks on both sides make this a whole-line match; "correction -10" would not pass.
    EXPECT_TRUE(r.out.contains("\ncorrection -1\n"));
    EXPECT_FALSE(r.err.contains("summary phase")) << r.err.toStdString();

    expectWellFormed(xml);

    // abev-read prints the same text form as convert, which lets the same helpers take both
    // outputs apart.
    const TRun back = runProgram(toolPath(), {"abev-read", xml});
    ASSERT_EQ(back.exit, 0) << back.err.toStdString();
    EXPECT_EQ(personNames(back.out), personNames(r.out));
    // Takes the list by value because removeIf changes it in place. The test on "=0" drops exact
    // zeros only: a line ending in "=10" stays.
    auto withoutZeros = [](QStringList lines) {
        lines.removeIf([](const QString& l) { return l.endsWith("=0"); });
        return lines;
    };
    for (const QString& person : {QStringLiteral("Kiss Anna"), QStringLiteral("Nagy Béla")})
        EXPECT_EQ(withoutZeros(personLines(back.out, person)), withoutZeros(personLines(r.out, person)))
            << person.toStdString();

    // The printed return feeds abev-write unchanged. The text form has no
    // calculation list, so zero tax rows that the list marks are not written
    // from it: both files read back to the same return apart from zeros.
    const QString text = testsupport::NewTempFolder() + "/return.txt";
    // Written as UTF-8 so that the é in Nagy Béla reaches abev-write intact.
    testsupport::WriteFile(text, r.out.toUtf8());
    EXPECT_EQ(runProgram(toolPath(), {"abev-write", text, xml + ".2"}).exit, 0);
    const TRun again = runProgram(toolPath(), {"abev-read", xml + ".2"});
    ASSERT_EQ(again.exit, 0) << again.err.toStdString();
    // Compares the entire output, header lines included, and not just the sheets of each person.
    EXPECT_EQ(withoutZeros(again.out.split('\n')), withoutZeros(back.out.split('\n')));
}

// Brings payroll, accounting and yearly files together in one folder and checks the main sheet's
// totals, then reads the XML back.
TEST_F(ConvertTool, MarchFolderEndToEnd)
{
    // Kiss Anna is in both the person index and T0608M.dat with the same tax identifier, so she
    // counts once: two indexed persons plus Új Ödön make 3. Each yearly cell is row, month,
    // amount: [38, 1, 150700] is row 38 for January.
    const QString folder = makeFolder(scenario(
        {Company, TwoPersons, R"("K0608_A.dat": [{"month": "3", "row16": 5, "row20": 9}])",
         R"("K0608_3.dat": [{"key": "01", "B/C/62/B": 1000, "B/C/62/C": 200, "C/D/102/A": 2600}])",
         R"("K0608_6.dat": [{"key": "01", "relationship": "20", "r144": 150000, "r145": 20000, "r157": 9400},
                            {"key": "02", "relationship": "20", "r144": 99000}])",
         R"("T0608M.dat": [{"name": "Kiss Anna", "taxid": "8111111111", "D/C/133/A": 1.5},
                           {"name": "Új Ödön", "taxid": "8333333333", "C/D/102/A": 400.5, "flag": 0,
                            "from": "20060301", "to": "20060331"}])"},
        R"(, "text_files": {"evall06.dat": "8765432109"},
             "yearly_tables": {"K0608AFT.dat": {"rows": 53, "cells": [[38, 1, 150700], [43, 2, 9400]]},
                               "K0608AE.dat": {"rows": 53, "cells": [[22, 3, 4]]},
                               "BERKOT06.dat": {"rows": 59, "cells": [[37, 3, 30000], [28, 3, 260000]]}})"));
    const QString xml = testsupport::NewTempFolder() + "/out.xml";
    const TRun r = convert(folder, {"--abev", xml});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // No warnings at all: every record in this folder must find its person, and the month must be
    // accepted.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith("result 3\n"));
    const QStringList main = personLines(r.out, "");
    // Worked by hand from the layouts and the rules:
    // 31 = row 102 of the persons: 2600 + 400.5 (half to even: 400); 34 = E row
    // 144 of both persons; 38 = 34 to 37, carried from January's 150700
    // (remainder -300: 248.7 thousand is still 249); 43 = E row 157 (9400),
    // carried from February's 9400 (remainder 400: 9.8 gives 10, alone 9).
    // D0026 = yearly row 37 (30000) - 9400; D0027 = row 28 (260000) - 249000;
    // D0028 = 0 - row 39 (20000); D0029 = 250 * D0022 (4, from K0608AE.dat);
    // D0030 = 0 - 0 - D0029 * 1000. D0016 and D0020 of the A record give way to
    // the yearly table.
    for (const char* line : {"0C0001C0031AA=3000", "0C0001C0033AA=3000", "0B0001C0001CA=3", "0B0001A0001DA=0",
                             "0C0001C0034AA=249000", "0C0001C0038AA=249000", "0B0001C0002CA=249",
                             "0B0001A0002DA=0", "0C0001C0039AA=20000", "0C0001C0042AA=20000",
                             "0B0001C0004CA=20", "0C0001C0043AA=9400", "0B0001C0006CA=10", "0B0001A0006DA=1",
                             "0B0001D0022CA=4", "0B0001D0016CA=0", "0B0001D0020CA=0", "0B0001D0026CA=21",
                             "0B0001D0027CA=11", "0B0001D0028CA=-20", "0B0001D0029CA=1", "0B0001D0030CA=-1",
                             "0A0001C034A=3", "0A0001C004A=8765432109", "0A0001C007A=Minta Kft",
                             "0A0001C028A=20060301", "0A0001C029A=20060331"})
        EXPECT_TRUE(main.contains(line)) << line << "\n" << main.join('\n').toStdString();

    expectWellFormed(xml);

    const TRun back = runProgram(toolPath(), {"abev-read", xml});
    ASSERT_EQ(back.exit, 0) << back.err.toStdString();
    // Zeros are left out on both sides, since the main sheet prints lines such as 0B0001D0016CA=0
    // that need not come back from the XML.
    EXPECT_EQ(fieldsWithoutZeros(personLines(back.out, "")), fieldsWithoutZeros(main));
    // Has to hold for the loop below to cover everyone, because it walks the names of the first
    // output only.
    EXPECT_EQ(personNames(back.out), personNames(r.out));
    for (const QString& person : personNames(r.out)) {
        // personNames gives "name;tax identifier", while personLines looks a person up by name
        // alone, so the names in the folder must differ.
        const QString name = person.section(';', 0, 0);
        EXPECT_EQ(fieldsWithoutZeros(personLines(back.out, name)), fieldsWithoutZeros(personLines(r.out, name)))
            << name.toStdString();
    }
}

// Wrong usage exits with 2, apart from the 1 of a failed conversion.
TEST_F(ConvertTool, UsageAndCorrectionSerial)
{
    const QString folder = makeFolder(scenario({Company, TwoPersons, March, NoBCD}));
    // Calls the tool directly, because the convert helper supplies a kind and a folder. The three
    // calls lack the kind, give one that is no number, and lack the folder.
    EXPECT_EQ(runProgram(toolPath(), {"convert", folder}).exit, 2);
    EXPECT_EQ(runProgram(toolPath(), {"convert", "--kind", "x", folder}).exit, 2);
    EXPECT_EQ(runProgram(toolPath(), {"convert", "--kind", "1"}).exit, 2);
    const TRun r = convert(folder, {"--correction", "3"});
    EXPECT_EQ(r.exit, 0);
    // startsWith also fixes the order of the opening lines: kind, correction, company.
    EXPECT_TRUE(r.out.startsWith("kind 1\ncorrection 3\ncompany Minta Kft\n")) << r.out.toStdString();
}

} // namespace
