/*
 * Checks which records a table shows and in what order, through filters, sort texts and
 * master-detail links, and how Locate finds records among them. Rows are built in a known physical
 * order and read back by a helper that walks from First to the end, so one result reflects filter,
 * order and link together. That walk moves the cursor, which matters where a later line reads the
 * current record. Physical order decides between equal sort keys and returns when the sort is
 * cleared.
 */
#include "library/VirtualTableUnit.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace library;
using platform::Variant;

namespace
{

// The values go in as variants so that a row can hold a null key or name. The cursor is left on
// the last row appended.
std::unique_ptr<TVirtualTable> makeTable(const std::vector<std::pair<Variant, Variant>>& rows,
                                         const QString& keyName = "KOD")
{
    auto table = std::make_unique<TVirtualTable>();
    table->Fields().AddField(keyName, vftInteger);
    table->Fields().AddField("NEV", vftString);
    for (const auto& [kod, nev] : rows) {
        table->Append();
        table->FieldByName(keyName)->SetAsVariant(kod);
        table->FieldByName("NEV")->SetAsVariant(nev);
    }
    return table;
}

// The visible records' values of a field in the current order.
QStringList visible(TVirtualTable& table, const QString& field = "NEV")
{
    QStringList out;
    table.First();
    while (!table.Eof(true)) {
        TCustomVirtualField* f = table.FieldByName(field);
        out << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
        table.Next();
    }
    return out;
}

} // namespace

TEST(VirtualTableFiltering, FilterTextHandlerAndSwitchingOff)
{
    const Variant null = Variant::Null();
    auto t = makeTable({{5, "A"}, {null, "B"}, {3, "C"}, {5, "D"}});
    t->SetFilter("KOD = 5");
    // Setting a filter text switches filtering on by itself, and setting an empty text switches it
    // off again.
    EXPECT_TRUE(t->Filtered());
    EXPECT_EQ(visible(*t), QStringList({"A", "D"}));
    EXPECT_EQ(t->RecordCount(), 2);
    // The record with a null KOD is shown: here null counts as different from 5, whereas in SQL
    // such a comparison would drop the row.
    t->SetFilter("KOD <> 5");
    EXPECT_EQ(visible(*t), QStringList({"B", "C"}));
    t->SetFilter("(KOD = 5) AND (NEV LIKE 'D%')");
    EXPECT_EQ(visible(*t), QStringList({"D"}));
    t->SetFilter("");
    EXPECT_FALSE(t->Filtered());
    EXPECT_EQ(t->RecordCount(), 4);

    t->SetOnFilterRecord([](TVirtualTable&, bool& accept) { accept = false; });
    t->SetFiltered(true);
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_TRUE(visible(*t).isEmpty());
    // The handler runs first; the text only sees what it accepted.
    t->SetOnFilterRecord(
        [](TVirtualTable& table, bool& accept) { accept = table.FieldByName("NEV")->AsString() != "A"; });
    t->SetFilter("KOD = 5");
    // A and D have KOD 5, but the handler has already refused A, so D alone is left.
    EXPECT_EQ(visible(*t), QStringList({"D"}));
}

TEST(VirtualTableSorting, SortTextsWithDirectionsAndKeys)
{
    const Variant null = Variant::Null();
    auto t = makeTable({{2, "beta"}, {1, "Alfa"}, {3, "beta"}, {4, null}, {5, "Zeta"}, {6, "alpha"}});
    // Names are matched without regard to case, and the text read back uses the field's own
    // spelling and a fixed form of the direction.
    t->SetSort("nev desc, kod");
    EXPECT_EQ(t->Sort(), "NEV Desc, KOD");
    EXPECT_TRUE(t->Sorted());
    // Descending by upper-cased name: Zeta, then the two beta records with KOD 2 before 3, then
    // ALPHA before ALFA because P is above F. The null name counts as empty text and comes last.
    EXPECT_EQ(visible(*t, "KOD"), QStringList({"5", "2", "3", "6", "1", "4"}));

    // NULLS FIRST fixes the place of nulls independently of the direction, so DESC does not send
    // them to the end.
    t->SetSort("NEV NULLS FIRST DESC");
    EXPECT_EQ(visible(*t).first(), "<null>");
    EXPECT_EQ(visible(*t).mid(1), QStringList({"Zeta", "beta", "beta", "alpha", "Alfa"}));
    t->SetSort("NEV NULLS LAST");
    EXPECT_EQ(visible(*t).last(), "<null>");
    // Without a NULLS option a null name sorts as empty text.
    t->SetSort("NEV");
    EXPECT_EQ(visible(*t).first(), "<null>");

    t->SetSort("NEV CASESENSITIVE, KOD");
    const QStringList caseSensitive = visible(*t);
    // With case kept, 'Z' (0x5A) sorts before 'a' (0x61); without it both are compared in upper
    // case and A comes first.
    EXPECT_LT(caseSensitive.indexOf("Zeta"), caseSensitive.indexOf("alpha"));
    t->SetSort("NEV, KOD");
    const QStringList caseInsensitive = visible(*t);
    EXPECT_LT(caseInsensitive.indexOf("alpha"), caseInsensitive.indexOf("Zeta"));

    // A key that names no field is dropped and the remaining keys are still used.
    t->SetSort("NINCS, KOD DESC");
    EXPECT_EQ(t->Sort(), "KOD Desc");
    EXPECT_EQ(visible(*t, "KOD").first(), "6");
    t->SetSort("");
    EXPECT_FALSE(t->Sorted());
    EXPECT_EQ(visible(*t, "KOD"), QStringList({"2", "1", "3", "4", "5", "6"}));
}

TEST(VirtualTableSorting, HungarianNamesInWindows1250Order)
{
    const QStringList names = {QString::fromUtf8("Ödön"), QString::fromUtf8("Őri"),
                               QString::fromUtf8("Üveg"), QString::fromUtf8("Űr"),
                               QString::fromUtf8("Ari"),  QString::fromUtf8("ödön2")};
    std::vector<std::pair<Variant, Variant>> rows;
    for (int i = 0; i < names.size(); ++i)
        rows.push_back({i, names[i]});
    auto t = makeTable(rows);
    t->SetSort("NEV");
    // The upper-cased names all differ, so an unstable std::sort gives one definite result: Ari,
    // Őri, Ödön, ödön2, Űr, Üveg.
    QStringList expected = names;
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        return platform::ToWin1250(a.toUpper()) < platform::ToWin1250(b.toUpper());
    });
    EXPECT_EQ(visible(*t), expected);
    // Ő (0xD5) comes before Ö (0xD6) in Windows-1250, unlike in Unicode.
    EXPECT_LT(visible(*t).indexOf(QString::fromUtf8("Őri")), visible(*t).indexOf(QString::fromUtf8("Ödön")));
}

// Keys that share their first eight bytes, are prefixes of each other, end in
// a zero character or are empty, in both directions and with nulls placed:
// the order equals a stable sort of the Windows-1250 bytes.
TEST(VirtualTableSorting, OneTextKeyOrdersAsItsBytesWithTiesInPhysicalOrder)
{
    const QStringList pieces = {"", "a", "A", QString::fromUtf8("ő"), QString::fromUtf8("Ö"), "b", QString(QChar(0))};
    std::vector<std::pair<Variant, Variant>> rows;
    // A fixed seed with unsigned arithmetic, which wraps around by definition, gives the same 400
    // keys on each run.
    unsigned seed = 7;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        if (seed % 17 == 0) {
            rows.push_back({i, Variant::Null()});
            continue;
        }
        // About a third of the keys begin with the same eight characters, so an ordering that
        // compared only the first eight bytes would leave them as ties.
        QString key = (seed >> 8) % 3 == 0 ? QStringLiteral("ABCDEFGH") : QString();
        const int length = static_cast<int>((seed >> 12) % 12);
        for (int c = 0; c < length; ++c)
            key += pieces[static_cast<int>((seed >> (c % 20)) % pieces.size())];
        // c stays below 12, so each character is picked from the seed shifted by one bit more than
        // the one before.
        rows.push_back({i, key});
    }
    auto t = makeTable(rows);
    struct Case
    {
        const char* sort;
        bool caseSensitive;
        bool descending;
        int nullRank; // -1: as empty text, 0: first, 2: last
    };
    for (const Case& c : {Case{"NEV", false, false, -1}, Case{"NEV DESC", false, true, -1},
                          Case{"NEV CASESENSITIVE", true, false, -1}, Case{"NEV NULLS FIRST DESC", false, true, 0},
                          Case{"NEV CASESENSITIVE NULLS LAST", true, false, 2}}) {
        SCOPED_TRACE(c.sort);
        t->SetSort(c.sort);
        std::vector<int> expected(rows.size());
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            expected[i] = i;
        const auto bytes = [&](int i) {
            const QString text = rows[i].second.IsNull() ? QString() : rows[i].second.ToString();
            return platform::ToWin1250(c.caseSensitive ? text : text.toUpper());
        };
        // With nullRank -1 a null gets rank 1 like any text and is compared as an empty key. With
        // 0 or 2 it falls before or after all texts.
        const auto rank = [&](int i) { return rows[i].second.IsNull() && c.nullRank >= 0 ? c.nullRank : 1; };
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            // The rank is compared before the direction is looked at, which is why a descending
            // sort leaves placed nulls where they are.
            if (rank(a) != rank(b)) return rank(a) < rank(b);
            const QByteArray ka = bytes(a), kb = bytes(b);
            // Descending swaps the operands instead of reversing the finished list; reversing
            // would also turn round the ties, which must stay in physical order.
            return c.descending ? kb < ka : ka < kb;
        });
        QStringList want;
        // Each row was stored with its own index as KOD, so the sorted indexes can be compared
        // with the KOD column directly.
        for (int i : expected)
            want << QString::number(i);
        EXPECT_EQ(visible(*t, "KOD"), want);
    }
}

TEST(VirtualTableSorting, SortKeepsTheFilterAndLandsOnTheFirstVisibleRecord)
{
    auto t = makeTable({{3, "c"}, {1, "a"}, {2, "b"}, {4, "d"}});
    t->SetFilter("KOD <> 1");
    t->SetSort("KOD DESC");
    // Sorting moves the cursor to the first visible record of the new order, here KOD 4, and not
    // to the record that was current.
    EXPECT_EQ(t->FieldByName("KOD")->AsInteger(), 4);
    EXPECT_EQ(visible(*t), QStringList({"d", "c", "b"}));
    EXPECT_EQ(t->RecordCount(), 3);
    t->Append();
    t->FieldByName("KOD")->SetAsInteger(9);
    t->FieldByName("NEV")->SetAsString("z");
    // Post is what sorts the new record into place; with KOD 9 it moves to the front of the
    // descending order.
    t->Post();
    EXPECT_EQ(visible(*t), QStringList({"z", "d", "c", "b"}));
}

TEST(VirtualTableMasterDetail, DetailFollowsItsMaster)
{
    auto master = makeTable({{1, "Elso"}, {2, "Masodik"}, {3, "Harmadik"}});
    auto detail = std::make_unique<TVirtualTable>();
    detail->Fields().AddField("CEGKOD", vftInteger);
    detail->Fields().AddField("NEV", vftString);
    for (const auto& [k, n] : std::vector<std::pair<int, QString>>{{1, "a"}, {2, "b"}, {1, "c"}, {2, "d"}}) {
        detail->Append();
        detail->FieldByName("CEGKOD")->SetAsInteger(k);
        detail->FieldByName("NEV")->SetAsString(n);
    }
    detail->SetMasterTable(master.get());
    // Each pair is written detail field = master field. Reading MasterFields back gives the detail
    // side alone.
    detail->SetMasterFields("CEGKOD=KOD");
    EXPECT_TRUE(detail->MasterLinkActive());
    EXPECT_EQ(detail->MasterFields(), "CEGKOD");
    master->First();
    EXPECT_EQ(visible(*detail), QStringList({"a", "c"}));
    master->Next();
    // Moving the master also repositions the detail: with master KOD 2 it stands on "b", its first
    // matching record, before anything has walked it.
    EXPECT_EQ(detail->FieldByName("NEV")->AsString(), "b");
    EXPECT_EQ(visible(*detail), QStringList({"b", "d"}));
    master->Next();
    // Master record 3 has no details, so the link leaves nothing visible.
    EXPECT_EQ(detail->RecordCount(), 0);

    // A master without visible records leaves the detail empty.
    master->SetFilter("KOD = 99");
    EXPECT_EQ(detail->RecordCount(), 0);
    master->SetFilter("");
    master->First();
    EXPECT_EQ(detail->RecordCount(), 2);

    // A filtered detail needs both the link and its filter.
    detail->SetFilter("NEV = 'c'");
    EXPECT_EQ(visible(*detail), QStringList({"c"}));

    // Freeing the master leaves the detail unlinked, not dangling.
    master.reset();
    EXPECT_EQ(detail->MasterTable(), nullptr);
    EXPECT_FALSE(detail->MasterLinkActive());
}

TEST(VirtualTableMasterDetail, CyclesAreRefused)
{
    auto a = makeTable({{1, "a"}});
    auto b = makeTable({{1, "b"}});
    // A table may be neither its own master nor the master of one of its masters. The refused call
    // leaves a without a master, and the existing link from b to a goes on working.
    EXPECT_THROW(a->SetMasterTable(a.get()), platform::Exception);
    b->SetMasterTable(a.get());
    b->SetMasterFields("KOD");
    EXPECT_THROW(a->SetMasterTable(b.get()), platform::Exception);
    EXPECT_EQ(a->MasterTable(), nullptr);
    a->First();
    EXPECT_EQ(b->RecordCount(), 1);
}

TEST(VirtualTableLocate, KeySearch)
{
    auto t = makeTable({{5, "Ziro"}, {3, "x"}, {5, "y"}, {7, "z"}});
    ASSERT_TRUE(t->Locate("KOD", Variant(5), 0));
    EXPECT_EQ(t->FieldByName("NEV")->AsString(), "Ziro");
    // LocateNext searches on from behind the current record. When nothing more matches it returns
    // false and the cursor stays on "y".
    ASSERT_TRUE(t->LocateNext("KOD", Variant(5), 0));
    EXPECT_EQ(t->FieldByName("NEV")->AsString(), "y");
    EXPECT_FALSE(t->LocateNext("KOD", Variant(5), 0));
    EXPECT_EQ(t->FieldByName("NEV")->AsString(), "y");

    // Two field names with a single value cannot match: the search fails and does not move. The
    // vector form below supplies one value per field.
    EXPECT_FALSE(t->Locate("KOD;NEV", Variant(5), 0));
    EXPECT_EQ(t->FieldByName("NEV")->AsString(), "y");
    ASSERT_TRUE(t->Locate("kod;nev", std::vector<Variant>{Variant(7), Variant("z")}, 0));
    EXPECT_EQ(t->FieldByName("KOD")->AsInteger(), 7);

    // With 0 as the last argument text must match in case as well; with 1 the case is ignored.
    EXPECT_FALSE(t->Locate("NEV", Variant("ziro"), 0));
    EXPECT_TRUE(t->Locate("NEV", Variant("ziro"), 1));
    EXPECT_EQ(t->FieldByName("KOD")->AsInteger(), 5);

    // The current order counts: sorted by name, the first 5 is "y".
    t->SetSort("NEV");
    ASSERT_TRUE(t->Locate("KOD", Variant(5), 0));
    EXPECT_EQ(t->FieldByName("NEV")->AsString(), "y");

    t->Last();
    const int where = t->CurrentIndex();
    // "abc" cannot become an integer key, so the search raises, and the cursor must still be where
    // Last put it.
    EXPECT_THROW(t->Locate("KOD", Variant("abc"), 0), platform::EConvertError);
    EXPECT_EQ(t->CurrentIndex(), where);
}
