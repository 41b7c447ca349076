/*
 * Keeps an XML document in a pugixml tree and lets callers walk, build, load and save it through a
 * cursor. Loading brings the bytes to UTF-8, parses them and leaves the cursor on the root's first
 * child; navigation then moves m_current and reports running out of nodes through m_eof. Building
 * appends under the cursor and creates a root on demand, with names checked and text cleaned of
 * what XML cannot hold. Saving produces UTF-8, or Windows-1250 under a marker of its own, in both
 * cases with CR LF line breaks.
 */
#include "library/XMLEasyHandlerUnit.h"

#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "platform/SafeSave.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <string>

namespace library
{

namespace
{

// The defaults drop comments and processing instructions; adding them keeps both in the tree, so
// they survive a load and save. The XML declaration is still dropped, and saving writes a fresh
// one.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

std::string utf8(const QString& text)
{
    const QByteArray b = text.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

QString fromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

// The colon lets prefixed names such as "a:b" through. The test sees one UTF-16 unit at a time, so
// a letter outside the basic plane fails as two surrogates.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u':';
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == u'-' || c == u'.' || c.category() == QChar::Mark_NonSpacing;
}

// The document's own writes: a text as XML can hold it, zero-terminated.
const char* xmlSafeUtf8(XmlTextBuffer& buffer, const QString& text)
{
    // XmlSafeUtf8Into appends, so old content has to go first. The returned pointer belongs to the
    // buffer and is good until the buffer changes or dies.
    buffer.Clear();
    XmlSafeUtf8Into(buffer, text);
    return buffer.CStr();
}

struct StringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// Appends UTF-8 with every LF written as CR LF, as toCrLf would make it.
struct CrLfWriter : pugi::xml_writer
{
    QByteArray text;
    void write(const void* data, size_t size) override
    {
        // pugixml delivers the output in chunks cut at arbitrary places. That does no harm here,
        // since each LF is replaced on its own without looking at its neighbours.
        const char* p = static_cast<const char*>(data);
        const char* const end = p + size;
        // Grows at least twofold to keep the number of copies low. With capacity 1000, size 950
        // and a chunk of 100, the 50 free bytes are fewer than 164, so max(2000, 1150) = 2000 is
        // reserved.
        if (text.capacity() - text.size() < static_cast<qsizetype>(size) + 64)
            text.reserve(
                std::max<qsizetype>(text.capacity() * 2, text.size() + static_cast<qsizetype>(size) * 2));
        while (p < end) {
            const auto* newline =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            const char* const stop = newline ? newline : end;
            text.append(p, stop - p);
            if (!newline) break;
            text.append("\r\n", 2);
            p = newline + 1;
        }
    }
};

QByteArray toCrLf(const QByteArray& text)
{
    // Sized once: appending byte by byte dominated saving large documents.
    qsizetype newlines = 0;
    // Counts the LFs; once p reaches the end, memchr gets length 0 and returns null, which ends
    // the loop.
    for (const char* p = text.constData();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(text.constEnd() - p)))); ++p)
        ++newlines;
    // One extra byte per LF makes the size exact: "a\nb\n" has 4 bytes and 2 LFs, so 6 are
    // allocated and all 6 are written below. The count and the copy loop must agree, as the buffer
    // starts uninitialized.
    QByteArray out(text.size() + newlines, Qt::Uninitialized);
    char* o = out.data();
    const char* p = text.constData();
    const char* const end = p + text.size();
    while (p < end) {
        const auto* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* const stop = newline ? newline : end;
        std::memcpy(o, p, static_cast<size_t>(stop - p));
        o += stop - p;
        if (!newline) break;
        *o++ = '\r';
        *o++ = '\n';
        p = newline + 1;
    }
    return out;
}

// Windows-1250 bytes of an XML text; a character the code page cannot hold
// becomes a character reference where XML allows one, "?" elsewhere.
QByteArray toWin1250Xml(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    bool inCData = false;
    bool inComment = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Tracks whether the position is inside CDATA or a comment. While in one, the other's
        // opening marker is plain text, so the two flags are not set together.
        if (!inCData && !inComment) {
            if (c == u'<' && QStringView(text).mid(i, 9) == QLatin1String("<![CDATA["))
                inCData = true;
            else if (c == u'<' && QStringView(text).mid(i, 4) == QLatin1String("<!--"))
                inComment = true;
        } else if (inCData && c == u']' && QStringView(text).mid(i, 3) == QLatin1String("]]>")) {
            inCData = false;
        } else if (inComment && c == u'-' && QStringView(text).mid(i, 3) == QLatin1String("-->")) {
            inComment = false;
        }
        const unsigned char b = platform::CharToWin1250(c);
        // "?" is also the converter's answer for a character it cannot map, so a genuine question
        // mark has to be recognised from the source character.
        if (b != '?' || c == u'?') {
            out += static_cast<char>(b);
            continue;
        }
        // References are not expanded in CDATA or comments, so "&#8364;" there would read back as
        // those seven characters.
        if (inCData || inComment) {
            out += '?';
            continue;
        }
        // A surrogate pair makes one reference, and the extra step skips its second half: D83D
        // DE00 gives code 128512 and "&#128512;".
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[i + 1]);
            ++i;
        }
        out += "&#" + QByteArray::number(static_cast<quint32>(code)) + ';';
    }
    return out;
}

QString declaredEncoding(const QByteArray& bytes)
{
    // Returns an empty string when the bytes do not begin with "<?", when "?>" is absent or beyond
    // offset 1024, or when no encoding is named. Latin-1 maps every byte to a character, so the
    // search works before the real encoding is known.
    if (!bytes.startsWith("<?")) return QString();
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0 || end > 1024) return QString();
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(bytes.left(end)));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

} // namespace

void CheckXmlName(const QString& name)
{
    // The empty test comes first because name[0] needs a character. "a1" passes, while "1a" fails
    // on its first character.
    bool ok = !name.isEmpty() && isNameStart(name[0]);
    for (qsizetype i = 1; ok && i < name.size(); ++i)
        ok = isNameChar(name[i]);
    if (!ok) throw platform::Exception(QStringLiteral("Invalid XML name: '%1'").arg(name));
}

void XmlTextBuffer::grow(size_t needed)
{
    // needed is the total capacity, not the increase. From 64, a need of 70 gives 128 and a need
    // of 500 gives 500. Pointers into the old block are invalid afterwards.
    const size_t capacity = std::max<size_t>({needed, 2 * m_capacity, 64});
    auto data = std::make_unique<char[]>(capacity);
    if (m_size) std::memcpy(data.get(), m_data.get(), m_size);
    m_data = std::move(data);
    m_capacity = capacity;
}

void XmlTextBuffer::Insert(size_t at, char c)
{
    // Room may move the block, so m_data is read after this call. p marks the end of the content:
    // with 5 bytes and at = 2, the last 3 move up by one. at must not exceed the size, or the
    // length would wrap around.
    char* const p = Room(1);
    std::memmove(m_data.get() + at + 1, m_data.get() + at, static_cast<size_t>(p - m_data.get()) - at);
    m_data[at] = c;
    ++m_size;
}

void XmlSafeUtf8Into(XmlTextBuffer& out, QStringView text)
{
    // Room for the longest form: three bytes per code unit.
    char* o = out.Room(3 * static_cast<size_t>(text.size()));
    const char16_t* const begin = text.utf16();
    const char16_t* const end = begin + text.size();
    // Works on UTF-16 units and writes one to four bytes per character: U+00E9 becomes C3 A9, and
    // a lone surrogate becomes "?".
    for (const char16_t* p = begin; p != end; ++p) {
        const char16_t c = *p;
        if (c >= 0x20 && c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (c < 0x80) {
            // XML 1.0 cannot hold most control characters, not even as
            // references; they become "?" as any character a target cannot hold.
            const bool unfit = c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
            *o++ = unfit ? '?' : static_cast<char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && p + 1 != end && QChar::isLowSurrogate(p[1])) {
            // Four bytes for two code units: within the room made above.
            const char32_t u = QChar::surrogateToUcs4(c, p[1]);
            // Steps over the low surrogate, which the loop would otherwise meet again as a lone
            // one. D83D DE00 is U+1F600 and comes out as F0 9F 98 80.
            ++p;
            *o++ = static_cast<char>(0xF0 | (u >> 18));
            *o++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            *o++ = '?';
        } else {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.Commit(o);
}

// Decides the encoding in order of certainty: byte order mark, then declaration, then a guess. The
// declaration inside the text is left as it was; that does not matter to parseUtf8, which tells
// the parser outright that the input is UTF-8.
QByteArray XmlBytesToUtf8(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) return bytes.mid(3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE);
        const QString text = decoder(bytes.mid(2));
        return text.toUtf8();
    }
    const QString declared = declaredEncoding(bytes).toLower();
    if (declared.isEmpty()) {
        // The decoding serves as a validity test, and its text is discarded. Stateless makes a
        // sequence cut off at the end an error instead of something held back for a next call. A
        // byte E9 followed by "<" is not UTF-8, so such a text is read as Windows-1250, where E9
        // is "é".
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder(bytes);
        if (!decoder.hasError()) return bytes;
        return platform::FromWin1250(bytes).toUtf8();
    }
    if (declared == QLatin1String("utf-8") || declared == QLatin1String("utf8") ||
        declared == QLatin1String("us-ascii"))
        return bytes;
    if (declared == QLatin1String("windows-1250") || declared == QLatin1String("cp1250") ||
        declared == QLatin1String("x-cp1250"))
        return platform::FromWin1250(bytes).toUtf8();
    // Other names are left to Qt, and one it does not know raises an error rather than a guess.
    QStringDecoder decoder(declared.toLatin1().constData());
    if (!decoder.isValid())
        throw platform::Exception(QStringLiteral("Ismeretlen XML kódolás: '%1'").arg(declared));
    const QString text = decoder(bytes);
    return text.toUtf8();
}

TLightXMLDocument::TLightXMLDocument()
{
    Clear();
}

TLightXMLDocument::~TLightXMLDocument() = default;

void TLightXMLDocument::Clear()
{
    // The node members are handles into this tree and do not keep it alive, so they are reset
    // along with it.
    m_document.reset();
    m_root = pugi::xml_node();
    m_current = pugi::xml_node();
    m_lastElement = pugi::xml_node();
    m_rootCreated = false;
    m_rootName = QStringLiteral("Root");
    m_eof = true;
}

QString TLightXMLDocument::NodeName() const
{
    switch (m_current.type()) {
    case pugi::node_null:
        return QString();
    case pugi::node_pcdata:
        return QStringLiteral("#text");
    case pugi::node_cdata:
        return QStringLiteral("#cdata-section");
    case pugi::node_comment:
        return QStringLiteral("#comment");
    default:
        return fromUtf8(m_current.name());
    }
}

// An element has no value of its own: its text sits in a child node, which has to be entered
// first.
QString TLightXMLDocument::NodeValue() const
{
    switch (m_current.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
        return fromUtf8(m_current.value());
    default:
        return QString();
    }
}

void TLightXMLDocument::GoRoot()
{
    m_current = m_root;
}

// An empty name accepts the first child. If a name is not found, the result is false but the
// cursor has still moved to the first child with m_eof false; without children the cursor stays
// and m_eof turns true.
bool TLightXMLDocument::EnterChild(const QString& name)
{
    const pugi::xml_node first = m_current.first_child();
    if (!first) {
        m_eof = true;
        return false;
    }
    m_current = first;
    m_eof = false;
    if (name.isEmpty()) return true;
    for (pugi::xml_node n = first; n; n = n.next_sibling()) {
        QString nodeName;
        switch (n.type()) {
        case pugi::node_pcdata:
            nodeName = QStringLiteral("#text");
            break;
        case pugi::node_cdata:
            nodeName = QStringLiteral("#cdata-section");
            break;
        case pugi::node_comment:
            nodeName = QStringLiteral("#comment");
            break;
        default:
            nodeName = fromUtf8(n.name());
            break;
        }
        if (nodeName == name) {
            m_current = n;
            return true;
        }
    }
    return false;
}

void TLightXMLDocument::GoNextSibling()
{
    const pugi::xml_node next = m_current.next_sibling();
    if (next) {
        m_current = next;
        m_eof = false;
    } else {
        // The cursor stays on the last sibling, so a loop over siblings has to test m_eof, not the
        // node.
        m_eof = true;
    }
}

void TLightXMLDocument::GoFirstSibling()
{
    // The root is left alone because its first sibling may be a comment standing before it.
    if (!m_current || m_current == m_root) return;
    const pugi::xml_node parent = m_current.parent();
    if (parent && parent.first_child()) {
        m_current = parent.first_child();
        m_eof = false;
    }
}

void TLightXMLDocument::GoParent()
{
    if (!m_current) return;
    // The document node above the root is not a valid position, so the walk stops at the root.
    // m_eof is cleared even when the cursor did not move.
    if (m_current != m_root && m_current.parent() && m_current.parent().type() != pugi::node_document)
        m_current = m_current.parent();
    m_eof = false;
}

void TLightXMLDocument::CreateRoot(const QString& name)
{
    // Checked before the old tree is removed, so a bad name leaves the document untouched.
    CheckXmlName(name);
    m_document.remove_children();
    m_root = m_document.append_child(utf8(name).c_str());
    m_current = m_root;
    m_lastElement = pugi::xml_node();
    m_rootCreated = true;
}

void TLightXMLDocument::ensureRoot()
{
    if (!m_rootCreated) CreateRoot(m_rootName);
}

pugi::xml_node TLightXMLDocument::appendElement(const QString& name)
{
    CheckXmlName(name);
    // Must come before the append, since creating the root also sets m_current. The cursor is not
    // moved to the new element; that is left to the caller.
    ensureRoot();
    pugi::xml_node node = m_current.append_child(utf8(name).c_str());
    // pugixml returns an empty node when the current one cannot have children, for example a text
    // node.
    if (!node)
        throw platform::Exception(
            QStringLiteral("Cannot add the element '%1' under a node of this kind").arg(name));
    return node;
}

void TLightXMLDocument::AddChild(const QString& name)
{
    // The cursor enters the new element, so later additions nest inside it until GoParent. The
    // text and CDATA variants keep the cursor on the parent and record the element in
    // m_lastElement instead.
    m_current = appendElement(name);
}

void TLightXMLDocument::AddTextElement(const QString& name, const QString& text)
{
    pugi::xml_node node = appendElement(name);
    XmlTextBuffer buffer;
    // set_value copies the text into the tree, so the local buffer may go when the method ends.
    node.append_child(pugi::node_pcdata).set_value(xmlSafeUtf8(buffer, text));
    m_lastElement = node;
}

void TLightXMLDocument::AddCDataElement(const QString& name, const QString& data)
{
    pugi::xml_node node = appendElement(name);
    XmlTextBuffer buffer;
    node.append_child(pugi::node_cdata).set_value(xmlSafeUtf8(buffer, data));
    m_lastElement = node;
}

void TLightXMLDocument::SetAttribute(const QString& name, const QString& value)
{
    CheckXmlName(name);
    ensureRoot();
    if (m_current.type() != pugi::node_element)
        throw platform::Exception(
            QStringLiteral("Cannot set the attribute '%1' on a node of this kind").arg(name));
    const std::string n = utf8(name);
    // An existing attribute is overwritten in place, so setting a name twice leaves one attribute
    // with the later value.
    pugi::xml_attribute attribute = m_current.attribute(n.c_str());
    if (!attribute) attribute = m_current.append_attribute(n.c_str());
    XmlTextBuffer buffer;
    XmlSafeUtf8Into(buffer, value);
    attribute.set_value(buffer.Data(), buffer.Size());
}

// Returns false if there is no element to read, such as empty input or comments alone, and throws
// on malformed XML. The document is left empty in both cases.
bool TLightXMLDocument::parseUtf8(const QByteArray& utf8Text)
{
    Clear();
    const pugi::xml_parse_result result = m_document.load_buffer(
        utf8Text.constData(), static_cast<size_t>(utf8Text.size()), kParseOptions, pugi::encoding_utf8);
    // Tested before the general failure because this status also makes the result false.
    if (result.status == pugi::status_no_document_element) {
        Clear();
        return false;
    }
    if (!result) {
        Clear();
        // The result is a separate object, so it outlives Clear. The offset counts bytes of the
        // UTF-8 text, which can differ from the position in the source file.
        throw platform::Exception(QStringLiteral("Hibás XML a(z) %1. bájtnál: %2")
                                      .arg(result.offset)
                                      .arg(QString::fromUtf8(result.description())));
    }
    m_root = m_document.document_element();
    m_current = m_root;
    m_rootName = fromUtf8(m_root.name());
    m_rootCreated = true;
    // Callers start on the root's first child. A childless root keeps the cursor on itself with
    // m_eof true.
    EnterChild();
    return true;
}

bool TLightXMLDocument::LoadFromBytes(const QByteArray& bytes)
{
    return parseUtf8(XmlBytesToUtf8(bytes));
}

void TLightXMLDocument::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Exception(
            QStringLiteral("A fájl nem nyitható meg: \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll gives no sign of a failure midway, so a truncated read is caught through the file's
    // error state.
    if (file.error() != QFileDevice::NoError)
        throw platform::Exception(
            QStringLiteral("A fájl nem olvasható: \"%1\". %2").arg(fileName, file.errorString()));
    // A missing element is an exception here, while the stream loaders report it as false.
    if (!LoadFromBytes(bytes))
        throw platform::Exception(
            QStringLiteral("A fájl nem XML dokumentum: \"%1\"").arg(fileName));
}

bool TLightXMLDocument::LoadFromStream(QIODevice& stream)
{
    return LoadFromBytes(stream.readAll());
}

bool TLightXMLDocument::LoadFromMemoryStream(QIODevice& stream)
{
    QByteArray bytes = stream.readAll();
    if (bytes.left(11).toUpper() != "<?TALVEXXML") return LoadFromBytes(bytes);
    // Turns the marker, matched in any letter case, into an ordinary declaration. Left alone, it
    // would stay in the tree as a processing instruction.
    bytes.replace(0, 11, "<?xml");
    // The branded form is Windows-1250 unless its declaration says otherwise.
    if (declaredEncoding(bytes).isEmpty()) return parseUtf8(platform::FromWin1250(bytes).toUtf8());
    return LoadFromBytes(bytes);
}

QString TLightXMLDocument::serialize(bool formatted) const
{
    // A document without an element would not be XML; it is written as its
    // empty root, which reads back as the same empty document.
    if (!m_document.document_element()) return QStringLiteral("<%1 />\n").arg(m_rootName);
    StringWriter writer;
    // No declaration is written here, because each caller puts its own in front.
    const unsigned flags = pugi::format_no_declaration | (formatted ? pugi::format_indent : pugi::format_raw);
    m_document.save(writer, "  ", flags, pugi::encoding_utf8);
    return QString::fromUtf8(writer.text.data(), static_cast<qsizetype>(writer.text.size()));
}

QByteArray TLightXMLDocument::SaveToBytes(bool formatted) const
{
    if (!m_document.document_element()) {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + serialize(formatted).toUtf8();
        if (!text.endsWith('\n')) text += '\n';
        return toCrLf(text);
    }
    // The writer's UTF-8 goes straight into the result with its line breaks
    // made CR LF: no intermediate copy of a large document.
    CrLfWriter writer;
    const char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Minus one leaves out the literal's terminating zero.
    writer.write(declaration, sizeof declaration - 1);
    const unsigned flags = pugi::format_no_declaration | (formatted ? pugi::format_indent : pugi::format_raw);
    m_document.save(writer, "  ", flags, pugi::encoding_utf8);
    // Raw output may end without a line break; the LF passes through the writer and so becomes CR
    // LF.
    if (!writer.text.endsWith('\n')) writer.write("\n", 1);
    return writer.text;
}

void TLightXMLDocument::SaveToFile(const QString& fileName, bool formatted)
{
    // The bytes are complete before the file is touched, so a failure while building them leaves
    // it unchanged.
    platform::SaveFileSafely(fileName, SaveToBytes(formatted));
}

void TLightXMLDocument::SaveToMemoryStream(QIODevice& stream, bool formatted)
{
    // The marker names no encoding, which is how LoadFromMemoryStream knows to read the rest as
    // Windows-1250.
    QString text = QStringLiteral("<?talvexxml version=\"1.0\"?>\n") + serialize(formatted);
    if (!text.endsWith(u'\n')) text += u'\n';
    const QByteArray bytes = toCrLf(toWin1250Xml(text));
    // A short write counts as a failure, just as the -1 of an error does.
    if (stream.write(bytes) != bytes.size()) throw platform::Exception(QStringLiteral("Stream write error"));
}

} // namespace library
