/*
 * Checks how whole tables and datasets are written to XML and read back through their providers.
 * Most tests fill a source, let WriteDataProvider walk it into a TLightXMLDocument, and then look
 * at the saved text or read it with ReadDataProvider into another table. Writing returns the
 * number of fields and reading the number of records, or a negative number when an element it
 * needs is not there. Both move the source's or target's current record, so the tests place it
 * before a call and check it afterwards. One test leaves providers aside and compares the two ways
 * of writing records directly.
 */
#include "library/DataSetInterface.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/XMLEasyHandlerUnitMappings.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace library;
using platform::Variant;

namespace
{

struct Column
{
    const char* name;
    std::uint8_t type;
};

// The order is part of the tests: the fields read back and the names in RecordValues are compared
// with this list by position.
const std::vector<Column> AllTypes = {
    {"Egesz", vftInteger}, {"Szoveg", vftString},   {"Logikai", vftBoolean},
    {"Tort", vftFloat},    {"Osszeg", vftCurrency}, {"Datum", vftDateTime},
    {"Adat", vftBlob},     {"Megj", vftMemo},       {"Nagy", vftInt64},
};

std::unique_ptr<TVirtualTable> everyTypeTable()
{
    auto t = std::make_unique<TVirtualTable>();
    for (const Column& c : AllTypes)
        t->Fields().AddField(c.name, c.type);
    const double day = platform::EncodeDate(2024, 2, 29);
    // Record 0 fills everything, record 1 leaves every field null, record 2
    // holds edge values.
    t->Append();
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest value
    // cannot be given as a plain int literal.
    t->FieldByName("Egesz")->SetAsInteger(-2147483647 - 1);
    // Starts with the null marker, so it must be escaped, and holds the characters XML must escape
    // in an attribute.
    t->FieldByName("Szoveg")->SetAsString(QString::fromUtf8("#NULL Árvíztűrő <&> \"x\""));
    t->FieldByName("Logikai")->SetAsBoolean(true);
    t->FieldByName("Tort")->SetAsFloat(0.1);
    t->FieldByName("Osszeg")->SetAsCurrency(platform::Currency::fromRaw(-100));
    t->FieldByName("Datum")->SetAsDateTime(day + platform::EncodeTime(9, 5, 7, 0));
    // The length is given because the last byte is a zero, which would otherwise end the data
    // early.
    t->FieldByName("Adat")->SetAsBlob(QByteArray("\x01\xAB\xFF\x00", 4));
    t->FieldByName("Megj")->SetAsMemo("ket\r\nsor");
    t->FieldByName("Nagy")->SetAsInt64(-(1LL << 62));
    t->Append();
    t->Append();
    t->FieldByName("Egesz")->SetAsInteger(0);
    t->FieldByName("Szoveg")->SetAsString("");
    t->FieldByName("Logikai")->SetAsBoolean(false);
    t->FieldByName("Tort")->SetAsFloat(-1.5e300);
    // In ten-thousandths, so the text is 92233720368.5477.
    t->FieldByName("Osszeg")->SetAsCurrency(platform::Currency::fromRaw(922337203685477LL));
    t->FieldByName("Datum")->SetAsDateTime(platform::EncodeTime(23, 59, 59, 0));
    // Adat and Megj stay unset in this record, so it mixes nulls with values.
    t->FieldByName("Nagy")->SetAsInt64(1LL << 40);
    return t;
}

// Every field of every record as text, nulls marked.
QStringList dump(TVirtualTable& t)
{
    QStringList out;
    t.First();
    // The walk moves the table's current record and leaves it past the end; callers that need a
    // position must set it again.
    while (!t.Eof(true)) {
        QStringList row;
        for (int i = 0; i < t.Fields().Count(); ++i) {
            TCustomVirtualField* f = t.Fields().Items(i);
            if (f->IsNull()) {
                row << "<null>";
            } else if (f->FieldType() == vftBlob || f->FieldType() == vftMemo) {
                // Hexadecimal keeps zero bytes and line ends visible in a failed comparison.
                row << QString::fromLatin1(f->AsBlob().toHex());
            } else if (f->FieldType() == vftFloat || f->FieldType() == vftDateTime) {
                // Seventeen significant digits tell any two different doubles apart, so a lost
                // last bit shows up.
                row << QString::number(f->AsFloat(), 'g', 17);
            } else if (f->FieldType() == vftInt64) {
                row << QString::number(f->AsInt64());
            } else {
                row << f->AsString();
            }
        }
        out << row.join(QLatin1Char('|'));
        t.Next();
    }
    return out;
}

} // namespace

TEST(XMLTableForm, EveryFieldTypeRoundTripsThroughAFile)
{
    auto source = everyTypeTable();
    TTalvexVirtualTableProvider writer("src", source.get());
    TLightXMLDocument doc;
    // The result counts fields, nine, and not the three records.
    EXPECT_EQ(WriteDataProvider(doc, writer, "Table", "Record", true), 9);
    const QString path = testsupport::NewTempFolder() + "/table.xml";
    doc.SaveToFile(path, true);

    QProcess xmllint;
    // Needs xmllint on the path. Counting the records with another parser shows that the file is
    // well formed without relying on this library's own reader.
    xmllint.start("xmllint", {"--xpath", "count(//Record)", path});
    ASSERT_TRUE(xmllint.waitForFinished());
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
    EXPECT_EQ(xmllint.readAllStandardOutput().trimmed(), "3");

    const QString xml = QString::fromUtf8(doc.SaveToBytes(false));
    EXPECT_TRUE(xml.contains("FieldName=\"Nagy\" FieldType=\"largeint\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("Osszeg=\"-0.0100\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("Osszeg=\"92233720368.5477\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("Datum=\"02/29/2024 9:05:07\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("Datum=\"23:59:59\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<Adat><![CDATA[01ABFF00]]></Adat>")) << xml.toStdString();
    // The text starts with the marker followed by a space, so the plus stands between the two.
    EXPECT_TRUE(xml.contains("Szoveg=\"#NULL+ ")) << xml.toStdString();

    TLightXMLDocument back;
    back.LoadFromFile(path);
    TVirtualTable target;
    // A field the file does not know. Reading with definitions must replace the fields, so it may
    // not be among the nine found afterwards.
    target.Fields().AddField("Regi", vftString);
    TTalvexVirtualTableProvider reader("dst", &target);
    // Reading returns the number of records, unlike writing.
    EXPECT_EQ(ReadDataProvider(back, reader, "Table", "Record", true), 3);
    ASSERT_EQ(target.Fields().Count(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(target.Fields().Items(i)->FieldName(), AllTypes[i].name);
        // The types come from the names in the file, such as largeint for vftInt64, so this checks
        // the mapping both ways.
        EXPECT_EQ(target.Fields().Items(i)->FieldType(), AllTypes[i].type);
    }
    EXPECT_EQ(dump(target), dump(*source));
}

// XML cannot hold a zero: the records written as text end a value at its
// first zero, as a value set on the tree does, and the records after it are
// written whole.
TEST(XMLTableForm, RecordTextEndsAValueAtItsFirstZeroAsTheTreeDoes)
{
    // The lengths count the zeros inside, as a string made from the bare literal would stop at the
    // first one. The last value has none and shows that a cut does not harm the record after it.
    const std::string values[] = {std::string("a\0b", 3), std::string("\0rejtett", 8),
                                  std::string("x&y\0<z", 6), "\xC3\xA9p"};
    const XmlRecordNames names({QStringLiteral("Nev"), QStringLiteral("Kod")});
    // Both ways of writing get their texts from here, so a difference in the results can only come
    // from the writing. Column 1 is the record's number counted from 1.
    const auto texts = [&](int record, int column, XmlTextBuffer& text) {
        const std::string value = column == 0 ? values[record] : std::to_string(record + 1);
        text.Append(value.data(), value.size());
    };

    pugi::xml_document byText;
    {
        XmlRecordChunks chunks(byText.append_child("T"), QStringLiteral("R"), names);
        for (int record = 0; record < 4; ++record)
            chunks.Write([&](int column, XmlTextBuffer& text, QByteArray&) {
                texts(record, column, text);
                return XmlValueKind::Text;
            });
        // Flushed while the chunks still exist and before byText is saved, so the comparison sees
        // the finished records.
        chunks.Flush();
    }
    // The same four records built attribute by attribute, as the measure for the text above.
    pugi::xml_document byTree;
    pugi::xml_node table = byTree.append_child("T");
    for (int record = 0; record < 4; ++record) {
        pugi::xml_node node = table.append_child("R");
        for (int column = 0; column < 2; ++column) {
            XmlTextBuffer text;
            texts(record, column, text);
            names.SetAttribute(node, column, text);
        }
    }
    // Raw format adds no indentation or line breaks, so the two documents can be compared as
    // strings.
    const auto saved = [](const pugi::xml_document& doc) {
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw);
        return out.str();
    };
    EXPECT_EQ(saved(byText), saved(byTree));
    // The third value ends before its zero, giving x&amp;y without the <z after it, and its Kod is
    // still written. The fourth record is whole.
    EXPECT_NE(saved(byText).find("<R Nev=\"x&amp;y\" Kod=\"3\"/><R Nev=\"\xC3\xA9p\" Kod=\"4\"/>"),
              std::string::npos)
        << saved(byText);
}

TEST(XMLTableForm, MissingElementsAndSmallTables)
{
    TVirtualTable target;
    TTalvexVirtualTableProvider reader("dst", &target);
    TLightXMLDocument doc;
    ASSERT_TRUE(doc.LoadFromBytes("<Root><Other/></Root>"));
    // Minus one: there is no Table element.
    EXPECT_EQ(ReadDataProvider(doc, reader, "Table", "Record", true), -1);

    target.Fields().AddField("KOD", vftInteger);
    ASSERT_TRUE(doc.LoadFromBytes("<Root><Table><Record KOD=\"1\"/></Table></Root>"));
    // Minus two: the table is there but has no field definitions, which this call asked for. The
    // target's fields are gone by then all the same.
    EXPECT_EQ(ReadDataProvider(doc, reader, "Table", "Record", true), -2);
    EXPECT_EQ(target.Fields().Count(), 0);

    // The failed read emptied the field list, so the fields are added again before reading without
    // definitions.
    target.Fields().AddField("KOD", vftInteger);
    target.Fields().AddField("NEV", vftString);
    // Element names are matched ignoring case too, and without definitions the fields stay as the
    // target has them.
    EXPECT_EQ(ReadDataProvider(doc, reader, "table", "RECORD", false), 1);
    ASSERT_EQ(target.RecordCount(), 1);
    target.First();
    EXPECT_EQ(target.FieldByName("KOD")->AsInteger(), 1);
    // A field without an attribute in the record becomes null.
    EXPECT_TRUE(target.FieldByName("NEV")->IsNull());

    // Attributes are found by name ignoring case, the first of a name wins.
    ASSERT_TRUE(doc.LoadFromBytes("<Root><Table><Record nev=\"x\" Kod=\"7\" KOD=\"8\"/></Table></Root>"));
    EXPECT_EQ(ReadDataProvider(doc, reader, "Table", "Record", false), 1);
    target.First();
    // Kod comes before KOD in the record, so 7 is taken and 8 ignored. The record read earlier,
    // with 1, has been replaced.
    EXPECT_EQ(target.FieldByName("KOD")->AsInteger(), 7);
    EXPECT_EQ(target.FieldByName("NEV")->AsString(), "x");

    ASSERT_TRUE(doc.LoadFromBytes("<Root><Table><Fields><Field0 FieldName=\"KOD\" FieldType=\"Integer\"/>"
                                  "<Field1 FieldName=\"X\" FieldType=\"nincs\"/></Fields></Table></Root>"));
    // A table without records is a success with zero. The field with the unknown type name is
    // skipped and does not fail the read, so one field remains.
    EXPECT_EQ(ReadDataProvider(doc, reader, "Table", "Record", true), 0);
    EXPECT_EQ(target.Fields().Count(), 1);
    EXPECT_EQ(target.RecordCount(), 0);

    // Lower-case hexadecimal digits are read too; a blob without bytes is null.
    target.Fields().Clear();
    target.Fields().AddField("B", vftBlob);
    ASSERT_TRUE(doc.LoadFromBytes("<Root><T><R><B><![CDATA[01abff]]></B></R><R/><R><B></B></R></T></Root>"));
    // Three records: one with bytes, one without the element and one with the element empty. The
    // last two must both give null.
    EXPECT_EQ(ReadDataProvider(doc, reader, "T", "R", false), 3);
    target.First();
    EXPECT_EQ(target.FieldByName("B")->AsBlob(), QByteArray("\x01\xAB\xFF", 3));
    target.Next();
    EXPECT_TRUE(target.FieldByName("B")->IsNull());
    target.Next();
    EXPECT_TRUE(target.FieldByName("B")->IsNull());
}

TEST(XMLTableForm, DataSetProviderAndRecordLimits)
{
    TMemoryDataSet ds({{"KOD", TFieldType::ftInteger, 0, 0},
                       {"NAGY", TFieldType::ftLargeint, 0, 0},
                       {"MEGJ", TFieldType::ftMemo, 0, 0}});
    ds.AppendRow({1, Variant::FromInt64(5000000000LL), "elso"});
    ds.AppendRow({2, Variant::Null(), Variant::Null()});
    ds.AppendRow({3, Variant::FromInt64(-1), "harmadik"});
    // Standing on the second row shows that a write without a limit still starts at the first one,
    // as three records are expected.
    ds.First();
    ds.Next();
    TTalvexDataSetProvider provider("log", &ds);
    TLightXMLDocument doc;
    WriteDataProvider(doc, provider, "Log", "Sor", false);
    const QString xml = QString::fromUtf8(doc.SaveToBytes(false));
    EXPECT_TRUE(xml.contains("NAGY=\"5000000000\"")) << xml.toStdString();
    // A memo is written like a blob, as the hexadecimal of its bytes: elso is 65 6C 73 6F.
    EXPECT_TRUE(xml.contains("<MEGJ><![CDATA[656C736F]]></MEGJ>")) << xml.toStdString();
    EXPECT_EQ(xml.count("<Sor "), 3);
    // The dataset is back on its row, its controls enabled.
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_FALSE(ds.ControlsDisabled());

    // From the current record, at most MaxRecords records.
    TLightXMLDocument limited;
    ds.First();
    ds.Next();
    WriteDataProvider(limited, provider, "Log", "Sor", false, 5);
    // Only rows 2 and 3 are left from here, so a limit of five gives two.
    EXPECT_EQ(QString::fromUtf8(limited.SaveToBytes(false)).count("<Sor "), 2);
    TLightXMLDocument none;
    // A negative limit writes no records; it does not mean that there is no limit.
    WriteDataProvider(none, provider, "Log", "Sor", false, -5);
    EXPECT_EQ(QString::fromUtf8(none.SaveToBytes(false)).count("<Sor "), 0);
}

TEST(XMLTableForm, PlainTextsReadAsTheNamedValueGettersConvertThem)
{
    struct Case
    {
        std::uint8_t type;
        const char* text;
    };
    // No expected values are listed. Each text goes through the table reader and through the
    // getters of a named string value, and the two must agree, also for spaces, a leading plus, a
    // decimal comma and more than four decimals.
    const std::vector<Case> cases = {
        {vftInteger, "12"},          {vftInteger, "-7"},
        {vftInteger, " 12"},         {vftInteger, "+5"},
        {vftInt64, "1099511627776"}, {vftInt64, "-3"},
        {vftFloat, "1.5"},           {vftFloat, "1,5"},
        {vftFloat, "1e3"},           {vftFloat, "0.1"},
        {vftFloat, "-2.5E-7"},       {vftCurrency, "12.5"},
        {vftCurrency, "12.50001"},   {vftCurrency, "-0.0100"},
        {vftCurrency, "3,25"},       {vftCurrency, "+5"},
        {vftCurrency, " 12.5 "},     {vftCurrency, "922337203685477.5807"},
        {vftCurrency, "-922337203685477.5807"}, {vftCurrency, "123456789012345.1"},
        {vftInteger, "-2147483648"}, {vftInt64, "-123456789012345678"},
        {vftFloat, "-0"},            {vftDateTime, "12/31/1899 23:59:59"},
        {vftDateTime, "02/29/2024 9:05:07"},
        {vftDateTime, "02/29/2024"}, {vftDateTime, "23:59:00"},
        {vftDateTime, "45000,5"},    {vftBoolean, "1"},
        {vftBoolean, "0"},
    };
    for (const Case& c : cases) {
        TVirtualTable t;
        t.Fields().AddField("v", c.type);
        TTalvexVirtualTableProvider provider("p", &t);
        TLightXMLDocument doc;
        // The attribute is V and the field v, so each case also relies on names matching without
        // regard to case.
        const QByteArray xml = QByteArray("<Root><T><R V=\"") + c.text + "\"/></T></Root>";
        ASSERT_TRUE(doc.LoadFromBytes(xml));
        ASSERT_EQ(ReadDataProvider(doc, provider, "T", "R", false), 1) << c.text;
        t.First();
        TTalvexVariant expected("V");
        expected.SetAsString(QString::fromUtf8(c.text));
        TCustomVirtualField* f = t.Fields().Items(0);
        switch (c.type) {
        case vftInteger:
            EXPECT_EQ(f->AsInteger(), expected.GetAsInteger()) << c.text;
            break;
        case vftInt64:
            EXPECT_EQ(f->AsInt64(), expected.GetAsInt64()) << c.text;
            break;
        case vftFloat:
            // Compared exactly, so both conversions must round alike. The sign of -0 is not seen
            // here, since it equals 0.
            EXPECT_EQ(f->AsFloat(), expected.GetAsFloat()) << c.text;
            break;
        case vftCurrency:
            // The raw scaled integers are compared, so no rounding through a double can hide a
            // difference.
            EXPECT_EQ(f->AsCurrency().raw(), expected.GetAsCurrency()) << c.text;
            break;
        case vftDateTime:
            EXPECT_EQ(f->AsDateTime(), expected.GetAsDateTime()) << c.text;
            break;
        case vftBoolean:
            EXPECT_EQ(f->AsBoolean(), expected.GetAsBoolean()) << c.text;
            break;
        }
    }
}

TEST(XMLTableForm, RecordValuesHoldTheLastRecordWritten)
{
    auto table = everyTypeTable();
    TTalvexVirtualTableProvider provider("p", table.get());
    TLightXMLDocument doc;
    // A value of an earlier call must not survive.
    doc.RecordValues().SetAsString("Regi", "x");
    ASSERT_EQ(WriteDataProvider(doc, provider, "Table", "Record", false), 9);
    const TTalvexVariants& values = doc.RecordValues();
    // The null values of the last record are in the set as well, or there would be fewer than
    // nine.
    ASSERT_EQ(values.Count(), 9);
    for (int i = 0; i < values.Count(); ++i)
        EXPECT_EQ(values.GetName(i), AllTypes[i].name);
    EXPECT_EQ(values.GetByName("Egesz")->GetAsInteger(), 0);
    EXPECT_EQ(values.GetByName("Tort")->GetAsFloat(), -1.5e300);
    EXPECT_EQ(values.GetByName("Nagy")->GetAsInt64(), 1LL << 40);
    EXPECT_EQ(values.GetByName("Datum")->GetAsDateTime(), platform::EncodeTime(23, 59, 59, 0));
    EXPECT_EQ(values.GetByName("Adat")->GetVarType(), platform::varNull);

    // With a limit, the last record written is the first one.
    TLightXMLDocument limited;
    // A write with a limit starts at the current record, which is still the last one after the
    // table was built.
    table->First();
    WriteDataProvider(limited, provider, "Table", "Record", false, 1);
    EXPECT_EQ(limited.RecordValues().GetByName("Tort")->GetAsFloat(), 0.1);
    EXPECT_EQ(limited.RecordValues().GetByName("Adat")->GetAsBlob(), QByteArray("\x01\xAB\xFF\x00", 4));

    TVirtualTable bad;
    // An XML name cannot start with a digit, so the field's name cannot become an attribute.
    bad.Fields().AddField("1rossz", vftInteger);
    bad.Append();
    TTalvexVirtualTableProvider badProvider("b", &bad);
    TLightXMLDocument badDoc;
    EXPECT_THROW(WriteDataProvider(badDoc, badProvider, "Table", "Record", false), platform::Exception);
    TLightXMLDocument badRecordName;
    // The record's element name is checked as well; this table's own fields have good names.
    EXPECT_THROW(WriteDataProvider(badRecordName, provider, "Table", "1Record", false), platform::Exception);
}

namespace
{

// A walk that fails at the given call of Next.
template <typename Provider> class FailingProvider : public Provider
{
public:
    using Provider::Provider;
    // With 3, two calls pass and the third throws, so three records have been reached. Zero turns
    // the failure off, because the count is lowered before it is compared and goes on to -1.
    int failAt = 3;
    void Next() override
    {
        if (--failAt == 0) throw platform::Exception("the source failed");
        Provider::Next();
    }
};

} // namespace

TEST(XMLTableForm, AFailedWalkRestoresTheStartingRecordAndControls)
{
    {
        auto table = everyTypeTable();
        // Two more records make five, so the third call of Next fails in the middle of the walk
        // and not at its end.
        table->Append();
        table->Append();
        table->First();
        table->Next();
        FailingProvider<TTalvexVirtualTableProvider> provider("p", table.get());
        TLightXMLDocument doc;
        EXPECT_THROW(WriteDataProvider(doc, provider, "Table", "Record", false), platform::Exception);
        // The records written before the failure stay in the document.
        EXPECT_EQ(QString::fromUtf8(doc.SaveToBytes(false)).count("<Record "), 3);
        // RecNo counts from 1, so this is the record chosen before the write, not the third one
        // where the walk stopped.
        EXPECT_EQ(table->RecNo(), 2);
        // An update left open would keep the table locked for its next user, so it must end on the
        // exception's way out too.
        EXPECT_FALSE(table->IsUpdating());
        // The table is usable again: a later write sees every record.
        provider.failAt = 0;
        TLightXMLDocument again;
        WriteDataProvider(again, provider, "Table", "Record", false);
        // Five although the table stands on its second record: without a limit the walk begins at
        // the first.
        EXPECT_EQ(QString::fromUtf8(again.SaveToBytes(false)).count("<Record "), 5);
    }
    {
        // The same failure through a dataset, which has its controls to enable again in place of a
        // table's update.
        TMemoryDataSet ds({{"KOD", TFieldType::ftInteger, 0, 0}});
        for (int i = 0; i < 5; ++i)
            ds.AppendRow({i});
        ds.First();
        ds.Next();
        ds.Next();
        FailingProvider<TTalvexDataSetProvider> provider("d", &ds);
        TLightXMLDocument doc;
        EXPECT_THROW(WriteDataProvider(doc, provider, "Table", "Record", false), platform::Exception);
        EXPECT_EQ(QString::fromUtf8(doc.SaveToBytes(false)).count("<Record "), 3);
        // The starting row, set by the two calls of Next above. It is also the row where the walk
        // failed, so the first block is the stronger check of the return.
        EXPECT_EQ(ds.RecNo(), 3);
        EXPECT_FALSE(ds.ControlsDisabled());
    }
}
