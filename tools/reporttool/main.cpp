// reporttool: parses and runs report scripts over tables, for tests and
// outside checks.
//
//   reporttool parse SCRIPT [--provider NAME]... [--lines]
//       "valid=0|1", then one tab-separated line per declaration and per
//       subroutine ("event|block|procedure NAME LINES"); --lines adds each
//       subroutine's stored lines (after a tab), resolved against the providers
//   reporttool run SCRIPT [--table NAME=FILE.xml]... [--var N=V]... [--param N=V]...
//            [--mode N] [--trace] [--state] [--pages OUT.txt] [--pdf OUT.pdf] [--csv OUT.csv] [--xlsx OUT.xlsx]
//       runs the report over the tables (the library's XML table form with
//       field definitions, table element NAME, records "Record"); --trace
//       prints "DEPTH<TAB>SUBROUTINE:LINE<TAB>STATEMENT<TAB>RESULT" per
//       statement and "hook<TAB>assign|method|keyword<TAB>ARGS" per hook;
//       external calls print "extern<TAB>NAME" and answer empty; --state prints
//       flags, variables, totals and "pages=N"; --pages writes a page file
//       (Windows-1250, PAGEEND between pages); message boxes go to stderr;
//       --csv runs in output mode 3 into an export table with a Boolean
//       "SYSTEMFIELD$PAGEEND" column and writes it: a line per record, ";"
//       between fields, RFC 4180 quoting, UTF-8, CR LF;
//       --xlsx runs in output mode 6 into a workbook of one sheet "Munka1"
//       and saves it after the run.
//
// SCRIPT is Windows-1250 text, or UTF-8 with a byte-order mark.
// Exit 0, or 1 with the reason on stderr; 2 for a wrong command line.

#include "library/CommonMessages.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/VirtualTableUnitList.h"
#include "library/XMLEasyHandlerUnit.h"
#include "library/XMLEasyHandlerUnitMappings.h"
#include "library/GeneralCommon.h"
#include "output/ExcelClassUnit.h"
#include "output/TalvexReportDriver.h"
#include "output/TalvexReportUnit.h"
#include "platform/Codecs.h"
#include "platform/Currency.h"
#include "platform/FormatSettings.h"
#include "platform/SafeSave.h"
#include "platform/StringList.h"
#include "tools/toolsupport/ToolCommandLine.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace output;
using tools::TToolArgs;

namespace
{

// Parses a report script, or runs it over tables loaded from XML, and prints what it found or did
// as tab-separated UTF-8 lines. main picks the application type and dispatches to parse or run;
// both read the script with readScript and register tables on a TToolReport through addProvider
// before the script is handled. run checks options and output paths first, then fills the report,
// lets the driver execute it, and finally writes the requested state and files from what the run
// left behind. Wrong command lines are raised as TUsageError, while other failures are thrown or
// returned through tool.Fail.
const tools::TTool tool("reporttool",
                        "usage: reporttool parse SCRIPT [--provider NAME]... [--lines]\n"
                        "       reporttool run SCRIPT [--table NAME=FILE.xml]... [--var N=V]... [--param N=V]...\n"
                        "                [--mode N] [--trace] [--state] [--pages OUT.txt] [--pdf OUT.pdf] [--csv OUT.csv]\n"
                        "                [--xlsx OUT.xlsx]\n");

// The byte count is passed explicitly, so a null character inside the line does not cut it short.
// Lines collect in the stdout buffer, which run flushes after the report has finished.
void out(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

QStringList readScript(const QString& file)
{
    QByteArray bytes = tools::ReadTextInput(file);
    QString text;
    // Only the byte-order mark selects UTF-8; a UTF-8 script without it is decoded as
    // Windows-1250. mid(3) drops the mark so that it does not become part of the first script
    // line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else
        text = platform::Decode(bytes, platform::CodePage::Windows1250);
    platform::TStringList lines;
    lines.SetText(text);
    QStringList result;
    for (int i = 0; i < lines.Count(); ++i)
        result << lines.Strings(i);
    return result;
}

// Output goes only to a regular file in a folder that exists.
void checkOutput(const QString& path)
{
    const QString problem = tools::OutputFileProblem(path);
    if (!problem.isEmpty()) throw tools::TToolFailure{problem};
}

// NAME=VALUE of a repeated option.
std::pair<QString, QString> splitPair(const QString& option, const QString& text)
{
    const int eq = text.indexOf(QLatin1Char('='));
    // Covers both a missing "=" (-1) and an empty name (0). The first "=" separates, so "A=b=c"
    // gives A and "b=c", and "A=" gives A with an empty value.
    if (eq <= 0) throw tools::TUsageError{QStringLiteral("%1 needs NAME=VALUE: %2").arg(option, text)};
    return {text.left(eq), text.mid(eq + 1)};
}

// The report with the tool's trace and hooks.
class TToolReport : public TTalvexReport
{
public:
    bool Trace = false;

    void ExecuteStatement(const QString& line, bool asCondition, QString& result) override
    {
        // Position and depth are taken before the base call, because executing the statement may
        // move the current subroutine and line. The trace line itself has to wait until
        // afterwards, when the result is known, so statements executed inside this one are printed
        // ahead of it.
        const QString where = CurrentSubroutine
                                  ? QStringLiteral("%1:%2").arg(CurrentSubroutine->Name).arg(CurrentLineIndex)
                                  : QStringLiteral("-");
        const int depth = StatementDepth() + 1;
        TTalvexReport::ExecuteStatement(line, asCondition, result);
        // The three texts are filled in by one arg call, so a "%1" inside a statement or a result
        // is printed as it stands and not replaced.
        if (Trace) out(QStringLiteral("%1\t%2\t%3\t%4").arg(depth).arg(where, line, result));
    }
    // This hook and the two below answer with an empty result and do not call the base class. They
    // do so with or without Trace, which affects only the printing.
    void AssignHook(const QString& name, const QString& value, QString& result) override
    {
        result.clear();
        if (Trace) out(QStringLiteral("hook\tassign\t%1\t%2").arg(name, value));
    }
    void ObjectMethodHook(const QString& objectName, const QString& method, QString& result) override
    {
        result.clear();
        if (Trace) out(QStringLiteral("hook\tmethod\t%1\t%2").arg(objectName, method));
    }
    void KeywordHook(const QString& keyword, const QString& rest, QString& result) override
    {
        result.clear();
        if (Trace) out(QStringLiteral("hook\tkeyword\t%1\t%2").arg(keyword, rest));
    }
};

// Adds an empty table under the given name and fills it if a file is named. The raw pointer is
// taken before release() passes the table to the report's list, so the provider can still be
// attached to it. Without a file, as when parse calls it, the provider exists by name but its
// table gets no fields or records.
void addProvider(TTalvexReport& report, const QString& name, const QString& xmlFile)
{
    auto table = std::make_unique<library::TVirtualTable>();
    library::TVirtualTable* t = table.get();
    report.Tables().Add(table.release(), true);
    library::TCustomTalvexDataProvider* provider = report.Providers().AddVirtualTable(name, t);
    if (xmlFile.isEmpty()) return;
    library::TLightXMLDocument doc;
    doc.LoadFromFile(xmlFile);
    // The table element is looked up by the provider's own name, so NAME in --table must match the
    // element in the file. Of the results only -1 and -2 stop the tool.
    const int n = library::ReadDataProvider(doc, *provider, name, QStringLiteral("Record"), true);
    if (n == -1) throw tools::TToolFailure{QStringLiteral("%1: no table element named %2").arg(xmlFile, name)};
    if (n == -2) throw tools::TToolFailure{QStringLiteral("%1: the table %2 has no field definitions").arg(xmlFile, name)};
}

// Needs a parsed script, since it only reads what parsing left in the report and the script.
// Subordinate lines repeat the name of their parent, so a sumfield or column line can be
// understood without the line before it.
void printDeclarations(TTalvexReport& report)
{
    TTalvexReportScript& script = report.Script();
    for (const QString& name : script.DataProviderNames)
        out(QStringLiteral("provider\t") + name);
    for (int i = 0; i < report.Flags().Count(); ++i)
        out(QStringLiteral("flag\t") + report.Flags().Names(i));
    for (int i = 0; i < report.Summations().Count(); ++i) {
        TTalvexReportDataSummation* sum = report.Summations().Items(i);
        out(QStringLiteral("sum\t%1\t%2").arg(sum->Name, sum->SourceName));
        for (int f = 0; f < sum->FieldCount(); ++f)
            out(QStringLiteral("sumfield\t%1\t%2\t%3").arg(sum->Name, sum->Fields(f)->ValueFieldName,
                                                            sum->Fields(f)->KeyFieldName));
    }
    TTalvexLanguages& languages = report.Languages();
    for (int i = 0; i < languages.Count(); ++i) {
        TTalvexLanguage* language = languages.Items(i);
        out(QStringLiteral("language\t%1\t%2").arg(language->Ident, language->Name));
        // Texts and Keys are parallel lists. The loop is bounded by Texts alone, so Keys must be
        // at least as long.
        for (int t = 0; t < language->Texts.size(); ++t)
            out(QStringLiteral("languagetext\t%1\t%2\t%3").arg(language->Ident, language->Texts.at(t),
                                                                language->Keys.at(t)));
    }
    for (const QString& group : script.Groups)
        out(QStringLiteral("group\t") + group);
    TListaFormatumBlocks& blocks = report.DefinedLayout().Blocks;
    for (int b = 0; b < blocks.Count(); ++b) {
        TListaFormatumBlock* block = blocks.Items(b);
        out(QStringLiteral("layoutblock\t%1\t%2").arg(block->Name, block->Caption));
        for (int f = 0; f < block->Fields.Count(); ++f) {
            const TListaFormatumField& c = *block->Fields.FieldPtr(f);
            // Two templates make up one line, each numbering its places from %1: nine values from
            // the first and four from the second, so 13 values follow the word "column". A new
            // value needs a place in the template and an arg in the same position.
            out(QStringLiteral("column\t%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9")
                    .arg(block->Name)
                    .arg(c.FieldId)
                    .arg(c.FieldName, c.Caption)
                    .arg(c.Width)
                    .arg(c.Alignment)
                    .arg(c.Row)
                    .arg(c.Visible ? 1 : 0)
                    .arg(c.Options) +
                QStringLiteral("\t%1\t%2\t%3\t%4").arg(c.OffsetX).arg(c.DisplayFormat).arg(c.DataAlignment).arg(c.FontStyle));
        }
    }
}

// The header line carries the number of stored lines even when they are not printed. Stored lines
// start with a tab, so their empty first column tells them from headers.
void printSubroutine(const TCustomTalvexReportScriptSubroutine& s, bool withLines)
{
    out(QStringLiteral("%1\t%2\t%3").arg(QLatin1String(s.KindName()), s.Name).arg(s.Lines.size()));
    if (withLines)
        for (const QString& line : s.Lines)
            out(QStringLiteral("\t") + line);
}

int parse(const QStringList& args)
{
    const TToolArgs o(args, 1, {"--provider"}, {"--lines"});
    o.ExpectPositional(1, 1);
    const QStringList lines = readScript(o.At(0));
    TToolReport report;
    // Providers are registered ahead of ResolveNames, which resolves the stored lines against
    // them. No XML is read, because parsing needs only the names.
    for (const QString& name : o.Values(QStringLiteral("--provider")))
        addProvider(report, name, QString());
    TTalvexReportScript& script = report.Script();
    script.Lines = lines;
    script.Parse();
    script.ResolveNames();
    // An invalid script is not a failure here: it prints valid=0, the declarations and subroutines
    // still follow, and the exit code is ExitOk.
    out(QStringLiteral("valid=%1").arg(script.Valid ? 1 : 0));
    printDeclarations(report);
    const bool withLines = o.Has(QStringLiteral("--lines"));
    for (int i = 0; i < script.EventCount(); ++i)
        printSubroutine(*script.Events(i), withLines);
    for (int i = 0; i < script.BlockCount(); ++i)
        printSubroutine(*script.Blocks(i), withLines);
    for (int i = 0; i < script.ProcedureCount(); ++i)
        printSubroutine(*script.Procedures(i), withLines);
    return tools::ExitOk;
}

void printState(TTalvexReport& report)
{
    TTalvexReportFlags& flags = report.Flags();
    for (int i = 0; i < flags.Count(); ++i)
        out(QStringLiteral("flag\t%1\t%2").arg(flags.Names(i)).arg(flags.GetFlag(i) ? 1 : 0));
    for (int i = 0; i < report.Variables().Count(); ++i) {
        const QString name = report.Variables().Names(i);
        out(QStringLiteral("var\t%1\t%2").arg(name, report.Variables().GetValue(name)));
    }
    // The format settings are passed explicitly, so the totals are not left to the default number
    // format.
    const platform::TFormatSettings& fs = platform::HungarianFormatSettings();
    for (int s = 0; s < report.Summations().Count(); ++s) {
        TTalvexReportDataSummation* sum = report.Summations().Items(s);
        for (int f = 0; f < sum->FieldCount(); ++f) {
            TTalvexReportDataSummationField* field = sum->Fields(f);
            // One line per key, so a summation field that has collected no keys prints nothing.
            for (int k = 0; k < field->Count(); ++k)
                out(QStringLiteral("total\t%1\t%2\t%3\t%4")
                        .arg(sum->Name, field->Name, field->KeyAt(k), platform::CurrToStr(field->ValueAt(k), fs)));
        }
    }
    out(QStringLiteral("pages=%1").arg(report.Pages().Count()));
}

// One field of a CSV line: quoted when it holds the separator, a quote or a
// line break.
QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    // Inner quotes are doubled before the outer ones are added; the other way round would double
    // the outer ones too. For example a;"b" becomes "a;""b""".
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Writes no heading line. A null field and an empty text both come out as nothing between two
// separators. The text is completed in memory first, so the file is not touched until all records
// have been read.
void writeCsv(library::TVirtualTable& table, const QString& file)
{
    QString text;
    for (table.First(); !table.Eof(true); table.Next()) {
        QStringList fields;
        for (int i = 0; i < table.Fields().Count(); ++i) {
            library::TCustomVirtualField* f = table.Fields().Items(i);
            if (f->IsNull())
                fields << QString();
            else if (f->FieldType() == library::vftBoolean)
                fields << (f->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0"));
            else
                fields << csvField(f->AsString());
        }
        text += fields.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    platform::SaveFileSafely(file, text.toUtf8());
}

void writePages(TTalvexReport& report, const QString& file)
{
    QString text;
    for (int p = 0; p < report.Pages().Count(); ++p) {
        // The separator goes before each page except the first, so three pages give two PAGEEND
        // lines and none at the end. A report without pages gives an empty file.
        if (p > 0) text += QStringLiteral("PAGEEND\r\n");
        const platform::TStringList& page = *report.Pages().Pages(p);
        for (int i = 0; i < page.Count(); ++i)
            text += page.Strings(i) + QStringLiteral("\r\n");
    }
    platform::SaveFileSafely(file, platform::Encode(text, platform::CodePage::Windows1250));
}

int run(const QStringList& args)
{
    const TToolArgs o(args, 1, {"--table", "--var", "--param", "--mode", "--pages", "--pdf", "--csv", "--xlsx"},
                      {"--trace", "--state"});
    o.ExpectPositional(1, 1);
    const QString csvFile = o.Value(QStringLiteral("--csv"));
    const QString xlsxFile = o.Value(QStringLiteral("--xlsx"));
    if (!csvFile.isEmpty() && !xlsxFile.isEmpty())
        throw tools::TUsageError{QStringLiteral("--csv and --xlsx are different output modes")};
    // The file option supplies only the default mode, and an explicit --mode replaces it. With
    // --csv the default is 3; adding --mode 4 makes it 4, which the next check refuses.
    const int mode = static_cast<int>(
        o.Number(QStringLiteral("--mode"), !csvFile.isEmpty() ? 3 : !xlsxFile.isEmpty() ? 6 : 0, 0, 10));
    if (!csvFile.isEmpty() && mode != 3) throw tools::TUsageError{QStringLiteral("--csv runs in output mode 3")};
    if (!xlsxFile.isEmpty() && mode != 6) throw tools::TUsageError{QStringLiteral("--xlsx runs in output mode 6")};
    // Output paths are checked before the script is read, so a bad path ends the tool before a
    // possibly long run. An option with an empty value counts as not given.
    if (!csvFile.isEmpty()) checkOutput(csvFile);
    if (!xlsxFile.isEmpty()) checkOutput(xlsxFile);
    const QString pagesFile = o.Value(QStringLiteral("--pages"));
    const QString pdfFile = o.Value(QStringLiteral("--pdf"));
    if (!pagesFile.isEmpty()) checkOutput(pagesFile);
    if (!pdfFile.isEmpty()) checkOutput(pdfFile);
    const QStringList lines = readScript(o.At(0));

    // main builds no QApplication, so message boxes could not be shown as windows; the logging
    // sink takes them instead.
    library::SetMessageSink(&library::LoggingMessageSink());
    TToolReport report;
    report.Trace = o.Has(QStringLiteral("--trace"));
    report.SetOutputMode(static_cast<unsigned char>(mode));
    report.OnExecuteExternalProcedure = [](TTalvexReport&, const QString& name, QStringList&) {
        out(QStringLiteral("extern\t") + name);
    };
    report.OnExecuteExternalFunction = [](TTalvexReport&, const QString& name) {
        out(QStringLiteral("extern\t") + name);
        return QString();
    };
    // Tables, variables and parameters are all in place before driver.Prepare receives the script.
    // Each repeated option is applied in turn.
    for (const QString& t : o.Values(QStringLiteral("--table"))) {
        const auto [name, file] = splitPair(QStringLiteral("--table"), t);
        addProvider(report, name, file);
    }
    for (const QString& v : o.Values(QStringLiteral("--var"))) {
        const auto [name, value] = splitPair(QStringLiteral("--var"), v);
        report.Variables().Add(name, value);
    }
    for (const QString& v : o.Values(QStringLiteral("--param"))) {
        const auto [name, value] = splitPair(QStringLiteral("--param"), v);
        report.Parameters().Add(name, value);
    }
    library::TVirtualTable* exportTable = nullptr;
    if (!csvFile.isEmpty()) {
        auto table = std::make_unique<library::TVirtualTable>();
        // Added before the run, so the page-end flag is the table's first field when the script
        // starts.
        table->Fields().AddField(QStringLiteral("SYSTEMFIELD$PAGEEND"), library::vftBoolean);
        // The pointer stays usable after release() because the report, which receives the table,
        // lives until run returns. A non-null value also tells the end of this function to write
        // the CSV.
        exportTable = table.get();
        report.ExportTables().Add(table.release(), true);
    }
    // Declared outside the branch because the report is given its address: the run and the later
    // SaveAs both need the object after the branch has ended.
    TSimpleExcelApplication excel;
    if (!xlsxFile.isEmpty()) {
        excel.AddWorkbook(QStringLiteral("Munka1"));
        report.ExcelApplication = &excel;
    }
    TTalvexReportDriver driver(report);
    // A script that fails here ends the tool before any output file is written.
    if (!driver.Prepare(lines))
        return tool.Fail(QStringLiteral("the script is not valid: it needs an event and a complete INITREPORT section"));
    driver.Run();
    std::fflush(stdout);
    if (o.Has(QStringLiteral("--state"))) printState(report);
    if (!pagesFile.isEmpty()) writePages(report, pagesFile);
    if (exportTable) writeCsv(*exportTable, csvFile);
    if (!xlsxFile.isEmpty()) excel.SaveAs(xlsxFile);
    if (!pdfFile.isEmpty()) {
        report.SetOutputFile(pdfFile);
        // PDF export comes last, so if it fails, the other files asked for have already been
        // written.
        if (report.ExportToPDF() != 0) return tool.Fail(library::LastErrorMessage());
    }
    return tools::ExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    bool pdf = false;
    // The raw arguments are searched because the application class must be chosen before they can
    // be parsed. PDF output draws text, and Qt's fonts need a QGuiApplication; the other runs
    // manage with the core application.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--pdf") == 0) pdf = true;
    tools::PrepareToolEnvironment(pdf);
    std::unique_ptr<QCoreApplication> app;
    if (pdf)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    return tool.Run(app->arguments().mid(1), [](const QStringList& args) {
        // value(0) is empty when no arguments are given, so a bare call ends in UnknownCommand. No
        // return follows that call, so it must not come back.
        const QString& command = args.value(0);
        if (command == QLatin1String("parse")) return parse(args);
        if (command == QLatin1String("run")) return run(args);
        tools::UnknownCommand(args);
    });
}
