/*
 * Checks how named values turn into XML and back, in both the attribute form of a record and the
 * element form with ValueType marks. The tests fill the value sets a TLightXMLDocument owns, write
 * them under its cursor, look for exact fragments in the saved text, then load the bytes into a
 * second document and compare. The document carries both the cursor and the value sets, so the
 * order of moving, reading and checking matters. The last test leaves documents aside and checks
 * the builder that packs many decoded texts into shared blocks.
 */
#include "library/XMLEasyHandlerUnitMappings.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace library;
using platform::Variant;

namespace
{

QString text(TLightXMLDocument& doc)
{
    return QString::fromUtf8(doc.SaveToBytes(false));
}

// The bytes are taken up to the literal's ending zero, so a literal given here cannot hold a zero
// of its own.
bool load(TLightXMLDocument& doc, const char* xml)
{
    return doc.LoadFromBytes(QByteArray(xml));
}

} // namespace

TEST(XMLMappings, ValueTexts)
{
    struct Case
    {
        const char* what;
        Variant value;
        const char* expected;
    };
    // Dates are day numbers and times fractions of a day, so the cases below build a moment by
    // adding the two.
    const double d = platform::EncodeDate(2006, 12, 31);
    // Currencies are given in ten-thousandths: 125000 reads 12.5000 and -100 reads -0.0100. A text
    // starting with the null marker gets a plus right after the marker, so #NULLx becomes #NULL+x
    // and a real null stays distinct from such a text.
    const std::vector<Case> cases = {
        {"null", Variant::Null(), "#NULL"},
        {"empty", Variant(), "#NULL"},
        {"integer", Variant(-42), "-42"},
        {"64-bit integer keeps its full value", Variant::FromInt64(1LL << 40), "1099511627776"},
        {"double with a point", Variant(12.25), "12.25"},
        {"double shortest text", Variant(0.1), "0.1"},
        {"currency four decimals", Variant::FromCurrencyScaled(125000), "12.5000"},
        {"negative currency below one", Variant::FromCurrencyScaled(-100), "-0.0100"},
        {"midnight is the date alone", Variant::FromDate(d), "12/31/2006"},
        {"date and time", Variant::FromDate(d + platform::EncodeTime(9, 5, 7, 0)), "12/31/2006 9:05:07"},
        {"time alone", Variant::FromDate(platform::EncodeTime(23, 59, 0, 0)), "23:59:00"},
        {"boolean true", Variant(true), "1"},
        {"boolean false", Variant(false), "0"},
        {"plain text", Variant("alma"), "alma"},
        {"null marker escaped", Variant("#NULL"), "#NULL+"},
        {"null marker prefix escaped", Variant("#NULLx"), "#NULL+x"},
    };
    for (const Case& c : cases) {
        // A new variant for each case, so no kind or value carries over from the one before.
        TTalvexVariant v("V");
        v.SetValue(c.value);
        QString t;
        // The assertion ends the test at the first value without a text, since t would then hold
        // nothing worth comparing.
        ASSERT_TRUE(XmlValueText(v, true, t)) << c.what;
        EXPECT_EQ(t, QString::fromUtf8(c.expected)) << c.what;
    }
    TTalvexVariant blob("B");
    blob.SetAsBlob(QByteArray("\x01", 1));
    QString t;
    // A blob has no plain text, and the result says so instead of giving an empty string; the
    // record form writes blobs as hexadecimal child elements.
    EXPECT_FALSE(XmlValueText(blob, true, t));
}

TEST(XMLMappings, RecordFormRoundTrip)
{
    TLightXMLDocument doc;
    TTalvexVariants& values = doc.RecordValues();
    values.SetAsString("Nev", "#NULL");
    values.SetAsVariant("Ures", Variant::Null());
    values.SetAsFloat("Szam", 1.5e-7);
    // The setter takes the scaled integer, so this is -0.0100 and not minus one hundred.
    values.SetAsCurrency("Osszeg", -100);
    values.SetAsBlob("Adat", QByteArray("\x01\xAB\xFF", 3));
    // A blob without bytes leaves no element behind, which is checked below.
    values.SetAsBlob("UresBlob", QByteArray());
    values.SetAsString("Szoveg", QString::fromUtf8("Árvíztűrő \"<&>\""));
    WriteRecordValues(doc, "Ceg");
    const QString xml = text(doc);
    // The plus tells this string apart from the null in Ures, whose attribute is the bare marker.
    EXPECT_TRUE(xml.contains("Nev=\"#NULL+\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("Ures=\"#NULL\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<Adat><![CDATA[01ABFF]]></Adat>")) << xml.toStdString();
    EXPECT_FALSE(xml.contains("UresBlob")) << xml.toStdString();
    // The cursor is back where it started (the root).
    EXPECT_EQ(doc.NodeName(), "Root");

    TLightXMLDocument back;
    ASSERT_TRUE(back.LoadFromBytes(doc.SaveToBytes()));
    // After loading, the cursor stands on the root's child and not on the root, so the record can
    // be read without moving first.
    ASSERT_EQ(back.NodeName(), "Ceg");
    ReadRecordValues(back);
    const TTalvexVariants& read = back.RecordValues();
    // Seven values were set and five come back: Adat was written as a child element, which this
    // reading does not collect, and UresBlob was not written.
    ASSERT_EQ(read.Count(), 5);
    EXPECT_EQ(read.GetByName("Nev")->GetAsString(), "#NULL");
    // A null is kept as a named value of null type, not dropped from the set.
    EXPECT_EQ(read.GetByName("Ures")->GetVarType(), platform::varNull);
    EXPECT_TRUE(read.Exists("Ures"));
    EXPECT_DOUBLE_EQ(read.GetByName("Szam")->GetAsFloat(), 1.5e-7);
    EXPECT_EQ(read.GetByName("Osszeg")->GetAsCurrency(), -100);
    EXPECT_EQ(read.GetByName("Szoveg")->GetAsString(), QString::fromUtf8("Árvíztűrő \"<&>\""));
}

TEST(XMLMappings, ElementFormReadsKindsAndSkipsNestedElements)
{
    TLightXMLDocument doc;
    // One element for each way of reading: with and without ValueType, with an element inside,
    // with text that does not fit its type, with the null marker bare and escaped, and empty.
    ASSERT_TRUE(load(doc, "<Root><Info>"
                          "<A ValueType=\"3\">42</A>"
                          "<B>szoveg</B>"
                          "<Nested><X>1</X></Nested>"
                          "<C ValueType=\"6\">12.5</C>"
                          "<D ValueType=\"7\">12/31/2006 9:05:07</D>"
                          "<E ValueType=\"11\">true</E>"
                          "<F ValueType=\"5\">abc</F>"
                          "<G>#NULL</G><H>#NULL+x</H><I/>"
                          "<J ValueType=\"3\">5000000000</J>"
                          "</Info></Root>"));
    // Loading leaves the cursor on a child of the root, and EnterChild looks below the current
    // node, so go up first.
    doc.GoRoot();
    ASSERT_TRUE(doc.EnterChild("Info"));
    ReadElementValues(doc, false);
    // Without IncludeAttributed only plain elements count.
    const TTalvexVariants& plain = doc.ElementValues();
    QStringList names;
    for (int i = 0; i < plain.Count(); ++i)
        names << plain.GetName(i);
    EXPECT_EQ(names, QStringList({"B", "G", "H", "I"}));
    // Reading walks the children but puts the cursor back, which lets the next call read the same
    // element again.
    EXPECT_EQ(doc.NodeName(), "Info");

    ReadElementValues(doc, true);
    const TTalvexVariants& v = doc.ElementValues();
    EXPECT_EQ(v.GetByName("A")->GetVarType(), platform::varInteger);
    EXPECT_EQ(v.GetByName("A")->GetAsInteger(), 42);
    EXPECT_FALSE(v.Exists("Nested"));
    // 12.5 comes back scaled by ten thousand, as 125000.
    EXPECT_EQ(v.GetByName("C")->GetAsCurrency(), 125000);
    EXPECT_DOUBLE_EQ(v.GetByName("D")->GetAsDateTime(),
                     platform::EncodeDate(2006, 12, 31) + platform::EncodeTime(9, 5, 7, 0));
    // Booleans are written as 1 and 0; the word true does not read as true.
    EXPECT_FALSE(v.GetByName("E")->GetAsBoolean());
    // Text that is no number gives zero without an exception, unlike a bad date, which throws at
    // the end of this test.
    EXPECT_EQ(v.GetByName("F")->GetAsFloat(), 0.0);
    EXPECT_EQ(v.GetByName("G")->GetVarType(), platform::varNull);
    EXPECT_EQ(v.GetByName("H")->GetAsString(), "#NULLx");
    EXPECT_EQ(v.GetByName("I")->GetAsString(), "");
    // The value is above 2147483647, so the integer mark must not cut it to 32 bits.
    EXPECT_EQ(v.GetByName("J")->GetAsInt64(), 5000000000LL);

    ASSERT_TRUE(load(doc, "<Root><D ValueType=\"7\">not a date</D></Root>"));
    doc.GoRoot();
    EXPECT_THROW(ReadElementValues(doc, true), platform::EConvertError);
}

TEST(XMLMappings, ElementFormWritesValueTypesOnItsOwnElements)
{
    TLightXMLDocument doc;
    TTalvexVariants& values = doc.ElementValues();
    values.SetAsInteger("A", 7);
    values.SetAsBlob("Blob", QByteArray("x"));
    values.SetAsDateTime("D", platform::EncodeDate(2024, 2, 29));
    values.SetAsString("S", "#NULL");
    // Blob is in the set but gets no element, as blobs have no text in this form.
    WriteElementValues(doc, "Info", true, true, false);
    EXPECT_EQ(doc.NodeName(), "Root");
    const QString xml = text(doc);
    EXPECT_TRUE(xml.contains("<A ValueType=\"3\">7</A>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<D ValueType=\"7\">02/29/2024</D>")) << xml.toStdString();
    // The type written is that of the string, though its text looks like a null; reading needs the
    // plus to give #NULL back.
    EXPECT_TRUE(xml.contains("<S ValueType=\"256\">#NULL+</S>")) << xml.toStdString();
    EXPECT_FALSE(xml.contains("Blob")) << xml.toStdString();
    // Only the value elements carry the mark. The element around them stays without one.
    EXPECT_FALSE(xml.contains("<Info ValueType")) << xml.toStdString();

    TLightXMLDocument back;
    ASSERT_TRUE(back.LoadFromBytes(doc.SaveToBytes()));
    back.GoRoot();
    back.EnterChild("Info");
    ReadElementValues(back, true);
    EXPECT_EQ(back.ElementValues().GetByName("A")->GetAsInteger(), 7);
    // A date without a time is a whole number, so exact equality holds.
    EXPECT_EQ(back.ElementValues().GetByName("D")->GetAsDateTime(), platform::EncodeDate(2024, 2, 29));
    EXPECT_EQ(back.ElementValues().GetByName("S")->GetAsString(), "#NULL");
}

// Texts decoded into shared blocks: each reads as the single decoding gives
// it (Qt's decoding included for what the quick way leaves to it), and each
// stays its own value when others change, go, or the builder goes.
TEST(XMLMappings, SharedTextsDecodeAsSingleTextsAndStayApart)
{
    const std::string longText(5000, 'x');
    // The order matters: the checks after the loop pick texts by position, nine to a round, so
    // index 10 is the second round's alma and index 19 the third's.
    const std::vector<std::string> cases = {
        "",
        "alma",
        "\xC3\x9Cgyf\xC3\xA9l Kft.",                 // two-byte sequences
        "\xE2\x82\xAC 12",                           // three bytes
        "\xF0\x9F\x98\x80 emoji",                    // four bytes: Qt's way
        "\xEF\xBB\xBF" "bom",                        // byte order mark: Qt's way
        "bad \xC3 tail",                             // malformed: Qt's way
        "\xED\xA0\x80",                              // a surrogate's bytes: Qt's way
        longText,                                    // longer than a block takes
    };
    std::vector<QString> texts;
    {
        // The builder goes at the end of this scope, before any text is looked at, so the texts
        // must keep their blocks alive themselves.
        XmlSharedTexts shared;
        // Enough rounds to fill several blocks.
        for (int round = 0; round < 2000; ++round)
            for (const std::string& c : cases)
                texts.push_back(shared.Text(c));
    }
    ASSERT_EQ(texts.size(), cases.size() * 2000);
    for (size_t i = 0; i < texts.size(); ++i) {
        const QString expected = XmlTextOfUtf8(cases[i % cases.size()]);
        ASSERT_EQ(texts[i], expected) << i;
        // Qt compares a null string equal to an empty one, so the difference needs a check of its
        // own.
        ASSERT_EQ(texts[i].isNull(), expected.isNull()) << i;
        // Ended by a zero, as every string's text is.
        ASSERT_EQ(texts[i].utf16()[texts[i].size()], 0) << i;
    }
    // Neighbours in a block: changing, growing and dropping one leaves the
    // others as they were, and a copy of a changed one keeps its value.
    const QString copy = texts[1];
    // Writing through the index must detach this text from its block first, or the change would
    // reach memory it shares.
    texts[2][0] = u'X';
    texts[1].append(QStringLiteral("fa"));
    texts[10].clear();
    texts[0].append(QStringLiteral("zz"));
    EXPECT_EQ(texts[0], QStringLiteral("zz"));
    EXPECT_EQ(texts[1], QStringLiteral("almafa"));
    EXPECT_EQ(copy, QStringLiteral("alma"));
    // The first letter takes two bytes in UTF-8 but one QChar, so replacing one character matches
    // the change made above.
    EXPECT_EQ(texts[2], XmlTextOfUtf8(cases[2]).replace(0, 1, QStringLiteral("X")));
    EXPECT_EQ(texts[3], XmlTextOfUtf8(cases[3]));
    EXPECT_TRUE(texts[10].isEmpty());
    // This one follows the cleared texts[10] in the same round.
    EXPECT_EQ(texts[11], XmlTextOfUtf8(cases[2]));
    EXPECT_EQ(texts[2 * cases.size() + 1], QStringLiteral("alma"));
    // The last text of a block, alone in it, can still be changed in place.
    std::vector<QString> kept;
    {
        XmlSharedTexts shared;
        kept.push_back(shared.Text("elso"));
        kept.push_back(shared.Text("masodik"));
    }
    // Dropping the first text leaves the second as the block's only user, though it does not start
    // at the block's beginning.
    kept.erase(kept.begin());
    kept[0].append(QStringLiteral(" es harmadik"));
    EXPECT_EQ(kept[0], QStringLiteral("masodik es harmadik"));
}
