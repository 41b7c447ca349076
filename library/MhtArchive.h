#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <map>
#include <vector>

// A small reader of MIME web archives (.mht, .mhtml): the parts of a
// multipart message with their transfer encodings (quoted-printable, base64,
// 7bit, 8bit, binary) undone, and the lookup of a part by its
// Content-Location (resolved against the page's own location) or Content-ID.
namespace library
{

struct TMimePart
{
    // Header names in lower case; folded lines unfolded.
    std::map<QByteArray, QByteArray> Headers;
    QByteArray MediaType; // "text/html", lower case
    QByteArray Charset;   // lower case, empty when not given
    QByteArray Body;      // decoded
    QString Location;     // Content-Location as written
    QString ContentId;    // without the angle brackets
    QUrl ResolvedLocation;

    QByteArray Header(const QByteArray& Name) const;
};

class TMhtArchive
{
public:
    // False when the text is not a MIME message with a body.
    bool Load(const QByteArray& Data);
    bool LoadFromFile(const QString& FileName);

    const std::vector<TMimePart>& Parts() const { return m_parts; }
    // The page: the part named by the "start" parameter, else the first HTML part.
    const TMimePart* Root() const;
    // The root page as text in its declared charset (Windows-1250 when it
    // declares none or one that is unknown).
    QString RootHtml() const;
    static QString DecodeText(const TMimePart& Part);

    // A part by an absolute or relative location, or "cid:" reference.
    const TMimePart* Find(const QString& Reference) const;

    static QByteArray DecodeQuotedPrintable(const QByteArray& Data);
    // The value of one parameter of a header value ("boundary", "charset").
    static QByteArray HeaderParameter(const QByteArray& Value, const QByteArray& Name);

private:
    void addParts(const std::map<QByteArray, QByteArray>& Headers, const QByteArray& Body, int Depth);

    std::vector<TMimePart> m_parts;
    QByteArray m_start;
    QUrl m_base;
};

} // namespace library
