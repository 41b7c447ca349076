/*
 * Fills tables from datasets and from other tables, reads the same sources through wrapper fields
 * and data providers, and checks who frees the tables held in a list. Two fixed sources of three
 * rows each feed the tests, and a small helper walks a table from its first record to turn one
 * field into a list of texts. A dataset or table is shared between the test and the object under
 * test, so moving one cursor changes what the other side reads. For that reason the checks look at
 * where a source is left as well as at what was copied.
 */
#include "library/DataSetInterface.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/VirtualTableUnitList.h"
#include "library/VirtualTableWrapperUnit.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>

using namespace library;
using platform::Variant;

namespace
{

std::unique_ptr<TMemoryDataSet> makeDataSet()
{
    // ftBCD carries a scale of 2 here; the tests below expect such a column to arrive as a
    // currency field and ftLargeint as a 64-bit one.
    auto ds =
        std::make_unique<TMemoryDataSet>(std::vector<TFieldDef>{{"KOD", TFieldType::ftInteger, 0, 0},
                                                                {"NEV", TFieldType::ftString, 20, 0},
                                                                {"MEGJ", TFieldType::ftMemo, 0, 0},
                                                                {"OSSZEG", TFieldType::ftBCD, 0, 2},
                                                                {"NAGY", TFieldType::ftLargeint, 0, 0}});
    // 1LL << 40 does not fit in 32 bits, so a copy that passed through an int would be noticed.
    // The amount 12.50 is read back as currency raw 125000, since raw counts ten-thousandths.
    ds->AppendRow({1, "Egy", "elso sor", "12.50", Variant::FromInt64(1LL << 40)});
    // Everything but the key is null, which puts a null into the string, memo, BCD and 64-bit
    // columns at once.
    ds->AppendRow({2, Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
    ds->AppendRow({3, "Harom", "harmadik", "-0.01", Variant::FromInt64(-5)});
    return ds;
}

// A dataset that reports fewer rows than it delivers (rows not yet fetched).
class UnderCountingDataSet : public TDataSet
{
public:
    explicit UnderCountingDataSet(TMemoryDataSet& rows) : m_rows(rows) {}
    bool Active() const override { return true; }
    int FieldCount() const override { return m_rows.FieldCount(); }
    TDataSetField* Field(int index) const override { return m_rows.Field(index); }
    void First() override { m_rows.First(); }
    void Next() override { m_rows.Next(); }
    void Prior() override { m_rows.Prior(); }
    void Last() override { m_rows.Last(); }
    bool Eof() const override { return m_rows.Eof(); }
    bool Bof() const override { return m_rows.Bof(); }
    // The count stays 1 however many rows m_rows delivers, while Eof and Next are forwarded and
    // tell the truth.
    int RecordCount() const override { return 1; }
    int RecNo() const override { return m_rows.RecNo(); }
    TDataSetBookmark GetBookmark() const override { return m_rows.GetBookmark(); }
    bool GotoBookmark(TDataSetBookmark bookmark) override { return m_rows.GotoBookmark(bookmark); }
    void DisableControls() override { m_rows.DisableControls(); }
    void EnableControls() override { m_rows.EnableControls(); }
    bool ControlsDisabled() const override { return m_rows.ControlsDisabled(); }

private:
    // Held by reference and not owned, so the rows must outlive this object; declaring them before
    // it in the same scope is enough.
    TMemoryDataSet& m_rows;
};

// Nulls come out as "<null>", which keeps them apart from empty strings. The walk moves the
// table's cursor, so a caller that then reads a particular record has to position the table again.
QStringList column(TVirtualTable& table, const QString& field)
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

// Builds the records 1/a, 2/b and 3/c. Append makes the new record current, which is why the
// stores that follow it land there, and the table is returned standing on its third record.
std::unique_ptr<TVirtualTable> smallTable()
{
    auto t = std::make_unique<TVirtualTable>();
    t->Fields().AddField("KOD", vftInteger);
    t->Fields().AddField("NEV", vftString);
    for (int i = 1; i <= 3; ++i) {
        t->Append();
        t->FieldByName("KOD")->SetAsInteger(i);
        // i = 1 gives 'a' and i = 3 gives 'c'.
        t->FieldByName("NEV")->SetAsString(QString(QChar(u'a' + i - 1)));
    }
    return t;
}

} // namespace

TEST(VirtualTableLoading, LoadFromQueryCopiesRowsAndRestoresTheQuery)
{
    auto ds = makeDataSet();
    ds->First();
    // Puts the query on record 2. A load that left it at the start or at the end would fail the
    // RecNo check further down.
    ds->Next();
    TVirtualTable t;
    t.Fields().CreateFromDataSet(ds.get(), false, 0);
    // The dataset has no column of this name, so the load has nothing to store here and every
    // record keeps a null.
    t.Fields().AddField("EXTRA", vftInteger);
    t.LoadFromQuery(ds.get(), true);
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(column(t, "KOD"), QStringList({"1", "2", "3"}));
    EXPECT_EQ(column(t, "NEV"), QStringList({"Egy", "<null>", "Harom"}));
    EXPECT_EQ(column(t, "MEGJ"), QStringList({"elso sor", "<null>", "harmadik"}));
    EXPECT_EQ(column(t, "EXTRA"), QStringList({"<null>", "<null>", "<null>"}));
    t.First();
    EXPECT_EQ(t.FieldByName("OSSZEG")->AsCurrency().raw(), 125000);
    EXPECT_EQ(t.FieldByName("NAGY")->AsInt64(), 1LL << 40);
    // The query is back on the row it was on, with its controls enabled.
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_FALSE(ds->ControlsDisabled());

    // With false the rows are added to those present, 3 + 3 = 6; with true the table is emptied
    // first and ends with 3 again.
    t.LoadFromQuery(ds.get(), false);
    EXPECT_EQ(t.RecordCount(), 6);
    t.LoadFromQuery(ds.get(), true);
    EXPECT_EQ(t.RecordCount(), 3);
}

TEST(VirtualTableLoading, QueryCountIsNotTrusted)
{
    TMemoryDataSet rows({{"KOD", TFieldType::ftInteger, 0, 0}});
    for (int i = 1; i <= 4; ++i)
        rows.AppendRow({i});
    // Reports 1 record but delivers 4. The load must therefore run until Eof; a loop bounded by
    // RecordCount would copy just the first row.
    UnderCountingDataSet ds(rows);
    TVirtualTable t;
    t.Fields().CreateFromDataSet(&ds, false, 0);
    t.LoadFromQuery(&ds, true);
    EXPECT_EQ(column(t, "KOD"), QStringList({"1", "2", "3", "4"}));
}

TEST(VirtualTableLoading, LoadFromTableAndAssign)
{
    auto source = smallTable();
    source->SetFilter("KOD <> 2");
    TVirtualTable copy;
    // NEV is the field at index 0 here but at index 1 in the source, so the expected letters come
    // out only if fields are matched by name and not by position.
    copy.Fields().AddField("NEV", vftString);
    copy.LoadFromTable(source.get(), true);
    // Record 2 is hidden by the source's filter and is not copied: a load takes what the source
    // shows.
    EXPECT_EQ(column(copy, "NEV"), QStringList({"a", "c"}));
    // A table cannot be loaded from itself; the call raises.
    EXPECT_THROW(copy.LoadFromTable(&copy, false), platform::Exception);

    TVirtualTable assigned;
    // Unlike LoadFromTable, Assign needs no fields prepared in the target: it brings the
    // definitions along with the visible records.
    assigned.Assign(source.get());
    ASSERT_EQ(assigned.Fields().Count(), 2);
    EXPECT_EQ(assigned.Fields().Items(0)->FieldName(), "KOD");
    EXPECT_EQ(column(assigned, "KOD"), QStringList({"1", "3"}));
    // Assigning again replaces the definitions instead of adding copies.
    source->AssignTo(&assigned);
    EXPECT_EQ(assigned.Fields().Count(), 2);
    EXPECT_EQ(assigned.RecordCount(), 2);
    EXPECT_THROW(source->AssignTo(nullptr), platform::Exception);
}

TEST(DataSetWrappers, ReadTheCurrentRow)
{
    auto ds = makeDataSet();
    // The wrappers copy no rows. Each one looks at the dataset's current row, so the same field
    // objects give other values once ds has moved.
    TDataSetVirtualFields fields(ds.get());
    ASSERT_EQ(fields.Count(), 5);
    EXPECT_EQ(fields.Items(0)->FieldType(), vftInteger);
    EXPECT_EQ(fields.Items(1)->FieldType(), vftString);
    EXPECT_EQ(fields.Items(2)->FieldType(), vftMemo);
    EXPECT_EQ(fields.Items(3)->FieldType(), vftCurrency);
    ASSERT_NE(dynamic_cast<TCustomVirtualFieldDataSetWrapper*>(fields.Items(4)), nullptr);
    EXPECT_EQ(fields.Items(4)->FieldType(), vftInt64);
    ds->First();
    // Field names are found regardless of case.
    EXPECT_EQ(fields.FindField("megj")->AsString(), "elso sor");
    EXPECT_EQ(fields.Items(3)->AsCurrency().raw(), 125000);
    EXPECT_EQ(fields.Items(4)->AsInt64(), 0); // the untyped getter does not read the dataset
    ds->Next();
    EXPECT_TRUE(fields.Items(1)->IsNull());
    EXPECT_EQ(fields.Items(0)->AsInteger(), 2);
    EXPECT_TRUE(fields.Items(2)->AsBlob().isEmpty());
}

TEST(DataProviders, TableProviderCursorAndControls)
{
    auto t = smallTable();
    TTalvexVirtualTableProvider p("dp", t.get());
    EXPECT_EQ(p.Kind(), TCustomTalvexDataProvider::pkVirtualTable);
    p.First();
    // The provider counts records from 0, whereas the table's own RecNo starts at 1.
    EXPECT_EQ(p.RecNo(), 0);
    p.Next();
    p.Next();
    EXPECT_EQ(p.RecNo(), 2);
    EXPECT_EQ(p.RecordCount(), p.RecNo() + 1);
    // Standing on the last record is not Eof yet. One more Next is needed, which takes RecNo to 3,
    // one past the last index, and Last brings it back to 2.
    EXPECT_FALSE(p.Eof());
    p.Next();
    EXPECT_EQ(p.RecNo(), 3);
    EXPECT_TRUE(p.Eof());
    p.Last();
    EXPECT_EQ(p.RecNo(), 2);
    EXPECT_EQ(p.FieldByName("nev")->AsString(), "c");
    EXPECT_EQ(p.FieldByName("nincs"), nullptr);

    t->BeginUpdate();
    // The update opened directly on the table must survive one DisableControls and EnableControls
    // pair of the provider; the second EnableControls is what ends it.
    p.DisableControls();
    p.EnableControls(true);
    EXPECT_TRUE(t->IsUpdating());
    p.EnableControls(false);
    EXPECT_FALSE(t->IsUpdating());

    t->First();
    p.SaveBookmark();
    t->Last();
    p.RestoreBookmark();
    EXPECT_EQ(t->FieldByName("KOD")->AsInteger(), 1);

    // A provider without a table is at both ends at once and finds no fields, yet its record
    // number still advances from 0 to 1 on Next.
    TTalvexVirtualTableProvider empty("e", nullptr);
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.Bof());
    EXPECT_EQ(empty.FieldByName("KOD"), nullptr);
    empty.Next();
    EXPECT_EQ(empty.RecNo(), 1);
}

TEST(DataProviders, DataSetProviderAndCollection)
{
    auto ds = makeDataSet();
    auto table = smallTable();
    TTalvexDataProviders providers;
    providers.AddVirtualTable("DP", table.get());
    TTalvexDataSetProvider* dsp = providers.AddDataSet("Adat", ds.get());
    // A name that differs only in case is accepted as a further entry. IndexOf then returns the
    // first match, so "dp" still leads to index 0.
    providers.AddVirtualTable("dp", nullptr);
    EXPECT_EQ(providers.IndexOf("dp"), 0);
    EXPECT_EQ(providers.ByName("ADAT"), dsp);
    EXPECT_EQ(providers.ByName("nincs"), nullptr);
    EXPECT_THROW(providers.Items(3), platform::Exception);

    dsp->First();
    // Append through a dataset provider adds nothing: the dataset keeps its 3 rows.
    dsp->Append();
    EXPECT_EQ(ds->RecordCount(), 3);
    dsp->Next();
    // Bookmarks the row with KOD 2. Last then goes to index 2, and restoring must bring the cursor
    // back to that row.
    dsp->SaveBookmark();
    dsp->Last();
    EXPECT_EQ(dsp->RecNo(), 2);
    dsp->RestoreBookmark();
    EXPECT_EQ(dsp->FieldByName("KOD")->AsInteger(), 2);
    dsp->FreeBookmark();
    dsp->DisableControls();
    EXPECT_TRUE(ds->ControlsDisabled());
    dsp->EnableControls(true);
    EXPECT_FALSE(ds->ControlsDisabled());

    TTalvexDataProviders other;
    other.AddVirtualTable("regi", table.get());
    // The target's former entry "regi" is dropped, and the three copied entries refer to the same
    // table and dataset objects, not to clones of them.
    providers.AssignTo(other);
    ASSERT_EQ(other.Count(), 3);
    EXPECT_EQ(other.IndexOf("regi"), -1);
    EXPECT_EQ(static_cast<TTalvexVirtualTableProvider*>(other.Items(0))->Table(), table.get());
    EXPECT_EQ(static_cast<TTalvexDataSetProvider*>(other.Items(1))->DataSet(), ds.get());
    providers.Delete(0);
    EXPECT_EQ(providers.Count(), 2);
}

TEST(VirtualTableList, OwnershipAndMasters)
{
    TVirtualTables list;
    EXPECT_THROW(list.Items(0), platform::Exception);
    auto held = smallTable();
    // Released from the unique_ptr because the list is to free it: the true passed to Add below
    // hands over ownership, while held is added with false and stays with this test.
    auto* owned = smallTable().release();
    // The held detail of an owned master must not keep pointing at it.
    held->SetMasterTable(owned);
    held->SetMasterFields("KOD");
    auto* ownedDetail = smallTable().release();
    ownedDetail->SetMasterTable(held.get());
    ownedDetail->SetMasterFields("KOD");
    list.Add(owned, true);
    list.Add(held.get(), false);
    list.Add(ownedDetail, true);
    EXPECT_EQ(list.Items(1), held.get());
    list.Clear(true);
    EXPECT_EQ(list.Count(), 0);
    // Both links of held led to tables that Clear(true) freed: its master was owned and its detail
    // was ownedDetail. Each must be unhooked when the table at its other end goes.
    EXPECT_EQ(held->MasterTable(), nullptr);
    EXPECT_TRUE(held->Details().empty());

    auto* kept = smallTable().release();
    list.Add(kept, true);
    list.Clear(false);
    EXPECT_EQ(list.Count(), 0);
    delete kept; // Clear(false) handed it back
}

TEST(DataSetWrappers, WithoutTheDataSetReadTheirOwnEmptyStorage)
{
    auto ds = makeDataSet();
    ds->First();
    TDataSetVirtualFields fields(ds.get());
    auto* name = dynamic_cast<TStringVirtualFieldDataSetWrapper*>(fields.FindField("NEV"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->AsString(), "Egy");
    // The dataset still stands on the row with "Egy", so the null and the empty text that follow
    // show that the wrapper has stopped reading it.
    name->ForgetDataSet();
    EXPECT_TRUE(name->IsNull());
    EXPECT_EQ(name->AsString(), "");
    auto* memo = dynamic_cast<TMemoVirtualFieldDataSetWrapper*>(fields.FindField("MEGJ"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->AsMemo(), "elso sor");
    memo->ForgetDataSet();
    EXPECT_EQ(memo->AsMemo(), "");
}

TEST(DataProviders, ExecuteRedefinesTheTablesFields)
{
    auto ds = makeDataSet();
    auto source = smallTable();
    TVirtualTable target;
    TTalvexVirtualTableProvider provider("p", &target);
    TTalvexProviderCommand fromTable;
    // Kind selects which member of the command is used: Table for this one, DataSet for the next.
    fromTable.Kind = TCustomTalvexDataProvider::pkVirtualTable;
    fromTable.Table = source.get();
    EXPECT_EQ(provider.Execute(fromTable), 0);
    EXPECT_EQ(target.Fields().Count(), 2);
    TTalvexProviderCommand fromDataSet;
    fromDataSet.Kind = TCustomTalvexDataProvider::pkDataSet;
    fromDataSet.DataSet = ds.get();
    EXPECT_EQ(provider.Execute(fromDataSet), 0);
    // 5 and not 7: the definitions taken from the first source are replaced, not extended.
    EXPECT_EQ(target.Fields().Count(), 5);
    EXPECT_EQ(target.Fields().Items(2)->FieldType(), vftMemo);
    TTalvexDataSetProvider dataSetProvider("d", ds.get());
    // A dataset provider does not carry out a command that names a table and answers -1.
    EXPECT_EQ(dataSetProvider.Execute(fromTable), -1);
}
