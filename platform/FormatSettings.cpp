#include "platform/FormatSettings.h"

namespace platform
{

namespace
{

TFormatSettings makeHungarian()
{
    TFormatSettings s;
    s.DecimalSeparator = QLatin1Char(',');
    s.ThousandSeparator = QLatin1Char(' ');
    s.DateSeparator = QLatin1Char('.');
    s.TimeSeparator = QLatin1Char(':');
    s.ShortDateFormat = QStringLiteral("yyyy. mm. dd.");
    s.LongDateFormat = QStringLiteral("yyyy. mmmm d.");
    s.ShortTimeFormat = QStringLiteral("H:mm");
    s.LongTimeFormat = QStringLiteral("H:mm:ss");
    s.TimeAMString = QStringLiteral("de.");
    s.TimePMString = QStringLiteral("du.");
    s.ShortMonthNames = {QStringLiteral("jan."), QStringLiteral("febr."), QStringLiteral("márc."),
                         QStringLiteral("ápr."), QStringLiteral("máj."),  QStringLiteral("jún."),
                         QStringLiteral("júl."), QStringLiteral("aug."),  QStringLiteral("szept."),
                         QStringLiteral("okt."), QStringLiteral("nov."),  QStringLiteral("dec.")};
    s.LongMonthNames = {QStringLiteral("január"),  QStringLiteral("február"),   QStringLiteral("március"),
                        QStringLiteral("április"), QStringLiteral("május"),     QStringLiteral("június"),
                        QStringLiteral("július"),  QStringLiteral("augusztus"), QStringLiteral("szeptember"),
                        QStringLiteral("október"), QStringLiteral("november"),  QStringLiteral("december")};
    s.ShortDayNames = {QStringLiteral("V"),  QStringLiteral("H"), QStringLiteral("K"),  QStringLiteral("Sze"),
                       QStringLiteral("Cs"), QStringLiteral("P"), QStringLiteral("Szo")};
    s.LongDayNames = {QStringLiteral("vasárnap"), QStringLiteral("hétfő"),     QStringLiteral("kedd"),
                      QStringLiteral("szerda"),   QStringLiteral("csütörtök"), QStringLiteral("péntek"),
                      QStringLiteral("szombat")};
    s.CurrencyString = QStringLiteral("Ft");
    s.CurrencyFormat = 3;
    s.NegCurrFormat = 8;
    s.CurrencyDecimals = 2;
    s.TwoDigitYearCenturyWindow = 50;
    return s;
}

TFormatSettings makeInvariant()
{
    TFormatSettings s;
    s.DecimalSeparator = QLatin1Char('.');
    s.ThousandSeparator = QChar();
    s.DateSeparator = QLatin1Char('/');
    s.TimeSeparator = QLatin1Char(':');
    s.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    s.LongDateFormat = QStringLiteral("dddd, dd mmmm yyyy");
    s.ShortTimeFormat = QStringLiteral("hh:nn:ss");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.TimeAMString = QStringLiteral("AM");
    s.TimePMString = QStringLiteral("PM");
    s.ShortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                         QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                         QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                         QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    s.LongMonthNames = {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    s.ShortDayNames = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                       QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                       QStringLiteral("Sat")};
    s.LongDayNames = {QStringLiteral("Sunday"),    QStringLiteral("Monday"),   QStringLiteral("Tuesday"),
                      QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                      QStringLiteral("Saturday")};
    s.CurrencyString = QStringLiteral("\u00A4");
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 0;
    s.CurrencyDecimals = 2;
    s.TwoDigitYearCenturyWindow = 50;
    return s;
}

} // namespace

const TFormatSettings& HungarianFormatSettings()
{
    static const TFormatSettings settings = makeHungarian();
    return settings;
}

const TFormatSettings& InvariantFormatSettings()
{
    static const TFormatSettings settings = makeInvariant();
    return settings;
}

} // namespace platform
