// The converter toolkit and the 0608 sheet routines, in process.

#include "platform/DateTime.h"
#include "returns/convert/ConvertReturn.h"
#include "returns/convert/ExportFile.h"
#include "returns/convert/ExportRecord.h"
#include "returns/convert/FieldList.h"
#include "returns/convert/IntFieldRun.h"
#include "returns/convert/SheetTools.h"
#include "returns/convert/k0608/Form_A0608.h"
#include "returns/tests/WorkingListFixture.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

using namespace returns;

namespace
{

TStringList sheetOf(const QStringList& lines)
{
    return TStringList(lines);
}

// A working list of the lines "code=value".
void fillList(TFieldList& list, const QStringList& lines)
{
    for (const QString& line : lines) list.SetValues(line.section('=', 0, 0), line.section('=', 1));
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values) b.append(static_cast<char>(v));
    return b;
}

TEST(ExportRecord, TextsAreClampedToTheirSlotAndDecodedThroughTheLetterTables)
{
    // name slot of 31 bytes at 0 with length byte 255, then an 11-character text at 31
    QByteArray r(31 + 12, 'x');
    r[0] = char(255);
    r[31] = 11;
    r.replace(32, 11, "TAXID000001");
    const TExportRecord record(r);
    EXPECT_EQ(record.Text(0, 31), QString(30, 'x'));
    EXPECT_EQ(record.Text(31, 12), QStringLiteral("TAXID000001"));
    // A slot running past the record end reads only what the record holds.
    EXPECT_EQ(record.Text(31, 40), QStringLiteral("TAXID000001"));
    EXPECT_EQ(record.Text(42, 9), QString());
    EXPECT_EQ(record.Text(500, 9), QString());

    const struct
    {
        QByteArray raw;
        QString text;
    } letters[] = {
        {bytes({4, 0x93, 0x8F, 0x98, 'a'}), QStringLiteral("őÁŰa")},   // the further DOS bytes
        {bytes({3, 0x8B, 0xB5, 0xEB}), QStringLiteral("őÁŰ")},         // their code-page-852 bytes
        {bytes({5, ' ', 'a', 0x01, 'b', 0x09}), QStringLiteral(" a b ")}, // control characters become blanks
    };
    for (const auto& l : letters) EXPECT_EQ(TExportRecord(l.raw).Text(0, 9), l.text);
    EXPECT_EQ(TrimExportText(QStringLiteral("\t a\x01" "b \x02")), QStringLiteral("a b"));
}

TEST(ExportRecord, NumbersAndKeys)
{
    QByteArray r = bytes({0xFE, 0xFF, 0xFF, 0xFF, 0x85, 0xFF, 'F', 0});
    const TExportRecord record(r);
    EXPECT_EQ(record.Int32(0), -2);
    EXPECT_EQ(record.Int16(4), -123);
    EXPECT_EQ(record.Byte(4), 0x85);
    EXPECT_EQ(record.Int32(6), 0); // runs past the end
    EXPECT_EQ(record.Int16(6), 0x46);
    // Past either end: none of the bytes is read.
    for (const int offset : {-1, 7, 8, 1000}) EXPECT_EQ(record.Int16(offset), 0) << offset;
    for (const int offset : {-1, 8, 1000}) EXPECT_EQ(record.Byte(offset), 0) << offset;
    EXPECT_EQ(record.Byte(7), 0);
    EXPECT_EQ(record.Char(6), QStringLiteral("F"));
    EXPECT_EQ(record.Char(7), QStringLiteral(" "));

    // 6-byte reals: exponent byte, fraction low to high, sign in the top bit of the last byte.
    const struct
    {
        QByteArray raw;
        double value;
    } reals[] = {
        {bytes({0, 1, 2, 3, 4, 5}), 0.0},
        {bytes({0x81, 0, 0, 0, 0, 0}), 1.0},
        {bytes({0x82, 0, 0, 0, 0, 0xA0}), -2.5},
        {bytes({0x8B, 0, 0, 0, 0x50, 0x1A}), 1234.5},
        {bytes({0x80, 0, 0, 0, 0, 0}), 0.5},
    };
    for (const auto& x : reals) EXPECT_DOUBLE_EQ(TExportRecord(x.raw).Real48(0), x.value);

    // The key is the length byte and at most six characters, compared raw.
    EXPECT_EQ(TExportRecord(bytes({2, 'A', 'B', 'C'})).PersonKey(), bytes({2, 'A', 'B'}));
    EXPECT_EQ(TExportRecord(bytes({200, '1', '2', '3', '4', '5', '6', '7', '8'})).PersonKey(),
              bytes({200, '1', '2', '3', '4', '5', '6'}));
    EXPECT_NE(TExportRecord(bytes({2, 'a', 'b'})).PersonKey(), TExportRecord(bytes({2, 'A', 'B'})).PersonKey());
    // Comparing in place answers as comparing the key made.
    const QByteArray records[] = {QByteArray(), bytes({2, 'A', 'B', 'C'}), bytes({200, '1', '2', '3', '4', '5', '6', '7'}),
                                  bytes({3, 'A'}), bytes({0, 'A'})};
    const QByteArray keys[] = {QByteArray(), bytes({2, 'A', 'B'}), bytes({2, 'A', 'b'}), bytes({200, '1', '2', '3', '4', '5', '6'}),
                               bytes({200, '1', '2', '3', '4', '5', '6', '7'}), bytes({3, 'A'}), bytes({0})};
    for (const QByteArray& r : records)
        for (const QByteArray& k : keys)
            EXPECT_EQ(TExportRecord(r).HasPersonKey(k), TExportRecord(r).PersonKey() == k) << r.toHex().toStdString() << " " << k.toHex().toStdString();
}

// Records read ahead give exactly the bytes of their place in the file, in
// any order of reading, past the ends of a window, with records larger than
// a window, and up to a trailing partial record.
TEST(ExportFile, RecordsAreTheFilesBytesInAnyOrderOfReading)
{
    const struct
    {
        int recordSize, records, tail;
    } files[] = {{1000, 200, 300}, {7, 30000, 0}, {40000, 5, 10}, {55, 1, 54}};
    for (const auto& f : files) {
        const QString folder = testsupport::NewTempFolder();
        const QByteArray content = testsupport::MixedData(qsizetype(f.recordSize) * f.records + f.tail, 51);
        testsupport::WriteFile(folder + "/Recs.dat", content);
        const auto expected = [&](int index) { return content.mid(qsizetype(index) * f.recordSize, f.recordSize); };

        TConvertWarnings warnings;
        TExportFile file("recs.dat", f.recordSize);
        file.Open(folder, TExportFile::Required, &warnings);
        ASSERT_EQ(file.Count(), f.records) << f.recordSize;
        std::vector<int> order(static_cast<size_t>(f.records));
        for (int i = 0; i < f.records; ++i) order[size_t(i)] = i;  // forwards
        for (int i = f.records - 1; i >= 0; --i) order.push_back(i); // backwards
        std::mt19937 random(7);
        for (int k = 0; k < 500; ++k) order.push_back(int(random() % unsigned(f.records))); // anywhere
        TExportRecord record;
        for (int index : order) {
            ASSERT_TRUE(file.Read(index, record)) << f.recordSize << " " << index;
            ASSERT_EQ(record.Bytes(), expected(index)) << f.recordSize << " " << index;
        }
        for (int outside : {-1, f.records, f.records + 1}) EXPECT_FALSE(file.Read(outside, record)) << outside;

        // Opened again after a close, it reads as the first time.
        file.Close();
        EXPECT_FALSE(file.Read(0, record));
        file.Open(folder, TExportFile::Required, &warnings);
        ASSERT_TRUE(file.Read(f.records - 1, record));
        EXPECT_EQ(record.Bytes(), expected(f.records - 1));
        ASSERT_TRUE(file.Read(0, record));
        EXPECT_EQ(record.Bytes(), expected(0));
    }
}

// Each person finds the records of its key, in file order, however the file
// orders its keys; the key's number tells keys apart as the key itself does.
TEST(KeyedRecords, EachKeyHasItsRecordsInFileOrder)
{
    const QByteArray keys[] = {bytes({2, 'A', 'B'}),   bytes({3, 'A', 'B', 0}), bytes({2, 'A', 'C'}),
                               bytes({0}),             bytes({6, '9', '9', '9', '9', '9', '9'}),
                               bytes({200, '1', '2', '3', '4', '5', '6'}), bytes({2, 'a', 'b'})};
    const int recordSize = 12;
    std::mt19937 random(3);
    QByteArray content;
    std::vector<QByteArray> records;
    for (int i = 0; i < 300; ++i) {
        QByteArray r = keys[random() % std::size(keys)];
        r.append(QByteArray::number(i).rightJustified(recordSize - int(r.size()), '.'));
        records.push_back(r);
        content += r;
    }
    const QString folder = testsupport::NewTempFolder();
    testsupport::WriteFile(folder + "/detail.dat", content);
    TExportFile file("detail.dat", recordSize);
    file.Open(folder, TExportFile::Required, nullptr);
    TKeyedRecords keyed;
    keyed.Load(file);

    QList<QByteArray> asked(std::begin(keys), std::end(keys));
    asked << bytes({2, 'A', 'D'}) << bytes({2, 'A'}) << bytes({7, '1', '2', '3', '4', '5', '6', '7'}) << QByteArray();
    for (const QByteArray& key : asked) {
        std::vector<QByteArray> expected;
        for (const QByteArray& r : records)
            if (TExportRecord(r).PersonKey() == key) expected.push_back(r);
        std::vector<QByteArray> found;
        for (const TExportRecord& r : keyed.Of(key)) found.push_back(r.Bytes());
        EXPECT_EQ(found, expected) << key.toHex().toStdString();
        if (key.size() > 7) {
            EXPECT_TRUE(found.empty());
        }
        QByteArray person = key;
        person.append(recordSize, '-');
        std::vector<QByteArray> ofPerson;
        for (const TExportRecord& r : keyed.OfPerson(TExportRecord(person))) ofPerson.push_back(r.Bytes());
        EXPECT_EQ(ofPerson, key.size() > 7 ? std::vector<QByteArray>() : expected) << key.toHex().toStdString();
    }
    for (const QByteArray& a : asked)
        for (const QByteArray& b : asked)
            if (a.size() <= 7 && b.size() <= 7) {
                EXPECT_EQ(PersonKeyNumber(a) == PersonKeyNumber(b), a == b)
                    << a.toHex().toStdString() << " " << b.toHex().toStdString();
            }
}

TEST(ConverterSetters, WriteOnlyWhatCarriesAValue)
{
    TFieldList list;
    SetText(list, "T1", QStringLiteral("  \"Jó\" Kft \x01"));
    SetText(list, "T2", QStringLiteral("   "));
    SetInt(list, "I1", 0);
    SetInt(list, "I2", -5);
    SetInt(list, "I3", 0, true);
    SetDate(list, "D1", NoDate);
    SetDate(list, "D2", platform::EncodeDate(2006, 3, 9));
    SetText(list, "I2", QString(), true); // forcing an empty text removes the line
    TStringList out;
    list.AssignTo(out);
    EXPECT_EQ(out.ToQStringList(), (QStringList{"T1='Jó' Kft", "I3=0", "D2=20060309"}));
    EXPECT_EQ(FieldCode('E', 2, 'D', 162, 'A'), QStringLiteral("0E0002D0162AA"));
    EXPECT_EQ(HeaderCode('G', 12, 8), QStringLiteral("0G0012B008A"));
    EXPECT_EQ(RowKey("0E0001D0162AA"), QStringLiteral("0E0162AA"));
    EXPECT_EQ(RowKey("0A0001C004A"), QString());
}

TEST(ConverterSetters, FieldListKeepsEveryValueThroughReplacementsAndGrowth)
{
    TFieldList list;
    // Integers as QString::number writes them, the extremes included.
    const qint64 numbers[] = {1, -1, 9, 10, -10, 2147483647, -2147483648LL, std::numeric_limits<qint64>::max(),
                              std::numeric_limits<qint64>::min()};
    for (size_t i = 0; i < std::size(numbers); ++i) SetInt(list, QStringLiteral("N%1").arg(i), numbers[i]);
    for (size_t i = 0; i < std::size(numbers); ++i)
        EXPECT_EQ(list.Values(QStringLiteral("N%1").arg(i)), QString::number(numbers[i])) << i;

    // A value replaced by a longer one, a shorter one, removed and set again;
    // a value taken from the list's own text; enough lines to grow the table
    // and the text many times over.
    list.SetValues(u"A", u"12");
    list.SetValues(u"A", u"123456789");
    list.SetValues(u"A", u"7");
    list.SetValues(u"B", u"gone");
    list.SetValues(u"B", u"");
    list.SetValues(u"C", list.ValueView(u"N8"));
    for (int i = 0; i < 3000; ++i) list.SetValues(QStringLiteral("X%1").arg(i), QString(i % 7 + 1, QChar(u'a' + i % 26)));
    list.SetValues(u"B", u"back");
    list.SetValues(u"X5", list.ValueView(u"X2999"));
    EXPECT_EQ(list.Values(u"A"), "7");
    EXPECT_EQ(list.Values(u"C"), "-9223372036854775808");
    EXPECT_EQ(list.Values(u"X5"), "jjjj");
    EXPECT_EQ(list.Values(u"X1234"), "mmm");
    EXPECT_EQ(list.Count(), int(std::size(numbers)) + 3 + 3000);

    // The lines keep the order in which their codes first came; a line set
    // again after its removal comes last.
    TStringList out;
    list.AssignTo(out);
    ASSERT_EQ(out.Count(), list.Count());
    EXPECT_EQ(out.Strings(std::size(numbers)), "A=7");
    EXPECT_EQ(out.Strings(std::size(numbers) + 1), "C=-9223372036854775808");
    EXPECT_EQ(out.Strings(out.Count() - 1), "B=back");

    // The next person's lines take the block again; lines still held keep
    // their text.
    const QString held = out.Strings(0);
    list.Clear();
    SetInt(list, "Z", 5);
    list.AssignTo(out);
    EXPECT_EQ(out.ToQStringList(), QStringList{"Z=5"});
    EXPECT_EQ(held, "N0=1");
}

// The lines a list should hold after a person's writes: set in place,
// removed by an empty value, a code set again after its removal last.
struct TModelLines
{
    std::vector<std::pair<QString, QString>> lines;

    void Set(const QString& code, const QString& value)
    {
        const auto at = std::find_if(lines.begin(), lines.end(), [&code](const auto& l) { return l.first == code; });
        if (at == lines.end()) {
            if (!value.isEmpty()) lines.emplace_back(code, value);
        } else if (value.isEmpty()) {
            lines.erase(at);
        } else {
            at->second = value;
        }
    }
    QString Value(const QString& code) const
    {
        for (const auto& l : lines)
            if (l.first == code) return l.second;
        return QString();
    }
    QStringList Lines() const
    {
        QStringList out;
        for (const auto& l : lines) out << l.first + QLatin1Char('=') + l.second;
        return out;
    }
};

// Persons of one conversion look up nearly the same codes in nearly the same
// order, which the list follows from person to person; persons that differ
// in every way it might not expect (fields left out, added, new, in another
// order, read again, never written, codes that differ only in their case or
// their last character, or that begin another) get the lines and the values
// they would get each on a list of its own.
TEST(ConverterSetters, FieldListFindsTheSameLinesWhateverTheOrderOfTheCodes)
{
    // A layout's fields, as a filler writes them, and a few look-alikes.
    QStringList layout;
    for (int page = 1; page <= 3; ++page)
        for (int row = 1; row <= 60; ++row)
            layout << TCodeText(QLatin1Char(row % 2 ? 'E' : 'D'), page, QLatin1Char('C'), 100 + row, QLatin1Char('A' + row % 3))
                          .ToString();
    layout << "0e0001C0101BA" << "0E0001C0101B" << "0E0001C0101BAA" << "0E0001C0101BB" << "T"
           << TCodeText::Header(QLatin1Char('E'), 1, 7).ToString();
    const QString total = TCodeText(QLatin1Char('E'), 1, QLatin1Char('D'), 9000, QLatin1Char('A')).ToString();

    enum TOp
    {
        Write,
        Read,
        Remove
    };
    struct TStep
    {
        TOp op;
        QString code;
    };
    using TPerson = std::vector<TStep>;
    const auto writes = [](const QStringList& codes) {
        TPerson person;
        for (const QString& code : codes) person.push_back({Write, code});
        return person;
    };
    std::mt19937 random(52);
    QStringList shuffled = layout;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    QStringList reversed = layout;
    std::reverse(reversed.begin(), reversed.end());
    QStringList everyThirdLeft, blockLeft, withNew, prefix;
    for (qsizetype i = 0; i < layout.size(); ++i) {
        if (i % 3 != 1) everyThirdLeft << layout[i];
        if (i < 40 || i >= 140) blockLeft << layout[i];
        withNew << layout[i];
        if (i % 50 == 25) withNew << QStringLiteral("0N%1C0001AA").arg(i, 4, 10, QLatin1Char('0'));
        if (i < 70) prefix << layout[i];
    }
    TPerson summing;
    for (qsizetype i = 0; i < layout.size(); ++i) {
        summing.push_back({Write, layout[i]});
        summing.push_back({Read, total});
        summing.push_back({Write, total});
        if (i % 7 == 0) summing.push_back({Read, QStringLiteral("0Z0001C%1AA").arg(i, 4, 10, QLatin1Char('0'))});
    }
    TPerson readBack = writes(layout);
    for (qsizetype i = layout.size(); i-- > 0;) readBack.push_back({i % 4 ? Read : Remove, layout[i]});
    for (qsizetype i = 0; i < layout.size(); i += 5) readBack.push_back({Write, layout[i]});
    const TPerson kinds[] = {writes(layout),  writes(layout),   writes(shuffled), writes(reversed),
                             writes(everyThirdLeft), writes(blockLeft), writes(withNew), writes(prefix),
                             TPerson(),       summing,          readBack,         writes(layout)};
    const int count = static_cast<int>(std::size(kinds));
    // Each kind after each other kind, and after itself.
    std::vector<int> order;
    for (int a = 0; a < count; ++a)
        for (int b = 0; b < count; ++b) order.insert(order.end(), {a, b});

    TFieldList list;
    for (size_t n = 0; n < order.size(); ++n) {
        list.Clear();
        TModelLines model;
        const TPerson& person = kinds[order[n]];
        for (size_t k = 0; k < person.size(); ++k) {
            const TStep& step = person[k];
            if (step.op == Read) {
                EXPECT_EQ(list.ValueView(step.code).toString(), model.Value(step.code))
                    << "person " << n << " kind " << order[n] << " step " << k;
                continue;
            }
            // Values of every length, so that some move to the end of the text.
            const QString value =
                step.op == Remove ? QString() : QString::number(qint64(n) * 1000 + qint64(k)).repeated(1 + int((n + k) % 3));
            list.SetValues(step.code, value);
            model.Set(step.code, value);
        }
        TStringList out;
        list.AssignTo(out);
        ASSERT_EQ(out.ToQStringList(), model.Lines()) << "person " << n << " kind " << order[n];
        ASSERT_EQ(list.Count(), static_cast<int>(model.lines.size()));
    }
}

// A list that is never cleared (a return's main sheet) and looks its codes
// up far more often than a person does keeps every value: running totals
// summed field by field, in an order that shifts every round.
TEST(ConverterSetters, FieldListNeverClearedKeepsItsTotals)
{
    TFieldList list;
    std::vector<qint64> totals(50);
    const int rounds = 3000; // 300,000 lookups
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < 50; ++k) {
            const int i = (k * 7 + round) % 50;
            const TCodeText code = CodeText('E', 1, 'C', 100 + i, 'A');
            const qint64 sum = ValueToInt64(list.ValueView(code)) + round % 11 + i;
            ASSERT_EQ(sum - (round % 11 + i), totals[static_cast<size_t>(i)]) << round << " " << i;
            totals[static_cast<size_t>(i)] = sum;
            SetInt(list, code, sum);
        }
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(list.Values(CodeText('E', 1, 'C', 100 + i, 'A')), QString::number(totals[static_cast<size_t>(i)])) << i;
}

// Every page instance and row number is written as the strings write it.
TEST(FieldCodes, EveryFourDigitNumberAsTheStringsWriteIt)
{
    for (int k = 0; k <= 9999; ++k) {
        ASSERT_EQ(TCodeText(QLatin1Char('E'), k, QLatin1Char('D'), 9999 - k, QLatin1Char('A')).ToString(),
                  FieldCode(QLatin1Char('E'), k, QLatin1Char('D'), 9999 - k, QLatin1Char('A')))
            << k;
        ASSERT_EQ(TCodeText::Header(QLatin1Char('G'), 9999 - k, k % 1000).ToString(),
                  HeaderCode(QLatin1Char('G'), 9999 - k, k % 1000))
            << k;
    }
}

TEST(A0608Totals, ComponentsComeFromTheRightPageInstance)
{
    const TStringList sheet = sheetOf({
        "0B0001C0071BA=10", "0B0001C0088BA=5", "0B0003C0071BA=1000", "0E0002C0144CA=7", "0E0002C0145CA=8",
        "0E0001C0144CA=100", "0I0002D0270CA=3", "0I0002D0271CA=-1", "0I0002C0270CA=50", "0C0001E0105CA=2",
        "0C0001E0117CA=3", "0C0001E0105BA=40",
    });
    const struct
    {
        const char* code;
        int value;
    } cases[] = {
        {"0E0002C0143CA", 15},  {"0E0001C0143CA", 100}, {"0B0003C0089DA", 15}, {"0B0001C0089DA", 15},
        {"0I0002D0269CA", 2},   {"0C0001E0118CA", 5},   {"0C0001E0118BA", 40}, {"0E0002C0144CA", 0},
        {"0A0001C004A", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ComputeTotalField(sheet, c.code), c.value) << c.code;
}

// The converter writes the totals on its working list in one walk of it, the
// editors' merge on a sheet by looking each component up: the same lines.
TEST(A0608Totals, WorkingListWritesTheSheetsTotals)
{
    const struct
    {
        QStringList lines;
        int pages;
    } cases[] = {
        // Totals there already (B 89 D is a component of C 96 D: its new value
        // counts), components of every column of C 118, pages 1 to 3, a page
        // past the count, components on another instance than 1 of a fixed
        // total, negative and odd values.
        {{"0B0001C0071BA=10", "0B0001C0088BA=5", "0B0001C0089DA=999", "0C0001C0096DA=7", "0B0001C0061DA=2",
          "0B0001C0067DA=3", "0B0001C0068DA=100", "0B0001C0070DA=-4", "0C0001C0091DA=6", "0C0001C0095DA=1",
          "0B0002C0061DA=50", "0C0001E0105BA=1", "0C0001E0117CA=2", "0C0001E0110DA=3", "0C0001E0111EA=x4",
          "0E0001C0144CA=7", "0E0001C0145CA=8", "0E0003C0144CA=1", "0E0004C0144CA=9", "0F0002C0174CA=5",
          "0G0002C0208CA=1", "0G0002C0214CA=2", "0I0003D0278CA=6", "0I0001C0259CA=-1", "0J0002C0283CA=12",
          "0J0002C0281CA=40"},
         3},
        // Nothing to sum: every total written as 0.
        {{"0A0001C004A=Minta Kft"}, 2},
        // No page totals.
        {{"0B0001C0072BA=3", "0E0001C0144CA=7"}, 0},
        // Components that are not plain digits, or too long to be read as
        // such: nine digits either sign, ten and eleven digits, blanks, a
        // lone or late or doubled minus, a plus, a point, letters. Codes
        // whose row holds a character near the digits ('>' after '9', a
        // letter whose low byte is that of '4') are no components.
        {{"0E0001C013>CA=1000", "0E0001C014\xc4\xb4" "CA=1000", "0E0001C0144CA=999999999",
          "0E0001C0145CA=-999999999", "0E0002C0144CA=1234567890", "0E0002C0145CA= 12", "0E0003C0144CA=-",
          "0E0003C0145CA=7-", "0E0004C0144CA=+5", "0E0004C0145CA=1.5", "0E0005C0144CA=--3", "0E0005C0145CA=-0",
          "0E0006C0144CA=12345678901", "0E0006C0145CA=0000000042",
          "0B0001C0071BA=3a", "0B0001C0072BA=-999999999", "0B0001C0073BA=-999999999", "0B0001C0074BA=-99"},
         6},
    };
    for (const auto& c : cases)
        SameOnSheetAndWorkingList(
            sheetOf(c.lines),
            [&c](TStringList& s) {
                TA0608_Konvert::WriteTotals(s, c.pages);
                SortSheet(s);
            },
            [&c](TFieldList& list) { TA0608_Konvert::WriteTotals(list, c.pages); },
            [](TStringList& s) { SortSheet(s); });

    TFieldList list;
    fillList(list, cases[0].lines);
    TA0608_Konvert::WriteTotals(list, cases[0].pages);
    const struct
    {
        const char* name;
        const char* value; // empty: no line
    } checks[] = {
        {"0B0001C0089DA", "15"}, {"0C0001C0096DA", "23"}, {"0C0001C0097DA", "3"},  {"0C0001E0118BA", "1"},
        {"0C0001E0118DA", "3"},  {"0C0001E0118EA", "4"},  {"0E0001C0143CA", "15"}, {"0E0003C0143CA", "1"},
        {"0E0004C0143CA", ""},   {"0E0002C0143CA", "0"},  {"0G0002C0206CA", "1"},  {"0I0003D0276CA", "6"},
        {"0J0002C0281CA", "12"}, {"0I0001C0257CA", "-1"},
    };
    for (const auto& c : checks) EXPECT_EQ(list.Values(QString::fromLatin1(c.name)), QString::fromLatin1(c.value)) << c.name;
}

TEST(A0608CleanUp, NormalisesAPersonSheet)
{
    TStringList sheet = sheetOf({
        "0E0002C0141CA=0310", "0E0002C0141AA=0301", "0E0002C0142AA=x", "0E0002C0150CA=9", "0E0002B009A=3",
        "0E0001B009A=1", "0E0001C0141CA=0331", "0E0001C0143CA=0", "0D0001C0133AA=0", "0D0001C0132AA=0",
        "0G0002C0206CA=0", "0G0002C0213CA=4", "0B0001C0089DA= 0 ", "0B0001C0062BA=5", "0B0001C0062CA=6",
        "0B0001C0063BA=5", "0B0001C0063CA=0", "0B0001C0066BA=1", "0B0001C0066CA=2", "0B0001C0066DA=3",
        "0H0003E0242AA=x", "0I0002C0261CA=4", "0I0002C0262CA=4", "0D0001C0136AA=12", "0D0001C575A=9",
    });
    CleanUpPersonSheet(sheet);
    const QStringList lines = sheet.ToQStringList();
    const QStringList expected = {
        "0B0001C0062BA=5", "0B0001C0062CA=6", "0B0001C0062DA=0", "0B0001C0063BA=5", "0B0001C0063CA=0",
        "0B0001C0066BA=1", "0B0001C0066CA=2", "0B0001C0066DA=3", "0D0001C0132AA=0", "0D0001C0136AA=12",
        "0D0001C573A=1", "0D0001C574A=2", "0E0001B009A=1", "0E0001C0141CA=0331", "0E0002B009A=3",
        "0E0002C0141AA=0301", "0G0002C0213CA=4", "0H0003B008A=97", "0H0003E0242AA=x",
        "0I0002C0261CA=4", "0I0002C0262CA=4", "0I0002C0263CA=0", "0I0002C572A=2", "0I0002D0273CA=0",
        "0I0002D0274CA=0", "0I0002D0275CA=0",
    };
    EXPECT_EQ(lines, expected);
}

// The converter cleans a person up on its working list, the editors on a
// sheet: the same lines come out, sorted, for each rule of the clean-up.
TEST(A0608CleanUp, WorkingListGivesTheSheetsLines)
{
    const std::vector<QStringList> cases = {
        // Zero totals, the E mark "3" (column C, else A), the I marks and their
        // companions, H 242 A, the B rows and the reason characters.
        {"0E0002C0141CA=0310", "0E0002C0141AA=0301", "0E0002C0142AA=x", "0E0002C0150CA=9", "0E0002B009A=3",
         "0E0001B009A=1", "0E0001C0141CA=0331", "0E0001C0143CA=0", "0D0001C0133AA=0", "0D0001C0132AA=0",
         "0G0002C0206CA=0", "0G0002C0213CA=4", "0B0001C0089DA= 0 ", "0B0001C0062BA=5", "0B0001C0062CA=6",
         "0B0001C0063BA=5", "0B0001C0063CA=0", "0B0001C0066BA=1", "0B0001C0066CA=2", "0B0001C0066DA=3",
         "0H0003E0242AA=x", "0I0002C0261CA=4", "0I0002C0262CA=4", "0D0001C0136AA=12", "0D0001C575A=9"},
        // Rows 264 and 260 of one page, written in that order: the highest row
        // gives the mark; row 260 alone on another page; H 241 C.
        {"0I0001C0264CA=7", "0I0001C0260CA=3", "0I0001D0276CA=1", "0I0003C0260CA=2", "0H0002E0241CA=5",
         "0H0002B008A=20", "0D0001C0136AA=ABCDEFGH", "0E0003C0143CA=0", "0E0003B009A=3", "0E0003C0143AA=4"},
        // Nothing to do but the reason fields that go.
        {"0A0001C012A=Kiss Anna", "0D0001C573A=1", "0D0001C578A=6", "0B0001C0070BA=1", "0B0001C0070DA=0"},
    };
    for (const QStringList& lines : cases) {
        const QStringList out = SameOnSheetAndWorkingList(
            sheetOf(lines), [](TStringList& s) { CleanUpPersonSheet(s); },
            [](TFieldList& list) { CleanUpPersonSheet(list); }, [](TStringList& s) { SortSheet(s); });
        EXPECT_FALSE(out.isEmpty());
    }
    // The mark of a page with rows 260 and 264 is that of 264.
    TStringList sheet = sheetOf(cases[1]);
    CleanUpPersonSheet(sheet);
    EXPECT_EQ(sheet.Values(QStringLiteral("0I0001C572A")), QStringLiteral("3"));
    EXPECT_EQ(sheet.Values(QStringLiteral("0I0003C572A")), QStringLiteral("1"));
    EXPECT_EQ(sheet.Values(QStringLiteral("0H0002B008A")), QStringLiteral("97"));
    // Column C of the marked page goes (it is there), column A stays.
    EXPECT_EQ(sheet.IndexOfName(QStringLiteral("0E0003C0143CA")), -1);
    EXPECT_EQ(sheet.Values(QStringLiteral("0E0003C0143AA")), QStringLiteral("4"));
}

TEST(A0608PageHeaders, CountPagesAndCopyTheIdentificationOnce)
{
    TStringList sheet = sheetOf({
        "0A0001C004A=Minta Kft", "0A0001C001A=123", "0A0001C005A=8111", "0A0001C012A=Kiss Anna",
        "0A0001C024A=7", "0E0001B002A=old", "0E0001C0142CA=5", "0E0003B008A=20", "0G0001B001A=1",
        "0G0002B001A=2", "0G0002C0202CA=1", "0B0001B001A=1",
    });
    SetPageHeaders(sheet);
    TStringList twice = sheet;
    SetPageHeaders(twice);
    EXPECT_EQ(twice.ToQStringList(), sheet.ToQStringList());

    const QStringList lines = sheet.ToQStringList();
    for (const char* line : {"0A0001C020A=2", "0A0001C022A=1", "0E0001B002A=Minta Kft", "0E0003B003A=123",
                             "0E0003B005A=8111", "0E0003B007A=Kiss Anna", "0G0002B002A=Minta Kft"})
        EXPECT_TRUE(lines.contains(line)) << line;
    // A page holding only header 001 is no page; an empty identification writes nothing.
    for (const char* absent : {"0A0001C017A=", "0A0001C024A=", "0B0001B002A=", "0G0001B002A=", "0E0001B004A=", "0E0001B006A="})
        EXPECT_FALSE(lines.join('\n').contains(absent)) << absent;
}

// The headers of a finished sheet are updated where they stand; after any
// edit the sheet comes out as when the headers are made anew from a sheet
// without any.
TEST(A0608PageHeaders, UpdatedHeadersEqualHeadersMadeAnew)
{
    const TStringList base = sheetOf({
        "0A0001C004A=Minta Kft", "0A0001C001A=123", "0A0001C005A=8111", "0A0001C012A=Kiss Anna",
        "0B0001C0062BA=5", "0E0001C0142CA=5", "0E0002C0141AA=3", "0E0003B008A=20", "0G0001B001A=1",
        "0G0002B001A=2", "0G0002C0202CA=1", "0J0001C0300AA=4",
    });
    const auto set = [](const QString& line) {
        return [line](QStringList& lines) {
            const QString name = line.left(line.indexOf('=') + 1);
            for (QString& l : lines)
                if (l.startsWith(name)) {
                    l = line;
                    return;
                }
            lines.append(line);
        };
    };
    const auto drop = [](const QString& prefix) {
        return [prefix](QStringList& lines) {
            lines.removeIf([&prefix](const QString& l) { return l.startsWith(prefix); });
        };
    };
    const struct
    {
        const char* what;
        std::function<void(QStringList&)> edit;
    } cases[] = {
        {"nothing changed", [](QStringList&) {}},
        {"an amount changed", set("0E0001C0142CA=9")},
        {"a longer identification", set("0A0001C004A=Minta Kereskedelmi Kft")},
        {"an identification emptied", set("0A0001C001A=")},
        {"an identification added", set("0A0001C003A=Budapest")},
        {"a page added", set("0F0001C0100AA=1")},
        {"a page added in lower case", set("0e0004c0142ca=2")},
        {"a page removed", drop("0G0002")},
        {"a sheet removed", drop("0J")},
        {"a header typed over", set("0E0002B002A=typed")},
        {"a header of an empty identification typed in", set("0E0002B004A=typed")},
        {"a page count typed over", set("0A0001C021A=9")},
    };
    // Page counts and headers 002 to 007 of sheets B to J.
    const QRegularExpression made("^0(A0001C0(1[7-9]|2[0-5])A|[B-J]\\d{4}B00[2-7]A)=", QRegularExpression::CaseInsensitiveOption);
    TStringList finished = base;
    SetPageHeaders(finished);
    for (const auto& c : cases) {
        QStringList lines = finished.ToQStringList();
        c.edit(lines);
        TStringList updated(lines);
        SetPageHeaders(updated);
        lines.removeIf([&made](const QString& l) { return made.match(l).hasMatch(); });
        TStringList anew(lines);
        SetPageHeaders(anew);
        EXPECT_EQ(updated.ToQStringList(), anew.ToQStringList()) << c.what;
    }
}

// The converter sets the page headers on its working list, whose lines come
// in the order the fillers wrote them, the editors on a sheet: the same lines
// come out, sorted.
TEST(A0608PageHeaders, WorkingListGivesTheSheetsLines)
{
    const std::vector<QStringList> cases = {
        // Pages of several sheets written out of their order, a page holding
        // only header 001, identification fields missing.
        {"0A0001C004A=Minta Kft", "0A0001C001A=123", "0A0001C005A=8111", "0A0001C012A=Kiss Anna",
         "0E0003C0142CA=5", "0E0001B001A=1", "0E0001C0142CA=5", "0G0002C0202CA=1",
         "0E0002B008A=20", "0G0001B008A=3", "0B0001B001A=1", "0J0011C0280CA=4", "0J0002C0280CA=1",
         "0E0003B009A=1"},
        // Counts and headers there already: stale ones, one of a page gone,
        // one of a count that is no longer.
        {"0A0001C004A=Minta Kft", "0A0001C020A=9", "0A0001C017A=1", "0A0001C024A=2", "0E0001B002A=old",
         "0E0001B003A=123", "0F0002B002A=Minta Kft", "0F0001C0172CA=3", "0E0001C0141AA=0301"},
        // No identification: the counts alone; instance "0000" is no page.
        {"0H0002C0230CA=1", "0H0001C0231AA=x", "0I0000C0256CA=2", "0I0001C0256CA=2"},
    };
    for (const QStringList& lines : cases)
        SameOnSheetAndWorkingList(
            sheetOf(lines), [](TStringList& s) { SetPageHeaders(s); },
            [](TFieldList& list) { SetPageHeaders(list); }, [](TStringList& s) { SortSheet(s); });

    const struct
    {
        size_t list;
        const char* name;
        const char* value; // empty: no line
    } checks[] = {
        {0, "0A0001C020A", "3"},          {0, "0A0001C022A", "2"},         {0, "0A0001C025A", "2"},
        {0, "0A0001C018A", ""},           {0, "0E0003B002A", "Minta Kft"}, {0, "0J0011B007A", "Kiss Anna"},
        {0, "0E0001B004A", ""},           {0, "0B0001B002A", ""},          {1, "0F0001B002A", "Minta Kft"},          {1, "0A0001C020A", "1"},
        {1, "0A0001C021A", "1"},          {1, "0A0001C017A", ""},          {1, "0A0001C024A", ""},
        {1, "0E0001B002A", "Minta Kft"},  {1, "0E0001B003A", ""},          {1, "0F0002B002A", ""},
        {2, "0A0001C023A", "2"},          {2, "0A0001C024A", "1"},         {2, "0I0000B002A", ""},
    };
    for (const auto& c : checks) {
        TFieldList list;
        fillList(list, cases[c.list]);
        SetPageHeaders(list);
        EXPECT_EQ(list.Values(QString::fromLatin1(c.name)), QString::fromUtf8(c.value)) << c.list << " " << c.name;
    }
}

// The converter finishes a person on its working list, the editors' merge
// writes the totals on a sheet and finishes it: the same lines.
TEST(A0608FinishPerson, WorkingListGivesTheSheetsLines)
{
    const struct
    {
        QStringList lines;
        int pages;
    } cases[] = {
        // Zero totals over lines the fillers wrote, a zero total of an E page
        // marked "3" whose column A is there, page totals of I rows 261 and
        // 264 (marks when not zero), a total that is not zero.
        {{"0A0001C004A=Minta Kft", "0A0001C012A=Kiss Anna", "0B0001C0089DA=5", "0C0001C0096DA=9",
          "0E0001B009A=3", "0E0001C0143AA=7", "0E0001C0141CA=0310", "0E0002C0144CA=4", "0E0002C0145CA=-4",
          "0I0001C0261CA=3", "0I0001C0262CA=1", "0I0002C0265CA=2", "0G0001C0207CA=6", "0D0001C0136AA=12"},
         2},
        // Page totals of a page without components, the fixed totals alone.
        {{"0A0001C001A=123", "0B0001C0071BA=1", "0E0001B001A=1"}, 3},
        // An old reason field the only line of sheet D: it goes, and sheet D
        // has no page left to count.
        {{"0A0001C004A=Minta Kft", "0D0001C575A=9", "0B0001C0062BA=5"}, 1},
        // Old reason fields beside row 136, which keeps sheet D's page.
        {{"0A0001C004A=Minta Kft", "0D0001C573A=9", "0D0001C578A=8", "0D0001C0136AA=AB"}, 1},
        // Counts and headers of an earlier finish, stale; an E page marked
        // "3" whose columns C and A of row 141 are both there and whose row
        // 150 has column A only; H 241 C; I row 260 alone; a zero G total on
        // a page of no other G line.
        {{"0A0001C004A=Minta Kft", "0A0001C001A=123", "0A0001C020A=9", "0A0001C025A=4", "0E0001B002A=old",
          "0J0003B003A=old", "0E0002B009A=3", "0E0002C0141CA=0310", "0E0002C0141AA=0301", "0E0002C0150AA=5",
          "0H0002E0241CA=5", "0I0003C0260CA=2", "0G0003C0207CA=0", "0G0003C0208CA=0"},
         3},
        // E pages marked "3" with column A of row 143: on a page of the
        // count whose total is 0, one whose total is not, and one past the
        // count, which has no total.
        {{"0A0001C004A=Minta Kft", "0E0001B009A=3", "0E0001C0143AA=1", "0E0002B009A=3", "0E0002C0143AA=2",
          "0E0002C0144CA=5", "0E0004B009A=3", "0E0004C0143AA=4", "0E0004C0145CA=0"},
         2},
        // Totals there already with values of their own: one that comes out
        // 0 (a stale mark of I row 264 that goes with it), a stale 0 that
        // comes out a number (row 261 gives its mark), a total past the
        // count that stays, marks and all; the fixed total C 96 the only
        // line of sheet C, and a stale E total on a page marked "3".
        {{"0A0001C004A=Minta Kft", "0A0001C001A=123", "0I0001C0261CA=0", "0I0001C0262CA=2",
          "0I0001C0264CA=5", "0I0002C0264CA=7", "0I0002C0266CA=-7", "0I0004C0264CA=3", "0I0004C0261CA=0",
          "0B0001C0071BA=4", "0E0002B009A=3", "0E0002C0143CA=6", "0E0002C0142CA=1", "0F0002C0173CA=8"},
         2},
    };
    for (const auto& c : cases)
        SameOnSheetAndWorkingList(
            sheetOf(c.lines),
            [&c](TStringList& s) {
                TA0608_Konvert::WriteTotals(s, c.pages);
                FinishPersonSheet(s);
            },
            [&c](TFieldList& list) { TA0608_Konvert::FinishPerson(list, c.pages); },
            [](TStringList& s) { SortSheet(s); });
}

// The totals' mark of a code tells, from the code alone, which totals its
// line feeds: a code marked 0 feeds none (the totals of a list holding it
// alone are those of an empty list), and a marked one feeds those the
// sheet's lookups sum it into, whatever the page count.
TEST(A0608Totals, EachCodesMarkFeedsTheTotalsTheLookupsSumItInto)
{
    const EmploymentSheets::TTotalSums sums(A0608PageTotals);
    const struct
    {
        const char* code;
        bool feeds; // some total at a page count of 2
    } codes[] = {
        // Components of fixed totals (read on page 1 only), a fixed total
        // that is a component of another, one of several columns.
        {"0B0001C0071BA", true}, {"0B0002C0071BA", false}, {"0B0001C0089DA", true}, {"0C0001C0095DA", true},
        {"0C0001E0105CA", true}, {"0C0001E0118EA", true}, {"0C0001E0105AA", false},
        // Components of page totals, own lines, a page past the count,
        // instance 0000 and one that is no number.
        {"0E0001C0144CA", true}, {"0E0002C0145CA", true}, {"0E0001C0143CA", true}, {"0E0003C0144CA", false},
        {"0E0000C0144CA", false}, {"0E00A1C0144CA", false}, {"0I0001C0262CA", true}, {"0I0002C0261CA", true},
        {"0I0001D0270CA", true}, {"0J0002C0282CA", true}, {"0G0001C0214CA", true}, {"0F0002C0174CA", true},
        // Neighbours: another column, group, sheet or row; no "0" first or
        // "A" last; twelve or fourteen characters; a header.
        {"0E0001C0144DA", false}, {"0E0001D0144CA", false}, {"0H0001C0144CA", false}, {"0E0001C0146CA", false},
        {"1E0001C0144CA", false}, {"0E0001C0144CB", false}, {"0E0001C0144C", false}, {"0E0001C0144CAA", false},
        {"0E0001B001A", false}};
    for (const auto& c : codes) {
        // A code that feeds a total is marked; one marked 0 feeds none.
        const bool marked = sums.Mark(QString::fromLatin1(c.code)) != 0;
        if (c.feeds) {
            EXPECT_TRUE(marked) << c.code;
        }
        for (int pages : {1, 2}) {
            const QString line = QString::fromLatin1(c.code) + QStringLiteral("=7");
            TFieldList list;
            fillList(list, {line});
            TA0608_Konvert::WriteTotals(list, pages);
            TStringList fromList;
            list.AssignTo(fromList);
            SortSheet(fromList);
            TStringList sheet = sheetOf({line});
            TA0608_Konvert::WriteTotals(sheet, pages);
            SortSheet(sheet);
            EXPECT_EQ(fromList.ToQStringList(), sheet.ToQStringList()) << c.code << " " << pages;
            // The totals of an empty list, and the line itself.
            TFieldList empty;
            TA0608_Konvert::WriteTotals(empty, pages);
            fillList(empty, {line});
            TStringList alone;
            empty.AssignTo(alone);
            SortSheet(alone);
            const bool feedsNone = fromList.ToQStringList() == alone.ToQStringList();
            if (!marked) {
                EXPECT_TRUE(feedsNone) << c.code << " " << pages;
            }
            if (pages == 2) {
                EXPECT_EQ(feedsNone, !c.feeds) << c.code;
            }
        }
    }
    // The working list takes codes as written: one in lower case feeds none.
    EXPECT_NE(sums.Mark(u"0E0001C0144CA"), 0u);
    EXPECT_EQ(sums.Mark(u"0e0001c0144ca"), 0u);
}

// A conversion finishes every person on one working list, which keeps what
// it learnt of each code from person to person: a person's lines come out as
// the sheet's finish gives them, and as a list new to the codes gives them,
// whatever persons came before with the same codes (other values, other page
// counts, codes in lower case or of odd lengths, instances at the ends of
// the range or not numbers at all).
TEST(A0608FinishPerson, ListKeptFromPersonToPersonGivesEachPersonsLines)
{
    const struct
    {
        QStringList lines;
        int pages;
        // The sheet's finish is the judge too: not of codes in lower case or
        // of odd lengths, which the working list takes as written and a
        // sheet does not, nor of pages up to 9999, too many for the sheet's
        // totals by lookup.
        bool sheetToo;
    } persons[] = {
        // Totals of two pages, an E page marked "3", marks of H and I, an old
        // reason field.
        {{"0A0001C004A=Minta Kft", "0A0001C001A=123", "0B0001C0071BA=4", "0B0001C0089DA=1", "0C0001E0105BA=2",
          "0E0001B009A=3", "0E0001C0141CA=0310", "0E0001C0143AA=7", "0E0002C0144CA=4", "0E0002C0145CA=-4",
          "0H0002E0241CA=5", "0H0001C0242AA=1", "0I0001C0261CA=3", "0I0002C0260CA=1", "0I0002C0264CA=2",
          "0D0001C575A=9", "0D0001C0136AA=12", "0G0002C0207CA=6"},
         2, true},
        // The same codes with other values and one page: the page 2 totals
        // are past the count, the E mark is no "3", the zeros turn.
        {{"0A0001C004A=Masik Bt", "0A0001C001A=9", "0B0001C0071BA=0", "0B0001C0089DA=0", "0C0001E0105BA=-2",
          "0E0001B009A=1", "0E0001C0141CA=0", "0E0001C0143AA= 0 ", "0E0002C0144CA=0", "0E0002C0145CA=0",
          "0H0002E0241CA=0", "0H0001C0242AA=0", "0I0001C0261CA=0", "0I0002C0260CA=0", "0I0002C0264CA=0",
          "0D0001C0136AA=3", "0G0002C0207CA=0", "0G0002C0206CA=0"},
         1, true},
        // Totals there already with a page count that reaches them, counts
        // and headers of an earlier finish.
        {{"0A0001C004A=Minta Kft", "0A0001C012A=Kiss Anna", "0A0001C020A=7", "0E0002B002A=old",
          "0E0002C0143CA=5", "0E0002C0144CA=1", "0E0002B009A=3", "0E0002C0150AA=5", "0I0002C0264CA=5",
          "0I0002C0265CA=1", "0J0003C0282CA=2", "0F0001C0173CA=0", "0D0001C578A=1"},
         3, true},
        // Instances not numbers or 0000, beside page 1.
        {{"0A0001C004A=Minta Kft", "0E0001C0144CA=3", "0E0000C0144CA=2", "0E00A1C0144CA=5", "0E00A1B009A=3",
          "0E00A1C0141CA=1", "0J0000C0281CA=0", "0J0001C0282CA=1"},
         1, true},
        {{"0a0001c004a=Minta Kft", "0e0001b009a=3", "0e0001c0141ca=5", "0e0001c0143ca=0", "0i0001c0261ca=2",
          "0h0001c0241aa=1", "0d0001c575a=1", "0E0001C0144C=5", "0E0001C0144CAA=6", "0E=1", "0I0001C0261CA=0",
          "0E0001C0144CA=2", "0e0001b002a=x", "0A0001c020A=4"},
         1, false},
        {{"0E0001C0144CA=2", "0E0001C0144C=0", "0e0001c0143ca=1", "0E0001C0141CA=3", "0E0001B009A=3",
          "0i0001c0261ca=0", "0A0001C004A=Minta Kft"},
         2, false},
        {{"0A0001C004A=Minta Kft", "0E9999C0144CA=3", "0E9999C0145CA=4", "0E9999B009A=3", "0E9999C0141CA=1",
          "0E0000C0144CA=2", "0E0001C0144CA=5", "0J9999C0282CA=1", "0J0000C0281CA=0", "0I9999C0264CA=4"},
         9999, false},
    };
    const auto finished = [](TFieldList& list, const QStringList& lines, int pages) {
        list.Clear();
        fillList(list, lines);
        TA0608_Konvert::FinishPerson(list, pages);
        TStringList out;
        list.AssignTo(out);
        SortSheet(out);
        return out.ToQStringList().join(u'\n').toStdString();
    };
    // Forwards, backwards, and the first person again after the others.
    const int n = static_cast<int>(std::size(persons));
    std::vector<int> order;
    for (int k = 0; k < n; ++k) order.push_back(k);
    for (int k = n - 1; k >= 0; --k) order.push_back(k);
    order.push_back(n - 1);
    order.push_back(0);
    TFieldList list;
    for (int k : order) {
        const auto& p = persons[k];
        const std::string kept = finished(list, p.lines, p.pages);
        TFieldList fresh;
        EXPECT_EQ(kept, finished(fresh, p.lines, p.pages)) << k;
        if (!p.sheetToo) continue;
        TStringList sheet = sheetOf(p.lines);
        TA0608_Konvert::WriteTotals(sheet, p.pages);
        FinishPersonSheet(sheet);
        EXPECT_EQ(kept, sheet.ToQStringList().join(u'\n').toStdString()) << k;
    }
}

TEST(ConvertReturnDispatch, KindsWithoutAConverterLeaveTheReturnAlone)
{
    const QString folder = testsupport::NewTempFolder() + "/";
    for (int kind : {0, 4, 8, 200}) {
        TDokumentumok docs;
        EXPECT_EQ(ConvertReturn(folder, docs, kind), -1) << kind;
        EXPECT_EQ(docs.Kind(), 0);
        EXPECT_TRUE(docs.CompanyRecord().isEmpty() || docs.CompanyRecord() == QByteArray(773, '\0'));
    }
    // The 0608 converter on an empty folder: nothing to convert, nothing written.
    TDokumentumok docs;
    TConvertWarnings warnings;
    EXPECT_EQ(ConvertReturn(folder, docs, 1, &warnings), -1);
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace

namespace
{

TEST(SheetTools, SortsAsTheStringListSortsAndLooksUpWithoutCase)
{
    const QStringList lines = {"0b0001C0062BA=1", "0B0001C0062AA=x", "0A0001C012A=Ödön", "0A0001C012A=Őrs",
                               "0A0001C012A=ödön", "0E0002B001A=2",   "0E0001B001A=1",   "0A0001C01=a",
                               "0A0001C017A=3",   "zz",              "",                "0A0001C012A=Zoli"};
    TStringList fast(lines), reference(lines);
    SortSheet(fast);
    reference.Sort();
    EXPECT_EQ(fast.ToQStringList(), reference.ToQStringList());

    TStringList sheet(QStringList{"0B0001C0062BA=1", "0A0001C012A=first", "0a0001c012a=second"});
    {
        TSheetIndex index(sheet);
        EXPECT_EQ(index.Value("0A0001C012A"), QStringLiteral("first"));
        EXPECT_EQ(index.Value("0b0001c0062ba"), QStringLiteral("1"));
        index.SetValue("0B0001C0062BA", "2");
        index.SetValue("0C0001C0091DA", "3");
        index.Remove("0A0001C012A");
        EXPECT_FALSE(index.Has("0A0001C012A"));
    }
    EXPECT_EQ(sheet.ToQStringList(), (QStringList{"0B0001C0062BA=2", "0a0001c012a=second", "0C0001C0091DA=3"}));
}

} // namespace

namespace
{

// Sheets as the converters make them: ascending runs of field codes, lines
// equal but for case, a sorted sheet with a few lines appended, a sorted
// sheet with a sorted run of many lines appended (told or not that its head
// is sorted), and sizes on both sides of the merge passes; each sorted as
// the string list sorts.
TEST(SheetTools, SortsRunsAndAppendedLinesAsTheStringListDoes)
{
    std::mt19937 random(20061);
    for (int round = 0; round < 90; ++round) {
        const int size = round < 10 ? round : 20 + static_cast<int>(random() % 400);
        QStringList lines;
        for (int i = 0; i < size; ++i) {
            QString code = FieldCode(QLatin1Char("ABCDEI"[random() % 6]), 1 + static_cast<int>(random() % 3),
                                     QLatin1Char("BCD"[random() % 3]), static_cast<int>(random() % 300),
                                     QLatin1Char("ABC"[random() % 3]));
            if (random() % 5 == 0) code = code.toLower();
            lines << code + '=' + QString::number(i);
        }
        TStringList fast(lines), reference(lines);
        int sortedHead = 1;
        if (round % 3 == 1 && size > 0) {
            // Sorted, then a sorted run of lines (some equal but for case to
            // lines before them) appended.
            fast.Sort();
            reference.Sort();
            sortedHead = round % 2 ? fast.Count() : 1;
            TStringList run;
            for (int k = 0; k < 17 + static_cast<int>(random() % 40); ++k)
                run.Add(random() % 4 == 0 ? lines[static_cast<int>(random() % size)].toLower()
                                          : FieldCode(QLatin1Char("BCE"[random() % 3]), 1, QLatin1Char('C'),
                                                      static_cast<int>(random() % 300), QLatin1Char('A')) +
                                                "=r" + QString::number(k));
            run.Sort();
            fast.AddStrings(run);
            reference.AddStrings(run);
        }
        if (round % 3 == 0) {
            // Already sorted, then a few lines appended.
            fast.Sort();
            reference.Sort();
            for (int k = 0; k < 4; ++k) {
                const QString extra = FieldCode(QLatin1Char('B'), 1, QLatin1Char('B'), static_cast<int>(random() % 9),
                                                QLatin1Char('A')) + "=x";
                fast.Add(extra);
                reference.Add(extra);
            }
        }
        SortSheet(fast, sortedHead);
        reference.Sort();
        ASSERT_EQ(fast.ToQStringList(), reference.ToQStringList()) << "round " << round;
    }
}

// The index over a sheet larger than its first table, with names in both
// cases, removed names set again and names of sheets it does not index.
TEST(SheetTools, IndexKeepsTheFirstLineOfANameThroughGrowth)
{
    TStringList sheet;
    for (int row = 0; row < 300; ++row) sheet.Add(FieldCode(QLatin1Char('B'), 1, QLatin1Char('C'), row, QLatin1Char('B')) + "=" + QString::number(row));
    sheet.Add(QStringLiteral("0b0001c0005ba=later"));
    sheet.Add(QStringLiteral("0E0001C0143CA=7"));
    {
        TSheetIndex index(sheet, QStringLiteral("B"));
        EXPECT_EQ(index.Value("0B0001C0005BA"), QStringLiteral("5"));
        EXPECT_EQ(index.Value("0e0001c0143ca"), QStringLiteral("7")); // found line by line
        for (int row = 300; row < 700; ++row)
            index.SetValue(FieldCode(QLatin1Char('B'), 2, QLatin1Char('C'), row, QLatin1Char('B')), "n");
        EXPECT_EQ(index.Value("0B0002C0699BA"), QStringLiteral("n"));
        index.Remove("0B0001C0007BA");
        EXPECT_FALSE(index.Has("0B0001C0007BA"));
        index.SetValue("0B0001C0007BA", "again");
        EXPECT_EQ(index.Value("0b0001C0007BA"), QStringLiteral("again"));
        EXPECT_EQ(index.Value("0B0001C0299BA"), QStringLiteral("299"));
    }
    EXPECT_EQ(sheet.Count(), 300 + 2 + 400);
    EXPECT_EQ(sheet.Strings(sheet.Count() - 1), QStringLiteral("0B0001C0007BA=again"));
    EXPECT_EQ(sheet.IndexOfName("0B0001C0007BA"), sheet.Count() - 1);
}

// The page headers' writer against the sheet's index: the same writes give the
// same lines, whether a name's line is there in its own case or another,
// twice, or not at all, and whether the value is empty; FirstValuesOf reads
// what the string list's Values does.
TEST(SheetTools, NameWritesGiveTheLinesOfTheIndex)
{
    const QStringList lines = {"0A0001C003A=Minta", "0a0001c003a=second", "0E0001B001A=1",  "0e0002b002a=old",
                               "0B0001B001A=x",     "0B0001B001A=twice",  "0A0001D005A=9", "0A0001D007a=2",
                               "0E0001C0151AA=0301", "0A0001C001A=",      "noequals"};
    const struct
    {
        const char* name;
        const char* value;
    } writes[] = {
        {"0E0002B002A", "new"}, // another case: replaced in place, in the name written
        {"0B0001B001A", ""},    // the first of two lines removed
        {"0E0001B001A", "7"},   {"0E0003B004A", "added"}, {"0E0003B005A", ""}, // nothing to remove
        {"0A0001D005A", "2"},   {"0A0001D007A", ""},      {"0A0001D006A", "1"},
    };
    // All the writes, then only those that change no line in place (a
    // removal and an append): the lines before the first appended one are as
    // the sheet had them.
    const struct
    {
        std::vector<size_t> writes;
        int firstChanged;
    } sets[] = {{{0, 1, 2, 3, 4, 5, 6, 7}, 2}, {{3, 4, 6}, 10}};
    for (const auto& set : sets) {
        TStringList byIndex(lines), byWrites(lines);
        TSheetIndex index(byIndex);
        TSheetNameWrites named(byWrites, MayBePageHeaderOrCount);
        for (const size_t k : set.writes) {
            index.SetValue(writes[k].name, writes[k].value);
            named.SetValue(writes[k].name, writes[k].value);
        }
        index.Commit();
        named.Commit();
        EXPECT_EQ(byWrites.ToQStringList(), byIndex.ToQStringList()) << set.firstChanged;
        EXPECT_EQ(named.FirstChanged(), index.FirstChanged()) << set.firstChanged;
        EXPECT_EQ(named.FirstChanged(), set.firstChanged);
    }
    {
        TStringList byWrites(lines);
        TSheetNameWrites named(byWrites, MayBePageHeaderOrCount);
        for (const auto& w : writes) named.SetValue(w.name, w.value);
        named.Commit();
        EXPECT_TRUE(byWrites.ToQStringList().contains("0E0002B002A=new"));
    }

    for (const char* name : {"0E0002B002A", "0e0001b001a", "0B0001B001A", "0A0001D006A"})
        EXPECT_TRUE(MayBePageHeaderOrCount(QString::fromLatin1(name))) << name;
    for (const char* name : {"0E0001B008A", "0E0001C0151AA", "0A0001C003A", "0A0001D0"})
        EXPECT_FALSE(MayBePageHeaderOrCount(QString::fromLatin1(name))) << name;

    const TStringList sheet(lines);
    const char* const names[] = {"0a0001C003A", "0A0001C001A", "0A0001C009A", "0A0001D007A"};
    QString values[4];
    FirstValuesOf(sheet, {names[0], names[1], names[2], names[3]}, values);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(values[k], sheet.Values(QLatin1String(names[k]))) << names[k];
}

// The working list through removals, setting removed codes again and growth
// of its table: lines keep their first place, a code set again after its
// removal goes to the end, as the string list's setter does.
TEST(FieldList, KeepsTheStringListsOrderThroughRemovalsAndGrowth)
{
    TFieldList list;
    TStringList reference;
    std::mt19937 random(7);
    for (int round = 0; round < 2; ++round) {
        list.Clear();
        reference.Clear();
        for (int step = 0; step < 3000; ++step) {
            const QString code = FieldCode(QLatin1Char('C'), 1, QLatin1Char('C'), static_cast<int>(random() % 500),
                                           QLatin1Char('A'));
            const QString value = random() % 4 == 0 ? QString() : QString::number(step);
            list.SetValues(code, value);
            reference.SetValues(code, value);
        }
        TStringList out;
        list.AssignTo(out);
        ASSERT_EQ(out.ToQStringList(), reference.ToQStringList());
        EXPECT_EQ(list.Count(), reference.Count());
        for (int i = 0; i < reference.Count(); i += 7)
            EXPECT_EQ(list.Values(reference.Names(i)), reference.ValueFromIndex(i));
    }
}

// A text copied to the very end of an allocation of exactly its size: a read
// past its end is caught (under the address sanitizer).
class TTextAtEnd
{
public:
    explicit TTextAtEnd(const QString& text) : m_chars(new char16_t[static_cast<size_t>(std::max<qsizetype>(text.size(), 1))]), m_size(text.size())
    {
        std::copy_n(text.utf16(), m_size, m_chars.get());
    }
    QStringView View() const { return QStringView(m_chars.get(), m_size); }

private:
    std::unique_ptr<char16_t[]> m_chars;
    qsizetype m_size;
};

// Codes and values of every short length, compared and copied in wide
// steps: codes of 1..20 characters that differ only in their first or their
// last character (or their case) are lines apart; values of 0..40
// characters are set, replaced by longer and shorter ones in place or past
// their room, and read back exactly, person after person. Every code and
// value comes from the end of an allocation of its own.
TEST(FieldList, CodesAndValuesOfEveryLengthFromTheEndsOfTheirBuffers)
{
    // The codes by length: a code, the same with another first character,
    // with another last one, in lower case.
    std::vector<std::vector<QString>> groups;
    for (int length = 1; length <= 20; ++length) {
        QString code;
        for (int k = 0; k < length; ++k) code += QLatin1Char(k % 3 == 0 ? char('0' + k % 10) : char('A' + (k * 7) % 26));
        QString first = code, last = code;
        first[0] = QLatin1Char('X');
        last[length - 1] = QLatin1Char('Y');
        groups.push_back({code, first});
        if (length > 1) groups.back().push_back(last);
        if (code.toLower() != code) groups.back().push_back(code.toLower());
    }
    std::vector<QString> codes;
    for (const auto& group : groups) codes.insert(codes.end(), group.begin(), group.end());
    const auto valueOf = [](int length, int seed) {
        QString value;
        for (int k = 0; k < length; ++k) value += QChar(char16_t(k % 5 == 4 ? 0xE9 + (seed + k) % 3 : 'a' + (seed + k) % 26));
        return value;
    };
    const auto expectSame = [&codes](const TFieldList& list, const TModelLines& model) {
        for (const QString& code : codes) {
            const TTextAtEnd at(code);
            EXPECT_EQ(list.ValueView(at.View()), model.Value(code)) << code.toStdString();
        }
        TStringList out;
        list.AssignTo(out);
        EXPECT_EQ(out.ToQStringList(), model.Lines());
        EXPECT_EQ(list.Count(), static_cast<int>(model.lines.size()));
    };
    // A person that sets the one code of a length where the list expects
    // another of it, which the person before set.
    for (const auto& group : groups)
        for (const QString& expected : group)
            for (const QString& other : group) {
                TFieldList list;
                const TTextAtEnd before(expected), code(other), one(QStringLiteral("1")), two(QStringLiteral("2"));
                list.SetValues(before.View(), one.View());
                list.Clear();
                list.SetValues(code.View(), two.View());
                EXPECT_EQ(list.Values(expected), expected == other ? "2" : "") << expected.toStdString() << " " << other.toStdString();
                EXPECT_EQ(list.Count(), 1);
            }
    TFieldList list;
    for (int person = 0; person < 6; ++person) {
        list.Clear();
        TModelLines model;
        // Each person sets the codes of one length in an order of its own
        // (turned by one more place than the person before), so that the
        // list, which expects the last person's order, compares codes that
        // differ only in their first or their last character.
        std::vector<QString> order;
        for (const auto& group : groups)
            for (size_t k = 0; k < group.size(); ++k) order.push_back(group[(k + static_cast<size_t>(person)) % group.size()]);
        // Every code once, then again at other lengths: shorter ones in
        // place, longer ones past the room, empty ones removing the line.
        for (int pass = 0; pass < 3; ++pass)
            for (size_t i = 0; i < order.size(); ++i) {
                const int length = static_cast<int>((i * 7 + static_cast<size_t>(pass * 13 + person * 5)) % 41);
                const QString value = valueOf(length, static_cast<int>(i) + pass);
                const TTextAtEnd code(order[i]), text(value);
                list.SetValues(code.View(), text.View());
                model.Set(order[i], value);
            }
        expectSame(list, model);
        // One code through every length, up and down.
        const QString& code = codes[static_cast<size_t>(person * 11) % codes.size()];
        for (int length = 0; length <= 40; ++length)
            for (int length2 : {length, 40 - length}) {
                const QString value = valueOf(length2, length);
                const TTextAtEnd at(code), text(value);
                list.SetValues(at.View(), text.View());
                model.Set(code, value);
                ASSERT_EQ(list.ValueView(at.View()), value) << code.toStdString() << " " << length2;
            }
        expectSame(list, model);
    }
    // Values that are the list's own text: a code of its (whose text grows
    // under it as the new code is added) and a value of its, set again in
    // place over a value of another length.
    for (int k = 0; k < 300; ++k) {
        QStringView last;
        list.ForEach([&last](QStringView code, QStringView) { last = code; });
        const QString expected = last.toString();
        const QString fresh = QStringLiteral("NEW%1").arg(k);
        list.SetValues(fresh, last);
        ASSERT_EQ(list.Values(fresh), expected);
        const QString before = list.Values(codes[0]);
        list.SetValues(codes[0], list.ValueView(fresh).mid(k % 3));
        ASSERT_EQ(list.Values(codes[0]), expected.mid(k % 3)) << before.toStdString();
    }
    // The same where the list expects the code (the persons before did the
    // same): a value set again from its own text, shifted by a character,
    // in place, and then its own text again for a longer value.
    TFieldList shifted;
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123");
    for (int person = 0; person < 3; ++person) {
        shifted.Clear();
        shifted.SetValues(u"P", alphabet);
        shifted.SetValues(u"P", shifted.ValueView(u"P").mid(1));
        EXPECT_EQ(shifted.Values(u"P"), alphabet.mid(1)) << person;
        shifted.SetValues(u"Q", u"x");
        shifted.SetValues(u"Q", shifted.ValueView(u"P"));
        EXPECT_EQ(shifted.Values(u"Q"), alphabet.mid(1)) << person;
    }
}

// A walk's marks of the codes: asked once per code and table whatever the
// persons, codes new to a later person marked as they come, tables apart by
// tag; removals by mark as by RemoveIf; the sheet's walk asks every line.
TEST(FieldList, MarksOfTheCodesAreAskedOncePerCodeAndTable)
{
    TFieldList list;
    static const char tagA = 0, tagB = 0;
    std::map<QString, int> askedA;
    int askedB = 0;
    const auto markA = [&askedA](QStringView code) {
        ++askedA[code.toString()];
        return quint32(code.mid(7, 4).toInt());
    };
    const auto markB = [&askedB](QStringView code) {
        ++askedB;
        return quint32(code.size());
    };
    std::mt19937 random(5);
    std::set<QString> seen;
    for (int person = 0; person < 6; ++person) {
        list.Clear();
        // Later persons bring codes of their own besides the common ones.
        for (int row = 1; row <= 40 + 10 * person; ++row)
            if (random() % 3 != 0) {
                const QString code = FieldCode(QLatin1Char('B'), 1, QLatin1Char('C'), row, QLatin1Char('A'));
                list.SetValues(code, QString::number(row * 10 + person));
                seen.insert(code);
            }
        int lines = 0;
        list.ForEachMarked(&tagA, markA, [&](quint32 mark, QStringView code, QStringView value) {
            ++lines;
            EXPECT_EQ(mark, quint32(code.mid(7, 4).toInt())) << code.toString().toStdString();
            EXPECT_EQ(value.toInt(), int(mark) * 10 + person);
        });
        EXPECT_EQ(lines, list.Count());
        // Every line of a row divisible by 4 goes.
        list.RemoveIfMarked(&tagB, markB, [&](quint32 mark, QStringView code, QStringView) {
            EXPECT_EQ(mark, 13u);
            return code.mid(7, 4).toInt() % 4 == 0;
        });
        list.ForEach([](QStringView code, QStringView) { EXPECT_NE(code.mid(7, 4).toInt() % 4, 0); });
    }
    for (const auto& [code, asked] : askedA) EXPECT_EQ(asked, 1) << code.toStdString();
    EXPECT_EQ(askedA.size(), seen.size());
    EXPECT_LE(askedB, static_cast<int>(seen.size()));

    TStringList sheet;
    list.AssignTo(sheet);
    TSheetFields fields(sheet, QStringLiteral("B"));
    int asked = 0;
    fields.RemoveIfMarked(&tagA, [&asked](QStringView) { return quint32(++asked); },
                          [](quint32 mark, QStringView, QStringView) { return mark % 2 == 0; });
    fields.Commit();
    EXPECT_EQ(asked, list.Count());
    EXPECT_EQ(sheet.Count(), (list.Count() + 1) / 2);
}

// The working list's lines written in the sheet's order are those of the
// sheet made of it and sorted: codes in any order, of other lengths and
// prefixes of one another, values past ASCII.
TEST(FieldList, SortedLinesAreTheSortedSheets)
{
    TFieldList list;
    std::mt19937 random(11);
    const QStringList values = {QStringLiteral("1"), QStringLiteral("Éva"), QStringLiteral("éva"),
                                QStringLiteral("a=b"), QStringLiteral(" 0 "), QStringLiteral("Zoé")};
    for (int round = 0; round < 3; ++round) {
        list.Clear();
        for (int step = 0; step < 400; ++step) {
            QString code = FieldCode(QLatin1Char("BCDEI"[random() % 5]), 1 + static_cast<int>(random() % 3),
                                     QLatin1Char('C'), static_cast<int>(random() % 300), QLatin1Char('A'));
            if (random() % 5 == 0) code.chop(static_cast<int>(1 + random() % 4));
            list.SetValues(code, random() % 7 == 0 ? QString() : values[static_cast<int>(random() % values.size())]);
        }
        TStringList sheet;
        list.AssignTo(sheet);
        SortSheet(sheet);
        TSheetLinesBuilder builder(4096);
        list.AddSortedTo(builder);
        EXPECT_EQ(builder.Take()->ToQStringList(), sheet.ToQStringList());
    }
}

// Lines whose keys do not tell their order go through the full comparison
// and still stand where the sheet's sort puts them: codes in lower case or
// equal to others but for case, past ASCII near the start (and past the
// sheet's code page), longer than the packed key with equal first
// characters, values past ASCII right after a short code; each set written
// in ascending runs, descending and interleaved.
TEST(FieldList, SortedLinesWhereTheKeysDoNotTell)
{
    const struct
    {
        const char* what;
        std::vector<std::pair<QString, QString>> lines;
    } cases[] = {
        {"lower case and case-equal codes",
         {{QStringLiteral("0d0001c0002ca"), QStringLiteral("1")},
          {QStringLiteral("0D0001C0002CA"), QStringLiteral("1")},
          {QStringLiteral("0D0001C0001CA"), QStringLiteral("2")},
          {QStringLiteral("0d0001C0001CA"), QStringLiteral("0")},
          {QStringLiteral("0D0001c0003cA"), QStringLiteral("3")}}},
        {"past ASCII in the code",
         {{QStringView(u"0\u01500001C0001AA").toString(), QStringLiteral("1")},
          {QStringView(u"0\u00d60001C0001AA").toString(), QStringLiteral("1")},
          {QStringLiteral("0O0001C0001AA"), QStringLiteral("1")},
          {QStringLiteral("0Z0001C0001AA"), QStringLiteral("1")},
          {QStringView(u"0\u01510001C0001AA").toString(), QStringLiteral("1")},
          {QStringView(u"0\u4e2d0001C0001AA").toString(), QStringLiteral("1")},
          {QStringLiteral("0?0001C0001AB"), QStringLiteral("1")},
          {QStringLiteral("0A0001C0001AA"), QStringLiteral("1")}}},
        {"codes longer than the key",
         {{QStringLiteral("0D0001C0459CA123B"), QStringLiteral("1")},
          {QStringLiteral("0D0001C0459CA123A"), QStringLiteral("1")},
          {QStringLiteral("0D0001C0459CA123"), QStringLiteral("9")},
          {QStringLiteral("0D0001C0459CA12"), QStringLiteral("22")},
          {QStringLiteral("0D0001C0459CA12X"), QStringLiteral("21")},
          {QStringLiteral("0d0001C0459CA123a"), QStringLiteral("0")}}},
        {"values past ASCII after short codes",
         {{QStringLiteral("A1"), QStringView(u"\u00c9va").toString()},
          {QStringLiteral("A1X"), QStringLiteral("F")},
          {QStringLiteral("A2"), QStringLiteral("Eva")},
          {QStringLiteral("A3"), QStringView(u"\u00e9va").toString()},
          {QStringLiteral("A0"), QStringLiteral("Zoe")},
          {QStringLiteral("a1"), QStringLiteral("F")}}},
        {"plain codes",
         {{QStringLiteral("0D0001C0003CA"), QStringLiteral("3")},
          {QStringLiteral("0D0001C0001CA"), QStringLiteral("1")},
          {QStringLiteral("0D0001C0002CA"), QStringLiteral("2")},
          {QStringLiteral("0C0001C0001CA"), QStringLiteral("1")},
          {QStringLiteral("0D0001C0001CB"), QStringLiteral("1")}}},
    };
    TFieldList list;
    for (const auto& c : cases) {
        const int n = static_cast<int>(c.lines.size());
        // The same lines in ascending runs of two, reversed, and the two
        // halves interleaved.
        std::vector<std::vector<int>> orders(3);
        for (int i = 0; i < n; ++i) {
            orders[0].push_back(i % 2 == 0 ? i + 1 < n ? i + 1 : i : i - 1);
            orders[1].push_back(n - 1 - i);
            orders[2].push_back(i % 2 == 0 ? i / 2 : (n + 1) / 2 + i / 2);
        }
        for (const std::vector<int>& order : orders) {
            list.Clear();
            for (const int i : order)
                list.SetValues(c.lines[static_cast<size_t>(i)].first, c.lines[static_cast<size_t>(i)].second);
            TStringList sheet;
            list.AssignTo(sheet);
            SortSheet(sheet);
            TSheetLinesBuilder builder(4096);
            list.AddSortedTo(builder);
            EXPECT_EQ(builder.Take()->ToQStringList(), sheet.ToQStringList()) << c.what;
        }
    }
}

// A long ascending run with a few lines set after it (totals, page headers,
// counts) is written in the sheet's order: the late lines among the run, at
// its ends, equal but for case to a line of the run, and a line removed and
// set again; the list used for one person after another, so that codes seen
// before belong to no line of the next person until set again.
TEST(FieldList, LateLinesAfterALongRunAndCodesOfEarlierPersons)
{
    QStringList run;
    for (int row = 1; row <= 64; ++row)
        run << FieldCode(QLatin1Char('D'), 1, QLatin1Char('C'), row * 10, QLatin1Char('A'));
    const struct
    {
        const char* what;
        std::vector<std::pair<QString, QString>> late; // set after the run, in order
        QStringList removed;                           // removed before the late lines
    } cases[] = {
        {"one among the run", {{QStringLiteral("0D0001C0155CA"), QStringLiteral("1")}}, {}},
        {"three out of order",
         {{QStringLiteral("0D0001C0405CA"), QStringLiteral("1")},
          {QStringLiteral("0D0001C0015CA"), QStringLiteral("2")},
          {QStringLiteral("0D0001C0325CA"), QStringLiteral("3")}},
         {}},
        {"before and after the run",
         {{QStringLiteral("0Z0001B001A"), QStringLiteral("1")}, {QStringLiteral("0A0001B001A"), QStringLiteral("2")}},
         {}},
        {"equal but for case to a line of the run",
         {{QStringLiteral("0d0001C0100CA"), QStringLiteral("100")}, {QStringLiteral("0D0001c0200CA"), QStringLiteral("7")}},
         {}},
        {"removed and set again", {{QStringLiteral("0D0001C0300CA"), QStringLiteral("9")}}, {QStringLiteral("0D0001C0300CA")}},
        {"a short code among the run", {{QStringLiteral("0D0001C03"), QStringLiteral("5")}}, {}},
    };
    TFieldList list;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        for (const QString& code : run) EXPECT_TRUE(list.ValueView(code).isNull()) << code.toStdString();
        for (int i = 0; i < run.size(); ++i) list.SetValues(run[i], QString::number(i + 1));
        for (const QString& code : c.removed) list.SetValues(code, QString());
        for (const auto& [code, value] : c.late) list.SetValues(code, value);
        // The reference: the lines in the order set, sorted stably as the
        // sheet's Sort compares them.
        std::vector<QString> expected;
        for (int i = 0; i < run.size(); ++i)
            if (!c.removed.contains(run[i])) expected.push_back(run[i] + QLatin1Char('=') + QString::number(i + 1));
        for (const auto& [code, value] : c.late) expected.push_back(code + QLatin1Char('=') + value);
        TStringList assigned;
        list.AssignTo(assigned);
        EXPECT_EQ(assigned.ToQStringList(), QStringList(expected.begin(), expected.end()));
        std::stable_sort(expected.begin(), expected.end(),
                         [](const QString& a, const QString& b) { return CompareSheetLines(a, b) < 0; });
        TSheetLinesBuilder builder(4096);
        list.AddSortedTo(builder);
        EXPECT_EQ(builder.Take()->ToQStringList(), QStringList(expected.begin(), expected.end()));
        EXPECT_EQ(list.Count(), static_cast<int>(expected.size()));
    }
}

// One list used for person after person with the same codes, new ones
// arriving now and then (among the known ones, equal but for case to one,
// past ASCII, a prefix of another), each person's lines in another order:
// every hand-over is the sorted sheet, also while later codes are not yet
// placed among the earlier ones and after they are.
TEST(FieldList, PersonAfterPersonWhileNewCodesArrive)
{
    QStringList codes;
    for (int row = 1; row <= 40; ++row)
        codes << FieldCode(QLatin1Char('D'), 1, QLatin1Char('C'), row * 10, QLatin1Char('A'));
    const struct
    {
        int person; // the first person that sets it
        QString code;
    } arriving[] = {
        {5, QStringLiteral("0D0001C0155AA")},
        {9, QStringLiteral("0d0001C0100AA")},
        {9, QStringLiteral("0D0001C01")},
        {20, QStringView(u"0Ő0001C0001AA").toString()},
        {24, QStringLiteral("0A0001B001A")},
        {60, QStringLiteral("0D0001C0200AA0")},
    };
    const QStringList values = {QStringLiteral("1"), QStringLiteral("0"), QStringView(u"\u00c9va").toString(),
                                QStringLiteral("Eva"), QStringLiteral("12")};
    TFieldList list;
    std::mt19937 random(5);
    for (int person = 0; person < 90; ++person) {
        SCOPED_TRACE(person);
        QStringList set = codes;
        for (const auto& a : arriving)
            if (person >= a.person && (person - a.person) % 3 != 1) set << a.code;
        std::shuffle(set.begin(), set.end(), random);
        list.Clear();
        std::vector<QString> expected;
        for (const QString& code : set) {
            const QString& value = values[static_cast<int>(random() % values.size())];
            list.SetValues(code, value);
            expected.push_back(code + QLatin1Char('=') + value);
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const QString& a, const QString& b) { return CompareSheetLines(a, b) < 0; });
        TSheetLinesBuilder builder(4096);
        list.AddSortedTo(builder);
        ASSERT_EQ(builder.Take()->ToQStringList(), QStringList(expected.begin(), expected.end()));
    }
}

// Persons one after another on one list, most setting the codes of the one
// before in the same order: each hand-over is its own sorted sheet, also when
// a person sets them in the order before but a line is removed or two are
// set the other way round, when two codes equal but for case leave the order
// to their values (which decide the other way for the next person), and when
// a new code comes and the codes are placed again.
TEST(FieldList, PersonsSettingTheCodesOfThePersonBefore)
{
    QStringList base;
    for (int row = 1; row <= 40; ++row)
        base << FieldCode(QLatin1Char(row % 3 == 0 ? 'E' : 'D'), 1, QLatin1Char('C'), row * 10, QLatin1Char('A'));
    std::shuffle(base.begin(), base.end(), std::mt19937(17));
    const struct
    {
        const char* what;
        int swapAt;    // the lines at swapAt and swapAt + 1 set the other way round; -1 none
        int removeAt;  // the line removed after all are set; -1 none
        QString extra; // a code set last, empty for none
        int seed;      // of the values
    } persons[] = {
        {"the first person", -1, -1, QString(), 1},
        {"the same codes in the same order", -1, -1, QString(), 2},
        {"the same again, other values", -1, -1, QString(), 3},
        {"a line removed", -1, 5, QString(), 4},
        {"the same line removed again", -1, 5, QString(), 5},
        {"two lines set the other way round", 10, -1, QString(), 6},
        {"that order again", 10, -1, QString(), 7},
        {"the order before that", -1, -1, QString(), 8},
        {"a code equal but for case to another", -1, -1, QStringLiteral("0e0001C0300AA"), 9},
        {"the same codes, the values deciding the other way", -1, -1, QStringLiteral("0e0001C0300AA"), 10},
        {"and back", -1, -1, QStringLiteral("0e0001C0300AA"), 11},
        {"a new code among the known", -1, -1, QStringLiteral("0D0001C0155AA"), 12},
        {"the first person's codes again", -1, -1, QString(), 13},
        {"and again", -1, -1, QString(), 14},
        {"the new code again", -1, -1, QStringLiteral("0D0001C0155AA"), 15},
        {"the same", -1, -1, QStringLiteral("0D0001C0155AA"), 16},
        // Many persons in orders of their own, then the orders of some of
        // them again: an order kept long ago, the one just before.
        {"another order", 1, -1, QString(), 17},
        {"another", 3, -1, QString(), 18},
        {"another", 5, -1, QString(), 19},
        {"another", 7, -1, QString(), 20},
        {"another", 9, -1, QString(), 21},
        {"another", 11, -1, QString(), 22},
        {"another", 13, -1, QString(), 23},
        {"the order of one kept long ago", 3, -1, QString(), 24},
        {"another", 15, -1, QString(), 25},
        {"another", 17, -1, QString(), 26},
        {"the one before", 17, -1, QString(), 27},
        {"another, with a line removed", 19, 2, QString(), 28},
        {"the one before with it", 17, -1, QString(), 29},
    };
    TFieldList list;
    TSheetLinesBuilder builder(4096);
    for (const auto& p : persons) {
        SCOPED_TRACE(p.what);
        QStringList order = base;
        if (p.swapAt >= 0) order.swapItemsAt(p.swapAt, p.swapAt + 1);
        list.Clear();
        std::vector<QString> expected;
        for (int i = 0; i < order.size(); ++i) {
            const QString value = QString::number((i * 7 + p.seed) % 13 + 1);
            list.SetValues(order[i], value);
            if (i != p.removeAt) expected.push_back(order[i] + QLatin1Char('=') + value);
        }
        if (p.removeAt >= 0) list.SetValues(order[p.removeAt], QString());
        if (!p.extra.isEmpty()) {
            // Before or after the line of the same code but for case.
            const QString value = p.seed % 2 == 1 ? QStringLiteral("0") : QStringLiteral("99");
            list.SetValues(p.extra, value);
            expected.push_back(p.extra + QLatin1Char('=') + value);
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const QString& a, const QString& b) { return CompareSheetLines(a, b) < 0; });
        list.AddSortedTo(builder);
        ASSERT_EQ(builder.Take()->ToQStringList(), QStringList(expected.begin(), expected.end()));
    }
}

// The persons' lists handed over into one builder, and the sorted lines each
// should be: every list whole, each line ended by its zero.
struct THandOvers
{
    std::vector<std::unique_ptr<TStringList>> lists;
    std::vector<QStringList> expected;

    void Add(const TFieldList& list, TSheetLinesBuilder& builder, std::vector<QString> lines)
    {
        std::stable_sort(lines.begin(), lines.end(),
                         [](const QString& a, const QString& b) { return CompareSheetLines(a, b) < 0; });
        list.AddSortedTo(builder);
        lists.push_back(builder.Take());
        expected.push_back(QStringList(lines.begin(), lines.end()));
    }
    void Check() const
    {
        for (size_t person = 0; person < lists.size(); ++person) {
            ASSERT_EQ(lists[person]->ToQStringList(), expected[person]) << "person " << person;
            for (int i = 0; i < lists[person]->Count(); ++i) {
                const QString& line = lists[person]->StringRef(i);
                ASSERT_EQ(line.utf16()[line.size()], 0) << "person " << person << " line " << i;
            }
        }
    }
};

// Persons handed over one after another into one builder of shared blocks,
// as a conversion does, all lists kept: codes and values of every length
// around the groups the hand-over copies (a new code each person, so that the
// last code known ends its buffer, and values that grow the value buffer), a
// short value after a long code. Every list is its person's sorted lines,
// also after the persons after it were written, and a line edited afterwards
// changes no other.
TEST(FieldList, PersonsHandedOverIntoSharedBlocks)
{
    const struct
    {
        const char* what;
        int codeLength; // 0: every length from 1 to 24 in turn
        int valueLength;
    } cases[] = {
        {"codes of every length", 0, 3},
        {"values of every length", 13, 0},
        {"both of every length", 0, 0},
        {"a long code and a one-character value", 23, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFieldList list;
        TSheetLinesBuilder builder(2048);
        std::mt19937 random(3);
        THandOvers handed;
        for (int person = 0; person < 60; ++person) {
            list.Clear();
            std::vector<QString> lines;
            const auto set = [&](const QString& code, int valueLength) {
                QString value;
                for (int k = 0; k < valueLength; ++k) value += QChar(u'0' + (person + k) % 10);
                list.SetValues(code, value);
                lines.push_back(code + QLatin1Char('=') + value);
            };
            for (int f = 0; f < 30; ++f) {
                const int codeLength = c.codeLength > 0 ? c.codeLength : 1 + (f + person) % 24;
                const int valueLength = c.valueLength > 0 ? c.valueLength : 1 + static_cast<int>(random() % 40);
                const QString code = (QStringLiteral("0D0001C%1").arg(f, 4, 10, QLatin1Char('0')) +
                                      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX")).left(codeLength);
                if (std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(code + '='); }))
                    continue;
                set(code, valueLength);
            }
            set(QStringLiteral("0Z%1").arg(person).left(c.codeLength > 0 ? c.codeLength : 2 + person % 23),
                c.valueLength > 0 ? c.valueLength : 1 + person % 17);
            handed.Add(list, builder, std::move(lines));
        }
        ASSERT_NO_FATAL_FAILURE(handed.Check());
        auto& lists = handed.lists;
        const auto& expected = handed.expected;
        lists[5]->SetStrings(0, lists[5]->Strings(0) + "1");
        QString appended = lists[6]->Strings(lists[6]->Count() - 1);
        appended += "2";
        EXPECT_EQ(lists[5]->Strings(0), expected[5][0] + "1");
        EXPECT_EQ(appended, expected[6].back() + "2");
        EXPECT_EQ(lists[6]->ToQStringList(), expected[6]);
        EXPECT_EQ(lists[4]->ToQStringList(), expected[4]);
    }
}

// Persons with the same codes in the same places, written in the order kept
// from the person before: codes of every length from 1 to 24 (the hand-over
// copies those of nine to sixteen characters otherwise than the rest),
// values of every length, the shortest code last in the block, a removed
// line; every list is its person's sorted lines, whole, after the rest.
TEST(FieldList, PersonsInTheKeptOrderWithCodesOfEveryLength)
{
    const struct
    {
        const char* what;
        bool shortestLast; // the one-character code set last (its line last in the block)
        int removeAt;      // the field emptied after all are set; -1 none
    } cases[] = {
        {"every field", false, -1},
        {"the shortest code last", true, -1},
        {"a field removed", false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QString> codes;
        for (int length = 2; length <= 24; ++length)
            codes.push_back(QStringLiteral("0D%1ABCDEFGHIJKLMNOPQRSTUVWX").arg(length, 4, 10, QLatin1Char('0')).left(length));
        if (c.shortestLast)
            codes.push_back(QStringLiteral("9"));
        else
            codes.insert(codes.begin() + 3, QStringLiteral("9"));
        TFieldList list;
        TSheetLinesBuilder builder(1024);
        THandOvers handed;
        for (int person = 0; person < 12; ++person) {
            list.Clear();
            std::vector<QString> lines;
            for (size_t f = 0; f < codes.size(); ++f) {
                QString value;
                const int length = 1 + static_cast<int>((f * 5 + static_cast<size_t>(person) * 3) % 37);
                for (int k = 0; k < length; ++k) value += QChar(u'a' + (person + k + static_cast<int>(f)) % 26);
                list.SetValues(codes[f], value);
                if (static_cast<int>(f) != c.removeAt) lines.push_back(codes[f] + QLatin1Char('=') + value);
            }
            if (c.removeAt >= 0) list.SetValues(codes[static_cast<size_t>(c.removeAt)], QString());
            handed.Add(list, builder, std::move(lines));
        }
        ASSERT_NO_FATAL_FAILURE(handed.Check());
    }
}

// Codes past four digits keep every digit of the row, and the page instance
// its last four, whether or not the code was made before.
TEST(FieldCodes, OutsideTheUsualRangesAndMadeTwice)
{
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(FieldCode(QLatin1Char('E'), 2, QLatin1Char('D'), 162, QLatin1Char('A')), QStringLiteral("0E0002D0162AA"));
        EXPECT_EQ(FieldCode(QLatin1Char('E'), 12345, QLatin1Char('D'), 7, QLatin1Char('A')), QStringLiteral("0E2345D0007AA"));
        EXPECT_EQ(FieldCode(QLatin1Char('E'), 1, QLatin1Char('D'), 12345, QLatin1Char('A')), QStringLiteral("0E0001D12345AA"));
        EXPECT_EQ(FieldCode(QChar(0x150), 1, QLatin1Char('D'), 3, QLatin1Char('A')), QStringView(u"0\u01500001D0003AA").toString());
        EXPECT_EQ(HeaderCode(QLatin1Char('G'), 10012, 8), QStringLiteral("0G0012B008A"));
        EXPECT_EQ(HeaderCode(QLatin1Char('G'), 1, 1234), QStringLiteral("0G0001B1234A"));
        EXPECT_EQ(PageInstanceText(3), QStringLiteral("0003"));
        EXPECT_EQ(PageInstanceText(-1), QStringLiteral("9999"));
    }
}

// The codes made in a buffer are those FieldCode and HeaderCode make, in the
// usual ranges and past them.
TEST(FieldCodes, MadeInABufferAsTheStringsAre)
{
    const struct
    {
        QChar sheet;
        int page;
        QChar group;
        int row;
        QChar column;
    } fields[] = {
        {QLatin1Char('E'), 2, QLatin1Char('D'), 162, QLatin1Char('A')},
        {QLatin1Char('B'), 9999, QLatin1Char('C'), 9999, QLatin1Char('D')},
        {QLatin1Char('E'), 12345, QLatin1Char('D'), 7, QLatin1Char('A')},
        {QLatin1Char('E'), 1, QLatin1Char('D'), 12345, QLatin1Char('A')},
        {QLatin1Char('E'), -1, QLatin1Char('D'), -5, QLatin1Char('A')},
        {QChar(0x150), 1, QLatin1Char('D'), 3, QLatin1Char('A')},
    };
    for (const auto& f : fields)
        EXPECT_EQ(TCodeText(f.sheet, f.page, f.group, f.row, f.column).ToString(),
                  FieldCode(f.sheet, f.page, f.group, f.row, f.column))
            << f.page << " " << f.row;
    const struct
    {
        int page, n;
    } headers[] = {{1, 8}, {9999, 999}, {10012, 8}, {1, 1234}, {-3, 1}};
    for (const auto& h : headers)
        EXPECT_EQ(TCodeText::Header(QLatin1Char('G'), h.page, h.n).ToString(), HeaderCode(QLatin1Char('G'), h.page, h.n))
            << h.page << " " << h.n;
}

// A record's text decoded into a room of the caller is the text, the stored
// value and the date part that the strings give, for slots clamped in every
// way and for texts with blanks, control bytes and quotes.
TEST(ConverterSetters, RecordTextViewsAreTheStrings)
{
    const QByteArray records[] = {
        bytes({8, '2', '0', '0', '6', '0', '3', '0', '9'}),
        bytes({9, ' ', '"', 'J', 0x93, '"', ' ', 0x01, 'x', 0x09, 'y'}),
        bytes({255, ' ', ' ', ' '}),
        bytes({5, '2', '0', '0', '6', '0'}),
        bytes({7, '2', '0', '0', '6', '0', '3', '1'}),
        bytes({0, 'a'}),
        QByteArray(300, char(0xEB)).replace(0, 1, bytes({254})),
    };
    for (const QByteArray& raw : records) {
        const TExportRecord r(raw);
        for (const auto& [offset, slot] : {std::pair{0, 9}, {0, 3}, {0, 31}, {1, 9}, {0, 1}, {0, 0}, {0, 256}, {-1, 9},
                                          {int(raw.size()), 9}}) {
            const auto where = [&] { return raw.left(12).toHex().toStdString() + " " + std::to_string(offset) + "/" + std::to_string(slot); };
            TExportRecord::TTextRoom room;
            EXPECT_EQ(r.TextView(offset, slot, room).toString(), r.Text(offset, slot)) << where();
            EXPECT_EQ(ExportTextView(r, offset, slot, room).toString(), ExportTextValue(r.Text(offset, slot))) << where();
            TFieldList viewed, made;
            SetSlotText(viewed, u"C", r, offset, slot);
            SetText(made, u"C", r.Text(offset, slot));
            SetSlotText(viewed, u"F", r, offset, slot, true);
            SetText(made, u"F", r.Text(offset, slot), true);
            EXPECT_EQ(viewed.Count(), made.Count()) << where();
            for (const char16_t* code : {u"C", u"F"})
                EXPECT_EQ(viewed.Values(QStringView(code)), made.Values(QStringView(code))) << where();
        }
        for (TDatePart part : {TDatePart::Whole, TDatePart::MonthDay, TDatePart::Day}) {
            TExportRecord::TTextRoom room;
            const QString date = DatePart(r.Text(0, 9), part);
            EXPECT_EQ(ExportDateView(r, 0, part, room).toString(), date) << raw.left(12).toHex().toStdString();
            EXPECT_EQ(ExportDate(r, 0, part), date);
            EXPECT_EQ(ExportDate(r, 0, part).isNull(), date.isNull());
        }
    }
}

// A record of size bytes holding, at offset 3, a text slot whose length byte
// is length and whose bytes are text.
TExportRecord slotRecord(int size, int length, const QByteArray& text)
{
    QByteArray bytes(size, '\0');
    if (size > 3) bytes[3] = static_cast<char>(length);
    for (int k = 0; k < text.size() && 4 + k < size; ++k) bytes[4 + k] = text[k];
    return TExportRecord(bytes);
}

struct TSlotCase
{
    const char* name;
    int size, length, slot;
    QByteArray text;
};

// Short texts, padded ones, texts with a quote or a control character, texts
// longer than their slot or the record, 852 letters.
const std::vector<TSlotCase> SlotCases = {
    {"a date", 40, 8, 9, "20070301"},
    {"a shorter date", 40, 4, 9, "0301"},
    {"seven digits", 40, 7, 9, "2007030"},
    {"empty", 40, 0, 9, ""},
    {"length beyond the slot", 40, 12, 9, "200703011234"},
    {"length beyond the record", 9, 8, 9, "20070301"},
    {"dots", 40, 8, 9, "2007.03."},
    {"blanks around", 40, 8, 9, " 070301 "},
    {"a quote", 40, 6, 9, "03\"01\""},
    {"a control character inside", 40, 5, 9, "03\x01" "01"},
    {"852 letters", 40, 6, 31, "\x90va \xa0"},
    {"only blanks", 40, 4, 9, "    "},
    {"a long text", 200, 120, 150, QByteArray(60, 'x') + QByteArray(60, 'y')},
};

// A slot's text and date parts through the views and setters that read the
// record in place are what the strings give, whatever the slot holds.
TEST(ConverterSetters, SlotTextsInPlaceAsTheStringsGiveThem)
{
    for (const TSlotCase& c : SlotCases) {
        SCOPED_TRACE(c.name);
        const TExportRecord r = slotRecord(c.size, c.length, c.text);
        QString room;
        const QString text = r.Text(3, c.slot);
        TExportRecord::TTextRoom valueRoom, trimmedRoom;
        EXPECT_EQ(ExportTextView(r, 3, c.slot, valueRoom), ExportTextView(text, room));
        // Trimming alone keeps the quotes.
        EXPECT_EQ(ExportTrimmedView(r, 3, c.slot, trimmedRoom), TrimExportText(text));

        TFieldList viaView, viaString;
        SetSlotText(viaView, u"0A0001C011A", r, 3, c.slot);
        SetText(viaString, QStringView(u"0A0001C011A"), text);
        EXPECT_EQ(viaView.Count(), viaString.Count());
        EXPECT_EQ(viaView.ValueView(u"0A0001C011A"), viaString.ValueView(u"0A0001C011A"));
    }
}

TEST(ConverterSetters, SlotDatesInPlaceAsTheStringsGiveThem)
{
    for (const TSlotCase& c : SlotCases)
        for (const TDatePart part : {TDatePart::Whole, TDatePart::MonthDay, TDatePart::Day})
            for (const bool force : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1, part %2, forced %3").arg(c.name).arg(int(part)).arg(force).toStdString());
                const TExportRecord r = slotRecord(c.size, c.length, c.text);
                TFieldList viaBytes, viaString;
                // A line already there shows whether a forced empty date removes it.
                viaBytes.SetValues(u"0F0001C0501AA", u"x");
                viaString.SetValues(u"0F0001C0501AA", u"x");
                SetSlotDate(viaBytes, u"0F0001C0501AA", r, 3, part, force);
                SetText(viaString, QStringView(u"0F0001C0501AA"), ExportDate(r, 3, part), force);
                EXPECT_EQ(viaBytes.Count(), viaString.Count());
                EXPECT_EQ(viaBytes.ValueView(u"0F0001C0501AA"), viaString.ValueView(u"0F0001C0501AA"));
            }
}

// Integers are written as QString::number writes them, at every count of
// digits and both signs.
TEST(ConverterSetters, IntTextIsTheNumbersText)
{
    // The values about the 32-bit and the 64-bit ways and where the wide
    // ones split, with zeros among their low eight digits.
    std::vector<qint64> values = {0,
                                  std::numeric_limits<qint64>::max(),
                                  std::numeric_limits<qint64>::min(),
                                  4294967295LL,
                                  4294967296LL,
                                  4294967297LL,
                                  4300000001LL,
                                  4200000000LL,
                                  429496729600000000LL,
                                  429496729500000001LL,
                                  429496729700000000LL};
    for (size_t k = 3, n = values.size(); k < n; ++k) values.push_back(-values[k]);
    for (qint64 power = 1; power <= std::numeric_limits<qint64>::max() / 10; power *= 10)
        for (qint64 near : {power - 1, power, power + 1, 5 * power, 9 * power + power / 10 * 9})
            for (qint64 sign : {1, -1}) values.push_back(sign * near);
    std::mt19937_64 random(11);
    for (int k = 0; k < 2000; ++k) values.push_back(qint64(random()) >> (k % 60));
    for (qint64 value : values) {
        char16_t room[24];
        EXPECT_EQ(IntText(value, room).toString(), QString::number(value)) << value;
    }
}

// The text setter's view is the stored value, whether the text is taken as
// it stands or has characters to turn.
TEST(ConverterSetters, TextViewIsTheStoredValue)
{
    const QString texts[] = {
        QStringLiteral("Kiss Éva"),       QStringLiteral("  Kiss Éva \t"), QStringLiteral("a\x01" "b"),
        QStringLiteral(" \"Jó\" Kft "), QStringLiteral("\x02\x03"),       QString(),
    };
    for (const QString& text : texts) {
        QString room;
        EXPECT_EQ(ExportTextView(text, room).toString(), ExportTextValue(text)) << text.toStdString();
    }
}

// A run of Int32 fields with its codes made once writes on every page
// instance the lines SetInts and SetIntRun write field by field, in the same
// order: zeros left out, negative amounts, pages past 9999 and below 0, and a
// run with a row past four digits.
TEST(ConverterSetters, IntFieldRunsWriteWhatTheFieldsWriteOneByOne)
{
    QByteArray raw(64, '\0');
    std::mt19937 random(7);
    for (int k = 0; k < raw.size(); ++k)
        raw[k] = static_cast<char>(k % 9 == 0 ? 0 : random() & 0xFF);
    // Whole zero amounts among the others.
    raw.replace(8, 4, QByteArray(4, '\0'));
    raw.replace(40, 4, QByteArray(4, '\0'));
    const TExportRecord r(raw);
    const std::initializer_list<TIntField> mixed = {
        {0, 'B', 'C', 61, 'D'}, {4, 'C', 'E', 118, 'B'}, {8, 'B', 'C', 62, 'B'},
        {12, 'D', 'C', 9999, 'A'}, {16, 'B', 'C', 1, 'D'}, {60, 'J', 'D', 295, 'C'}};
    const std::initializer_list<TIntField> pastFourDigits = {{20, 'E', 'D', 9998, 'C'}, {24, 'E', 'D', 10000, 'C'}};
    const TIntFieldRun mixedRun(mixed), pastRun(pastFourDigits);
    const TIntFieldRun rows(28, 9, 'G', 'C', 202, 'C');
    const auto lines = [](const TFieldList& list) {
        TStringList sheet;
        list.AssignTo(sheet);
        return sheet.Text();
    };
    for (const int page : {0, 1, 2, 37, 1023, 1024, 9999, 10000, 12345, -1}) {
        // Written twice over: the second write finds the lines of the first.
        for (int pass = 1; pass <= 2; ++pass) {
            TFieldList expected, written;
            for (int k = 0; k < pass; ++k) {
                SetInts(r, expected, page, mixed);
                SetInts(r, expected, page, pastFourDigits);
                SetIntRun(r, expected, 28, 9, QLatin1Char('G'), page, QLatin1Char('C'), 202, QLatin1Char('C'));
                mixedRun.Set(r, written, page);
                pastRun.Set(r, written, page);
                rows.Set(r, written, page);
            }
            EXPECT_FALSE(lines(expected).isEmpty());
            EXPECT_EQ(lines(written), lines(expected)) << page << " " << pass;
        }
    }
}

// A code made once on page instance 0 and written on another is the code
// made on that page, for every page of four digits and letters of either case;
// codes of other lengths are not taken.
TEST(ConverterSetters, PagedCodesOnAPageAreTheCodesMadeThere)
{
    const struct
    {
        char sheet, group;
        int row;
        char column;
    } codes[] = {{'B', 'C', 61, 'D'}, {'E', 'D', 9999, 'C'}, {'z', 'c', 0, 'a'}, {'J', 'E', 1024, 'B'}};
    for (const auto& c : codes) {
        TPagedCode made;
        ASSERT_TRUE(made.Make(CodeText(c.sheet, 0, c.group, c.row, c.column)));
        for (const int page : {0, 1, 9, 10, 99, 100, 999, 1000, 1023, 1024, 4711, 9998, 9999}) {
            const TCodeText expected = CodeText(c.sheet, page, c.group, c.row, c.column);
            char16_t text[TPagedCode::Size];
            EXPECT_EQ(made.On(TPagedCode::Instance(page), text), expected.View())
                << c.sheet << c.row << " " << page;
            EXPECT_EQ(TPagedCode::InstanceOf(expected), TPagedCode::Instance(page)) << page;
        }
    }
    TPagedCode refused;
    EXPECT_FALSE(refused.Make(CodeText('E', 0, 'D', 10000, 'C'))); // a row past four digits
    EXPECT_FALSE(refused.Make(TCodeText::Header(QLatin1Char('E'), 0, 9)));
    EXPECT_FALSE(refused.Make(u"0E0000C0152C"));
}

// A run written for the fields a test keeps writes what SetInts writes of
// those fields alone, on pages within and past four digits and for a run
// with a row past them.
TEST(ConverterSetters, IntFieldRunWritesTheFieldsItKeeps)
{
    QByteArray raw(48, '\0');
    for (int k = 0; k < raw.size(); ++k) raw[k] = static_cast<char>(k % 7 == 0 ? 0 : 5 * k + 3);
    const TExportRecord r(raw);
    const std::initializer_list<TIntField> fields = {{0, 'G', 'C', 207, 'C'},  {4, 'G', 'C', 209, 'C'},
                                                     {8, 'G', 'C', 210, 'C'},  {12, 'G', 'C', 211, 'C'},
                                                     {16, 'G', 'C', 213, 'C'}, {20, 'G', 'C', 236, 'C'}};
    const std::initializer_list<TIntField> pastFourDigits = {{24, 'G', 'D', 9999, 'C'}, {28, 'G', 'D', 10001, 'C'}};
    const TIntFieldRun run(fields), pastRun(pastFourDigits);
    const auto lines = [](const TFieldList& list) {
        TStringList sheet;
        list.AssignTo(sheet);
        return sheet.Text();
    };
    using TKeep = bool (*)(const TIntField&);
    const struct
    {
        const char* name;
        TKeep keep;
    } keeps[] = {
        {"all", [](const TIntField&) { return true; }},
        {"none", [](const TIntField&) { return false; }},
        {"rows 209 and 210 out", [](const TIntField& f) { return f.row != 209 && f.row != 210; }},
        {"rows 211 to 213 out", [](const TIntField& f) { return f.row < 211 || f.row > 213; }},
        {"row 10001 alone", [](const TIntField& f) { return f.row == 10001; }},
    };
    for (const auto& k : keeps)
        for (const int page : {0, 1, 2, 1024, 9999, 10000, -3}) {
            TFieldList expected, written;
            bool kept = false;
            for (const auto* list : {&fields, &pastFourDigits})
                for (const TIntField& f : *list)
                    if (k.keep(f)) {
                        SetInts(r, expected, page, {f});
                        kept = true;
                    }
            run.SetIf(r, written, page, k.keep);
            pastRun.SetIf(r, written, page, k.keep);
            EXPECT_EQ(lines(written), lines(expected)) << k.name << " " << page;
            EXPECT_EQ(lines(written).isEmpty(), !kept) << k.name << " " << page;
        }
}

// Runs made once for some sheets and shifts give for every key what a run
// made on the spot gives.
TEST(ConverterSetters, ShiftedRunsMadeOnceOrOnTheSpotWriteTheSame)
{
    QByteArray raw(48, '\0');
    for (int k = 0; k < raw.size(); ++k) raw[k] = static_cast<char>(k % 5 == 0 ? 0 : 3 * k + 1);
    const TExportRecord r(raw);
    const TShiftedIntFieldRuns runs(
        [](char sheet, int shift) { return TIntFieldRun(4, 10, sheet, 'C', 146 + shift, 'C'); }, {{'E', 0}, {'F', 30}});
    const auto lines = [](const TFieldList& list) {
        TStringList sheet;
        list.AssignTo(sheet);
        return sheet.Text();
    };
    for (const auto& [sheet, shift] : {std::pair{'E', 0}, {'F', 30}, {'E', 30}, {'F', 0}, {'G', 10}, {'E', 9860}})
        for (const int page : {1, 4, 10001}) {
            TFieldList expected, written;
            TIntFieldRun(4, 10, sheet, 'C', 146 + shift, 'C').Set(r, expected, page);
            runs.Set(r, written, page, sheet, shift);
            EXPECT_FALSE(lines(expected).isEmpty());
            EXPECT_EQ(lines(written), lines(expected)) << sheet << " " << shift << " " << page;
        }
}

// The detail fillers of sheets E to J write on any page instance the lines
// they write on page 1 under that page's instance (the page number header
// telling the page), and with any row shift those of shift 0 with their rows
// shifted: the amounts of the 0608 and 06081K shifts go under codes made once,
// other shifts' field by field.
TEST(EmploymentFillers, AmountsOnEveryPageAndRowShift)
{
    // Amounts and marks only: no item opens a page of its own.
    const auto record = [](int size, int from, int to) {
        QByteArray raw(size, '\0');
        for (int k = from; k < to; ++k) raw[k] = static_cast<char>(k % 7 == 0 ? 0 : 'A' + k % 13);
        return TExportRecord(raw);
    };
    const TExportRecord ef = record(1481, 12, 113), g = record(133, 30, 133), h = record(116, 34, 94),
                        i = record(136, 30, 136), j = record(76, 12, 76);
    using TFill = std::function<void(TFieldList&, int, int)>;
    const struct
    {
        const char* name;
        TFill fill;
    } fillers[] = {
        {"E", [&](TFieldList& list, int page, int shift) {
             EmploymentSheets::FillEF(ef, list, page, 'E', shift, TDatePart::Day, TDatePart::Day, 'B');
         }},
        {"F", [&](TFieldList& list, int page, int shift) {
             EmploymentSheets::FillEF(ef, list, page, 'F', 30 + shift, TDatePart::Whole, TDatePart::MonthDay, 'A');
         }},
        {"G", [&](TFieldList& list, int page, int shift) { EmploymentSheets::FillG(g, list, page, shift); }},
        {"H", [&](TFieldList& list, int page, int shift) {
             EmploymentSheets::FillH(h, list, page, shift, TDatePart::Day);
         }},
        {"I", [&](TFieldList& list, int page, int shift) { EmploymentSheets::FillI(i, list, page, shift); }},
        {"J", [&](TFieldList& list, int page, int shift) { EmploymentSheets::FillJ(j, list, page, shift); }},
    };
    const auto linesOf = [](const TFill& fill, int page, int shift) {
        TFieldList list;
        fill(list, page, shift);
        TStringList sheet;
        list.AssignTo(sheet);
        std::map<QString, QString> lines;
        for (int i = 0; i < sheet.Count(); ++i) lines[sheet[i].section('=', 0, 0)] = sheet[i].section('=', 1);
        return lines;
    };
    for (const auto& f : fillers)
        for (const int shift : {0, 10, 3}) {
            const std::map<QString, QString> first = linesOf(f.fill, 1, shift);
            EXPECT_GT(first.size(), 10u) << f.name;
            for (const int page : {2, 37, 9999, 10000, 12345}) {
                std::map<QString, QString> expected;
                for (const auto& [code, value] : first) {
                    const QString c = code.left(2) + PageInstanceText(page) + code.mid(6);
                    expected[c] = c.mid(6, 4) == u"B001" ? QString::number(page) : value;
                }
                EXPECT_EQ(linesOf(f.fill, page, shift), expected) << f.name << " " << shift << " " << page;
            }
            if (shift == 0) continue;
            std::map<QString, QString> expected;
            for (const auto& [code, value] : linesOf(f.fill, 1, 0)) {
                const bool header = code[6] == u'B';
                expected[header ? code
                                : code.left(7) + QStringLiteral("%1").arg(code.mid(7, 4).toInt() + shift, 4, 10,
                                                                          QLatin1Char('0')) +
                                      code.mid(11)] = value;
            }
            EXPECT_EQ(first, expected) << f.name << " " << shift;
        }
}

} // namespace
