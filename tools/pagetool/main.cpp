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
// Exit 0, or 1 with the reason on stderr; 2 for a wrong command line. A page
// file that is empty or not text is refused.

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
#include "platform/Codecs.h"
#include "tools/toolsupport/ToolCommandLine.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPainter>

#include <cstdio>

using namespace output;
using platform::TStringList;
using tools::TToolArgs;

namespace
{

const tools::TTool tool(
    "pagetool",
    "usage: pagetool pdf PAGEFILE OUT.pdf\n"
    "       pagetool report-pdf PAGEFILE OUT.pdf\n"
    "       pagetool record PAGEFILE\n"
    "       pagetool png PAGEFILE OUTPREFIX\n"
    "       pagetool escp PAGEFILE OUT.prn [--codepage N] [--level 0|1] [--rules DENC,SL,...]\n"
    "                [--margins L,T,R,B] [--copies N]\n"
    "       pagetool print PAGEFILE --printer NAME [--range R] [--copies N] [--matrix] [--general]\n"
    "       pagetool printers\n"
    "       pagetool preview PAGEFILE [--page N] [--search TEXT [--mode M] [--case]] [--again]\n"
    "                [--pdf OUT.pdf] [--grab OUT.png]\n");

int fail(const QString& reason)
{
    return tool.Fail(reason);
}

// Output goes only to a regular file in a folder that exists.
void checkOutput(const QString& path)
{
    const QString problem = tools::OutputFileProblem(path);
    if (!problem.isEmpty()) throw tools::TToolFailure{problem};
}

// Page files are Windows-1250 text; anything else is refused rather than
// turned into empty pages.
void paginate(TPagePreview& pp, const QString& file, TPagePreviewPageList& pages)
{
    TStringList source;
    source.SetText(platform::Decode(tools::ReadTextInput(file), platform::CodePage::Windows1250));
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
        if (bit < 0) throw tools::TUsageError{QStringLiteral("unknown rule: %1").arg(word)};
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
    const TToolArgs o(args, 1, {"--codepage", "--level", "--rules", "--margins", "--copies"});
    o.ExpectPositional(2, 2);
    // The job may go to a printer device as well as to a file: the job's own
    // error handling reports a target that cannot be opened.
    TDocumentPages doc;
    loadDocument(o.At(0), doc);
    doc.MatrixNyomtatas = true;
    doc.PrinterName.clear();
    doc.MatrixPrinter().CodePage = static_cast<unsigned char>(o.Number(QStringLiteral("--codepage"), 1, 0, 255));
    doc.MatrixScriptLevel = static_cast<int>(o.Number(QStringLiteral("--level"), 0, 0, 1));
    if (o.Has(QStringLiteral("--rules"))) doc.MatrixPrinterRules = parseRules(o.Value(QStringLiteral("--rules")));
    if (o.Has(QStringLiteral("--margins"))) {
        const QStringList m = o.Value(QStringLiteral("--margins")).split(QLatin1Char(','));
        bool ok = m.size() == 4;
        int v[4] = {0, 0, 0, 0};
        for (int i = 0; ok && i < 4; ++i)
            v[i] = m.at(i).trimmed().toInt(&ok);
        if (!ok) throw tools::TUsageError{QStringLiteral("--margins needs L,T,R,B")};
        doc.SetMargins(MakeMargins(v[0], v[1], v[2], v[3]));
    }
    doc.Copies = static_cast<int>(o.Number(QStringLiteral("--copies"), 1, 1, 999));
    doc.MatrixPrinter().SetJob(platform::NewFileRawJob(o.At(1)));
    return printDocument(doc);
}

int print(const QStringList& args)
{
    const TToolArgs o(args, 1, {"--printer", "--range", "--copies"}, {"--matrix", "--general"});
    o.ExpectPositional(1, 1);
    if (!o.Has(QStringLiteral("--printer"))) throw tools::TUsageError{QStringLiteral("--printer is missing")};
    TDocumentPages doc;
    loadDocument(o.At(0), doc);
    doc.PrinterName = o.Value(QStringLiteral("--printer"));
    doc.PageRange = o.Value(QStringLiteral("--range"));
    doc.Copies = static_cast<int>(o.Number(QStringLiteral("--copies"), 1, 1, 999));
    doc.MatrixNyomtatas = o.Has(QStringLiteral("--matrix"));
    doc.AltalanosMod = o.Has(QStringLiteral("--general"));
    doc.OnProgress = [](TDocumentPages*, int total, int done) { std::printf("progress %d %d\n", total, done); };
    // A name the printer list does not know would silently print elsewhere.
    const QStringList& names = PrinterObject().Printers();
    bool known = false;
    for (const QString& n : names)
        known = known || library::RemoveAccents(n).toUpper() == library::RemoveAccents(doc.PrinterName.trimmed()).toUpper();
    if (!known) return fail(QStringLiteral("no such printer: %1").arg(doc.PrinterName));
    return printDocument(doc);
}

int printers(const QStringList& args)
{
    TToolArgs(args, 1, {}).ExpectPositional(0, 0);
    for (const TPrinterEntry& e : CurrentPrinterProvider().Printers())
        std::printf("%s\t%d\n", e.Name.toUtf8().constData(), e.IsDefault ? 1 : 0);
    return std::fflush(stdout) == 0 ? 0 : fail(QStringLiteral("cannot write the list"));
}

int preview(const QStringList& args)
{
    const TToolArgs o(args, 1, {"--page", "--search", "--mode", "--pdf", "--grab"}, {"--case", "--again"});
    o.ExpectPositional(1, 1);
    for (const char* option : {"--pdf", "--grab"})
        if (o.Has(QLatin1String(option))) checkOutput(o.Value(QLatin1String(option)));
    library::TScriptedMessageSink messages;
    library::TMessageSinkScope sink(&messages);
    TDocumentPages doc;
    loadDocument(o.At(0), doc);
    TPreviewForm form;
    form.Load(&doc, QString(), false);
    const int page = static_cast<int>(o.Number(QStringLiteral("--page"), 1));
    form.GoToPage(page);
    std::printf("label=%s\n", form.PageLabel().toUtf8().constData());
    std::printf("zoom=%d\n", form.Zoom());
    const auto report = [&form](bool found) {
        if (found)
            std::printf("hit=%d:%d\n", form.HitPage, form.HitLine);
        else
            std::printf("hit=none\n");
    };
    if (o.Has(QStringLiteral("--search"))) {
        const QString text = o.Value(QStringLiteral("--search")).trimmed();
        const int mode = static_cast<int>(o.Number(QStringLiteral("--mode"), 0));
        const int options = o.Has(QStringLiteral("--case")) ? 1 : 0;
        report(form.Search(text, mode, false, options));
        if (o.Has(QStringLiteral("--again"))) report(form.Search(text, mode, true, options));
    }
    int result = 0;
    if (o.Has(QStringLiteral("--pdf"))) {
        const QString target = QFileInfo(o.Value(QStringLiteral("--pdf"))).absoluteFilePath();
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
    if (o.Has(QStringLiteral("--grab"))) {
        form.show();
        form.ShowPage(form.CurrentPage());
        QCoreApplication::processEvents();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!form.grab().save(&buffer, "PNG")) return fail(QStringLiteral("cannot encode the window's picture"));
        platform::SaveFileSafely(o.Value(QStringLiteral("--grab")), png);
    }
    std::fflush(stdout);
    return result;
}

int run(const QStringList& args)
{
    const QString command = args.value(0);
    if (command == QLatin1String("preview")) return preview(args);
    if (command == QLatin1String("escp")) return escp(args);
    if (command == QLatin1String("print")) return print(args);
    if (command == QLatin1String("printers")) return printers(args);
    const bool record = command == QLatin1String("record");
    if (!record && command != QLatin1String("pdf") && command != QLatin1String("report-pdf") &&
        command != QLatin1String("png"))
        tools::UnknownCommand(args);
    const TToolArgs o(args, 1, {});
    o.ExpectPositional(record ? 1 : 2, record ? 1 : 2);
    const QString pageFile = o.At(0);
    if (!record) checkOutput(command == QLatin1String("png") ? o.At(1) + QStringLiteral("-1.png") : o.At(1));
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
    const QString target = o.At(1);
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
            checkOutput(name);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG")) return fail(QStringLiteral("cannot encode %1").arg(name));
            QString error;
            if (!platform::TrySaveFileSafely(name, png, &error)) return fail(error);
        }
        return 0;
    }
    tools::UnknownCommand(args);
}

} // namespace

int main(int argc, char** argv)
{
    tools::PrepareToolEnvironment(true);
    QApplication app(argc, argv);
    return tool.Run(app.arguments().mid(1), run);
}
