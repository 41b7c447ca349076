#include "returns/convert/Konvert.h"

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

TKonvert::~TKonvert() = default;

} // namespace returns
