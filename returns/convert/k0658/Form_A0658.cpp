/*
 * Turns a two-file, fixed-width payroll export into person documents and holds the routines that
 * tidy such a person's sheet. Konvert opens both files and hands WalkPersons a callback; the
 * callback fills a working list through FillHeader and FillSheetF, cleans it, rewrites the sheet F
 * headers and stores the page count last. The tidying logic is written once, as templates over a
 * field access type, so the working list and a string sheet follow the same rules. Those templates
 * match fields by a key that leaves the page number out, so one rule covers every page.
 */
#include "returns/convert/k0658/Form_A0658.h"

#include "platform/DateTime.h"
#include "returns/convert/SheetTools.h"

#include <algorithm>
#include <type_traits>

namespace returns
{

namespace
{

const QString PersonFile = QStringLiteral("K_szem58.dat");
const QString FFile = QStringLiteral("K0658_4.dat");

// A code's characters 1-2 and 8-13, whatever its length.
QString codeKey(const QString& name)
{
    // Characters 3-7, the four-digit page and the letter behind it, drop out: "0C0001C0019CA"
    // gives "0C" + "0019CA". A shorter code simply yields a shorter tail, so "0A0001C006A" gives
    // "0A006A".
    return name.left(2) + name.mid(7, 6);
}

} // namespace

// m_periodTo copies m_periodFrom, which works only while the header declares m_periodFrom first:
// members are initialised in declaration order, not in the order written here.
TA0658_Konvert::TA0658_Konvert(TConvertWarnings* warnings)
    : TKonvert(warnings), m_periodFrom(platform::EncodeDate(1980, 1, 1)), m_periodTo(m_periodFrom)
{
}

TA0658_Konvert::~TA0658_Konvert() = default;

void TA0658_Konvert::FillHeader(const TExportRecord& r, TFieldList& list)
{
    // The slots adjoin: 7 + 31 = 38, 38 + 12 = 50 and so on to 203 + 21 = 224, where the numbers
    // begin. The one gap is byte 68, read below as a single character. A changed width therefore
    // shifts every later offset.
    static const struct
    {
        int offset, slot;
        const char* field;
    } texts[] = {{7, 31, "0A0001C006A"},   {38, 12, "0A0001C001A"},  {50, 9, "0A0001C019A"},
                 {59, 9, "0A0001C020A"},   {69, 4, "0A0001C002A"},   {73, 5, "0A0001C008A"},
                 {78, 31, "0A0001C009A"},  {109, 31, "0A0001C010A"}, {140, 9, "0A0001C011A"},
                 {149, 11, "0A0001C012A"}, {160, 6, "0A0001C015A"},  {166, 6, "0A0001C016A"},
                 {172, 31, "0A0001C018A"}, {203, 21, "0A0001C017A"}};
    for (const auto& t : texts)
        SetText(list, QLatin1String(t.field), r.Text(t.offset, t.slot));
    SetText(list, QStringLiteral("0A0001C007A"), r.Char(68));
    SetIntRun(r, list, 224, 19, 'C', 1, 'C', 11, 'C'); // rows 11 to 29
}

void TA0658_Konvert::FillSheetF(const TExportRecord& r, int& page, TFieldList& list)
{
    const QString employment = r.Text(9, 3);
    int p = page;
    SetText(list, HeaderCode(QLatin1Char('F'), p, 6), employment);
    SetText(list, CodeOf('F', p, 'C', 91, 'B'), ExportDate(r, 12, TDatePart::MonthDay));
    SetText(list, CodeOf('F', p, 'C', 91, 'C'), ExportDate(r, 21, TDatePart::MonthDay));
    SetText(list, CodeOf('F', p, 'C', 95, 'A'), r.Text(250, 5));
    SetText(list, CodeOf('F', p, 'C', 95, 'B'), ExportDate(r, 255, TDatePart::MonthDay));
    SetText(list, CodeOf('F', p, 'C', 95, 'C'), ExportDate(r, 264, TDatePart::MonthDay));
    // Item 1 shares the record's first page; each later item that holds
    // anything opens the next page, as on the 06081K sheets.
    for (int i = 1; i <= 5; ++i) {
        // An activity item takes 23 bytes (code 5, two dates of 9) and a suspension item 21 (code
        // 3, two dates of 9). Item 5's activity starts at 30 + 92 = 122 and ends at 145, where the
        // suspensions begin; those end at 250, where the row 95 fields start.
        const int activity = 30 + 23 * (i - 1);
        const int suspension = 145 + 21 * (i - 1);
        const QString activityCode = TrimExportText(r.Text(activity, 5));
        const QString suspensionCode = TrimExportText(r.Text(suspension, 3));
        // An empty item uses no page number: with items 1 and 3 filled, they land on pages p and p
        // + 1. An empty first item still leaves page p to the fields written above, so item 2 goes
        // to p + 1.
        if (activityCode.isEmpty() && suspensionCode.isEmpty()) continue;
        // Each opened page needs its own employment type, because SetPageHeaders keeps field 006
        // but does not supply it.
        if (i > 1) SetText(list, HeaderCode(QLatin1Char('F'), ++p, 6), employment);
        if (!activityCode.isEmpty()) {
            SetText(list, CodeOf('F', p, 'C', 92, 'A'), activityCode);
            SetText(list, CodeOf('F', p, 'C', 92, 'B'), ExportDate(r, activity + 5, TDatePart::MonthDay));
            SetText(list, CodeOf('F', p, 'C', 92, 'C'), ExportDate(r, activity + 14, TDatePart::MonthDay));
        }
        if (!suspensionCode.isEmpty()) {
            SetText(list, CodeOf('F', p, 'C', 93, 'A'), suspensionCode);
            SetText(list, CodeOf('F', p, 'C', 93, 'B'), ExportDate(r, suspension + 3, TDatePart::MonthDay));
            SetText(list, CodeOf('F', p, 'C', 93, 'C'), ExportDate(r, suspension + 12, TDatePart::MonthDay));
        }
    }
    page = p;
}

int TA0658_Konvert::Konvert(const QString& folder, TDokumentumok& docs)
{
    // Checked before docs is touched, so a result of -1 leaves the document set as it was.
    if (!ExportFileExists(folder, PersonFile) || !ExportFileExists(folder, FFile)) return -1;

    TExportFile persons(PersonFile, PersonRecordSize);
    persons.Open(folder, TExportFile::Required, warnings());
    TExportFile fFile(FFile, FRecordSize);
    fFile.Open(folder, TExportFile::Required, warnings());

    // No company: the return's name and tax number stay empty.
    SetReturnHeader(docs, 3, TExportRecord(), m_periodFrom, m_periodTo);

    // The sheet-F records are not keyed: the first person takes them all.
    bool fTaken = false;
    return WalkPersons(
        persons, docs, 3, m_periodFrom, m_periodTo,
        [&](const TExportRecord& person, TFieldList& list) {
            FillHeader(person, list);
            int pageCount = 1;
            if (!fTaken) {
                fTaken = true;
                int page = 1;
                TExportRecord r;
                for (int i = 0; i < fFile.Count(); ++i) {
                    if (!fFile.Read(i, r)) continue; // named in a warning by the read
                    FillSheetF(r, page, list);
                    // page is stepped past the last used page after each record, so the count is
                    // taken before that. A first record with two filled items ends on page 2, the
                    // next starts on page 3, and pageCount becomes 3 if it needs no more.
                    pageCount = std::max(pageCount, page);
                    ++page;
                }
            }
            // The person is finished on the working list: its lines go into
            // the document once, sorted.
            Form_A0658::CleanUpPersonSheet(list);
            // SetPageHeaders also writes "@11VISSZA", from sheet E's pages, so the sheet F page
            // count has to be set after it.
            Form_A0658::SetPageHeaders(list);
            SetInt(list, QStringLiteral("@11VISSZA"), pageCount);
        },
        TPersonIndexLayout(), QStringLiteral("Az egyéni vállalkozó adatainak feldolgozása..."));
}

namespace Form_A0658
{

namespace
{

// Is a code's key (its characters 1-2 and 8-13, whatever its length) key?
bool hasCodeKey(QStringView name, QLatin1String key)
{
    // Compares in place, without building the string codeKey would make. The length test comes
    // first, so the key is cut within its bounds: "0F0001B001A" splits into "0F" and "001A" and
    // matches "0F001A".
    const QStringView head = name.left(2);
    const QStringView tail = name.mid(7, 6);
    return head.size() + tail.size() == key.size() && head == key.left(head.size()) &&
           tail == key.mid(head.size());
}

// The zero values of the unit's listed code go.
template <class TFields> void cleanUp(TFields& fields)
{
    fields.RemoveIf([](QStringView name, QStringView value) {
        // Only a value that is exactly "0" once trimmed is removed; an empty value or "0,0" stays.
        return hasCodeKey(name, QLatin1String("0B00000A")) && value.trimmed() == u"0";
    });
}

// The page headers of sheet F over the person's fields, a sheet sorted or the
// working list: answers the page "@11VISSZA" takes.
template <class TFields> int setPageHeaders(TFields& fields)
{
    // The identity fields of sheet F go; the employment type (006) stays.
    static const QStringList headerParts = {"002A", "003A", "004A", "005A", "007A"};
    // Old headers go before the pages are noted below, so a page on which nothing but these
    // identity fields stood is not opened again.
    fields.RemoveIf([](QStringView name, QStringView) {
        return name.size() > 1 && name[1] == QLatin1Char('F') && headerParts.contains(name.mid(7, 6));
    });
    // Name, tax identifier, "0A0001C004A", tax number and "0A0001C005A" as
    // fields 002, 003, 004, 005 and 007.
    static const struct
    {
        QString from;
        int field;
    } identity[] = {{QStringLiteral("0A0001C006A"), 2},
                    {QStringLiteral("0A0001C001A"), 3},
                    {QStringLiteral("0A0001C004A"), 4},
                    {QStringLiteral("0A0001C003A"), 5},
                    {QStringLiteral("0A0001C005A"), 7}};
    QString values[5];
    for (int k = 0; k < 5; ++k)
        values[k] = fields.Value(identity[k].from);

    TPageOpenings openings;
    int max = 0;
    // Pages are only noted during this walk and written afterwards, so the fields do not change
    // while they are being iterated. The sheet E test stands before the sheet F filter, which
    // would otherwise drop those lines: "0E0003B008A" raises max to 3.
    fields.ForEach([&](QStringView name, QStringView) {
        if (name.size() < 2) return;
        if (hasCodeKey(name, QLatin1String("0E008A"))) max = std::max(max, ValueToInt(name.mid(2, 4)));
        if (hasCodeKey(name, QLatin1String("0F001A")) || UpperOf(name[1]) != u'F') return;
        openings.Note(0, name.mid(2, 4));
    });
    openings.ForEachOpened(std::is_same_v<TFields, TWorkingFields>, [&](int, QStringView instance) {
        // arg() binds to the last literal alone, so the page digits are never taken for a place
        // marker: instance "0002" and field 5 give "0F0002B005A".
        for (int k = 0; k < 5; ++k)
            fields.SetValue(QStringLiteral("0F") + instance.toString() +
                                QStringLiteral("B00%1A").arg(identity[k].field),
                            values[k]);
    });
    // With no matching sheet E line the answer is still one page.
    return max > 0 ? max : 1;
}

} // namespace

void CleanUpPersonSheet(TStringList& sheet)
{
    SortSheet(sheet);
    {
        // The access object lives in its own block so that it is gone before the sheet is sorted
        // again.
        TSheetFields fields(sheet, QString());
        cleanUp(fields);
    }
    SortSheet(sheet);
}

void CleanUpPersonSheet(TFieldList& list)
{
    TWorkingFields fields(list);
    cleanUp(fields);
}

void SetPageHeaders(TStringList& sheet)
{
    SortSheet(sheet);
    int page = 1;
    {
        TSheetFields fields(sheet, QString());
        page = setPageHeaders(fields);
    }
    SortSheet(sheet);
    sheet.SetValues(QStringLiteral("@11VISSZA"), QString::number(page));
}

void SetPageHeaders(TFieldList& list)
{
    TWorkingFields fields(list);
    // The headers are rewritten while the argument is evaluated, so "@11VISSZA" is written after
    // them.
    SetInt(list, QStringLiteral("@11VISSZA"), setPageHeaders(fields));
}

int ComputeTotalFieldOf(const std::function<QString(const QString&)>& value, const QString& code)
{
    // The key ignores the page, so a total's code on any page is answered from the components on
    // page 1. Upper-casing lets a lower-case code match too.
    const QString key = codeKey(code).toUpper();
    auto sum = [&value](char sheetLetter, std::initializer_list<int> rows) {
        // Added up in 64 bits so that no partial sum overflows an int; rows 20 and 21 holding 1500
        // and 250 give 1750.
        qint64 total = 0;
        for (int row : rows)
            total += ValueToInt(value(FieldCode(QLatin1Char(sheetLetter), 1, QLatin1Char('C'), row, QLatin1Char('C'))));
        return static_cast<int>(total);
    };
    if (key == QLatin1String("0C0019CA")) return sum('C', {20, 21});
    if (key == QLatin1String("0D0040CA")) return sum('D', {36, 37, 38, 39});
    return 0;
}

int ComputeTotalField(const TStringList& sheet, const QString& code)
{
    return ComputeTotalFieldOf([&sheet](const QString& c) { return sheet.Values(c); }, code);
}

} // namespace Form_A0658

} // namespace returns
