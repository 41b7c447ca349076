#include "library/VirtualTableUnit.h"
#include "library/VirtualTableUnitFilter.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <map>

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
        bool isString;
        Variant value;
    };

    explicit FakeRecord(std::vector<Field> fields) : m_fields(std::move(fields)) {}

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

    bool m_integerShortcut = false;

    std::vector<Field> m_fields;
};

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
    const char* what;
    QString filter;
    FakeRecord row;
    bool expected;
};

} // namespace

TEST(VirtualTableFilter, LanguageCases)
{
    const Variant null = Variant::Null();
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
    for (const FilterCase& c : cases) {
        EXPECT_EQ(EvaluateFilterText(c.filter, c.row), c.expected)
            << c.what << ": " << c.filter.toStdString();
        // A compiled expression gives the same answer on repeated use.
        const TFilterExpression compiled(c.filter, c.row);
        EXPECT_EQ(compiled.Evaluate(c.row), c.expected) << c.what;
        EXPECT_EQ(compiled.Evaluate(c.row), c.expected) << c.what;
        FakeRecord shortcut = c.row;
        shortcut.m_integerShortcut = true;
        EXPECT_EQ(EvaluateFilterText(c.filter, shortcut), c.expected) << c.what << " (integer shortcut)";
    }
}

TEST(VirtualTableFilter, CompareFilterValuesConvertsByTheLeftType)
{
    EXPECT_TRUE(CompareFilterValues(Variant(5), Variant("5"), foEqual));
    EXPECT_FALSE(CompareFilterValues(Variant(5), Variant("x"), foEqual));
    EXPECT_FALSE(CompareFilterValues(Variant(5), Variant("x"), foNotEqual)); // failed conversion is False
    EXPECT_TRUE(CompareFilterValues(Variant("10"), Variant(9), foLess));     // as texts: "10" < "9"
    EXPECT_TRUE(CompareFilterValues(Variant::Null(), Variant::Null(), foEqual));
    EXPECT_TRUE(CompareFilterValues(Variant::Null(), Variant(0), foLess));
    EXPECT_FALSE(CompareFilterValues(Variant(1), Variant(1), foNone));
    EXPECT_TRUE(CompareFilterValues(Variant::FromInt64(1LL << 40), Variant("1099511627776"), foEqual));
}

TEST(VirtualTableFilter, LikeMatching)
{
    EXPECT_TRUE(FilterLike("", "X"));
    EXPECT_TRUE(FilterLike("ABC", "%"));
    EXPECT_TRUE(FilterLike("ABC", "___"));
    EXPECT_FALSE(FilterLike("ABC", "__"));
    EXPECT_TRUE(FilterLike("ABC", "_B%zzz"));
}

TEST(VirtualTableFilter, MalformedTextsNeverRaiseOrOverflow)
{
    const FakeRecord row = record(5, "x");
    const QString deep = QString(20000, QLatin1Char('(')) + "KOD = 5";
    EXPECT_NO_THROW(EXPECT_FALSE(EvaluateFilterText(deep, row)));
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
    bool EvaluateFilter(const QString& text) override
    {
        ++calls;
        return !TVirtualTable::EvaluateFilter(text);
    }
};

template <typename Table> void fillCodes(Table& table, int count)
{
    TCustomVirtualField* kod = table.Fields().AddField("KOD", vftInteger);
    for (int i = 0; i < count; ++i) {
        table.Append();
        kod->SetAsInteger(i);
    }
}

} // namespace

TEST(VirtualTableFilter, TheTablesFilterGoesThroughEvaluateFilter)
{
    InvertingTable table;
    fillCodes(table, 6);
    table.SetFilter("KOD = 1");
    EXPECT_EQ(table.RecordCount(), 5);
    EXPECT_EQ(table.calls, 6);
    table.First();
    EXPECT_EQ(table.FieldByName("KOD")->AsInteger(), 0);
    // Outside a pass the text is compiled for the one record.
    EXPECT_FALSE(table.EvaluateFilter("KOD = 0"));
    EXPECT_TRUE(table.EvaluateFilter("KOD = 3"));

    // A record the handler turns down is not evaluated.
    table.calls = 0;
    table.SetOnFilterRecord(
        [](TVirtualTable& t, bool& accept) { accept = t.FieldByName("KOD")->AsInteger() < 3; });
    table.ApplyFilter();
    EXPECT_EQ(table.calls, 3);
    EXPECT_EQ(table.RecordCount(), 2);
}

TEST(VirtualTableFilter, AFailingHandlerLeavesTheFilterReadyAndTheCursorWhereItWas)
{
    TVirtualTable table;
    fillCodes(table, 6);
    table.SetFilter("KOD >= 0");
    table.First();
    table.Next();
    table.Next();
    ASSERT_EQ(table.GetBookmark(), 2);
    table.SetOnFilterRecord([](TVirtualTable& t, bool&) {
        if (t.FieldByName("KOD")->AsInteger() == 4) throw platform::Exception("handler failed");
    });
    EXPECT_THROW(table.ApplyFilter(), platform::Exception);
    EXPECT_TRUE(table.FilterReady());
    EXPECT_EQ(table.GetBookmark(), 2);
    EXPECT_EQ(table.FieldByName("KOD")->AsInteger(), 2);
}
