/*
 * Reads and writes a return as text made of keyword lines and NAME=value field lines. Both
 * ParseReturnText overloads cut their input into lines, pass them in order to TextParser::Line and
 * end with Finish, which hands over the last sheet and spreads the dates. Field lines belong to
 * the latest "main" or "person" line, so their order carries meaning. TextWriter emits the same
 * items, and FormatReturnText runs that writer into memory.
 */
#include "returns/ReturnText.h"

#include "platform/BinaryIO.h"
#include "platform/Exceptions.h"
#include "returns/SheetLines.h"

#include <QBuffer>
#include <QRegularExpression>

#include <cstring>

namespace returns
{

namespace
{

// EConvertError becomes false here, so a date of the right shape that YMDToDate refuses ends as a
// line error, not as an exception; date then keeps its old value.
bool parseDate(const QString& text, TDateTime& date)
{
    static const QRegularExpression eightDigits(QStringLiteral("^\\d{8}$"));
    if (!eightDigits.match(text).hasMatch()) return false;
    try {
        date = YMDToDate(text);
    } catch (const platform::EConvertError&) {
        return false;
    }
    return true;
}

// The items of the text form, one line at a time. The field lines of a sheet
// gather in one builder and go to their sheet when it is complete.
class TextParser
{
public:
    // Both outputs are reset before the first line is read, so even a failed parse replaces what
    // they held. The serial stays -1 when the text has no "correction" line.
    TextParser(TDokumentumok& docs, TCegRecord& company, QString* error)
        : m_docs(docs), m_company(company), m_error(error)
    {
        m_docs.Clear();
        m_company = TCegRecord();
        m_docs.SetCorrectionSerial(-1);
    }

    bool Line(QStringView line, int lineNo);
    void Finish();

private:
    // Hands over the field lines gathered so far, so the documents hold the part read before the
    // bad line. Finish is not run after a failure, so the dates are not spread.
    bool fail(int line, const QString& message)
    {
        endSheet();
        if (m_error) *m_error = QStringLiteral("line %1: %2").arg(line).arg(message);
        return false;
    }
    void endSheet()
    {
        if (m_sheet) m_lines.TakeInto(*m_sheet);
    }

    TDokumentumok& m_docs;
    TCegRecord& m_company;
    QString* m_error;
    TDateTime m_from = 0, m_to = 0;
    TStringList* m_sheet = nullptr;
    TSheetLinesBuilder m_lines;
};

// The view may point into a buffer that the caller overwrites for the next line, so text kept
// beyond the call has to be copied, as rest is.
bool TextParser::Line(QStringView line, int lineNo)
{
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.trimmed().isEmpty()) return true;
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QStringView word = space < 0 ? line : line.left(space);
    // Field lines are nearly all of a large return: they are taken before any
    // copy is made.
    static const QLatin1StringView keywords[] = {
        QLatin1StringView("kind"), QLatin1StringView("correction"), QLatin1StringView("company"),
        QLatin1StringView("taxnumber"), QLatin1StringView("result"), QLatin1StringView("companytaxid"),
        QLatin1StringView("from"), QLatin1StringView("to"), QLatin1StringView("main"),
        QLatin1StringView("person")};
    // The keyword test goes before the search for '=', because a value may hold that sign:
    // "company A=B" has the word "company" and stays a company name, while "X1=a b" has the word
    // "X1=a" and is a field line.
    bool keyword = false;
    for (QLatin1StringView k : keywords)
        keyword = keyword || word == k;
    if (!keyword && line.contains(QLatin1Char('='))) {
        if (!m_sheet) return fail(lineNo, QStringLiteral("a field line before \"main\" or \"person\""));
        m_lines.Add(line);
        return true;
    }

    const QString rest = space < 0 ? QString() : line.mid(space + 1).toString();
    if (word == QLatin1String("kind") || word == QLatin1String("correction")) {
        bool ok = false;
        const int value = rest.trimmed().toInt(&ok);
        if (!ok) return fail(lineNo, QStringLiteral("\"%1\" needs a whole number").arg(word));
        if (word == QLatin1String("kind")) {
            if (value < 1 || value > MaxReturnKind)
                return fail(lineNo,
                            QStringLiteral("return kind %1 is not 1 to %2").arg(value).arg(MaxReturnKind));
            m_docs.SetKind(static_cast<TReturnKind>(value));
            m_docs.Main()->SetKind(static_cast<TReturnKind>(value));
        } else {
            if (value < -1) return fail(lineNo, QStringLiteral("correction serial %1 is below -1").arg(value));
            m_docs.SetCorrectionSerial(value);
        }
    } else if (word == QLatin1String("company")) {
        m_docs.SetCompanyName(rest);
        m_docs.Main()->SetName(rest);
        m_company.Name = rest;
    } else if (word == QLatin1String("taxnumber")) {
        m_docs.SetTaxNumber(rest);
        m_docs.Main()->SetTaxId(rest);
        m_company.TaxNumber = rest;
    } else if (word == QLatin1String("result")) {
        // The converter's answer that "returnstool convert" prints last.
    } else if (word == QLatin1String("companytaxid")) {
        m_company.TaxId = rest;
    } else if (word == QLatin1String("from") || word == QLatin1String("to")) {
        TDateTime date = 0;
        if (!parseDate(rest.trimmed(), date))
            return fail(lineNo, QStringLiteral("\"%1\" needs a date as YYYYMMDD").arg(word));
        (word == QLatin1String("from") ? m_from : m_to) = date;
    } else if (line == QLatin1String("main")) {
        if (m_docs.Main()->Count() > 0) return fail(lineNo, QStringLiteral("a second main sheet"));
        // Must run before m_sheet changes, or the gathered lines would go into the new sheet.
        endSheet();
        m_sheet = m_docs.Main()->Add(TStringList());
    } else if (word == QLatin1String("person")) {
        // Taken apart from the end, since a name may hold semicolons: "A;B;12;marked" loses the
        // mark, then gives 12 as the tax id and "A;B" as the name. With two parts there is no
        // mark, so "A;marked" has the tax id "marked".
        QStringList parts = rest.split(QLatin1Char(';'));
        bool marked = false;
        if (parts.size() >= 3 && parts.last() == QLatin1String("marked")) {
            marked = true;
            parts.removeLast();
        }
        if (parts.size() < 2)
            return fail(lineNo,
                        QStringLiteral("a person line is \"person NAME;TAXID\" or \"person NAME;TAXID;marked\""));
        endSheet();
        TDokumentum* person = m_docs.AddOwned(std::make_unique<TDokumentum>());
        person->SetTaxId(parts.takeLast());
        person->SetName(parts.join(QLatin1Char(';')));
        person->SetMarked(marked);
        person->SetKind(m_docs.Kind());
        m_sheet = person->Add(TStringList());
    } else if (line.contains(QLatin1Char('='))) {
        // "main" or "person" written with a field after a blank.
        if (!m_sheet) return fail(lineNo, QStringLiteral("a field line before \"main\" or \"person\""));
        m_lines.Add(line);
    } else {
        return fail(lineNo, QStringLiteral("unknown item \"%1\"").arg(word));
    }
    return true;
}

// The dates wait until all lines are read, because "from" and "to" may come before or after the
// persons they apply to. Without a "from" line the start stays 0 and so does the month.
void TextParser::Finish()
{
    endSheet();
    m_docs.SetPeriodFrom(m_from);
    m_docs.SetPeriodTo(m_to);
    m_docs.SetMonth(m_from > 0 ? platform::MonthOf(m_from) : 0);
    m_docs.Main()->SetPeriodFrom(m_from);
    m_docs.Main()->SetPeriodTo(m_to);
    for (int i = 0; i < m_docs.Count(); ++i) {
        m_docs.Items(i)->SetPeriodFrom(m_from);
        m_docs.Items(i)->SetPeriodTo(m_to);
        m_docs.Items(i)->SetKind(m_docs.Kind());
    }
}

// A line of UTF-8 into text, reusing its memory for plain ASCII.
void decodeLine(QByteArrayView bytes, QString& text)
{
    const qsizetype n = bytes.size();
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype i = 0;
    // One unit per byte fits exactly while the text is ASCII. The first byte of 0x80 or more stops
    // the loop, and the whole line is then decoded again from its start.
    text.resize(n);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (; i < n && in[i] < 0x80; ++i)
        out[i] = in[i];
    if (i < n) text = QString::fromUtf8(bytes);
}

constexpr qsizetype kChunk = qsizetype(1) << 20;

} // namespace

bool ParseReturnText(const QString& text, TDokumentumok& docs, TCegRecord& company, QString* error)
{
    TextParser parser(docs, company, error);
    const QStringView all(text);
    qsizetype from = 0;
    for (int lineNo = 1;; ++lineNo) {
        const qsizetype eol = all.indexOf(QLatin1Char('\n'), from);
        // The piece after the last newline is a line too: "a\nb" gives "a" from 0 and "b" from 2,
        // and a text ending in a newline gives an empty last line, which the parser skips.
        if (!parser.Line(all.sliced(from, (eol < 0 ? all.size() : eol) - from), lineNo)) return false;
        if (eol < 0) break;
        from = eol + 1;
    }
    parser.Finish();
    return true;
}

bool ParseReturnText(QIODevice& in, TDokumentumok& docs, TCegRecord& company, QString* error)
{
    TextParser parser(docs, company, error);
    // The input is read a chunk at a time; a line cut by the chunk's end
    // waits at the front of the buffer for the rest.
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qsizetype kept = 0;
    QString line;
    int lineNo = 1;
    bool atEnd = false;
    while (!atEnd) {
        // Without this growth a full buffer would ask for zero bytes, get zero and be mistaken for
        // the end of the input.
        if (kept == buffer.size()) buffer.resize(buffer.size() * 2); // a line longer than the buffer
        const qint64 n = in.read(buffer.data() + kept, buffer.size() - kept);
        if (n < 0) {
            if (error) *error = QStringLiteral("cannot read the text: %1").arg(in.errorString());
            return false;
        }
        atEnd = n == 0;
        const qsizetype filled = kept + static_cast<qsizetype>(n);
        const char* data = buffer.constData();
        qsizetype from = 0;
        for (;;) {
            // Cutting at the byte works before decoding, because in UTF-8 a newline byte never
            // occurs inside a longer character.
            const void* nl = std::memchr(data + from, '\n', static_cast<size_t>(filled - from));
            if (!nl && !atEnd) break;
            const qsizetype eol = nl ? static_cast<const char*>(nl) - data : filled;
            decodeLine(QByteArrayView(data + from, eol - from), line);
            if (!parser.Line(line, lineNo)) return false;
            if (!nl) break;
            ++lineNo;
            from = eol + 1;
        }
        kept = filled - from;
        // With 100 bytes filled and the last newline at 89, from is 90 and the 10 bytes left move
        // to the front, where the next read appends. The ranges can overlap, hence memmove.
        std::memmove(buffer.data(), data + from, static_cast<size_t>(kept));
    }
    parser.Finish();
    return true;
}

namespace
{

// The text form into out in UTF-8, a chunk at a time.
class TextWriter
{
public:
    explicit TextWriter(QIODevice& out) : m_device(out) { m_buffer.reserve(kChunk + 4096); }
    // Nothing is flushed here: text still in the buffer is lost unless Flush was called before.
    ~TextWriter() = default;

    TextWriter& operator<<(QStringView text)
    {
        // Plain ASCII is narrowed in place; anything else takes the library's
        // own encoder, which is what the whole text once went through.
        const qsizetype at = m_buffer.size();
        // One byte per unit is enough for ASCII; at the first other character the piece is cut off
        // again and encoded as a whole, since it then needs more bytes.
        m_buffer.resize(at + text.size());
        char* out = m_buffer.data() + at;
        const char16_t* in = text.utf16();
        qsizetype i = 0;
        for (; i < text.size() && in[i] < 0x80; ++i)
            out[i] = static_cast<char>(in[i]);
        if (i < text.size()) {
            m_buffer.truncate(at);
            m_buffer.append(text.toUtf8());
        }
        // The other overloads that append directly skip this test, so the buffer can pass kChunk
        // until the next text or the closing Flush.
        if (m_buffer.size() >= kChunk) Flush();
        return *this;
    }
    TextWriter& operator<<(const QString& text) { return *this << QStringView(text); }
    TextWriter& operator<<(QLatin1StringView text)
    {
        m_buffer.append(text.data(), text.size());
        return *this;
    }
    TextWriter& operator<<(char c)
    {
        m_buffer.append(c);
        return *this;
    }
    void Flush()
    {
        platform::writeExact(&m_device, m_buffer);
        m_buffer.resize(0);
    }

private:
    QIODevice& m_device;
    QByteArray m_buffer;
};

// Only the first sheet of a document is written; without one, its heading line stands alone.
void writeSheet(TextWriter& out, const TDokumentum& document)
{
    if (const TStringList* sheet = document.Items(0))
        for (int i = 0; i < sheet->Count(); ++i)
            out << sheet->Strings(i) << '\n';
}

} // namespace

// Company name and tax number come from docs; company gives just the tax id and may be null.
// Without withCorrection the text has no serial, and reading it back gives -1.
void WriteReturnText(QIODevice& device, const TDokumentumok& docs, const TCegRecord* company,
                     bool withCorrection)
{
    TextWriter out(device);
    out << QStringLiteral("kind %1\n").arg(docs.Kind());
    if (withCorrection) out << QStringLiteral("correction %1\n").arg(docs.CorrectionSerial());
    out << QLatin1StringView("company ") << docs.CompanyName() << '\n';
    out << QLatin1StringView("taxnumber ") << docs.TaxNumber() << '\n';
    if (company && !company->TaxId.isEmpty()) out << QLatin1StringView("companytaxid ") << company->TaxId << '\n';
    if (docs.PeriodFrom() > 0) out << QLatin1StringView("from ") << DateToYMD(docs.PeriodFrom()) << '\n';
    if (docs.PeriodTo() > 0) out << QLatin1StringView("to ") << DateToYMD(docs.PeriodTo()) << '\n';
    out << QLatin1StringView("main\n");
    writeSheet(out, *docs.Main());
    for (int i = 0; i < docs.Count(); ++i) {
        const TDokumentum* person = docs.Items(i);
        out << QLatin1StringView("person ") << person->Name() << ';' << person->TaxId();
        if (person->Marked()) out << QLatin1StringView(";marked");
        out << '\n';
        writeSheet(out, *person);
    }
    out.Flush();
}

QString FormatReturnText(const TDokumentumok& docs, const TCegRecord* company, bool withCorrection)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteReturnText(buffer, docs, company, withCorrection);
    return QString::fromUtf8(bytes);
}

} // namespace returns
