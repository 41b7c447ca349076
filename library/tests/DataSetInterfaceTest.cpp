/*
 * Checks the in-memory data set: moving through rows, bookmarks, nested control locks, and exact
 * decimal and text values. Both tests take the same three rows and reach the values through field
 * objects obtained once, which then show whichever row is current. Numbers are rounded to the
 * field's scale, and the tests compare them as scaled integers to avoid floating point.
 */
#include "library/DataSetInterface.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace library;
using platform::Variant;

namespace
{

std::unique_ptr<TMemoryDataSet> makeThreeRows()
{
    auto data = std::make_unique<TMemoryDataSet>(std::vector<TFieldDef>{{"KOD", TFieldType::ftInteger, 0, 0},
                                                                        {"ERTEK", TFieldType::ftBCD, 18, 3},
                                                                        {"MEGJ", TFieldType::ftMemo, 0, 0}});
    data->AppendRow({Variant(1), Variant("-0.0015"), Variant(QString::fromUtf8("árvíz"))});
    // The row gives two of three values; MEGJ is then null. The scaled number counts
    // ten-thousandths, so this is 12345.6789.
    data->AppendRow({Variant(2), Variant::FromCurrencyScaled(123456789)});
    data->AppendRow({Variant(3), Variant("99999999999.999")});
    return data;
}

} // namespace

TEST(MemoryDataSet, NavigationFollowsTheDataSetContract)
{
    auto owner = makeThreeRows();
    TMemoryDataSet& data = *owner;
    // The name is found regardless of case.
    TDataSetField* kod = data.FieldByName("kod");
    std::vector<int> seen;
    for (data.First(); !data.Eof(); data.Next())
        seen.push_back(kod->AsInteger());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(data.RecNo(), 3); // Next at the end does not move
    data.Prior();
    EXPECT_FALSE(data.Eof());
    EXPECT_EQ(kod->AsInteger(), 2);
    const TDataSetBookmark mark = data.GetBookmark();
    data.Last();
    EXPECT_TRUE(data.Eof());
    EXPECT_TRUE(data.GotoBookmark(mark));
    EXPECT_EQ(kod->AsInteger(), 2);
    // An unknown bookmark is refused and the current row stays where it was.
    EXPECT_FALSE(data.GotoBookmark(7));
    EXPECT_EQ(kod->AsInteger(), 2);
    data.FreeBookmark(mark);

    // The calls are counted, so two disables need two enables before the controls are live again.
    data.DisableControls();
    data.DisableControls();
    data.EnableControls();
    EXPECT_TRUE(data.ControlsDisabled());
    data.EnableControls();
    EXPECT_FALSE(data.ControlsDisabled());

    TMemoryDataSet empty({{"X", TFieldType::ftString, 10, 0}});
    empty.First();
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.Bof());
    EXPECT_EQ(empty.RecNo(), 0);
    // Without a row a field can still be asked and is null, but a field index out of range throws.
    EXPECT_TRUE(empty.Field(0)->IsNull());
    EXPECT_THROW(empty.Field(1), platform::EDatabaseError);
}

TEST(MemoryDataSet, ExactNumbersAndTexts)
{
    auto owner = makeThreeRows();
    TMemoryDataSet& data = *owner;
    TDataSetField* value = data.FieldByName("ERTEK");
    TDataSetField* memo = data.FieldByName("MEGJ");
    data.First();
    // At scale 3 the stored -0.0015 is -1.5 units and becomes -2; the text form uses a decimal
    // comma.
    EXPECT_EQ(value->AsScaledInt64(), -2); // half to even
    EXPECT_EQ(value->AsString(), "-0,002");
    EXPECT_EQ(memo->AsString(), QString::fromUtf8("árvíz"));
    // Bytes come out in Windows-1250, one for each letter.
    EXPECT_EQ(memo->AsBytes(), QByteArray("\xe1rv\xedz"));
    data.Next();
    EXPECT_EQ(value->AsScaledInt64(), 12345679); // 12345.6789 at scale 3
    // Currency has four decimals, so 12345.679 reads 123456790. The fourth digit of the original
    // value is gone because the field keeps three.
    EXPECT_EQ(value->AsCurrency().raw(), 123456790);
    EXPECT_TRUE(memo->IsNull());
    EXPECT_EQ(memo->AsString(), "");
    EXPECT_TRUE(memo->AsVariant().IsNull());
    data.Next();
    EXPECT_EQ(value->AsScaledInt64(), 99999999999999LL);
    EXPECT_EQ(value->AsVariant().VarType(), platform::varCurrency);
    EXPECT_EQ(data.FieldDefs()[1].Scale, 3);
}
