// The bytes the XML table form writes for values at the edges of its texts:
// floats around the switch between plain digits and exponents, texts of
// every UTF-8 length, characters XML cannot hold, the null marker, names
// given twice. A fixed document holds the expected bytes; xmllint reads them.

#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/XMLEasyHandlerUnitMappings.h"
#include "platform/DateTime.h"
#include "testsupport/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

using namespace library;

namespace
{

// Built from the source directory given at compile time, so the file is found whatever directory
// the test runs in.
const QString GoldenPath = QStringLiteral(TALVEX_SOURCE_DIR "/library/tests/data/xml/table-form.xml");

// The position decides the record: the XPath checks below count from 1, so Record[7] holds 1e-5 at
// index 6. Adding or moving a value shifts those checks and changes the fixed document.
const double Floats[] = {0.0,
                         -0.0,
                         1.0 / 3,
                         -2.5,
                         0.1,
                         1e-4,
                         1e-5,
                         -1.5e-7,
                         5e-324,
                         999999999999999.9,
                         1e15,
                         -1e15,
                         1e16,
                         123456789012345678.0,
                         73293712372158928.0,
                         1e21,
                         1.7976931348623157e308,
                         std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()};

QString texts(int i)
{
    // Also tied to record numbers by position. Beside the marker's variants there are surrogates
    // without a partner, the two code points XML forbids at the end of the 16-bit range, control
    // characters, and the last and first characters of each UTF-8 length: 0x7F, 0x80, 0x7FF and
    // 0x800.
    const QString values[] = {
        QString(),
        QStringLiteral("#NULL"),
        QStringLiteral("#NULLx"),
        QStringLiteral("#NUL"),
        QStringLiteral(" #NULL"),
        QString::fromUtf8("Árvíztűrő tükörfúrógép € 日本"),
        QString::fromUtf8("emoji \xF0\x9F\x98\x80 pár"),
        QString(QChar(0xD800)) + QStringLiteral("magányos"),
        QStringLiteral("x") + QChar(0xDC00),
        QStringLiteral("nem ") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xFFFD),
        QString::fromUtf8("vezérlő\x01\x1F jel\ttab\r\nsor"),
        QStringLiteral("#NULL\x02") + QChar(0x7F) + QChar(0x80) + QChar(0x7FF) + QChar(0x800),
        QStringLiteral("<&>\"'"),
    };
    // Past the listed values the text is made from the index, so i = 13 gives t13.
    return i < static_cast<int>(std::size(values)) ? values[i] : QStringLiteral("t%1").arg(i);
}

// One record per float; texts, currencies, dates, integers and Booleans
// alongside, every fifth record null in those. With repeated names,
// "Ketszer" twice (the later value takes the first one's place) and
// "kis"/"KIS" as two attributes.
std::unique_ptr<TVirtualTable> edgeTable(bool repeatedNames)
{
    auto t = std::make_unique<TVirtualTable>();
    auto& f = t->Fields();
    TCustomVirtualField* number = f.AddField("F", vftFloat);
    TCustomVirtualField* text = f.AddField("S", vftString);
    TCustomVirtualField* money = f.AddField("C", vftCurrency);
    TCustomVirtualField* day = f.AddField("D", vftDateTime);
    TCustomVirtualField* whole = f.AddField("I", vftInteger);
    TCustomVirtualField* large = f.AddField("L", vftInt64);
    TCustomVirtualField* flag = f.AddField("B", vftBoolean);
    TCustomVirtualField* blob = f.AddField("Adat", vftBlob);
    // The fields are kept as pointers because a lookup by name could not tell the two called
    // Ketszer apart. Without repeated names they are null and must not be used.
    TCustomVirtualField* first = repeatedNames ? f.AddField("Ketszer", vftInteger) : nullptr;
    TCustomVirtualField* second = repeatedNames ? f.AddField("Ketszer", vftString) : nullptr;
    TCustomVirtualField* lower = repeatedNames ? f.AddField("kis", vftInteger) : nullptr;
    TCustomVirtualField* upper = repeatedNames ? f.AddField("KIS", vftInteger) : nullptr;
    // Scaled integers, among them the largest. The list has seven entries and the dates six, so
    // the pairs keep changing from record to record.
    const std::int64_t moneys[] = {0, -1, 9999, -10000, INT64_MAX, INT64_MIN + 1, 123456789};
    const double days[] = {platform::EncodeDate(2024, 2, 29),
                           platform::EncodeDate(1899, 12, 30) + platform::EncodeTime(0, 0, 1, 0),
                           platform::EncodeTime(23, 59, 59, 0),
                           platform::EncodeDate(1, 1, 1),
                           platform::EncodeDate(9999, 12, 31) + platform::EncodeTime(12, 0, 0, 0),
                           -1.25};
    for (int i = 0; i < static_cast<int>(std::size(Floats)); ++i) {
        t->Append();
        number->SetAsFloat(Floats[i]);
        text->SetAsString(texts(i));
        if (repeatedNames) {
            first->SetAsInteger(i);
            second->SetAsString(QStringLiteral("masodik %1").arg(i));
            lower->SetAsInteger(-i);
            upper->SetAsInteger(i * 1000);
        }
        // Leaves out i = 4, 9, 14 and 19, whose fields from here on stay null. The float, the text
        // and the repeated fields are already set.
        if (i % 5 == 4) continue;
        money->SetAsCurrency(platform::Currency::fromRaw(moneys[i % std::size(moneys)]));
        day->SetAsDateTime(days[i % std::size(days)]);
        // Odd records count up from the smallest value and even ones down from the largest; i
        // stays below 20, so neither overflows.
        whole->SetAsInteger(i % 2 ? INT32_MIN + i : INT32_MAX - i);
        large->SetAsInt64(i % 2 ? INT64_MIN + i : (INT64_MAX >> i));
        flag->SetAsBoolean(i % 3 == 0);
        // The digits of i follow the four fixed bytes as text, so i = 1 ends in 31 in hexadecimal.
        if (i % 3 == 1) blob->SetAsBlob(QByteArray::fromHex("00ff10ab") + QByteArray::number(i));
    }
    return t;
}

QByteArray edgeDocument()
{
    TLightXMLDocument doc;
    auto table = edgeTable(false);
    TTalvexVirtualTableProvider provider("p", table.get());
    // Written with field definitions, the second table without. The cursor is back on the root
    // after the first write, so the two stand side by side under it.
    WriteDataProvider(doc, provider, "Table", "Record", true);
    auto repeats = edgeTable(true);
    TTalvexVirtualTableProvider repeatsProvider("r", repeats.get());
    WriteDataProvider(doc, repeatsProvider, "Repeats", "Record", false);
    return doc.SaveToBytes(true);
}

QString xmllint(const QStringList& arguments)
{
    QProcess p;
    p.start("xmllint", arguments);
    EXPECT_TRUE(p.waitForFinished());
    // The error text is read only when the check fails.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The line end xmllint puts after its answer.
    if (out.endsWith(u'\n')) out.chop(1);
    return out;
}

} // namespace

TEST(XMLTableFormText, EdgeValuesGiveTheFixedDocumentsBytes)
{
    const QByteArray written = edgeDocument();
    // With the variable set, even to nothing, the fixed document is replaced by what was just
    // written, and the comparison below then passes by itself. Look at the file's differences
    // before keeping it.
    if (qEnvironmentVariableIsSet("TALVEX_WRITE_XML_GOLDEN")) {
        QFile out(GoldenPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(written);
    }
    QFile golden(GoldenPath);
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(written, golden.readAll());

    // A second reader sees the same records and the texts as written.
    const QString path = testsupport::NewTempFolder() + "/edges.xml";
    {
        // The scope closes the file, so its bytes are on disk before xmllint opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(written);
    }
    EXPECT_EQ(xmllint({"--xpath", "count(/Root/Table/Record)", path}), QString::number(std::size(Floats)));
    // The shortest digits that name this double are 12345678901234568; a zero fills the last
    // place, so the result differs from the literal in Floats.
    EXPECT_EQ(xmllint({"--xpath", "string(/Root/Table/Record[14]/@F)", path}), "123456789012345680");
    EXPECT_EQ(xmllint({"--xpath", "string(/Root/Table/Record[7]/@F)", path}), "1e-05");
    EXPECT_EQ(xmllint({"--xpath", "string(/Root/Table/Record[3]/@S)", path}), "#NULL+x");
    EXPECT_EQ(xmllint({"--xpath", "string(/Root/Table/Record[7]/@S)", path}),
              QString::fromUtf8("emoji \xF0\x9F\x98\x80 pár"));
    // Each control character became one question mark. The tab and the line end survive only if
    // written as character references, because a parser turns bare ones in an attribute into
    // spaces.
    EXPECT_EQ(xmllint({"--xpath", "string(/Root/Table/Record[11]/@S)", path}),
              QString::fromUtf8("vezérlő?? jel\ttab\r\nsor"));
    EXPECT_EQ(xmllint({"--xpath", "string(/Root/Repeats/Record[2]/@Ketszer)", path}), "masodik 1");
    EXPECT_EQ(xmllint({"--xpath", "string(/Root/Repeats/Record[2]/@KIS)", path}), "1000");
    // Seven plain fields, one Ketszer for its two fields, and kis and KIS apart make ten. Adat is
    // an element and does not count.
    EXPECT_EQ(xmllint({"--xpath", "count(/Root/Repeats/Record[2]/@*)", path}), "10");
    // The fifth record is index 4, one of those left null.
    EXPECT_EQ(xmllint({"--xpath", "string(/Root/Table/Record[5]/@C)", path}), "#NULL");
    EXPECT_EQ(xmllint({"--xpath", "string(/Root/Table/Record[2]/Adat)", path}), "00FF10AB31");
}

TEST(XMLTableFormText, TextsXmlCanHoldReadBackAsTheyWere)
{
    auto source = edgeTable(false);
    TTalvexVirtualTableProvider provider("p", source.get());
    TLightXMLDocument doc;
    WriteDataProvider(doc, provider, "Table", "Record", false);
    TLightXMLDocument back;
    ASSERT_TRUE(back.LoadFromBytes(doc.SaveToBytes(false)));
    TVirtualTable target;
    // Only two fields are made; the attributes of the others have no field to go to and are passed
    // over.
    target.Fields().AddField("F", vftFloat);
    target.Fields().AddField("S", vftString);
    TTalvexVirtualTableProvider targetProvider("t", &target);
    // The loop below steps through the target by index, so it needs exactly this many records.
    ASSERT_EQ(ReadDataProvider(back, targetProvider, "Table", "Record", false),
              static_cast<int>(std::size(Floats)));
    target.First();
    for (int i = 0; i < static_cast<int>(std::size(Floats)); ++i) {
        const QString v = texts(i);
        // Surrogates are ruled out even in proper pairs, so the emoji text is not compared here;
        // the XPath check of the seventh record covers it.
        const bool holdable = std::none_of(v.begin(), v.end(), [](QChar c) {
            return (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.isSurrogate() ||
                   c.unicode() >= 0xFFFE;
        });
        if (holdable && !v.isEmpty()) {
            EXPECT_EQ(target.FieldByName("S")->AsString(), v);
        }
        // A NaN does not equal even itself, and the infinities are left to the fixed document.
        if (std::isfinite(Floats[i])) {
            EXPECT_EQ(target.FieldByName("F")->AsFloat(), Floats[i]) << i;
        }
        // Steps on for skipped values too, so the record and the index stay together.
        target.Next();
    }
}
