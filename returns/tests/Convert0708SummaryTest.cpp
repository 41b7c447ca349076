// The 0708 main-sheet steps in process: tax rows, yearly data and the merge
// of the accounting program's files (folders written by the fixture
// generator).

#include "platform/DateTime.h"
#include "returns/convert/k0708/Form_A0708Konvert.h"
#include "returns/tests/ConvertFixtures.h"

#include <gtest/gtest.h>

using namespace returns;

namespace
{

// A folder of kind 7; more holds the scenario's further keys and its closing brace.
QString folderOf(const QString& more)
{
    // The text opens the JSON object and leaves it open, so more has to begin with a comma and end
    // with the brace that closes it. The slash is added here so that the form's functions get a
    // folder path ending in a separator.
    return convertfixtures::MakeFolder(QStringLiteral(R"({"kind": 7%1)").arg(more)) + "/";
}

// A null sheet answers a marker text, so a missing sheet shows up as a readable mismatch instead
// of a null access. A field that is not in the sheet reads as empty, the same as an empty one;
// where the difference matters the tests ask IndexOfName.
QString value(const TStringList* sheet, const char* code)
{
    return sheet ? sheet->Values(QLatin1String(code)) : QStringLiteral("<no sheet>");
}

// The expected rows fit a carry over the running sum: the sum up to this month is rounded to
// thousands and the rounded sum of the earlier months is taken off. With 700 + 700 before and 1200
// now, 2600 gives 3 and 1400 gives 1, so the row is 2. Rounded alone, 1200 gives 1, and the
// difference field holds the 1 between them. With 1600 before and 1000 now, 3 less 2 is 1 and the
// difference is 0.
TEST(Form0708TaxRows, CarryRoundingAndZeroRows)
{
    struct TCase
    {
        const char* name;
        // Must be one more than the number of entries in earlier, because each entry stands for
        // one month from January on.
        int month;
        std::vector<int> earlier; // row 1's amount of each earlier month
        bool fromStored;          // earlier months as stored main sheets instead of calculation lists
        // The amount before rounding; target and difference below are in thousands.
        int current;
        // A correction leaves the earlier months out: 1200 is rounded alone to 1, although 1400
        // stands before it.
        bool correction;
        const char* target;
        const char* difference;
    };
    const TCase cases[] = {
        {"January", 1, {}, false, 1500, false, "2", "0"},
        {"1600 before, 1000 now", 3, {800, 800}, false, 1000, false, "1", "0"},
        {"1400 before, 1200 now", 3, {700, 700}, false, 1200, false, "2", "1"},
        {"1400 before from stored main sheets", 3, {700, 700}, true, 1200, false, "2", "1"},
        {"nothing now, a carry", 3, {700, 700}, false, 0, false, "0", "0"},
        {"a negative month", 1, {}, false, -3000, false, "-3", "0"},
        {"a correction carries nothing", 3, {700, 700}, false, 1200, true, "1", "0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDokumentumok docs;
        // These tests use serial -1 for a return that corrects nothing and 1 for a correction.
        docs.SetCorrectionSerial(c.correction ? 1 : -1);
        docs.Main()->Add(TStringList({QStringLiteral("0D0001C0115CA=%1").arg(c.current)}));
        docs.Main()->SetPeriodFrom(platform::EncodeDate(2007, c.month, 1));
        // Each turn adds one main sheet and one calculation list, so both lists of Months keep the
        // same index for the same month. The 999999 is a decoy in whichever place must not be
        // read: were it taken, the carry would be far off and the expected rows would fail.
        for (int amount : c.earlier) {
            if (c.fromStored) {
                docs.Months()->Add(TStringList({QStringLiteral("0D0001C0115CA=%1").arg(amount),
                                                QStringLiteral("0B0001C0001CA=999999")}));
                // The empty calculation list is what sends the reading to the stored main sheet's
                // source field. It still has to be added to keep the pairs in step.
                docs.Months()->AddExtra(TStringList());
            } else {
                // The calculation list wins over the main sheet's sources.
                docs.Months()->Add(TStringList({QStringLiteral("0D0001C0115CA=999999")}));
                docs.Months()->AddExtra(TStringList({QStringLiteral("0B0001C0001CA=%1").arg(amount)}));
            }
        }
        TStringList rows;
        // The third argument asks for thousands; the next test passes false there and gets whole
        // amounts.
        Form_A0708::ComputeTaxRows(docs, true, true, &rows);
        const TStringList* main = docs.Main()->Items(0);
        EXPECT_EQ(value(main, "0B0001C0001CA"), QString(c.target));
        EXPECT_EQ(value(main, "0B0001A0001DA"), QString(c.difference));
        // The count is asserted because the next line reads entry 0. The calculation list and rows
        // both keep the current month's amount unrounded, and a later month's carry needs exactly
        // that: from the rounded 1 the 200 of 1200 could not be recovered.
        ASSERT_EQ(docs.Main()->ExtraCount(), 1);
        EXPECT_EQ(value(docs.Main()->ExtraItems(0), "0B0001C0001CA"), QString::number(c.current));
        EXPECT_EQ(value(&rows, "0B0001C0001CA"), QString::number(c.current));
        // Every row is written, also when 0.
        EXPECT_EQ(value(main, "0B0001C0017CA"), QStringLiteral("0"));
        // Empty here means that nothing was written under this code, unlike the "0" a line above.
        EXPECT_EQ(value(main, "0B0001C0004CA"), QString());
    }
}

TEST(Form0708TaxRows, RowTenAddsItsFiveSources)
{
    TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    // The first five amounts add up to 2000 for one row. The last two add up to 500 for another,
    // an exact tie: rounding half to even would give 0 there instead of 1.
    docs.Main()->Add(
        TStringList({"0E0001C0155CA=100", "0E0001C0156CA=200", "0E0001C50071A=300", "0E0001C50070A=400",
                     "0E0001C50069A=1000", "0E0001C0152CA=499", "0E0001C0153CA=1"}));
    docs.Main()->SetPeriodFrom(platform::EncodeDate(2007, 1, 1));
    Form_A0708::ComputeTaxRows(docs, false, true, nullptr);
    EXPECT_EQ(value(docs.Main()->Items(0), "0B0001C0012CA"), "2");
    EXPECT_EQ(value(docs.Main()->ExtraItems(0), "0B0001C0012CA"), "2000");
    EXPECT_EQ(value(docs.Main()->Items(0), "0B0001C0008CA"), "1"); // 500 rounds half away from zero
    // Without thousands the amounts stand whole.
    Form_A0708::ComputeTaxRows(docs, false, false, nullptr);
    EXPECT_EQ(value(docs.Main()->Items(0), "0B0001C0012CA"), "2000");
    // Computing again on the same documents leaves a single calculation list, so a repeated call
    // does not pile up months.
    EXPECT_EQ(docs.Main()->ExtraCount(), 1);

    // The minus works as an operator in a chain of minuses, 10 - 3 - 2 = 5, and after a plus, 10 +
    // 3 - 2 = 11. Before a plus it belongs to the code's name, so in the last case just C's 2 is
    // left.
    const TStringList sheet({"A=10", "B=3", "C=2"});
    EXPECT_EQ(Form_A0708::SourceValue(sheet, "A+B"), 13);
    EXPECT_EQ(Form_A0708::SourceValue(sheet, "A-B-C"), 5);
    EXPECT_EQ(Form_A0708::SourceValue(sheet, "A+B-C"), 11);
    EXPECT_EQ(Form_A0708::SourceValue(sheet, "A-B+C"), 2); // "A-B" is one code, which is missing
}

// With month 3 the earlier months are January and February, and each takes another path: January
// has a stored return of the right tax number, February one of a foreign number. The cells are
// row, month, amount. Rows from 18 on go to page C with 9 added to the row number, so row 18 lands
// in 0027, row 19 in 0028 and row 35 in 0044. BERKOT07 fills the calculation list and KEREK07 the
// main sheet.
TEST(Form0708Yearly, EarlierMonthsFromStoredReturnsAndTables)
{
    const QString folder = folderOf(R"(,
        "yearly_tables": {"BERKOT07.dat": {"rows": 3, "cells": [[1, 1, 111], [1, 2, 222], [18, 2, 5]]},
                          "KEREK07.dat": {"rows": 40, "cells": [[1, 2, 77], [18, 3, 0], [19, 3, 28], [35, 3, 44]]}},
        "stored_returns": {
          "070801.xml": {"company": "Hetes Kft",
                         "tax_number": "12345678-2-41", "from": "20070101", "to": "20070131",
                         "main": {"0D0001C0115CA": "1400"}},
          "070802.xml": {"company": "Más Kft",
                         "tax_number": "99999999-2-41", "from": "20070201", "to": "20070228",
                         "main": {"0D0001C0115CA": "5"}}}})");
    TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    docs.SetKind(7);
    docs.SetMonth(3);
    docs.SetTaxNumber("12345678-2-41");
    // Three starting values for three rules: the zero marker of row 27, a page B amount that makes
    // it go, and a 9 that the March column must overwrite with 0.
    docs.Main()->Add(TStringList({"0C0001C0027CA=0", "0B0001C0005CA=12", "0C0001C0030CA=9"}));
    TConvertWarnings warnings;
    Form_A0708::LoadYearlyData(folder, docs, false, &warnings);

    // The list holds 92 rows although the scenario states 3 for this file.
    EXPECT_EQ(docs.BerkotRows().size(), 92u);
    EXPECT_EQ(docs.KerekRows().size(), 40u);
    ASSERT_EQ(docs.Months()->Count(), 2);
    ASSERT_EQ(docs.Months()->ExtraCount(), 2);
    // January: the stored return of the same tax number, no calculation list.
    EXPECT_EQ(value(docs.Months()->Items(0), "0D0001C0115CA"), "1400");
    // January's BERKOT07 cell of 111 is left unused. The empty list makes the tax rows read the
    // stored main sheet.
    EXPECT_EQ(docs.Months()->ExtraItems(0)->Count(), 0);
    // February: a foreign stored return is replaced by the tables, with a warning.
    EXPECT_EQ(docs.Months()->ExtraItems(1)->Count(), 35);
    EXPECT_EQ(value(docs.Months()->ExtraItems(1), "0B0001C0001CA"), "222");
    EXPECT_EQ(value(docs.Months()->ExtraItems(1), "0C0001C0027CA"), "5");
    EXPECT_EQ(value(docs.Months()->Items(1), "0B0001C0001CA"), "77");
    EXPECT_EQ(value(docs.Months()->Items(1), "0C0001C0044CA"), "0");
    // The foreign month is named, as every form names it.
    ASSERT_EQ(warnings.Items().size(), 1) << warnings.Items().join('\n').toStdString();
    EXPECT_TRUE(warnings.Items()[0].contains("070802.xml")) << warnings.Items()[0].toStdString();
    EXPECT_TRUE(warnings.Items()[0].contains("99999999-2-41")) << warnings.Items()[0].toStdString();

    // The month's page C rows from KEREK07, zeros written; the zero marker
    // of row 27 goes because page B holds an amount.
    const TStringList* main = docs.Main()->Items(0);
    EXPECT_EQ(value(main, "0C0001C0028CA"), "28");
    EXPECT_EQ(value(main, "0C0001C0044CA"), "44");
    EXPECT_EQ(value(main, "0C0001C0030CA"), "0");
    EXPECT_EQ(main->IndexOfName("0C0001C0027CA"), -1);

    // From a stored return the page C rows stay; without page B amounts the
    // marker stays.
    TDokumentumok again;
    again.SetCorrectionSerial(-1);
    again.SetKind(7);
    again.SetMonth(1);
    again.Main()->Add(TStringList({"0C0001C0027CA=0", "0C0001C0030CA=9", "0B0001C0005CA=0"}));
    Form_A0708::LoadYearlyData(folder, again, true, nullptr);
    EXPECT_EQ(again.Months()->Count(), 0);
    EXPECT_EQ(value(again.Main()->Items(0), "0C0001C0030CA"), "9");
    EXPECT_EQ(value(again.Main()->Items(0), "0C0001C0027CA"), "0");
}

// Month 2 leaves one earlier month to find. Its stored file cannot be read, and the folder's
// scenario names no yearly tables, yet the month still gets a calculation list of 35 rows. The
// load goes on and reports the file by name instead of throwing.
TEST(Form0708Yearly, AnUnreadableStoredMonthIsMadeUpAndWarnedAbout)
{
    const QString folder = folderOf(R"(, "raw_files": {"070801.xml": "3c3f786d6c"}})");
    TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    docs.SetKind(7);
    docs.SetMonth(2);
    docs.Main()->Add(TStringList());
    TConvertWarnings warnings;
    Form_A0708::LoadYearlyData(folder, docs, false, &warnings);
    ASSERT_EQ(docs.Months()->Count(), 1);
    EXPECT_EQ(docs.Months()->ExtraItems(0)->Count(), 35);
    ASSERT_EQ(warnings.Items().size(), 1);
    EXPECT_TRUE(warnings.Items()[0].contains("070801.xml")) << warnings.Items()[0].toStdString();
}

// A March return with a person of tax identifier 8111111111 and a main sheet
// counting 10 persons.
void prepare(TDokumentumok& docs)
{
    docs.SetCorrectionSerial(-1);
    docs.SetKind(7);
    docs.SetCompanyName("Hetes Kft");
    docs.Main()->Add(TStringList(
        {"0A0001C037A=10", "0A0001C002A=12345678-2-41", "0A0001C004A=8000000001", "0A0001C007A=Hetes Kft"}));
    docs.Main()->SetPeriodFrom(platform::EncodeDate(2007, 3, 1));
    docs.Main()->SetPeriodTo(platform::EncodeDate(2007, 3, 31));
    auto person = std::make_unique<TDokumentum>();
    person->Add(
        TStringList({"0A0001C004A=8111111111", "0D0001C0452AA=5", "0D0001C0453AA=-3", "0A0001C009A=old"}));
    person->SetTaxId("8111111111 ");
    docs.AddOwned(std::move(person));
}

// The result counts the producers added, not the records read. Of six records one matches the
// prepared person, three bring new persons, one adds to a person created earlier in the same run,
// and the April one is left out with a warning. That gives 4 documents, and the main sheet's count
// goes from 10 to 13.
TEST(Form0708Merge, MatchedAndNewProducers)
{
    const QString folder = folderOf(R"(, "files": {
        "T0708A.dat": [{"name": "Számoló Bt", "tax_number": "87654321111", "from": "20070301", "to": "20070331"}],
        "T0708M.dat": [
          {"taxid": "8111111111", "from": "20070301", "to": "20070331", "licence": "L1", "r130": 10.5, "r136": 3,
           "r148": 0.4, "withholding": 0},
          {"name": " Új Ödön ", "taxid": "8222222222", "from": "20070301", "to": "20070331", "sex": 0,
           "withholding": 0, "r136": 1.5, "r148": 1.5},
          {"name": "Harmadik", "taxid": "8333333333", "from": "20070301", "to": "20070331", "sex": 2,
           "withholding": 1},
          {"taxid": "8222222222", "from": "20070301", "to": "20070331", "r154": 4, "withholding": 1},
          {"name": "Negyedik", "taxid": "8444444444", "from": "20070301", "to": "20070331", "sex": 1,
           "withholding": 1},
          {"name": "Áprilisi", "taxid": "8555555555", "from": "20070401", "to": "20070430"}]}})");
    TDokumentumok docs;
    prepare(docs);
    TConvertWarnings warnings;
    EXPECT_EQ(Form_A0708::MergeAccountingFiles(folder, docs, &warnings), 3);
    ASSERT_EQ(docs.Count(), 4);

    const TStringList* matched = docs.Items(0)->Items(0);
    EXPECT_EQ(value(matched, "0A0001C008A"), "L1");
    EXPECT_EQ(matched->IndexOfName("0A0001C009A"), -1); // an empty text removes the field
    // The record's 10.5 is rounded to 10 before it is added to 5; rounding the sum 15.5 to even
    // would give 16.
    EXPECT_EQ(value(matched, "0D0001C0452AA"), "15");   // 5 + 10.5 rounded to even
    EXPECT_EQ(value(matched, "0D0001C0453AA"), "0");    // -3 + 3: a zero sum is written
    EXPECT_EQ(value(matched, "0C0001D0417BA"), "3");    // 3.4 rounded after the addition
    EXPECT_EQ(value(matched, "0D0001C006A"), "2");
    EXPECT_EQ(value(matched, "0D0001C0457AA"), "2");

    // New persons are appended in the order of their first record. Their name is trimmed, and
    // their company fields are copied from the main sheet, not from the T0708A record.
    const TStringList* added = docs.Items(1)->Items(0);
    EXPECT_EQ(docs.Items(1)->Name(), "Új Ödön");
    EXPECT_EQ(value(added, "0A0001C011A"), "Új Ödön");
    EXPECT_EQ(value(added, "0A0001C005A"), "2");
    EXPECT_EQ(value(added, "0A0001C001A"), "12345678-2-41");
    EXPECT_EQ(value(added, "0A0001C002A"), "8000000001");
    EXPECT_EQ(value(added, "0A0001C003A"), "Hetes Kft");
    // Here 1.5 + 1.5 is added first and then rounded; rounding each part first would give 2 + 2 =
    // 4.
    EXPECT_EQ(value(added, "0C0001D0417BA"), "3");
    EXPECT_EQ(value(added, "0C0001D0419BA"), "4"); // the later record of the same producer added to it
    EXPECT_EQ(value(added, "0D0001C0457AA"), "2");
    EXPECT_EQ(value(added, "0D0001C001A"), "2");
    EXPECT_EQ(added->IndexOfName("0D0001C006A"), -1);

    // A record without amounts still gets a written 0 for the r154 field, while the other amount
    // fields stay out. The sex codes map 0 to "2" and 1 to "1"; a 2 writes no field.
    const TStringList* third = docs.Items(2)->Items(0);
    EXPECT_EQ(third->IndexOfName("0A0001C005A"), -1);
    EXPECT_EQ(value(third, "0C0001D0419BA"), "0");
    EXPECT_EQ(third->IndexOfName("0D0001C0452AA"), -1);
    EXPECT_EQ(third->IndexOfName("0C0001D0417BA"), -1);
    EXPECT_EQ(value(docs.Items(3)->Items(0), "0A0001C005A"), "1");

    EXPECT_EQ(value(docs.Main()->Items(0), "0A0001C037A"), "13");
    // The company name already set stays, while the tax number, which prepare leaves unset, comes
    // from the T0708A record.
    EXPECT_EQ(docs.CompanyName(), "Hetes Kft");
    EXPECT_EQ(docs.TaxNumber(), "87654321111");
    ASSERT_EQ(warnings.Items().size(), 1);
    EXPECT_TRUE(warnings.Items()[0].contains("T0708M.dat: 1 records of another period"))
        << warnings.Items()[0].toStdString();
}

TEST(Form0708Merge, NoneAddedWritesTheCountAndAnImpossibleDateFails)
{
    {
        const QString folder = folderOf(R"(, "files": {"T0708A.dat": [], "T0708M.dat": []}})");
        TDokumentumok docs;
        prepare(docs);
        docs.SetTaxNumber("keep");
        // The count is emptied first, so the "0" expected below has to come from the merge.
        docs.Main()->Items(0)->SetValues("0A0001C037A", QString());
        EXPECT_EQ(Form_A0708::MergeAccountingFiles(folder, docs, nullptr), 0);
        EXPECT_EQ(value(docs.Main()->Items(0), "0A0001C037A"), "0");
        EXPECT_EQ(docs.TaxNumber(), "keep"); // no record: the return's tax number stays
    }
    const QString folder = folderOf(R"(, "files": {
        "T0708A.dat": [{"name": "X", "from": "20071345", "to": "20070331"}], "T0708M.dat": []}})");
    TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    // The exception is caught by hand because its message is checked too: it has to name the file
    // and the record, counted from 1. The date has month 13 and day 45. Afterwards the documents
    // still have no main sheet.
    try {
        Form_A0708::MergeAccountingFiles(folder, docs, nullptr);
        ADD_FAILURE() << "an impossible date was taken";
    } catch (const EExportFileError& e) {
        EXPECT_TRUE(e.Message().contains("T0708A.dat: record 1")) << e.Message().toStdString();
    }
    EXPECT_EQ(docs.Main()->Count(), 0);
}

TEST(Form0708Konvert, SummaryRulesAreFedUnlessTheMergeChangesThePersons)
{
    // The rules take the person lines from the working lists; a merge of the
    // accounting program's files adds and changes persons after that, so the
    // rules then read the sheets. Either way the totals are those of the
    // persons' sheets as they stand.
    const QString persons = R"("07BerCeg.dat": [{"name": "Hetes Kft", "tax_number": "12345678-2-41",
                                                  "taxpayer_id": "8000000001"}],
        "K_Szem07.dat": [{"key": "01", "month": "03", "name": "Kiss Anna", "taxid": "8111111111", "sex": "f",
                          "fund": "7"},
                         {"key": "02", "month": "03", "name": "Nagy Béla", "taxid": "8222222222"}],
        "K0708_4.dat": [],
        "K0708_10.dat": [{"key": "01", "type": "20", "relation": 4, "selector": "1", "o33": 5}])";
    const QString merge = R"(, "T0708A.dat": [{"name": "Számoló Bt", "tax_number": "87654321111",
                                               "from": "20070301", "to": "20070331"}],
        "T0708M.dat": [{"name": "Új Ödön", "taxid": "8333333333", "from": "20070301", "to": "20070331",
                        "r154": 9.5, "withholding": 1, "sex": 1}])";
    const struct
    {
        const char* name;
        QString files;
        bool fed;
        int persons;
    } cases[] = {
        {"the payroll export alone", persons, true, 2},
        {"with the accounting program's files", persons + merge, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = folderOf(QStringLiteral(R"(, "files": {%1}})").arg(c.files));
        TDokumentumok docs;
        docs.SetCorrectionSerial(-1);
        // A new converter for each case, because SummaryFed is asked about the run just made.
        TA0708_Konvert k;
        EXPECT_EQ(k.Konvert(folder, docs), c.persons);
        EXPECT_EQ(k.SummaryFed(), c.fed);
        ASSERT_EQ(docs.Count(), c.persons);
        // Every person sheet carries the company's identification as the A
        // sheet has it after the rules.
        const TStringList* main = docs.Main()->Items(0);
        for (int p = 0; p < docs.Count(); ++p) {
            const TStringList* sheet = docs.Items(p)->Items(0);
            EXPECT_EQ(value(sheet, "0A0001C001A"), value(main, "0A0001C002A")) << p;
            EXPECT_EQ(value(sheet, "0A0001C002A"), value(main, "0A0001C004A")) << p;
        }
        // A rule of the 0708 list: a 154 total of the persons (the merge
        // brings its own person's).
        const QString total = value(main, "0D0001C0112CA");
        qint64 sum = 0;
        // An empty field converts to 0, so persons without this amount do not disturb the sum.
        for (int p = 0; p < docs.Count(); ++p) sum += value(docs.Items(p)->Items(0), "0C0001D0419BA").toLongLong();
        EXPECT_EQ(total, QString::number(sum));
    }
}

// Numbers are given in the order in which relations first appear, and a relation seen before keeps
// its number: 7 is 1, 3 is 2, and 7 is 1 again. A 0 is a relation like the others and gets 3. With
// true as second argument the numbering is cleared and the call answers 0, so 3 becomes 1
// afterwards.
TEST(Form0708Konvert, RelationNumbersRestartPerPerson)
{
    TA0708_Konvert k;
    EXPECT_EQ(k.RelationNumber(0, true), 0);
    EXPECT_EQ(k.RelationNumber(7), 1);
    EXPECT_EQ(k.RelationNumber(3), 2);
    EXPECT_EQ(k.RelationNumber(7), 1);
    EXPECT_EQ(k.RelationNumber(0), 3);
    k.RelationNumber(0, true);
    EXPECT_EQ(k.RelationNumber(3), 1);
}

} // namespace
