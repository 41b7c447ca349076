#pragma once

// The light XML document with a cursor, used for settings, tables and archived data.

#include "library/UsefulTypesUnitVariants.h"

#include <QByteArray>
#include <QString>

#include <QStringView>

#include <cstring>
#include <memory>
#include <pugixml.hpp>

class QIODevice;

namespace library
{

// An XML document behind a cursor: one current node, moves down, sideways and
// up, and writes that append under the current node. Two value lists carry
// the values that the record and element mappings read and write.
//
// Files are written as UTF-8 with a declaration that says so; the branded
// stream form used inside archives ("<?talvexxml ...") is Windows-1250.
// Reading takes the declared encoding, a byte-order mark, undeclared valid
// UTF-8, and otherwise Windows-1250, so documents of the older programs load.
// Document type declarations are skipped and never resolved.
class TLightXMLDocument
{
public:
    TLightXMLDocument();
    ~TLightXMLDocument();
    TLightXMLDocument(const TLightXMLDocument&) = delete;
    TLightXMLDocument& operator=(const TLightXMLDocument&) = delete;

    // Back to an empty document without a root; the value lists are kept.
    void Clear();

    // The current node's name ("#text", "#cdata-section", "#comment" for
    // those kinds) and value (text of a text, CDATA or comment node; '' for
    // an element); '' without a current node.
    QString NodeName() const;
    QString NodeValue() const;

    void GoRoot();
    // Moves to the first child; with a Name, to the first child of that name
    // (exact case). A failed search answers false and leaves the cursor on
    // the first child. Without children: false, Eof, the cursor stays.
    bool EnterChild(const QString& name = QString());
    void GoNextSibling();
    void GoFirstSibling();
    // On the root the cursor stays.
    void GoParent();
    bool Eof() const { return m_eof; }

    const QString& RootName() const { return m_rootName; }
    void SetRootName(const QString& name) { m_rootName = name; }
    bool DateTimeAsText() const { return m_dateTimeAsText; }

    // Every write creates the root (named RootName) first when there is none.
    // Names that are no XML names raise.
    void CreateRoot(const QString& name);
    void AddChild(const QString& name);
    void AddTextElement(const QString& name, const QString& text);
    void AddCDataElement(const QString& name, const QString& data);
    void SetAttribute(const QString& name, const QString& value);

    // Parse errors raise; after a load the cursor stands on the root's first
    // child (or on the root, with Eof, when it has none).
    void LoadFromFile(const QString& fileName);
    // From the stream's position to its end; false for a text without a
    // document element (an empty stream).
    bool LoadFromStream(QIODevice& stream);
    bool LoadFromBytes(const QByteArray& bytes);
    // The branded stream form (plain XML is accepted too), from the stream's
    // position to its end.
    bool LoadFromMemoryStream(QIODevice& stream);
    // Written to a temporary file and renamed into place; lines end in CR LF;
    // Formatted puts each element on a line of its own, indented by two spaces.
    void SaveToFile(const QString& fileName, bool formatted = true);
    // Appends the branded stream form at the stream's position.
    void SaveToMemoryStream(QIODevice& stream, bool formatted = false);
    // The document's text as SaveToFile writes it (UTF-8, CR LF).
    QByteArray SaveToBytes(bool formatted = true) const;

    TTalvexVariants& ElementValues() { return m_elementValues; }
    TTalvexVariants& RecordValues() { return m_recordValues; }
    TTalvexBlockedVariants& Blocks() { return m_blocks; }

    // The tree itself, for the record, element and table mappings.
    pugi::xml_node CurrentNode() const { return m_current; }
    void SetCurrentNode(pugi::xml_node node) { m_current = node; }
    pugi::xml_node RootNode() const { return m_root; }
    // The element made by the last AddTextElement or AddCDataElement.
    pugi::xml_node LastElement() const { return m_lastElement; }
    void SetEof(bool value) { m_eof = value; }

private:
    void ensureRoot();
    pugi::xml_node appendElement(const QString& name);
    bool parseUtf8(const QByteArray& utf8);
    QString serialize(bool formatted) const;

    pugi::xml_document m_document;
    pugi::xml_node m_root;
    pugi::xml_node m_current;
    pugi::xml_node m_lastElement;
    QString m_rootName;
    bool m_rootCreated = false;
    bool m_eof = true;
    bool m_dateTimeAsText = true;
    TTalvexVariants m_elementValues{true};
    TTalvexVariants m_recordValues{true};
    TTalvexBlockedVariants m_blocks;
};

// Raises for a name that is no XML name.
void CheckXmlName(const QString& name);

// Scratch space for texts written into the document, kept by the caller
// between values so that no text needs an allocation of its own.
class XmlTextBuffer
{
public:
    void Clear() { m_size = 0; }
    const char* Data() const { return m_data.get(); }
    size_t Size() const { return m_size; }
    // Room for Count more bytes at the end; Commit keeps what was written
    // up to End.
    char* Room(size_t count)
    {
        if (m_size + count > m_capacity || !m_data) grow(m_size + count);
        return m_data.get() + m_size;
    }
    void Commit(const char* end) { m_size = static_cast<size_t>(end - m_data.get()); }
    // Drops what follows the first Size bytes.
    void Truncate(size_t size) { m_size = size; }
    void Append(const char* text, size_t count)
    {
        std::memcpy(Room(count), text, count);
        m_size += count;
    }
    void Insert(size_t at, char c);
    // The text with a terminating zero after it.
    const char* CStr()
    {
        *Room(1) = '\0';
        return m_data.get();
    }

private:
    void grow(size_t needed);

    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Appends a text's UTF-8 as XML 1.0 can hold it: control characters other
// than tab, line feed and carriage return, U+FFFE, U+FFFF and unpaired
// surrogates become "?". Every text the document writes goes through it.
void XmlSafeUtf8Into(XmlTextBuffer& out, QStringView text);

// Bytes of an XML text in whatever encoding it came (see TLightXMLDocument)
// as UTF-8 without a byte-order mark.
QByteArray XmlBytesToUtf8(const QByteArray& bytes);

} // namespace library
