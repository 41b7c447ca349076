#pragma once

#include "returns/LocalTypes.h"
#include "returns/convert/ConvertWarnings.h"
#include "returns/convert/FieldList.h"

#include <QString>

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
// Characters 1-2 and 8-13 of a field code: the code without its page
// instance and group ("0E0001D0162AA" gives "0E0162AA"); empty for a code that
// is not a full field code.
QString RowKey(const QString& code);
// Is code a full field code ("0", sheet, four digits, group, four digits,
// column, "A")?
bool IsFieldCode(const QString& code);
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

// The date that SetDate leaves out unless forced.
extern const TDateTime NoDate; // 1900-01-01

// The three setters. A blank text, a zero amount and the no-date are written
// only when forced; forcing an empty text removes the line.
template <class TList>
void SetText(TList& list, const QString& code, const QString& value, bool force = false)
{
    const QString text = ExportTextValue(value);
    if (!text.isEmpty() || force) list.SetValues(code, text);
}

template <class TList>
void SetInt(TList& list, const QString& code, qint64 value, bool force = false)
{
    if (value != 0 || force) list.SetValues(code, QString::number(value));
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

// ---- Converters --------------------------------------------------------------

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
    void warn(const QString& text)
    {
        if (m_warnings) m_warnings->Add(text);
    }
    TConvertWarnings* warnings() const { return m_warnings; }

private:
    TConvertWarnings* m_warnings;
};

} // namespace returns
