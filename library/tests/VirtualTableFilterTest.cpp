/*
 * Checks the filter language on its own and then the tables that use it. The first tests run
 * filter texts, value comparisons and LIKE patterns against a record held in memory, which answers
 * for its fields through the accessor interface, so no table takes part. The later tests build
 * tables, let a handler, a filter text or a master link hide records, and compare counts, record
 * numbers and cursor positions with values worked out separately or with a fresh ApplyFilter. The
 * counting helper moves the cursor, so a test that goes on using its place saves the bookmark
 * first and restores it afterwards.
 */
#include "library/VirtualTableUnit.h"
#include "library/VirtualTableUnitFilter.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>

using namespace library;
using platform::Variant;

namespace
{

// A record of named fields; string fields give empty text for null.
class FakeRecord : public TFilterRecordAccessor
{
public:
    struct Field
    {
        QString name;
        // Decides how the field presents itself whatever the variant holds: a string field with a
        // null value still says it is a string.
        bool isString;
        Variant value;
    };

    explicit FakeRecord(std::vector<Field> fields) : m_fields(std::move(fields)) {}

    // The first field whose name matches in any case wins, so "nev" finds NEV. The position
    // returned is the handle the other accessors take, and they index without a range check, so -1
    // must not be passed on to them.
    int FilterFieldIndex(const QString& name) const override
    {
        for (size_t i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
        return -1;
    }
    bool FilterFieldIsString(int field) const override { return m_fields[field].isString; }
    QString FilterFieldText(int field) const override { return platform::VarToStr(m_fields[field].value); }
    Variant FilterFieldValue(int field) const override { return m_fields[field].value; }
    // The integer shortcut must answer as the general path does.
    bool FilterFieldIsInteger(int field) const override
    {
        return m_integerShortcut && m_fields[field].name == "KOD";
    }

    // Off by default, so a row built by record() takes the general path until a test sets this on
    // its copy.
    bool m_integerShortcut = false;

    std::vector<Field> m_fields;
};

// Builds the five-field row the cases share. Only NEV and NEV2 are string fields; DATUM also
// carries a plain float in one case. Fields not passed are null, so a case that names two values
// leaves three nulls.
FakeRecord record(const Variant& kod, const Variant& nev, const Variant& nev2 = Variant::Null(),
                  const Variant& datum = Variant::Null(), const Variant& osszeg = Variant::Null())
{
    return FakeRecord({{"KOD", false, kod},
                       {"NEV", true, nev},
                       {"NEV2", true, nev2},
                       {"DATUM", false, datum},
                       {"OSSZEG", false, osszeg}});
}

struct FilterCase
{
    // Printed when the case fails, since the cases share one loop and the source position alone
    // would not tell them apart.
    const char* what;
    QString filter;
    // Held by value, so each case has its own row and the loop can copy it and change the copy.
    FakeRecord row;
    bool expected;
};

} // namespace

// AND and OR have no precedence; groups bind to the right. For KOD 2, NEV z, NEV2 y, the text
// "(KOD = 1) AND (NEV = 'x') OR (NEV2 = 'y')" reads as false AND (false OR true), which is false,
// while grouping from the left would give true. Without brackets a comparison takes all the text
// after its operator: in "KOD = 5 AND NEV = 'X'" the right side is "5 AND NEV = 'X'", which is no
// integer, so the result is false.
TEST(VirtualTableFilter, LanguageCases)
{
    // Null is ordered below every number here, so a null KOD passes both "KOD < 5" and "KOD <> 5"
    // but not "KOD = 5". On a string field null is the same as empty text, which is why IS NULL
    // fails for NEV and IS NOT NULL holds, even with a null value.
    const Variant null = Variant::Null();
    // Some rows depend on what is compared. In Windows-1250 Ő is byte D5 and Ö is D6, so Ő sorts
    // first, though its Unicode code point is the higher one. A date is matched by its day number,
    // so 45000.25 equals '45000'; ordering goes by text, so it is not above 9, because "4" sorts
    // before "9". UPPER and LOWER change the field's text and leave the literal alone, so
    // UPPER(NEV) can never equal 'ziro'. A LIKE pattern longer than the text still matches once
    // the text runs out.
    const std::vector<FilterCase> cases = {
        {"equal integer", "KOD = 5", record(5, "x"), true},
        {"equal integer, other value", "KOD = 5", record(4, "x"), false},
        {"equal integer, null hidden", "KOD = 5", record(null, "x"), false},
        {"not equal shows null", "KOD <> 5", record(null, "x"), true},
        {"not equal, same value", "KOD <> 5", record(5, "x"), false},
        {"no blanks around operator", "KOD>=5", record(5, "x"), true},
        {"less-equal before equal", "KOD<=4", record(5, "x"), false},
        {"null orders below values", "KOD < 5", record(null, "x"), true},
        {"like prefix", "NEV LIKE 'AB%'", record(1, "ABC"), true},
        {"like prefix, exact length", "NEV LIKE 'AB%'", record(1, "AB"), true},
        {"like prefix, other text", "NEV LIKE 'AB%'", record(1, "ACB"), false},
        {"like underscore", "NEV LIKE 'A_C'", record(1, "ABC"), true},
        {"like underscore, text longer than pattern", "NEV LIKE 'A_C'", record(1, "ABCD"), false},
        {"like pattern longer than text", "NEV LIKE 'ABCD'", record(1, "AB"), true},
        {"like in lower case", "nev like 'a%'", record(1, "abc"), true},
        {"like is case-sensitive", "NEV LIKE 'a%'", record(1, "ABC"), false},
        {"like on a number is false", "KOD LIKE '5%'", record(5, "x"), false},
        {"in list, first", "KOD IN (1, 3, '5')", record(1, "x"), true},
        {"in list, quoted item", "KOD IN (1, 3, '5')", record(5, "x"), true},
        {"in list, missing", "KOD IN (1, 3, '5')", record(2, "x"), false},
        {"in list of texts", "NEV IN ('A', 'B')", record(1, "B"), true},
        {"upper on field side", "UPPER(NEV) = 'ZIRO'", record(1, "Ziro"), true},
        {"upper, already upper", "UPPER(NEV) = 'ZIRO'", record(1, "ZIRO"), true},
        {"upper, literal in lower case", "UPPER(NEV) = 'ziro'", record(1, "Ziro"), false},
        {"lower on field side", "LOWER(NEV) = 'ziro'", record(1, "ZiRo"), true},
        {"upper on the right field", "NEV = UPPER(NEV2)", record(1, "ABC", "abc"), true},
        {"texts are case-sensitive", "NEV = 'abc'", record(1, "ABC"), false},
        {"texts order by Windows-1250 bytes", QString::fromUtf8("NEV < 'Ö'"),
         record(1, QString::fromUtf8("Ő")), true},
        {"field against field", "NEV = NEV2", record(1, "x", "x"), true},
        {"is null on a string field is never true", "NEV IS NULL", record(1, null), false},
        {"is not null on a string field is always true", "NEV IS NOT NULL", record(1, null), true},
        {"is null on an integer field", "KOD IS NULL", record(null, "x"), true},
        {"is null in lower case", "KOD is null", record(null, "x"), true},
        {"is not null on an integer field", "KOD IS NOT NULL", record(null, "x"), false},
        {"not before a comparison", "NOT KOD = 5", record(4, "x"), true},
        {"not before a comparison, match", "NOT KOD = 5", record(5, "x"), false},
        {"not before a group is not a negation", "NOT (KOD = 5)", record(5, "x"), true},
        {"conjunction of groups", "(KOD = 5) AND (NEV LIKE 'A%')", record(5, "Alma"), true},
        {"conjunction of groups, second fails", "(KOD = 5) AND (NEV LIKE 'A%')", record(5, "Korte"), false},
        {"comparison takes the rest of its text", "KOD = 5 AND NEV = 'X'", record(5, "X"), false},
        {"text comparison takes the rest", "NEV = X AND KOD = 5", record(5, "X AND KOD = 5"), true},
        {"and/or group to the right: A and (B or C)", "(KOD = 1) AND (NEV = 'x') OR (NEV2 = 'y')",
         record(2, "z", "y"), false},
        {"and/or group to the right: A or (B and C)", "(KOD = 1) OR (NEV = 'x') AND (NEV2 = 'y')",
         record(1, "z", "z"), true},
        {"or of groups", "(KOD = 1) OR (KOD = 2)", record(2, "x"), true},
        {"keywords in any case", "(KOD = 1) or (KOD = 2)", record(2, "x"), true},
        {"later group replaces the earlier", "(KOD = 1) (KOD = 2)", record(2, "x"), true},
        {"unbalanced group takes the rest", "(KOD = 5", record(5, "x"), true},
        {"missing operator is false", "KOD 5", record(5, "x"), false},
        {"lone name is false", "KOD", record(5, "x"), false},
        {"literal on the left", "'5' = KOD", record(5, "x"), true},
        {"date against a day number", "DATUM = '45000'", record(1, "x", null, Variant::FromDate(45000.25)),
         true},
        {"date against a literal compares day-number texts", "DATUM > 44999",
         record(1, "x", null, Variant::FromDate(45000.25)), true},
        {"date against a short literal compares as text", "DATUM > 9",
         record(1, "x", null, Variant::FromDate(45000.25)), false},
        {"currency with decimal comma", "OSSZEG >= 12,5",
         record(1, "x", null, null, Variant::FromCurrencyScaled(125000)), true},
        {"currency against bad text", "OSSZEG = abc",
         record(1, "x", null, null, Variant::FromCurrencyScaled(0)), false},
        {"integer against bad text is false", "KOD = abc", record(5, "x"), false},
        {"float with decimal comma", "DATUM < 1,5", record(1, "x", null, Variant(1.25)), true},
    };
    // Each case is answered four times: from the text, twice from one compiled expression, and
    // from the text with the integer shortcut on. EXPECT rather than ASSERT lets the remaining
    // cases run after a failure.
    for (const FilterCase& c : cases) {
        EXPECT_EQ(EvaluateFilterText(c.filter, c.row), c.expected)
            << c.what << ": " << c.filter.toStdString();
        // A compiled expression gives the same answer on repeated use.
        const TFilterExpression compiled(c.filter, c.row);
        EXPECT_EQ(compiled.Evaluate(c.row), c.expected) << c.what;
        EXPECT_EQ(compiled.Evaluate(c.row), c.expected) << c.what;
        // The cases are const, so the flag is set on a copy. The expected value stays the same,
        // which holds the shortcut to the general rules for nulls, quoted numbers and text that
        // does not convert.
        FakeRecord shortcut = c.row;
        shortcut.m_integerShortcut = true;
        EXPECT_EQ(EvaluateFilterText(c.filter, shortcut), c.expected) << c.what << " (integer shortcut)";
    }
}

// The left operand's type picks the kind of comparison and the right one is converted to it.
// Swapping the operands can therefore change the answer.
TEST(VirtualTableFilter, CompareFilterValuesConvertsByTheLeftType)
{
    EXPECT_TRUE(CompareFilterValues(Variant(5), Variant("5"), foEqual));
    EXPECT_FALSE(CompareFilterValues(Variant(5), Variant("x"), foEqual));
    EXPECT_FALSE(CompareFilterValues(Variant(5), Variant("x"), foNotEqual)); // failed conversion is False
    EXPECT_TRUE(CompareFilterValues(Variant("10"), Variant(9), foLess));     // as texts: "10" < "9"
    // Unlike in SQL, two nulls are equal and a null is less than zero, so comparisons have no
    // third, unknown result.
    EXPECT_TRUE(CompareFilterValues(Variant::Null(), Variant::Null(), foEqual));
    EXPECT_TRUE(CompareFilterValues(Variant::Null(), Variant(0), foLess));
    // Without an operator the answer is False even for equal values.
    EXPECT_FALSE(CompareFilterValues(Variant(1), Variant(1), foNone));
    // 2 to the 40th is 1099511627776, which does not fit in 32 bits, so both the value and the
    // converted text must keep their full 64-bit width.
    EXPECT_TRUE(CompareFilterValues(Variant::FromInt64(1LL << 40), Variant("1099511627776"), foEqual));
}

// The two lengths are not treated alike. Text that runs out first is a match, as with "" against
// "X", but text left over is not, as with "ABC" against "__".
TEST(VirtualTableFilter, LikeMatching)
{
    EXPECT_TRUE(FilterLike("", "X"));
    EXPECT_TRUE(FilterLike("ABC", "%"));
    EXPECT_TRUE(FilterLike("ABC", "___"));
    EXPECT_FALSE(FilterLike("ABC", "__"));
    // The underscore takes A, B matches itself, and the percent sign then accepts everything left,
    // so the "zzz" after it is never looked at.
    EXPECT_TRUE(FilterLike("ABC", "_B%zzz"));
}

// A stack overflow would end the test program instead of raising an exception, so the deep and
// long texts pass only if evaluation copes with their size.
TEST(VirtualTableFilter, MalformedTextsNeverRaiseOrOverflow)
{
    const FakeRecord row = record(5, "x");
    const QString deep = QString(20000, QLatin1Char('(')) + "KOD = 5";
    // A single unclosed "(KOD = 5" is true for this row in the language cases; at 20,000 levels
    // the expected answer is False.
    EXPECT_NO_THROW(EXPECT_FALSE(EvaluateFilterText(deep, row)));
    // Builds 3001 groups joined by 3000 ANDs. Since groups bind to the right, each AND has the
    // whole remaining chain as its right side. Only the absence of an exception is checked, not
    // the answer.
    QString chain = "(KOD = 5)";
    for (int i = 0; i < 3000; ++i)
        chain += " AND (KOD = 5)";
    EXPECT_NO_THROW(EvaluateFilterText(chain, row));
    for (const char* text :
         {")", "((", "'", "NOT ", "IN", "KOD IN", "KOD IN (", "KOD = UPPER(", "AND", "OR OR"})
        EXPECT_NO_THROW(EvaluateFilterText(text, row)) << text;
}

namespace
{

// A table whose filter verdict is the base verdict turned round, counted.
class InvertingTable : public TVirtualTable
{
public:
    int calls = 0;
    // Called by the table for records under test and directly by the test, and both raise the
    // count.
    bool EvaluateFilter(const QString& text) override
    {
        ++calls;
        // The qualified name calls the base version directly; an unqualified call would dispatch
        // back here and recurse without end.
        return !TVirtualTable::EvaluateFilter(text);
    }
};

// Gives record i the code i, so in a freshly filled table a record's code is also its physical
// index, and the expected counts can be read off the filter.
template <typename Table> void fillCodes(Table& table, int count)
{
    TCustomVirtualField* kod = table.Fields().AddField("KOD", vftInteger);
    for (int i = 0; i < count; ++i) {
        // Append comes first because it makes the new record current, and the field writes to the
        // current record.
        table.Append();
        kod->SetAsInteger(i);
    }
}

} // namespace

// The override proves that filtering goes through the virtual method: had the table called the
// evaluator directly, the verdicts would not be turned round and the count would stay zero.
TEST(VirtualTableFilter, TheTablesFilterGoesThroughEvaluateFilter)
{
    InvertingTable table;
    fillCodes(table, 6);
    table.SetFilter("KOD = 1");
    // Codes 0 to 5 give one match for "KOD = 1"; turned round, the other five are visible. All six
    // records were evaluated, each once.
    EXPECT_EQ(table.RecordCount(), 5);
    EXPECT_EQ(table.calls, 6);
    table.First();
    EXPECT_EQ(table.FieldByName("KOD")->AsInteger(), 0);
    // Outside a pass the text is compiled for the one record.
    EXPECT_FALSE(table.EvaluateFilter("KOD = 0"));
    // The current record has code 0, so the base answer to "KOD = 3" is False and the override
    // returns True.
    EXPECT_TRUE(table.EvaluateFilter("KOD = 3"));

    // A record the handler turns down is not evaluated.
    table.calls = 0;
    table.SetOnFilterRecord(
        [](TVirtualTable& t, bool& accept) { accept = t.FieldByName("KOD")->AsInteger() < 3; });
    table.ApplyFilter();
    // The handler lets codes 0, 1 and 2 through to the text, hence three calls. The override then
    // hides code 1, leaving 0 and 2.
    EXPECT_EQ(table.calls, 3);
    EXPECT_EQ(table.RecordCount(), 2);
}

// The pass visits the records while the handler reads them through the table's own cursor, so an
// exception in the middle must still put the cursor back.
TEST(VirtualTableFilter, AFailingHandlerLeavesTheFilterReadyAndTheCursorWhereItWas)
{
    TVirtualTable table;
    fillCodes(table, 6);
    table.SetFilter("KOD >= 0");
    table.First();
    table.Next();
    table.Next();
    ASSERT_EQ(table.GetBookmark(), 2);
    // Fails at code 4, after earlier records have been tested and away from the saved place at 2,
    // so a cursor that was not restored would show.
    table.SetOnFilterRecord([](TVirtualTable& t, bool&) {
        if (t.FieldByName("KOD")->AsInteger() == 4) throw platform::Exception("handler failed");
    });
    EXPECT_THROW(table.ApplyFilter(), platform::Exception);
    EXPECT_TRUE(table.FilterReady());
    EXPECT_EQ(table.GetBookmark(), 2);
    EXPECT_EQ(table.FieldByName("KOD")->AsInteger(), 2);
}

namespace
{

// Lists the flags by physical index, hidden records included, so two lists can be compared record
// by record.
std::vector<std::uint8_t> flagsOf(const TVirtualTable& table)
{
    std::vector<std::uint8_t> flags;
    for (int i = 0; i < table.PhysicalRecordCount(); ++i)
        flags.push_back(table.RecordFlags(i));
    return flags;
}

// Record numbers, Eof and Bof as a count from the start gives them.
void expectNumberingByCounting(TVirtualTable& table)
{
    // Collects the visible records in table order as physical indexes; the position in this list
    // plus one is the expected record number.
    std::vector<int> visible;
    for (int p = 0; p < table.PhysicalRecordCount(); ++p)
        if (table.IsVisible(table.PhysicalAt(p))) visible.push_back(table.PhysicalAt(p));
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(static_cast<int>(visible.size()), table.RecordCount());
    // Here seen is the number of visible records before position p, and it is raised only after
    // the checks.
    for (int p = 0, seen = 0; p < table.PhysicalRecordCount(); ++p) {
        const int physical = table.PhysicalAt(p);
        ASSERT_TRUE(table.GotoBookmark(physical));
        // Hidden records have a number too: that of the next visible place. With two visible
        // records before it, a hidden record and a visible one both read 3.
        EXPECT_EQ(table.RecNo(), seen + 1) << "position " << p;
        // Eof(false) holds when no visible record follows. With three visible, the last one has
        // seen = 2 and 2 >= 3 - 1 holds; a hidden record after it has seen = 3 and 3 >= 3 holds.
        EXPECT_EQ(table.Eof(false), seen >= static_cast<int>(visible.size()) - (table.IsVisible(physical) ? 1 : 0))
            << "position " << p;
        EXPECT_EQ(table.Bof(false), seen == 0) << "position " << p;
        if (table.IsVisible(physical)) ++seen;
    }
    // Runs one past the last number on purpose: a number that does not exist must leave the cursor
    // at record 0, where each round starts.
    for (int k = 1; k <= static_cast<int>(visible.size()) + 1; ++k) {
        table.GotoBookmark(0);
        table.MoveToRecNo(k);
        EXPECT_EQ(table.GetBookmark(), k <= static_cast<int>(visible.size()) ? visible[k - 1] : 0) << "k " << k;
    }
}

} // namespace

// Appending to a filtered or linked table tests the new records alone; what
// it leaves must be what a pass over the whole table gives.
TEST(VirtualTableFilter, AppendedRecordsAreFilteredAsAWholePassWould)
{
    // The modes cover each source of hiding alone, then a text together with a handler and a text
    // together with a master link.
    enum Mode
    {
        Text,
        Handler,
        TextAndHandler,
        MasterOnly,
        MasterAndFilter,
    };
    for (Mode mode : {Text, Handler, TextAndHandler, MasterOnly, MasterAndFilter}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TVirtualTable master;
        // A null master key: the records' null keys match it.
        master.Fields().AddField("KOD", vftInteger);
        master.Append();
        TVirtualTable table;
        table.Fields().AddField("KOD", vftInteger, -1, vfoAutoNumber);
        // REST is never written, so it stays null in every record and matches the null master key.
        table.Fields().AddField("REST", vftInteger);
        // The handler's verdict depends on the record's place only, so every
        // record keeps the verdict it was first given.
        const auto byPlace = [](TVirtualTable& t, bool& accept) { accept = t.CurrentIndex() % 3 != 1; };
        // A filter text takes effect by being set; the handler alone needs SetFiltered(true) as
        // well.
        if (mode == Text || mode == TextAndHandler || mode == MasterAndFilter) table.SetFilter("KOD <> 4");
        if (mode == Handler || mode == TextAndHandler) {
            table.SetOnFilterRecord(byPlace);
            table.SetFiltered(true);
        }
        if (mode == MasterOnly || mode == MasterAndFilter) {
            table.SetMasterTable(&master);
            // The left name is the detail's field and the right one the master's. Only REST is
            // linked; the detail's own KOD plays no part in the link.
            table.SetMasterFields("REST=KOD");
        }
        for (int step = 0; step < 40; ++step) {
            // Steps 3, 10, 17 and so on append three records at once, and the second argument
            // alternates between these steps, so both of its values are covered.
            if (step % 7 == 3)
                table.AppendRecords(3, step % 2 == 0);
            else
                table.Append();
            // The numbering is read between appends, so it is kept up to date
            // rather than rebuilt.
            (void)table.RecNo();
            // These values are taken before ApplyFilter and hold what the append alone produced.
            // They must be read before the counting check, which moves the cursor.
            const std::vector<std::uint8_t> appended = flagsOf(table);
            const int count = table.RecordCount();
            const int current = table.GetBookmark();
            const int recNo = table.RecNo();
            expectNumberingByCounting(table);
            // Back to the appended record, as the record number compared below belongs to that
            // place.
            table.GotoBookmark(current);
            table.ApplyFilter();
            // The flags must match exactly, so an appended record that was wrongly shown or hidden
            // is caught at the step where it happened.
            ASSERT_EQ(flagsOf(table), appended) << "step " << step;
            ASSERT_EQ(table.RecordCount(), count);
            ASSERT_EQ(table.RecNo(), recNo);
        }
    }
}

// Inserts and deletes on a filtered table, plain and sorted, with the
// record number read after each, so that the numbering is carried across the
// edits rather than rebuilt: it must stay what a count from the start gives,
// and the order and its inverse must stay one permutation.
TEST(VirtualTableFilter, NumberingAndOrderFollowInsertsAndDeletes)
{
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "plain");
        TVirtualTable table;
        TCustomVirtualField* kod = table.Fields().AddField("KOD", vftInteger);
        // Fixed seeds repeat the same edits on every run, so a reported step number can be
        // reproduced.
        std::mt19937 rng(sorted ? 17 : 23);
        for (int i = 0; i < 60; ++i) {
            table.Append();
            kod->StoreInteger(static_cast<int>(rng() % 100));
        }
        if (sorted) table.SetSort("KOD Desc");
        table.SetFilter("KOD < 50");
        for (int step = 0; step < 150; ++step) {
            const int n = table.PhysicalRecordCount();
            // With an empty table there is no index to draw, and a remainder by zero would be
            // undefined, so 0 is used.
            const int at = n > 0 ? static_cast<int>(rng() % static_cast<unsigned>(n)) : 0;
            // Half the draws insert and a quarter go to each kind of delete, so the table does not
            // grow steadily and both deletes meet changing orders.
            switch (rng() % 4) {
            case 0:
            case 1:
                // Every fifth step inserts at n, one past the last record, so the end of the table
                // is covered as well as its inside.
                table.Insert(step % 5 == 0 ? n : at);
                kod->StoreInteger(static_cast<int>(rng() % 100));
                break;
            case 2:
                // This continues the step loop, not the switch, so the checks below are skipped
                // when there is nothing to delete.
                if (n == 0) continue;
                table.SetCurrentIndex(at);
                table.Delete();
                break;
            default:
                if (n == 0) continue;
                table.SetCurrentIndex(at);
                table.DeleteRecordOnly();
                break;
            }
            (void)table.RecNo();
            // The key is stored after the record has taken its place, so descending values are not
            // checked. What must hold is that each physical index occurs exactly once and that
            // OrderPositionOf undoes PhysicalAt.
            if (sorted) {
                std::vector<bool> seen(table.PhysicalRecordCount());
                for (int p = 0; p < table.PhysicalRecordCount(); ++p) {
                    const int physical = table.PhysicalAt(p);
                    // The range is tested before seen is indexed, and the mark rejects an index
                    // that turns up twice.
                    ASSERT_TRUE(physical >= 0 && physical < table.PhysicalRecordCount() && !seen[physical])
                        << "step " << step;
                    seen[physical] = true;
                    ASSERT_EQ(table.OrderPositionOf(physical), p) << "step " << step;
                }
            }
            // Counting from the start visits every record, so it runs on every tenth step only,
            // the last being step 149.
            if (step % 10 == 9) {
                const int current = table.GetBookmark();
                expectNumberingByCounting(table);
                table.GotoBookmark(current);
            }
        }
        expectNumberingByCounting(table);
        // Unfiltered, a record out of the middle of the order, then a walk
        // past its place: the walk steps through the order as it stands.
        table.SetFiltered(false);
        // SetCurrentIndex takes a physical index, so the middle of the order has to be translated
        // through PhysicalAt first.
        table.SetCurrentIndex(table.PhysicalAt(table.PhysicalRecordCount() / 2));
        table.DeleteRecordOnly();
        std::vector<int> walked;
        table.First();
        while (!table.Eof()) {
            walked.push_back(table.GetBookmark());
            table.Next();
        }
        // Must hold before the comparison below, which indexes walked by order position.
        ASSERT_EQ(static_cast<int>(walked.size()), table.PhysicalRecordCount());
        for (int p = 0; p < table.PhysicalRecordCount(); ++p)
            EXPECT_EQ(walked[p], table.PhysicalAt(p)) << "position " << p;
    }
}

// Whatever changed since the last pass (the handler, the filter text, the
// master's key in place) makes the next append filter the whole table, as
// it always did.
TEST(VirtualTableFilter, AppendsAfterAChangeFilterTheWholeTable)
{
    // Testing only the new record is right as long as the earlier verdicts still stand. Each of
    // the three parts makes them stale in a different way and expects the append to notice.
    TVirtualTable table;
    fillCodes(table, 6);
    TCustomVirtualField* kod = table.FieldByName("KOD");
    table.SetOnFilterRecord([](TVirtualTable& t, bool& accept) { accept = t.FieldByName("KOD")->AsInteger() < 3; });
    table.SetFiltered(true);
    EXPECT_EQ(table.RecordCount(), 3);
    table.SetOnFilterRecord([](TVirtualTable& t, bool& accept) { accept = t.FieldByName("KOD")->AsInteger() >= 3; });
    table.Append();
    // The new record was tested during the append, when its code was still null. Storing 9 does
    // not test it again; otherwise the count would be 4.
    kod->SetAsInteger(9);
    // Records 3, 4 and 5 pass the new handler; the null new one reads as 0.
    EXPECT_EQ(table.RecordCount(), 3);

    // The filter text emptied while a handler stays: nothing is filtered
    // again until the next pass, which the append makes.
    table.SetOnFilterRecord({});
    table.SetFilter("KOD = 1");
    EXPECT_EQ(table.RecordCount(), 1);
    table.SetOnFilterRecord([](TVirtualTable&, bool& accept) { accept = true; });
    table.SetFilter("");
    EXPECT_EQ(table.RecordCount(), 1);
    table.Append();
    // Six filled records and two appended ones: the handler accepts all eight.
    EXPECT_EQ(table.RecordCount(), 8);

    // A master key changed in place, without a move of the master.
    TVirtualTable master;
    TCustomVirtualField* masterKod = master.Fields().AddField("KOD", vftInteger);
    master.Append();
    masterKod->SetAsInteger(1);
    TVirtualTable detail;
    fillCodes(detail, 4);
    detail.SetMasterTable(&master);
    detail.SetMasterFields("KOD");
    EXPECT_EQ(detail.RecordCount(), 1);
    // Only the value changes and the master's cursor stays put, so the detail still shows code 1
    // until the append compares the keys again.
    masterKod->SetAsInteger(2);
    detail.Append();
    EXPECT_EQ(detail.RecordCount(), 1);
    detail.First();
    // The count is 1 under the old key and under the new one, so only the code shows which key was
    // used.
    EXPECT_EQ(detail.FieldByName("KOD")->AsInteger(), 2);
}

// 200,000 appends to a filtered table and a walk reading RecNo at every
// record: each step costs the same whatever the table's size, so this takes
// seconds even under the sanitizers (counting from the start took hours).
TEST(VirtualTableFilter, LargeFilteredTablesAppendAndNumberInLinearTime)
{
    constexpr int kRecords = 200000;
    // The steady clock is not affected by changes to the system time.
    const auto started = std::chrono::steady_clock::now();
    TVirtualTable table;
    TCustomVirtualField* kod = table.Fields().AddField("KOD", vftInteger);
    // Hides every fourth record, starting with the first, so hidden records are spread evenly
    // through the table.
    table.SetOnFilterRecord([](TVirtualTable& t, bool& accept) { accept = t.CurrentIndex() % 4 != 0; });
    table.SetFiltered(true);
    for (int i = 0; i < kRecords; ++i) {
        table.Append();
        kod->StoreInteger(i);
        // The new record is hidden: the visible records before it, plus one.
        if (i % 1000 == 0) {
            // For i = 1000 there are 250 hidden records among the 1000 before it, so the number is
            // 1000 - 250 + 1 = 751.
            ASSERT_EQ(table.RecNo(), i - i / 4 + 1);
        }
    }
    ASSERT_EQ(table.RecordCount(), kRecords - kRecords / 4);
    int expected = 0;
    table.First();
    while (!table.Eof()) {
        // Starts at 1 and rises by one at each visible record, so a skipped or repeated record
        // shows at once. The walk ends at 150000.
        ASSERT_EQ(table.RecNo(), ++expected);
        ASSERT_NE(kod->AsInteger() % 4, 0);
        table.Next();
    }
    EXPECT_EQ(expected, table.RecordCount());
    table.MoveToRecNo(expected / 2);
    EXPECT_EQ(table.RecNo(), expected / 2);

    // The same through a filter text, with most records hidden at the start.
    table.SetOnFilterRecord({});
    // Codes 190000 to 199999 pass, which is 10000 records, and the 190000 before them are hidden.
    table.SetFilter("KOD >= 190000");
    // The appended codes stay null, which is below 190000, so these records are hidden as well.
    // The hidden run at the end grows by one each round, and Prior has to cross it to reach the
    // last visible record.
    for (int i = 0; i < 20000; ++i) {
        table.Append();
        table.Prior();
        table.Next();
    }
    // None of the 20000 appended records became visible.
    EXPECT_EQ(table.RecordCount(), 10000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 120.0);
}
