/*
 * Works through a table and its fields from single values up to long sequences of edits: type
 * conversions, display texts, blobs, numbering, aggregates, cursor moves, filters and sorts. A
 * field pointer has no position of its own. It reads and writes the record the table stands on, so
 * the tests move the table and use the same pointer again. Edited records keep their place and
 * their visibility until a Post, an EndUpdate or an explicit filter or sort call evaluates them
 * anew. The randomized test at the heart of the file applies each operation to a table and to a
 * simple model built on vectors, then compares the two.
 */
#include "library/VirtualTableUnit.h"
#include "library/DataSetInterface.h"
#include "library/UsefulTypesUnitVariants.h"
#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

using namespace library;
using platform::Currency;
using platform::Variant;

namespace
{

// Returns the message of a platform::Exception, or an empty string when nothing was raised.
// Exceptions of other types pass through and fail the calling test.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return QString();
}

// A table with an integer field "ID" and the given values, one record each.
void fillIds(TVirtualTable& table, const std::vector<int>& ids)
{
    // The field is added on the first call only, so a test can call this again to append more
    // records to the same table.
    if (!table.FieldByName("ID")) table.Fields().AddField("ID", vftInteger);
    for (int id : ids) {
        table.Append();
        table.FieldByName("ID")->SetAsInteger(id);
    }
}

// Collects the visible IDs in the current order and leaves the cursor on the last visible record.
std::vector<int> walk(TVirtualTable& table)
{
    std::vector<int> ids;
    table.First();
    while (!table.Eof()) {
        ids.push_back(table.FieldByName("ID")->AsInteger());
        table.Next();
    }
    return ids;
}

// The whole part of a date-time counts days and the fraction is the time of day, so adding 0.5 to
// this result means noon.
double dateOf(int y, int m, int d)
{
    return platform::qDateToDateTime(QDate(y, m, d));
}

} // namespace

TEST(VirtualFields, AddFieldAndLookups)
{
    TVirtualTable table;
    // Both 10 and 0 lie outside the known field types. The calls raise and leave the list empty.
    EXPECT_EQ(errorOf([&] { table.Fields().AddField("X", 10); }), QString::fromUtf8("Ismeretlen mezőtípus!"));
    EXPECT_EQ(errorOf([&] { table.Fields().AddField("X", 0); }), QString::fromUtf8("Ismeretlen mezőtípus!"));
    EXPECT_EQ(table.Fields().Count(), 0);
    TCustomVirtualField* name = table.Fields().AddField("NEV", vftString);
    // No size was given, so the string field gets the default of 255.
    EXPECT_EQ(name->Size(), 255);
    EXPECT_TRUE(name->IsNull()); // an empty table answers without raising
    EXPECT_EQ(table.FieldByName("nev"), name);
    EXPECT_EQ(table.Fields().FieldByIndex(-1), nullptr);
    EXPECT_EQ(errorOf([&] { table.Fields().Items(-1); }), QString::fromUtf8("Érvénytelen index"));
    EXPECT_EQ(table.Fields().IndexOfName("NEV"), 0);

    for (int i = 0; i < 5; ++i)
        table.Append();
    // A field added to a table that already has records gets one slot for each of them, all null.
    TCustomVirtualField* added = table.Fields().AddField("SZAM", vftInteger);
    EXPECT_EQ(added->SlotCount(), 5);
    table.First();
    for (int i = 0; i < 5; ++i, table.Next())
        EXPECT_TRUE(added->IsNull());

    // Running totals are not built; asking for them fails and adds nothing.
    EXPECT_FALSE(errorOf([&] { table.Fields().AddField("RT", vftFloat, -1, vfoRunningTotals); }).isEmpty());
    EXPECT_EQ(table.Fields().Count(), 2);
    // The options of a field in use cannot be changed to this value; the call raises.
    EXPECT_THROW(added->SetOptions(2), platform::Exception);

    // Deleting a field through the list frees it; the list stays consistent.
    table.Fields().Delete(0);
    // The name no longer resolves, and the remaining field has moved down to index 0.
    EXPECT_EQ(table.FieldByName("NEV"), nullptr);
    EXPECT_EQ(table.Fields().Items(0), added);
}

TEST(VirtualFields, DisplayTexts)
{
    TVirtualTable table;
    auto& f = table.Fields();
    TCustomVirtualField* i = f.AddField("I", vftInteger);
    TCustomVirtualField* b = f.AddField("B", vftBoolean);
    TCustomVirtualField* fl = f.AddField("F", vftFloat);
    TCustomVirtualField* c = f.AddField("C", vftCurrency);
    TCustomVirtualField* d = f.AddField("D", vftDateTime);
    TCustomVirtualField* l = f.AddField("L", vftInt64);
    TCustomVirtualField* s = f.AddField("S", vftString);
    table.Append();
    i->SetAsInteger(1234567);
    b->SetAsBoolean(true);
    fl->SetAsFloat(1234.5);
    // Raw counts ten-thousandths, so this is -1234.5678, which the default format rounds to -1
    // 234,57.
    c->SetAsCurrency(Currency::fromRaw(-12345678));
    // The value is noon, but the default display shows the date part alone, with a space at its
    // end.
    d->SetAsDateTime(dateOf(2006, 3, 1) + 0.5);
    l->SetAsInt64(9876543210LL);
    s->SetAsString("12345678");
    EXPECT_EQ(i->DisplayText(), "1 234 567");
    EXPECT_EQ(b->DisplayText(), "True");
    EXPECT_EQ(fl->DisplayText(), "1 234,5");
    EXPECT_EQ(c->DisplayText(), "-1 234,57");
    EXPECT_EQ(d->DisplayText(), "2006. 03. 01. ");
    EXPECT_EQ(l->DisplayText(), "9 876 543 210");
    EXPECT_EQ(s->DisplayText(), "12345678");
    // The mask puts a dash between the digits for display; the eight digits were stored without
    // it.
    s->SetDisplayFormat("9999-9999;0;_");
    EXPECT_EQ(s->DisplayText(), "1234-5678");
    b->SetAsBoolean(false);
    EXPECT_EQ(b->DisplayText(), "False");
    // The texts for false and true must be separated by a slash. With a semicolon nothing is
    // displayed, and with "nem/igen" false shows the first word.
    b->SetDisplayFormat("nem;igen");
    EXPECT_EQ(b->DisplayText(), "");
    b->SetDisplayFormat("nem/igen");
    EXPECT_EQ(b->DisplayText(), "nem");

    // With labels present the integer is used as an index from 0: value 1 shows the second label,
    // and 5, beyond the two labels, shows nothing.
    i->ValueLabels()->Add("zero");
    i->ValueLabels()->Add("one");
    i->SetAsInteger(1);
    EXPECT_EQ(i->DisplayText(), "one");
    i->SetAsInteger(5);
    EXPECT_EQ(i->DisplayText(), "");
    EXPECT_EQ(s->ValueLabels(), nullptr);

    // The handler receives the text already formatted and may replace it, so it has the last word
    // on what is displayed.
    fl->OnGetText = [](TCustomVirtualField&, QString& text, bool) { text = "<" + text + ">"; };
    EXPECT_EQ(fl->DisplayText(), "<1 234,5>");
}

TEST(VirtualFields, ConversionsBetweenKinds)
{
    TVirtualTable table;
    auto& f = table.Fields();
    TCustomVirtualField* s = f.AddField("S", vftString, 10);
    TCustomVirtualField* b = f.AddField("B", vftBoolean);
    TCustomVirtualField* i = f.AddField("I", vftInteger);
    TCustomVirtualField* fl = f.AddField("F", vftFloat);
    TCustomVirtualField* c = f.AddField("C", vftCurrency);
    TCustomVirtualField* d = f.AddField("D", vftDateTime);
    TCustomVirtualField* l = f.AddField("L", vftInt64);
    table.Append();

    // Text longer than the field's size is cut off: 20 letters go in and 10 are kept.
    s->SetAsString("abcdefghijklmnopqrst");
    EXPECT_EQ(s->AsString(), "abcdefghij");
    // Sizes 0 and 300 are ignored and the old size of 10 stays. DataSize is one more than the
    // size, leaving room for a closing zero.
    s->SetSize(0);
    s->SetSize(300);
    EXPECT_EQ(s->Size(), 10);
    EXPECT_EQ(s->DataSize(), 11);
    // Unreadable text is treated differently by target: as an integer it reads 0, as a float it
    // raises.
    s->SetAsString("1a2");
    EXPECT_EQ(s->AsInteger(), 0);
    EXPECT_THROW(s->AsFloat(), platform::EConvertError);
    s->SetAsFloat(2.5);
    EXPECT_EQ(s->AsString(), "2,5");
    EXPECT_EQ(s->AsFloat(), 2.5);
    // The date text has 13 characters and would be cut at the present size of 10, after which it
    // could not be read back.
    s->SetSize(20);
    s->SetAsDateTime(dateOf(2006, 3, 1));
    EXPECT_EQ(s->AsString(), "2006. 03. 01.");
    EXPECT_EQ(s->AsDateTime(), dateOf(2006, 3, 1));

    // The word "true" is stored as false while "1" is stored as true. A float of 0.4 becomes false
    // too, though it is not zero.
    b->SetAsString("true");
    EXPECT_FALSE(b->AsBoolean());
    b->SetAsString("1");
    EXPECT_TRUE(b->AsBoolean());
    b->SetAsFloat(0.4);
    EXPECT_FALSE(b->AsBoolean());
    EXPECT_EQ(b->AsString(), "0");

    EXPECT_EQ(errorOf([&] { i->SetAsString("12a"); }), "Convert error!");
    // A float is rounded with halves going to the even neighbour, so 2.5 gives 2 and, for the
    // float field below, -1.5 gives -2. A date-time is cut off instead: -1.75 gives -1, where
    // rounding would give -2.
    i->SetAsFloat(2.5);
    EXPECT_EQ(i->AsInteger(), 2);
    i->SetAsDateTime(-1.75);
    EXPECT_EQ(i->AsInteger(), -1);
    EXPECT_THROW(i->SetAsInt64(1LL << 40), platform::Exception);
    EXPECT_EQ(i->AsInteger(), -1); // unchanged by the failed store

    fl->SetAsString("-1,5");
    EXPECT_EQ(fl->AsInteger(), -2);
    EXPECT_EQ(fl->AsCurrency().raw(), -15000);
    // The decimal sign is a comma. A point is refused rather than read as a separator.
    EXPECT_THROW(fl->SetAsString("1.5"), platform::EConvertError);

    c->SetAsString("12,3456");
    EXPECT_EQ(c->AsCurrency().raw(), 123456);
    EXPECT_EQ(c->AsString(), "12,3456");
    EXPECT_EQ(c->AsInteger(), 12);

    {
        // Storing true in a date-time field means today, so the clock is held still for this
        // block. The time 13:45 must not show up in the stored value.
        platform::FixedClock clock(QDateTime(QDate(2024, 2, 29), QTime(13, 45)));
        d->SetAsBoolean(true);
        EXPECT_EQ(d->AsDateTime(), dateOf(2024, 2, 29));
    }
    // A value with no whole days is shown as a time alone: a quarter of a day is six o'clock.
    d->SetAsFloat(0.25);
    EXPECT_EQ(d->AsString(), "6:00:00");
    d->SetAsString("2006. 03. 01. 12:00:00");
    EXPECT_EQ(d->AsDateTime(), dateOf(2006, 3, 1) + 0.5);
    // Noon is half a day, and the integer reading drops it.
    EXPECT_EQ(d->AsInteger(), static_cast<int>(dateOf(2006, 3, 1)));

    l->SetAsString("9000000000");
    EXPECT_EQ(l->AsInt64(), 9000000000LL);
    // 9000000000 does not fit in 32 bits, so reading it as an integer raises instead of wrapping.
    EXPECT_THROW(l->AsInteger(), platform::Exception);

    // Variants keep each field's own kind; Null empties the record.
    EXPECT_EQ(c->AsVariant().VarType(), platform::varCurrency);
    EXPECT_EQ(d->AsVariant().VarType(), platform::varDate);
    EXPECT_EQ(l->AsVariant().VarType(), platform::varInt64);
    i->SetAsVariant(Variant::Null());
    EXPECT_TRUE(i->IsNull());
    EXPECT_TRUE(i->AsVariant().IsNull());
    i->SetAsVariant(Variant("42"));
    EXPECT_EQ(i->AsInteger(), 42);
    EXPECT_FALSE(i->IsNull());

    // Raw buffers.
    char buffer[24] = {};
    ASSERT_TRUE(s->GetData(buffer));
    EXPECT_STREQ(buffer, "2006. 03. 01.");
    std::int32_t fourty = 40;
    i->SetData(&fourty);
    EXPECT_EQ(i->AsInteger(), 40);
}

TEST(VirtualFields, BlobsHoldTheirBytes)
{
    const QString dir = testsupport::NewTempFolder();
    // The length is given explicitly because the first byte is zero and would otherwise end the
    // literal at once.
    const QByteArray bytes("\x00\x01\xf5\xfbxyz\xff\x80\x7f", 10);
    {
        QFile file(dir + "/ten.bin");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    TVirtualTable table;
    auto* blob = static_cast<TBlobVirtualField*>(table.Fields().AddField("B", vftBlob));
    auto* memo = table.Fields().AddField("M", vftMemo);
    EXPECT_EQ(memo->FieldType(), vftMemo);
    table.Append();
    // Loading a file that does not exist raises nothing and leaves the field null.
    blob->LoadFromFile(dir + "/missing.bin");
    EXPECT_TRUE(blob->IsNull());
    blob->LoadFromFile(dir + "/ten.bin");
    EXPECT_EQ(blob->AsBlob(), bytes);
    EXPECT_EQ(blob->AsString(), platform::FromWin1250(bytes));
    EXPECT_EQ(blob->AsVariant().ToBytes(), bytes);
    // Each of the two blob fields counts its bytes plus 4: 10 + 4 for B and 0 + 4 for the empty
    // memo.
    EXPECT_EQ(table.FullRecordSize(), 10 + 4 + 0 + 4);
    blob->SaveToFile(dir + "/copy.bin");
    QFile copy(dir + "/copy.bin");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // The stream starts out longer than the blob, so a save that merely overwrote the beginning
    // would leave a tail of old text behind.
    out.write("old content that is longer");
    blob->SaveToStream(&out);
    EXPECT_EQ(out.data(), bytes);

    memo->SetAsMemo(QString::fromUtf8("Tükörfúrógép"));
    // A memo keeps its text as Windows-1250 bytes, and AsBlob returns exactly those.
    EXPECT_EQ(memo->AsBlob(), platform::ToWin1250(QString::fromUtf8("Tükörfúrógép")));
    memo->SetNull(true);
    EXPECT_TRUE(memo->AsBlob().isEmpty());
}

TEST(VirtualFields, AutoNumberingAndAggregates)
{
    TVirtualTable table;
    TCustomVirtualField* id = table.Fields().AddField("ID", vftInteger, -1, vfoAutoNumber);
    table.Append();
    EXPECT_EQ(id->AsInteger(), 1);
    id->SetAsInteger(3);
    table.Append();
    id->SetAsInteger(7);
    table.Append();
    id->SetAsInteger(5);
    table.Append();
    // The next number is the largest stored value plus one, not the last value plus one: after 3,
    // 7 and 5 it is 8.
    EXPECT_EQ(id->AsInteger(), 8);
    // Adds two records numbered 9 and 10 and, with false as the second argument, moves to the last
    // of them.
    table.AppendRecords(2, false);
    EXPECT_EQ(id->AsInteger(), 10);

    TVirtualTable sums;
    TCustomVirtualField* i = sums.Fields().AddField("I", vftInteger);
    TCustomVirtualField* l = sums.Fields().AddField("L", vftInt64);
    TCustomVirtualField* f = sums.Fields().AddField("F", vftFloat);
    TCustomVirtualField* c = sums.Fields().AddField("C", vftCurrency);
    TCustomVirtualField* b = sums.Fields().AddField("B", vftBoolean);
    for (int k = 0; k < 2; ++k) {
        sums.Append();
        i->SetAsInteger(std::numeric_limits<int>::max());
        // Half of the largest value plus one is 2 to the 62nd power. Two of them make 2 to the
        // 63rd, one more than a 64-bit integer can hold, so the sum raises instead of wrapping.
        l->SetAsInt64(std::numeric_limits<std::int64_t>::max() / 2 + 1);
        b->SetAsBoolean(k == 1);
    }
    EXPECT_EQ(i->SumAsInt64(), 2LL * std::numeric_limits<int>::max());
    EXPECT_THROW(l->SumAsInt64(), platform::Exception);
    // A boolean sum counts the records that are true.
    EXPECT_EQ(b->SumAsInt64(), 1);

    // Physical record 0 holds 100 but is filtered out: the visible 1 and 2 decide.
    sums.EmptyTable();
    for (double v : {100.0, 1.0, 2.0}) {
        sums.Append();
        f->SetAsFloat(v);
        c->SetAsFloat(v);
        i->SetAsInteger(static_cast<int>(v));
    }
    sums.SetOnFilterRecord([&](TVirtualTable&, bool& accept) { accept = f->AsFloat() < 50; });
    sums.SetFiltered(true);
    EXPECT_EQ(sums.RecordCount(), 2);
    EXPECT_EQ(f->MaxAsFloat(), 2);
    EXPECT_EQ(f->MinAsFloat(), 1);
    EXPECT_EQ(c->MaxAsCurrency().raw(), 20000);
    EXPECT_EQ(c->SumAsCurrency().raw(), 30000);
    EXPECT_EQ(i->MaxAsInt64(), 2);
    EXPECT_EQ(f->SumAsFloat(), 3);
    // Negative values alone: the maximum is the largest of them, not 0 of a hidden record.
    sums.First();
    f->SetAsFloat(-3);
    sums.Next();
    f->SetAsFloat(-4);
    EXPECT_EQ(f->MaxAsFloat(), -3);
    EXPECT_EQ(sums.CurrentIndex(), 2); // aggregates do not move the cursor
    sums.SetOnFilterRecord([](TVirtualTable&, bool& accept) { accept = false; });
    sums.ApplyFilter();
    EXPECT_EQ(f->MaxAsFloat(), 0);
    EXPECT_EQ(i->MinAsInt64(), 0);
    EXPECT_EQ(f->AsFloat(), 0); // nothing visible: zero without reading storage
}

// Direct stores and reads, appends and a field's getter of its own kind work
// on the field's own column; a store or read of another kind leaves the
// field alone and reads zero.
TEST(VirtualFields, DirectStoresAndOwnKindReadsKeepToTheirField)
{
    TVirtualTable table;
    TCustomVirtualField* i = table.Fields().AddField("I", vftInteger);
    TCustomVirtualField* l = table.Fields().AddField("L", vftInt64);
    TCustomVirtualField* f = table.Fields().AddField("F", vftFloat);
    TCustomVirtualField* d = table.Fields().AddField("D", vftDateTime);
    TCustomVirtualField* c = table.Fields().AddField("C", vftCurrency);
    TCustomVirtualField* b = table.Fields().AddField("B", vftBoolean);
    TCustomVirtualField* s = table.Fields().AddField("S", vftString);
    const std::vector<TCustomVirtualField*> all = {i, l, f, d, c, b, s};
    table.Append();
    for (TCustomVirtualField* field : all)
        EXPECT_TRUE(field->IsNull()) << field->FieldName().toStdString();
    // Store and Fetch calls work without conversion and have an effect only when their kind is the
    // field's own. The SetAs and As calls are the converting counterparts.
    i->StoreInteger(7);
    l->StoreInt64(std::int64_t(1) << 40);
    f->StoreFloat(2.5);
    d->StoreDateTime(38777.5);
    c->StoreCurrency(Currency::fromRaw(12345));
    b->StoreBoolean(true);
    for (TCustomVirtualField* field : {i, l, f, d, c, b})
        EXPECT_FALSE(field->IsNull()) << field->FieldName().toStdString();
    // Stores of another kind: a float store does not reach a date-time field.
    f->StoreDateTime(1);
    d->StoreFloat(1);
    i->StoreInt64(9);
    l->StoreInteger(9);
    c->StoreInt64(9);
    b->StoreInteger(0);
    s->StoreInteger(9);
    s->StoreFloat(9);
    EXPECT_TRUE(s->IsNull());

    EXPECT_EQ(i->AsInteger(), 7);
    EXPECT_EQ(i->FetchInteger(), 7);
    EXPECT_EQ(i->FetchInt64(), 0);
    // The converting getter gives 7 from the same field for which the direct read of a foreign
    // kind has just given 0.
    EXPECT_EQ(i->AsFloat(), 7);
    EXPECT_EQ(l->AsInt64(), std::int64_t(1) << 40);
    EXPECT_EQ(l->FetchInt64(), std::int64_t(1) << 40);
    EXPECT_EQ(l->FetchInteger(), 0);
    // 2 to the 40th power is represented exactly in a double, so comparing for equality is sound
    // here.
    EXPECT_EQ(l->AsFloat(), 1099511627776.0);
    EXPECT_EQ(f->AsFloat(), 2.5);
    EXPECT_EQ(f->AsDateTime(), 2.5);
    EXPECT_EQ(f->FetchFloat(), 2.5);
    EXPECT_EQ(f->FetchDateTime(), 0);
    EXPECT_EQ(d->AsDateTime(), 38777.5);
    EXPECT_EQ(d->AsFloat(), 38777.5);
    EXPECT_EQ(d->FetchDateTime(), 38777.5);
    EXPECT_EQ(d->FetchFloat(), 0);
    EXPECT_EQ(c->AsCurrency().raw(), 12345);
    EXPECT_EQ(c->FetchCurrency().raw(), 12345);
    EXPECT_EQ(c->AsFloat(), 1.2345);
    EXPECT_TRUE(b->AsBoolean());
    EXPECT_TRUE(b->FetchBoolean());
    EXPECT_EQ(b->AsInteger(), 1);

    // A null value reads as zero; a new record's slots are null and the
    // first record keeps its values.
    i->SetNull(true);
    EXPECT_EQ(i->AsInteger(), 0);
    table.Append();
    for (TCustomVirtualField* field : all)
        EXPECT_TRUE(field->IsNull()) << field->FieldName().toStdString();
    EXPECT_EQ(l->AsInt64(), 0);
    table.First();
    EXPECT_EQ(l->AsInt64(), std::int64_t(1) << 40);
    EXPECT_EQ(c->AsCurrency().raw(), 12345);

    // Nothing visible: the getters give zero without reading storage.
    table.SetOnFilterRecord([](TVirtualTable&, bool& accept) { accept = false; });
    table.SetFiltered(true);
    EXPECT_EQ(l->AsInt64(), 0);
    EXPECT_EQ(d->AsDateTime(), 0);
    EXPECT_FALSE(b->AsBoolean());

    // Auto-numbered 64-bit fields number the records they append.
    TVirtualTable numbered;
    TCustomVirtualField* n = numbered.Fields().AddField("N", vftInt64, -1, vfoAutoNumber);
    numbered.Append();
    EXPECT_EQ(n->AsInt64(), 1);
    // The 64-bit field numbers as the integer one does: the largest value, 41, is followed by 42.
    n->SetAsInt64(41);
    numbered.Append();
    EXPECT_EQ(n->AsInt64(), 42);
    EXPECT_FALSE(n->IsNull());
}

TEST(VirtualTable, EmptyTableAndCursorEdges)
{
    TVirtualTable table;
    // Records cannot be added before the table has a field.
    EXPECT_EQ(errorOf([&] { table.Append(); }), "FieldCount=0!");
    EXPECT_EQ(errorOf([&] { table.Insert(0); }), "FieldCount=0!");
    table.Fields().AddField("ID", vftInteger);
    EXPECT_EQ(errorOf([&] { table.Delete(); }), "RecordCount=0!");
    // An empty table is at its beginning and its end at once and still reports record number 1, so
    // RecNo alone does not tell that a record exists.
    table.First();
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(walk(table), std::vector<int>{});

    fillIds(table, {10, 20, 30});
    EXPECT_EQ(walk(table), (std::vector<int>{10, 20, 30}));
    table.Last();
    // Deleting the last record steps back to the new last one and reports Eof at the same time,
    // which ends a loop that deletes while it walks.
    table.Delete();
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 20);
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(walk(table), (std::vector<int>{10, 20}));

    // Bookmark slots run from 0 to 7; both saving and restoring refuse a number beyond that.
    EXPECT_EQ(errorOf([&] { table.SaveBookmark(8); }), "Illegal bookmark index!");
    EXPECT_EQ(errorOf([&] { table.RestoreBookmark(200); }), "Illegal bookmark index!");
    table.Last();
    // Slot 3 was never saved, so restoring it leaves the cursor where it is.
    table.RestoreBookmark(3);
    EXPECT_EQ(table.RecNo(), 2);
    // Record number 0 is taken as 1. With two records, 5 lies too far beyond the end and is
    // ignored.
    table.SetRecNo(0);
    EXPECT_EQ(table.RecNo(), 1);
    table.SetRecNo(5);
    EXPECT_EQ(table.RecNo(), 1);

    fillIds(table, {30, 40});
    table.SetRecNo(2);
    // True as the second argument keeps the cursor in place: 4 records become 9 and record number
    // 2 remains current.
    table.AppendRecords(5, true);
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_EQ(table.RecordCount(), 9);
    table.EmptyTable();
    EXPECT_EQ(table.RecordCount(), 0);
    fillIds(table, {1});
    table.Delete();
    EXPECT_EQ(table.PhysicalRecordCount(), 0);
    EXPECT_TRUE(table.Eof());
}

TEST(VirtualTable, DeleteInsideALoopAndOnFilteredTables)
{
    TVirtualTable table;
    fillIds(table, {1, 2, 3, 4, 5, 6, 7});
    // Delete the even ones while walking.
    table.First();
    // Delete already brings the next record under the cursor, so Next is called only when nothing
    // was deleted. Calling both would skip a record.
    while (!table.Eof()) {
        if (table.FieldByName("ID")->AsInteger() % 2 == 0)
            table.Delete();
        else
            table.Next();
    }
    EXPECT_EQ(walk(table), (std::vector<int>{1, 3, 5, 7}));

    // On a filtered table the cursor goes to the visible neighbour.
    TCustomVirtualField* id = table.FieldByName("ID");
    table.SetOnFilterRecord([&](TVirtualTable&, bool& accept) { accept = id->AsInteger() != 5; });
    table.SetFiltered(true);
    EXPECT_EQ(walk(table), (std::vector<int>{1, 3, 7}));
    table.First();
    table.Next(); // 3
    // The record physically behind 3 is 5, but it is hidden, so the cursor goes on to 7. Deleting
    // 7 leaves nothing visible behind it, and the cursor falls back to 1 with Eof set.
    table.Delete();
    EXPECT_EQ(id->AsInteger(), 7);
    EXPECT_EQ(table.RecordCount(), 2);
    table.Delete();
    EXPECT_EQ(id->AsInteger(), 1);
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecordCount(), 1);
    // The hidden 5 is still stored, next to the visible 1.
    EXPECT_EQ(table.PhysicalRecordCount(), 2);

    // Filtered without a filter shows every record.
    TVirtualTable plain;
    fillIds(plain, {1, 2});
    plain.SetFiltered(true);
    EXPECT_EQ(plain.RecordCount(), 2);
    EXPECT_EQ(walk(plain), (std::vector<int>{1, 2}));
}

TEST(VirtualTable, UpdatesFilterOnceAtTheEnd)
{
    TVirtualTable table;
    fillIds(table, {1, 2, 3});
    int calls = 0;
    TCustomVirtualField* id = table.FieldByName("ID");
    table.SetOnFilterRecord([&](TVirtualTable&, bool& accept) {
        ++calls;
        accept = id->AsInteger() % 2 == 1;
    });
    table.SetFiltered(true);
    // Switching the filter on calls the handler once for each of the three records.
    EXPECT_EQ(calls, 3);
    table.BeginUpdate();
    for (int v = 4; v <= 6; ++v) {
        table.Append();
        id->SetAsInteger(v);
    }
    EXPECT_EQ(calls, 3);
    table.EndUpdate();
    // The appends and stores inside the update did not call the handler. EndUpdate then runs it
    // over all six records, and 3 + 6 = 9.
    EXPECT_EQ(calls, 9);
    EXPECT_EQ(walk(table), (std::vector<int>{1, 3, 5}));
}

TEST(VirtualTable, SortedTablesKeepTheirOrderWhileEditing)
{
    TVirtualTable table;
    fillIds(table, {30, 10, 20});
    ASSERT_TRUE(table.AddSortKey("id"));
    table.ApplySort();
    EXPECT_EQ(walk(table), (std::vector<int>{10, 20, 30}));
    table.First();
    table.Next(); // 20
    // CurrentIndex is the physical index, here 2 for the record holding 20. The new record takes
    // that index and also stands just before 20 in the sorted order.
    table.Insert(table.CurrentIndex());
    table.FieldByName("ID")->SetAsInteger(25);
    // Until Post the new record stands where it was inserted.
    EXPECT_EQ(walk(table), (std::vector<int>{10, 25, 20, 30}));
    table.Post();
    EXPECT_EQ(walk(table), (std::vector<int>{10, 20, 25, 30}));
    table.Append();
    table.FieldByName("ID")->SetAsInteger(5);
    EXPECT_EQ(walk(table), (std::vector<int>{10, 20, 25, 30, 5}));
    table.Post();
    table.First();
    table.Next(); // 10
    // The cursor moves along the sorted order, not the physical one, so it goes from 10 to 20.
    table.Delete();
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 20);
    EXPECT_EQ(walk(table), (std::vector<int>{5, 20, 25, 30}));
    table.ClearSort();
    EXPECT_FALSE(table.Sorted());
}

TEST(VirtualTable, IterateRecordsRestoresTheCursor)
{
    TVirtualTable table;
    fillIds(table, {1, 2, 3});
    table.First();
    table.Next();
    std::vector<int> seen;
    table.IterateRecords([&](TVirtualTable& t, int maxIterate, int value, bool& stop) {
        EXPECT_EQ(maxIterate, 3);
        // Combines the ID and the running number, which starts at 1: 11 is the first record and 22
        // the second. Setting stop on the second keeps the third from being visited.
        seen.push_back(t.FieldByName("ID")->AsInteger() * 10 + value);
        stop = value == 2;
    });
    EXPECT_EQ(seen, (std::vector<int>{11, 22}));
    EXPECT_EQ(table.RecNo(), 2);
    // The cursor must return to record 2 even when the callback raises and the exception leaves
    // the loop.
    EXPECT_THROW(table.IterateRecords([](TVirtualTable&, int, int, bool&) { throw platform::EAbort("x"); }),
                 platform::EAbort);
    EXPECT_EQ(table.RecNo(), 2);
}

TEST(VirtualFields, DefinitionsFromDataSetsTablesAndValues)
{
    using platform::Variant;
    TMemoryDataSet data({{"KOD", TFieldType::ftInteger, 0, 0},
                         {"NEV", TFieldType::ftString, 40, 0},
                         {"OSSZEG", TFieldType::ftBCD, 0, 2},
                         {"NAP", TFieldType::ftDate, 0, 0},
                         {"KEP", TFieldType::ftBlob, 0, 0},
                         {"MEGJ", TFieldType::ftMemo, 0, 0},
                         {"NAGY", TFieldType::ftLargeint, 0, 0},
                         {"ISMERETLEN", TFieldType::ftUnknown, 0, 0}});
    data.SetDisplayFormat(0, "0000");
    data.AppendRow({Variant(1), Variant("Első"), Variant("12.345"), Variant::FromDate(38777),
                    Variant::FromBytes("\x01\x02"), Variant("m"), Variant::FromInt64(1LL << 40)});
    // A row may give fewer values than there are fields; those left out are null.
    data.AppendRow({Variant(2)});

    TVirtualTable table;
    fillIds(table, {9});
    // Defining the fields anew discards the earlier ID field together with its record. Seven of
    // the eight columns become fields, since the one of unknown type is skipped.
    table.Fields().CreateFromDataSet(&data, false, 0);
    EXPECT_EQ(table.PhysicalRecordCount(), 0);
    ASSERT_EQ(table.Fields().Count(), 7);
    const std::uint8_t types[] = {vftInteger, vftString, vftCurrency, vftDateTime,
                                  vftBlob,    vftMemo,   vftInt64};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(table.Fields().Items(i)->FieldType(), types[i]) << i;
    EXPECT_EQ(table.FieldByName("NEV")->Size(), 40);
    EXPECT_EQ(table.FieldByName("KOD")->DisplayFormat(), "0000");
    EXPECT_EQ(table.FieldByName("OSSZEG")->DisplayFormat(), ""); // the dataset's own (empty) format

    // With these arguments the date column becomes a float field and the string field takes the
    // default size of 255 instead of the dataset's 40.
    table.Fields().CreateFromDataSet(&data, true, -1);
    EXPECT_EQ(table.FieldByName("NAP")->FieldType(), vftFloat);
    EXPECT_EQ(table.FieldByName("NEV")->Size(), 255);

    // The dataset interface itself: exact NUMERIC values and blob bytes.
    data.First();
    const TDataSetField* amount = data.FieldByName("osszeg");
    EXPECT_EQ(amount->AsScaledInt64(), 1234); // 12.345 at scale 2, half to even
    // 12.34 is 123400 ten-thousandths: the digit lost to the column's scale does not come back in
    // the currency value.
    EXPECT_EQ(amount->AsCurrency().raw(), 123400);
    EXPECT_EQ(data.FieldByName("KEP")->AsBytes(), QByteArray("\x01\x02"));
    data.Next();
    EXPECT_TRUE(data.FieldByName("NEV")->IsNull());
    // The dataset raises for an unknown name, whereas a table's FieldByName returns null.
    EXPECT_THROW(data.FieldByName("NINCS"), platform::EDatabaseError);

    auto* blob = table.FieldByName("KEP");
    table.Append();
    // The dataset was moved to its second row above, where KEP is null, so it has to go back
    // before the blob is read.
    data.First();
    blob->LoadFromBlobField(data.FieldByName("KEP"));
    EXPECT_EQ(blob->AsBlob(), QByteArray("\x01\x02"));

    TVirtualTable copy;
    copy.Fields().CreateFromTable(&table);
    EXPECT_EQ(copy.Fields().Count(), 7);
    EXPECT_TRUE(copy.Fields().Items(1)->SameDefinition(*table.Fields().Items(1)));

    TTalvexVariants values;
    values.SetAsFloat("D", 1.5);
    values.SetAsVariant("W", Variant::FromWord(1));
    values.SetAsVariant("N", Variant::Null());
    values.SetAsBlob("X", "ab");
    TVirtualTable fromValues;
    fromValues.Fields().CreateFromVariants(&values);
    // Four values give three fields, because the blob value gets none. A word becomes an integer
    // field and a null, which has no type to go by, a string field.
    ASSERT_EQ(fromValues.Fields().Count(), 3);
    EXPECT_EQ(fromValues.FieldByName("D")->FieldType(), vftFloat);
    EXPECT_EQ(fromValues.FieldByName("W")->FieldType(), vftInteger);
    EXPECT_EQ(fromValues.FieldByName("N")->FieldType(), vftString);

    const std::vector<TFieldDef> defs = data.FieldDefs();
    TVirtualTable fromDefs;
    fromDefs.Fields().CreateFromFieldDefs(&defs, 12);
    // The size passed in replaces the 40 of the definition. KOD shows the default integer format,
    // as the "0000" set on the dataset's field does not come with the definitions.
    EXPECT_EQ(fromDefs.FieldByName("NEV")->Size(), 12);
    EXPECT_EQ(fromDefs.FieldByName("KOD")->DisplayFormat(), "#,###,###,##0");
}

// Random edits, filters and sorts against a plain model of the same table.
TEST(VirtualTable, MatchesANaiveModelUnderRandomEdits)
{
    // Keeps ids, values and hidden flags in parallel vectors indexed by physical position, and
    // works out sequence and record number afresh at each call. The cursor, the marks and the
    // entries of order are physical indexes too, so each insertion or deletion has to shift all of
    // them.
    struct Model
    {
        std::vector<int> ids, values;
        // The verdicts of the last filter run. An edit changes values but not these flags, just as
        // the table leaves an edited record visible or hidden until it filters again.
        std::vector<bool> hidden;
        std::vector<int> order; // physical indexes when sorted
        bool filtered = false, sorted = false;
        int cursor = 0;
        // -1 stands for a slot that was never saved or whose record was deleted. The zeros set
        // here would mean record 0, so the marks are filled with -1 before use.
        std::array<int, 8> marks{};

        int n() const { return static_cast<int>(ids.size()); }
        // Shared by the model and the table's filter handler, so both hide the multiples of 3.
        static bool accepts(int value) { return value % 3 != 0; }
        std::vector<int> sequence() const
        {
            // Returned as it stands and not sorted again: records inserted or edited since the
            // last sort keep their place.
            if (sorted) return order;
            std::vector<int> s(n());
            for (int i = 0; i < n(); ++i)
                s[i] = i;
            return s;
        }
        bool visible(int i) const { return !filtered || !hidden[i]; }
        std::vector<int> visibleSequence() const
        {
            std::vector<int> out;
            for (int i : sequence())
                if (visible(i)) out.push_back(i);
            return out;
        }
        void applyFilter()
        {
            for (int i = 0; i < n(); ++i)
                hidden[i] = filtered && !accepts(values[i]);
        }
        void applySort()
        {
            if (!sorted) return;
            order.resize(n());
            for (int i = 0; i < n(); ++i)
                order[i] = i;
            // The stable sort leaves equal values in physical order, which the table has to match.
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[a] < values[b]; });
            first();
        }
        void first()
        {
            const auto v = visibleSequence();
            cursor = v.empty() ? 0 : v.front();
        }
        int position(int physical) const
        {
            const auto s = sequence();
            return static_cast<int>(std::find(s.begin(), s.end(), physical) - s.begin());
        }
        // One more than the number of visible records ahead of the cursor. This also gives a
        // number for a cursor on a hidden record, and 1 for an empty table.
        int recNo() const
        {
            int count = 0;
            const auto s = sequence();
            for (int p = 0; p < position(cursor) && p < n(); ++p)
                count += visible(s[p]) ? 1 : 0;
            return count + 1;
        }
    };

    // Fixed seeds make a failure repeatable with the same standard library; the way
    // uniform_int_distribution maps its numbers may differ in another one.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::mt19937 rng(seed);
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        TVirtualTable table;
        TCustomVirtualField* idField = table.Fields().AddField("ID", vftInteger);
        TCustomVirtualField* vField = table.Fields().AddField("V", vftInteger);
        table.SetOnFilterRecord(
            [&](TVirtualTable&, bool& accept) { accept = Model::accepts(vField->AsInteger()); });
        Model m;
        m.marks.fill(-1);
        int nextId = 1;

        for (int step = 0; step < 1500; ++step) {
            // op acts as a percentage: 0 to 24 appends, a quarter of the steps, while 71 to 73
            // toggles the sort. Insertions and deletions come up often enough to keep shifting
            // indexes.
            const int op = pick(0, 99);
            std::string what;
            if (op < 25) {
                what = "append";
                const int v = pick(0, 50);
                table.Append();
                table.BeginUpdate(); // set the values without re-filtering yet
                idField->SetAsInteger(nextId);
                vField->SetAsInteger(v);
                table.EndUpdate();
                m.ids.push_back(nextId++);
                m.values.push_back(v);
                m.hidden.push_back(false);
                // In an unsorted table the cursor stays on the new record even if the filter run
                // that follows hides it.
                m.cursor = m.n() - 1;
                m.applyFilter();
                if (m.sorted) m.applySort();
                if (m.sorted) // EndUpdate sorted; the table is on its first record now
                    m.first();
            } else if (op < 40) {
                what = "insert";
                // Goes one beyond the permitted range on either side: -1 must act as 0 and n + 1
                // as n.
                const int at = pick(-1, m.n() + 1);
                const int idx = std::clamp(at, 0, m.n());
                const int v = pick(0, 50);
                table.Insert(at);
                idField->SetAsInteger(nextId);
                vField->SetAsInteger(v);
                int orderPosition = m.n();
                // The new record takes the place in the sorted order of the record now at idx, so
                // that place must be looked up before the indexes shift. Inserted at the physical
                // end, it goes last.
                if (m.sorted && idx < m.n()) orderPosition = m.position(idx);
                m.ids.insert(m.ids.begin() + idx, nextId++);
                m.values.insert(m.values.begin() + idx, v);
                // A new record is visible until the next filter run, even when its value is a
                // multiple of 3.
                m.hidden.insert(m.hidden.begin() + idx, false);
                if (m.sorted) {
                    // Entries from idx upwards move up by one before idx itself is added;
                    // otherwise two entries would name the same record.
                    for (int& e : m.order)
                        if (e >= idx) ++e;
                    m.order.insert(m.order.begin() + orderPosition, idx);
                }
                for (int& mark : m.marks)
                    if (mark >= idx) ++mark;
                m.cursor = idx;
            } else if (op < 55) {
                what = "delete";
                if (m.n() == 0) continue;
                const auto vis = m.visibleSequence();
                const int pos = m.position(m.cursor);
                // The neighbours have to be found before anything is erased, because the cursor's
                // place in the order vanishes with its record. The next visible record is
                // preferred, then the prior one.
                int next = -1, prior = -1;
                const auto s = m.sequence();
                for (int p = pos + 1; p < m.n() && next < 0; ++p)
                    if (m.visible(s[p])) next = s[p];
                for (int p = pos - 1; p >= 0 && prior < 0; --p)
                    if (m.visible(s[p])) prior = s[p];
                table.Delete();
                const int gone = m.cursor;
                m.ids.erase(m.ids.begin() + gone);
                m.values.erase(m.values.begin() + gone);
                m.hidden.erase(m.hidden.begin() + gone);
                if (m.sorted) {
                    m.order.erase(std::find(m.order.begin(), m.order.end(), gone));
                    for (int& e : m.order)
                        if (e > gone) --e;
                }
                // A mark on the deleted record is cleared, and marks behind it move down with
                // their records.
                for (int& mark : m.marks)
                    mark = mark == gone ? -1 : (mark > gone ? mark - 1 : mark);
                // next and prior still hold indexes from before the removal. Deleting 3 with 5 as
                // the next record, for example, puts the cursor on 4.
                const auto shift = [gone](int i) { return i > gone ? i - 1 : i; };
                m.cursor = next >= 0 ? shift(next) : (prior >= 0 ? shift(prior) : 0);
            } else if (op < 62) {
                what = "edit";
                if (m.n() == 0) continue;
                const int v = pick(0, 50);
                vField->SetAsInteger(v);
                // Neither the flag nor the place in the order is updated here; that waits for a
                // post or another operation that filters and sorts.
                m.values[m.cursor] = v;
            } else if (op < 67) {
                what = "post";
                table.Post();
                if (m.n() > 0) {
                    // Filtering comes before sorting, because the sort ends by choosing the first
                    // visible record and needs current flags for that.
                    m.applyFilter();
                    m.applySort();
                }
            } else if (op < 71) {
                what = "filter";
                m.filtered = !m.filtered;
                table.SetFiltered(m.filtered);
                m.applyFilter();
                m.first();
            } else if (op < 74) {
                what = "sort";
                if (m.sorted) {
                    table.ClearSort();
                    // Dropping the sort leaves the cursor on its record, while applying one moves
                    // it to the first visible record.
                    m.sorted = false;
                    m.order.clear();
                } else {
                    table.AddSortKey("V");
                    table.ApplySort();
                    m.sorted = true;
                    m.applySort();
                }
            } else if (op < 80) {
                what = "next";
                table.Next();
                // On the last visible record Next changes nothing. With nothing visible the cursor
                // falls back to index 0.
                const auto vis = m.visibleSequence();
                if (vis.empty()) {
                    m.first();
                } else {
                    const auto s = m.sequence();
                    for (int p = m.position(m.cursor) + 1; p < m.n(); ++p)
                        if (m.visible(s[p])) {
                            m.cursor = s[p];
                            break;
                        }
                }
            } else if (op < 85) {
                what = "prior";
                table.Prior();
                const auto vis = m.visibleSequence();
                if (vis.empty()) {
                    m.first();
                } else {
                    const auto s = m.sequence();
                    for (int p = std::min(m.position(m.cursor), m.n()) - 1; p >= 0; --p)
                        if (m.visible(s[p])) {
                            m.cursor = s[p];
                            break;
                        }
                }
            } else if (op < 88) {
                what = "first/last";
                const auto vis = m.visibleSequence();
                if (pick(0, 1)) {
                    table.First();
                    m.first();
                } else {
                    table.Last();
                    if (!vis.empty()) m.cursor = vis.back();
                }
            } else if (op < 92) {
                what = "recno";
                // The range covers 0 and up to two numbers past the last visible record.
                const int r = pick(0, static_cast<int>(m.visibleSequence().size()) + 2);
                table.SetRecNo(r);
                int target = r == 0 ? 1 : r;
                // A number past the end is lowered by one. With three visible records, 4 therefore
                // lands on the third, while 5 becomes 4, which is still too far, and the cursor
                // stays.
                if (target > static_cast<int>(m.visibleSequence().size())) --target;
                const auto vis = m.visibleSequence();
                if (target >= 1 && target <= static_cast<int>(vis.size())) m.cursor = vis[target - 1];
            } else if (op < 96) {
                what = "bookmark";
                const int slot = pick(0, 7);
                if (pick(0, 1)) {
                    table.SaveBookmark(static_cast<std::uint8_t>(slot));
                    m.marks[slot] = m.cursor;
                } else {
                    table.RestoreBookmark(static_cast<std::uint8_t>(slot));
                    // The record need not be visible: restoring can put the cursor on one that the
                    // filter has since hidden.
                    if (m.marks[slot] >= 0 && m.marks[slot] < m.n()) m.cursor = m.marks[slot];
                }
            } else {
                what = "walk";
                std::vector<int> expected;
                for (int i : m.visibleSequence())
                    expected.push_back(m.ids[i]);
                EXPECT_EQ(walk(table), expected) << "seed " << seed << " step " << step;
                if (!expected.empty())
                    m.cursor = m.visibleSequence().back();
                else
                    m.first();
            }

            // Compare everything the cursor shows.
            const auto vis = m.visibleSequence();
            ASSERT_EQ(table.PhysicalRecordCount(), m.n())
                << "seed " << seed << " step " << step << " " << what;
            ASSERT_EQ(table.RecordCount(), static_cast<int>(vis.size()))
                << "seed " << seed << " step " << step << " " << what;
            // GetBookmark returns the cursor's physical index, which is what the model keeps.
            // Record numbers alone would not reveal a cursor on the wrong hidden record.
            ASSERT_EQ(table.GetBookmark(), m.cursor) << "seed " << seed << " step " << step << " " << what;
            ASSERT_EQ(table.RecNo(), m.recNo()) << "seed " << seed << " step " << step << " " << what;
            // With nothing visible the getters give 0 whatever is stored, so there is no value to
            // compare.
            if (!vis.empty()) {
                ASSERT_EQ(idField->AsInteger(), m.ids[m.cursor])
                    << "seed " << seed << " step " << step << " " << what;
            }
            std::vector<int> expected, actual;
            for (int i : vis)
                expected.push_back(m.ids[i]);
            table.IterateRecords(
                [&](TVirtualTable&, int, int, bool&) { actual.push_back(idField->AsInteger()); });
            ASSERT_EQ(actual, expected) << "seed " << seed << " step " << step << " " << what;
            // Iterating must not move the cursor; otherwise this comparison would itself disturb
            // the steps that follow.
            ASSERT_EQ(table.GetBookmark(), m.cursor);
        }
    }
}

// Physically the records are 5, 1, 4, 2, 3 with 4 hidden, so flags, sorted order and visible count
// all have to be adjusted as records are removed, without filtering or sorting again.
TEST(VirtualTable, DeleteRecordOnlyKeepsFlagsOrderAndCounts)
{
    TVirtualTable table;
    fillIds(table, {5, 1, 4, 2, 3});
    TCustomVirtualField* id = table.FieldByName("ID");
    table.SetOnFilterRecord([&](TVirtualTable&, bool& accept) { accept = id->AsInteger() != 4; });
    table.SetFiltered(true);
    table.AddSortKey("ID");
    table.ApplySort();
    EXPECT_EQ(walk(table), (std::vector<int>{1, 2, 3, 5}));
    table.First();
    table.Next(); // 2, physical index 3
    table.DeleteRecordOnly();
    EXPECT_EQ(table.PhysicalRecordCount(), 4);
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(walk(table), (std::vector<int>{1, 3, 5}));
    // The hidden record stays hidden after the records behind it moved down.
    table.Fields().AddField("X", vftBoolean);
    table.SetRecNo(3);
    // The third visible record in sorted order is 5, at physical index 0. Removing it moves the
    // hidden 4 from index 2 to 1, and its flag has to move along or 3 would be hidden in its
    // place.
    EXPECT_EQ(id->AsInteger(), 5);
    table.DeleteRecordOnly();
    EXPECT_EQ(walk(table), (std::vector<int>{1, 3}));
    EXPECT_EQ(table.RecordCount(), 2);

    TVirtualTable none;
    fillIds(none, {1});
    none.SetOnFilterRecord([](TVirtualTable&, bool& accept) { accept = false; });
    none.SetFiltered(true);
    none.DeleteRecordOnly(); // nothing visible: nothing removed
    EXPECT_EQ(none.PhysicalRecordCount(), 1);
}
