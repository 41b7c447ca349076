/*
 * Checks the text and number conversions, the lookup of the next correction number, and the
 * containers that hold a return's lists, persons and integers. The conversion tests feed small
 * tables of inputs through free functions, which mostly answer bad input with 0, an empty text or
 * a default date instead of failing. The container tests fill an object, copy or clear it, and
 * then check which parts were carried over and which were kept. Each test builds its own data, so
 * they can run in any order.
 */
#include "returns/LocalTypes.h"
#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace returns;
using platform::EncodeDate;

TEST(LocalTypes, KindTables)
{
    EXPECT_EQ(FormCodes[2], "06081K");
    EXPECT_EQ(ShortCodes[7], "08") << "0708 shares the short code of 0608";
    EXPECT_EQ(KindWords[4], "adatszolgáltatás");
    // The lookup functions answer a kind outside the tables with an empty text, so callers can
    // pass 8 or -1 without a range check.
    EXPECT_EQ(FormCodeOf(8), "");
    EXPECT_EQ(ShortCodeOf(-1), "");
}

// Characters other than digits are skipped instead of ending the number, so "12.5" reads as 125
// and blanks between thousands do no harm. A minus counts before or after the digits. A value
// above 2147483647 gives 0, not the nearest limit. Leading blanks use up the 20 characters that
// are read: a 5 after 19 blanks is found, after 20 it is not.
TEST(LocalTypes, ValueToInt)
{
    const struct
    {
        const char* text;
        int value;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"125", 125},
        {"12.5", 125},
        {"1 234 567", 1234567},
        {"-42", -42},
        {"42-", -42},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"12345678901", 0},
        {"12345678901234567890123", 0},
        // Only the first 20 characters count: the minus sign is beyond them.
        {"00000000000000000012-", 12},
        {"                   5", 5},
        {"                    5", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValueToInt(QString::fromUtf8(c.text)), c.value) << c.text;
        // Read in place after a field code: the 20 characters count from
        // the value's start.
        const QString line = QStringLiteral("0A0001C001A=") + QString::fromUtf8(c.text);
        // The field code and its equals sign take 12 characters. fromRawData does not copy, so
        // line has to stay alive and unchanged while the value is read.
        EXPECT_EQ(ValueToInt(QString::fromRawData(line.constData() + 12, line.size() - 12)), c.value) << c.text;
    }
}

// Same reading as ValueToInt with a wider range. The minus is a flag and does not toggle, so "--7"
// is -7, and a minus without digits is 0. The limit is exact: 9223372036854775807 is kept and one
// more gives 0. With its sign that number is 20 characters long and just fits the part that is
// read.
TEST(LocalTypes, ValueToInt64)
{
    const struct
    {
        const char* text;
        qint64 value;
    } cases[] = {
        {"", 0},
        {"-", 0},
        {"abc", 0},
        {"1 234 567", 1234567},
        {"12.5", 125},
        {"-42", -42},
        {"42-", -42},
        {"--7", -7},
        {"2147483648", 2147483648LL},
        {"9223372036854775807", 9223372036854775807LL},
        {"-9223372036854775807", -9223372036854775807LL},
        {"9223372036854775808", 0},
        {"99999999999999999999", 0},
        {"00000000000000000000000012", 0},
        // Only the first 20 characters count.
        {"0000000000000000001234", 12},
        {"00000000000000000012-", 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValueToInt64(QString::fromUtf8(c.text)), c.value) << c.text;
        const QString line = QStringLiteral("0A0001C001A=") + QString::fromUtf8(c.text);
        EXPECT_EQ(ValueToInt64(QStringView(line).mid(12)), c.value) << c.text;
    }
}

TEST(LocalTypes, DateTexts)
{
    EXPECT_EQ(DateToYMD(0), "");
    EXPECT_EQ(DateToYMD(EncodeDate(2006, 3, 5)), "20060305");
    // The year is not padded to four digits, so the year 987 gives seven characters instead of
    // eight.
    EXPECT_EQ(DateToYMD(EncodeDate(987, 12, 31)), "9871231");

    EXPECT_EQ(YMDToDate(""), 0);
    EXPECT_EQ(YMDToDate("20060305"), EncodeDate(2006, 3, 5));
    // Each unreadable or missing part gets its own default and leaves the others alone: 1980 for
    // the year, 1 for the month and 1 for the day.
    EXPECT_EQ(YMDToDate("2006xx05"), EncodeDate(2006, 1, 5));
    EXPECT_EQ(YMDToDate("abcd0305"), EncodeDate(1980, 3, 5));
    EXPECT_EQ(YMDToDate("2006"), EncodeDate(2006, 1, 1));
    // Defaults replace only parts that are not numbers. Digits that read well but name no real
    // day, such as 30 February or month 13, throw.
    EXPECT_THROW(YMDToDate("20060230"), platform::EConvertError);
    EXPECT_THROW(YMDToDate("20061301"), platform::EConvertError);
}

// Unlike YMDToDate, this conversion does not throw for an impossible date: 30 February and month
// 13 both give 1 January 1980 as a whole. A zero month or day becomes 1, and the year 1850 is
// raised to 1900 while its month and day stay.
TEST(LocalTypes, DottedTextToDate)
{
    const struct
    {
        const char* text;
        // True means the order month, day, year. That is why "15.03.2007" falls back to 1980: 15
        // is taken as the month.
        bool yearLast;
        int y, m, d;
    } cases[] = {
        {"2007.03.15", false, 2007, 3, 15},
        {"2007. 03. 15.", false, 2007, 3, 15},
        {"2007-03-15", false, 2007, 3, 15},
        // A one-digit month counts as missing.
        {"2007.3.15", false, 2007, 1, 15},
        {"03.15.2007", true, 2007, 3, 15},
        {"15.03.2007", true, 1980, 1, 1},
        {"", false, 1980, 1, 1},
        {"1850.02.03", false, 1900, 2, 3},
        {"2007.00.00", false, 2007, 1, 1},
        {"2007.02.30", false, 1980, 1, 1},
        {"2007.13.01", false, 1980, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DottedTextToDate(QString::fromUtf8(c.text), c.yearLast), EncodeDate(c.y, c.m, c.d))
            << c.text;
}

TEST(LocalTypes, SplitText)
{
    TStringList list;
    list.Add("old");
    // Pieces are trimmed and the old content of the list is replaced. The blank after the last
    // separator makes the fourth piece.
    SplitText(';', " a ;;b; ", &list);
    EXPECT_EQ(list.ToQStringList(), (QStringList{"a", "", "b", ""})) << "a blank last piece is still a piece";
    // Here nothing at all follows the last separator, so no fourth piece is added.
    SplitText(';', "a;;b;", &list);
    EXPECT_EQ(list.ToQStringList(), (QStringList{"a", "", "b"}));
    SplitText(';', "single", &list);
    EXPECT_EQ(list.ToQStringList(), QStringList{"single"});
    // An empty text has no pieces, not one empty piece, and it still clears what the list held.
    SplitText(';', "", &list);
    EXPECT_EQ(list.Count(), 0);
    // A null list is accepted. There is nothing to compare, so the test passes if the call
    // returns.
    SplitText(';', "x", nullptr);
}

TEST(LocalTypes, NextCorrectionNumber)
{
    const QString dir = testsupport::NewTempFolder();
    // Numbering starts at 1 for an empty folder and also for one that does not exist.
    EXPECT_EQ(NextCorrectionNumber(dir + "/", 1, 3), 1);
    EXPECT_EQ(NextCorrectionNumber(dir + "/missing/", 1, 3), 1);
    // A name counts only as short code, two-digit month, two-digit number and .xml in either case.
    // For kind 1 and month 3 that leaves 01 and 07, so 8 is next. The other names differ in one
    // respect each: extension, month, letters for digits, a third digit, a leading dot, or the
    // short code of kind 2.
    for (const char* name : {"080301.xml", "080307.XML", "080399.xml.bak", "080401.xml", "0803ab.xml",
                             "0803123.xml", ".080350.xml", "081K0309.xml"}) {
        QFile f(dir + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A folder with a matching name must not count, or the answer for month 3 would be 21 instead
    // of 8.
    ASSERT_TRUE(QDir(dir).mkdir("080320.xml"));
    EXPECT_EQ(NextCorrectionNumber(dir + "/", 1, 3), 8);
    EXPECT_EQ(NextCorrectionNumber(dir + "\\", 7, 3), 8) << "0708 shares the short code";
    // Kind 2 looks for 081K, so only 081K0309.xml matches and 10 follows 09.
    EXPECT_EQ(NextCorrectionNumber(dir + "/", 2, 3), 10);
    EXPECT_EQ(NextCorrectionNumber(dir + "/", 1, 4), 2);
}

// The shift is added to the four digits after the page letter, so 0001 plus 2 gives 0003. Blanks
// around the code are trimmed. A negative shift, or a code without digits in that place, leaves
// the code as it was. Going past 9999 makes the code one character longer.
TEST(LocalTypes, ShiftPageInstance)
{
    EXPECT_EQ(ShiftPageInstance("0B0001C0062BA", 2), "0B0003C0062BA");
    EXPECT_EQ(ShiftPageInstance(" 0B0001C0062BA ", 0), "0B0001C0062BA");
    EXPECT_EQ(ShiftPageInstance("0B0001C0062BA", -1), "0B0001C0062BA");
    EXPECT_EQ(ShiftPageInstance("0BxxxxC0062BA", 1), "0BxxxxC0062BA");
    EXPECT_EQ(ShiftPageInstance("0E9999C0001AA", 1), "0E10000C0001AA");
    EXPECT_EQ(ShiftPageInstance("", 3), "");
}

TEST(LocalTypes, DocumentCopyAndClear)
{
    TStringList sheet;
    sheet.Add("0A0001C001A=x");
    TDokumentum source;
    source.Add(sheet);
    source.AddExtra(sheet);
    source.SetName("Kovács Ödön");
    source.SetTaxId("8123456789");
    source.SetPeriodFrom(1);
    source.SetPeriodTo(2);
    source.SetKind(5);
    source.SetMarked(true);
    source.SetIsMain(true);

    TDokumentum target;
    target.Add(TStringList(QStringList{"first=1"}));
    target.Assign(&source);
    ASSERT_EQ(target.Count(), 2) << "Assign appends after the lists already there";
    EXPECT_EQ(target.Items(0)->Strings(0), "first=1");
    EXPECT_EQ(target.Items(1)->Strings(0), "0A0001C001A=x");
    // The lists are copied, not shared, so changing one document leaves the other alone.
    EXPECT_NE(target.Items(1), source.Items(0));
    EXPECT_EQ(target.ExtraCount(), 1);
    EXPECT_EQ(target.Name(), "Kovács Ödön");
    EXPECT_TRUE(target.Marked());
    EXPECT_EQ(target.Kind(), 5);
    // Being the main sheet is not copied: the target keeps its own setting although the source was
    // marked as main.
    EXPECT_FALSE(target.IsMain());
    // An index outside the lists gives a null pointer instead of an error, for the extra lists
    // too.
    EXPECT_EQ(target.Items(2), nullptr);
    EXPECT_EQ(target.Items(-1), nullptr);
    EXPECT_EQ(target.ExtraItems(1), nullptr);

    sheet.Add("changed=1");
    EXPECT_EQ(source.Items(0)->Count(), 1) << "Add copies the caller's list";

    // Clear drops the lists, the name and the period, but the mark and the kind survive it.
    target.Clear();
    EXPECT_EQ(target.Count(), 0);
    EXPECT_EQ(target.ExtraCount(), 0);
    EXPECT_EQ(target.Name(), "");
    EXPECT_EQ(target.PeriodTo(), 0);
    EXPECT_TRUE(target.Marked());
    EXPECT_EQ(target.Kind(), 5);
}

TEST(LocalTypes, ReturnKeepsItsIdentityOnClear)
{
    TDokumentumok docs;
    EXPECT_TRUE(docs.IsCorrection()) << "a fresh return counts as a correction";
    EXPECT_TRUE(docs.Main()->IsMain());
    EXPECT_EQ(docs.CompanyRecord(), QByteArray(773, '\0'));
    // A serial of -1 is what makes a return an ordinary one.
    docs.SetCorrectionSerial(-1);
    EXPECT_FALSE(docs.IsCorrection());

    TDokumentum person;
    person.Add(TStringList(QStringList{"a=1"}));
    person.SetMarked(true);
    docs.Add(person);
    // Add returns the stored copy, so this unmarks the second person only and one of the two stays
    // marked.
    docs.Add(person)->SetMarked(false);
    EXPECT_EQ(docs.Count(), 2);
    EXPECT_EQ(docs.MarkedCount(), 1);
    EXPECT_EQ(docs.Items(2), nullptr);
    docs.Main()->Add(TStringList(QStringList{"m=1"}));
    docs.Months()->Add(TStringList(QStringList{"month=1"}));
    docs.SetCompanyName("Cég");
    docs.SetKind(1);
    docs.SetMonth(3);

    // Only the persons and the content of the main sheet go. The months, the company name, the
    // kind, the month and the serial stay, so the return can be filled again without setting them
    // anew.
    docs.Clear();
    EXPECT_EQ(docs.Count(), 0);
    EXPECT_EQ(docs.Main()->Count(), 0);
    EXPECT_TRUE(docs.Main()->IsMain());
    EXPECT_EQ(docs.Months()->Count(), 1);
    EXPECT_EQ(docs.CompanyName(), "Cég");
    EXPECT_EQ(docs.Kind(), 1);
    EXPECT_EQ(docs.Month(), 3);
    EXPECT_EQ(docs.CorrectionSerial(), -1);

    // The company record has a fixed length of 773 bytes, and a shorter one is filled up with
    // zeros.
    docs.SetCompanyRecord(QByteArray("abc"));
    EXPECT_EQ(docs.CompanyRecord().size(), 773);
    EXPECT_EQ(docs.CompanyRecord().left(4), QByteArray("abc\0", 4));
    // The grid gives a writable reference and counts both indexes from 1. Index 0 and column 13
    // throw instead of touching a neighbouring cell.
    docs.MonthGrid(100, 12) = 7;
    EXPECT_EQ(docs.MonthGrid(100, 12), 7);
    EXPECT_EQ(docs.MonthGrid(1, 1), 0);
    EXPECT_THROW(docs.MonthGrid(0, 1), platform::Exception);
    EXPECT_THROW(docs.MonthGrid(1, 13), platform::Exception);
}

TEST(LocalTypes, IntegerListSortKeepsEqualValuesInOrder)
{
    TIntegerLista list;
    // Sorting an empty list and a list of one value must work as well.
    list.Sort();
    list.Add(5);
    list.Sort();
    EXPECT_EQ(list.Items(0), 5);
    for (int v : {3, 9, 3, -1})
        list.Add(v);
    list.Sort();
    std::vector<int> got;
    for (int i = 0; i < list.Count(); ++i)
        got.push_back(list.Items(i));
    EXPECT_EQ(got, (std::vector<int>{-1, 3, 3, 5, 9}));
    // Outside the list the answer is 0, which a stored 0 would also give, so callers have to go by
    // Count.
    EXPECT_EQ(list.Items(5), 0);
    EXPECT_EQ(list.Items(-1), 0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}
