// pagetool: paginates, records, renders and exports page files (page lines in
// Windows-1250) for tests and outside checks.
//
//   pagetool pdf PAGEFILE OUT.pdf         recorded pages through the page export
//   pagetool report-pdf PAGEFILE OUT.pdf  the same pages through the report's PDF output
//   pagetool record PAGEFILE              the recorded lines, "--- page N" before each page
//   pagetool png PAGEFILE OUTPREFIX       every page as OUTPREFIX-N.png at 100 dpi

#include "library/GeneralCommon.h"
#include "output/PagePreview.h"
#include "output/TalvexExportUnit.h"
#include "output/TalvexReportUnit.h"
#include "platform/Exceptions.h"
#include "platform/SafeSave.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace output;
using platform::TStringList;

namespace
{

int fail(const QString& reason)
{
    std::fprintf(stderr, "pagetool: %s\n", reason.toLocal8Bit().constData());
    return 1;
}

void paginate(TPagePreview& pp, const QString& file, TPagePreviewPageList& pages)
{
    TStringList source;
    source.LoadFromFile(file, platform::CodePage::Windows1250);
    pp.Paginate(source, pages);
}

void recordAll(TPagePreview& pp, const TPagePreviewPageList& pages, TTalvexStringPageList& recorded)
{
    for (int i = 0; i < pages.Count(); ++i) {
        TStringList rec;
        pp.RecordPage(*pages.Pages(i), rec);
        recorded.AddPage(rec);
    }
}

int run(const QStringList& args)
{
    if (args.size() < 2)
        return fail(QStringLiteral("usage: pagetool pdf|report-pdf|record|png PAGEFILE [OUT]"));
    const QString command = args.at(0);
    const QString pageFile = args.at(1);
    TPagePreview pp;
    TPagePreviewPageList pages;
    paginate(pp, pageFile, pages);

    if (command == QLatin1String("record")) {
        TTalvexStringPageList recorded;
        recordAll(pp, pages, recorded);
        QByteArray out;
        for (int i = 0; i < recorded.Count(); ++i) {
            out += "--- page " + QByteArray::number(i + 1) + '\n';
            const TStringList& page = *recorded.Pages(i);
            for (int l = 0; l < page.Count(); ++l)
                out += page.Strings(l).toUtf8() + '\n';
        }
        if (std::fwrite(out.constData(), 1, out.size(), stdout) != size_t(out.size()) ||
            std::fflush(stdout) != 0)
            return fail(QStringLiteral("cannot write the recorded lines"));
        return 0;
    }
    if (args.size() < 3) return fail(QStringLiteral("missing output name"));
    const QString target = args.at(2);
    if (command == QLatin1String("pdf")) {
        TTalvexStringPageList recorded;
        recordAll(pp, pages, recorded);
        TPagePreviewPDFExport exporter;
        exporter.SetInfo(QStringLiteral("Talvex"), QString(), QString(), QString(), QString(), QString());
        if (exporter.Export(recorded, target) < 0) return fail(library::LastErrorMessage());
        return 0;
    }
    if (command == QLatin1String("report-pdf")) {
        // The report's output reads plain drawing lines: hand it the recorded
        // form, where variables, regions and expressions are already resolved.
        TTalvexStringPageList recorded;
        recordAll(pp, pages, recorded);
        TTalvexReport report;
        report.Clear(true);
        for (int i = 0; i < recorded.Count(); ++i)
            report.Pages().AddPage(*recorded.Pages(i));
        report.ApplyLayoutPageInfo();
        report.SetOutputFile(target);
        if (report.ExportToPDF() < 0) return fail(library::LastErrorMessage());
        return 0;
    }
    if (command == QLatin1String("png")) {
        const double scale = 100.0 / 254.0; // 100 dpi from 0.1 mm units
        for (int i = 0; i < pages.Count(); ++i) {
            pp.RenderPage(*pages.Pages(i));
            QImage image(qRound(pp.PageWidth() * scale), qRound(pp.PageHeight() * scale),
                         QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::TextAntialiasing);
                pp.StretchDraw(painter, QRectF(0, 0, image.width(), image.height()));
            }
            const QString name = QStringLiteral("%1-%2.png").arg(target).arg(i + 1);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG")) return fail(QStringLiteral("cannot encode %1").arg(name));
            QString error;
            if (!platform::TrySaveFileSafely(name, png, &error)) return fail(error);
        }
        return 0;
    }
    return fail(QStringLiteral("unknown command: %1").arg(command));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        return run(app.arguments().mid(1));
    } catch (const platform::Exception& e) {
        return fail(e.Message());
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}
