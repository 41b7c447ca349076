/*
 * Supplies what is particular to the 0608 form when the accounting program's export is merged, and
 * leaves reading and matching to the shared routines in returns. AccountingMerge hands them the
 * file names, a callback that adds to a person already found, and AddPersonFromAccounting for a
 * new one. A new sheet is built as plain lines, then gets headers, totals and clean-up before it
 * becomes a document.
 */
#include "returns/convert/k0608/Form_A0608.h"

#include "library/GeneralCommonTexts.h"
#include "library/StringUtils.h"

namespace returns::Form_A0608
{

namespace
{

const QString AFileName = QStringLiteral("T0608A.dat");
const QString MFileName = QStringLiteral("T0608M.dat");

} // namespace

void FillMainFromAccounting(TDokumentumok& docs, const TAccountingMain& a)
{
    returns::FillMainFromAccounting(docs, a, 1);
}

void AddPersonFromAccounting(TDokumentumok& docs, const TAccountingPerson& p)
{
    const TStringList* main = docs.Main()->Items(0);
    auto mainValue = [main](const char* code) { return main ? main->Values(QLatin1String(code)) : QString(); };
    TStringList sheet;
    // SetPageHeaders repeats C001, C004, C005, C008 and C012 in the page headers, so they must
    // stand here before it runs; an empty one gives no header.
    sheet.Add(SheetLine("0A0001C001A", mainValue("0A0001C002A")));
    sheet.Add(SheetLine("0A0001C004A", mainValue("0A0001C007A")));
    sheet.Add(SheetLine("0A0001C005A", p.TaxId));
    sheet.Add(SheetLine("0A0001C008A", p.TaxNumber));
    sheet.Add(SheetLine("0A0001C009A", p.CardNumber));
    sheet.Add(SheetLine("0A0001C010A", p.FarmNumber));
    sheet.Add(SheetLine("0A0001C011A", p.RegistrationNumber));
    sheet.Add(SheetLine("0A0001C012A", p.Name));
    sheet.Add(SheetLine("0A0001C013A", p.From));
    sheet.Add(SheetLine("0A0001C014A", p.To));
    sheet.Add(SheetLine("0C0001D0101AA", QString::number(p.Sum136And148)));
    sheet.Add(SheetLine("0C0001D0102AA", QString::number(p.Amount154)));
    sheet.Add(SheetLine("0D0001C0132AA", QString::number(p.Amount130)));
    sheet.Add(SheetLine("0D0001C0133AA", QString::number(p.Amount136)));
    sheet.Add(SheetLine("0D0001C0134AA", QString::number(p.Amount142)));
    sheet.Add(SheetLine("0D0001C0135AA", QString::number(p.Amount148)));
    // CleanUpPersonSheet splits this value by character into fields C573 onwards: "2" gives
    // 0D0001C573A the value 2.
    if (p.FlagZero) sheet.Add(SheetLine("0D0001C0136AA", QStringLiteral("2")));

    // Headers come before totals because WriteTotals also writes zeros, and such lines on sheets B
    // and E to J would be counted as pages. The clean-up then removes them.
    SetPageHeaders(sheet);
    TA0608_Konvert::WriteTotals(sheet, 1);
    CleanUpPersonSheet(sheet);

    AddAccountingPersonDocument(docs, sheet, p, 1);
}

const TAccountingMerge& AccountingMerge()
{
    static const TAccountingMerge how{
        AFileName, MFileName, 1,
        [](TDokumentum& found, const TAccountingPerson& p) {
            // None of these six fields is a component of a total, so adding to them changes no
            // total.
            AddAccountingAmounts(found, p,
                                 {"0C0001D0101AA", "0C0001D0102AA", "0D0001C0132AA", "0D0001C0133AA",
                                  "0D0001C0134AA", "0D0001C0135AA"});
            if (p.FlagZero) found.Items(0)->SetValues(QStringLiteral("0D0001C0136AA"), QStringLiteral("2"));
        },
        &AddPersonFromAccounting};
    return how;
}

bool AccountingFilesHoldRecords(const QString& folder)
{
    return returns::AccountingFilesHoldRecords(folder, AFileName, MFileName, MonthlyPersonRecordSize);
}

int MergeAccountingFiles(const QString& folder, TDokumentumok& docs, TConvertWarnings* warnings)
{
    return returns::MergeAccountingFiles(folder, docs, AccountingMerge(), warnings);
}

} // namespace returns::Form_A0608
