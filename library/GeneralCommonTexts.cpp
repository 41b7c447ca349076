/*
 * Turns text and dates into the forms that exchanged data uses: octal digits for a byte, the part
 * of a text before a marker, bytes moved from one code-page table to another, and dates as
 * YYYYMMDD text. The functions keep no state between calls; ConvertDosExportText is the one that
 * builds on another function here.
 */
#include "library/GeneralCommonTexts.h"

#include "library/GeneralCommon.h"
#include "library/StringUtils.h"
#include "platform/Codecs.h"

#include <array>

namespace library
{

QString ByteToOctal(quint8 B)
{
    return QString::number((B >> 6) & 3) + QString::number((B >> 3) & 7) + QString::number(B & 7);
}

QString TextBeforeText(const QString& S, const QString& SubStr, const QString& Default, int Offset,
                       bool FromEnd)
{
    if (SubStr.isEmpty()) return Default;
    // The position found in the upper-cased copy is used to cut S itself, so the copy must keep
    // S's length.
    const QString upperS = upperSameLength(S);
    const QString upperSub = upperSameLength(SubStr);
    int pos = 0;
    if (FromEnd)
        pos = LastPos(upperSub, upperS, Offset);
    else {
        const qsizetype from = Offset < 1 ? 0 : Offset - 1;
        pos = from < upperS.size() ? static_cast<int>(upperS.indexOf(upperSub, from) + 1) : 0;
    }
    return pos == 0 ? Default : S.left(pos - 1);
}

QByteArray ConvertCodePage(const QByteArray& S, quint8 FromTable, quint8 ToTable)
{
    if (FromTable >= CodePageTables.size() || ToTable >= CodePageTables.size()) return S;
    const TCodePageTable& from = CodePageTables[FromTable];
    const TCodePageTable& to = CodePageTables[ToTable];
    std::array<int, 256> map;
    map.fill(-1);
    // Going backwards lets the earliest position win when a byte occurs twice in the table, as it
    // is written last.
    for (int i = static_cast<int>(from.size()) - 1; i >= 0; --i)
        map[from[static_cast<size_t>(i)]] = to[static_cast<size_t>(i)];
    QByteArray result = S;
    for (char& c : result) {
        const int m = map[static_cast<unsigned char>(c)];
        if (m >= 0) c = static_cast<char>(m);
    }
    return result;
}

QString ConvertDosExportText(const QByteArray& S)
{
    return platform::FromWin1250(ConvertCodePage(S, 1, 2));
}

QString DateToYYYYMMDD(platform::TDateTime Date)
{
    if (Date == 0) return QString();
    int y = 0, m = 0, d = 0;
    platform::DecodeDate(Date, y, m, d);
    return QStringLiteral("%1%2%3").arg(y).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
}

platform::TDateTime YYYYMMDDToDate(const QString& S)
{
    if (S.isEmpty() || S == QLatin1String("0")) return 0;
    auto number = [&](int from, int count, int fallback) {
        bool ok = false;
        const int n = S.mid(from, count).toInt(&ok);
        return ok ? n : fallback;
    };
    // Missing characters read as an empty text, which is no number: "2024" gives 1 January 2024.
    return platform::EncodeDate(number(0, 4, 1980), number(4, 2, 1), number(6, 2, 1));
}

} // namespace library
