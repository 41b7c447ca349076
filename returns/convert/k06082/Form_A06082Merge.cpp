/*
 * Brings accounting records into this form's documents. AccountingMerge ties two data file names
 * to two callbacks, and MergeAccountingFiles hands that table to the shared merge. One callback
 * adds a record's amounts to a document; the other builds a person's sheet of code and value
 * lines, completes it and adds it as a new document.
 */
#include "returns/convert/k06082/Form_A06082.h"

namespace returns::Form_A06082
{

namespace
{

void addAmounts(TDokumentum& found, const TAccountingPerson& p)
{
    // The same six codes, in the same order, as the amounts AddPersonFromAccountingRecord writes.
    AddAccountingAmounts(found, p,
                         {"0C0001D0122BA", "0C0001D0124BA", "0D0001C0153AA", "0D0001C0154AA", "0D0001C0155AA",
                          "0D0001C0156AA"});
    // Set rather than summed: a second flagged record leaves "2", and one without the flag changes
    // nothing.
    if (p.FlagZero) {
        found.Items(0)->SetValues(QStringLiteral("0D0001C006A"), QStringLiteral("2"));
        found.Items(0)->SetValues(QStringLiteral("0D0001C0157AA"), QStringLiteral("2"));
    }
}

} // namespace

const TAccountingMerge& AccountingMerge()
{
    static const TAccountingMerge how{QStringLiteral("T06082A.dat"), QStringLiteral("T06082M.dat"), 5,
                                      &addAmounts, &AddPersonFromAccountingRecord};
    return how;
}

TDokumentum* FindPersonByTaxId(const TDokumentumok& docs, const QString& taxId)
{
    return FindPersonDocument(docs, taxId);
}

void FillMainFromAccountingRecord(TDokumentumok& docs, const TAccountingMain& main)
{
    FillMainFromAccounting(docs, main, 5);
}

void AddPersonFromAccountingRecord(TDokumentumok& docs, const TAccountingPerson& p)
{
    // docs.Main() has to exist; without a first item the two values taken from it are empty.
    const TStringList* main = docs.Main()->Items(0);
    auto mainValue = [main](const char* code) {
        return main ? main->Values(QLatin1String(code)) : QString();
    };
    TStringList sheet;
    sheet.Add(SheetLine("0A0001C001A", mainValue("0A0001C002A")));
    sheet.Add(SheetLine("0A0001C003A", mainValue("0A0001C007A")));
    sheet.Add(SheetLine("0A0001C004A", p.TaxId));
    sheet.Add(SheetLine("0A0001C007A", p.TaxNumber));
    sheet.Add(SheetLine("0A0001C006A", QStringLiteral("HUN")));
    sheet.Add(SheetLine("0A0001C008A", p.CardNumber));
    sheet.Add(SheetLine("0A0001C009A", p.FarmNumber));
    sheet.Add(SheetLine("0A0001C010A", p.RegistrationNumber));
    sheet.Add(SheetLine("0A0001C011A", p.Name));
    sheet.Add(SheetLine("0A0001C016A", p.From));
    sheet.Add(SheetLine("0A0001C017A", p.To));
    sheet.Add(SheetLine("0C0001D0122BA", QString::number(p.Sum136And148)));
    sheet.Add(SheetLine("0C0001D0124BA", QString::number(p.Amount154)));
    sheet.Add(SheetLine("0D0001C0153AA", QString::number(p.Amount130)));
    sheet.Add(SheetLine("0D0001C0154AA", QString::number(p.Amount136)));
    sheet.Add(SheetLine("0D0001C0155AA", QString::number(p.Amount142)));
    sheet.Add(SheetLine("0D0001C0156AA", QString::number(p.Amount148)));
    if (p.FlagZero) {
        sheet.Add(SheetLine("0D0001C006A", QStringLiteral("2")));
        sheet.Add(SheetLine("0D0001C0157AA", QStringLiteral("2")));
    }

    SetPageHeaders(sheet);
    // The totals of the sheet. Row 124 keeps the advance withheld that the
    // record brought: its computed value would be 0 and the clean-up would
    // then drop it.
    for (const char* code : {"0B0001C0109DA", "0C0001C0116DA", "0C0001C0117DA", "0C0001D0123BA",
                             "0C0001E0140BA", "0C0001E0140CA", "0C0001E0140DA", "0C0001E0140EA",
                             "0I0001C0306CA", "0I0001D0318CA", "0K0001C0363CA", "0K0001C0366CA"}) {
        // Only 0C0001D0123BA can differ from 0 here: it sums rows 121 and 122, so a Sum136And148
        // of 1500 gives 0 + 1500 = 1500.
        bool hasValue = false;
        sheet.SetValues(QLatin1String(code),
                        QString::number(ComputeTotalField(sheet, QLatin1String(code), hasValue)));
    }
    // Clears rows 001 to 006 of sheet D and refills them from 0D0001C0157AA, so a flagged record
    // ends with 0D0001C001A=2.
    CleanUpPersonSheet(sheet);

    AddAccountingPersonDocument(docs, sheet, p, 5);
}

int MergeAccountingFiles(const QString& folder, TDokumentumok& docs, TConvertWarnings* warnings)
{
    return returns::MergeAccountingFiles(folder, docs, AccountingMerge(), warnings);
}

} // namespace returns::Form_A06082
