/*
 * Adds the accounting program's two-file export to a 06084 return. The A record supplies the main
 * sheet when the return has none, and each M record either becomes a new person sheet or is merged
 * into a person already there. Both files are read into local variables before the return is
 * changed. The main sheet has to stand before persons are added, since a new person's sheet copies
 * fields from it and the closing counts are written to it.
 */
#include "returns/convert/k06084/Form_A06084.h"

#include "returns/convert/SheetTools.h"

namespace returns::Form_A06084
{

namespace
{

const QString AFileName = QStringLiteral("T06084A.dat");
const QString MFileName = QStringLiteral("T06084M.dat");
constexpr int MRecordSize = 338;

// The codes that must stand in an ordinary return even without amounts.
const char* const RequiredZeroFields[] = {"0B0001C0001MA"};

// The main sheet from the accounting program's A record, every field written
// even when empty.
void fillMainFromAccounting(TDokumentumok& docs, const TAccountingMain& a)
{
    TStringList sheet;
    for (const auto& [code, value] : {std::pair{"0A0001E002A", a.TaxNumber},
                                      {"0A0001E007A", a.Name},
                                      {"0A0001E008A", a.PostalCode},
                                      {"0A0001E009A", a.Town},
                                      {"0A0001E010A", a.Street},
                                      {"0A0001E012A", a.House},
                                      {"0A0001E015A", a.Floor},
                                      {"0A0001E016A", a.Door},
                                      {"0A0001E027A", a.Contact},
                                      {"0A0001E026A", a.Phone},
                                      {"0A0001E028A", a.From},
                                      {"0A0001E029A", a.To}})
        sheet.Add(SheetLine(code, value));
    TDokumentum& main = *docs.Main();
    main.SetKind(6);
    main.SetName(a.Name);
    main.SetTaxId(a.TaxNumber);
    main.SetPeriodFrom(a.PeriodFrom);
    main.SetPeriodTo(a.PeriodTo);
    // The sheet holds only "0A" lines here, so nothing is filtered out; the call adds
    // "0B0001C0001MA=0" in either mode.
    FilterSheetParts(sheet, docs.IsCorrection());
    main.Add(sheet);
}

// Builds a new person's sheet from one M record and three fields of the main sheet, which read as
// empty when there is no main sheet.
void addPerson(TDokumentumok& docs, const TAccountingPersonDetails& p)
{
    const TStringList* main = docs.Main()->Items(0);
    auto mainValue = [main](const char* code) {
        return main ? main->Values(QLatin1String(code)) : QString();
    };
    TStringList sheet;
    sheet.Add(SheetLine("0A0001C001A", mainValue("0A0001E002A")));
    sheet.Add(SheetLine("0A0001C002A", mainValue("0A0001E004A")));
    sheet.Add(SheetLine("0A0001C003A", mainValue("0A0001E007A")));
    sheet.Add(SheetLine("0A0001C004A", p.TaxId));
    sheet.Add(SheetLine("0A0001C007A", p.TaxNumber));
    // Any value other than 0 or 1 writes no line at all.
    if (p.Sex == 0) sheet.Add(SheetLine("0A0001C005A", QStringLiteral("2")));
    if (p.Sex == 1) sheet.Add(SheetLine("0A0001C005A", QStringLiteral("1")));
    sheet.Add(SheetLine("0A0001C006A", p.Citizenship));
    sheet.Add(SheetLine("0A0001C008A", p.CardNumber));
    sheet.Add(SheetLine("0A0001C009A", p.FarmNumber));
    sheet.Add(SheetLine("0A0001C010A", p.RegistrationNumber));
    sheet.Add(SheetLine("0A0001C011A", p.Name));
    sheet.Add(SheetLine("0A0001C012A", p.BirthName));
    sheet.Add(SheetLine("0A0001C014A", p.BirthPlace));
    sheet.Add(SheetLine("0A0001C015A", p.BirthDate));
    sheet.Add(SheetLine("0A0001C013A", p.MotherName));
    sheet.Add(SheetLine("0A0001D001A", p.From));
    sheet.Add(SheetLine("0A0001D002A", p.To));
    // Row 103 is the sum of rows 101 and 102 in column B. Row 101 is not written here, so both
    // lines carry the same amount: 500 gives 0 + 500 = 500.
    if (p.Sum136And148 != 0) {
        sheet.Add(SheetLine("0C0001D0102BA", QString::number(p.Sum136And148)));
        sheet.Add(SheetLine("0C0001D0103BA", QString::number(p.Sum136And148)));
    }
    sheet.Add(SheetLine("0C0001D0104BA", QString::number(p.Amount154)));
    sheet.Add(SheetLine("0D0001C0132AA", QString::number(p.Amount130)));
    sheet.Add(SheetLine("0D0001C0133AA", QString::number(p.Amount136)));
    sheet.Add(SheetLine("0D0001C0134AA", QString::number(p.Amount142)));
    sheet.Add(SheetLine("0D0001C0135AA", QString::number(p.Amount148)));
    if (p.FlagZero) {
        sheet.Add(SheetLine("0D0001C006A", QStringLiteral("2")));
        sheet.Add(SheetLine("0D0001C0136AA", QStringLiteral("2")));
    }
    // The headers copy the "0A0001C" fields, so those must be in the sheet by now. Counting pages
    // before the clean-up is sound because rows 104 and 132 are written even as 0, which keeps the
    // C and D pages from being dropped as bare.
    SetPageHeaders(sheet);
    CleanUpPersonSheet(sheet);

    AddAccountingPersonDocument(docs, sheet, p, 6);
}

// Empty, fractional or overflowing text counts as 0; " 12 " gives 12 and "1,5" gives 0.
qint64 wholeOrZero(const QString& text)
{
    bool whole = false;
    const qint64 v = text.trimmed().toLongLong(&whole);
    return whole ? v : 0;
}

} // namespace

void FilterSheetParts(TStringList& sheet, bool correctionMode)
{
    SortSheet(sheet);
    // Walks backwards so that a deletion does not shift lines still to be visited.
    for (int i = sheet.Count() - 1; i >= 0; --i) {
        const QString letter = sheet.Strings(i).left(2).toUpper();
        const bool keep =
            letter == QLatin1String("0A") ||
            ((letter == QLatin1String("0F") || letter == QLatin1String("0G")) ? correctionMode
                                                                              : !correctionMode);
        if (!keep) sheet.Delete(i);
    }
    bool hasAmounts = false;
    for (int i = 0; i < sheet.Count() && !hasAmounts; ++i) {
        const QString l = sheet.Strings(i);
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        // Only a line with text after "=" counts: "0C0001D0104BA=0" does, "0C0001D0104BA=" does
        // not.
        hasAmounts =
            eq >= 0 && eq + 1 < l.size() && l.size() > 1 && QStringLiteral("BCDE").contains(l[1].toUpper());
    }
    for (const char* c : RequiredZeroFields) {
        const QString code = QLatin1String(c);
        const QString value = sheet.Values(code);
        // A self-revision gets the "0" regardless, although its other sheet B lines were removed
        // above.
        if ((value.isEmpty() && !hasAmounts) || correctionMode)
            sheet.SetValues(code, QStringLiteral("0"));
        else if (value == QLatin1String("0") && hasAmounts)
            sheet.Delete(sheet.IndexOfName(code));
    }
    SortSheet(sheet);
}

int MergeAccountingFiles(const QString& folder, TDokumentumok& docs, TConvertWarnings* warnings)
{
    TAccountingMain aRecord;
    std::vector<TAccountingPersonDetails> persons;
    const bool hasMain = ReadAccountingFiles(
        folder, AFileName, MFileName, MRecordSize, aRecord,
        [&persons](const TExportRecord& r) { persons.push_back(ReadAccountingPersonDetails(r)); }, warnings);

    // Runs even when hasMain is false, so that Items(0) exists for the code below.
    if (docs.Main()->Count() == 0) fillMainFromAccounting(docs, aRecord);

    const int added = MergeAccountingPersons<TAccountingPersonDetails>(
        docs, persons, [&docs](const TAccountingPersonDetails& p) { addPerson(docs, p); },
        [](TDokumentum& found, const TAccountingPersonDetails& p) {
            MergeAccountingPersonData(found, p,
                                      {"0C0001D0102BA", "0C0001D0104BA", "0D0001C0132AA", "0D0001C0133AA",
                                       "0D0001C0134AA", "0D0001C0135AA"},
                                      "0D0001C0136AA");
        });

    if (hasMain) {
        docs.SetCompanyName(aRecord.Name);
        docs.SetTaxNumber(aRecord.TaxNumber);
    }
    TStringList& main = *docs.Main()->Items(0);
    // Only persons newly added raise the count: 12 already there and 3 added give 15. An empty
    // field starts from 0.
    main.SetValues(QStringLiteral("0A0001E035A"),
                   QString::number(wholeOrZero(main.Values(QStringLiteral("0A0001E035A"))) + added));
    // Rewrites the field as a plain whole number, so it is present even if it was missing before.
    main.SetValues(QStringLiteral("0B0001C0001MA"),
                   QString::number(wholeOrZero(main.Values(QStringLiteral("0B0001C0001MA")))));
    return added;
}

} // namespace returns::Form_A06084
