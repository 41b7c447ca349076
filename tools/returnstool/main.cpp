// returnstool abev-write INPUT OUTPUT.xml
// returnstool abev-read INPUT.xml
// returnstool convert --kind N FOLDER [--correction SERIAL] [--abev OUT.xml]
//                     [--today YYYYMMDD]   (the day the conversion takes as today)
// returnstool rules INPUT                  the kind's summary rules (kinds 1, 5, 7),
//                                          then the return in the INPUT form
// returnstool pages INPUT [--empty-rows]   print pages of the main sheet and of
//                                          every person, each after a line
//                                          "--- main page N" or "--- person I page N"
// returnstool plausibility FOLDER [--pdf OUT.pdf]
//                                          converts a 06084 folder and checks its
//                                          monthly amounts against the person sheets
//
// INPUT is the plain-text form of a return (UTF-8), see returns/ReturnText.h.
// Exit status: 0 done, 1 a failure (bad input, the message naming the line; a
// file that is not a return; a file that cannot be read or written, the
// message naming it and the reason), 2 a wrong command line.
//
// convert turns a company's export folder into a return and prints it in the
// same text form, followed by "result N" (the converter's answer); warnings go
// to stderr. Exit status 0 for a result of 0 or more, 1 for -1 (the return is
// still printed) or a failed conversion (no result line), 2 for usage.
//
// plausibility prints "row N computed C imported I" (the main sheet's row, the
// totals in thousands) for every row the check reports, and with --pdf writes
// the difference report there. Exit status 0 when the return passes, 3 when
// differences were found, 1 for a conversion that failed or found no export,
// 2 for usage.

#include "library/GeneralCommon.h"
#include "output/PagePreview.h"
#include "output/TalvexExportUnit.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FileAccess.h"
#include "returns/APEHBevallasXMLReader.h"
#include "returns/APEHBevallasXMLWriter.h"
#include "returns/ReturnText.h"
#include "returns/SummaryRules.h"
#include "returns/convert/ConvertReturn.h"
#include "returns/convert/ExportFile.h"
#include "returns/convert/k06084/Form_A06084.h"
#include "tools/toolsupport/ToolCommandLine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

using namespace returns;

namespace
{

const tools::TTool tool("returnstool",
                        "usage: returnstool abev-write INPUT OUTPUT.xml\n"
                        "       returnstool abev-read INPUT.xml\n"
                        "       returnstool convert --kind N FOLDER [--correction SERIAL] [--abev OUT.xml]\n"
                        "                           [--today YYYYMMDD]\n"
                        "       returnstool rules INPUT\n"
                        "       returnstool pages INPUT [--empty-rows]\n"
                        "       returnstool plausibility FOLDER [--pdf OUT.pdf]\n");

void printError(const QString& text)
{
    tool.Fail(text);
}

// A listing lost on a full disk or a closed pipe must not end in success.
bool writeOut(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) !=
            static_cast<size_t>(bytes.size()) ||
        std::fflush(stdout) != 0) {
        printError(QStringLiteral("cannot write the output"));
        return false;
    }
    return true;
}

// The return in the text form on the standard output, written as it is made.
bool writeReturnOut(const TDokumentumok& docs, const TCegRecord* company, bool withCorrection)
{
    std::fflush(stdout);
    QFile out;
    bool written = out.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    try {
        if (written) WriteReturnText(out, docs, company, withCorrection);
    } catch (const platform::Exception&) {
        written = false;
    }
    if (!written || !out.flush()) {
        printError(QStringLiteral("cannot write the output"));
        return false;
    }
    return true;
}

// Reads INPUT into docs; 0 done, otherwise the exit status.
int readInput(const QString& input, TDokumentumok& docs, TCegRecord& company)
{
    // Missing, unreadable, empty or binary input stops here with the reason.
    QByteArray bytes = tools::ReadTextInput(input);
    QString error;
    // Parsed from the bytes a line at a time: a large return is never held
    // again as one text or a list of lines.
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    if (!ParseReturnText(in, docs, company, &error)) {
        printError(QStringLiteral("%1: %2").arg(input, error));
        return 1;
    }
    return 0;
}

int rules(const QString& input)
{
    TDokumentumok docs;
    TCegRecord company;
    if (const int rc = readInput(input, docs, company)) return rc;
    if (!ApplySummaryRulesOfKind(docs)) {
        printError(QStringLiteral("%1: return kind %2 has no summary rules").arg(input).arg(docs.Kind()));
        return 1;
    }
    return writeReturnOut(docs, &company, true) ? 0 : 1;
}

void appendPages(QString& out, const QString& title, const TDokumentum& doc)
{
    for (int p = 1; p < doc.Count(); ++p) {
        out += QStringLiteral("--- %1 page %2\n").arg(title).arg(p);
        const TStringList* page = doc.Items(p);
        for (int i = 0; i < page->Count(); ++i) out += page->Strings(i) + QLatin1Char('\n');
    }
}

int pages(const QString& input, bool emptyRows)
{
    TDokumentumok docs;
    TCegRecord company;
    if (const int rc = readInput(input, docs, company)) return rc;
    QString out;
    // Print copies, one document at a time.
    {
        TDokumentum copy;
        copy.Assign(docs.Main());
        copy.SetKind(docs.Kind());
        copy.BuildPrintPages(emptyRows, true, docs.IsCorrection());
        appendPages(out, QStringLiteral("main"), copy);
    }
    for (int i = 0; i < docs.Count(); ++i) {
        TDokumentum copy;
        copy.Assign(docs.Items(i));
        copy.SetKind(docs.Kind());
        copy.BuildPrintPages(emptyRows, false, false);
        appendPages(out, QStringLiteral("person %1").arg(i + 1), copy);
    }
    return writeOut(out) ? 0 : 1;
}

// The output's folder must exist and a folder or device is never written over.
void checkOutput(const QString& output)
{
    const QString problem = tools::OutputFileProblem(output);
    if (!problem.isEmpty()) throw tools::TToolFailure{problem};
}

int abevWrite(const QString& input, const QString& output)
{
    checkOutput(output);
    TDokumentumok docs;
    TCegRecord company;
    if (const int rc = readInput(input, docs, company)) return rc;
    auto writer = CreateReturnWriter(docs.Kind());
    if (!writer) {
        printError(QStringLiteral("%1: return kind %2 has no ABEV writer").arg(input).arg(docs.Kind()));
        return 1;
    }
    try {
        writer->SaveReturn(company, docs, output);
    } catch (const platform::EConvertError& e) {
        printError(QStringLiteral("%1: %2").arg(input, e.Message()));
        return 1;
    } catch (const platform::Exception& e) {
        printError(e.Message());
        return 1;
    }
    return 0;
}

// Converts folder into docs, the warnings and a failure on stderr; false when
// the conversion failed.
bool convertFolder(const QString& folder, TDokumentumok& docs, int kind, int& result)
{
    TConvertWarnings warnings;
    try {
        result = ConvertReturn(folder, docs, kind, &warnings);
    } catch (const platform::Exception& e) {
        for (const QString& w : warnings.Items()) printError(w);
        printError(QStringLiteral("the conversion failed: %1").arg(e.Message()));
        return false;
    }
    for (const QString& w : warnings.Items()) printError(w);
    return true;
}

int convert(const QStringList& args)
{
    const tools::TToolArgs a(args, 1, {"--kind", "--correction", "--abev", "--today"});
    a.ExpectPositional(1, 1);
    if (!a.Has(QStringLiteral("--kind"))) throw tools::TUsageError{QStringLiteral("--kind is missing")};
    const int kind = static_cast<int>(a.Number(QStringLiteral("--kind"), -1, 0, INT32_MAX));
    const int serial = static_cast<int>(a.Number(QStringLiteral("--correction"), -1, -1, INT32_MAX));
    const QString abev = a.Value(QStringLiteral("--abev"));
    QString folder = a.At(0);
    if (!abev.isEmpty()) checkOutput(abev);
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    std::unique_ptr<platform::FixedClock> today;
    if (a.Has(QStringLiteral("--today"))) {
        const QString text = a.Value(QStringLiteral("--today"));
        const QDate day = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        if (text.size() != 8 || !day.isValid())
            throw tools::TUsageError{QStringLiteral("--today takes a date as YYYYMMDD: %1").arg(text)};
        today = std::make_unique<platform::FixedClock>(QDateTime(day, QTime(12, 0)));
    }

    TDokumentumok docs;
    docs.SetCorrectionSerial(serial);
    int result = -1;
    if (!convertFolder(folder, docs, kind, result)) return 1;

    QString text;
    // A kind without a converter leaves the return untouched: there is nothing to print.
    if (HasConverter(kind)) {
        TCegRecord company;
        // A return only the accounting program exported names its company on
        // the main document alone.
        company.Name = docs.CompanyName().isEmpty() ? docs.Main()->Name() : docs.CompanyName();
        company.TaxNumber = docs.TaxNumber().isEmpty() ? docs.Main()->TaxId() : docs.TaxNumber();
        text = FormatReturnText(docs, &company, true);
        if (!abev.isEmpty()) {
            auto writer = CreateReturnWriter(docs.Kind());
            if (!writer) {
                printError(QStringLiteral("return kind %1 has no ABEV writer").arg(docs.Kind()));
                return 1;
            }
            try {
                writer->SaveReturn(company, docs, abev);
            } catch (const platform::Exception& e) {
                printError(e.Message());
                return 1;
            }
        }
    }
    text += QStringLiteral("result %1\n").arg(result);
    if (!writeOut(text)) return 1;
    return result >= 0 ? 0 : 1;
}

// The difference report of the plausibility check, kept for the tool.
class TReportCapture : public Form_A06084::TDifferenceReportTarget
{
public:
    void Show(const TStringList& page, const output::TTalvexPageInfo&, const QString&) override { Page = page; }
    TStringList Page;
};

// The report as the preview's PDF export writes it: drawn through the page
// interpreter, then written as A4 pages.
bool writeReportPdf(const TStringList& page, const QString& fileName)
{
    output::TPagePreview preview;
    output::TTalvexStringPageList recorded;
    TStringList lines;
    preview.RecordPage(page, lines);
    recorded.AddPage(lines);
    output::TPagePreviewPDFExport exporter;
    exporter.PageInfo().SetPaperKind(output::pkA4);
    exporter.SetInfo(QStringLiteral("Talvex"), QString(), QString(), QString(), QString(), QString(),
                     QDateTime::currentDateTime());
    if (exporter.Export(recorded, fileName) < 0) {
        printError(QStringLiteral("cannot write %1: %2").arg(fileName, library::LastErrorMessage()));
        return false;
    }
    return true;
}

int plausibility(const QStringList& args)
{
    const tools::TToolArgs a(args, 1, {"--pdf"});
    a.ExpectPositional(1, 1);
    const QString pdf = a.Value(QStringLiteral("--pdf"));
    if (!pdf.isEmpty()) checkOutput(pdf);
    QString folder = a.At(0);
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');

    TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    int result = -1;
    if (!convertFolder(folder, docs, 6, result)) return 1;
    if (result < 0) {
        printError(QStringLiteral("%1 holds no 06084 export").arg(folder));
        return 1;
    }

    TReportCapture report;
    struct TScope
    {
        explicit TScope(TReportCapture* t) { Form_A06084::SetDifferenceReportTarget(t); }
        ~TScope() { Form_A06084::SetDifferenceReportTarget(nullptr); }
    } scope(&report);
    if (Form_A06084::CheckPlausibility(docs, pdf)) return 0;

    const Form_A06084::TPlausibility totals = Form_A06084::ComputePlausibility(docs);
    QString text;
    for (int n : totals.Differences)
        text += QStringLiteral("row %1 computed %2 imported %3\n")
                    .arg(n <= 17 ? n : n + 3)
                    .arg(totals.Computed[static_cast<size_t>(n)])
                    .arg(totals.Imported[static_cast<size_t>(n)]);
    if (!writeOut(text)) return 1;
    if (!pdf.isEmpty() && !writeReportPdf(report.Page, pdf)) return 1;
    return 3;
}

int abevRead(const QString& input)
{
    TAPEHBevallasXMLReader reader;
    if (const int failure = platform::ReadOpenFailure(input)) {
        printError(QStringLiteral("cannot read %1: %2").arg(input, QString::fromLocal8Bit(std::strerror(failure))));
        return 1;
    }
    if (!reader.LoadFromFile(input)) {
        printError(QStringLiteral("%1 is not an XML return").arg(input));
        return 1;
    }
    TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    try {
        if (!reader.ReadReturn(docs, false, false)) {
            printError(QStringLiteral("%1 holds no return").arg(input));
            return 1;
        }
    } catch (const platform::Exception& e) {
        printError(QStringLiteral("%1: %2").arg(input, e.Message()));
        return 1;
    }
    if (!writeReturnOut(docs, nullptr, false)) return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Only the plausibility check's report draws text, and needs the fonts.
    const bool draws = argc > 1 && std::strcmp(argv[1], "plausibility") == 0;
    tools::PrepareToolEnvironment(draws);
    std::unique_ptr<QCoreApplication> app;
    if (draws)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    return tool.Run(app->arguments().mid(1), [](const QStringList& args) {
        const QString& command = args.value(0);
        if (command == QLatin1String("convert")) return convert(args);
        if (command == QLatin1String("plausibility")) return plausibility(args);
        if (!QStringList{"abev-write", "abev-read", "rules", "pages"}.contains(command))
            tools::UnknownCommand(args);
        const bool pagesCommand = command == QLatin1String("pages");
        const tools::TToolArgs a(args, 1, {}, pagesCommand ? QStringList{"--empty-rows"} : QStringList{});
        if (command == QLatin1String("abev-write")) {
            a.ExpectPositional(2, 2);
            return abevWrite(a.At(0), a.At(1));
        }
        a.ExpectPositional(1, 1);
        if (command == QLatin1String("abev-read")) return abevRead(a.At(0));
        if (command == QLatin1String("rules")) return rules(a.At(0));
        return pages(a.At(0), a.Has(QStringLiteral("--empty-rows")));
    });
}
