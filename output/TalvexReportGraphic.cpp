// The page commands of the graphic output modes (0 graphic page, 1 text page
// for character printers, 8): fonts and line feeds.

#include "output/TalvexReportUnit.h"
#include "platform/FormatSettings.h"

namespace output
{

void TTalvexReport::addLine(const QString& line)
{
    if (m_currentPage) m_currentPage->Add(line);
}

bool TTalvexReport::graphicFunction(const QString& name, const QString& argsIn, QString& result)
{
    Q_UNUSED(result);
    QString args = argsIn;
    auto nameArg = [&args] {
        QString a;
        TakeNextArgument(args, a);
        return RemoveQuotes(a);
    };
    if (name == QLatin1String("LINEFEED")) {
        const QString size = nameArg();
        int t = size.trimmed().isEmpty() ? LineHeight : ResolveSizeKeyword(size, LineHeight);
        if (m_outputMode == 1 && LineHeight > 0) {
            // Character printers move by whole lines; the rest waits.
            const int w = PendingRemainder + t;
            t = w / LineHeight * LineHeight;
            PendingRemainder = w % LineHeight;
        }
        YPos += t;
    } else if (name == QLatin1String("SETFONT")) {
        const QString font = nameArg();
        const QString size = nameArg();
        const QString style = nameArg();
        addLine(QStringLiteral("setfont=%1; %2; %3").arg(font, size, style));
        CurrentFontName = font;
        CurrentFontSize = platform::StrToIntDef(size, 10);
        CurrentFontStyle = ParseFontStyle(style.toUpper());
    } else if (name == QLatin1String("SETFONTSTYLE")) {
        const QString style = nameArg();
        addLine(QStringLiteral("setfontstyle=") + style);
        CurrentFontStyle = ParseFontStyle(style.toUpper());
    } else if (name == QLatin1String("SETFONTSIZE")) {
        const QString size = nameArg();
        addLine(QStringLiteral("setfontsize=") + size);
        CurrentFontSize = platform::StrToIntDef(size, 10);
    } else if (name == QLatin1String("SETFONTNAME")) {
        const QString font = nameArg();
        addLine(QStringLiteral("setfontname=") + font);
        CurrentFontName = font;
    } else if (name == QLatin1String("SETFONTCOLOR")) {
        addLine(QStringLiteral("fontcolor=") + nameArg());
    } else {
        return false;
    }
    return true;
}

} // namespace output
