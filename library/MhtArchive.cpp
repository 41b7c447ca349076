/*
 * Reads a MIME message holding a web page and its resources, and finds parts by reference. Load
 * splits off the outer headers, and addParts walks nested multiparts recursively, decoding each
 * leaf into m_parts in document order. Load then resolves the parts' locations against the root
 * part's location or, failing that, the outer one. Find resolves a reference against the same
 * base, so the two must choose it alike. Root and Find return pointers into m_parts, which the
 * next Load clears.
 */
#include "library/MhtArchive.h"

#include "platform/Codecs.h"

#include <QFile>
#include <QStringDecoder>

namespace library
{

namespace
{
// Splits header lines from the body at the first empty line; unfolds.
std::map<QByteArray, QByteArray> parseHeaders(const QByteArray& Data, QByteArray& Body)
{
    std::map<QByteArray, QByteArray> headers;
    qsizetype pos = 0;
    QByteArray lastName;
    while (pos < Data.size()) {
        qsizetype end = Data.indexOf('\n', pos);
        if (end < 0) end = Data.size();
        QByteArray line = Data.mid(pos, end - pos);
        if (line.endsWith('\r')) line.chop(1);
        pos = end + 1;
        if (line.isEmpty()) {
            // When the blank line ends the data, pos may lie one past the end, so the body is then
            // empty.
            Body = pos <= Data.size() ? Data.mid(pos) : QByteArray();
            return headers;
        }
        // A line starting with a blank continues the previous header: "multipart/related;"
        // followed by an indented "boundary=x" becomes "multipart/related; boundary=x".
        if ((line.startsWith(' ') || line.startsWith('\t')) && !lastName.isEmpty()) {
            headers[lastName] += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Lines without a name before a colon are skipped.
        if (colon <= 0) continue;
        // Names are stored in lower case, so lookups must use lower case too. A repeated header
        // replaces the earlier value.
        lastName = line.left(colon).trimmed().toLower();
        headers[lastName] = line.mid(colon + 1).trimmed();
    }
    // The data ended without an empty line, so it was headers alone.
    Body.clear();
    return headers;
}

QByteArray headerOf(const std::map<QByteArray, QByteArray>& Headers, const QByteArray& Name)
{
    auto it = Headers.find(Name);
    return it == Headers.end() ? QByteArray() : it->second;
}

QString stripBrackets(const QByteArray& Id)
{
    QByteArray s = Id.trimmed();
    // Content-ID values stand in angle brackets, but "cid:" references and the start comparison
    // use the bare id.
    if (s.startsWith('<') && s.endsWith('>')) s = s.mid(1, s.size() - 2);
    return QString::fromLatin1(s);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
} // namespace

QByteArray TMimePart::Header(const QByteArray& Name) const
{
    return headerOf(Headers, Name.toLower());
}

QByteArray TMhtArchive::HeaderParameter(const QByteArray& Value, const QByteArray& Name)
{
    // Parameters follow the first ";", each name=value or name="value".
    qsizetype pos = Value.indexOf(';');
    // Each round starts on a semicolon and returns at the first matching name: asking for charset
    // in text/html; charset="utf-8" gives utf-8 without the quotes.
    while (pos >= 0 && pos < Value.size()) {
        ++pos;
        while (pos < Value.size() && (Value[pos] == ' ' || Value[pos] == '\t'))
            ++pos;
        const qsizetype eq = Value.indexOf('=', pos);
        if (eq < 0) break;
        const QByteArray name = Value.mid(pos, eq - pos).trimmed().toLower();
        qsizetype p = eq + 1;
        QByteArray value;
        if (p < Value.size() && Value[p] == '"') {
            ++p;
            while (p < Value.size() && Value[p] != '"') {
                // A backslash is dropped and the character after it taken literally, so an escaped
                // quote does not end the value.
                if (Value[p] == '\\' && p + 1 < Value.size()) ++p;
                value += Value[p++];
            }
            // The search resumes at the closing quote, so a semicolon inside the quotes does not
            // split the value.
            pos = Value.indexOf(';', p);
        } else {
            const qsizetype semi = Value.indexOf(';', p);
            value = Value.mid(p, semi < 0 ? -1 : semi - p).trimmed();
            pos = semi;
        }
        if (name == Name.toLower()) return value;
    }
    return {};
}

QByteArray TMhtArchive::DecodeQuotedPrintable(const QByteArray& Data)
{
    QByteArray out;
    out.reserve(Data.size());
    for (qsizetype i = 0; i < Data.size(); ++i) {
        const char c = Data[i];
        if (c != '=') {
            out += c;
            continue;
        }
        // A soft line break: "=" at the end of a line (blanks may follow).
        qsizetype j = i + 1;
        while (j < Data.size() && (Data[j] == ' ' || Data[j] == '\t'))
            ++j;
        if (j < Data.size() && (Data[j] == '\r' || Data[j] == '\n')) {
            if (Data[j] == '\r' && j + 1 < Data.size() && Data[j + 1] == '\n') ++j;
            // i stops on the last character of the line break and the loop's increment passes it,
            // so the two lines join.
            i = j;
            continue;
        }
        // Nothing but blanks follows the "=", so it counts as a soft break at the end of the data
        // and is dropped.
        if (j >= Data.size()) break;
        if (i + 2 < Data.size()) {
            const int hi = hexValue(Data[i + 1]), lo = hexValue(Data[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // "=C3" gives 12 * 16 + 3 = 195; the increment of 2 and the loop's own skip all
                // three characters.
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += c; // a stray "=" stays
    }
    return out;
}

void TMhtArchive::addParts(const std::map<QByteArray, QByteArray>& Headers, const QByteArray& Body, int Depth)
{
    const QByteArray contentType = headerOf(Headers, "content-type");
    const qsizetype semicolon = contentType.indexOf(';');
    QByteArray mediaType = (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
    // A part without a content type counts as plain text, the MIME default.
    if (mediaType.isEmpty()) mediaType = "text/plain";

    // The depth limit bounds the recursion; a multipart at depth 8 is stored undivided as a leaf.
    if (mediaType.startsWith("multipart/") && Depth < 8) {
        const QByteArray boundary = HeaderParameter(contentType, "boundary");
        if (boundary.isEmpty()) return;
        const QByteArray delimiter = "--" + boundary;
        qsizetype pos = 0;
        // Stays -1 until the first delimiter, so text before it is not taken for a part.
        qsizetype partStart = -1;
        while (pos <= Body.size()) {
            qsizetype lineEnd = Body.indexOf('\n', pos);
            if (lineEnd < 0) lineEnd = Body.size();
            QByteArray line = Body.mid(pos, lineEnd - pos);
            if (line.endsWith('\r')) line.chop(1);
            if (line.startsWith(delimiter)) {
                // Two hyphens after the boundary mark the last delimiter; whatever follows it is
                // not read.
                const bool closing = line.mid(delimiter.size()).startsWith("--");
                if (partStart >= 0) {
                    // The line break before a delimiter belongs to the delimiter.
                    qsizetype partEnd = pos;
                    // The comparisons with partStart keep an empty part from losing characters of
                    // the delimiter line before it.
                    if (partEnd > partStart && Body[partEnd - 1] == '\n') --partEnd;
                    if (partEnd > partStart && Body[partEnd - 1] == '\r') --partEnd;
                    QByteArray partBody;
                    const auto partHeaders = parseHeaders(Body.mid(partStart, partEnd - partStart), partBody);
                    addParts(partHeaders, partBody, Depth + 1);
                }
                if (closing) return;
                // The next part begins after the whole delimiter line, including its line break.
                partStart = lineEnd + 1;
            }
            // At the end of the body lineEnd equals its size, so pos goes one past it and the loop
            // ends.
            pos = lineEnd + 1;
        }
        return;
    }

    TMimePart part;
    part.Headers = Headers;
    part.MediaType = mediaType;
    part.Charset = HeaderParameter(contentType, "charset").toLower();
    const QByteArray encoding = headerOf(Headers, "content-transfer-encoding").trimmed().toLower();
    if (encoding == "quoted-printable")
        part.Body = DecodeQuotedPrintable(Body);
    else if (encoding == "base64")
        part.Body = QByteArray::fromBase64(Body);
    else
        part.Body = Body;
    part.Location = QString::fromLatin1(headerOf(Headers, "content-location").trimmed());
    part.ContentId = stripBrackets(headerOf(Headers, "content-id"));
    m_parts.push_back(std::move(part));
}

bool TMhtArchive::Load(const QByteArray& Data)
{
    m_parts.clear();
    QByteArray body;
    const auto headers = parseHeaders(Data, body);
    if (headers.empty()) return false;
    const QByteArray contentType = headerOf(headers, "content-type");
    m_start = QByteArray(stripBrackets(HeaderParameter(contentType, "start")).toLatin1());
    m_base = QUrl(QString::fromLatin1(headerOf(headers, "content-location").trimmed()));
    addParts(headers, body, 0);
    if (m_parts.empty()) return false;
    const TMimePart* root = Root();
    QUrl base = root && !root->Location.isEmpty() ? QUrl(root->Location) : m_base;
    for (TMimePart& part : m_parts)
        part.ResolvedLocation = part.Location.isEmpty() ? QUrl() : base.resolved(QUrl(part.Location));
    return true;
}

bool TMhtArchive::LoadFromFile(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return Load(f.readAll());
}

const TMimePart* TMhtArchive::Root() const
{
    if (!m_start.isEmpty())
        for (const TMimePart& part : m_parts)
            if (part.ContentId == QString::fromLatin1(m_start)) return &part;
    for (const TMimePart& part : m_parts)
        if (part.MediaType == "text/html") return &part;
    return m_parts.empty() ? nullptr : &m_parts.front();
}

QString TMhtArchive::DecodeText(const TMimePart& Part)
{
    if (!Part.Charset.isEmpty()) {
        QStringDecoder decoder(Part.Charset.constData());
        if (decoder.isValid()) return decoder.decode(Part.Body);
    }
    return platform::FromWin1250(Part.Body);
}

QString TMhtArchive::RootHtml() const
{
    const TMimePart* root = Root();
    return root ? DecodeText(*root) : QString();
}

const TMimePart* TMhtArchive::Find(const QString& Reference) const
{
    if (Reference.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive)) {
        const QString id = QUrl::fromPercentEncoding(Reference.mid(4).toLatin1());
        for (const TMimePart& part : m_parts)
            if (part.ContentId == id) return &part;
        return nullptr;
    }
    const TMimePart* root = Root();
    const QUrl base = root && !root->Location.isEmpty() ? QUrl(root->Location) : m_base;
    QUrl wanted = base.resolved(QUrl(Reference));
    wanted.setFragment(QString());
    for (const TMimePart& part : m_parts) {
        if (part.Location.isEmpty()) continue;
        if (part.Location == Reference || part.ResolvedLocation.adjusted(QUrl::RemoveFragment) == wanted)
            return &part;
    }
    return nullptr;
}

} // namespace library
