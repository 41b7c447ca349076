#include "returns/convert/Konvert.h"

#include "platform/DateTime.h"
#include "returns/ReturnProgress.h"
#include "returns/convert/ExportFile.h"
#include "returns/convert/ExportRecord.h"

namespace returns
{

const TDateTime NoDate = 2.0; // 1900-01-01 counted from 1899-12-30

QString PageInstanceText(int page)
{
    return QString::number(page + 10000).right(4);
}

QString FieldCode(QChar sheet, int page, QChar group, int row, QChar column)
{
    QString code;
    code.reserve(13);
    code += QLatin1Char('0');
    code += sheet;
    code += PageInstanceText(page);
    code += group;
    code += QString::number(row).rightJustified(4, QLatin1Char('0'));
    code += column;
    code += QLatin1Char('A');
    return code;
}

QString HeaderCode(QChar sheet, int page, int n)
{
    return QLatin1Char('0') + sheet + PageInstanceText(page) + QLatin1Char('B') +
           QString::number(n).rightJustified(3, QLatin1Char('0')) + QLatin1Char('A');
}

bool IsFieldCode(const QString& code)
{
    if (code.size() != 13 || code[0] != QLatin1Char('0') || code[12].toUpper() != QLatin1Char('A')) return false;
    for (int i : {2, 3, 4, 5, 7, 8, 9, 10})
        if (!code[i].isDigit()) return false;
    return true;
}

QString RowKey(const QString& code)
{
    if (!IsFieldCode(code)) return QString();
    return code.left(2) + code.mid(7, 6);
}

QString QuotesToApostrophes(const QString& value)
{
    QString out = value;
    out.replace(QLatin1Char('"'), QLatin1Char('\''));
    return out;
}

QString DateText(TDateTime value)
{
    int year = 0, month = 0, day = 0;
    platform::DecodeDate(value, year, month, day);
    return QString::number(year) + QString::number(month).rightJustified(2, QLatin1Char('0')) +
           QString::number(day).rightJustified(2, QLatin1Char('0'));
}

QString ExportTextValue(const QString& value)
{
    return QuotesToApostrophes(TrimExportText(value));
}

QString DatePart(const QString& dateText, TDatePart part)
{
    switch (part) {
    case TDatePart::Day:
        return dateText.mid(6, 2);
    case TDatePart::MonthDay:
        return dateText.mid(4, 4);
    case TDatePart::Whole:
        break;
    }
    return dateText;
}

void WriteCompanyHeader(const TExportRecord& company, TFieldList& list)
{
    SetText(list, QStringLiteral("0A0001C002A"), company.Text(130, 21));
    SetText(list, QStringLiteral("0A0001C007A"), company.Text(0, 31));
    WriteCompanySeat(company, list);
}

TSummaryProgressScope::TSummaryProgressScope()
    : TReturnProgressScope(QStringLiteral("Összesítő adatok generálása...\r\n(Ez akár percekig is eltarthat. "
                                          "Kérjük, várjon türelemmel!)"),
                           QStringLiteral("Művelet"), 0)
{
}

TKonvert::~TKonvert() = default;

TExportRecord TKonvert::ReadCompanyRecord(const QString& folder, int size, const QString& fileName)
{
    TExportFile companyFile(fileName, size);
    companyFile.Open(folder, TExportFile::Optional, warnings(), true);
    TExportRecord first;
    if (companyFile.ReadFirst(first)) return first;
    return TExportRecord(QByteArray(size, '\0'));
}

void TKonvert::SetReturnHeader(TDokumentumok& docs, int kind, const TExportRecord& company, TDateTime periodFrom,
                               TDateTime periodTo, int taxNumberSlot)
{
    docs.SetKind(static_cast<TReturnKind>(kind));
    docs.SetCompanyName(TrimExportText(QuotesToApostrophes(company.Text(0, 31))));
    docs.SetTaxNumber(QuotesToApostrophes(company.Text(130, taxNumberSlot)));
    docs.SetPeriodFrom(periodFrom);
    docs.SetPeriodTo(periodTo);
    docs.SetMonth(platform::MonthOf(periodFrom));
    TDokumentum* main = docs.Main();
    main->SetKind(static_cast<TReturnKind>(kind));
    main->SetName(docs.CompanyName());
    main->SetTaxId(docs.TaxNumber());
    main->SetPeriodFrom(periodFrom);
    main->SetPeriodTo(periodTo);
}

int TKonvert::WalkPersons(TExportFile& persons, TDokumentumok& docs, int kind, TDateTime periodFrom,
                          TDateTime periodTo,
                          const std::function<void(const TExportRecord& person, TFieldList& list)>& fill,
                          const std::function<void(TStringList& sheet)>& finish,
                          const TPersonIndexLayout& layout, const QString& caption)
{
    const int total = persons.Count();
    int made = 0;
    int unreadable = 0;
    {
        TReturnProgressScope progress(
            QString(), caption.isEmpty() ? QStringLiteral("Személyek adatainak feldolgozása...") : caption, total);
        TFieldList list;
        TStringList sheet;
        TExportRecord person;
        for (int index = 0; index < total; ++index) {
            if (index > 0) progress.Step();
            ReturnProgress().SetMessage(QStringLiteral("%1 / %2").arg(index).arg(total - 1));
            list.Clear();
            // An unreadable person record makes no document: its data would
            // be whatever the failed read left behind.
            if (!persons.Read(index, person)) {
                ++unreadable;
                continue;
            }
            fill(person, list);
            list.AssignTo(sheet);
            finish(sheet);

            auto document = std::make_unique<TDokumentum>();
            document->Add(sheet);
            document->SetName(QuotesToApostrophes(person.Text(layout.NameOffset, layout.NameSlot)));
            document->SetTaxId(QuotesToApostrophes(person.Text(layout.TaxIdOffset, layout.TaxIdSlot)));
            document->SetPeriodFrom(periodFrom);
            document->SetPeriodTo(periodTo);
            document->SetKind(static_cast<TReturnKind>(kind));
            docs.AddOwned(std::move(document));
            ++made;
        }
    }
    if (unreadable > 0)
        warn(QStringLiteral("%1: %2 person records could not be read; no document was made for them")
                 .arg(persons.FileName())
                 .arg(unreadable));
    return made;
}

} // namespace returns
