#include "output/TalvexReportUnit.h"

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "output/SimplePDFUnit.h"
#include "output/TalvexExportUnit.h"
#include "platform/Exceptions.h"

#include <QDateTime>

namespace output
{

int ResolveSizeKeyword(const QString& textIn, int base)
{
    const QString text = textIn.trimmed().toUpper();
    if (text.isEmpty()) return 0;
    if (text.endsWith(QLatin1Char('%'))) {
        bool ok = false;
        const int n = text.left(text.size() - 1).trimmed().toInt(&ok);
        return ok ? static_cast<int>(static_cast<long long>(base) * n / 100) : 0;
    }
    bool ok = false;
    const int n = text.toInt(&ok);
    if (ok && n != -1) return n;
    if (text == QLatin1String("HALF")) return base / 2;
    if (text == QLatin1String("THIRD")) return base / 3;
    if (text == QLatin1String("QUARTER")) return base / 4;
    if (text == QLatin1String("TWOTHIRD")) return base * 2 / 3;
    if (text == QLatin1String("THREEFOURTH")) return base * 3 / 4;
    if (text == QLatin1String("SEVENEIGHTH")) return base * 7 / 8;
    if (text == QLatin1String("ONEEIGHTH")) return base / 8;
    if (text == QLatin1String("DOUBLE")) return base * 2;
    if (text == QLatin1String("TRIPLE")) return base * 3;
    if (text == QLatin1String("SIMPLE") || text == QLatin1String("SINGLE")) return base;
    if (text.startsWith(QLatin1String("LINECOUNT"))) {
        const QString digits = text.mid(9, 3);
        bool dok = false;
        const int count = digits.toInt(&dok);
        return dok ? count * base : 0;
    }
    return 0;
}

void TakeNextArgument(QString& args, QString& arg)
{
    bool quoted = false;
    int depth = 0;
    int end = -1;
    for (int i = 0; i < args.size(); ++i) {
        const QChar c = args.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (depth == 0 && (c == QLatin1Char(',') || c == QLatin1Char(')'))) {
            end = i;
            break;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
    }
    if (end < 0) {
        arg = args.trimmed();
        args.clear();
        return;
    }
    arg = args.left(end).trimmed();
    if (end + 1 < args.size() && args.at(end + 1) != QLatin1Char(')')) {
        QString rest = args.mid(end + 1);
        int i = 0;
        while (i < rest.size() && rest.at(i) == QLatin1Char(' '))
            ++i;
        args = rest.mid(i).left(255);
    } else {
        args.clear();
    }
}

TTalvexReport::TTalvexReport(QObject* owner) : QObject(owner) {}

TTalvexReport::~TTalvexReport() = default;

void TTalvexReport::Clear(bool all)
{
    GetTextContext = 0;
    if (all) {
        m_languages.Clear();
        m_activeLayout.Clear();
        m_definedLayout.Clear();
    }
    m_pages.Clear();
    if (m_languages.Count() > 0) {
        m_languages.SelectBaseLanguage(QStringLiteral("Magyar"));
        if (m_languages.BaseIndex() == -1) m_languages.SetBaseIndex(0);
        m_languages.SetCurrentIndex(m_languages.BaseIndex());
    }
    AutoLineFeed = true;
    PassThrough = false;
    PageNesting = 0;
}

void TTalvexReport::ApplyLayoutPageInfo()
{
    m_pageInfo.Assign(m_activeLayout.PageInfo);
}

void TTalvexReport::StoreActiveLayoutPageInfo()
{
    m_activeLayout.PageInfo.Assign(m_pageInfo);
}

void TTalvexReport::StoreDefinedLayoutPageInfo()
{
    m_definedLayout.PageInfo.Assign(m_pageInfo);
}

void TTalvexReport::FillPageNumbers(const QString& format)
{
    const int count = m_pages.Count();
    for (int i = 0; i < count; ++i) {
        // The page number format takes two integers: page and page count.
        QString text = format;
        int p = text.indexOf(QLatin1String("%d"));
        if (p >= 0) {
            text.replace(p, 2, QString::number(i + 1));
            p = text.indexOf(QLatin1String("%d"), p + QString::number(i + 1).size());
            if (p >= 0) text.replace(p, 2, QString::number(count));
        }
        platform::TStringList& page = *m_pages.Pages(i);
        for (int l = 0; l < page.Count(); ++l) {
            QString line = page.Strings(l);
            if (!line.contains(QLatin1String("##"))) continue;
            line.replace(QLatin1String("##PAGENUMBERTEXT##"), text);
            line.replace(QLatin1String("##PAGENO##"), QString::number(i + 1));
            line.replace(QLatin1String("##PAGECOUNT##"), QString::number(count));
            page.SetStrings(l, line);
        }
    }
}

int TTalvexReport::ExportToPDF()
{
    try {
        if (m_outputFile.isEmpty())
            throw platform::Exception(QStringLiteral("Nincs megadva a PDF fájl neve."));
        TSimplePDFClass pdf;
        pdf.CreationDate = QDateTime::currentDateTime();
        pdf.Keywords.clear();
        pdf.SetPageSize(m_pageInfo.Width(), m_pageInfo.Height());
        pdf.BeginDoc();
        // "ARIAL NARROW" is not one of the names this output knows.
        TPDFFontState font(false);
        auto alignOf = [](const QString& a) { return library::AlignmentFromText(a); };
        auto underlineUnder = [&](double x, double y, int align, double w, double lineWidth) {
            const double left = align == 1 ? x - w : align == 2 ? x - w / 2 : x;
            const double base = y + pdf.Ascent() + 1.5;
            pdf.SetLineWidth(lineWidth);
            pdf.Line(true, left, base, left + w, base);
        };
        for (int p = 0; p < m_pages.Count(); ++p) {
            if (p > 0) pdf.NewPage();
            const platform::TStringList& page = *m_pages.Pages(p);
            for (int i = 0; i < page.Count(); ++i) {
                const QString line = page.Strings(i);
                const int eq = line.indexOf(QLatin1Char('='));
                if (eq < 0) continue;
                const QString cmd = line.left(eq).trimmed().toLower();
                const QString args = line.mid(eq + 1);
                if (cmd == QLatin1String("text")) {
                    const QStringList f = SplitPageFields(args, 4);
                    const QString text = f[3].trimmed();
                    const int align = alignOf(f[2]);
                    const double x = TenthMMToPoint(PageFieldInt(f[0])),
                                 y = TenthMMToPoint(PageFieldInt(f[1]));
                    pdf.TextOut(text, align, true, x, y);
                    if (font.Underline) underlineUnder(x, y, align, pdf.TextWidth(text), 1);
                } else if (cmd == QLatin1String("mtext")) {
                    const QStringList f = SplitPageFields(args, 5);
                    const QString text = f[4].trimmed();
                    const int n = pdf.FitCharCount(text, TenthMMToPoint(PageFieldInt(f[2])));
                    const QString written = text.left(n);
                    const int align = alignOf(f[3]);
                    const double x = TenthMMToPoint(PageFieldInt(f[0])),
                                 y = TenthMMToPoint(PageFieldInt(f[1]));
                    pdf.TextOut(written, align, true, x, y);
                    if (font.Underline) underlineUnder(x, y, align, pdf.TextWidth(written), 0.9);
                } else if (cmd == QLatin1String("line")) {
                    const QStringList f = SplitPageFields(args, 5);
                    pdf.SetLineWidth(PageFieldInt(f[4], 1));
                    pdf.Line(true, TenthMMToPoint(PageFieldInt(f[0])), TenthMMToPoint(PageFieldInt(f[1])),
                             TenthMMToPoint(PageFieldInt(f[2])), TenthMMToPoint(PageFieldInt(f[3])));
                } else {
                    font.Apply(cmd, args, pdf);
                }
            }
        }
        pdf.EndDoc();
        pdf.SaveToFile(m_outputFile);
        return 0;
    } catch (...) {
        library::SaveLastErrorEx(std::current_exception());
        return -1;
    }
}

} // namespace output
