#include "returns/convert/k0608/Form_A0608.h"

#include "library/GeneralCommonTexts.h"
#include "library/StringUtils.h"

#include <QHash>

#include <cmath>

namespace returns::Form_A0608
{

namespace
{

const QString AFileName = QStringLiteral("T0608A.dat");
const QString MFileName = QStringLiteral("T0608M.dat");
constexpr int ARecordSize = 238;
constexpr int MRecordSize = 161;

// A converted text: trimmed, decoded from the DOS code page, cut to width.
QString converted(const TExportRecord& r, int offset, int slot, int width)
{
    return library::trimBlanks(r.Text(offset, slot)).left(width);
}

TDateTime dateOf(const QString& text)
{
    return library::YYYYMMDDToDate(text);
}

// A 6-byte real rounded to a whole number, half to even (the FPU's rounding).
qint64 roundHalfEven(double value)
{
    const double rounded = std::nearbyint(value);
    if (!(std::fabs(rounded) < 9.2e18))
        throw platform::EConvertError(QStringLiteral("the amount %1 is out of range").arg(value));
    return static_cast<qint64>(rounded);
}

QString taxIdKey(const QString& taxId)
{
    return library::trimBlanks(taxId);
}

QString line(const char* code, const QString& value)
{
    return QLatin1String(code) + QLatin1Char('=') + value;
}

} // namespace

TAccountingMain ReadAccountingMain(const TExportRecord& r)
{
    TAccountingMain a;
    a.Name = converted(r, 0, 41, 40);
    a.TaxNumber = r.Text(41, 12);
    a.PostalCode = r.Text(53, 5);
    a.Town = converted(r, 58, 41, 40);
    a.Street = converted(r, 99, 41, 40);
    a.House = r.Text(140, 11);
    a.Floor = r.Text(151, 6);
    a.Door = r.Text(157, 6);
    a.Contact = converted(r, 163, 41, 40);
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
    p.Name = converted(r, 0, 61, 60);
    p.TaxId = r.Text(61, 11);
    p.TaxNumber = r.Text(72, 12);
    p.CardNumber = r.Text(84, 8);
    p.FarmNumber = r.Text(92, 9);
    p.RegistrationNumber = r.Text(101, 11);
    p.From = r.Text(112, 9);
    p.To = r.Text(121, 9);
    p.PeriodFrom = dateOf(p.From);
    p.PeriodTo = dateOf(p.To);
    p.Amount130 = roundHalfEven(r.Real48(130));
    p.Amount136 = roundHalfEven(r.Real48(136));
    p.Amount142 = roundHalfEven(r.Real48(142));
    p.Amount148 = roundHalfEven(r.Real48(148));
    p.Amount154 = roundHalfEven(r.Real48(154));
    p.Sum136And148 = roundHalfEven(r.Real48(136) + r.Real48(148));
    p.FlagZero = r.Byte(160) == 0;
    return p;
}

TDokumentum* FindPersonDocument(const TDokumentumok& docs, const QString& taxId)
{
    const QString key = taxIdKey(taxId);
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
    sheet->SetValues(code, QString::number(whole ? held + amount : amount));
}

void FillMainFromAccounting(TDokumentumok& docs, const TAccountingMain& a)
{
    TStringList sheet;
    for (const auto& [code, value] :
         {std::pair{"0A0001C002A", a.TaxNumber}, {"0A0001C007A", a.Name}, {"0A0001C008A", a.PostalCode},
          {"0A0001C009A", a.Town}, {"0A0001C010A", a.Street}, {"0A0001C012A", a.House},
          {"0A0001C015A", a.Floor}, {"0A0001C016A", a.Door}, {"0A0001C027A", a.Contact},
          {"0A0001C026A", a.Phone}, {"0A0001C028A", a.From}, {"0A0001C029A", a.To}})
        sheet.Add(line(code, value));
    TDokumentum& main = *docs.Main();
    main.Add(sheet);
    main.SetKind(1);
    main.SetName(a.Name);
    main.SetTaxId(a.TaxNumber);
    main.SetPeriodFrom(a.PeriodFrom);
    main.SetPeriodTo(a.PeriodTo);
}

void AddPersonFromAccounting(TDokumentumok& docs, const TAccountingPerson& p)
{
    const TStringList* main = docs.Main()->Items(0);
    auto mainValue = [main](const char* code) { return main ? main->Values(QLatin1String(code)) : QString(); };
    TStringList sheet;
    sheet.Add(line("0A0001C001A", mainValue("0A0001C002A")));
    sheet.Add(line("0A0001C004A", mainValue("0A0001C007A")));
    sheet.Add(line("0A0001C005A", p.TaxId));
    sheet.Add(line("0A0001C008A", p.TaxNumber));
    sheet.Add(line("0A0001C009A", p.CardNumber));
    sheet.Add(line("0A0001C010A", p.FarmNumber));
    sheet.Add(line("0A0001C011A", p.RegistrationNumber));
    sheet.Add(line("0A0001C012A", p.Name));
    sheet.Add(line("0A0001C013A", p.From));
    sheet.Add(line("0A0001C014A", p.To));
    sheet.Add(line("0C0001D0101AA", QString::number(p.Sum136And148)));
    sheet.Add(line("0C0001D0102AA", QString::number(p.Amount154)));
    sheet.Add(line("0D0001C0132AA", QString::number(p.Amount130)));
    sheet.Add(line("0D0001C0133AA", QString::number(p.Amount136)));
    sheet.Add(line("0D0001C0134AA", QString::number(p.Amount142)));
    sheet.Add(line("0D0001C0135AA", QString::number(p.Amount148)));
    if (p.FlagZero) sheet.Add(line("0D0001C0136AA", QStringLiteral("2")));

    SetPageHeaders(sheet);
    TA0608_Konvert::WriteTotals(sheet, 1);
    CleanUpPersonSheet(sheet);

    auto document = std::make_unique<TDokumentum>();
    document->Add(sheet);
    document->SetName(p.Name);
    document->SetTaxId(p.TaxId);
    document->SetPeriodFrom(p.PeriodFrom);
    document->SetPeriodTo(p.PeriodTo);
    document->SetKind(1);
    docs.AddOwned(std::move(document));
}

bool AccountingFilesHoldRecords(const QString& folder)
{
    TExportFile a(AFileName, ARecordSize), m(MFileName, MRecordSize);
    a.Open(folder, TExportFile::Optional, nullptr, true);
    m.Open(folder, TExportFile::Optional, nullptr);
    return a.Count() > 0 || m.Count() > 0;
}

int MergeAccountingFiles(const QString& folder, TDokumentumok& docs, TConvertWarnings* warnings)
{
    // Both files are read and checked before the return is touched, so a bad
    // date leaves no half-merged return behind.
    auto failed = [](const QString& file, int record, const platform::Exception& e) {
        return EExportFileError(QStringLiteral("%1: record %2: %3").arg(file).arg(record).arg(e.Message()));
    };
    TAccountingMain aRecord;
    {
        TExportFile file(AFileName, ARecordSize);
        file.Open(folder, TExportFile::Optional, warnings, true);
        TExportRecord r;
        if (file.Count() > 0 && file.ReadFirst(r)) {
            try {
                aRecord = ReadAccountingMain(r);
            } catch (const platform::EConvertError& e) {
                throw failed(AFileName, 1, e);
            }
        }
    }
    std::vector<TAccountingPerson> persons;
    {
        TExportFile file(MFileName, MRecordSize);
        file.Open(folder, TExportFile::Optional, warnings);
        persons.reserve(static_cast<size_t>(file.Count()));
        TExportRecord r;
        for (int i = 0; i < file.Count(); ++i) {
            if (!file.Read(i, r)) continue; // named in a warning by the read
            try {
                persons.push_back(ReadAccountingPerson(r));
            } catch (const platform::EConvertError& e) {
                throw failed(MFileName, i + 1, e);
            }
        }
    }

    if (docs.Main()->Count() == 0) FillMainFromAccounting(docs, aRecord);

    // The persons by tax identifier, the first document of each; a person
    // added here is found by the records after it.
    QHash<QString, TDokumentum*> byTaxId;
    for (int i = 0; i < docs.Count(); ++i) {
        const QString key = taxIdKey(docs.Items(i)->TaxId());
        if (!key.isEmpty() && !byTaxId.contains(key)) byTaxId.insert(key, docs.Items(i));
    }
    int added = 0;
    for (const TAccountingPerson& p : persons) {
        const QString key = taxIdKey(p.TaxId);
        TDokumentum* found = key.isEmpty() ? nullptr : byTaxId.value(key);
        if (!found) {
            AddPersonFromAccounting(docs, p);
            ++added;
            if (!key.isEmpty()) byTaxId.insert(key, docs.Items(docs.Count() - 1));
            continue;
        }
        AddToField(*found, QStringLiteral("0C0001D0101AA"), p.Sum136And148);
        AddToField(*found, QStringLiteral("0C0001D0102AA"), p.Amount154);
        AddToField(*found, QStringLiteral("0D0001C0132AA"), p.Amount130);
        AddToField(*found, QStringLiteral("0D0001C0133AA"), p.Amount136);
        AddToField(*found, QStringLiteral("0D0001C0134AA"), p.Amount142);
        AddToField(*found, QStringLiteral("0D0001C0135AA"), p.Amount148);
        if (p.FlagZero) found->Items(0)->SetValues(QStringLiteral("0D0001C0136AA"), QStringLiteral("2"));
    }

    TStringList& main = *docs.Main()->Items(0);
    main.SetValues(QStringLiteral("0A0001C034A"),
                   QString::number(ValueToInt64(main.Values(QStringLiteral("0A0001C034A"))) + added));
    return added;
}

} // namespace returns::Form_A0608
