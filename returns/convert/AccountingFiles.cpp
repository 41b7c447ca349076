/*
 * Turns the fixed-layout A and M records into structs and merges those into a return.
 * MergeAccountingFiles drives the work: it reads both files into local values, fills the main
 * sheet if the return has none, then sends each person either to an existing document, found
 * through TPersonsByTaxId, or to a new one. The readers signal bad dates and amounts with
 * EConvertError, which ReadAccountingFiles rewraps with file and record number.
 * ConvertAccountingFilesOnly runs the same merge for a return without a payroll export and sets up
 * the rest of it afterwards.
 */
#include "returns/convert/AccountingFiles.h"

#include "library/GeneralCommonTexts.h"
#include "library/StringUtils.h"
#include "returns/convert/ExportFile.h"

#include <cmath>

namespace returns
{

namespace
{

TDateTime dateOf(const QString& text)
{
    return library::YYYYMMDDToDate(text);
}

// The index, its lookups and FindPersonDocument compare identifiers through this one function, so
// they agree on what counts as equal.
QString taxIdKey(const QString& taxId)
{
    return library::trimBlanks(taxId);
}

} // namespace

qint64 RoundHalfEven(double value)
{
    // In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // The limit lies just under 2^63 (about 9.223e18), which keeps the cast below defined. The
    // negated comparison also rejects NaN, for which a plain >= test would be false.
    if (!(std::fabs(rounded) < 9.2e18))
        throw platform::EConvertError(QStringLiteral("the amount %1 is out of range").arg(value));
    return static_cast<qint64>(rounded);
}

QString AccountingText(const TExportRecord& r, int offset, int slot, int width)
{
    // Trimming comes before the cut, so leading blanks don't use up the width.
    return library::trimBlanks(r.Text(offset, slot)).left(width);
}

TAccountingMain ReadAccountingMain(const TExportRecord& r)
{
    // Each offset is the previous offset plus its slot: 0 + 41 = 41, 41 + 12 = 53, up to 229 + 9 =
    // 238, which is AccountingMainRecordSize. Changing one slot moves all that follow.
    TAccountingMain a;
    a.Name = AccountingText(r, 0, 41, 40);
    a.TaxNumber = r.Text(41, 12);
    a.PostalCode = r.Text(53, 5);
    a.Town = AccountingText(r, 58, 41, 40);
    a.Street = AccountingText(r, 99, 41, 40);
    a.House = r.Text(140, 11);
    a.Floor = r.Text(151, 6);
    a.Door = r.Text(157, 6);
    a.Contact = AccountingText(r, 163, 41, 40);
    a.Phone = r.Text(204, 16);
    a.From = r.Text(220, 9);
    a.To = r.Text(229, 9);
    a.PeriodFrom = dateOf(a.From);
    a.PeriodTo = dateOf(a.To);
    return a;
}

TAccountingPerson ReadAccountingPerson(const TExportRecord& r)
{
    TAccountingPerson p;
    p.Name = AccountingText(r, 0, 61, 60);
    p.TaxId = r.Text(61, 11);
    p.TaxNumber = r.Text(72, 12);
    p.CardNumber = r.Text(84, 8);
    p.FarmNumber = r.Text(92, 9);
    p.RegistrationNumber = r.Text(101, 11);
    p.From = r.Text(112, 9);
    p.To = r.Text(121, 9);
    p.PeriodFrom = dateOf(p.From);
    p.PeriodTo = dateOf(p.To);
    // Five 6-byte amounts run from 130 to 159, and the flag byte at 160 completes the 161 bytes.
    p.Amount130 = RoundHalfEven(r.Real48(130));
    p.Amount136 = RoundHalfEven(r.Real48(136));
    p.Amount142 = RoundHalfEven(r.Real48(142));
    p.Amount148 = RoundHalfEven(r.Real48(148));
    p.Amount154 = RoundHalfEven(r.Real48(154));
    // Added before rounding, so it can differ from Amount136 + Amount148: 1.5 and 1.5 give 3 here,
    // but 2 + 2 = 4 when rounded first.
    p.Sum136And148 = RoundHalfEven(r.Real48(136) + r.Real48(148));
    p.FlagZero = r.Byte(160) == 0;
    return p;
}

TAccountingPersonDetails ReadAccountingPersonDetails(const TExportRecord& r)
{
    TAccountingPersonDetails p;
    // Assigns only the base part; the fields below continue at 161 and end at 277 + 61 = 338, so
    // the record must be at least that long.
    static_cast<TAccountingPerson&>(p) = ReadAccountingPerson(r);
    p.Sex = r.Byte(161);
    p.Citizenship = AccountingText(r, 162, 4, 3);
    p.BirthName = AccountingText(r, 166, 61, 60);
    p.BirthPlace = AccountingText(r, 227, 41, 40);
    p.BirthDate = AccountingText(r, 268, 9, 8);
    p.MotherName = AccountingText(r, 277, 61, 60);
    return p;
}

QString SheetLine(const char* code, const QString& value)
{
    return QLatin1String(code) + QLatin1Char('=') + value;
}

bool ReadAccountingFiles(const QString& folder, const QString& aFileName, const QString& mFileName,
                         int mRecordSize, TAccountingMain& main,
                         const std::function<void(const TExportRecord&)>& person, TConvertWarnings* warnings)
{
    // main is assigned only when the A file yields a record; otherwise it keeps what the caller
    // put in it.
    return ReadAccountingFiles(
        folder, aFileName, AccountingMainRecordSize, [&main](const TExportRecord& r) { main = ReadAccountingMain(r); },
        mFileName, mRecordSize, person, warnings);
}

bool ReadAccountingFiles(const QString& folder, const QString& aFileName, int aRecordSize,
                         const std::function<void(const TExportRecord&)>& readMain, const QString& mFileName,
                         int mRecordSize, const std::function<void(const TExportRecord&)>& person,
                         TConvertWarnings* warnings)
{
    // Record numbers in the message count from 1, hence the i + 1 in the loop below.
    auto failed = [](const QString& file, int record, const platform::Exception& e) {
        return EExportFileError(QStringLiteral("%1: record %2: %3").arg(file).arg(record).arg(e.Message()));
    };
    bool hasMain = false;
    {
        TExportFile file(aFileName, aRecordSize);
        file.Open(folder, TExportFile::Optional, warnings, true);
        TExportRecord r;
        if (file.Count() > 0 && file.ReadFirst(r)) {
            try {
                readMain(r);
                hasMain = true;
            } catch (const platform::EConvertError& e) {
                throw failed(aFileName, 1, e);
            }
        }
    }
    TExportFile file(mFileName, mRecordSize);
    file.Open(folder, TExportFile::Optional, warnings);
    TExportRecord r;
    for (int i = 0; i < file.Count(); ++i) {
        if (!file.Read(i, r)) continue; // named in a warning by the read
        try {
            // Records are handed over as they are read, so a later one can still raise. A callback
            // should therefore collect them, as MergeAccountingFiles does, and leave the return
            // alone until this function is back.
            person(r);
        } catch (const platform::EConvertError& e) {
            throw failed(mFileName, i + 1, e);
        }
    }
    return hasMain;
}

bool AccountingFilesHoldRecords(const QString& folder, const QString& aFileName, const QString& mFileName,
                                int mRecordSize)
{
    TExportFile a(aFileName, AccountingMainRecordSize), m(mFileName, mRecordSize);
    a.Open(folder, TExportFile::Optional, nullptr, true);
    m.Open(folder, TExportFile::Optional, nullptr);
    return a.Count() > 0 || m.Count() > 0;
}

TDokumentum* FindPersonDocument(const TDokumentumok& docs, const QString& taxId)
{
    const QString key = taxIdKey(taxId);
    // Without this check a blank identifier would match the first document that has none.
    if (key.isEmpty()) return nullptr;
    for (int i = 0; i < docs.Count(); ++i)
        if (taxIdKey(docs.Items(i)->TaxId()) == key) return docs.Items(i);
    return nullptr;
}

void AddToField(TDokumentum& doc, const QString& code, qint64 amount)
{
    TStringList* sheet = doc.Items(0);
    if (!sheet) sheet = doc.Add(TStringList());
    bool whole = false;
    const qint64 held = sheet->Values(code).trimmed().toLongLong(&whole);
    // "100" plus 50 becomes "150"; an empty field or "12.5" fails the conversion and becomes "50".
    sheet->SetValues(code, QString::number(whole ? held + amount : amount));
}

void AddAccountingPersonDocument(TDokumentumok& docs, const TStringList& sheet, const TAccountingPerson& p,
                                 int kind)
{
    auto document = std::make_unique<TDokumentum>();
    document->Add(sheet);
    document->SetName(p.Name);
    document->SetTaxId(p.TaxId);
    document->SetPeriodFrom(p.PeriodFrom);
    document->SetPeriodTo(p.PeriodTo);
    document->SetKind(static_cast<TReturnKind>(kind));
    // MergeAccountingPersons indexes the last document of the return after each addition, so the
    // new one has to end up last.
    docs.AddOwned(std::move(document));
}

void AddAccountingAmounts(TDokumentum& doc, const TAccountingPerson& p, const TAccountingAmountFields& fields)
{
    // Amounts 136 and 148 count twice on purpose of the layout: in the sum's field and in their
    // own. Merging the same record again would add everything again.
    AddToField(doc, QLatin1String(fields.Sum136And148), p.Sum136And148);
    AddToField(doc, QLatin1String(fields.Amount154), p.Amount154);
    AddToField(doc, QLatin1String(fields.Amount130), p.Amount130);
    AddToField(doc, QLatin1String(fields.Amount136), p.Amount136);
    AddToField(doc, QLatin1String(fields.Amount142), p.Amount142);
    AddToField(doc, QLatin1String(fields.Amount148), p.Amount148);
}

void MergeAccountingPersonData(TDokumentum& doc, const TAccountingPerson& p, const TAccountingAmountFields& fields,
                               const char* noAdvanceField)
{
    TStringList* sheet = doc.Items(0);
    if (!sheet) sheet = doc.Add(TStringList());
    sheet->SetValues(QStringLiteral("0A0001C008A"), p.CardNumber);
    sheet->SetValues(QStringLiteral("0A0001C009A"), p.FarmNumber);
    sheet->SetValues(QStringLiteral("0A0001C010A"), p.RegistrationNumber);
    AddAccountingAmounts(doc, p, fields);
    // When the flag is not zero both fields are left alone, so a "2" set by an earlier record of
    // the same person stays.
    if (p.FlagZero) {
        sheet->SetValues(QStringLiteral("0D0001C006A"), QStringLiteral("2"));
        sheet->SetValues(QLatin1String(noAdvanceField), QStringLiteral("2"));
    }
}

// The index holds plain pointers and owns nothing, so the documents must outlive it. A tax
// identifier changed later is not noticed.
TPersonsByTaxId::TPersonsByTaxId(const TDokumentumok& docs)
{
    for (int i = 0; i < docs.Count(); ++i)
        Add(docs.Items(i));
}

TDokumentum* TPersonsByTaxId::Find(const QString& taxId) const
{
    const QString key = taxIdKey(taxId);
    // For an unknown key QHash::value returns a default value, which for a pointer is nullptr.
    return key.isEmpty() ? nullptr : m_byTaxId.value(key);
}

void TPersonsByTaxId::Add(TDokumentum* document)
{
    const QString key = taxIdKey(document->TaxId());
    // The first document of an identifier is kept, which gives the same answer as
    // FindPersonDocument.
    if (!key.isEmpty() && !m_byTaxId.contains(key)) m_byTaxId.insert(key, document);
}

void FillMainFromAccounting(TDokumentumok& docs, const TAccountingMain& a, int kind)
{
    TStringList sheet;
    // The first entry spells out std::pair so that the element type of the list can be deduced;
    // the others convert to it.
    for (const auto& [code, value] :
         {std::pair{"0A0001C002A", a.TaxNumber}, {"0A0001C007A", a.Name}, {"0A0001C008A", a.PostalCode},
          {"0A0001C009A", a.Town}, {"0A0001C010A", a.Street}, {"0A0001C012A", a.House},
          {"0A0001C015A", a.Floor}, {"0A0001C016A", a.Door}, {"0A0001C027A", a.Contact},
          {"0A0001C026A", a.Phone}, {"0A0001C028A", a.From}, {"0A0001C029A", a.To}})
        sheet.Add(SheetLine(code, value));
    TDokumentum& main = *docs.Main();
    main.Add(sheet);
    main.SetKind(static_cast<TReturnKind>(kind));
    main.SetName(a.Name);
    main.SetTaxId(a.TaxNumber);
    main.SetPeriodFrom(a.PeriodFrom);
    main.SetPeriodTo(a.PeriodTo);
}

int MergeAccountingFiles(const QString& folder, TDokumentumok& docs, const TAccountingMerge& how,
                         TConvertWarnings* warnings)
{
    TAccountingMain aRecord;
    std::vector<TAccountingPerson> persons;
    ReadAccountingFiles(
        folder, how.AFileName, how.MFileName, MonthlyPersonRecordSize, aRecord,
        [&persons](const TExportRecord& r) { persons.push_back(ReadAccountingPerson(r)); }, warnings);

    // With no A record aRecord is still empty, yet the sheet is made, with empty values and zero
    // dates. The Items(0) dereference below depends on that sheet.
    if (docs.Main()->Count() == 0) FillMainFromAccounting(docs, aRecord, how.Kind);

    // The template argument is given explicitly because lambdas can't be deduced as std::function
    // parameters.
    const int added = MergeAccountingPersons<TAccountingPerson>(
        docs, persons, [&docs, &how](const TAccountingPerson& p) { how.AddPerson(docs, p); },
        how.AddToPerson);

    TStringList& main = *docs.Main()->Items(0);
    // A field holding 12 with 3 persons added becomes 15; persons merged into existing documents
    // don't count.
    main.SetValues(QStringLiteral("0A0001C034A"),
                   QString::number(ValueToInt64(main.Values(QStringLiteral("0A0001C034A"))) + added));
    return added;
}

int ConvertAccountingFilesOnly(const QString& folder, TDokumentumok& docs, const TAccountingMerge& how,
                               TConvertWarnings* warnings)
{
    // Files without a record make no return, not an empty one.
    if (!AccountingFilesHoldRecords(folder, how.AFileName, how.MFileName, MonthlyPersonRecordSize)) return -1;
    const int added = MergeAccountingFiles(folder, docs, how, warnings);
    docs.Months()->Clear();
    for (int k = 0; k < 12; ++k)
        docs.Months()->Add(TStringList());
    docs.BerkotRows().assign(100, TMonthRow{});
    // The period is taken from the main document, so this has to follow the merge that may fill
    // it.
    docs.SetPeriodFrom(docs.Main()->PeriodFrom());
    docs.SetPeriodTo(docs.Main()->PeriodTo());
    docs.SetKind(static_cast<TReturnKind>(how.Kind));
    return added;
}

} // namespace returns
