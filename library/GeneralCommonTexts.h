#pragma once

#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>

// The tax-return program's text, code-page and date helpers of the unit
// GeneralCommon (included at the end of GeneralCommon.h).
namespace library
{

// The byte's three-digit octal form (255 gives "377", 10 gives "012").
QString ByteToOctal(quint8 B);

// The text of S before a case-insensitive SubStr, found as TextAfterText
// finds it; Default when not found.
QString TextBeforeText(const QString& S, const QString& SubStr, const QString& Default = QString(),
                       int Offset = 1, bool FromEnd = false);

// Every byte found in table FromTable of CodePageTables becomes the byte at
// the same position of ToTable (the first position where it occurs counts);
// every other byte is kept as it is. This is not a code-page decoder: the
// payroll exports rely on exactly these 26 positions.
QByteArray ConvertCodePage(const QByteArray& S, quint8 FromTable, quint8 ToTable);
// A payroll export's DOS text as the programs read it: ConvertCodePage from
// table 1 to table 2, then the bytes read as Windows-1250.
QString ConvertDosExportText(const QByteArray& S);

// The year in decimal, then month and day with two digits each; '' for 0.
QString DateToYYYYMMDD(platform::TDateTime Date);
// 0 for '' and "0"; otherwise year (1980 when not a number), month and day (1
// when not a number) from characters 1-4, 5-6 and 7-8. An impossible date
// raises EConvertError.
platform::TDateTime YYYYMMDDToDate(const QString& S);

} // namespace library
