/*
 * Pins down the stream format of named values and nested blocks, and the rules for duplicate
 * names, missing names and typed reads. The tests write into a QBuffer, compare raw bytes at fixed
 * offsets and load them into another container. A value record is an 80-byte header followed by
 * its payload. A block is a 792-byte header followed by its values and then its child blocks, with
 * absolute stream positions marking where its content starts and ends. Value setters return the
 * value they set, so a test can set and read it in one expression.
 */
#include "library/UsefulTypesUnitVariants.h"
#include "platform/Exceptions.h"

#include <QBuffer>
#include <QDate>
#include <gtest/gtest.h>

#include <cstring>

using namespace library;
using platform::Variant;

namespace
{

// Reads a little-endian number whatever the host's byte order, taking the highest byte first and
// shifting it up: 18 03 00 00 gives 0x318, which is 792. The cast keeps bytes above 127 from being
// sign-extended over the upper bits. Four bytes must be there from offset on.
std::uint32_t u32At(const QByteArray& b, int offset)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[offset + i]);
    return v;
}

QByteArray saveValues(const TTalvexVariants& values)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    values.SaveToStream(buffer);
    return buffer.data();
}

// Block headers hold absolute stream positions. Writing starts at 0 in a new buffer, so these
// positions are also offsets into the returned array.
QByteArray saveBlocks(const TTalvexBlockedVariants& blocks)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    blocks.SaveToStream(buffer);
    return buffer.data();
}

// Counts days from 30 December 1899, the zero day of these date values. 31 December 2006 gives
// 39082, and the time of day is added as a fraction, so noon is + 0.5.
double dateOf(int y, int m, int d)
{
    return static_cast<double>(QDate(y, m, d).toJulianDay() - QDate(1899, 12, 30).toJulianDay());
}

} // namespace

TEST(TalvexVariants, ValueStreamRecordsAreLaidOutByteForByte)
{
    TTalvexVariants values;
    values.SetAsInteger("A", 1);
    values.SetAsString("B", "xy");
    values.SetAsVariant("C", Variant::Null());
    const QByteArray bytes = saveValues(values);
    // Each record has an 80-byte header; the payload is 4 bytes for the integer, 2 for "xy" and
    // none for the null. The records therefore start at 0, 84 and 166.
    ASSERT_EQ(bytes.size(), 84 + 82 + 80);

    struct Expected
    {
        int offset;
        std::uint32_t length, type, index;
        const char* name;
    };
    const Expected records[] = {{0, 4, 3, 0, "A"}, {84, 2, 256, 1, "B"}, {166, 0, 1, 2, "C"}};
    for (const Expected& r : records) {
        EXPECT_EQ(u32At(bytes, r.offset), 0x451FC6B1u);
        EXPECT_EQ(u32At(bytes, r.offset + 4), r.length);
        EXPECT_EQ(u32At(bytes, r.offset + 8), r.type);
        EXPECT_EQ(u32At(bytes, r.offset + 12), r.index);
        // The name is a length byte followed by the characters, padded with zeros up to the
        // payload at offset 80. That leaves room for 63 characters.
        EXPECT_EQ(bytes[r.offset + 16], 1);
        EXPECT_EQ(bytes[r.offset + 17], r.name[0]);
        EXPECT_EQ(bytes.mid(r.offset + 18, 62), QByteArray(62, '\0'));
    }
    EXPECT_EQ(u32At(bytes, 80), 1u);
    EXPECT_EQ(bytes.mid(164, 2), QByteArray("xy"));

    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    TTalvexVariants back;
    back.LoadFromStream(in);
    // The null record is written but not added on loading, so three values come back as two.
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetByName("A")->GetVarType(), platform::varInteger);
    EXPECT_EQ(back.GetByName("A")->GetAsInteger(), 1);
    EXPECT_EQ(back.GetByName("b")->GetAsString(), "xy");
    EXPECT_FALSE(back.Exists("C"));
}

TEST(TalvexVariants, EveryKindSurvivesARoundTrip)
{
    TTalvexVariants values;
    values.SetAsInt64("Big", std::int64_t(1) << 40);
    values.SetAsFloat("F", -2.75);
    // Currency is an integer count of ten-thousandths, so this is -12345.6789.
    values.SetAsCurrency("Cur", -123456789);
    values.SetAsDateTime("D", dateOf(2006, 12, 31) + 0.5);
    values.SetAsBoolean("T", true);
    values.SetAsString(QString::fromUtf8("Név"), QString::fromUtf8("árvíztűrő"));
    // The stream brings a word back as varInteger. 65535 is the largest word and must not turn
    // into -1.
    values.SetAsVariant("W", Variant::FromWord(65535));
    // The explicit length is needed because the data starts with a zero byte, which would
    // otherwise end the literal.
    values.SetAsBlob("Blob", QByteArray("\0\1\2\xff", 4));
    QBuffer buffer;
    buffer.setData(saveValues(values));
    buffer.open(QIODevice::ReadOnly);
    TTalvexVariants back;
    back.LoadFromStream(buffer);
    ASSERT_EQ(back.Count(), 8);
    EXPECT_EQ(back.GetByName("Big")->GetVarType(), platform::varInt64);
    EXPECT_EQ(back.GetByName("Big")->GetAsInt64(), std::int64_t(1) << 40);
    EXPECT_EQ(back.GetByName("F")->GetAsFloat(), -2.75);
    EXPECT_EQ(back.GetByName("Cur")->GetAsCurrency(), -123456789);
    EXPECT_EQ(back.GetByName("D")->GetAsDateTime(), dateOf(2006, 12, 31) + 0.5);
    EXPECT_EQ(back.GetByName("D")->GetVarType(), platform::varDate);
    EXPECT_TRUE(back.GetByName("T")->GetAsBoolean());
    // Lookup ignores case for accented letters too.
    EXPECT_EQ(back.GetByName(QString::fromUtf8("NÉV"))->GetAsString(), QString::fromUtf8("árvíztűrő"));
    EXPECT_EQ(back.GetByName("W")->GetVarType(), platform::varInteger);
    EXPECT_EQ(back.GetByName("W")->GetAsInteger(), 65535);
    EXPECT_EQ(back.GetByName("Blob")->GetAsBlob(), QByteArray("\0\1\2\xff", 4));
    EXPECT_EQ(back.GetByName("Blob")->BlobSize(), 4);
}

TEST(TalvexVariants, DamagedValueStreams)
{
    TTalvexVariants values;
    values.SetAsString("S", "hello");
    QByteArray bytes = saveValues(values);
    // Stops quietly at data that is not a value record and leaves it unread.
    QBuffer tail;
    tail.setData(bytes + QByteArray(100, 'x'));
    tail.open(QIODevice::ReadOnly);
    TTalvexVariants back;
    back.LoadFromStream(tail);
    EXPECT_EQ(back.Count(), 1);
    // The position must be the end of the last good record, so that the caller can go on reading
    // whatever follows in the same stream.
    EXPECT_EQ(tail.pos(), bytes.size());
    // A payload that runs past the end raises and keeps what was read before.
    QBuffer cut;
    // The second record's header announces 5 bytes for "hello", but only 4 are left.
    cut.setData(bytes + bytes.left(bytes.size() - 1));
    cut.open(QIODevice::ReadOnly);
    EXPECT_THROW(back.LoadFromStream(cut), platform::Exception);
    EXPECT_EQ(back.Count(), 1);
}

TEST(TalvexVariants, DuplicateRuleAndNameLimit)
{
    TTalvexVariants unique(false);
    // With duplicates off, setting an existing name changes that value in place. Its type may
    // change, but the name keeps its first spelling.
    unique.SetAsInteger("A", 1);
    unique.SetAsString("a", "x");
    ASSERT_EQ(unique.Count(), 1);
    EXPECT_EQ(unique.GetItem(0)->GetVarType(), platform::varString);
    EXPECT_EQ(unique.GetItem(0)->Name(), "A");

    TTalvexVariants dup(true);
    dup.SetAsInteger("A", 1);
    dup.SetAsString("A", "x");
    ASSERT_EQ(dup.Count(), 2);
    // With duplicates on, each set adds a value and lookup by name finds the first.
    EXPECT_EQ(dup.GetByName("A")->GetAsInteger(), 1);

    const QString longName(70, u'N');
    unique.SetAsInteger(longName, 1);
    unique.SetAsInteger(longName, 2);
    // A name is stored cut to 63 letters but looked up at its full 70, so the second set does not
    // find the first and adds another. "A" and two long names make 3, although duplicates are off.
    EXPECT_EQ(unique.Count(), 3);
    EXPECT_EQ(unique.GetName(1).size(), 63);
    // With true a part of the name is enough, again without regard to case.
    EXPECT_EQ(unique.IndexOf("nnn", true), 1);
    EXPECT_EQ(unique.IndexOf("nnn", false), -1);
}

TEST(TalvexVariants, MissingNamesGiveAnImmutableNull)
{
    TTalvexVariants values;
    values.SetAsInteger("A", 1);
    TTalvexVariant* missing = values.GetByName("nope");
    EXPECT_EQ(missing, values.NullValue());
    EXPECT_EQ(missing->GetVarType(), platform::varNull);
    EXPECT_EQ(missing->GetAsString(), "");
    EXPECT_EQ(missing->GetAsInteger(), 0);
    // All missing names share this one value, so its setters must do nothing. Otherwise the 42
    // would show up under the next missing name.
    missing->SetAsInteger(42);
    missing->SetAsString("changed");
    EXPECT_EQ(values.GetByName("other")->GetAsInteger(), 0);
    EXPECT_EQ(values.GetByName("other")->GetVarType(), platform::varNull);
    EXPECT_EQ(values.Count(), 1);
    EXPECT_THROW(values.GetItem(1), platform::EAbort);
    // Written out instead of using EXPECT_THROW because the message has to be checked too. FAIL()
    // is reached only if Delete returns.
    try {
        values.Delete(-1);
        FAIL();
    } catch (const platform::EAbort& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Az adat indexelése nem megfelelő!"));
    }
}

TEST(TalvexVariants, TypedGettersParseText)
{
    TTalvexVariants v;
    struct CurrencyCase
    {
        const char* text;
        std::int64_t scaled;
    };
    // Comma and point both mark decimals, and blanks around the number are ignored. -0.00005 is
    // half of the smallest unit and rounds to 0.
    for (const CurrencyCase& c :
         {CurrencyCase{"12,5", 125000}, CurrencyCase{"12.5", 125000}, CurrencyCase{" 7 ", 70000},
          CurrencyCase{"", 0}, CurrencyCase{"-0.00005", 0}})
        EXPECT_EQ(v.SetAsString("C", c.text)->GetAsCurrency(), c.scaled) << c.text;
    // Text that is not a number throws when read as currency, but gives 0 when read as a float
    // below.
    EXPECT_THROW(v.SetAsString("C", "abc")->GetAsCurrency(), platform::EConvertError);
    // 1.23456 is 12345.6 ten-thousandths, which is rounded up and not cut off.
    EXPECT_EQ(v.SetAsFloat("C", 1.23456)->GetAsCurrency(), 12346);

    EXPECT_EQ(v.SetAsString("F", "1.5")->GetAsFloat(), 1.5);
    EXPECT_EQ(v.SetAsString("F", "1,5")->GetAsFloat(), 1.5);
    EXPECT_EQ(v.SetAsString("F", "junk")->GetAsFloat(), 0);
    // True counts as -1 in number reads, not as 1.
    EXPECT_EQ(v.SetAsBoolean("F", true)->GetAsFloat(), -1);

    const double moment = dateOf(2006, 12, 31) + (23 * 60 + 59) / 1440.0;
    // Slashed dates have the month first and dotted ones the year. A time alone gives only the
    // fraction, so 06:00 is 0.25, and a plain number is taken as the date value itself.
    EXPECT_DOUBLE_EQ(v.SetAsString("D", "12/31/2006 23:59:00")->GetAsDateTime(), moment);
    EXPECT_DOUBLE_EQ(v.SetAsString("D", "12/31/2006")->GetAsDateTime(), dateOf(2006, 12, 31));
    EXPECT_DOUBLE_EQ(v.SetAsString("D", "06:00")->GetAsDateTime(), 0.25);
    EXPECT_DOUBLE_EQ(v.SetAsString("D", "2006. 12. 31.")->GetAsDateTime(), dateOf(2006, 12, 31));
    EXPECT_DOUBLE_EQ(v.SetAsString("D", "39082.5")->GetAsDateTime(), 39082.5);
    EXPECT_EQ(v.SetAsString("D", "")->GetAsDateTime(), 0);

    // Output uses a decimal comma, although both signs are accepted when reading.
    EXPECT_EQ(v.SetAsFloat("S", 2.5)->GetAsString(), "2,5");
    EXPECT_THROW(v.SetAsString("I", "x1")->GetAsInteger(), platform::EConvertError);
    EXPECT_EQ(v.FindOrAdd("New", platform::varCurrency)->GetVarType(), platform::varCurrency);
    // The type counts only when a value is added, and an unknown one such as 99 gives null. "S"
    // already holds a double, so asking for a boolean below leaves it alone.
    EXPECT_EQ(v.FindOrAdd("New2", 99)->GetVarType(), platform::varNull);
    EXPECT_EQ(v.FindOrAdd("S", platform::varBoolean)->GetVarType(), platform::varDouble);
}

TEST(TalvexVariants, AssignCopiesInOrderKeepingDuplicates)
{
    TTalvexVariants source(true);
    source.SetAsInteger("A", 1);
    source.SetAsInteger("A", 2);
    source.SetAsVariant("W", Variant::FromWord(7));
    source.SetAsVariant("N", Variant::Null());
    TTalvexVariants dest(false);
    dest.SetAsString("Old", "x");
    // The copy replaces what dest held. Both "A" values arrive although dest forbids duplicates,
    // so copying must not look names up and overwrite.
    source.AssignTo(dest);
    ASSERT_EQ(dest.Count(), 4);
    EXPECT_FALSE(dest.AllowDuplicates());
    EXPECT_EQ(dest.GetItem(1)->GetAsInteger(), 2);
    // Copying keeps the word type and the null, while a trip through a stream would give an
    // integer and drop the null.
    EXPECT_EQ(dest.GetItem(2)->GetVarType(), platform::varWord);
    EXPECT_EQ(dest.GetItem(3)->GetVarType(), platform::varNull);
}

TEST(TalvexBlockedVariants, BlockStreamHeaders)
{
    TTalvexBlockedVariants tree;
    TTalvexVariantsBlock* top = tree.Add("Top");
    top->Values().SetAsInteger("A", 1);
    top->Blocks().Add("Child");
    const QByteArray bytes = saveBlocks(tree);
    // List header, header of Top, the record of A and header of Child: 2460 bytes.
    ASSERT_EQ(bytes.size(), 792 + 792 + 84 + 792);
    // List header.
    EXPECT_EQ(u32At(bytes, 0), 0x451FC6B0u);
    EXPECT_EQ(u32At(bytes, 4), 1u);
    EXPECT_EQ(u32At(bytes, 8), 792u);
    EXPECT_EQ(u32At(bytes, 256), 0u);
    // Offsets 528 and 532 hold the absolute start and end of the content. The list's content
    // starts right after its own header.
    EXPECT_EQ(u32At(bytes, 528), 792u);
    EXPECT_EQ(u32At(bytes, 532), static_cast<std::uint32_t>(bytes.size()));
    // Top block header.
    const int b = 792;
    EXPECT_EQ(u32At(bytes, b), 0x451FC6B2u);
    // The content length covers values and whole child blocks: 84 + 792 = 876. Added to the start
    // at 1584, it gives the end at 2460.
    EXPECT_EQ(u32At(bytes, b + 256), 84u + 792u);
    EXPECT_EQ(u32At(bytes, b + 260), 0u);
    EXPECT_EQ(bytes.mid(b + 268, 4), QByteArray("\x03Top"));
    EXPECT_EQ(u32At(bytes, b + 524), 1u);
    EXPECT_EQ(u32At(bytes, b + 528), 1584u);
    EXPECT_EQ(u32At(bytes, b + 532), static_cast<std::uint32_t>(bytes.size()));
    // Child header after the top block's value record.
    const int c = 1584 + 84;
    EXPECT_EQ(u32At(bytes, c), 0x451FC6B2u);
    EXPECT_EQ(u32At(bytes, c + 256), 0u);
    EXPECT_EQ(u32At(bytes, c + 260), 1u);
    EXPECT_EQ(u32At(bytes, c + 524), 0u);
    // Child has no content, so its start is already the end of the stream: 1668 + 792 = 2460.
    EXPECT_EQ(u32At(bytes, c + 528), static_cast<std::uint32_t>(bytes.size()));
    for (int zeroAt : {12, 252, 264, 536, 788})
        EXPECT_EQ(u32At(bytes, b + zeroAt), 0u) << zeroAt;
}

TEST(TalvexBlockedVariants, TreesReadBackAsWritten)
{
    TTalvexBlockedVariants tree;
    TTalvexVariantsBlock* first = tree.Add("First");
    first->Values().SetAsString("K", "v");
    TTalvexVariantsBlock* a = first->Blocks().Add("A");
    a->Values().SetAsInteger("X", 5);
    a->Blocks().Add("A1")->Values().SetAsBoolean("Deep", true);
    // The later sibling has no values and is last in the stream.
    first->Blocks().Add("B");
    tree.Add("Second");

    QBuffer buffer;
    buffer.setData(saveBlocks(tree));
    buffer.open(QIODevice::ReadOnly);
    TTalvexBlockedVariants back;
    // The result counts top-level blocks only: five were written, two of them at the top.
    EXPECT_EQ(back.LoadFromStream(buffer), 2);
    ASSERT_EQ(back.Count(), 2);
    TTalvexVariantsBlock* f = back.GetByName("first");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Values().GetByName("K")->GetAsString(), "v");
    ASSERT_EQ(f->Blocks().Count(), 2);
    EXPECT_EQ(f->Blocks().GetItem(0)->Name(), "A");
    EXPECT_EQ(f->Blocks().GetItem(1)->Name(), "B");
    EXPECT_EQ(f->Blocks().GetItem(0)->Blocks().Count(), 1);
    EXPECT_TRUE(f->Blocks().GetItem(0)->Blocks().GetItem(0)->Values().GetByName("Deep")->GetAsBoolean());
    EXPECT_EQ(f->Blocks().GetItem(1)->Blocks().Count(), 0);
    EXPECT_EQ(back.GetItem(1)->Name(), "Second");
    // A missing block is a null pointer, unlike a missing value, so callers must test for it.
    EXPECT_EQ(back.GetByName("missing"), nullptr);

    // The same shape with the sibling last in the whole stream.
    TTalvexBlockedVariants lastSibling;
    TTalvexVariantsBlock* top = lastSibling.Add("Top");
    top->Blocks().Add("C1")->Values().SetAsInteger("V", 1);
    top->Blocks().Add("C2");
    TTalvexBlockedVariants copy;
    lastSibling.AssignTo(copy);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.GetItem(0)->Blocks().Count(), 2);
    // C2 must come back beside C1. Read as its child, it would make this count 1.
    EXPECT_EQ(copy.GetItem(0)->Blocks().GetItem(0)->Blocks().Count(), 0);
}

TEST(TalvexBlockedVariants, StreamWithoutListHeader)
{
    QBuffer buffer;
    buffer.setData(QByteArray(2000, 'x'));
    buffer.open(QIODevice::ReadOnly);
    // Starting away from 0 shows that a failed load returns to where it began and not to the start
    // of the stream.
    buffer.seek(10);
    TTalvexBlockedVariants tree;
    tree.Add("Gone");
    EXPECT_EQ(tree.LoadFromStream(buffer), -1);
    EXPECT_EQ(buffer.pos(), 10);
    // The old blocks are gone even though nothing was loaded.
    EXPECT_EQ(tree.Count(), 0);

    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    EXPECT_EQ(tree.LoadFromStream(empty), -1);
}

TEST(TalvexBlockedVariants, DamagedPositionsRaiseInsteadOfLooping)
{
    TTalvexBlockedVariants tree;
    tree.Add("Top")->Values().SetAsInteger("A", 1);
    QByteArray bytes = saveBlocks(tree);
    // The block's start position pointing back at its own header.
    const char back[4] = {char(0x18), char(0x03), 0, 0}; // 792
    // This replaces the correct start, 1584. Following the new one would lead to the same header
    // again and again.
    std::memcpy(bytes.data() + 792 + 528, back, 4);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TTalvexBlockedVariants out;
    EXPECT_THROW(out.LoadFromStream(buffer), platform::Exception);
}

TEST(TalvexBlockedVariants, BlockAssignCopiesTheSubtreeAndKeepsTheName)
{
    TTalvexVariantsBlock source("Src", false);
    source.Values().SetAsInteger("A", 1);
    source.Blocks().Add("Kid")->Blocks().Add("Grandkid");
    TTalvexVariantsBlock dest("Dst", false);
    dest.Blocks().Add("Old");
    // Only values and child blocks are taken over, and they replace the old ones: "Old" makes way
    // for "Kid".
    source.AssignTo(dest);
    EXPECT_EQ(dest.Name(), "Dst");
    EXPECT_EQ(dest.Values().GetByName("A")->GetAsInteger(), 1);
    ASSERT_EQ(dest.Blocks().Count(), 1);
    EXPECT_EQ(dest.Blocks().GetItem(0)->Blocks().GetItem(0)->Name(), "Grandkid");
}
