/*
 * Pins down how a cursor-based XML document loads, walks, builds, saves and refuses input. Loading
 * puts the cursor on the root's first child; the Enter and Go calls then move it, and Eof tells a
 * reader when to stop. Writing uses the same cursor: AddChild moves into the new element, while
 * the text and CDATA helpers leave it where it was. The round-trip tests save a document, check
 * the raw bytes, then load them into a second document to compare values.
 */
#include "library/XMLEasyHandlerUnit.h"
#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace library;

namespace
{

// The buffer dies on return while callers go on reading doc, so the load must not depend on the
// stream afterwards. A false result and a thrown platform::Exception are different outcomes and
// both reach the caller.
bool loadText(TLightXMLDocument& doc, const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return doc.LoadFromStream(buffer);
}

// Visits the children of the current node as every reader does.
QStringList childNames(TLightXMLDocument& doc)
{
    QStringList names;
    // The result can be ignored: a childless parent sets Eof, so the loop is skipped and the list
    // comes back empty.
    doc.EnterChild();
    while (!doc.Eof()) {
        // Read the name before advancing. Moving past the last child only sets Eof and leaves the
        // cursor there, so a read after the step would repeat that child's name.
        names << doc.NodeName();
        doc.GoNextSibling();
    }
    return names;
}

} // namespace

TEST(LightXMLDocument, CursorWalksChildrenOnce)
{
    TLightXMLDocument doc;
    ASSERT_TRUE(loadText(doc, "<T><One><Only/></One><Empty/><Record a='1'/>text<![CDATA[cd]]><!--c--></T>"));
    // After a load the cursor is on the root's first child.
    EXPECT_EQ(doc.NodeName(), "One");
    EXPECT_FALSE(doc.Eof());
    // Without this the cursor would still be on One, and the walk would list Only instead of the
    // root's children.
    doc.GoRoot();
    EXPECT_EQ(childNames(doc),
              QStringList({"One", "Empty", "Record", "#text", "#cdata-section", "#comment"}));
    EXPECT_EQ(doc.NodeName(), "#comment"); // the cursor stays on the last child

    // A parent with exactly one child.
    doc.GoRoot();
    ASSERT_TRUE(doc.EnterChild("One"));
    EXPECT_TRUE(doc.EnterChild());
    EXPECT_FALSE(doc.Eof());
    EXPECT_EQ(doc.NodeName(), "Only");
    doc.GoNextSibling();
    EXPECT_TRUE(doc.Eof());
    EXPECT_EQ(doc.NodeName(), "Only");
    // Going up also clears the Eof left by the finished inner loop, so an outer loop over the
    // parent's siblings can continue.
    doc.GoParent();
    EXPECT_EQ(doc.NodeName(), "One");
    EXPECT_FALSE(doc.Eof());

    // A parent without children: false, Eof, the cursor stays.
    doc.GoRoot();
    doc.EnterChild("Empty");
    EXPECT_FALSE(doc.EnterChild());
    EXPECT_TRUE(doc.Eof());
    EXPECT_EQ(doc.NodeName(), "Empty");

    // A failed search stays on the first child; names compare exactly.
    doc.GoRoot();
    // The false result is the only sign of failure here: the cursor has still moved down from the
    // root to One, with Eof clear.
    EXPECT_FALSE(doc.EnterChild("record"));
    EXPECT_EQ(doc.NodeName(), "One");
    EXPECT_FALSE(doc.Eof());
    doc.GoRoot();
    EXPECT_TRUE(doc.EnterChild("#text"));
    EXPECT_EQ(doc.NodeValue(), "text");
    doc.GoNextSibling();
    EXPECT_EQ(doc.NodeValue(), "cd");
    doc.GoFirstSibling();
    EXPECT_EQ(doc.NodeName(), "One");

    // The root stays the root.
    doc.GoRoot();
    doc.GoParent();
    EXPECT_EQ(doc.NodeName(), "T");
    doc.GoFirstSibling();
    EXPECT_EQ(doc.NodeName(), "T");
    EXPECT_EQ(doc.RootName(), "T");
}

TEST(LightXMLDocument, WritesBuildUnderTheCursor)
{
    TLightXMLDocument doc;
    EXPECT_EQ(doc.NodeName(), "");
    doc.AddChild("A");
    EXPECT_EQ(doc.NodeName(), "A");
    doc.SetAttribute("x", "1");
    // Setting the same name again replaces the value; the expected output below has a single x.
    doc.SetAttribute("x", QString::fromUtf8("ő\"<&"));
    doc.AddTextElement("T", "");
    doc.AddCDataElement("C", "a]]>b");
    // The two helpers left the cursor on A, so one step up reaches the root and B becomes A's
    // sibling.
    doc.GoParent();
    doc.AddChild("B");
    const QByteArray text = doc.SaveToBytes(true);
    // An element given empty text is written as a start and end tag, but one with no content, like
    // B, is written self-closed. \xc5\x91 is ő in UTF-8.
    EXPECT_EQ(text, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                               "<Root>\r\n"
                               "  <A x=\"\xc5\x91&quot;&lt;&amp;\">\r\n"
                               "    <T></T>\r\n"
                               "    <C><![CDATA[a]]]]><![CDATA[>b]]></C>\r\n"
                               "  </A>\r\n"
                               "  <B />\r\n"
                               "</Root>\r\n"));
    TLightXMLDocument back;
    ASSERT_TRUE(back.LoadFromBytes(text));
    back.EnterChild("C");
    // "]]>" cannot stand inside one CDATA section: it is split over two.
    QString data;
    // Each section is a child of its own, here "a]]" and then ">b", so a reader has to join the
    // pieces to recover the value.
    for (back.EnterChild(); !back.Eof(); back.GoNextSibling())
        data += back.NodeValue();
    EXPECT_EQ(data, "a]]>b");
    // The loop ended on the last CDATA node, so the first parent is C and the second is A, which
    // holds x.
    EXPECT_EQ(back.CurrentNode().parent().parent().attribute("x").value(), std::string("ő\"<&"));

    EXPECT_THROW(doc.AddChild("bad name"), platform::Exception);
    EXPECT_THROW(doc.AddChild(""), platform::Exception);
    TLightXMLDocument named;
    named.SetRootName("Backup");
    named.AddTextElement("V", "1");
    // The cursor stays on the renamed root, and LastElement is the way to reach the element just
    // added.
    EXPECT_EQ(named.NodeName(), "Backup");
    EXPECT_EQ(named.LastElement().name(), std::string("V"));
}

TEST(LightXMLDocument, SavedFilesAreValidAndReadBack)
{
    const QString dir = testsupport::NewTempFolder();
    const QString path = dir + "/out.xml";
    TLightXMLDocument doc;
    doc.AddChild("Table");
    doc.SetAttribute("Name", QString::fromUtf8("Árvíztűrő tükörfúrógép"));
    // U+1F600 takes two QString units and must survive as one character. U+0001 is not allowed in
    // XML 1.0, so it is read back as a question mark.
    doc.AddTextElement("Line", QString::fromUtf8("two\nlines \u0416 \U0001F600 \x01 end"));
    doc.AddCDataElement("Data", "0A1B");
    // The target exists beforehand, so saving has to replace its content; appended output would
    // fail the check on the first bytes.
    testsupport::WriteFile(path, "old content");
    for (bool formatted : {true, false}) {
        doc.SaveToFile(path, formatted);
        const QByteArray bytes = testsupport::ReadFile(path);
        EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
        EXPECT_FALSE(bytes.contains("\n\n"));
        // Equal counts mean each LF follows a CR. The text value still reads back with a plain LF,
        // because XML parsing normalises line ends.
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
        const QString xmllint = QStandardPaths::findExecutable("xmllint");
        // The outside check for well-formed output runs only where xmllint is installed; elsewhere
        // it is skipped without failing.
        if (!xmllint.isEmpty()) {
            QProcess p;
            p.start(xmllint, {"--noout", path});
            ASSERT_TRUE(p.waitForFinished());
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        }
        TLightXMLDocument back;
        back.LoadFromFile(path);
        EXPECT_EQ(back.NodeName(), "Table");
        EXPECT_EQ(QString::fromUtf8(back.CurrentNode().attribute("Name").value()),
                  QString::fromUtf8("Árvíztűrő tükörfúrógép"));
        back.EnterChild("Line");
        back.EnterChild();
        EXPECT_EQ(back.NodeValue(), QString::fromUtf8("two\nlines \u0416 \U0001F600 ? end"));
    }
    EXPECT_THROW(doc.SaveToFile(dir + "/missing/folder/x.xml"), platform::Exception);
    TLightXMLDocument empty;
    EXPECT_EQ(empty.SaveToBytes(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root />\r\n"));
    // The bytes are complete before the load starts, so a document can be reloaded from its own
    // output. With a childless root, the cursor rests on the root and Eof is set.
    ASSERT_TRUE(empty.LoadFromBytes(empty.SaveToBytes()));
    EXPECT_EQ(empty.NodeName(), "Root");
    EXPECT_TRUE(empty.Eof());
    TLightXMLDocument none;
    EXPECT_THROW(none.LoadFromFile(dir + "/nope.xml"), platform::Exception);
}

TEST(LightXMLDocument, ReadsTheEncodingsOfOlderFiles)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    // Bytes F5 FB mean őű in both Windows-1250 and ISO-8859-2, so one expected string serves every
    // case. F5 cannot occur in UTF-8, which is what sets the first case apart from the undeclared
    // UTF-8 one. 337 is hex 151, the code of ő.
    const Case cases[] = {
        {"undeclared Windows-1250", "<?xml version=\"1.0\"?><Root><N>\xf5\xfb</N></Root>"},
        {"declared Windows-1250",
         "<?xml version=\"1.0\" encoding=\"windows-1250\"?><Root><N>\xf5\xfb</N></Root>"},
        {"declared ISO-8859-2", "<?xml version='1.0' encoding='ISO-8859-2'?><Root><N>\xf5\xfb</N></Root>"},
        {"undeclared UTF-8", "<Root><N>\xc5\x91\xc5\xb1</N></Root>"},
        {"UTF-8 with a byte-order mark",
         "\xef\xbb\xbf<?xml version=\"1.0\"?><Root><N>\xc5\x91\xc5\xb1</N></Root>"},
        {"character references", "<Root><N>&#337;&#x171;</N></Root>"},
    };
    const QString dir = testsupport::NewTempFolder();
    for (const Case& c : cases) {
        testsupport::WriteFile(dir + "/in.xml", c.bytes);
        TLightXMLDocument doc;
        doc.LoadFromFile(dir + "/in.xml");
        ASSERT_EQ(doc.NodeName(), "N") << c.what;
        doc.EnterChild();
        EXPECT_EQ(doc.NodeValue(), QString::fromUtf8("őű")) << c.what;
    }
}

TEST(LightXMLDocument, BrandedStreamForm)
{
    TLightXMLDocument doc;
    doc.AddChild("Info");
    doc.AddTextElement("Name", QString::fromUtf8("Őrség \u0416"));
    doc.AddCDataElement("Raw", QString::fromUtf8("\u0416"));
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // Saving must start at the stream's current position and keep what is already before it.
    stream.write("prefix");
    doc.SaveToMemoryStream(stream, false);
    const QByteArray bytes = stream.data();
    EXPECT_TRUE(bytes.startsWith("prefix<?talvexxml version=\"1.0\"?>"));
    // Windows-1250 text; a letter the code page lacks becomes a reference.
    EXPECT_TRUE(bytes.contains("\xd5rs\xe9g &#1046;"));
    // References are not recognised inside CDATA, so a letter outside the code page cannot be kept
    // there and becomes a question mark.
    EXPECT_TRUE(bytes.contains("<![CDATA[?]]>"));

    // Skips the six bytes of "prefix", since loading also starts at the current position.
    stream.seek(6);
    TLightXMLDocument back;
    ASSERT_TRUE(back.LoadFromMemoryStream(stream));
    EXPECT_EQ(back.RootName(), "Root");
    EXPECT_EQ(back.NodeName(), "Info");
    back.EnterChild("Name");
    back.EnterChild();
    EXPECT_EQ(back.NodeValue(), QString::fromUtf8("Őrség \u0416"));

    QBuffer plain;
    plain.setData("<?xml version=\"1.0\"?><R><X/></R>");
    plain.open(QIODevice::ReadOnly);
    // The same call accepts an ordinary XML declaration, and the new content replaces what back
    // held.
    ASSERT_TRUE(back.LoadFromMemoryStream(plain));
    EXPECT_EQ(back.NodeName(), "X");

    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    // Input without a root element gives false instead of an exception, whether it is empty or
    // holds just a declaration and spaces.
    EXPECT_FALSE(back.LoadFromMemoryStream(empty));
    EXPECT_FALSE(loadText(back, "<?xml version=\"1.0\"?>  "));
}

TEST(LightXMLDocument, BadInputIsRefusedSafely)
{
    TLightXMLDocument doc;
    EXPECT_THROW(loadText(doc, "<Root><A></Root>"), platform::Exception);
    EXPECT_THROW(loadText(doc, "<Root"), platform::Exception);
    EXPECT_THROW(loadText(doc, "<?xml version='1.0' encoding='x-nonsense'?><R/>"), platform::Exception);
    // After three failed loads into the same object, nothing of the partly read input remains.
    EXPECT_EQ(doc.NodeName(), "");
    // External entities are never resolved.
    const QString dir = testsupport::NewTempFolder();
    testsupport::WriteFile(dir + "/secret.txt", "SECRET");
    const QByteArray text = "<?xml version=\"1.0\"?><!DOCTYPE R [<!ENTITY x SYSTEM \"file://" + dir.toUtf8() +
                            "/secret.txt\">]><R><V>&x;</V></R>";
    // Two outcomes pass: the load throws, or it succeeds and the text under V lacks the file's
    // content. After a successful load the cursor is on V, so EnterChild moves to its text.
    try {
        ASSERT_TRUE(loadText(doc, text));
        doc.EnterChild();
        EXPECT_FALSE(doc.NodeValue().contains("SECRET"));
    } catch (const platform::Exception&) {
        SUCCEED();
    }
}
