/*
 * Turns a company record and its list of documents into ABEV form XML in Windows-1250.
 * CreateReturnWriter picks the writer for a form kind, and WriteReturn then puts out the main form
 * followed by the person forms, everything passing through the one buffer m_out. With a device
 * attached by WriteReturnTo or SaveReturn, endLine hands that buffer on whenever it has grown
 * full; without one the text stays there for Lines. The base classes supply header, escaping and
 * field output, while the per-form classes decide which sheet lines go out, zeros above all. Begin
 * and End calls must be paired by whoever makes them, since nothing checks the nesting.
 */
#include "returns/APEHBevallasXMLWriter.h"

#include "library/StringUtils.h"
#include "platform/BinaryIO.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "platform/SafeSave.h"


#include <cerrno>
#include <cstring>

namespace returns
{

const QString AbevNamespaceUri = QStringLiteral("http://www.apeh.hu/abev/nyomtatvanyok/2005/01");

namespace
{

// The old run-time library's Trim (characters up to the blank), without a copy
// when there is nothing to cut.
inline QString trimmed(const QString& s)
{
    // The empty case comes first because front and back need at least one character. Characters up
    // to 32 count as blanks, so tabs and line ends are cut as well.
    if (s.isEmpty() || (s.front().unicode() > 32 && s.back().unicode() > 32)) return s;
    return library::trimBlanks(s);
}

// A buffer is handed to the file once it holds this much.
constexpr qsizetype kOutputChunk = qsizetype(1) << 20;

// Writes the text in the file's encoding at out: Windows-1250, a character
// outside the basic plane as one "?". Never more bytes than characters.
inline char* encodeInto(char* out, QStringView text)
{
    const QChar* p = text.data();
    const QChar* const end = p + text.size();
    for (; p < end; ++p) {
        const char16_t c = p->unicode();
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (QChar::isHighSurrogate(c) && p + 1 < end && p[1].isLowSurrogate()) {
            *out++ = '?';
            // The low half is stepped over, so a pair of two units gives one byte. Callers size
            // their buffers by the number of units and rely on the output never being longer. A
            // surrogate without its partner takes the ordinary path through CharToWin1250.
            ++p;
        } else {
            *out++ = static_cast<char>(platform::CharToWin1250(*p));
        }
    }
    // The place after the last byte written, from which callers go on or cut the buffer to its
    // true length.
    return out;
}

// Copies the bytes as they stand, with no encoding step, so it suits ASCII tag text. The caller
// must have made the room beforehand.
inline char* putInto(char* out, QLatin1StringView text)
{
    std::memcpy(out, text.data(), static_cast<size_t>(text.size()));
    return out + text.size();
}

inline char* spacesInto(char* out, int count)
{
    std::memset(out, ' ', static_cast<size_t>(count));
    return out + count;
}

// Cuts characters up to 32 from both ends by moving the view, so nothing is allocated; the result
// lives only as long as the text behind it. A view of blanks alone is emptied by the first loop.
inline QStringView trimmedView(QStringView v)
{
    while (!v.isEmpty() && v.front().unicode() <= 32)
        v = v.sliced(1);
    while (!v.isEmpty() && v.back().unicode() <= 32)
        v.chop(1);
    return v;
}

// The comparison minds the case, so callers pass the upper-cased code, not the name as held.
inline bool startsWith(const QString& code, const char* prefix)
{
    return code.startsWith(QLatin1String(prefix));
}

bool startsWithAny(const QString& code, std::initializer_list<const char*> prefixes)
{
    for (const char* p : prefixes)
        if (startsWith(code, p)) return true;
    return false;
}

// A line of the sheet as the rules see it: the upper-cased name for the
// decisions, the name as held for the output.
struct SheetLine
{
    QString name;
    QString code;
    QString value;
};

// Upper-casing once here lets the form rules compare with upper-case literals whatever case the
// sheet uses, while the output keeps the sheet's own spelling.
SheetLine sheetLine(const TStringList& sheet, int index)
{
    SheetLine line;
    line.name = sheet.Names(index);
    line.code = line.name.toUpper();
    line.value = sheet.ValueFromIndex(index);
    return line;
}

// Null when the document has no extra list. The AcceptField methods treat that as a case of its
// own, not as a list without entries.
const TStringList* firstExtra(const TDokumentum& document)
{
    return document.ExtraCount() > 0 ? document.ExtraItems(0) : nullptr;
}

// Stands in for a missing sheet, so that the loops run zero times and no null test is needed in
// them. There is one list for all callers, emptied on each call, so nothing may be kept in it.
TStringList& emptyList()
{
    static TStringList empty;
    empty.Clear();
    return empty;
}

// Compares text, not numbers: "0" is zero, but "00", "0,0" and the empty string are not. An empty
// value therefore passes the AcceptField methods at their first test.
bool isZero(const QString& value)
{
    return value == QLatin1String("0");
}

// Extra's value for the code is neither "0" nor empty.
bool extraHolds(const TStringList* extra, const QString& code)
{
    // extra is used without a null test, so callers check it first.
    const QString e = extra->Values(code);
    return !e.isEmpty() && !isZero(e);
}

} // namespace

// --- TAPEHBevallasXMLWriter ---

TAPEHBevallasXMLWriter::TAPEHBevallasXMLWriter() = default;

TAPEHBevallasXMLWriter::~TAPEHBevallasXMLWriter() = default;

// Decodes what m_out holds now; parts already handed to a device are no longer included. A line
// end at the very end adds no empty line: "a" and "b", each with its line end, make 6 bytes and
// two lines, because from reaches 6 and the loop stops.
TStringList TAPEHBevallasXMLWriter::Lines() const
{
    TStringList lines;
    qsizetype from = 0;
    while (from < m_out.size()) {
        qsizetype eol = m_out.indexOf("\r\n", from);
        if (eol < 0) eol = m_out.size();
        lines.Add(platform::FromWin1250(m_out.sliced(from, eol - from)));
        from = eol + 2;
    }
    return lines;
}

// Makes room for one byte per UTF-16 unit, encodes in place and cuts off what was not used. A
// letter followed by a surrogate pair reserves 3 bytes and keeps 2.
void TAPEHBevallasXMLWriter::append(QStringView text)
{
    const qsizetype at = m_out.size();
    m_out.resize(at + text.size());
    m_out.truncate(encodeInto(m_out.data() + at, text) - m_out.constData());
}

// Takes the bytes unencoded, so it is for ASCII markup; text from a sheet or a record belongs to
// the other overload.
void TAPEHBevallasXMLWriter::append(QLatin1StringView text)
{
    m_out.append(text.data(), text.size());
}

// The size is tested after a complete line, so a chunk handed on from here ends at a line end and
// the buffer passes the limit by less than one line. Without a device nothing is flushed and the
// whole return gathers in m_out.
void TAPEHBevallasXMLWriter::endLine()
{
    m_out.append("\r\n", 2);
    if (m_output && m_out.size() >= kOutputChunk) flushOutput();
}

// Without a device this leaves the buffer alone, so the text remains available to Lines. endLine
// calls it for full chunks, and WriteReturnTo once more for the remainder.
void TAPEHBevallasXMLWriter::flushOutput()
{
    if (!m_output || m_out.isEmpty()) return;
    platform::writeExact(m_output, m_out);
    m_out.resize(0); // the capacity stays for the next chunk
}

// The text is not escaped, so it must be finished markup. Each level indents by two blanks.
void TAPEHBevallasXMLWriter::AddLine(const QString& text, int level)
{
    if (level > 0) m_out.append(2 * level, ' ');
    append(QStringView(text));
    endLine();
}

// The field code stands in an attribute delimited by double quotes, so one inside it would end the
// attribute early. WriteField treats the value the same way. The change cannot be undone on
// reading, as the result looks like a real apostrophe.
QString TAPEHBevallasXMLWriter::QuoteValue(const QString& value)
{
    if (!value.contains(QLatin1Char('"'))) return value;
    QString result = value;
    result.replace(QLatin1Char('"'), QLatin1Char('\''));
    return result;
}

// The first loop looks for a character that needs escaping, and text without one is returned as it
// is. Otherwise the result is built in a single pass, so the ampersand of a new reference is not
// escaped a second time. Double quotes are left alone; QuoteValue deals with them.
QString TAPEHBevallasXMLWriter::EscapeText(const QString& text)
{
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    for (; p < end; ++p)
        if (*p == QLatin1Char('&') || *p == QLatin1Char('<') || *p == QLatin1Char('>')) break;
    if (p == end) return text;
    QString result;
    // An escaped ampersand takes four characters more than a plain one, so the 16 spare characters
    // cover four of them before the string has to grow.
    result.reserve(text.size() + 16);
    for (QChar c : text) {
        if (c == QLatin1Char('&'))
            result += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            result += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            result += QLatin1String("&gt;");
        else
            result += c;
    }
    return result;
}

// The declared encoding must agree with what encodeInto produces, because the reader chooses its
// decoding by this declaration.
void TAPEHBevallasXMLWriter::BeginDocument()
{
    AddLine(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\" ?>"), 0);
    AddLine(QStringLiteral("<nyomtatvanyok xmlns=\"") + AbevNamespaceUri + QStringLiteral("\">"), 0);
}

void TAPEHBevallasXMLWriter::EndDocument()
{
    append(QLatin1StringView("</nyomtatvanyok>"));
    endLine();
}

void TAPEHBevallasXMLWriter::BeginForm()
{
    append(QLatin1StringView("  <nyomtatvany>"));
    endLine();
}

void TAPEHBevallasXMLWriter::EndForm()
{
    append(QLatin1StringView("  </nyomtatvany>"));
    endLine();
}

void TAPEHBevallasXMLWriter::BeginFields()
{
    append(QLatin1StringView("    <mezok>"));
    endLine();
}

void TAPEHBevallasXMLWriter::EndFields()
{
    append(QLatin1StringView("    </mezok>"));
    endLine();
}

// A value that is exactly an asterisk drops the whole field, and this is tested before trimming.
// An empty value is still written, as an element without content.
void TAPEHBevallasXMLWriter::WriteField(QStringView code, QStringView value)
{
    if (value == QLatin1String("*")) return;
    code = trimmedView(code);
    value = trimmedView(value);
    static constexpr QLatin1StringView open("      <mezo eazon=\"");
    static constexpr QLatin1StringView middle("\">");
    static constexpr QLatin1StringView close("</mezo>");
    // Most lines hold nothing to quote or escape and are encoded as they are.
    for (QStringView part : {code, value})
        for (QChar c : part)
            if (c == QLatin1Char('"') || c == QLatin1Char('&') || c == QLatin1Char('<') ||
                c == QLatin1Char('>')) {
                // One special character in either part sends both through escaping. That changes
                // their lengths, so this path appends piece by piece instead of using the size
                // reckoned below.
                const QString escapedCode = EscapeText(QuoteValue(code.toString()));
                const QString escapedValue = EscapeText(QuoteValue(value.toString()));
                append(open);
                append(QStringView(escapedCode));
                append(middle);
                append(QStringView(escapedValue));
                append(close);
                endLine();
                return;
            }
    // The buffer grows once to the largest size the line can need, and raw pointers fill it. They
    // are taken after the resize, which may move the buffer. A code of 11 characters and a value
    // of 2 need 19 + 11 + 2 + 2 + 7 = 41 bytes; truncate then removes what surrogate pairs did not
    // use.
    const qsizetype at = m_out.size();
    m_out.resize(at + open.size() + code.size() + middle.size() + value.size() + close.size());
    char* out = putInto(m_out.data() + at, open);
    out = encodeInto(out, code);
    out = putInto(out, middle);
    out = encodeInto(out, value);
    out = putInto(out, close);
    m_out.truncate(out - m_out.constData());
    endLine();
}

// Splits at the first equals sign, so a value may contain more of them: "0B=a=b" gives the code 0B
// and the value a=b. A line without one would give an empty code and value, which is why
// writePersonFields handles that case before calling.
void TAPEHBevallasXMLWriter::writeSheetLine(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    WriteField(QStringView(line).left(std::max<qsizetype>(eq, 0)),
               eq < 0 ? QStringView() : QStringView(line).sliced(eq + 1));
}

// Accepts any line. The per-form versions narrow this for lines whose value is "0"; they let other
// values through as well.
bool TAPEHBevallasXMLWriter::AcceptField(TStringList&, const TStringList*, int, const TDokumentumok&)
{
    return true;
}

// Writes the header block that precedes the fields. The order of the elements matters because the
// reader relies on it, and nev and adoazonosito occur for both the taxpayer and the person, told
// apart by the element around them. Without personSheet the two person arguments are not used.
void TAPEHBevallasXMLWriter::writeInformation(const QString& formId, const QString& version,
                                              const QString& taxpayerName, const QString& taxpayerTaxNumber,
                                              const QString& taxpayerTaxId, bool personSheet,
                                              const QString& personName, const QString& personTaxId,
                                              TDateTime periodFrom, TDateTime periodTo)
{
    auto line = [this](QLatin1StringView text) {
        append(text);
        endLine();
    };
    // These blocks make up a third of a large file: a line is encoded in place.
    auto element = [this](QLatin1StringView tag, const QString& text, int level) {
        const QString t = EscapeText(text);
        const qsizetype at = m_out.size();
        // Room for the indent, the tag twice, the five bracket and slash characters and the text.
        // The tag nev at level 4 with a text of 4 characters takes 8 + 6 + 5 + 4 = 23 bytes.
        m_out.resize(at + 2 * level + 2 * tag.size() + 5 + t.size());
        char* out = spacesInto(m_out.data() + at, 2 * level);
        *out++ = '<';
        out = putInto(out, tag);
        *out++ = '>';
        out = encodeInto(out, t);
        *out++ = '<';
        *out++ = '/';
        out = putInto(out, tag);
        *out++ = '>';
        m_out.truncate(out - m_out.constData());
        endLine();
    };
    line(QLatin1StringView("    <nyomtatvanyinformacio>"));
    element(QLatin1StringView("nyomtatvanyazonosito"), formId, 3);
    element(QLatin1StringView("nyomtatvanyverzio"), version, 3);
    line(QLatin1StringView("      <adozo>"));
    element(QLatin1StringView("nev"), taxpayerName, 4);
    element(QLatin1StringView("adoszam"), taxpayerTaxNumber, 4);
    element(QLatin1StringView("adoazonosito"), taxpayerTaxId, 4);
    line(QLatin1StringView("      </adozo>"));
    if (personSheet) {
        line(QLatin1StringView("      <munkavallalo>"));
        element(QLatin1StringView("nev"), personName, 4);
        element(QLatin1StringView("adoazonosito"), personTaxId, 4);
        line(QLatin1StringView("      </munkavallalo>"));
    }
    line(QLatin1StringView("      <idoszak>"));
    element(QLatin1StringView("tol"), DateToYMD(periodFrom), 4);
    element(QLatin1StringView("ig"), DateToYMD(periodTo), 4);
    line(QLatin1StringView("      </idoszak>"));
    line(QLatin1StringView("    </nyomtatvanyinformacio>"));
}

// --- TAPEH_AMBevallasXMLWriter ---

TAPEH_AMBevallasXMLWriter::TAPEH_AMBevallasXMLWriter(FormInfo info) : m_info(std::move(info)) {}

// The main document is dereferenced without a test, so docs must have one. The output is added
// after whatever m_out already holds.
void TAPEH_AMBevallasXMLWriter::WriteReturn(const TCegRecord& company, TDokumentumok& docs)
{
    BeginDocument();
    WriteMainDocument(company, *docs.Main(), docs);
    // A copy, so the caller's record stays as it was. Name and tax number are replaced by those of
    // the document list, while TaxId remains the company's.
    TCegRecord personCompany = company;
    personCompany.Name = docs.CompanyName();
    personCompany.TaxNumber = docs.TaxNumber();
    const bool correction = docs.IsCorrection();
    for (int i = 0; i < docs.Count(); ++i) {
        TDokumentum* person = docs.Items(i);
        // An ordinary return takes each person sheet; a correction takes only the marked ones, and
        // may so consist of the main form alone.
        if (!correction || person->Marked()) WritePersonDocument(personCompany, *person, docs);
    }
    EndDocument();
}

void TAPEH_AMBevallasXMLWriter::SaveReturn(const TCegRecord& company, TDokumentumok& docs,
                                           const QString& fileName)
{
    // The text goes to a temporary file beside the target chunk by chunk as
    // it is made, and is renamed into place once whole.
    platform::SaveFileSafely(fileName, [&](QIODevice& file) { WriteReturnTo(company, docs, file); });
}

// Runs WriteReturn with the device attached. The destructor of Detach also runs when an exception
// leaves the method, so the writer does not keep a pointer to a device that may be gone.
void TAPEH_AMBevallasXMLWriter::WriteReturnTo(const TCegRecord& company, TDokumentumok& docs, QIODevice& out)
{
    struct Detach
    {
        TAPEH_AMBevallasXMLWriter& writer;
        ~Detach() { writer.setOutput(nullptr); }
    } detach{*this};
    setOutput(&out);
    WriteReturn(company, docs);
    // endLine flushes only full chunks, so without this call the last part of the text, or the
    // whole of a small return, would not reach the device.
    flushOutput();
}

void TAPEH_AMBevallasXMLWriter::WritePersonHeader(const QString& companyName, const QString& companyTaxNumber,
                                                  const QString& companyTaxId, const QString& personName,
                                                  const QString& personTaxId, TDateTime periodFrom,
                                                  TDateTime periodTo)
{
    writeInformation(m_info.personId, m_info.personVersion, companyName, companyTaxNumber, companyTaxId, true,
                     personName, personTaxId, periodFrom, periodTo);
}

// The empty person names are placeholders for the shared method; the false before them keeps the
// person block out.
void TAPEH_AMBevallasXMLWriter::WriteMainHeader(const QString& name, const QString& taxNumber,
                                                const QString& taxId, TDateTime periodFrom, TDateTime periodTo)
{
    writeInformation(m_info.mainId, m_info.mainVersion, name, taxNumber, taxId, false, QString(), QString(),
                     periodFrom, periodTo);
}

// The name is trimmed here because the header writer escapes its texts but does not trim them. The
// company record passed in is the one WriteReturn has adjusted.
void TAPEH_AMBevallasXMLWriter::WritePersonDocument(const TCegRecord& company, TDokumentum& document,
                                                    TDokumentumok& docs)
{
    BeginForm();
    WritePersonHeader(company.Name, company.TaxNumber, company.TaxId, trimmed(document.Name()), document.TaxId(),
                      document.PeriodFrom(), document.PeriodTo());
    writePersonFields(document, docs);
    EndForm();
}

// Writes sheet 0 of a person in the order held, leaving out lines that begin with "@". A document
// without that sheet still gets an empty field block.
void TAPEH_AMBevallasXMLWriter::writePersonFields(const TDokumentum& document, const TDokumentumok& docs)
{
    BeginFields();
    if (const TStringList* sheet = document.Items(0)) {
        const bool correction = docs.IsCorrection();
        // An ordinary return must not carry the two correction fields; for form 0608 these are
        // 0A0001C015A and 0A0001C016A. Forms that name none have empty strings here, and the test
        // is skipped for them, so a line with an empty name is not taken for a match.
        const bool skipCorrectionFields = !correction && !m_info.correctionField1.isEmpty();
        for (int i = 0; i < sheet->Count(); ++i) {
            const QString line = sheet->Strings(i);
            if (line.startsWith(QLatin1Char('@'))) continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0) {
                WriteField(sheet->Names(i), sheet->ValueFromIndex(i));
                continue;
            }
            if (skipCorrectionFields) {
                // A view of the line avoids copying the name for each field. The comparison
                // ignores case because sheet names are not upper-cased on this path.
                const QStringView name = QStringView(line).left(eq);
                if (name.compare(m_info.correctionField1, Qt::CaseInsensitive) == 0 ||
                    name.compare(m_info.correctionField2, Qt::CaseInsensitive) == 0)
                    continue;
            }
            writeSheetLine(line);
        }
    }
    EndFields();
}

// --- the per-form writers ---

namespace
{

// Begins the main form with the standard header: names from the main
// document, the tax identifier from the company record.
void beginStandardMain(TAPEH_AMBevallasXMLWriter& w, const TCegRecord& company, const TDokumentum& main)
{
    // Leaves both the form and its field block open; endMain must follow. The TaxId of the main
    // document fills the tax number element of the header.
    w.BeginForm();
    w.WriteMainHeader(main.Name(), main.TaxId(), company.TaxId, main.PeriodFrom(), main.PeriodTo());
    w.BeginFields();
}

// Closes the field block before the form around it. Form 06084 uses it too, though it opens both
// itself.
void endMain(TAPEH_AMBevallasXMLWriter& w)
{
    w.EndFields();
    w.EndForm();
}

} // namespace

// 0608

TAPEH0608Writer::TAPEH0608Writer()
    : TAPEH_AMBevallasXMLWriter({QStringLiteral("0608M"), QStringLiteral("2.12"), QStringLiteral("0608A"),
                                 QStringLiteral("2.13"), QStringLiteral("0A0001C015A"),
                                 QStringLiteral("0A0001C016A")})
{
}

// Fields beginning with 0D go out only in a correction whose sheet has "X" in 0A0001C032A. A
// correction also drops the 0B0001D fields except fixedZero, which is written as 0 whatever it
// holds: 0B0001D0016CA=500 becomes 0 there but stays 500 in an ordinary return.
void TAPEH0608Writer::WriteMainDocument(const TCegRecord& company, TDokumentum& document, TDokumentumok& docs)
{
    static const QString fixedZero = QStringLiteral("0B0001D0016CA");
    beginStandardMain(*this, company, document);
    TStringList& sheet = document.Items(0) ? *document.Items(0) : emptyList();
    const TStringList* extra = firstExtra(document);
    const bool correction = docs.IsCorrection();
    const QString flag = sheet.Values(QStringLiteral("0A0001C032A"));
    for (int i = 0; i < sheet.Count(); ++i) {
        const SheetLine line = sheetLine(sheet, i);
        if (correction) {
            if (flag != QLatin1String("X") && startsWith(line.code, "0D")) continue;
            if (startsWith(line.code, "0B0001D") && line.code != fixedZero) continue;
        } else if (startsWith(line.code, "0D")) {
            continue;
        }
        if (line.code.startsWith(QLatin1Char('@'))) continue;
        // In a correction a 0D field is kept even when AcceptField turns its zero down. Such a
        // line gets this far only with the flag set.
        if (!AcceptField(sheet, extra, i, docs) && (!correction || !startsWith(line.code, "0D"))) continue;
        WriteField(line.name, correction && line.code == fixedZero ? QStringLiteral("0") : line.value);
    }
    // Asks whether the sheet has the field, so one the loop has already dealt with is not written
    // twice. A document without a sheet still gets this single field.
    if (sheet.IndexOfName(fixedZero) < 0) WriteField(fixedZero, QStringLiteral("0"));
    endMain(*this);
}

// A zero is kept if extra has a value other than zero for the same code: with 1200 in extra the 0
// is written, with "0" or nothing it is dropped. The fixed zero is also kept whenever extra
// exists, and without extra only in a correction.
bool TAPEH0608Writer::AcceptField(TStringList& sheet, const TStringList* extra, int index,
                                  const TDokumentumok& docs)
{
    const SheetLine line = sheetLine(sheet, index);
    if (!isZero(line.value)) return true;
    const bool fixedZero = line.code == QLatin1String("0B0001D0016CA");
    if (extra) return extraHolds(extra, line.code) || fixedZero;
    return docs.IsCorrection() && fixedZero;
}

// 06081

TAPEH06081Writer::TAPEH06081Writer()
    : TAPEH_AMBevallasXMLWriter({QStringLiteral("06081KM"), QStringLiteral("1.11"), QStringLiteral("06081KA"),
                                 QStringLiteral("1.6"), QStringLiteral("0A0001D003A"),
                                 QStringLiteral("0A0001D004A")})
{
}

// No zero rule and no correction rule apply here: each line goes to WriteField unless its name
// begins with "@".
void TAPEH06081Writer::WriteMainDocument(const TCegRecord& company, TDokumentum& document, TDokumentumok&)
{
    beginStandardMain(*this, company, document);
    if (const TStringList* sheet = document.Items(0)) {
        for (int i = 0; i < sheet->Count(); ++i) {
            const QString name = sheet->Names(i);
            if (!name.startsWith(QLatin1Char('@'))) WriteField(name, sheet->ValueFromIndex(i));
        }
    }
    endMain(*this);
}

// 06082

TAPEH06082Writer::TAPEH06082Writer()
    : TAPEH_AMBevallasXMLWriter({QStringLiteral("06082M"), QStringLiteral("2.12"), QStringLiteral("06082A"),
                                 QStringLiteral("2.13"), QStringLiteral("0A0001C018A"),
                                 QStringLiteral("0A0001C019A")})
{
}

// Pages 0F and 0G need a correction with "X" in 0A0001C032A. Of the 0C0001C fields a correction
// keeps just fixedZero, written as 0. Unlike form 0608, the field is not added when the sheet
// lacks it.
void TAPEH06082Writer::WriteMainDocument(const TCegRecord& company, TDokumentum& document,
                                         TDokumentumok& docs)
{
    static const QString fixedZero = QStringLiteral("0C0001C0017CA");
    beginStandardMain(*this, company, document);
    TStringList& sheet = document.Items(0) ? *document.Items(0) : emptyList();
    const TStringList* extra = firstExtra(document);
    const bool correction = docs.IsCorrection();
    const QString flag = sheet.Values(QStringLiteral("0A0001C032A"));
    for (int i = 0; i < sheet.Count(); ++i) {
        const SheetLine line = sheetLine(sheet, i);
        const bool pagesFG = startsWithAny(line.code, {"0F", "0G"});
        if (correction) {
            if (flag != QLatin1String("X") && pagesFG) continue;
            if (startsWith(line.code, "0C0001C") && line.code != fixedZero) continue;
        } else if (pagesFG) {
            continue;
        }
        if (line.code.startsWith(QLatin1Char('@'))) continue;
        // AcceptField here knows nothing of the fixed zero, so the second branch rescues it when
        // extra exists. Being turned down means its value is "0", so it can be written as held.
        if (AcceptField(sheet, extra, i, docs))
            WriteField(line.name, correction && line.code == fixedZero ? QStringLiteral("0") : line.value);
        else if (extra && line.code == fixedZero)
            WriteField(line.name, line.value);
    }
    endMain(*this);
}

// Whether the return is a correction plays no part: a zero needs an extra list with a value other
// than zero for its code.
bool TAPEH06082Writer::AcceptField(TStringList& sheet, const TStringList* extra, int index,
                                   const TDokumentumok&)
{
    const SheetLine line = sheetLine(sheet, index);
    if (!isZero(line.value)) return true;
    return extra && extraHolds(extra, line.code);
}

// 06084

TAPEH06084Writer::TAPEH06084Writer()
    : TAPEH_AMBevallasXMLWriter({QStringLiteral("06084M"),
                                 QStringLiteral("3.0"),
                                 QStringLiteral("06084A"),
                                 QStringLiteral("2.3"),
                                 {},
                                 {}})
{
}

// The company record is ignored, so the name and tax number that WriteReturn puts into it have no
// effect on this form. Without a sheet the taxpayer elements are written empty.
void TAPEH06084Writer::WritePersonDocument(const TCegRecord&, TDokumentum& document, TDokumentumok& docs)
{
    // The taxpayer block comes from the person sheet's own header fields.
    const TStringList& sheet = document.Items(0) ? *document.Items(0) : emptyList();
    BeginForm();
    WritePersonHeader(trimmed(sheet.Values(QStringLiteral("0A0001C003A"))),
                      trimmed(sheet.Values(QStringLiteral("0A0001C001A"))),
                      trimmed(sheet.Values(QStringLiteral("0A0001C002A"))), trimmed(document.Name()),
                      document.TaxId(), document.PeriodFrom(), document.PeriodTo());
    writePersonFields(document, docs);
    EndForm();
}

void TAPEH06084Writer::WriteMainDocument(const TCegRecord&, TDokumentum& document, TDokumentumok& docs)
{
    static const QString requiredZero = QStringLiteral("0B0001C0001MA");
    TStringList* list = document.Items(0);
    BeginForm();
    // The header comes from the main sheet itself.
    if (list) {
        // Sorts the document's own list, not a copy, so the fields go out in sorted order and the
        // sheet stays sorted afterwards.
        list->Sort();
        WriteMainHeader(trimmed(list->Values(QStringLiteral("0A0001E007A"))),
                        trimmed(list->Values(QStringLiteral("0A0001E002A"))),
                        trimmed(list->Values(QStringLiteral("0A0001E004A"))),
                        YMDToDate(list->Values(QStringLiteral("0A0001E028A"))),
                        YMDToDate(list->Values(QStringLiteral("0A0001E029A"))));
    } else {
        // Without a sheet there are no period fields to read, so the header gets empty names and
        // the whole of 2006.
        WriteMainHeader(QString(), QString(), QString(), platform::EncodeDate(2006, 1, 1),
                        platform::EncodeDate(2006, 12, 31));
    }
    BeginFields();
    TStringList& sheet = list ? *list : emptyList();
    const bool correction = docs.IsCorrection();
    for (int i = 0; i < sheet.Count(); ++i) {
        const SheetLine line = sheetLine(sheet, i);
        // A line is written when special equals correction. An ordinary return thus takes all but
        // 0F and 0G, and a correction takes just those two pages together with 0A and
        // requiredZero. For these last, special is set to correction itself, so they pass either
        // way; a 0C line goes into the ordinary return only.
        bool special = startsWithAny(line.code, {"0F", "0G"});
        if (startsWith(line.code, "0A") || line.code == requiredZero) special = correction;
        if (special != correction || line.code.startsWith(QLatin1Char('@'))) continue;
        if (AcceptField(sheet, nullptr, i, docs)) WriteField(line.name, line.value);
    }
    endMain(*this);
}

// Zeros are dropped apart from 0B0001C0001MA. A correction always keeps that one; an ordinary
// return drops it if, say, a 0C field holds 150. The scan of the sheet runs only for this code,
// not for each zero.
bool TAPEH06084Writer::AcceptField(TStringList& sheet, const TStringList*, int index,
                                   const TDokumentumok& docs)
{
    const SheetLine line = sheetLine(sheet, index);
    if (!isZero(line.value)) return true;
    if (line.code != QLatin1String("0B0001C0001MA")) return false;
    if (docs.IsCorrection()) return true;
    // The required zero stands only on an otherwise empty B..E part.
    for (int i = 0; i < sheet.Count(); ++i) {
        const QString code = sheet.Names(i).toUpper();
        if (startsWithAny(code, {"0B", "0C", "0D", "0E"}) && !isZero(sheet.ValueFromIndex(i))) return false;
    }
    return true;
}

// 0708

TAPEH0708Writer::TAPEH0708Writer()
    : TAPEH_AMBevallasXMLWriter({QStringLiteral("0708M"),
                                 QStringLiteral("1.15"),
                                 QStringLiteral("0708A"),
                                 QStringLiteral("2.2"),
                                 {},
                                 {}})
{
}

void TAPEH0708Writer::WriteMainDocument(const TCegRecord& company, TDokumentum& document, TDokumentumok& docs)
{
    beginStandardMain(*this, company, document);
    TStringList& sheet = document.Items(0) ? *document.Items(0) : emptyList();
    const TStringList* extra = firstExtra(document);
    const bool correction = docs.IsCorrection();
    for (int i = 0; i < sheet.Count(); ++i) {
        const SheetLine line = sheetLine(sheet, i);
        if (line.code.startsWith(QLatin1Char('@'))) continue;
        // In a correction zeros on the pages 0H to 0L are written even if AcceptField turns them
        // down; elsewhere its answer is final.
        if (!AcceptField(sheet, extra, i, docs) &&
            (!correction || !startsWithAny(line.code, {"0H", "0I", "0J", "0K", "0L"})))
            continue;
        WriteField(line.name, line.value);
    }
    endMain(*this);
}

// Without extra, a zero is kept only in a correction and only for the two codes named here. With
// extra, a value other than zero under the same code keeps it; failing that, yearly is still kept,
// while carried depends on the rows checked below.
bool TAPEH0708Writer::AcceptField(TStringList& sheet, const TStringList* extra, int index,
                                  const TDokumentumok& docs)
{
    static const QString carried = QStringLiteral("0C0001C0027CA");
    static const QString yearly = QStringLiteral("0I0001C0275CA");
    const SheetLine line = sheetLine(sheet, index);
    if (!isZero(line.value)) return true;
    const bool listed = line.code == carried || line.code == yearly;
    if (!extra) return docs.IsCorrection() && listed;
    if (extraHolds(extra, line.code)) return true;
    if (!listed) return false;
    if (line.code == carried && ValueToInt(extra->Values(carried)) == 0) {
        // The number is padded to four digits, so the rows run from 0B0001C0001CA to
        // 0B0001C0017CA. One of them with a number other than zero in extra, say 900 in row 3, is
        // enough to drop the carried zero.
        for (int row = 1; row <= 17; ++row)
            if (ValueToInt(extra->Values(QStringLiteral("0B0001C%1CA").arg(row, 4, 10, QLatin1Char('0')))) !=
                0)
                return false;
    }
    return true;
}

// Each call makes a new writer, owned by the caller. Kinds without a writer, 3 and 4 among them,
// give null, so the result must be tested before use.
std::unique_ptr<TAPEH_AMBevallasXMLWriter> CreateReturnWriter(int kind)
{
    switch (kind) {
    case 1:
        return std::make_unique<TAPEH0608Writer>();
    case 2:
        return std::make_unique<TAPEH06081Writer>();
    case 5:
        return std::make_unique<TAPEH06082Writer>();
    case 6:
        return std::make_unique<TAPEH06084Writer>();
    case 7:
        return std::make_unique<TAPEH0708Writer>();
    default:
        return nullptr;
    }
}

} // namespace returns
