/*
 * Converts text to and from bytes through two lookup tables or Qt's UTF-8 functions, and finds
 * files by name in any case. Decode indexes a table by byte; Encode and CharToWin1250 pass ASCII
 * straight through and look other characters up in the reverse map. CompareWin1250 builds on
 * CharToWin1250, so its order follows the same substitutions.
 */
#include "platform/Codecs.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <array>

namespace platform
{

namespace
{

// Single-byte tables built once from Qt's ICU-backed decoders: bytes to
// characters directly, characters to bytes through a reverse map.
struct SingleByteTable
{
    std::array<char16_t, 256> toUnicode{};
    // Filled from byte 255 down, so where two bytes share a character the lower one, inserted
    // last, wins.
    QHash<char16_t, unsigned char> fromUnicode;

    explicit SingleByteTable(const char* name)
    {
        QStringDecoder decoder(name);
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            QString s = decoder.isValid() ? decoder.decode(QByteArrayView(&byte, 1)) : QString();
            // A byte that gives no single character, or a missing decoder, keeps ASCII as it is
            // and marks the upper half with 0xFFFD, which the reverse map leaves out.
            char16_t c = s.size() == 1 ? s.at(0).unicode() : char16_t(b < 128 ? b : 0xFFFD);
            toUnicode[b] = c;
        }
        // Later bytes never override an earlier mapping of the same character.
        for (int b = 255; b >= 0; --b)
            if (toUnicode[b] != 0xFFFD) fromUnicode.insert(toUnicode[b], static_cast<unsigned char>(b));
    }
};

// Both tables are built on the first call. Anything but Windows1250 gets the DOS table, so callers
// must deal with Utf8 beforehand.
const SingleByteTable& table(CodePage cp)
{
    static const SingleByteTable win1250("windows-1250");
    static const SingleByteTable dos852("IBM852");
    return cp == CodePage::Windows1250 ? win1250 : dos852;
}

} // namespace

QString Decode(const QByteArray& bytes, CodePage codePage)
{
    if (codePage == CodePage::Utf8) return QString::fromUtf8(bytes);
    const auto& t = table(codePage);
    QString result(bytes.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(t.toUnicode[static_cast<unsigned char>(bytes[i])]);
    return result;
}

QByteArray Encode(const QString& text, CodePage codePage)
{
    if (codePage == CodePage::Utf8) return text.toUtf8();
    const auto& t = table(codePage);
    QByteArray result(text.size(), Qt::Uninitialized);
    char* out = result.data();
    // Counts the bytes written. A surrogate pair takes two units and gives one "?", so the result
    // can be shorter than the text and is cut at the end.
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 128) {
            out[n++] = static_cast<char>(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i; // one character outside the basic plane: one "?"
        auto it = t.fromUnicode.constFind(c);
        out[n++] = it == t.fromUnicode.constEnd() ? '?' : static_cast<char>(it.value());
    }
    result.truncate(n);
    return result;
}

unsigned char CharToWin1250(QChar c)
{
    if (c.unicode() < 128) return static_cast<unsigned char>(c.unicode());
    const auto& t = table(CodePage::Windows1250);
    auto it = t.fromUnicode.constFind(c.unicode());
    return it == t.fromUnicode.constEnd() ? '?' : it.value();
}

QChar Win1250ToChar(unsigned char b)
{
    return QChar(table(CodePage::Windows1250).toUnicode[b]);
}

// Different characters that share a byte, such as two that both become "?", count as equal, so
// different texts can give 0. When one text is the start of the other, the shorter comes first.
int CompareWin1250(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ca = a.at(i), cb = b.at(i);
        if (ca == cb) continue;
        const int ba = CharToWin1250(ca), bb = CharToWin1250(cb);
        if (ba != bb) return ba < bb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

QString FindFileCaseInsensitive(const QString& folder, const QString& fileName)
{
    QDir dir(folder);
    const QString exact = dir.filePath(fileName);
    if (QFileInfo::exists(exact)) return exact;
    // Sorting by name keeps the choice repeatable when several entries differ only in case.
    // Folders and hidden entries match too.
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& e : entries)
        if (e.compare(fileName, Qt::CaseInsensitive) == 0) return dir.filePath(e);
    return QString();
}

QString ToNativeSeparators(const QString& windowsPath)
{
    QString p = windowsPath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

} // namespace platform
