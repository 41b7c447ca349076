// pagetool: paginates, records, renders and exports page files (page lines in
// Windows-1250) for tests and outside checks.
//
//   pagetool pdf PAGEFILE OUT.pdf         recorded pages through the page export
//   pagetool report-pdf PAGEFILE OUT.pdf  the same pages through the report's PDF output
//   pagetool record PAGEFILE              the recorded lines, "--- page N" before each page
//   pagetool png PAGEFILE OUTPREFIX       every page as OUTPREFIX-N.png at 100 dpi
//   pagetool escp PAGEFILE OUT.prn [--codepage N] [--level 0|1] [--rules DENC,SL,...]
//            [--margins L,T,R,B] [--copies N]
//                                         the dot-matrix job's bytes, written to a file
//   pagetool print PAGEFILE --printer NAME [--range R] [--copies N] [--matrix] [--general]
//                                         prints; "progress TOTAL DONE" before each page
//   pagetool printers                     NAME<TAB>1 for the default printer, else 0
//   pagetool preview PAGEFILE [--page N] [--search TEXT [--mode M] [--case]] [--again]
//            [--pdf OUT.pdf] [--grab OUT.png]
//                                         drives the preview window; prints "label=...",
//                                         "zoom=N" and "hit=PAGE:LINE" or "hit=none" per search
//
// Exit 0, or 1 with the reason on stderr; 2 for a wrong command line.

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "output/PagePreview.h"
#include "output/TalvexExportUnit.h"
#include "output/TalvexReportUnit.h"
#include "output/print/ListaNyomtato.h"
#include "output/print/NyomtatasUnit.h"
#include "output/print/Printers2.h"
#include "output/preview/PreviewFormUnit.h"
#include "library/Dialogs.h"
#include "library/CommonMessages.h"
#include "library/ProgressUnit.h"
#include "platform/Exceptions.h"
#include "platform/SafeSave.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QMap>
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

struct UsageError
{
    QString text;
};

// "--name value" options after the positional arguments.
class Options
{
public:
    Options(const QStringList& args, int first, const QStringList& valued, const QStringList& flags)
    {
        for (int i = first; i < args.size(); ++i) {
            const QString a = args.at(i);
            if (valued.contains(a)) {
                if (i + 1 >= args.size()) throw UsageError{QStringLiteral("%1 needs a value").arg(a)};
                m_values.insert(a, args.at(++i));
            } else if (flags.contains(a)) {
                m_values.insert(a, QString());
            } else {
                throw UsageError{QStringLiteral("unknown argument: %1").arg(a)};
            }
        }
    }
    bool has(const QString& name) const { return m_values.contains(name); }
    QString value(const QString& name) const { return m_values.value(name); }
    int number(const QString& name, int defaultValue) const
    {
        if (!has(name)) return defaultValue;
        bool ok = false;
        const int v = value(name).toInt(&ok);
        if (!ok) throw UsageError{QStringLiteral("%1 needs a number").arg(name)};
        return v;
    }

private:
    QMap<QString, QString> m_values;
};

void loadDocument(const QString& file, TDocumentPages& doc)
{
    TPagePreviewPageList pages;
    paginate(doc.Preview(), file, pages);
    doc.LoadFromPageList(pages);
    doc.DocumentName = QFileInfo(file).fileName();
}

unsigned char parseRules(const QString& text)
{
    static const char* const names[] = {"DENC", "DEDWC", "FS14DH", "SL", "DEDHC"};
    unsigned char rules = 0;
    for (const QString& word : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        int bit = -1;
        for (int i = 0; i < 5; ++i)
            if (word.trimmed().toUpper() == QLatin1String(names[i])) bit = i;
        if (bit < 0) throw UsageError{QStringLiteral("unknown rule: %1").arg(word)};
        rules |= static_cast<unsigned char>(1 << bit);
    }
    return rules;
}

// Problems the document reports as messages end up on stderr and fail the run.
int printDocument(TDocumentPages& doc)
{
    library::SetMessageSink(&library::LoggingMessageSink());
    library::SetProgressWindowsAllowed(false);
    doc.Print();
    std::fflush(stdout);
    return doc.PrintFailed() ? 1 : 0;
}

int escp(const QStringList& args)
{
    if (args.size() < 3) throw UsageError{QStringLiteral("usage: pagetool escp PAGEFILE OUT.prn [options]")};
    const Options o(args, 3, {"--codepage", "--level", "--rules", "--margins", "--copies"}, {});
    TDocumentPages doc;
    loadDocument(args.at(1), doc);
    doc.MatrixNyomtatas = true;
    doc.PrinterName.clear();
    doc.MatrixPrinter().CodePage = static_cast<unsigned char>(o.number(QStringLiteral("--codepage"), 1));
    doc.MatrixScriptLevel = o.number(QStringLiteral("--level"), 0);
    if (o.has(QStringLiteral("--rules"))) doc.MatrixPrinterRules = parseRules(o.value(QStringLiteral("--rules")));
    if (o.has(QStringLiteral("--margins"))) {
        const QStringList m = o.value(QStringLiteral("--margins")).split(QLatin1Char(','));
        bool ok = m.size() == 4;
        int v[4] = {0, 0, 0, 0};
        for (int i = 0; ok && i < 4; ++i)
            v[i] = m.at(i).trimmed().toInt(&ok);
        if (!ok) throw UsageError{QStringLiteral("--margins needs L,T,R,B")};
        doc.SetMargins(MakeMargins(v[0], v[1], v[2], v[3]));
    }
    doc.Copies = o.number(QStringLiteral("--copies"), 1);
    doc.MatrixPrinter().SetJob(platform::NewFileRawJob(args.at(2)));
    return printDocument(doc);
}

int print(const QStringList& args)
{
    if (args.size() < 2) throw UsageError{QStringLiteral("usage: pagetool print PAGEFILE --printer NAME [options]")};
    const Options o(args, 2, {"--printer", "--range", "--copies"}, {"--matrix", "--general"});
    if (!o.has(QStringLiteral("--printer"))) throw UsageError{QStringLiteral("--printer is missing")};
    TDocumentPages doc;
    loadDocument(args.at(1), doc);
    doc.PrinterName = o.value(QStringLiteral("--printer"));
    doc.PageRange = o.value(QStringLiteral("--range"));
    doc.Copies = o.number(QStringLiteral("--copies"), 1);
    doc.MatrixNyomtatas = o.has(QStringLiteral("--matrix"));
    doc.AltalanosMod = o.has(QStringLiteral("--general"));
    doc.OnProgress = [](TDocumentPages*, int total, int done) { std::printf("progress %d %d\n", total, done); };
    // A name the printer list does not know would silently print elsewhere.
    const QStringList& names = PrinterObject().Printers();
    bool known = false;
    for (const QString& n : names)
        known = known || library::RemoveAccents(n).toUpper() == library::RemoveAccents(doc.PrinterName.trimmed()).toUpper();
    if (!known) return fail(QStringLiteral("no such printer: %1").arg(doc.PrinterName));
    return printDocument(doc);
}

int printers()
{
    for (const TPrinterEntry& e : CurrentPrinterProvider().Printers())
        std::printf("%s\t%d\n", e.Name.toUtf8().constData(), e.IsDefault ? 1 : 0);
    return std::fflush(stdout) == 0 ? 0 : fail(QStringLiteral("cannot write the list"));
}

int preview(const QStringList& args)
{
    if (args.size() < 2) throw UsageError{QStringLiteral("usage: pagetool preview PAGEFILE [options]")};
    const Options o(args, 2, {"--page", "--search", "--mode", "--pdf", "--grab"}, {"--case", "--again"});
    library::TScriptedMessageSink messages;
    library::TMessageSinkScope sink(&messages);
    TDocumentPages doc;
    loadDocument(args.at(1), doc);
    TPreviewForm form;
    form.Load(&doc, QString(), false);
    const int page = o.number(QStringLiteral("--page"), 1);
    form.GoToPage(page);
    std::printf("label=%s\n", form.PageLabel().toUtf8().constData());
    std::printf("zoom=%d\n", form.Zoom());
    const auto report = [&form](bool found) {
        if (found)
            std::printf("hit=%d:%d\n", form.HitPage, form.HitLine);
        else
            std::printf("hit=none\n");
    };
    if (o.has(QStringLiteral("--search"))) {
        const QString text = o.value(QStringLiteral("--search")).trimmed();
        const int mode = o.number(QStringLiteral("--mode"), 0);
        const int options = o.has(QStringLiteral("--case")) ? 1 : 0;
        report(form.Search(text, mode, false, options));
        if (o.has(QStringLiteral("--again"))) report(form.Search(text, mode, true, options));
    }
    int result = 0;
    if (o.has(QStringLiteral("--pdf"))) {
        const QString target = QFileInfo(o.value(QStringLiteral("--pdf"))).absoluteFilePath();
        library::TDialogHandlerScope<library::TOpenDialog> dialog([&target](library::TOpenDialog& d) {
            d.SetFileName(target);
            return true;
        });
        form.ClearHit();
        form.PDFExportClick();
        for (const QString& text : messages.ShownTexts()) {
            std::fprintf(stderr, "pagetool: %s\n", text.toLocal8Bit().constData());
            result = 1;
        }
    }
    if (o.has(QStringLiteral("--grab"))) {
        form.show();
        form.ShowPage(form.CurrentPage());
        QCoreApplication::processEvents();
        if (!form.grab().save(o.value(QStringLiteral("--grab")), "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(o.value(QStringLiteral("--grab"))));
    }
    std::fflush(stdout);
    return result;
}

int run(const QStringList& args)
{
    if (!args.isEmpty()) {
        if (args.at(0) == QLatin1String("preview")) return preview(args);
        const QString& c = args.at(0);
        if (c == QLatin1String("escp")) return escp(args);
        if (c == QLatin1String("print")) return print(args);
        if (c == QLatin1String("printers")) return printers();
    }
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
    QApplication app(argc, argv);
    try {
        return run(app.arguments().mid(1));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "pagetool: %s\n", e.text.toLocal8Bit().constData());
        return 2;
    } catch (const platform::Exception& e) {
        return fail(e.Message());
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}
