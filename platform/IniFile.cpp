/*
 * Keeps an INI file in memory as a list of raw lines with a parsed view of each, so lookups use
 * the parsed names while saving joins the raw bytes again. Reads call refresh, then search the
 * first section and first key of the wanted name. Each change passes through applyChange, which
 * brackets the edit with beginChange and endChange and calls changed only when the edit reports a
 * difference. TIniFile reloads under a folder lock and saves in those hooks, while TMemIniFile
 * only sets a flag and saves in UpdateFile. Pointers and indexes into the document hold only until
 * the next reload or reindex.
 */
#include "platform/IniFile.h"

#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/StringList.h"
#include "platform/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t';
}

// Must fold names exactly as parse fills Line::upper, trimming first and then upper-casing,
// because findSection and findKey compare the results for plain equality.
QString upperName(const QString& name)
{
    return name.trimmed().toUpper();
}

// One value is one line; a break in it would start a new key.
QString oneLine(const QString& value)
{
    QString result = value;
    // The pair goes first, so that "a\r\nb" becomes "a b" with one blank; replacing the single
    // characters first would leave two.
    result.replace(QLatin1String("\r\n"), QLatin1String(" "));
    result.replace(QLatin1Char('\r'), QLatin1Char(' '));
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return result;
}

// Refuses names that would not read back as written. A key "a=b" with the value 1 would give the
// line "a=b=1", which parses as key "a" with value "b=1"; a section "a]b" would read back as "a".
// A key starting with ";" or "[" would turn into a comment or a header. The check looks at the
// trimmed name, the form that is stored.
void checkName(const QString& name, bool isKey)
{
    const QString trimmed = name.trimmed();
    bool bad =
        trimmed.isEmpty() || trimmed.contains(QLatin1Char('\r')) || trimmed.contains(QLatin1Char('\n'));
    if (isKey)
        bad = bad || trimmed.contains(QLatin1Char('=')) || trimmed.startsWith(QLatin1Char(';')) ||
              trimmed.startsWith(QLatin1Char('['));
    else
        bad = bad || trimmed.contains(QLatin1Char(']'));
    if (bad)
        throw Exception(QStringLiteral("Invalid INI %1 name \"%2\"")
                            .arg(isKey ? QStringLiteral("key") : QStringLiteral("section"), name));
}

// What refresh compares to decide whether the loaded copy is still current. The inode is included
// because a file renamed into place normally has a new one, even when its size and time match the
// old file's.
struct FileStamp
{
    bool exists = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& fileName)
{
    // When stat fails the default stamp is returned. Two such stamps are equal, so a file that
    // stays missing is not loaded again at every read.
    FileStamp s;
    struct stat st;
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0) return s;
    s.exists = true;
    s.size = st.st_size;
    s.mtimeNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.inode = st.st_ino;
    s.device = st.st_dev;
    return s;
}

} // namespace

// The file as a list of lines, each with its own bytes and line end, so that
// lines we do not touch are written back byte for byte.
class IniDocument
{
public:
    enum class Kind
    {
        Other,
        Section,
        Key,
    };
    // The raw bytes and the line end are what gets saved; the other fields are derived from them
    // by parse. To change a line, build new bytes and parse them again, otherwise reads and the
    // saved file disagree.
    struct Line
    {
        QByteArray raw;
        QByteArray eol;
        Kind kind = Kind::Other;
        QString name;  // section or key name as written, trimmed
        QString upper; // the name for comparisons
        QString value; // a key's value, trimmed and unquoted
    };
    // A half-open range of line indexes: the header line itself, then the body up to but not
    // including end. Lines before the first header belong to no section and are never found by a
    // lookup.
    struct Section
    {
        QString name;
        QString upper;
        int header;
        int end; // the next section's header or the line count
    };

    void setBytes(const QByteArray& bytes);
    QByteArray bytes() const;
    void clear()
    {
        lines.clear();
        codePage = CodePage::Windows1250;
        reindex();
    }

    // Expects a name already folded by upperName. The pointer goes into the sections vector and
    // dangles after reindex.
    const Section* findSection(const QString& upper) const
    {
        const auto it = firstSection.constFind(upper);
        return it == firstSection.constEnd() ? nullptr : &sections[it.value()];
    }
    int findKey(const Section& section, const QString& upperKey) const
    {
        for (int i = section.header + 1; i < section.end; ++i)
            if (lines[i].kind == Kind::Key && lines[i].upper == upperKey) return i;
        return -1;
    }

    // The key lines of a section, each name once: the first one, which is the
    // one findKey reads.
    std::vector<const Line*> firstKeys(const Section& section) const
    {
        std::vector<const Line*> keys;
        QSet<QString> seen;
        for (int i = section.header + 1; i < section.end; ++i) {
            const Line& line = lines[i];
            if (line.kind != Kind::Key || seen.contains(line.upper)) continue;
            seen.insert(line.upper);
            keys.push_back(&line);
        }
        return keys;
    }

    // False when the key already held exactly these bytes.
    bool setValue(const QString& section, const QString& key, const QString& value);
    bool eraseSection(const QString& upper);
    bool deleteKey(const QString& upperSection, const QString& upperKey);

    std::vector<Line> lines;
    std::vector<Section> sections;
    QHash<QString, int> firstSection;
    FileStamp stamp;
    // Set when the file exists but could not be opened; saveToDisk then refuses to write.
    bool unreadable = false;
    // Windows-1250 unless the file starts with a UTF-8 byte order mark: a file
    // saved that way by an editor stays UTF-8.
    CodePage codePage = CodePage::Windows1250;

private:
    Line parse(QByteArray raw, QByteArray eol) const;
    Line keyLine(const QString& key, const QString& value) const;
    void reindex();
    void ensureLastLineEnds();
};

IniDocument::Line IniDocument::parse(QByteArray raw, QByteArray eol) const
{
    Line line;
    line.raw = std::move(raw);
    line.eol = std::move(eol);
    QString text = Decode(line.raw, codePage);
    // A byte order mark left at the front would hide the "[" of a first line such as "[Main]", and
    // the section would not be recognised. Only the parsed text loses it; the raw bytes keep it.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text = text.trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char(';'))) return line;
    if (text.startsWith(QLatin1Char('['))) {
        int close = text.indexOf(QLatin1Char(']'));
        // A header without its closing bracket still counts: for "[abc" close becomes 4 and the
        // name is the 3 characters after the bracket. Text after a closing bracket is ignored but
        // stays in raw.
        if (close < 0) close = text.size();
        line.kind = Kind::Section;
        line.name = text.mid(1, close - 1).trimmed();
        line.upper = line.name.toUpper();
        return line;
    }
    const int eq = text.indexOf(QLatin1Char('='));
    // Without "=", or with nothing before it, the line stays Other: it is saved but never read.
    if (eq <= 0) return line;
    line.name = text.left(eq).trimmed();
    if (line.name.isEmpty()) return line;
    line.kind = Kind::Key;
    line.upper = line.name.toUpper();
    QString value = text.mid(eq + 1).trimmed();
    // The length test keeps a lone quote character from being taken as both ends of a pair. Only
    // the outer pair goes, so ""a"" reads as "a" with its inner quotes, and a value whose first
    // and last quotes differ is left alone.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    line.value = value;
    return line;
}

// Goes through parse so that the new line's fields come from its bytes, just as they would after a
// reload.
IniDocument::Line IniDocument::keyLine(const QString& key, const QString& value) const
{
    return parse(Encode(key.trimmed() + QLatin1Char('=') + value, codePage), QByteArrayLiteral("\r\n"));
}

void IniDocument::setBytes(const QByteArray& bytes)
{
    lines.clear();
    // Has to be settled before the first parse call, which decodes with it.
    codePage = bytes.startsWith("\xEF\xBB\xBF") ? CodePage::Utf8 : CodePage::Windows1250;
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            // CR LF is one line end of two bytes, while a lone CR or LF is one of its own.
            // "a=1\r\nb=2" gives two lines, the second with an empty eol, which bytes() joins back
            // to the same text.
            const qsizetype eolLength = (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
            lines.push_back(parse(bytes.mid(start, i - start), bytes.mid(i, eolLength)));
            i += eolLength;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n) lines.push_back(parse(bytes.mid(start), QByteArray()));
    reindex();
}

QByteArray IniDocument::bytes() const
{
    QByteArray result;
    for (const Line& line : lines) {
        result += line.raw;
        result += line.eol;
    }
    return result;
}

void IniDocument::reindex()
{
    sections.clear();
    firstSection.clear();
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        if (lines[i].kind != Kind::Section) continue;
        if (!sections.empty()) sections.back().end = i;
        sections.push_back({lines[i].name, lines[i].upper, i, static_cast<int>(lines.size())});
        if (!firstSection.contains(lines[i].upper))
            firstSection.insert(lines[i].upper, static_cast<int>(sections.size()) - 1);
    }
}

// Without this, a line appended to a file that lacks a final line break would run on from its last
// line.
void IniDocument::ensureLastLineEnds()
{
    if (!lines.empty() && lines.back().eol.isEmpty()) lines.back().eol = QByteArrayLiteral("\r\n");
}

bool IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    const Section* s = findSection(upperName(section));
    // A new section gets a blank line before it unless the document is empty or already ends in a
    // blank line.
    if (!s) {
        ensureLastLineEnds();
        if (!lines.empty() && !Decode(lines.back().raw, codePage).trimmed().isEmpty())
            lines.push_back(parse(QByteArray(), QByteArrayLiteral("\r\n")));
        lines.push_back(parse(Encode(QLatin1Char('[') + section.trimmed() + QLatin1Char(']'), codePage),
                              QByteArrayLiteral("\r\n")));
        lines.push_back(keyLine(key, value));
        reindex();
        return true;
    }
    const int existing = findKey(*s, upperName(key));
    if (existing >= 0) {
        Line& line = lines[existing];
        // Keep the key as it was spelled and the blanks after "=" (bytes: "=" is
        // the same byte in Windows-1250).
        qsizetype cut = line.raw.indexOf('=') + 1;
        while (cut < line.raw.size() && isBlankByte(line.raw[cut]))
            ++cut;
        // With the line "Path = C:\a" and the value "D:\b", cut stands after the blank behind "=",
        // giving "Path = D:\b". Blanks that trailed the old value are dropped, so they alone make
        // the bytes differ. No reindex is needed, as neither the line count nor the key's name
        // changes.
        QByteArray raw = line.raw.left(cut) + Encode(value, codePage);
        if (raw == line.raw) return false;
        line = parse(raw, line.eol);
        return true;
    }
    // Starts at the header, so a section without keys gets its first one directly below it. With
    // the header at 3, keys at 4 and 6 and a blank line at 7, the new key is inserted at 7 and the
    // blank line still separates the sections.
    int after = s->header;
    for (int i = s->header + 1; i < s->end; ++i)
        if (lines[i].kind == Kind::Key) after = i;
    if (lines[after].eol.isEmpty()) lines[after].eol = QByteArrayLiteral("\r\n");
    lines.insert(lines.begin() + after + 1, keyLine(key, value));
    reindex();
    return true;
}

bool IniDocument::eraseSection(const QString& upper)
{
    bool any = false;
    // Runs from the last section to the first, because erasing lines shifts only what follows
    // them; the header and end of the sections still to be visited stay right until reindex.
    for (int k = static_cast<int>(sections.size()) - 1; k >= 0; --k) {
        if (sections[k].upper != upper) continue;
        lines.erase(lines.begin() + sections[k].header, lines.begin() + sections[k].end);
        any = true;
    }
    if (any) reindex();
    return any;
}

bool IniDocument::deleteKey(const QString& upperSection, const QString& upperKey)
{
    const Section* s = findSection(upperSection);
    if (!s) return false;
    bool any = false;
    // Removes every copy, since deleting only the first would let a later duplicate become the
    // value that is read. Going backwards keeps the remaining indexes valid. Later sections of the
    // same name are not touched.
    for (int i = s->end - 1; i > s->header; --i) {
        if (lines[i].kind == Kind::Key && lines[i].upper == upperKey) {
            lines.erase(lines.begin() + i);
            any = true;
        }
    }
    if (any) reindex();
    return any;
}

TCustomIniFile::TCustomIniFile(const QString& fileName)
    : m_fileName(fileName), m_doc(std::make_unique<IniDocument>())
{
}

TCustomIniFile::~TCustomIniFile() = default;

void TCustomIniFile::loadFromDisk() const
{
    // The stamp is taken before the content is read. If the file changes in between, the stamp is
    // the older one and the next refresh loads again, instead of taking stale content for current.
    m_doc->stamp = stampOf(m_fileName);
    m_doc->unreadable = false;
    if (!m_doc->stamp.exists) {
        m_doc->clear();
        return;
    }
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // Reads give the defaults, as for a missing file, but a write must not
        // replace a file whose content we never saw.
        m_doc->clear();
        m_doc->unreadable = true;
        return;
    }
    m_doc->setBytes(file.readAll());
}

void TCustomIniFile::saveToDisk()
{
    // Comes before anything on the disk is touched. A TMemIniFile loads only in its constructor,
    // so for it this state lasts as long as the object.
    if (m_doc->unreadable) RaiseOSError(EACCES, QStringLiteral("Unable to write to %1").arg(m_fileName));
    const QFileInfo info(m_fileName);
    if (!info.absoluteDir().exists() && !QDir().mkpath(info.absolutePath()))
        RaiseOSError(ENOENT, QStringLiteral("Unable to write to %1").arg(m_fileName));
    // The permissions are set before any byte is written, so a secret never
    // sits in a readable file.
    SaveFileSafely(m_fileName, m_doc->bytes(), m_permissions);
    // Records the object's own write, so the next refresh does not mistake it for somebody else's.
    m_doc->stamp = stampOf(m_fileName);
}

QString TCustomIniFile::ReadString(const QString& section, const QString& ident,
                                   const QString& defaultValue) const
{
    // Comes before any lookup, since a reload replaces the lines and sections that the pointers
    // below refer to. The default is for a missing section or key only: "k=" gives an empty text.
    refresh();
    const IniDocument::Section* s = m_doc->findSection(upperName(section));
    if (!s) return defaultValue;
    const int line = m_doc->findKey(*s, upperName(ident));
    return line < 0 ? defaultValue : m_doc->lines[line].value;
}

void TCustomIniFile::applyChange(const std::function<bool(IniDocument&)>& edit)
{
    struct Scope
    {
        TCustomIniFile* self;
        ~Scope() { self->endChange(); }
    };
    // Inside ChangeTogether the document is already loaded and held, so the edit only notes that
    // there is something to save; the outermost call does the saving.
    if (m_together) {
        if (edit(*m_doc)) m_changedTogether = true;
        return;
    }
    // Declared before beginChange, so endChange also runs when loading, the edit or the save
    // raises.
    Scope scope{this};
    beginChange();
    if (edit(*m_doc)) changed();
}

void TCustomIniFile::ChangeTogether(const std::function<void()>& changes)
{
    // A nested call simply joins the running one, which loads and saves for both.
    if (m_together) {
        changes();
        return;
    }
    struct Scope
    {
        TCustomIniFile* self;
        ~Scope()
        {
            self->m_together = false;
            self->endChange();
        }
    };
    Scope scope{this};
    beginChange();
    // Set only after beginChange has succeeded. From here on the changes skip their own load and
    // save: three WriteString calls cost one read and at most one write.
    m_together = true;
    m_changedTogether = false;
    try {
        changes();
    } catch (...) {
        m_together = false;
        if (m_changedTogether) changed();
        throw;
    }
    m_together = false;
    if (m_changedTogether) changed();
}

void TCustomIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    // Both names are checked before applyChange, so a bad one raises without locking or reading
    // the file.
    checkName(section, false);
    checkName(ident, true);
    // A value the file already holds byte for byte is not written again,
    // unless the file is to get its permissions.
    applyChange([&](IniDocument& doc) {
        // setValue stands first so that the edit is made whatever the permissions are. Once they
        // are set, each call counts as a change, even with an unchanged value.
        return doc.setValue(section, ident, oneLine(value)) || m_permissions.has_value();
    });
}

int TCustomIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    int value = 0;
    return TryStrToInt(ReadString(section, ident, QString()), value) ? value : defaultValue;
}

void TCustomIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

bool TCustomIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    // Text that is not an integer, such as "yes", gives the default rather than false.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TCustomIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue) const
{
    // Files written on other machines may hold a decimal point.
    const QString text = ReadString(section, ident, QString()).trimmed();
    double value = 0;
    // The order decides nothing for "1,5" or "1.5", as each fits only one of the two settings.
    // Thousands separators are not accepted, so "1.234" is read as a fraction and not as 1234.
    if (TryStrToFloat(text, value, HungarianFormatSettings()) ||
        TryStrToFloat(text, value, InvariantFormatSettings()))
        return value;
    return defaultValue;
}

void TCustomIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    WriteString(section, ident, FloatToStr(value, HungarianFormatSettings()));
}

void TCustomIniFile::ReadSection(const QString& section, TStringList& strings) const
{
    strings.Clear();
    refresh();
    const IniDocument::Section* s = m_doc->findSection(upperName(section));
    if (!s) return;
    for (const IniDocument::Line* line : m_doc->firstKeys(*s))
        strings.Add(line->name);
}

void TCustomIniFile::ReadSections(TStringList& strings) const
{
    strings.Clear();
    refresh();
    // Comparing addresses keeps only the section that the index points to: [A], [B], [a] list as A
    // and B.
    for (const IniDocument::Section& s : m_doc->sections)
        if (m_doc->findSection(s.upper) == &s) strings.Add(s.name);
}

void TCustomIniFile::ReadSectionValues(const QString& section, TStringList& strings) const
{
    strings.Clear();
    refresh();
    const IniDocument::Section* s = m_doc->findSection(upperName(section));
    if (!s) return;
    for (const IniDocument::Line* line : m_doc->firstKeys(*s))
        strings.Add(line->name + QLatin1Char('=') + line->value);
}

bool TCustomIniFile::SectionExists(const QString& section) const
{
    refresh();
    return m_doc->findSection(upperName(section)) != nullptr;
}

bool TCustomIniFile::ValueExists(const QString& section, const QString& ident) const
{
    refresh();
    const IniDocument::Section* s = m_doc->findSection(upperName(section));
    // A key with an empty value exists too.
    return s && m_doc->findKey(*s, upperName(ident)) >= 0;
}

void TCustomIniFile::EraseSection(const QString& section)
{
    applyChange([&](IniDocument& doc) { return doc.eraseSection(upperName(section)); });
}

void TCustomIniFile::DeleteKey(const QString& section, const QString& ident)
{
    applyChange([&](IniDocument& doc) { return doc.deleteKey(upperName(section), upperName(ident)); });
}

TIniFile::TIniFile(const QString& fileName) : TCustomIniFile(fileName)
{
    loadFromDisk();
}

TIniFile::~TIniFile() = default;

void TIniFile::beginChange()
{
    // Programs of the suite may change the same file at the same time; the
    // folder's lock makes each read-change-write whole. Windows serialised
    // its profile writes the same way.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_fileName).absolutePath());
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would hold
    // the lock after endChange closes it here.
    m_lockFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_lockFd >= 0) {
        while (::flock(m_lockFd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // Always from the disk: a file replaced twice within the time stamp's
    // granularity can look unchanged, and a change must never be made to an
    // old copy.
    loadFromDisk();
}

void TIniFile::endChange()
{
    // Closing the descriptor releases the lock. The -1 makes a call without a held lock harmless,
    // as happens when beginChange could not open the folder.
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
}

void TIniFile::UpdateFile() {}

void TIniFile::refresh() const
{
    // Another writer (this process through another object, or another program)
    // may have replaced or edited the file since we last looked.
    if (stampOf(m_fileName) != m_doc->stamp) loadFromDisk();
}

void TIniFile::changed()
{
    try {
        saveToDisk();
    } catch (...) {
        // The change did not reach the disk: forget it, so reads keep telling
        // what the file holds.
        loadFromDisk();
        throw;
    }
}

TMemIniFile::TMemIniFile(const QString& fileName) : TCustomIniFile(fileName)
{
    loadFromDisk();
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::UpdateFile()
{
    saveToDisk();
    // Reached only when the save succeeded; after a failed one Modified() stays as it was and the
    // changes remain in memory for another try.
    m_modified = false;
}

} // namespace platform
