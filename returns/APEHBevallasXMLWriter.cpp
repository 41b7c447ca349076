#include "returns/APEHBevallasXMLWriter.h"

#include "library/StringUtils.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "platform/SafeSave.h"


#include <cerrno>

namespace returns
{

const QString AbevNamespaceUri = QStringLiteral("http://www.apeh.hu/abev/nyomtatvanyok/2005/01");

namespace
{

// The old run-time library's Trim (characters up to the blank), without a copy
// when there is nothing to cut.
inline QString trimmed(const QString& s)
{
    if (s.isEmpty() || (s.front().unicode() > 32 && s.back().unicode() > 32)) return s;
    return library::trimBlanks(s);
}

// A field element of code and value, both already escaped. The hot path of a
// large return: one allocation per line.
QString fieldLine(QStringView code, QStringView value)
{
    static const QLatin1String open("      <mezo eazon=\"");
    static const QLatin1String middle("\">");
    static const QLatin1String close("</mezo>");
    QString line;
    line.reserve(open.size() + code.size() + middle.size() + value.size() + close.size());
    line += open;
    line += code;
    line += middle;
    line += value;
    line += close;
    return line;
}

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

SheetLine sheetLine(const TStringList& sheet, int index)
{
    SheetLine line;
    line.name = sheet.Names(index);
    line.code = line.name.toUpper();
    line.value = sheet.ValueFromIndex(index);
    return line;
}

const TStringList* firstExtra(const TDokumentum& document)
{
    return document.ExtraCount() > 0 ? document.ExtraItems(0) : nullptr;
}

TStringList& emptyList()
{
    static TStringList empty;
    empty.Clear();
    return empty;
}

bool isZero(const QString& value)
{
    return value == QLatin1String("0");
}

// Extra's value for the code is neither "0" nor empty.
bool extraHolds(const TStringList* extra, const QString& code)
{
    const QString e = extra->Values(code);
    return !e.isEmpty() && !isZero(e);
}

} // namespace

// --- TAPEHBevallasXMLWriter ---

TAPEHBevallasXMLWriter::TAPEHBevallasXMLWriter() = default;

TAPEHBevallasXMLWriter::~TAPEHBevallasXMLWriter() = default;

void TAPEHBevallasXMLWriter::AddLine(const QString& text, int level)
{
    if (level <= 0) {
        m_lines.Add(text);
        return;
    }
    QString line;
    line.reserve(2 * level + text.size());
    line.fill(QLatin1Char(' '), 2 * level);
    line += text;
    m_lines.Add(line);
}

QString TAPEHBevallasXMLWriter::QuoteValue(const QString& value)
{
    if (!value.contains(QLatin1Char('"'))) return value;
    QString result = value;
    result.replace(QLatin1Char('"'), QLatin1Char('\''));
    return result;
}

QString TAPEHBevallasXMLWriter::EscapeText(const QString& text)
{
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    for (; p < end; ++p)
        if (*p == QLatin1Char('&') || *p == QLatin1Char('<') || *p == QLatin1Char('>')) break;
    if (p == end) return text;
    QString result;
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

void TAPEHBevallasXMLWriter::BeginDocument()
{
    AddLine(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\" ?>"), 0);
    AddLine(QStringLiteral("<nyomtatvanyok xmlns=\"") + AbevNamespaceUri + QStringLiteral("\">"), 0);
}

void TAPEHBevallasXMLWriter::EndDocument()
{
    m_lines.Add(QStringLiteral("</nyomtatvanyok>"));
}

void TAPEHBevallasXMLWriter::BeginForm()
{
    m_lines.Add(QStringLiteral("  <nyomtatvany>"));
}

void TAPEHBevallasXMLWriter::EndForm()
{
    m_lines.Add(QStringLiteral("  </nyomtatvany>"));
}

void TAPEHBevallasXMLWriter::BeginFields()
{
    m_lines.Add(QStringLiteral("    <mezok>"));
}

void TAPEHBevallasXMLWriter::EndFields()
{
    m_lines.Add(QStringLiteral("    </mezok>"));
}

void TAPEHBevallasXMLWriter::WriteField(QStringView code, QStringView value)
{
    if (value == QLatin1String("*")) return;
    const auto trim = [](QStringView v) {
        while (!v.isEmpty() && v.front().unicode() <= 32)
            v = v.sliced(1);
        while (!v.isEmpty() && v.back().unicode() <= 32)
            v.chop(1);
        return v;
    };
    code = trim(code);
    value = trim(value);
    // Most lines hold nothing to quote or escape and are written as they are.
    for (QStringView part : {code, value})
        for (QChar c : part)
            if (c == QLatin1Char('"') || c == QLatin1Char('&') || c == QLatin1Char('<') ||
                c == QLatin1Char('>')) {
                m_lines.Add(fieldLine(EscapeText(QuoteValue(code.toString())),
                                      EscapeText(QuoteValue(value.toString()))));
                return;
            }
    m_lines.Add(fieldLine(code, value));
}

void TAPEHBevallasXMLWriter::writeSheetLine(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    WriteField(QStringView(line).left(std::max<qsizetype>(eq, 0)),
               eq < 0 ? QStringView() : QStringView(line).sliced(eq + 1));
}

bool TAPEHBevallasXMLWriter::AcceptField(TStringList&, const TStringList*, int, const TDokumentumok&)
{
    return true;
}

void TAPEHBevallasXMLWriter::writeInformation(const QString& formId, const QString& version,
                                              const QString& taxpayerName, const QString& taxpayerTaxNumber,
                                              const QString& taxpayerTaxId, bool personSheet,
                                              const QString& personName, const QString& personTaxId,
                                              TDateTime periodFrom, TDateTime periodTo)
{
    // One allocation per line: these blocks make up a third of a large file.
    auto element = [this](QLatin1StringView tag, const QString& text, int level) {
        const QString t = EscapeText(text);
        QString line;
        line.reserve(2 * level + 2 * tag.size() + 5 + t.size());
        line.resize(2 * level, QLatin1Char(' '));
        line += QLatin1Char('<');
        line += tag;
        line += QLatin1Char('>');
        line += t;
        line += QLatin1String("</");
        line += tag;
        line += QLatin1Char('>');
        m_lines.Add(line);
    };
    m_lines.Add(QStringLiteral("    <nyomtatvanyinformacio>"));
    element(QLatin1StringView("nyomtatvanyazonosito"), formId, 3);
    element(QLatin1StringView("nyomtatvanyverzio"), version, 3);
    m_lines.Add(QStringLiteral("      <adozo>"));
    element(QLatin1StringView("nev"), taxpayerName, 4);
    element(QLatin1StringView("adoszam"), taxpayerTaxNumber, 4);
    element(QLatin1StringView("adoazonosito"), taxpayerTaxId, 4);
    m_lines.Add(QStringLiteral("      </adozo>"));
    if (personSheet) {
        m_lines.Add(QStringLiteral("      <munkavallalo>"));
        element(QLatin1StringView("nev"), personName, 4);
        element(QLatin1StringView("adoazonosito"), personTaxId, 4);
        m_lines.Add(QStringLiteral("      </munkavallalo>"));
    }
    m_lines.Add(QStringLiteral("      <idoszak>"));
    element(QLatin1StringView("tol"), DateToYMD(periodFrom), 4);
    element(QLatin1StringView("ig"), DateToYMD(periodTo), 4);
    m_lines.Add(QStringLiteral("      </idoszak>"));
    m_lines.Add(QStringLiteral("    </nyomtatvanyinformacio>"));
}

// --- TAPEH_AMBevallasXMLWriter ---

TAPEH_AMBevallasXMLWriter::TAPEH_AMBevallasXMLWriter(FormInfo info) : m_info(std::move(info)) {}

void TAPEH_AMBevallasXMLWriter::WriteReturn(const TCegRecord& company, TDokumentumok& docs)
{
    BeginDocument();
    WriteMainDocument(company, *docs.Main(), docs);
    TCegRecord personCompany = company;
    personCompany.Name = docs.CompanyName();
    personCompany.TaxNumber = docs.TaxNumber();
    const bool correction = docs.IsCorrection();
    for (int i = 0; i < docs.Count(); ++i) {
        TDokumentum* person = docs.Items(i);
        if (!correction || person->Marked()) WritePersonDocument(personCompany, *person, docs);
    }
    EndDocument();
}

void TAPEH_AMBevallasXMLWriter::SaveReturn(const TCegRecord& company, TDokumentumok& docs,
                                           const QString& fileName)
{
    WriteReturn(company, docs);
    // The lines are encoded straight into one buffer (a large return is tens
    // of megabytes), written beside the target and renamed into place.
    const TStringList& lines = Lines();
    qsizetype size = 0;
    for (int i = 0; i < lines.Count(); ++i)
        size += lines.Strings(i).size() + 2;
    QByteArray bytes(size, Qt::Uninitialized);
    char* out = bytes.data();
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines.Strings(i);
        const QChar* p = line.constData();
        const QChar* const end = p + line.size();
        for (; p < end; ++p) {
            const char16_t c = p->unicode();
            if (c < 0x80) {
                *out++ = static_cast<char>(c);
            } else if (QChar::isHighSurrogate(c) && p + 1 < end && p[1].isLowSurrogate()) {
                *out++ = '?'; // one character outside the basic plane
                ++p;
            } else {
                *out++ = static_cast<char>(platform::CharToWin1250(*p));
            }
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    bytes.truncate(out - bytes.constData());
    platform::SaveFileSafely(fileName, bytes);
}

void TAPEH_AMBevallasXMLWriter::WritePersonHeader(const QString& companyName, const QString& companyTaxNumber,
                                                  const QString& companyTaxId, const QString& personName,
                                                  const QString& personTaxId, TDateTime periodFrom,
                                                  TDateTime periodTo)
{
    writeInformation(m_info.personId, m_info.personVersion, companyName, companyTaxNumber, companyTaxId, true,
                     personName, personTaxId, periodFrom, periodTo);
}

void TAPEH_AMBevallasXMLWriter::WriteMainHeader(const QString& name, const QString& taxNumber,
                                                const QString& taxId, TDateTime periodFrom, TDateTime periodTo)
{
    writeInformation(m_info.mainId, m_info.mainVersion, name, taxNumber, taxId, false, QString(), QString(),
                     periodFrom, periodTo);
}

void TAPEH_AMBevallasXMLWriter::WritePersonDocument(const TCegRecord& company, TDokumentum& document,
                                                    TDokumentumok& docs)
{
    BeginForm();
    WritePersonHeader(company.Name, company.TaxNumber, company.TaxId, trimmed(document.Name()), document.TaxId(),
                      document.PeriodFrom(), document.PeriodTo());
    writePersonFields(document, docs);
    EndForm();
}

void TAPEH_AMBevallasXMLWriter::writePersonFields(const TDokumentum& document, const TDokumentumok& docs)
{
    BeginFields();
    if (const TStringList* sheet = document.Items(0)) {
        const bool correction = docs.IsCorrection();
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
    w.BeginForm();
    w.WriteMainHeader(main.Name(), main.TaxId(), company.TaxId, main.PeriodFrom(), main.PeriodTo());
    w.BeginFields();
}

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
        if (!AcceptField(sheet, extra, i, docs) && (!correction || !startsWith(line.code, "0D"))) continue;
        WriteField(line.name, correction && line.code == fixedZero ? QStringLiteral("0") : line.value);
    }
    if (sheet.IndexOfName(fixedZero) < 0) WriteField(fixedZero, QStringLiteral("0"));
    endMain(*this);
}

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
        if (AcceptField(sheet, extra, i, docs))
            WriteField(line.name, correction && line.code == fixedZero ? QStringLiteral("0") : line.value);
        else if (extra && line.code == fixedZero)
            WriteField(line.name, line.value);
    }
    endMain(*this);
}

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
        list->Sort();
        WriteMainHeader(trimmed(list->Values(QStringLiteral("0A0001E007A"))),
                        trimmed(list->Values(QStringLiteral("0A0001E002A"))),
                        trimmed(list->Values(QStringLiteral("0A0001E004A"))),
                        YMDToDate(list->Values(QStringLiteral("0A0001E028A"))),
                        YMDToDate(list->Values(QStringLiteral("0A0001E029A"))));
    } else {
        WriteMainHeader(QString(), QString(), QString(), platform::EncodeDate(2006, 1, 1),
                        platform::EncodeDate(2006, 12, 31));
    }
    BeginFields();
    TStringList& sheet = list ? *list : emptyList();
    const bool correction = docs.IsCorrection();
    for (int i = 0; i < sheet.Count(); ++i) {
        const SheetLine line = sheetLine(sheet, i);
        bool special = startsWithAny(line.code, {"0F", "0G"});
        if (startsWith(line.code, "0A") || line.code == requiredZero) special = correction;
        if (special != correction || line.code.startsWith(QLatin1Char('@'))) continue;
        if (AcceptField(sheet, nullptr, i, docs)) WriteField(line.name, line.value);
    }
    endMain(*this);
}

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
        if (!AcceptField(sheet, extra, i, docs) &&
            (!correction || !startsWithAny(line.code, {"0H", "0I", "0J", "0K", "0L"})))
            continue;
        WriteField(line.name, line.value);
    }
    endMain(*this);
}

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
        for (int row = 1; row <= 17; ++row)
            if (ValueToInt(extra->Values(QStringLiteral("0B0001C%1CA").arg(row, 4, 10, QLatin1Char('0')))) !=
                0)
                return false;
    }
    return true;
}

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
