/*
 * Merges the accounting program's two files into a 0708 return. The A file's record gives the
 * company and the period, and each M record gives one person. The M records are first filtered by
 * period and collected. Only then is the return changed: a missing main sheet is made, persons are
 * added or updated, and the main sheet's person count is raised. The main sheet has to stand
 * before the persons are merged, because a new person's header copies its company fields from
 * there.
 */
#include "returns/convert/k0708/Form_A0708Konvert.h"

#include "library/GeneralCommonTexts.h"
#include "library/StringUtils.h"

namespace returns::Form_A0708
{

namespace
{

const QString AFileName = QStringLiteral("T0708A.dat");
const QString MFileName = QStringLiteral("T0708M.dat");
// Each size is where the last slot read ends: 272 + 9 = 281 here, 338 + 12 = 350 for the M record.
constexpr int ARecordSize = 281;
constexpr int MRecordSize = 350;

// A converted text: trimmed and decoded, cut to its slot.
QString converted(const TExportRecord& r, int offset, int slot)
{
    // A slot's first byte is its length, so a slot of 41 holds at most 40 characters.
    return AccountingText(r, offset, slot, slot - 1);
}

} // namespace

TAccountingMain ReadAccountingMain(const TExportRecord& r)
{
    TAccountingMain a;
    a.Name = converted(r, 0, 41);
    a.TaxNumber = r.Text(41, 12);
    a.Seat[0] = r.Text(53, 5);
    // Offset and width of each slot. They follow one another without gaps, 58 + 41 = 99 up to 197
    // + 9 = 206, where the contact begins.
    static const int seat[][2] = {{58, 41}, {99, 41}, {140, 21}, {161, 9},
                                  {170, 9}, {179, 9}, {188, 9},  {197, 9}};
    for (int i = 0; i < 8; ++i)
        a.Seat[i + 1] = converted(r, seat[i][0], seat[i][1]);
    a.Contact = converted(r, 206, 41);
    a.Phone = r.Text(247, 16);
    a.From = r.Text(263, 9);
    a.To = r.Text(272, 9);
    // The period is kept twice: the texts go onto the sheet, the dates into the document's own
    // period.
    a.PeriodFrom = library::YYYYMMDDToDate(a.From);
    a.PeriodTo = library::YYYYMMDDToDate(a.To);
    return a;
}

TAccountingPerson ReadAccountingPerson(const TExportRecord& r)
{
    TAccountingPerson p;
    // The cast assigns just the base part, which the yearly forms share; the social security
    // number is this form's addition.
    static_cast<TAccountingPersonDetails&>(p) = ReadAccountingPersonDetails(r);
    p.SocialSecurity = r.Text(338, 12);
    return p;
}

void FillMainFromAccountingRecord(TDokumentumok& docs, const TAccountingMain& a)
{
    TStringList sheet;
    sheet.Add(SheetLine("0A0001C002A", a.TaxNumber));
    sheet.Add(SheetLine("0A0001C007A", a.Name));
    // The nine seat parts take consecutive codes, from 0A0001C008A for i = 0 to 0A0001C016A for i
    // = 8.
    for (int i = 0; i < 9; ++i)
        sheet.Add(QStringLiteral("0A0001C0%1A=").arg(8 + i, 2, 10, QLatin1Char('0')) + a.Seat[i]);
    sheet.Add(SheetLine("0A0001C027A", a.Contact));
    sheet.Add(SheetLine("0A0001C026A", a.Phone));
    sheet.Add(SheetLine("0A0001C028A", a.From));
    sheet.Add(SheetLine("0A0001C029A", a.To));
    TDokumentum& main = *docs.Main();
    main.SetKind(7);
    main.SetName(a.Name);
    main.SetTaxId(a.TaxNumber);
    main.SetPeriodFrom(a.PeriodFrom);
    main.SetPeriodTo(a.PeriodTo);
    AddRequiredZeroFields(sheet);
    main.Add(sheet);
}

void AddPersonFromAccountingRecord(TDokumentumok& docs, const TAccountingPerson& p)
{
    const TStringList* main = docs.Main()->Items(0);
    // Answers an empty text when the return has no main sheet, so the header lines are still
    // added.
    auto mainValue = [main](const char* code) {
        return main ? main->Values(QLatin1String(code)) : QString();
    };
    TStringList sheet;
    // The codes differ between the sheets: the tax number is 0A0001C002A on the main sheet but
    // 0A0001C001A on a person's.
    sheet.Add(SheetLine("0A0001C001A", mainValue("0A0001C002A")));
    sheet.Add(SheetLine("0A0001C002A", mainValue("0A0001C004A")));
    sheet.Add(SheetLine("0A0001C003A", mainValue("0A0001C007A")));
    sheet.Add(SheetLine("0A0001C004A", p.TaxId));
    sheet.Add(SheetLine("0A0001C007A", p.TaxNumber));
    // 0 is written as "2" and 1 as "1"; with another value the field gets no line.
    if (p.Sex == 0) sheet.Add(SheetLine("0A0001C005A", QStringLiteral("2")));
    if (p.Sex == 1) sheet.Add(SheetLine("0A0001C005A", QStringLiteral("1")));
    for (const auto& [code, value] : {std::pair{"0A0001C006A", p.Citizenship},
                                      {"0A0001C008A", p.CardNumber},
                                      {"0A0001C009A", p.FarmNumber},
                                      {"0A0001C010A", p.RegistrationNumber},
                                      {"0A0001C011A", p.Name},
                                      {"0A0001C012A", p.BirthName},
                                      {"0A0001C014A", p.BirthPlace},
                                      {"0A0001C015A", p.BirthDate},
                                      {"0A0001C013A", p.MotherName},
                                      {"0A0001D001A", p.SocialSecurity},
                                      {"0A0001C016A", p.From},
                                      {"0A0001C017A", p.To}})
        sheet.Add(SheetLine(code, value));
    if (p.Sum136And148 != 0) {
        sheet.Add(SheetLine("0C0001D0417BA", QString::number(p.Sum136And148)));
        // FillSheetsBCD computes row 418 as a total; here it takes row 417's amount directly.
        sheet.Add(SheetLine("0C0001D0418BA", QString::number(p.Sum136And148)));
    }
    // Unlike the amounts around it, this one is written even when it is 0.
    sheet.Add(SheetLine("0C0001D0419BA", QString::number(p.Amount154)));
    for (const auto& [code, amount] : {std::pair{"0D0001C0452AA", p.Amount130},
                                       {"0D0001C0453AA", p.Amount136},
                                       {"0D0001C0454AA", p.Amount142},
                                       {"0D0001C0455AA", p.Amount148}})
        if (amount != 0) sheet.Add(SheetLine(code, QString::number(amount)));
    if (p.FlagZero) {
        sheet.Add(SheetLine("0D0001C006A", QStringLiteral("2")));
        sheet.Add(SheetLine("0D0001C0457AA", QStringLiteral("2")));
    }
    SetPageHeaders(sheet);
    CleanUpPersonSheet(sheet);
    AddAccountingPersonDocument(docs, sheet, p, 7);
}

int MergeAccountingFiles(const QString& folder, TDokumentumok& docs, TConvertWarnings* warnings)
{
    // Only the producers of the return's period are merged: the main sheet's,
    // or, when the return has none yet, the A record's.
    TAccountingMain aRecord;
    QString from, to;
    bool periodKnown = false;
    std::vector<TAccountingPerson> persons;
    int otherPeriod = 0;
    // The callbacks only collect, so an exception while reading leaves docs unchanged.
    const bool aRead = ReadAccountingFiles(
        folder, AFileName, ARecordSize,
        [&aRecord](const TExportRecord& r) { aRecord = Form_A0708::ReadAccountingMain(r); }, MFileName,
        MRecordSize,
        [&](const TExportRecord& r) {
            // The period is settled at the first M record, not earlier: without a main sheet it
            // comes from aRecord, which must have been filled by then.
            if (!periodKnown) {
                const bool fromA = docs.Main()->Count() == 0;
                from = DateText(fromA ? aRecord.PeriodFrom : docs.Main()->PeriodFrom());
                to = DateText(fromA ? aRecord.PeriodTo : docs.Main()->PeriodTo());
                periodKnown = true;
            }
            // Both ends must match exactly as text. For a return of 20070401 to 20070430, a record
            // starting on 20070415 is left out even though it lies within the month.
            if (r.Text(112, 9) != from || r.Text(121, 9) != to) {
                ++otherPeriod;
                return;
            }
            persons.push_back(Form_A0708::ReadAccountingPerson(r));
        },
        warnings);

    // The name the payroll export gave the company stands.
    if (const QString name = library::trimBlanks(docs.CompanyName()); !name.isEmpty())
        aRecord.Name = docs.CompanyName().left(40);
    // An existing main sheet is kept as it is. Otherwise one is made here, even from an empty
    // aRecord, so Items(0) further down has a list to answer.
    if (docs.Main()->Count() == 0) FillMainFromAccountingRecord(docs, aRecord);
    if (otherPeriod > 0 && warnings)
        warnings->Add(QStringLiteral("%1: %2 records of another period than %3-%4 were left out")
                          .arg(MFileName)
                          .arg(otherPeriod)
                          .arg(from, to));

    const int added = MergeAccountingPersons<TAccountingPerson>(
        docs, persons, [&docs](const TAccountingPerson& p) { AddPersonFromAccountingRecord(docs, p); },
        [](TDokumentum& found, const TAccountingPerson& p) {
            // The flag's code is passed apart from the amounts' codes, since a new person gets the
            // mark "2" there and not a sum.
            MergeAccountingPersonData(found, p,
                                      {"0C0001D0417BA", "0C0001D0419BA", "0D0001C0452AA", "0D0001C0453AA",
                                       "0D0001C0454AA", "0D0001C0455AA"},
                                      "0D0001C0457AA");
        });

    // Without this test, an aRecord that was never filled would blank the company's tax number.
    if (aRead) {
        docs.SetCompanyName(aRecord.Name);
        docs.SetTaxNumber(aRecord.TaxNumber);
    }
    TStringList& main = *docs.Main()->Items(0);
    // Only new persons raise the count: 12 on the sheet and 3 added give 15, while persons already
    // in the return leave it alone.
    main.SetValues(QStringLiteral("0A0001C037A"),
                   QString::number(ValueToInt64(main.Values(QStringLiteral("0A0001C037A"))) + added));
    return added;
}

} // namespace returns::Form_A0708
