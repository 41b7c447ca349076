#pragma once

#include "returns/LocalTypes.h"
#include "returns/ReturnProgress.h"
#include "returns/convert/ConvertWarnings.h"
#include "returns/convert/ExportRecord.h"
#include "returns/convert/FieldList.h"

#include <QString>
#include <QStringView>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <type_traits>

namespace returns
{
class TExportFile;
}

// What every converter shares: the value setters, the field-code helpers of
// the person sheets and the base of the converter classes.
namespace returns
{

// ---- Field codes -------------------------------------------------------------

// The page instance of a field code: the last four digits of page + 10000.
QString PageInstanceText(int page);
// "0" + sheet + page instance + group + row (four digits) + column + "A".
QString FieldCode(QChar sheet, int page, QChar group, int row, QChar column);
// Header field n of a sheet page: "0" + sheet + page instance + "B" + n (three
// digits) + "A".
QString HeaderCode(QChar sheet, int page, int n);
// A field code written into a small buffer of its own, for the fillers that
// make a few hundred codes per person: no string is made or looked up. The
// characters are those of FieldCode (HeaderCode with Header).
class TCodeText
{
public:
    TCodeText(QChar sheet, int page, QChar group, int row, QChar column)
    {
        if (page < 0 || page > 9999 || row < 0 || row > 9999) [[unlikely]] {
            assign(FieldCode(sheet, page, group, row, column));
            return;
        }
        // "0", sheet, page instance, group, row, column, "A": 13 characters.
        const quint64 pageDigits = fourDigits(page);
        const quint64 rowDigits = fourDigits(row);
        putGroups(chars4(u'0', sheet.unicode(), 0, 0) | pageDigits << 32,
                  pageDigits >> 32 | quint64(group.unicode()) << 32 | rowDigits << 48,
                  rowDigits >> 16 | quint64(column.unicode()) << 48);
        m_text[12] = u'A';
        m_size = 13;
    }
    static TCodeText Header(QChar sheet, int page, int n)
    {
        TCodeText code;
        if (page < 0 || page > 9999 || n < 0 || n > 999) [[unlikely]] {
            code.assign(HeaderCode(sheet, page, n));
            return code;
        }
        // "0", sheet, page instance, "B", n in three digits, "A": 11 characters.
        const quint64 pageDigits = fourDigits(page);
        const quint64 nDigits = fourDigits(n); // "0" and the three
        code.putGroups(chars4(u'0', sheet.unicode(), 0, 0) | pageDigits << 32,
                       pageDigits >> 32 | quint64(u'B') << 32 | (nDigits >> 16) << 48,
                       nDigits >> 32 | quint64(u'A') << 32);
        code.m_size = 11;
        return code;
    }

    QStringView View() const { return QStringView(m_text, m_size); }
    operator QStringView() const { return View(); }
    QString ToString() const { return View().toString(); }

private:
    TCodeText() = default;
    void assign(const QString& code);
    // The list a code goes to reads it back at once, four characters at a
    // time: it is written so too, groups of four characters made in a
    // register and each stored whole (a read of a group written a character
    // at a time would wait for the characters to land). Inline, with the
    // digits reckoned rather than looked up: the fillers make a code per
    // field, mostly of constant letters.
    static constexpr quint64 chars4(char16_t a, char16_t b, char16_t c, char16_t d)
    {
        return quint64(a) | quint64(b) << 16 | quint64(c) << 32 | quint64(d) << 48;
    }
    // The four digits of value (0 to 9999) as a group of four characters:
    // the hundreds and the rest in a half each, then the tens and the ones
    // of both halves at once (n * 103 >> 10 is n / 10 for n < 100).
    static constexpr quint64 reckonFourDigits(int value)
    {
        const auto v = static_cast<quint64>(value);
        const quint64 halves = v / 100 | (v % 100) << 32;
        const quint64 tens = (halves * 103 >> 10) & 0x0000000F0000000Full;
        return (tens | (halves - tens * 10) << 16) + 0x0030003000300030ull;
    }
    // Page instances and most rows are small: their groups are looked up,
    // made once; larger values are reckoned.
    static constexpr int TabledDigits = 1024;
    struct TFourDigitGroups
    {
        quint64 group[TabledDigits];
        constexpr TFourDigitGroups() : group()
        {
            for (int k = 0; k < TabledDigits; ++k) group[k] = reckonFourDigits(k);
        }
    };
    static const TFourDigitGroups FourDigitGroups;
    static quint64 fourDigits(int value)
    {
        return static_cast<unsigned>(value) < unsigned(TabledDigits) ? FourDigitGroups.group[value]
                                                                     : reckonFourDigits(value);
    }
    void putGroups(quint64 a, quint64 b, quint64 c)
    {
        std::memcpy(m_text, &a, sizeof a);
        std::memcpy(m_text + 4, &b, sizeof b);
        std::memcpy(m_text + 8, &c, sizeof c);
    }

    char16_t m_text[24];
    int m_size = 0;
};
inline constexpr TCodeText::TFourDigitGroups TCodeText::FourDigitGroups{};
// TCodeText with the letters given as characters.
inline TCodeText CodeText(char sheet, int page, char group, int row, char column)
{
    return TCodeText(QLatin1Char(sheet), page, QLatin1Char(group), row, QLatin1Char(column));
}

// Characters 1-2 and 8-13 of a field code: the code without its page
// instance and group ("0E0001D0162AA" gives "0E0162AA"); empty for a code that
// is not a full field code.
QString RowKey(const QString& code);
// Is code a full field code ("0", sheet, four digits, group, four digits,
// column, "A")?
bool IsFieldCode(QStringView code);
// Characters 3-6 of a code: its page instance text.
inline QString PageInstanceOf(const QString& code)
{
    return code.mid(2, 4);
}

// ---- Values ------------------------------------------------------------------

// Every double quote as an apostrophe.
QString QuotesToApostrophes(const QString& value);
// The year, then the month and the day with two digits each.
QString DateText(TDateTime value);
// The value the text setter stores: trimmed (blanks and control characters),
// quotes as apostrophes. The text is already decoded from the export.
QString ExportTextValue(const QString& value);

// ExportTextValue of value as a view: of value itself when trimming is all
// it needs, else of room, which takes the changed text.
QStringView ExportTextView(const QString& value, QString& room);

// ExportTextValue of a record's text slot (TExportRecord::Text) as a view of
// room: the text is decoded, trimmed and its quotes turned there, no string
// is made.
QStringView ExportTextView(const TExportRecord& r, int offset, int slotWidth, TExportRecord::TTextRoom& room);
// TrimExportText of a record's text slot as a view of room: trimmed only, its
// quotes left as they stand.
QStringView ExportTrimmedView(const TExportRecord& r, int offset, int slotWidth, TExportRecord::TTextRoom& room);

// The date that SetDate leaves out unless forced.
extern const TDateTime NoDate; // 1900-01-01

// The three setters. A blank text, a zero amount and the no-date are written
// only when forced; forcing an empty text removes the line. The working field
// list takes the code and the text as views.
inline void SetText(TFieldList& list, QStringView code, const QString& value, bool force = false)
{
    QString room;
    const QStringView text = ExportTextView(value, room);
    if (!text.isEmpty() || force) list.SetValues(code, text);
}
// SetText of a record's text slot, with no string made for the value.
inline void SetSlotText(TFieldList& list, QStringView code, const TExportRecord& r, int offset, int slotWidth,
                        bool force = false)
{
    TExportRecord::TTextRoom room;
    const QStringView text = ExportTextView(r, offset, slotWidth, room);
    if (!text.isEmpty() || force) list.SetValues(code, text);
}
template <class TList>
void SetText(TList& list, const QString& code, const QString& value, bool force = false)
{
    if constexpr (std::is_same_v<TList, TFieldList>) {
        SetText(list, QStringView(code), value, force);
    } else {
        const QString text = ExportTextValue(value);
        if (!text.isEmpty() || force) list.SetValues(code, text);
    }
}

// The decimal text of value (as QString::number writes it) at the end of
// room, which it must outlive.
QStringView IntText(qint64 value, char16_t (&room)[24]);

// The working field list takes the code and the digits as views.
inline void SetInt(TFieldList& list, QStringView code, qint64 value, bool force = false)
{
    if (value == 0 && !force) return;
    char16_t room[24];
    list.SetValues(code, IntText(value, room));
}
template <class TList>
void SetInt(TList& list, const QString& code, qint64 value, bool force = false)
{
    if constexpr (std::is_same_v<TList, TFieldList>) {
        SetInt(list, QStringView(code), value, force);
    } else if (value != 0 || force) {
        list.SetValues(code, QString::number(value));
    }
}

template <class TList>
void SetDate(TList& list, const QString& code, TDateTime value, bool force = false)
{
    if (value != NoDate || force) list.SetValues(code, DateText(value));
}

// Parts of a "yyyymmdd" date text as the sheets take them.
enum class TDatePart
{
    Whole,
    MonthDay, // characters 5 to 8
    Day,      // characters 7 and 8
};
QString DatePart(const QString& dateText, TDatePart part);
// Taken for every date slot of a record: inline.
inline QStringView DatePart(QStringView dateText, TDatePart part)
{
    switch (part) {
    case TDatePart::Day:
        return dateText.mid(6, 2);
    case TDatePart::MonthDay:
        return dateText.mid(4, 4);
    case TDatePart::Whole:
        break;
    }
    return dateText;
}
// The date text of a record's 9-byte date slot at offset, as the sheet takes
// it, as a view of room.
inline QStringView ExportDateView(const TExportRecord& r, int offset, TDatePart part,
                                  TExportRecord::TTextRoom& room)
{
    return DatePart(r.TextView(offset, 9, room), part);
}
// The same as a string.
inline QString ExportDate(const TExportRecord& r, int offset, TDatePart part = TDatePart::Whole)
{
    TExportRecord::TTextRoom room;
    return ExportDateView(r, offset, part, room).toString();
}
// SetText of ExportDate, with no string made for the value: the part of the
// date is trimmed and its quotes turned in room.
void SetSlotDate(TFieldList& list, QStringView code, const TExportRecord& r, int offset, TDatePart part,
                 bool force = false);

// count Int32 fields of a record from offset on, 4 bytes apart, into the rows
// firstRow upwards of one column (SetInt: zeros leave no line).
template <class TList>
void SetIntRun(const TExportRecord& r, TList& list, int offset, int count, QChar sheet, int page, QChar group,
               int firstRow, QChar column)
{
    for (int k = 0; k < count; ++k) {
        if constexpr (std::is_same_v<TList, TFieldList>)
            SetInt(list, TCodeText(sheet, page, group, firstRow + k, column), r.Int32(offset + 4 * k));
        else
            SetInt(list, FieldCode(sheet, page, group, firstRow + k, column), r.Int32(offset + 4 * k));
    }
}

// FieldCode with the letters given as characters.
QString CodeOf(char sheet, int page, char group, int row, char column);

// One Int32 field of a record and the field it feeds.
struct TIntField
{
    int offset;
    char sheet, group;
    int row;
    char column;
};
// Each field through SetInt on the page instance.
void SetInts(const TExportRecord& r, TFieldList& list, int page, std::initializer_list<TIntField> fields);

// ---- The main sheet ------------------------------------------------------------

// The company record's seat: text slots and the main-sheet fields they fill,
// as the seat (008 to 016) and again as the mailing address (017 to 025);
// building and staircase (013, 014, 022, 023) stay empty.
struct TCompanySeatField
{
    int Offset, Slot, Seat, Mailing;
};
inline constexpr TCompanySeatField CompanySeatFields[] = {{31, 5, 8, 17},    {36, 31, 9, 18},  {67, 31, 10, 19},
                                                          {98, 9, 11, 20},   {107, 11, 12, 21}, {118, 6, 15, 24},
                                                          {124, 6, 16, 25}};
// The company's seat from the payroll program's company record into the
// fields "0A0001" + group + "0nnA".
template <class TList>
void WriteCompanySeat(const TExportRecord& company, TList& list, QChar group = QLatin1Char('C'))
{
    const QString prefix = QStringLiteral("0A0001") + group + QLatin1Char('0');
    for (const TCompanySeatField& f : CompanySeatFields) {
        const QString value = company.Text(f.Offset, f.Slot);
        SetText(list, prefix + QString::number(f.Seat).rightJustified(2, QLatin1Char('0')) + QLatin1Char('A'), value);
        SetText(list, prefix + QString::number(f.Mailing).rightJustified(2, QLatin1Char('0')) + QLatin1Char('A'),
                value);
    }
}
// The main sheet's tax number (slot of 21 bytes at 130), name and seat from
// the company record ("06BerCeg.dat").
void WriteCompanyHeader(const TExportRecord& company, TFieldList& list);

// The period of an A record's month text: the month of 2006; false (and the
// dates untouched) for a text that is not a month 1 to 12.
bool PeriodOfMonthText(const QString& monthText, TDateTime& from, TDateTime& to);
// The period fields (028, 029) of an A record's month text; none for a text
// that is not a month 1 to 12.
void WriteMonthPeriod(const TExportRecord& aRecord, TFieldList& list);
// The taxpayer's tax identifier from "evall06.dat" as the payroll program
// wrote it (its whole text trimmed) into taxId; false, and taxId untouched,
// when the file is missing or cannot be read (the latter with a warning).
bool ReadEvallTaxId(const QString& folder, QString& taxId, TConvertWarnings* warnings);
// The same into "0A0001C004A".
void WriteEvallTaxId(const QString& folder, TFieldList& list, TConvertWarnings* warnings);
// The working list becomes the main sheet (list 0 of the main document).
void SetMainSheet(TDokumentumok& docs, const TFieldList& list);

// The report of the summary phase, which may take minutes.
class TSummaryProgressScope : public TReturnProgressScope
{
public:
    TSummaryProgressScope();
};

// ---- Person sheets ---------------------------------------------------------------

class TKeyedRecords;

// The identification of a person sheet from the company record and a person
// record of 177 bytes (the person index of "06082" and "06084"): the tax
// number, the company name, the name, tax identifier, sex (1 for "F", else 2),
// citizenship, birth name, mother's name, birth place and birth date.
void WritePersonIdentity(const TExportRecord& company, const TExportRecord& person, TFieldList& list);

// A detail file read whole and the filler of one of its records.
struct TDetailPages
{
    const TKeyedRecords* Records;
    void (*Fill)(const TExportRecord& r, int page, TFieldList& list);
};
// Each file's records of the person into page instances 1, 2, ... of its
// sheet.
void FillDetailPages(const QByteArray& personKey, TFieldList& list, std::initializer_list<TDetailPages> files);

// ---- Converters --------------------------------------------------------------

// What a person document takes from its record of the person index.
struct TPersonIndexLayout
{
    int NameOffset = 7, NameSlot = 31;
    int TaxIdOffset = 38, TaxIdSlot = 12;
};

// A converter lives for one conversion of one company folder into a return.
class TKonvert
{
public:
    explicit TKonvert(TConvertWarnings* warnings) : m_warnings(warnings) {}
    virtual ~TKonvert();
    TKonvert(const TKonvert&) = delete;
    TKonvert& operator=(const TKonvert&) = delete;

    // The number of person documents added to docs (0 is possible), or -1
    // when the files the form needs are missing. Raises EExportFileError when
    // a file the form needs exists but cannot be opened or read.
    virtual int Konvert(const QString& folder, TDokumentumok& docs) = 0;

protected:
    // The first record of the company file, or size zero bytes when the file
    // is missing or cannot be read.
    TExportRecord ReadCompanyRecord(const QString& folder, int size,
                                    const QString& fileName = QStringLiteral("06BerCeg.dat"));
    // The first record of the form's A file, which must be readable, and the
    // period of its month text; a text that is not a month 1 to 12 leaves
    // from and to as they are, with a warning.
    TExportRecord ReadARecord(const QString& folder, const QString& fileName, int size, TDateTime& from,
                              TDateTime& to);

    // The person loop of every converter: for each record of the person index,
    // with the progress window's bar and "N / M" text, the working list is
    // cleared and fill builds and finishes the person on it (totals, clean-up,
    // page headers); the list's lines then go into the person's document once,
    // in the sheet's sorted order. A person document (name
    // and tax identifier from the record, the period and the kind) then joins
    // the return. An unreadable person record makes no document and is
    // counted in one warning. Answers the number of documents made. caption:
    // the progress window's, when not the persons'.
    int WalkPersons(TExportFile& persons, TDokumentumok& docs, int kind, TDateTime periodFrom,
                    TDateTime periodTo,
                    const std::function<void(const TExportRecord& person, TFieldList& list)>& fill,
                    const TPersonIndexLayout& layout = TPersonIndexLayout(), const QString& caption = QString());

    // The return's kind, company, period and month, and the same on its main
    // document, from the company record ("06BerCeg.dat": the name in a 31-byte
    // slot at 0, the tax number in a slot of taxNumberSlot bytes at 130).
    static void SetReturnHeader(TDokumentumok& docs, int kind, const TExportRecord& company, TDateTime periodFrom,
                                TDateTime periodTo, int taxNumberSlot = 21);

    void warn(const QString& text)
    {
        if (m_warnings) m_warnings->Add(text);
    }
    TConvertWarnings* warnings() const { return m_warnings; }

private:
    TConvertWarnings* m_warnings;
};

} // namespace returns
