// The table writer formats floats and texts on its own; it must give the
// record writer's bytes for values at the edges of those shortcuts.

#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/XMLEasyHandlerUnitMappings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

using namespace library;

namespace
{

QByteArray byTable(TCustomTalvexDataProvider& provider)
{
    TLightXMLDocument doc;
    WriteDataProvider(doc, provider, "Table", "Record", false);
    return doc.SaveToBytes(false);
}

QByteArray byRecords(TCustomTalvexDataProvider& provider)
{
    TLightXMLDocument doc;
    doc.AddChild("Table");
    provider.First();
    while (!provider.Eof()) {
        WriteProviderRecord(doc, provider, "Record");
        provider.Next();
    }
    return doc.SaveToBytes(false);
}

} // namespace

TEST(XMLTableFormText, FloatsAtTheEdgesOfTheShortFormMatchTheRecordWriter)
{
    const double values[] = {0.0,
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
    TVirtualTable table;
    TCustomVirtualField* f = table.Fields().AddField("F", vftFloat);
    for (double v : values) {
        table.Append();
        f->SetAsFloat(v);
    }
    TTalvexVirtualTableProvider provider("p", &table);
    const QByteArray written = byTable(provider);
    EXPECT_EQ(written, byRecords(provider));
    EXPECT_TRUE(written.contains("F=\"123456789012345680\"")) << written.toStdString();
    EXPECT_TRUE(written.contains("F=\"1e-05\"")) << written.toStdString();
}

TEST(XMLTableFormText, TextsOfEveryUtf8LengthAndTheReplacedCharactersMatchTheRecordWriter)
{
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
    TVirtualTable table;
    TCustomVirtualField* f = table.Fields().AddField("S", vftString);
    for (const QString& v : values) {
        table.Append();
        f->SetAsString(v);
    }
    TTalvexVirtualTableProvider provider("p", &table);
    const QByteArray written = byTable(provider);
    EXPECT_EQ(written, byRecords(provider));
    EXPECT_TRUE(written.contains("S=\"#NULL+x\"")) << written.toStdString();
    EXPECT_TRUE(written.contains(QString::fromUtf8("emoji \xF0\x9F\x98\x80 pár").toUtf8()));

    // Texts that XML can hold read back as they were.
    TLightXMLDocument doc;
    doc.LoadFromBytes(written);
    TVirtualTable target;
    target.Fields().AddField("S", vftString);
    TTalvexVirtualTableProvider targetProvider("t", &target);
    ASSERT_EQ(ReadDataProvider(doc, targetProvider, "Table", "Record", false),
              static_cast<int>(std::size(values)));
    target.First();
    for (const QString& v : values) {
        const bool holdable = std::none_of(v.begin(), v.end(), [](QChar c) {
            return (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.isSurrogate() ||
                   c.unicode() >= 0xFFFE;
        });
        if (holdable && !v.isEmpty()) {
            EXPECT_EQ(target.FieldByName("S")->AsString(), v);
        }
        target.Next();
    }
}
