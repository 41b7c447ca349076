/*
 * Merges the accounting program's two export files into a 06081 return. Both files are read
 * completely before docs is touched; then the main sheet is made if there is none, each person is
 * either added as a new document or has amounts added to an existing one, and the person count is
 * raised last. The main sheet has to exist before the persons, since new person sheets copy their
 * company fields from it.
 */
#include "returns/convert/k06081/Form_A06081.h"

#include "library/GeneralCommonTexts.h"
#include "platform/DateTime.h"

namespace returns::Form_A06081
{

namespace
{

const QString AFileName = QStringLiteral("T06081A.dat");
const QString MFileName = QStringLiteral("T06081M.dat");
constexpr int MRecordSize = 161;

QString line(const char* code, const QString& value)
{
    return QLatin1String(code) + QLatin1Char('=') + value;
}

// The main sheet from the accounting program's A record, every field written
// even when empty, dated today.
void fillMainFromAccounting(TDokumentumok& docs, const TAccountingMain& a)
{
    TStringList sheet;
    for (const auto& [code, value] : {std::pair{"0A0001E002A", a.TaxNumber},
                                      {"0A0001E004A", a.Name},
                                      {"0A0001E005A", a.PostalCode},
                                      {"0A0001E006A", a.Town},
                                      {"0A0001E007A", a.Street},
                                      {"0A0001E009A", a.House},
                                      {"0A0001E012A", a.Floor},
                                      {"0A0001E013A", a.Door},
                                      {"0A0001E015A", a.Contact},
                                      {"0A0001E014A", a.Phone},
                                      {"0A0001F001A", a.From},
                                      {"0A0001F002A", a.To},
                                      {"0A0001G001A", QString()},
                                      {"0A0001G002A", library::DateToYYYYMMDD(platform::Date())}})
        sheet.Add(line(code, value));
    // ConvertAccountingOnly later copies the period from this document to docs, so it is set here
    // as dates besides the texts on the sheet.
    TDokumentum& main = *docs.Main();
    main.SetKind(2);
    main.SetName(a.Name);
    main.SetTaxId(a.TaxNumber);
    main.SetPeriodFrom(a.PeriodFrom);
    main.SetPeriodTo(a.PeriodTo);
    // The caller comes here just when the main document is empty, so this sheet becomes Items(0),
    // which addPerson and the person count use.
    main.Add(sheet);
}

// Builds the whole sheet in a local list and hands it over once it is finished. The company's tax
// number and name come from the main sheet, and stay empty if there is none.
void addPerson(TDokumentumok& docs, const TAccountingPerson& p)
{
    const TStringList* main = docs.Main()->Items(0);
    auto mainValue = [main](const char* code) {
        return main ? main->Values(QLatin1String(code)) : QString();
    };
    TStringList sheet;
    sheet.Add(line("0A0001C001A", mainValue("0A0001E002A")));
    sheet.Add(line("0A0001C002A", mainValue("0A0001E004A")));
    sheet.Add(line("0A0001C003A", p.TaxId));
    sheet.Add(line("0A0001C006A", p.TaxNumber));
    sheet.Add(line("0A0001C007A", p.CardNumber));
    sheet.Add(line("0A0001C008A", p.FarmNumber));
    sheet.Add(line("0A0001C009A", p.RegistrationNumber));
    sheet.Add(line("0A0001C010A", p.Name));
    sheet.Add(line("0A0001D001A", p.From));
    sheet.Add(line("0A0001D002A", p.To));
    sheet.Add(line("0C0001D0101AA", QString::number(p.Sum136And148)));
    sheet.Add(line("0C0001D0102AA", QString::number(p.Amount154)));
    sheet.Add(line("0D0001C0132AA", QString::number(p.Amount130)));
    sheet.Add(line("0D0001C0133AA", QString::number(p.Amount136)));
    sheet.Add(line("0D0001C0134AA", QString::number(p.Amount142)));
    sheet.Add(line("0D0001C0135AA", QString::number(p.Amount148)));
    if (p.FlagZero) sheet.Add(line("0D0001C0136AA", QStringLiteral("2")));
    sheet.Add(line("@11VISSZA", QStringLiteral("1")));

    // Totals are computed from the amounts added above, so they come after them. They are written
    // even when 0, and the clean-up that follows takes the zero ones out again, which is why it
    // runs last and not before.
    WriteTotals(sheet, 1);
    // The identity header as every person of the return has it.
    SetPageHeaders(sheet);
    CleanUpPersonSheet(sheet);

    AddAccountingPersonDocument(docs, sheet, p, 2);
}

} // namespace

bool AccountingFilesHoldRecords(const QString& folder)
{
    // The namespace must be spelled out: the plain name would find this one-argument function and
    // hide the shared one that takes the file names and the record size.
    return returns::AccountingFilesHoldRecords(folder, AFileName, MFileName, MRecordSize);
}

int MergeAccountingFiles(const QString& folder, TDokumentumok& docs, TConvertWarnings* warnings)
{
    TAccountingMain aRecord;
    std::vector<TAccountingPerson> persons;
    // Persons are collected first and merged afterwards. Merging them while reading would leave
    // docs half changed if a later record raised an error.
    ReadAccountingFiles(
        folder, AFileName, MFileName, MRecordSize, aRecord,
        [&persons](const TExportRecord& r) { persons.push_back(ReadAccountingPerson(r)); }, warnings);

    if (docs.Main()->Count() == 0) fillMainFromAccounting(docs, aRecord);

    const int added = MergeAccountingPersons<TAccountingPerson>(
        docs, persons, [&docs](const TAccountingPerson& p) { addPerson(docs, p); },
        [](TDokumentum& found, const TAccountingPerson& p) {
            // The codes stand in the order in which addPerson writes the same six amounts.
            AddAccountingAmounts(found, p,
                                 {"0C0001D0101AA", "0C0001D0102AA", "0D0001C0132AA", "0D0001C0133AA",
                                  "0D0001C0134AA", "0D0001C0135AA"});
            // The mark is set when the flag is there, but a person without the flag keeps whatever
            // the sheet already holds.
            if (!p.FlagZero) return;
            TStringList* sheet = found.Items(0);
            if (!sheet) sheet = found.Add(TStringList());
            sheet->SetValues(QStringLiteral("0D0001C0136AA"), QStringLiteral("2"));
        });

    // The person count is raised by the persons added; a return without
    // persons keeps it absent, as the main sheet's filler leaves it.
    TStringList& main = *docs.Main()->Items(0);
    const QString count = QStringLiteral("0A0001F006A");
    // A count of 12 with 3 added becomes 15, and an absent one with 2 added becomes 2. Persons
    // whose amounts went into an existing document are not counted again.
    if (added != 0 || main.IndexOfName(count) >= 0)
        main.SetValues(count, QString::number(ValueToInt64(main.Values(count)) + added));
    return added;
}

} // namespace returns::Form_A06081
