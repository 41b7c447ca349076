/*
 * Converts payroll export files, or accounting files when the payroll set is incomplete, into the
 * documents of a return for 2006. On the payroll path Konvert reads the company and A records
 * first, because the headers need them, then walks the persons and fills their sheets from record
 * files matched by person key. The main sheet follows, since its header needs the number of
 * persons counted on the way. Accounting data is merged last, into documents that already hold the
 * payroll result.
 */
#include "returns/convert/k06084/Form_A06084.h"

#include "library/StringUtils.h"
#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "returns/ReturnProgress.h"
#include "returns/convert/SheetTools.h"

#include <QFile>

#include <algorithm>

namespace returns
{

namespace
{

const QString PersonFile = QStringLiteral("K_Szem84.dat");
const QString AFile = QStringLiteral("K06084_A.dat");
const QString BCDFile = QStringLiteral("K6084_3.dat");
const QString MonthsFile = QStringLiteral("K06084E.dat");

// The text of the A record that marks the return as the year's.
bool yearMarked(const TExportRecord& aRecord)
{
    // Text that is empty after trimming counts as no mark.
    return !TrimExportText(aRecord.Text(0, 219)).isEmpty();
}

// Rows that have cells only from September on.
bool fromSeptemberOnly(int row)
{
    // The numbers are sheet rows with the table's offset already added, not positions in the
    // monthly record: row 24 is position 21.
    switch (row) {
    case 15:
    case 24:
    case 25:
    case 27:
    case 28:
    case 30:
    case 31:
    case 33:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace Form_A06084
{

// Each entry holds a code prefix, the first and last position in the monthly record, and the
// offset from position to sheet row. The ranges join without gap or overlap over 1 to 54, which
// the lookups by position and the 54 rows read in Konvert rely on. Positions 18 to 30, for
// example, become rows 21 to 33.
const std::array<TMonthRowEntry, 4> MonthRowTable = {{
    {"0B0001C", 1, 17, 0},
    {"0C0001C", 18, 30, 3},
    {"0D0001C", 31, 43, 3},
    {"0E0001C", 44, 54, 3},
}};

// Position 18 in month 9 gives "0C0001C", "0021", "I" and "A", so 0C0001C0021IA. Month 13 gives
// the letter M and stands for the sum of the year. A position outside the table gives a null
// string.
QString MonthCellCode(int n, int month)
{
    for (const TMonthRowEntry& e : MonthRowTable)
        if (n >= e.From && n <= e.To)
            return QLatin1String(e.Prefix) +
                   QString::number(n + e.Offset).rightJustified(4, QLatin1Char('0')) +
                   QChar('A' + month - 1) + QLatin1Char('A');
    return QString();
}

void LoadYearlyData(const QString&, TDokumentumok&, bool) {}

} // namespace Form_A06084

// Both records start as zero bytes of full size, so they can be read at their fixed offsets before
// anything is loaded.
TA06084_Konvert::TA06084_Konvert(TConvertWarnings* warnings)
    : TKonvert(warnings), m_company(QByteArray(CompanyRecordSize, '\0')),
      m_aRecord(QByteArray(ARecordSize, '\0')), m_periodFrom(platform::EncodeDate(2006, 1, 1)),
      m_periodTo(platform::EncodeDate(2006, 12, 31))
{
}

TA06084_Konvert::~TA06084_Konvert() = default;

// Longer input is cut and shorter input padded with zero bytes, so the record has exactly
// CompanyRecordSize bytes and the fixed offsets used by the headers stay inside it.
void TA06084_Konvert::SetCompanyRecord(const QByteArray& record)
{
    QByteArray bytes = record.left(CompanyRecordSize);
    if (bytes.size() < CompanyRecordSize) bytes.append(QByteArray(CompanyRecordSize - bytes.size(), '\0'));
    m_company = TExportRecord(bytes);
}

void TA06084_Konvert::FillPersonHeader(const TExportRecord& person, TFieldList& list) const
{
    WritePersonIdentity(m_company, person, list);
    SetText(list, QStringLiteral("0A0001C002A"), m_taxpayerTaxId);
    // SetDate of the period, its texts made once.
    TPeriodTexts& t = m_periodTexts;
    // The texts are remade only when the date differs from the one they were made for; a null text
    // marks the first use. As this const method writes to the shared cache, calls on one converter
    // must not run at the same time.
    if (t.FromText.isNull() || t.From != m_periodFrom) {
        t.From = m_periodFrom;
        t.FromText = DateText(m_periodFrom);
    }
    if (t.ToText.isNull() || t.To != m_periodTo) {
        t.To = m_periodTo;
        t.ToText = DateText(m_periodTo);
    }
    if (m_periodFrom != NoDate) list.SetValues(QStringView(u"0A0001D001A"), t.FromText);
    if (m_periodTo != NoDate) list.SetValues(QStringView(u"0A0001D002A"), t.ToText);
}

// Konvert calls this after the person walk, because personCount is complete only then. The two
// period fields are written only for a marked A record.
void TA06084_Konvert::FillMainHeader(const TExportRecord& aRecord, TStringList& list, int personCount) const
{
    SetText(list, QStringLiteral("0A0001E002A"), m_company.Text(130, 21));
    SetText(list, QStringLiteral("0A0001E007A"), m_company.Text(0, 31));
    WriteCompanySeat(m_company, list, QLatin1Char('E'));
    if (yearMarked(aRecord)) {
        SetDate(list, QStringLiteral("0A0001E028A"), platform::EncodeDate(2006, 1, 1));
        SetDate(list, QStringLiteral("0A0001E029A"), platform::EncodeDate(2006, 12, 31));
    }
    SetInt(list, QStringLiteral("0A0001E035A"), personCount);
}

void TA06084_Konvert::FillMainSheetMonths(const TExportRecord& r, TStringList& list)
{
    // A line already there under the name of a cell is replaced (SetInt); on
    // a list without such a line every cell is a line of its own, added
    // without its name being looked for. The names of the cells are those of
    // MonthCellCode: 13 characters, of the four row prefixes; a line that may
    // hold one sends every cell the way of SetInt.
    const bool fresh = [&list] {
        for (int i = 0; i < list.Count(); ++i) {
            const QString& line = list.StringRef(i);
            // A cell line has at least 14 characters, 13 for the name and one for the separator,
            // so a shorter line cannot hold one.
            if (line.size() < 14) continue;
            for (const Form_A06084::TMonthRowEntry& e : Form_A06084::MonthRowTable)
                if (QStringView(line).startsWith(QLatin1String(e.Prefix), Qt::CaseInsensitive)) return false;
        }
        return true;
    }();
    const QChar separator = list.NameValueSeparator();
    auto put = [&](int n, int month, qint64 value) {
        if (!fresh) {
            SetInt(list, Form_A06084::MonthCellCode(n, month), value);
            return;
        }
        // On a fresh list a zero amount gets no line.
        if (value == 0) return;
        const Form_A06084::TMonthRowEntry* e = nullptr;
        // The callers below take n from this same table, so an entry is always found and e is not
        // null when it is used.
        for (const Form_A06084::TMonthRowEntry& entry : Form_A06084::MonthRowTable)
            if (n >= entry.From && n <= entry.To) e = &entry;
        // Prefix, row (four digits), month letter, "A", the separator, the value.
        char16_t line[40];
        // The buffer is large enough for the longest line: 13 characters of name, one separator
        // and at most 20 for a 64-bit number with its sign make 34 of 40.
        int at = 0;
        for (const char* c = e->Prefix; *c; ++c)
            line[at++] = char16_t(*c);
        // Writes the digits from right to left and so pads with zeros: 21 becomes 0021.
        for (int k = 3, row = n + e->Offset; k >= 0; --k, row /= 10)
            line[at + k] = char16_t(u'0' + row % 10);
        at += 4;
        line[at++] = char16_t(u'A' + month - 1);
        line[at++] = u'A';
        line[at++] = separator.unicode();
        char16_t digits[24];
        const QStringView text = IntText(value, digits);
        std::copy_n(text.utf16(), text.size(), line + at);
        list.Add(QString(reinterpret_cast<const QChar*>(line), at + text.size()));
    };
    for (const Form_A06084::TMonthRowEntry& e : Form_A06084::MonthRowTable) {
        for (int n = e.From; n <= e.To; ++n) {
            const int row = n + e.Offset;
            qint64 sum = 0;
            for (int m = 1; m <= 12; ++m) {
                // Each position takes 48 bytes, twelve amounts of four bytes. Position 18 in month
                // 9 is read at 17 * 48 + 8 * 4 = 848.
                const qint32 v = r.Int32((n - 1) * 48 + (m - 1) * 4);
                // Added before the skip below, so the yearly sum also holds January to August
                // amounts of rows that have no cells for those months. The sum is 64-bit because
                // twelve 32-bit amounts can exceed 32 bits.
                sum += v;
                if (m <= 8 && fromSeptemberOnly(row)) continue;
                put(n, m, v);
            }
            put(n, 13, sum);
        }
    }
    // Cells were appended behind whatever the list already held, so the sheet is sorted once,
    // after the last of them.
    SortSheet(list);
}

// Returns -1 when neither set of files can make a return. Otherwise the result is the count from
// the accounting merge, with the result of the person walk added on the payroll path.
int TA06084_Konvert::Konvert(const QString& folder, TDokumentumok& docs)
{
    m_personCount = 0;
    docs.KerekRows().clear();

    // The company record: zeros when the company file is missing.
    SetCompanyRecord(ReadCompanyRecord(folder, CompanyRecordSize).Bytes());

    // All three files must exist; if even one is missing, the payroll path is not taken and the
    // accounting files alone decide.
    const bool payrollExport = ExportFileExists(folder, PersonFile) && ExportFileExists(folder, AFile) &&
                               ExportFileExists(folder, BCDFile);
    if (!payrollExport) {
        const QString aName = QStringLiteral("T06084A.dat"), mName = QStringLiteral("T06084M.dat");
        if (!ExportFileExists(folder, aName) || !ExportFileExists(folder, mName)) return -1;
        // Files without a record make no return, not an empty one.
        if (!AccountingFilesHoldRecords(folder, aName, mName, 338)) return -1;
        const int added = Form_A06084::MergeAccountingFiles(folder, docs, warnings());
        docs.Months()->Clear();
        for (int k = 0; k < 12; ++k)
            docs.Months()->Add(TStringList());
        docs.BerkotRows().assign(100, TMonthRow{});
        // The period is copied from the main document, so this has to come after the merge.
        docs.SetPeriodFrom(docs.Main()->PeriodFrom());
        docs.SetPeriodTo(docs.Main()->PeriodTo());
        docs.SetKind(6);
        return added;
    }

    TExportFile persons(PersonFile, PersonRecordSize);
    persons.Open(folder, TExportFile::Required, warnings());
    {
        TExportFile aFile(AFile, ARecordSize);
        aFile.Open(folder, TExportFile::Required, warnings(), true);
        TExportRecord first;
        if (aFile.ReadFirst(first)) m_aRecord = first;
    }
    // Only the year 2006 is known: a marked A record confirms it.
    if (yearMarked(m_aRecord)) {
        // The period has to be settled before SetReturnHeader and the person headers, which both
        // use it.
        m_periodFrom = platform::EncodeDate(2006, 1, 1);
        m_periodTo = platform::EncodeDate(2006, 12, 31);
    }
    // The taxpayer's tax identifier, as the payroll program wrote it.
    ReadEvallTaxId(folder, m_taxpayerTaxId, warnings());

    SetReturnHeader(docs, 6, m_company, m_periodFrom, m_periodTo);

    TExportFile bcdFile(BCDFile, BCDRecordSize);
    TExportFile efFile(QStringLiteral("K6084_6.dat"), EFRecordSize);
    TExportFile ghFile(QStringLiteral("K6084_7.dat"), EFRecordSize);
    TExportFile iFile(QStringLiteral("K6084_8.dat"), IRecordSize);
    TExportFile jFile(QStringLiteral("K6084_9.dat"), JRecordSize);
    TExportFile kFile(QStringLiteral("K6084_10.dat"), KRecordSize);
    TExportFile lFile(QStringLiteral("K6084_11.dat"), LRecordSize);
    bcdFile.Open(folder, TExportFile::Required, warnings());
    for (TExportFile* f : {&efFile, &ghFile, &iFile, &jFile, &kFile, &lFile})
        f->Open(folder, TExportFile::Optional, warnings());

    // The walks are created outside the person callback because their position must carry over
    // from one person to the next.
    TInStepWalk bcdWalk(bcdFile), efWalk(efFile), ghWalk(ghFile);
    TKeyedRecords iRecords, jRecords, kRecords, lRecords;
    iRecords.Load(iFile);
    jRecords.Load(jFile);
    kRecords.Load(kFile);
    lRecords.Load(lFile);

    const int result = WalkPersons(
        persons, docs, 6, m_periodFrom, m_periodTo,
        [&](const TExportRecord& person, TFieldList& list) {
            FillPersonHeader(person, list);
            ++m_personCount;
            const QByteArray key = person.PersonKey();
            TExportRecord r;
            // Before the first record the list holds the header of sheet A only.
            for (bool first = true; bcdWalk.Next(key, r); first = false)
                FillSheetsBCD(r, 1, list, first);
            const std::pair<TInStepWalk*, void (*)(const TExportRecord&, int&, TFieldList&, int&)> periods[] =
                {{&efWalk, &FillSheetsEF}, {&ghWalk, &FillSheetsGH}};
            for (const auto& [walk, fill] : periods) {
                // Page numbers start again at 1 for each person and each of the two files. The
                // fill function takes both by reference and may change them itself.
                int page = 1, supplyPage = 1;
                while (walk->Next(key, r)) {
                    fill(r, page, list, supplyPage);
                    // The pages advance only when another record of the same person follows. If
                    // fill leaves the numbers alone, three records go to pages 1, 2 and 3.
                    if (walk->NextBelongsTo(key)) {
                        ++page;
                        ++supplyPage;
                    }
                }
            }
            FillDetailPages(key, list,
                            {{&iRecords, &FillSheetI},
                             {&jRecords, &FillSheetJ},
                             {&kRecords, &FillSheetK},
                             {&lRecords, &FillSheetL}});
            // Runs once the person's sheets from all record files are in the list.
            Form_A06084::FinishPerson(list);
        });
    bcdWalk.Finish(warnings());
    efWalk.Finish(warnings());
    ghWalk.Finish(warnings());

    // Lives until Konvert returns, so it spans both the main sheet and the accounting merge.
    TSummaryProgressScope summary;

    // The main sheet: the taxpayer's identifier, the monthly amounts as the
    // payroll program summed them, the header.
    TStringList sheet;
    // This name has none of the monthly prefixes, so FillMainSheetMonths still treats the list as
    // fresh and appends its cells directly.
    sheet.SetValues(QStringLiteral("0A0001E004A"), m_taxpayerTaxId);
    {
        TExportFile months(MonthsFile, MonthsRecordSize);
        months.Open(folder, TExportFile::Optional, warnings(), true);
        TExportRecord r;
        if (months.Count() > 0 && months.ReadFirst(r)) {
            FillMainSheetMonths(r, sheet);
            // Keeps the raw amounts of all twelve months, including those that FillMainSheetMonths
            // gives no cell. Rows count from 0 here, so index 17 is position 18. Without a record
            // the table stays as cleared at the start.
            docs.KerekRows().assign(54, TMonthRow{});
            for (int n = 0; n < 54; ++n)
                for (int m = 0; m < 12; ++m)
                    docs.KerekRows()[static_cast<size_t>(n)][static_cast<size_t>(m)] =
                        r.Int32(n * 48 + m * 4);
        } else {
            warn(QStringLiteral("%1 is missing or holds no record: the main sheet has no monthly amounts")
                     .arg(MonthsFile));
        }
    }
    FillMainHeader(m_aRecord, sheet, m_personCount);
    // Filters the finished sheet, so it follows the months and the header and precedes the copy
    // into the main document.
    Form_A06084::FilterSheetParts(sheet, docs.IsCorrection());
    TDokumentum* main = docs.Main();
    // An existing first sheet is replaced as a whole, not merged with the new one.
    if (TStringList* mainSheet = main->Items(0))
        *mainSheet = sheet;
    else
        main->Add(sheet);

    Form_A06084::LoadYearlyData(folder, docs, false);
    return result + Form_A06084::MergeAccountingFiles(folder, docs, warnings());
}

} // namespace returns
