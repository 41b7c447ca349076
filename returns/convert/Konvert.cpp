#include "returns/convert/Konvert.h"

#include "library/StringUtils.h"
#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "returns/ReturnProgress.h"
#include "returns/SheetLines.h"
#include "returns/convert/ExportFile.h"
#include "returns/convert/ExportRecord.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace returns
{

const TDateTime NoDate = 2.0; // 1900-01-01 counted from 1899-12-30

namespace
{

// "00" to "99", two characters each: numbers are written two digits a step.
struct TDigitPairs
{
    char16_t text[200];
    constexpr TDigitPairs() : text()
    {
        for (int k = 0; k < 100; ++k) {
            text[2 * k] = char16_t(u'0' + k / 10);
            text[2 * k + 1] = char16_t(u'0' + k % 10);
        }
    }
};
constexpr TDigitPairs DigitPairs;

// The last `width` decimal digits of value (value >= 0) written backwards
// from end; field codes are built straight into their one string this way,
// as a converter makes thousands of them per person.
void putDigits(QChar* end, int value, int width)
{
    for (int k = 0; k < width; ++k) {
        *--end = QChar(u'0' + value % 10);
        value /= 10;
    }
}

// "index / last", as the progress window shows the person at work: one
// string made per person.
QString progressText(int index, int last)
{
    char16_t indexRoom[24], lastRoom[24];
    const QStringView a = IntText(index, indexRoom);
    const QStringView b = IntText(last, lastRoom);
    QString text(a.size() + 3 + b.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    out = std::copy_n(a.utf16(), a.size(), out);
    *out++ = u' ';
    *out++ = u'/';
    *out++ = u' ';
    std::copy_n(b.utf16(), b.size(), out);
    return text;
}

} // namespace

QString PageInstanceText(int page)
{
    if (page < 0) return QString::number(page + 10000).right(4);
    QString text(4, Qt::Uninitialized);
    putDigits(text.data() + 4, page, 4);
    return text;
}

QString FieldCode(QChar sheet, int page, QChar group, int row, QChar column)
{
    // Rows of more than four digits keep all of them, as the number's text did.
    if (page < 0 || page > 9999 || row < 0 || row > 9999) {
        QString code;
        code += QLatin1Char('0');
        code += sheet;
        code += PageInstanceText(page);
        code += group;
        code += QString::number(row).rightJustified(4, QLatin1Char('0'));
        code += column;
        code += QLatin1Char('A');
        return code;
    }
    // A conversion makes the same few thousand codes for every person: each
    // is made once and then shared, so that a field costs no allocation for
    // its code. The cache is bounded; past its size codes are made afresh.
    const bool ascii = sheet.unicode() < 0x80 && group.unicode() < 0x80 && column.unicode() < 0x80;
    const quint64 key = (quint64(sheet.unicode()) << 42) | (quint64(group.unicode()) << 35) |
                        (quint64(column.unicode()) << 28) | (quint64(page) << 14) | quint64(row);
    thread_local QHash<quint64, QString> made;
    if (ascii) {
        const auto it = made.constFind(key);
        if (it != made.constEnd()) return it.value();
    }
    QString code(13, Qt::Uninitialized);
    QChar* p = code.data();
    p[0] = QLatin1Char('0');
    p[1] = sheet;
    putDigits(p + 6, page, 4);
    p[6] = group;
    putDigits(p + 11, row, 4);
    p[11] = column;
    p[12] = QLatin1Char('A');
    if (ascii && made.size() < 200000) made.insert(key, code);
    return code;
}

QString HeaderCode(QChar sheet, int page, int n)
{
    if (page < 0 || n < 0 || n > 999)
        return QLatin1Char('0') + sheet + PageInstanceText(page) + QLatin1Char('B') +
               QString::number(n).rightJustified(3, QLatin1Char('0')) + QLatin1Char('A');
    QString code(11, Qt::Uninitialized);
    QChar* p = code.data();
    p[0] = QLatin1Char('0');
    p[1] = sheet;
    putDigits(p + 6, page, 4);
    p[6] = QLatin1Char('B');
    putDigits(p + 10, n, 3);
    p[10] = QLatin1Char('A');
    return code;
}

void TCodeText::assign(const QString& code)
{
    // The longest code: "0", sheet, four instance digits, group, the digits
    // of any int, column, "A".
    m_size = static_cast<int>(std::min<qsizetype>(code.size(), std::size(m_text)));
    std::copy_n(code.utf16(), m_size, m_text);
}

bool IsFieldCode(QStringView code)
{
    if (code.size() != 13 || code[0] != QLatin1Char('0') || code[12].toUpper() != QLatin1Char('A')) return false;
    for (int i : {2, 3, 4, 5, 7, 8, 9, 10})
        if (!code[i].isDigit()) return false;
    return true;
}

QString RowKey(const QString& code)
{
    if (!IsFieldCode(code)) return QString();
    return code.left(2) + code.mid(7, 6);
}

namespace
{

// The digits of magnitude backwards from p, two a step (a pair of
// characters is one store), the last one or two after; answers the first.
template <class TUInt> char16_t* digitsBefore(char16_t* p, TUInt magnitude)
{
    while (magnitude >= 100) {
        const auto pair = static_cast<unsigned>(magnitude % 100);
        magnitude /= 100;
        p -= 2;
        std::memcpy(p, DigitPairs.text + 2 * pair, 2 * sizeof(char16_t));
    }
    if (magnitude >= 10) {
        p -= 2;
        std::memcpy(p, DigitPairs.text + 2 * magnitude, 2 * sizeof(char16_t));
    } else {
        *--p = char16_t(u'0' + magnitude);
    }
    return p;
}

// The number of decimal digits of a value below 10^9, by its highest bit:
// the values of one bit width have d or d + 1 digits, d + 1 from 10^d on,
// which the width's entry adds as a carry into the high half.
struct TDigitCounts
{
    quint64 byWidth[32];
    constexpr TDigitCounts() : byWidth()
    {
        for (int bit = 0; bit < 32; ++bit) {
            quint64 power = 10;
            int digits = 1;
            for (; power <= (quint64(1) << bit); power *= 10) ++digits;
            byWidth[bit] = power <= (quint64(1) << 32) ? (quint64(digits) << 32) + ((quint64(1) << 32) - power)
                                                        : quint64(digits) << 32;
        }
    }
};
constexpr TDigitCounts DigitCounts;

inline int digitCount(quint32 value)
{
    return static_cast<int>((value + DigitCounts.byWidth[31 - __builtin_clz(value | 1)]) >> 32);
}

} // namespace

QStringView IntText(qint64 value, char16_t (&room)[24])
{
    char16_t* const end = room + 24;
    char16_t* p = end;
    // Through the unsigned magnitude, so that the lowest value has its digits too.
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    // Up to eight digits (nearly every amount): two or four pairs, each from
    // its own division rather than one after another, written whole; the
    // digits counted decide where the text starts (the zeros before it are
    // room).
    if (magnitude < 100000000) [[likely]] {
        const auto small = static_cast<quint32>(magnitude);
        if (small < 10000) {
            std::memcpy(p - 4, DigitPairs.text + 2 * (small / 100), 2 * sizeof(char16_t));
            std::memcpy(p - 2, DigitPairs.text + 2 * (small % 100), 2 * sizeof(char16_t));
        } else {
            const quint32 high = small / 10000, low = small % 10000;
            std::memcpy(p - 8, DigitPairs.text + 2 * (high / 100), 2 * sizeof(char16_t));
            std::memcpy(p - 6, DigitPairs.text + 2 * (high % 100), 2 * sizeof(char16_t));
            std::memcpy(p - 4, DigitPairs.text + 2 * (low / 100), 2 * sizeof(char16_t));
            std::memcpy(p - 2, DigitPairs.text + 2 * (low % 100), 2 * sizeof(char16_t));
        }
        p -= digitCount(small);
        if (value < 0) *--p = u'-';
        return QStringView(p, end - p);
    }
    // Amounts mostly fit 32 bits, whose divisions are the cheaper: a wider
    // one loses its low eight digits in 64 bits first.
    if (magnitude > 0xFFFFFFFFu) [[unlikely]] {
        constexpr quint64 eight = 100000000;
        quint32 low = static_cast<quint32>(magnitude % eight);
        magnitude /= eight;
        for (int k = 0; k < 4; ++k, low /= 100) {
            p -= 2;
            std::memcpy(p, DigitPairs.text + 2 * (low % 100), 2 * sizeof(char16_t));
        }
        p = magnitude > 0xFFFFFFFFu ? digitsBefore(p, magnitude) : digitsBefore(p, static_cast<quint32>(magnitude));
    } else
        p = digitsBefore(p, static_cast<quint32>(magnitude));
    if (value < 0) *--p = u'-';
    return QStringView(p, end - p);
}

QString QuotesToApostrophes(const QString& value)
{
    QString out = value;
    out.replace(QLatin1Char('"'), QLatin1Char('\''));
    return out;
}

QString DateText(TDateTime value)
{
    int year = 0, month = 0, day = 0;
    platform::DecodeDate(value, year, month, day);
    return QString::number(year) + QString::number(month).rightJustified(2, QLatin1Char('0')) +
           QString::number(day).rightJustified(2, QLatin1Char('0'));
}

QString ExportTextValue(const QString& value)
{
    return QuotesToApostrophes(TrimExportText(value));
}

QStringView ExportTextView(const QString& value, QString& room)
{
    // Trimmed as TrimExportText does; the text is taken as it stands unless
    // a control character inside or a quote has to be replaced.
    qsizetype begin = 0;
    qsizetype end = value.size();
    const QChar* p = value.constData();
    while (begin < end && p[begin].unicode() <= 0x20) ++begin;
    while (end > begin && p[end - 1].unicode() <= 0x20) --end;
    for (qsizetype i = begin; i < end; ++i)
        if (p[i].unicode() < 0x20 || p[i] == QLatin1Char('"')) {
            room = ExportTextValue(value);
            return room;
        }
    return QStringView(p + begin, end - begin);
}

QString DatePart(const QString& dateText, TDatePart part)
{
    return part == TDatePart::Whole ? dateText : DatePart(QStringView(dateText), part).toString();
}

namespace
{

// The characters begin to end of room, a text decoded from a record (it holds
// no control character: they read as blanks), trimmed of blanks.
QStringView trimmedIn(const char16_t* room, qsizetype begin, qsizetype end)
{
    while (begin < end && room[begin] <= 0x20) ++begin;
    while (end > begin && room[end - 1] <= 0x20) --end;
    return QStringView(room + begin, end - begin);
}

// The same with its quotes turned in room, as the text setter stores it.
QStringView setterValueIn(char16_t* room, qsizetype begin, qsizetype end)
{
    const QStringView text = trimmedIn(room, begin, end);
    char16_t* const first = room + (text.utf16() - room);
    for (char16_t* c = first; c != first + text.size(); ++c)
        if (*c == u'"') *c = u'\'';
    return text;
}

// The text of a record's slot with its quotes turned, as
// QuotesToApostrophes(r.Text(offset, slotWidth)) gives it, in room.
QStringView quotesToApostrophesIn(const TExportRecord& r, int offset, int slotWidth, TExportRecord::TTextRoom& room)
{
    const qsizetype size = r.TextView(offset, slotWidth, room).size();
    for (qsizetype k = 0; k < size; ++k)
        if (room[k] == u'"') room[k] = u'\'';
    return QStringView(room, size);
}

} // namespace

QStringView ExportTextView(const TExportRecord& r, int offset, int slotWidth, TExportRecord::TTextRoom& room)
{
    return setterValueIn(room, 0, r.TextView(offset, slotWidth, room).size());
}

QStringView ExportTrimmedView(const TExportRecord& r, int offset, int slotWidth, TExportRecord::TTextRoom& room)
{
    return trimmedIn(room, 0, r.TextView(offset, slotWidth, room).size());
}

void SetSlotDate(TFieldList& list, QStringView code, const TExportRecord& r, int offset, TDatePart part, bool force)
{
    // A slot of no characters (the usual empty date) has nothing to decode.
    if (r.Byte(offset) == 0 && !force) return;
    TExportRecord::TTextRoom room;
    const QStringView date = ExportDateView(r, offset, part, room);
    // An empty part (a slot shorter than it) may be a view of no room at all.
    const qsizetype begin = date.isEmpty() ? 0 : date.utf16() - room;
    const QStringView text = setterValueIn(room, begin, begin + date.size());
    if (!text.isEmpty() || force) list.SetValues(code, text);
}

QString CodeOf(char sheet, int page, char group, int row, char column)
{
    return FieldCode(QLatin1Char(sheet), page, QLatin1Char(group), row, QLatin1Char(column));
}

void SetInts(const TExportRecord& r, TFieldList& list, int page, std::initializer_list<TIntField> fields)
{
    for (const TIntField& f : fields)
        SetInt(list, CodeText(f.sheet, page, f.group, f.row, f.column), r.Int32(f.offset));
}

bool PeriodOfMonthText(const QString& monthText, TDateTime& from, TDateTime& to)
{
    bool isNumber = false;
    const int month = monthText.toInt(&isNumber);
    if (!isNumber || month < 1 || month > 12) return false;
    from = platform::EncodeDate(2006, month, 1);
    to = platform::IncMonth(from, 1) - 1;
    return true;
}

void WriteCompanyHeader(const TExportRecord& company, TFieldList& list)
{
    SetText(list, QStringLiteral("0A0001C002A"), company.Text(130, 21));
    SetText(list, QStringLiteral("0A0001C007A"), company.Text(0, 31));
    WriteCompanySeat(company, list);
}

TSummaryProgressScope::TSummaryProgressScope()
    : TReturnProgressScope(QStringLiteral("Összesítő adatok generálása...\r\n(Ez akár percekig is eltarthat. "
                                          "Kérjük, várjon türelemmel!)"),
                           QStringLiteral("Művelet"), 0)
{
}

void WriteMonthPeriod(const TExportRecord& aRecord, TFieldList& list)
{
    TDateTime from = 0, to = 0;
    if (PeriodOfMonthText(TrimExportText(aRecord.Text(0, 3)), from, to)) {
        SetDate(list, QStringLiteral("0A0001C028A"), from);
        SetDate(list, QStringLiteral("0A0001C029A"), to);
    }
}

bool ReadEvallTaxId(const QString& folder, QString& taxId, TConvertWarnings* warnings)
{
    const QString evall = FindExportFile(folder, QStringLiteral("evall06.dat"));
    if (evall.isEmpty()) return false;
    QFile file(evall);
    if (!file.open(QIODevice::ReadOnly)) {
        if (warnings)
            warnings->Add(
                QStringLiteral("evall06.dat cannot be read and is left out: %1").arg(file.errorString()));
        return false;
    }
    taxId = library::trimBlanks(platform::Decode(file.readAll(), platform::CodePage::Windows1250));
    return true;
}

void WriteEvallTaxId(const QString& folder, TFieldList& list, TConvertWarnings* warnings)
{
    QString taxId;
    if (ReadEvallTaxId(folder, taxId, warnings)) list.SetValues(QStringLiteral("0A0001C004A"), taxId);
}

void SetMainSheet(TDokumentumok& docs, const TFieldList& list)
{
    TStringList sheet;
    list.AssignTo(sheet);
    if (TStringList* main = docs.Main()->Items(0))
        *main = sheet;
    else
        docs.Main()->Add(sheet);
}

void WritePersonIdentity(const TExportRecord& company, const TExportRecord& person, TFieldList& list)
{
    SetSlotText(list, u"0A0001C001A", company, 130, 21);
    SetSlotText(list, u"0A0001C003A", company, 0, 31);
    SetSlotText(list, u"0A0001C011A", person, 7, 31);
    SetSlotText(list, u"0A0001C004A", person, 38, 12);
    // Of the letters of the tables only "f" and "F" are "F" in capitals.
    const QChar sex = person.Char(50).front();
    SetInt(list, u"0A0001C005A", sex == QLatin1Char('F') || sex == QLatin1Char('f') ? 1 : 2);
    SetSlotText(list, u"0A0001C006A", person, 51, 4);
    SetSlotText(list, u"0A0001C012A", person, 55, 41);
    SetSlotText(list, u"0A0001C013A", person, 96, 41);
    SetSlotText(list, u"0A0001C014A", person, 137, 31);
    SetSlotText(list, u"0A0001C015A", person, 168, 9);
}

void FillDetailPages(const QByteArray& personKey, TFieldList& list, std::initializer_list<TDetailPages> files)
{
    for (const TDetailPages& f : files) {
        int page = 0;
        for (const TExportRecord& detail : f.Records->Of(personKey))
            f.Fill(detail, ++page, list);
    }
}

TKonvert::~TKonvert() = default;

TExportRecord TKonvert::ReadCompanyRecord(const QString& folder, int size, const QString& fileName)
{
    TExportFile companyFile(fileName, size);
    companyFile.Open(folder, TExportFile::Optional, warnings(), true);
    TExportRecord first;
    if (companyFile.ReadFirst(first)) return first;
    return TExportRecord(QByteArray(size, '\0'));
}

TExportRecord TKonvert::ReadARecord(const QString& folder, const QString& fileName, int size, TDateTime& from,
                                    TDateTime& to)
{
    TExportFile aFile(fileName, size);
    aFile.Open(folder, TExportFile::Required, warnings(), true);
    TExportRecord a;
    if (!aFile.ReadFirst(a))
        throw EExportFileError(QStringLiteral("%1: record 1 cannot be read").arg(fileName));
    const QString monthText = TrimExportText(a.Text(0, 3));
    if (!PeriodOfMonthText(monthText, from, to))
        warn(QStringLiteral("%1: the month \"%2\" is not 1 to 12; the period stays 1980-01-01")
                 .arg(fileName, monthText));
    return a;
}

void TKonvert::SetReturnHeader(TDokumentumok& docs, int kind, const TExportRecord& company, TDateTime periodFrom,
                               TDateTime periodTo, int taxNumberSlot)
{
    docs.SetKind(static_cast<TReturnKind>(kind));
    docs.SetCompanyName(TrimExportText(QuotesToApostrophes(company.Text(0, 31))));
    docs.SetTaxNumber(QuotesToApostrophes(company.Text(130, taxNumberSlot)));
    docs.SetPeriodFrom(periodFrom);
    docs.SetPeriodTo(periodTo);
    docs.SetMonth(platform::MonthOf(periodFrom));
    TDokumentum* main = docs.Main();
    main->SetKind(static_cast<TReturnKind>(kind));
    main->SetName(docs.CompanyName());
    main->SetTaxId(docs.TaxNumber());
    main->SetPeriodFrom(periodFrom);
    main->SetPeriodTo(periodTo);
}

int TKonvert::WalkPersons(TExportFile& persons, TDokumentumok& docs, int kind, TDateTime periodFrom,
                          TDateTime periodTo,
                          const std::function<void(const TExportRecord& person, TFieldList& list)>& fill,
                          const TPersonIndexLayout& layout, const QString& caption)
{
    const int total = persons.Count();
    int made = 0;
    int unreadable = 0;
    {
        TReturnProgressScope progress(
            QString(), caption.isEmpty() ? QStringLiteral("Személyek adatainak feldolgozása...") : caption, total);
        TFieldList list;
        // The documents' lines live together: their text goes into shared
        // blocks (256 kB) one after another, an allocation for tens of persons.
        TSheetLinesBuilder compact(131072);
        TExportRecord person;
        TExportRecord::TTextRoom room;
        for (int index = 0; index < total; ++index) {
            if (index > 0) progress.Step();
            ReturnProgress().SetMessage(progressText(index, total - 1));
            list.Clear();
            // An unreadable person record makes no document: its data would
            // be whatever the failed read left behind.
            if (!persons.Read(index, person)) {
                ++unreadable;
                continue;
            }
            fill(person, list);
            // The document keeps its lines in one block of text: a return of
            // many persons costs its text, not an allocation per field.
            // The lines go there finished and already sorted.
            list.AddSortedTo(compact);
            std::unique_ptr<TStringList> lines = compact.Take();
            auto document = std::make_unique<TDokumentum>();
            document->AddOwned(std::move(lines));
            // The name and tax id go into the same block, after the lines.
            document->SetName(compact.Text(quotesToApostrophesIn(person, layout.NameOffset, layout.NameSlot, room)));
            document->SetTaxId(compact.Text(quotesToApostrophesIn(person, layout.TaxIdOffset, layout.TaxIdSlot, room)));
            document->SetPeriodFrom(periodFrom);
            document->SetPeriodTo(periodTo);
            document->SetKind(static_cast<TReturnKind>(kind));
            docs.AddOwned(std::move(document));
            ++made;
        }
    }
    if (unreadable > 0)
        warn(QStringLiteral("%1: %2 person records could not be read; no document was made for them")
                 .arg(persons.FileName())
                 .arg(unreadable));
    return made;
}

} // namespace returns
