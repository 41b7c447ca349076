/*
 * Tests a report engine from single statement lines up to whole driver runs, judging it by the
 * results it answers, the calls it dispatches and the lines it writes to its pages. A subclass of
 * the report logs calls to the interpreters and hooks and then passes them to the base class, so
 * the real behaviour runs behind the log. Scripts are loaded as text, parsed and resolved before
 * their bands and blocks are run. The log, the output mode, the table cursors and the flags live
 * on between statements of one test, so many expectations depend on the lines run before them.
 * Message boxes end up in a scripted sink, where the tests read them back.
 */
#include "library/CommonMessages.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/VirtualTableUnitList.h"
#include "output/TalvexReportDriver.h"
#include "output/TalvexReportUnit.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>

using namespace output;

namespace
{

// Records what reaches the interpreters and hooks; "RET(x)" answers x, so
// conditions can be steered. Everything else runs as the engine does.
class TRecordingReport : public TTalvexReport
{
public:
    // An entry is added before the base class handles the call, so the list is in dispatch order:
    // a condition such as TRUE stands ahead of the branch it selects.
    QStringList Calls;

    void GraphicFunction(const QString& name, const QString& args, QString& result) override
    {
        // RET is answered before anything is recorded, so a condition steered by it leaves no
        // entry and the expected lists name just the branch taken. The Excel and mode 9 overrides
        // have no such shortcut.
        if (ret(name, args, result)) return;
        Calls << QStringLiteral("graphic-fn %1 %2").arg(name, args);
        TTalvexReport::GraphicFunction(name, args, result);
    }
    void TableExportFunction(const QString& name, const QString& args, QString& result) override
    {
        if (ret(name, args, result)) return;
        Calls << QStringLiteral("export-fn %1 %2").arg(name, args);
        TTalvexReport::TableExportFunction(name, args, result);
    }
    void ExcelFunction(const QString& name, const QString& args, QString& result) override
    {
        Calls << QStringLiteral("excel-fn %1 %2").arg(name, args);
        TTalvexReport::ExcelFunction(name, args, result);
    }
    void Mode9Function(const QString& name, const QString& args, QString& result) override
    {
        Calls << QStringLiteral("mode9-fn %1 %2").arg(name, args);
        TTalvexReport::Mode9Function(name, args, result);
    }
    void GraphicKeyword(const QString& name, QString& result) override
    {
        Calls << QStringLiteral("graphic-kw %1").arg(name);
        TTalvexReport::GraphicKeyword(name, result);
    }
    void TableExportKeyword(const QString& name, QString& result) override
    {
        Calls << QStringLiteral("export-kw %1").arg(name);
        TTalvexReport::TableExportKeyword(name, result);
    }
    void ExcelKeyword(const QString& name, QString& result) override
    {
        Calls << QStringLiteral("excel-kw %1").arg(name);
        TTalvexReport::ExcelKeyword(name, result);
    }
    void AssignHook(const QString& name, const QString& value, QString& result) override
    {
        Calls << QStringLiteral("assign %1|%2").arg(name, value);
        TTalvexReport::AssignHook(name, value, result);
    }
    void ObjectMethodHook(const QString& object, const QString& method, QString& result) override
    {
        Calls << QStringLiteral("method %1|%2").arg(object, method);
        TTalvexReport::ObjectMethodHook(object, method, result);
    }
    void KeywordHook(const QString& keyword, const QString& rest, QString& result) override
    {
        Calls << QStringLiteral("keyword %1|%2").arg(keyword, rest);
        TTalvexReport::KeywordHook(keyword, rest, result);
    }

    // Runs one line and hands back its result. The result starts as "stale", so an expected empty
    // string proves that the engine cleared it and did not merely leave it alone. Pass asCondition
    // as true to read system values such as ORIENTATION.
    QString Run(const QString& line, bool asCondition = false)
    {
        QString result = QStringLiteral("stale");
        ExecuteStatement(line, asCondition, result);
        return result;
    }
    // Returns the log and empties it in one step. Tests also call it and ignore the result, just
    // to drop entries left by earlier statements.
    QStringList Take()
    {
        QStringList c = Calls;
        Calls.clear();
        return c;
    }
    void Load(const QString& script)
    {
        // Replaces the script's lines, so a second Load does not add to the first. Parse has to
        // come after the lines are set, and names are resolved on the parsed script.
        Script().Lines = script.split(QLatin1Char('\n'));
        Script().Parse();
        Script().ResolveNames();
    }

private:
    static bool ret(const QString& name, const QString& args, QString& result)
    {
        // Names arrive in upper case (TextLeft is logged as TEXTLEFT), so this exact comparison
        // also matches "ret" in a script.
        if (name != QLatin1String("RET")) return false;
        // The argument text is const and still ends in the closing parenthesis, as in "'2')".
        // TakeNextArgument works on this copy, and RemoveQuotes then leaves 2.
        QString a = args;
        QString arg;
        TakeNextArgument(a, arg);
        result = RemoveQuotes(arg);
        return true;
    }
};

// A table of NEV (text), DB (integer), AKTIV (Boolean), OSSZEG (currency), DEVIZA (text).
std::unique_ptr<library::TVirtualTable> sampleTable(int rows)
{
    auto t = std::make_unique<library::TVirtualTable>();
    t->Fields().AddField("NEV", library::vftString);
    t->Fields().AddField("DB", library::vftInteger);
    t->Fields().AddField("AKTIV", library::vftBoolean);
    t->Fields().AddField("OSSZEG", library::vftCurrency);
    t->Fields().AddField("DEVIZA", library::vftString);
    for (int i = 0; i < rows; ++i) {
        t->Append();
        // Record 0 is the empty case throughout: no name, DB 0 and AKTIV false. Record 1 holds
        // "Név 1", 1 and true. Tests of truth values rely on this difference.
        t->FieldByName("NEV")->SetAsString(i == 0 ? QString() : QStringLiteral("Név %1").arg(i));
        t->FieldByName("DB")->SetAsInteger(i);
        t->FieldByName("AKTIV")->SetAsBoolean(i % 2 == 1);
        // Amounts rise by 100 from 100, so three rows hold 100, 200 and 300. With the same DEVIZA
        // in each row, grouping by it gives one sum of 600.
        t->FieldByName("OSSZEG")->SetAsCurrency(platform::Currency::fromInt(100 * (i + 1)));
        t->FieldByName("DEVIZA")->SetAsString(QStringLiteral("HUF"));
    }
    return t;
}

// Declare it before the report in a test: locals are destroyed in reverse order, so the table
// outlives the report that was given a raw pointer to it.
struct Fixture
{
    std::unique_ptr<library::TVirtualTable> table = sampleTable(3);
    library::TScriptedMessageSink sink;
    // Must stay below sink, whose address it takes: members are built in this order and destroyed
    // in reverse, so the sink exists for the whole life of the scope.
    library::TMessageSinkScope scope{&sink};
};

} // namespace

// The separator that comes first decides the kind of statement. In TextLeft('a.b') the parenthesis
// precedes the dot, so it is a function; in Nobody.Method(1) the dot comes first, so it is a
// method. "X=5" assigns, but "X = 5" meets a blank first and becomes keyword X with the rest "=
// 5".
TEST(ReportStatements, ClassificationByFirstSeparator)
{
    Fixture fx;
    TRecordingReport r;
    // Each provider gets a table of its own, so moving the cursor of one cannot show up in the
    // other.
    const auto second = sampleTable(3);
    r.Providers().AddVirtualTable("Elso", fx.table.get());
    r.Providers().AddVirtualTable("Masodik", second.get());
    struct Case
    {
        const char* line;
        QStringList calls;
    };
    // An empty list means the line was dealt with or dropped without reaching a hook. DP05 and F99
    // point past the existing items and are dropped silently, while an unknown object such as DB0
    // goes to the method hook. The rows run in order on one report: DP01.FIRST leaves the cursor
    // on a record, so the IFNOT on EOF after it runs Y.
    const Case cases[] = {
        {"TextLeft('a.b')", {"graphic-fn TEXTLEFT 'a.b')"}},
        {"PAGEEND", {"graphic-kw PAGEEND"}},
        {"X=5", {"assign X|5"}},
        {"X = 5", {"keyword X|= 5"}},
        {"   ", {}},
        {"", {}},
        {"Nobody.Method(1)", {"method NOBODY|METHOD(1)"}},
        {"DB0.X", {"method DB0|X"}},
        {"DPX.FIRST", {}}, // a provider index that is no number does nothing
        {"DP05.FIRST", {}},
        {"F99.SET", {}},
        {"Foo Bar Baz", {"keyword FOO|Bar Baz"}},
        {"DP01.FIRST", {}},
        {"IFNOT DP01.EOF THEN Y", {"graphic-kw Y"}}, // the condition is an object method
    };
    for (const Case& c : cases) {
        r.Take();
        r.Run(QString::fromUtf8(c.line));
        EXPECT_EQ(r.Take(), c.calls) << c.line;
    }
    // The object methods really moved the cursor of provider 1 only.
    r.Run("DP0.FIRST");
    // DP01 and DP1 are the same provider, Masodik. LAST puts it on the final record and NEXT moves
    // past it, so its EOF is "1", while Elso stays on its first record with "0".
    r.Run("DP01.LAST");
    r.Run("DP1.NEXT");
    EXPECT_EQ(r.Run("Masodik.EOF"), "1");
    EXPECT_EQ(r.Run("Elso.EOF"), "0");
    EXPECT_EQ(r.Run("DP1.EOF"), "1");
    EXPECT_EQ(r.Run("LINEHEIGHT=45"), "");
    EXPECT_EQ(r.LineHeight, 45);
    // Text that is no number sets the height to 40; it does not keep the 45 assigned before.
    r.Run("LINEHEIGHT=abc");
    EXPECT_EQ(r.LineHeight, 40);
}

// Values are set with plain assignments and read back with asCondition true, because most of these
// names are answered as system values only inside a condition. Names match in any case, as
// REPORTIDENTIFIER and reportidentifier show.
TEST(ReportStatements, AssignmentsAndSystemValues)
{
    Fixture fx;
    TRecordingReport r;
    r.Run("ORIENTATION=2");
    EXPECT_TRUE(r.PageInfo().Landscape());
    EXPECT_EQ(r.Run("ORIENTATION", true), "1");
    r.Run("PAGETYPE=1");
    EXPECT_EQ(r.PageInfo().PaperKind(), pkA5);
    EXPECT_EQ(r.Run("PAGETYPE", true), "1");
    r.Run("CanChangeOrientation=0");
    EXPECT_EQ(r.Run("CANCHANGEORIENTATION", true), "0");
    r.Run("CANCHANGEVISIBLEFIELDS=1");
    EXPECT_EQ(r.Run("CANCHANGEVISIBLEFIELDS", true), "1");
    r.Run("REPORTIDENTIFIER=Lista 7");
    EXPECT_EQ(r.Run("reportidentifier", true), "Lista 7");
    r.Run("LISTAVERZIO=3");
    EXPECT_EQ(r.Run("LISTAVERZIO", true), "3");
    r.Run("TEXTINFOTABDEFAULTWIDTH=30%");
    EXPECT_EQ(r.TextInfoTabWidth, "30%");
    r.Run("STARTYPOS=12");
    EXPECT_EQ(r.Run("STARTYPOS", true), "12");
    // A value that is no number is stored as 0 rather than refused.
    r.Run("DEFAULTFORMATUMBLOCKINDEX=x");
    EXPECT_EQ(r.Run("DEFAULTFORMATUMBLOCKINDEX", true), "0");
    r.Run("DEFAULTEXPORTFILENAME='Bérek'");
    EXPECT_EQ(r.DefaultExportFileName, "Bérek");
    // The right side of RESULT= is run as a statement and its answer becomes the result, so TRUE
    // gives "1" and not the word itself.
    EXPECT_EQ(r.Run("RESULT=RET('abc')"), "abc");
    EXPECT_EQ(r.Run("RESULT=TRUE"), "1");

    struct Mode
    {
        int mode;
        const char* name;
        const char* value;
    };
    // Mode 6 answers to both Excel names, but mode 7 is not ISEXCELEXPORT. Mode 8 counts as an
    // export and not as graphic printing.
    const Mode modes[] = {
        {3, "ISCSVEXPORT", "1"}, {0, "ISCSVEXPORT", "0"},  {6, "ISXLSEXPORT", "1"},      {6, "ISEXCELEXPORT", "1"},
        {7, "ISEXCELEXPORT", "0"}, {8, "ISEXPORT", "1"},   {1, "ISEXPORT", "0"},         {2, "ISEXPORT", "1"},
        {1, "ISTEXTPRINTING", "1"}, {0, "ISGRAPHICPRINTING", "1"}, {8, "ISGRAPHICPRINTING", "0"},
    };
    for (const Mode& m : modes) {
        r.SetOutputMode(static_cast<unsigned char>(m.mode));
        EXPECT_EQ(r.Run(m.name, true), m.value) << m.name << " " << m.mode;
    }
    // The table above ends in mode 8; the keyword and message box checks at the end need graphic
    // mode again.
    r.SetOutputMode(0);
    const char* bands[] = {"ISTITLEGENERATING", "ISHEADERGENERATING", "ISDETAILGENERATING", "ISSUMMARYGENERATING",
                           "ISFOOTERGENERATING"};
    // Bands are numbered from 1 in the order of the names above. In band 3 only
    // ISDETAILGENERATING, at index 2, answers "1" and the other four answer "0".
    for (int band = 1; band <= 5; ++band) {
        r.CurrentBand = static_cast<unsigned char>(band);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(r.Run(bands[i], true), i + 1 == band ? "1" : "0") << bands[i] << " in band " << band;
    }
    EXPECT_EQ(r.Run("ISSZURESADAT", true), "0");
    r.Parameters().Add("Ev", "2024");
    EXPECT_EQ(r.Run("ISSZURESADAT", true), "1");
    EXPECT_EQ(r.Run("ISDEVELOPERMODE", true), "0");
    r.SetDeveloperReport(true);
    EXPECT_EQ(r.Run("ISDEVELOPERMODE", true), "1");

    // Not as a condition, a system value is a bare keyword.
    r.CurrentBand = 5;
    r.Take();
    EXPECT_EQ(r.Run("ISFOOTERGENERATING"), "");
    EXPECT_EQ(r.Take(), QStringList{"graphic-kw ISFOOTERGENERATING"});
    // The list holds this one text, so none of the statements and condition reads before it opened
    // a box.
    EXPECT_EQ(fx.sink.ShownTexts(), QStringList{"ISFOOTERGENERATING"});
}

// While pass-through is on, lines go to the current page untouched and are not interpreted. A page
// must exist first, which is why the line run before StartNewPage leaves no trace in the counts
// below.
TEST(ReportStatements, PassThroughCopiesLinesUntilSwitchedOff)
{
    Fixture fx;
    TRecordingReport r;
    r.Run("PASSTHROUGH text=1; 2; Left; before the page"); // no page yet: ignored
    r.StartNewPage();
    r.Run("ENABLEPASSTHROUGH");
    EXPECT_TRUE(r.PassThrough);
    r.Run("X=1");
    r.Run("  TextLeft('a'); // as it is");
    // The switch-off line is recognised with blanks around it and in any case, and is not copied
    // to the page itself.
    r.Run("  disablePassThrough  ");
    EXPECT_FALSE(r.PassThrough);
    // The single-line form drops the keyword and the blanks after it, and copies the rest without
    // switching the mode on.
    r.Run("PASSTHROUGH   line=1; 2; 3; 4; 1");
    EXPECT_EQ(r.CurrentPage()->Count(), 3);
    EXPECT_EQ(r.CurrentPage()->Strings(0), "X=1");
    EXPECT_EQ(r.CurrentPage()->Strings(1), "  TextLeft('a'); // as it is");
    EXPECT_EQ(r.CurrentPage()->Strings(2), "line=1; 2; 3; 4; 1");
    // Just the switch-on reached an interpreter. X=1 would have been logged as an assignment had
    // it been interpreted.
    EXPECT_EQ(r.Take(), QStringList{"graphic-kw ENABLEPASSTHROUGH"});
    // In an export mode pass-through swallows the lines.
    r.SetOutputMode(3);
    r.Run("ENABLEPASSTHROUGH");
    r.Run("text=9");
    r.Run("DISABLEPASSTHROUGH");
    // Still the three lines from graphic mode: text=9 was neither written to the page nor kept for
    // later.
    EXPECT_EQ(r.CurrentPage()->Count(), 3);
    EXPECT_FALSE(r.PassThrough);
}

TEST(ReportStatements, ConditionalsAndExportOnlyStatements)
{
    Fixture fx;
    TRecordingReport r;
    // The same line is run in two modes. In mode 3 the condition is "1", and EXPORTCSV removes
    // itself and passes APPENDNEWRECORD to the export interpreter. In mode 0 the ELSE part goes to
    // the graphic one.
    const QString line = QStringLiteral("IF ISCSVEXPORT THEN EXPORTCSV APPENDNEWRECORD ELSE LineFeed");
    r.SetOutputMode(3);
    r.Run(line);
    EXPECT_EQ(r.Take(), QStringList{"export-kw APPENDNEWRECORD"});
    r.SetOutputMode(0);
    r.Run(line);
    // Compares the first entry alone; value(0) gives an empty string on an empty list, so a
    // missing call fails the check instead of reading out of range.
    EXPECT_EQ(r.Take().value(0), "graphic-kw LINEFEED");

    struct Case
    {
        const char* line;
        QStringList calls;
    };
    // IF takes THEN only when the condition answers "1", so '2' goes to ELSE; IFNOT turns this
    // round. IF2 asks whether the answer is non-empty, so 'x' counts as true, and IFNOT2 is its
    // opposite. In the nested row the outer IF is true and runs "IF FALSE THEN A", which has no
    // ELSE of its own, so neither A nor C is logged.
    const Case cases[] = {
        {"IF RET('1') THEN A ELSE B", {"graphic-kw A"}},
        {"IF RET('2') THEN A ELSE B", {"graphic-kw B"}},
        {"IF RET('2') THEN A", {}},
        {"IFNOT RET('0') THEN A ELSE B", {"graphic-kw A"}},
        {"IFNOT RET('1') THEN A ELSE B", {"graphic-kw B"}},
        {"IF2 RET('x') THEN A ELSE B", {"graphic-kw A"}},
        {"IF2 RET('') THEN A ELSE B", {"graphic-kw B"}},
        {"IFNOT2 RET('') THEN A ELSE B", {"graphic-kw A"}},
        // THEN and ELSE are whole words outside quotes only.
        {"IF RET('ELSEVIER THEN') THEN RET('ELSE') ELSE B", {"graphic-kw B"}},
        {"IF RET('1') THEN Elsewhere", {"graphic-kw ELSEWHERE"}},
        {"if ret('1') then otherwise else b", {"graphic-kw OTHERWISE"}},
        {"IF RET('1') ATHEN A", {}}, // no THEN: nothing
        // ELSE belongs to the first IF: the search does not nest.
        {"IF TRUE THEN IF FALSE THEN A ELSE C", {"graphic-kw TRUE", "graphic-kw FALSE"}},
    };
    for (const Case& c : cases) {
        r.Take();
        r.Run(QString::fromUtf8(c.line));
        EXPECT_EQ(r.Take(), c.calls) << c.line;
    }
    // Export-only statements by output mode.
    struct Export
    {
        const char* keyword;
        QList<int> modes;
    };
    // The modes in which the rest of the line is run after each keyword. In other modes the whole
    // statement is skipped.
    const Export exports[] = {
        {"EXPORT", {2, 3, 4, 5, 6, 7, 9, 10}}, {"EXPORTLINE", {2, 3, 4, 5}}, {"EXPORTOFFICE", {6, 7, 10}},
        {"EXPORTCSV", {3}},                    {"EXPORTXML", {5}},           {"EXPORTXLS", {6}},
    };
    for (const Export& e : exports)
        for (int mode = 0; mode <= 10; ++mode) {
            r.SetOutputMode(static_cast<unsigned char>(mode));
            r.Take();
            // X=1 reaches the assignment hook once in whatever mode it is run, so the number of
            // log entries, 1 or 0, tells whether the prefix let it through.
            r.Run(QString::fromLatin1(e.keyword) + " X=1");
            EXPECT_EQ(r.Take().size(), e.modes.contains(mode) ? 1 : 0) << e.keyword << " " << mode;
        }
    // Mode 8 is an export for the ISEXPORT condition although the EXPORT statement does not run in
    // it; the two tests are not interchangeable.
    r.SetOutputMode(8);
    EXPECT_EQ(r.Run("ISEXPORT", true), "1");
}

TEST(ReportStatements, ObjectMethodsOnProvidersSummationsAndFlags)
{
    Fixture fx;
    TRecordingReport r;
    for (int i = 0; i < 5; ++i)
        r.Providers().AddVirtualTable(QStringLiteral("P%1").arg(i), fx.table.get());
    r.Providers().AddVirtualTable("Adat", fx.table.get());
    r.Load("EVENT InitReport\nADDDATABLOCK(Blokk, x)\nBlokk.ADD(1, OSSZEG, a, 10, 0, 1, 1)\n"
           "ADDDATASUM(Ossz, Adat)\nOssz.ADD(OSSZEG, DEVIZA)\n"
           "ADDFLAG(Kesz)\nEND;\nEVENT TitleBand\nEND;");
    // Eleven flags make index 10 exist whatever the script adds, which the two-digit F10 below
    // needs.
    for (int i = 0; i < 11; ++i)
        r.Flags().Add(QStringLiteral("f%1").arg(i));
    r.BindSummations();
    // Five providers: DP05 is the sixth and exists.
    r.Run("DP05.FIRST");
    // Record numbers count from 0. Of the three records FIRST gives 0 and two NEXT calls give 2,
    // where ISLAST turns to "1".
    EXPECT_EQ(r.Providers().Items(5)->RecNo(), 0);
    r.Run("DP5.NEXT");
    EXPECT_EQ(r.Providers().Items(5)->RecNo(), 1);
    EXPECT_EQ(r.Run("adat.ISLAST"), "0");
    r.Run("DP05.NEXT");
    EXPECT_EQ(r.Run("ADAT.ISLAST"), "1");
    // FIELDBYNAME answers whether the field holds something, not its value. The cursor is on
    // record 2: "Név 2" and DB 2 both give "1", and AKTIV is false there and gives "0". The name
    // may be quoted, padded with blanks or in lower case.
    EXPECT_EQ(r.Run("Adat.FIELDBYNAME('NEV')"), "1");
    EXPECT_EQ(r.Run("Adat.FieldByName( nev )"), "1");
    EXPECT_EQ(r.Run("Adat.FIELDBYNAME(DB)"), "1");
    EXPECT_EQ(r.Run("Adat.FIELDBYNAME(AKTIV)"), "0");
    EXPECT_EQ(r.Run("Adat.FIELDBYNAME(OSSZEG)"), ""); // currency: nothing
    EXPECT_EQ(r.Run("Adat.FIELDBYNAME(NINCS)"), "");
    r.Run("DP5.FIRST"); // record 0: empty name, 0, False
    EXPECT_EQ(r.Run("Adat.FIELDBYNAME('NEV')"), "0");
    EXPECT_EQ(r.Run("Adat.FIELDBYNAME(DB)"), "0");
    EXPECT_EQ(r.Run("Adat.OTHER"), "");

    // Summations: by index and by name.
    for (r.Run("DP5.FIRST"); r.Run("DP5.EOF") == "0"; r.Run("DP5.NEXT"))
        r.Run("UPDATESUM(Ossz, Adat)");
    TTalvexReportDataSummation* sum = r.Summations().ByName("Ossz");
    ASSERT_EQ(sum->Fields(0)->Count(), 1);
    // The raw value carries four decimals, so 600 is stored as 6000000.
    EXPECT_EQ(sum->Fields(0)->ValueAt(0).raw(), 6000000); // 100 + 200 + 300 under the one key "HUF"
    EXPECT_EQ(sum->Fields(0)->KeyAt(0), "HUF");
    EXPECT_EQ(r.Run("DS0.ISLAST"), "1");
    EXPECT_EQ(r.Run("Ossz.ISLAST"), "1");
    EXPECT_EQ(r.Run("OSSZ.EOF"), "0");
    // NEXT on a summation takes a block name, and an unknown block leaves the row where it is.
    // With Blokk the row goes from 0 to 1, which is past the single key, so EOF becomes "1".
    r.Run("DS0.NEXT(Nincs)");
    EXPECT_EQ(sum->RowIndex, 0);
    r.Run("DS0.NEXT('Blokk')");
    EXPECT_EQ(sum->RowIndex, 1);
    r.Run("DS0.FIRST");
    EXPECT_EQ(sum->RowIndex, 0);
    r.Run("Ossz.NEXT(Blokk)");
    EXPECT_EQ(r.Run("Ossz.EOF"), "1");
    r.Run("Ossz.FIRST"); // by name FIRST is not a method
    EXPECT_EQ(sum->RowIndex, 1);
    r.Run("Ossz.CLEAR");
    EXPECT_EQ(sum->MaxCount(), 0);

    // Flags: F and every digit after it, by name, SET / RESET / CLEAR.
    r.Run("F10.SET");
    EXPECT_TRUE(r.Flags().GetFlag(10));
    r.Run("F01.SET");
    EXPECT_TRUE(r.Flags().GetFlag(1));
    r.Run("F1.RESET");
    EXPECT_FALSE(r.Flags().GetFlag(1));
    // A flag's name works in any case, and the bare name used as a statement answers its state as
    // "1" or "0".
    r.Run("kesz.SET");
    EXPECT_EQ(r.Run("KESZ"), "1");
    r.Run("Kesz.Clear");
    EXPECT_EQ(r.Run("Kesz"), "0");
    r.Take();
    r.Run("Fx.SET"); // not a flag index: no flag of that name either
    EXPECT_EQ(r.Take(), QStringList{"method FX|SET"});
}

TEST(ReportStatements, KeywordsCallsBlocksAndBands)
{
    Fixture fx;
    TRecordingReport r;
    QStringList procs;
    // The handler fills the list and the engine then runs those lines as statements. The blanks
    // around Kesz.SET do no harm, and the flag Uj exists afterwards.
    r.OnExecuteExternalProcedure = [&](TTalvexReport&, const QString& name, QStringList& lines) {
        procs << name;
        lines << "  Kesz.SET  " << "ADDFLAG(Uj)";
    };
    r.OnExecuteExternalFunction = [](TTalvexReport&, const QString& name) { return name + "!"; };
    QStringList blocks;
    r.OnBeforeBlock = [&](TTalvexReportScriptBlock& b) { blocks << "before " + b.Name; };
    r.OnAfterBlock = [&](TTalvexReportScriptBlock& b) { blocks << "after " + b.Name; };
    r.Load("EVENT InitReport\nADDFLAG(Kesz)\nADDFLAG(K1)\nEND;\n"
           "EVENT TitleBand\nEND;\n"
           "EVENT Sajat\nADDFLAG(Sajatbol)\nEND;\n"
           "BLOCK Szamlal\nRESULT=K1\nK1.SET\nIF TRUE THEN RESULT=TRUE\nEND;\n"
           "BLOCK Eredmeny\nRET('a')\nRET('')\nRET('b')\nEND;");
    r.Run("EXECEXTERNPROC Valami");
    EXPECT_EQ(procs, QStringList{"Valami"});
    EXPECT_EQ(r.Run("KESZ"), "1");
    EXPECT_GE(r.Flags().IndexOf("Uj"), 0);
    EXPECT_EQ(r.Run("EXECEXTERNFUNCTION Fv"), "Fv!");
    // EXECBAND runs an event of any name, with the blanks around it ignored. The flag added inside
    // Sajat proves that its lines were run.
    r.Run("EXECBAND  Sajat ");
    EXPECT_GE(r.Flags().IndexOf("Sajatbol"), 0);
    // REPEATBLOCK runs until the block answers "1": here the third run.
    r.Run("REPEATBLOCK Szamlal");
    EXPECT_EQ(blocks.size(), 4); // two runs
    // An unknown block has to end the repetition at once, without an error.
    r.Run("REPEATBLOCK Nincs");
    QString result;
    r.RunBlock("Eredmeny", result);
    EXPECT_EQ(result, "b"); // the last non-empty line result
    EXPECT_EQ(r.Run("EXECBLOCK Eredmeny"), ""); // the block's result is dropped

    // Without handlers nothing happens.
    TRecordingReport bare;
    EXPECT_EQ(bare.Run("EXECEXTERNFUNCTION Fv"), "");
    bare.Run("EXECEXTERNPROC Valami");
    EXPECT_TRUE(bare.Take().isEmpty());
}

// Self-calling blocks and handlers must end in an exception and not in a stack overflow, and the
// engine must be usable again afterwards.
TEST(ReportStatements, NestingAndEndlessRepeatsEndWithAnError)
{
    Fixture fx;
    TRecordingReport r;
    // Onmaga calls itself directly. In Melyseg the condition RESULT=RESULT=TRUE is two assignments
    // around TRUE and so answers "1" each time, which adds nested evaluation to the endless calls.
    r.Load("EVENT InitReport\nEND;\nEVENT TitleBand\nEND;\n"
           "BLOCK Onmaga\nEXECBLOCK Onmaga\nEND;\n"
           "BLOCK Melyseg\nIF RESULT=RESULT=TRUE THEN EXECBLOCK Melyseg\nEND;");
    r.CurrentSubroutine = nullptr;
    // Caught by hand because the message is checked for the limit, 256; EXPECT_THROW would check
    // the type alone.
    try {
        r.Run("EXECBLOCK Onmaga");
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_TRUE(e.Message().contains("256")) << e.Message().toStdString();
    }
    // The depth has to unwind with the exception. If it stayed high, later statements would start
    // close to the limit and fail for no reason of their own.
    EXPECT_EQ(r.StatementDepth(), 0);
    EXPECT_EQ(r.CurrentSubroutine, nullptr);
    EXPECT_EQ(r.CurrentLineIndex, -1);
    EXPECT_THROW(r.Run("EXECBLOCK Melyseg"), platform::Exception);
    // External lines count too.
    r.OnExecuteExternalProcedure = [](TTalvexReport&, const QString&, QStringList& lines) {
        lines << "EXECEXTERNPROC again";
    };
    EXPECT_THROW(r.Run("EXECEXTERNPROC start"), platform::Exception);
}

TEST(ReportStatements, ComputingCommandsAndBoxes)
{
    Fixture fx;
    TRecordingReport r;
    r.Providers().AddVirtualTable("Adat", fx.table.get());
    // Both languages use the identifier #nev, which links "Név" with "Name" so that either text
    // can be found from the other language.
    r.Load("EVENT InitReport\nADDREPORTLANGUAGE(HU, Magyar)\nADDREPORTLANGUAGE(EN, English)\n"
           "HU.ADD('Név', '#nev')\nEN.ADD('Name', '#nev')\n"
           "ADDDATABLOCK(Blokk, x)\nBlokk.ADD(1, NEV, a)\n"
           "ADDDATASUM(Ossz, Adat)\nOssz.ADD(OSSZEG)\nEND;\nEVENT TitleBand\nEND;");
    r.Variables().Add("Keszult", "2024. 05. 06.");
    EXPECT_EQ(r.Run("Variable('keszult')"), "2024. 05. 06.");
    EXPECT_EQ(r.Run("VARIABLE(Nincs)"), "");
    // Variables are read above this call because Clear empties them even when the definitions are
    // kept.
    r.Clear(false); // "Magyar" becomes base and current
    EXPECT_EQ(r.Languages().CurrentIndex(), 0);
    EXPECT_EQ(r.Run("TRANSLATE('Név')"), "Név");
    r.Languages().SetCurrentIndex(1);
    EXPECT_EQ(r.Run("TRANSLATE('név')"), "Name");
    // Digits are taken as the index of an entry, so '0' finds the first one and '5', beyond the
    // single entry, throws.
    EXPECT_EQ(r.Run("TRANSLATE('0')"), "Name");
    EXPECT_EQ(r.Run("TRANSLATE('#NEV')"), "Name");
    EXPECT_EQ(r.Run("TRANSLATE(RET(' Név '))"), "Name"); // a statement's result, trimmed
    EXPECT_THROW(r.Run("TRANSLATE('5')"), platform::Exception);
    r.Run("ADDFLAG( Uj )");
    r.Run("ADDFLAG(uj)");
    r.Run("ADDFLAG('')");
    // Names are trimmed and compared without regard to case, and an empty name is ignored, so
    // three ADDFLAG calls leave one flag.
    EXPECT_EQ(r.Flags().Count(), 1);
    EXPECT_EQ(r.Run("UJ"), "0");
    EXPECT_EQ(r.Run("TRUE"), "1");
    EXPECT_EQ(r.Run("FALSE"), "0");
    // Unlike ISFOOTERGENERATING, this name is answered outside a condition too.
    EXPECT_EQ(r.Run("ISSZURESADAT"), "0");
    r.Run("TURNOFFAUTOLINEFEED");
    EXPECT_FALSE(r.AutoLineFeed);
    r.Run("TurnOnAutoLineFeed");
    EXPECT_TRUE(r.AutoLineFeed);
    r.Run("SETPREVIOUSDATA(Blokk, Nev, 'x')");
    r.Run("SETPREVIOUSDATA(Blokk, NINCS, 'x')");
    r.Run("SETPREVIOUSDATA(Nincs, NEV, 'x')");
    // Values are kept by block and column name in upper case, although the script wrote Blokk and
    // Nev. The unknown block adds no entry of its own.
    EXPECT_EQ(r.PreviousValues.value("BLOKK").value("NEV"), "x");
    EXPECT_EQ(r.PreviousValues.size(), 1);
    r.Run("CLEARPREVIOUSDATA");
    EXPECT_TRUE(r.PreviousValues.isEmpty());
    // The data was cleared with the report: the summation reads nothing.
    r.Run("UPDATESUM(Ossz, Nincs)");
    r.Run("UPDATESUM(Nincs, Adat)");
    EXPECT_EQ(r.Summations().Items(0)->MaxCount(), 0);

    fx.sink.ClearShown();
    EXPECT_EQ(r.Run("Foo(1)"), "");
    r.Run("BAR");
    // The box for an unknown function shows its name, three blanks and the raw argument text,
    // closing parenthesis included; for a keyword it shows the name alone.
    EXPECT_EQ(fx.sink.ShownTexts(), (QStringList{"FOO   1)", "BAR"}));
    ASSERT_EQ(fx.sink.Shown().size(), 2);
    EXPECT_EQ(fx.sink.Shown()[0].Request.Caption, "Információ");
    // Export and Excel modes show no boxes; modes 2, 4, 5 and 7 run no function.
    for (int mode : {2, 3, 4, 5, 6, 7, 9, 10}) {
        r.SetOutputMode(static_cast<unsigned char>(mode));
        EXPECT_EQ(r.Run("VARIABLE(Keszult)"), "") << mode;
        r.Run("Foo(1)");
        r.Run("BAR");
    }
    EXPECT_EQ(fx.sink.Shown().size(), 2);
}

TEST(ReportEngine, SizeKeywordsAndFontStyles)
{
    struct Case
    {
        const char* text;
        int base;
        int expected;
    };
    // Fractions are cut towards zero: HALF of 41 is 20, TWOTHIRD of 40 is 26 and -50% of 41 is
    // -20. A plain number ignores the base, LINECOUNT3 is three times the base, and unknown or
    // empty text gives 0. A negative plain number also gives 0, while a negative percentage stays
    // negative.
    const Case cases[] = {
        {"50%", 40, 20},     {"LINECOUNT3", 40, 120}, {"-1", 40, 0},      {"", 40, 0},        {" double ", 40, 80},
        {"HALF", 41, 20},    {"THIRD", 40, 13},       {"QUARTER", 40, 10}, {"TWOTHIRD", 40, 26}, {"THREEFOURTH", 40, 30},
        {"SEVENEIGHTH", 40, 35}, {"ONEEIGHTH", 40, 5}, {"TRIPLE", 40, 120}, {"single", 40, 40}, {"SIMPLE", 40, 40},
        {"LINECOUNT", 40, 0}, {"25", 40, 25},         {"x%", 40, 0},      {"-50%", 41, -20},  {"nonsense", 40, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveSizeKeyword(c.text, c.base), c.expected) << c.text;
    // Styles are bits that add up, NORMAL overrides whatever stands beside it, and the words are
    // matched in upper case only.
    EXPECT_EQ(ParseFontStyle("BOLD NORMAL"), 0);
    EXPECT_EQ(ParseFontStyle("BOLD UNDERLINE"), 5);
    EXPECT_EQ(ParseFontStyle("ITALIC"), 2);
    EXPECT_EQ(ParseFontStyle("bold"), 0);
}

TEST(ReportEngine, BandsPagesAndSubroutines)
{
    Fixture fx;
    TRecordingReport r;
    QStringList events;
    r.OnBeforeTitle = [&](TTalvexReport&) { events << "before title"; };
    r.OnAfterTitle = [&](TTalvexReport&) { events << "after title"; };
    r.OnBeforeNewPage = [&](TTalvexReport&) { events << "before page"; };
    r.OnAfterNewPage = [&](TTalvexReport& rep) { events << QStringLiteral("after page %1").arg(rep.YPos); };
    r.Load("EVENT InitReport\nEND;\nEVENT HeaderBand\nPASSTHROUGH header\nEND;\n"
           "EVENT FooterBand\nPASSTHROUGH footer\nLINEFEED(DOUBLE)\nEND;");
    // A band whose event is missing still fires both events.
    QString result = "stale";
    r.TitleBand(result);
    EXPECT_EQ(result, "");
    EXPECT_EQ(events, (QStringList{"before title", "after title"}));
    EXPECT_EQ(r.CurrentBand, 1);

    r.StartNewPage();
    EXPECT_EQ(r.YPos, 70); // StartYPos "7" mm
    r.PageNumber = 1;
    r.BeginPage(); // page 1: no new page; header and footer measured
    EXPECT_EQ(r.Pages().Count(), 1);
    EXPECT_EQ(r.CurrentPage()->Strings(0), "header");
    EXPECT_EQ(r.CurrentPage()->Count(), 1); // the measured footer's lines are gone
    EXPECT_EQ(r.FooterHeight, 120);         // two lines fed plus the line it wrote
    // Measuring the footer moves the position while the band runs, so it is put back for the
    // page's real content.
    EXPECT_EQ(r.YPos, 70);
    EXPECT_EQ(r.PageNesting, 0);
    r.EndPage();
    // The footer starts at 2900 - 120 = 2780 tenths of a millimetre, and its double line feed adds
    // 80, giving 2860.
    EXPECT_EQ(r.YPos, (297 - 7) * 10 - 120 + 80); // the footer band ran and fed
    EXPECT_EQ(r.PageNumber, 2);
    EXPECT_EQ(r.CurrentPage()->Strings(1), "footer");
    r.BeginPage(); // page 2: a new page with its header
    EXPECT_EQ(r.Pages().Count(), 2);
    EXPECT_EQ(r.CurrentPage()->Strings(0), "header");
    // Text mode takes the page info's bottom margin off as well.
    r.SetOutputMode(1);
    r.PageInfo().Margins().Bottom = 5;
    r.BandOptions = 0;
    r.EndPage();
    // 2850 - 120 = 2730: the place for the footer is still worked out, but this time no 80 from
    // its line feed is added.
    EXPECT_EQ(r.YPos, (297 - 7 - 5) * 10 - 120);

    // The subroutine's own counter; state reset also on errors.
    TRecordingReport s;
    s.Load("EVENT InitReport\nEND;\nEVENT TitleBand\nRET('a')\nRET('b')\nRET('c')\nEND;\n"
           "BLOCK Hibas\nTRUE\nTRANSLATE('1')\nTRUE\nEND;");
    QList<int> seen;
    // The handler gets the line index by reference and writes 99 into it. Seeing 0, 1 and 2 shows
    // that the loop counts for itself and that a handler cannot skip lines.
    s.OnParseString = [&](TTalvexReport& rep, TCustomTalvexReportScriptSubroutine* sub, int& index) {
        seen << index;
        if (sub) index = 99;
        Q_UNUSED(rep);
    };
    s.TitleBand(result);
    EXPECT_EQ(seen, (QList<int>{0, 1, 2}));
    EXPECT_EQ(result, "c");
    EXPECT_EQ(s.CurrentSubroutine, nullptr);
    EXPECT_EQ(s.CurrentLineIndex, -1);
    s.OnParseString = nullptr;
    EXPECT_THROW(s.RunBlock("Hibas", result), platform::Exception); // no languages
    EXPECT_EQ(s.CurrentSubroutine, nullptr);
    EXPECT_EQ(s.CurrentLineIndex, -1);
    // A stop request is noticed after a line has run, not before: the first line still answers "a"
    // and the other two are left out.
    s.StopRequested = true;
    s.Take();
    s.TitleBand(result);
    EXPECT_EQ(result, "a");
}

TEST(ReportEngine, ClearPrepareFormatAndPageNumbers)
{
    Fixture fx;
    TRecordingReport r;
    r.Providers().AddVirtualTable("Adat", fx.table.get());
    r.Load("EVENT InitReport\nADDDATABLOCK(B, x)\nADDFLAG(F)\nADDDATASUM(S, Adat)\n"
           "ADDREPORTLANGUAGE(EN, English)\nADDREPORTLANGUAGE(HU, Magyar)\nEN.ADD(a, b)\nEND;\n"
           "EVENT TitleBand\nEND;");
    r.Variables().Add("a", "1");
    r.StartNewPage();
    // Clear(false) drops the data, that is providers, variables and pages, and keeps what the
    // script defined. Clear(true) below drops the definitions as well.
    r.Clear(false);
    // Two events were loaded, but InitReport is not counted among them.
    EXPECT_EQ(r.Script().EventCount(), 1);
    EXPECT_EQ(r.ActiveLayout().Blocks.Count(), 1);
    EXPECT_EQ(r.Flags().Count(), 1);
    EXPECT_EQ(r.Summations().Count(), 1);
    EXPECT_EQ(r.Providers().Count(), 0);
    EXPECT_EQ(r.Variables().Count(), 0);
    EXPECT_EQ(r.Pages().Count(), 0);
    EXPECT_EQ(r.CurrentPage(), nullptr);
    EXPECT_EQ(r.Languages().BaseIndex(), 1);
    EXPECT_EQ(r.Languages().CurrentIndex(), 1);
    r.Clear(true);
    EXPECT_EQ(r.Script().EventCount(), 0);
    EXPECT_EQ(r.DefinedLayout().Blocks.Count(), 0);
    EXPECT_EQ(r.Flags().Count(), 0);
    EXPECT_EQ(r.Summations().Count(), 0);

    library::TTalvexVirtualTableProvider p("p", fx.table.get());
    p.First();
    QString f;
    // FIELD: is replaced by the value of the named column in the current record, here HUF. A
    // non-empty last argument takes its place, as EUR does below. With the flag false or the
    // column missing nothing is inserted, and the blank before it stays.
    r.PrepareFormat(&p, "0.00 FIELD:DEVIZA", f, true, "");
    EXPECT_EQ(f, "0.00 HUF");
    r.PrepareFormat(&p, "0.00 field:DEVIZA", f, true, "EUR");
    EXPECT_EQ(f, "0.00 EUR");
    r.PrepareFormat(&p, "0.00 FIELD:DEVIZA", f, false, "");
    EXPECT_EQ(f, "0.00 ");
    r.PrepareFormat(&p, "#DEFAULTFORMAT# FIELD:NINCS", f, true, "");
    EXPECT_EQ(f, "###,###,###,##0.00 ");
    r.PrepareFormat(nullptr, "#DEFAULTFORMAT#", f, true, "Ft");
    EXPECT_EQ(f, "###,###,###,##0.00");

    for (int i = 0; i < 3; ++i) {
        r.StartNewPage();
        r.CurrentPage()->Add("text=1; 2; Right; ##PAGENUMBERTEXT## ##PAGENO##/##PAGECOUNT## ##pageno##");
    }
    // Needs the finished set of pages, as the total is written into each one. Index 1 is the
    // second of three pages and so gives 2/3; the lower-case placeholder is not recognised and
    // stays as text.
    r.FillPageNumbers(r.PageNumberFormat);
    EXPECT_EQ(r.Pages().Pages(1)->Strings(0), "text=1; 2; Right; 2/3. lap 2/3 ##pageno##");
}

TEST(ReportDriver, TitleHeaderDetailPerRecordSummaryAndPageNumbers)
{
    Fixture fx;
    TRecordingReport r;
    r.Providers().AddVirtualTable("Adat", fx.table.get());
    TTalvexReportDriver driver(r);
    // ASSERT ends the test here if the script is refused, so the driver does not run on a report
    // that was not prepared.
    ASSERT_TRUE(driver.Prepare(QStringLiteral(
        "EVENT InitReport\nADDDATASUM(Ossz, Adat)\nOssz.ADD(OSSZEG)\nEND;\n"
        "EVENT TitleBand\nPASSTHROUGH title\nEND;\n"
        "EVENT HeaderBand\nPASSTHROUGH header\nEND;\n"
        "EVENT FooterBand\nPASSTHROUGH ##PAGENUMBERTEXT##\nEND;\n"
        "EVENT DetailBand\nUPDATESUM(Ossz, Adat)\nPASSTHROUGH row\nEND;\n"
        "EVENT SummaryBand\nPASSTHROUGH summary\nEND;").split('\n')));
    int details = 0;
    r.OnAfterDetail = [&](TTalvexReport&, bool&) { ++details; };
    driver.Run();
    EXPECT_EQ(details, 3);
    ASSERT_EQ(r.Pages().Count(), 1);
    QStringList lines;
    for (int i = 0; i < r.CurrentPage()->Count(); ++i)
        lines << r.CurrentPage()->Strings(i);
    // The title comes before the first header and shares its page. The footer follows the summary,
    // and its placeholder is filled in once the page total is known. The script has no NEXT, so
    // the three rows show the driver moving the data.
    EXPECT_EQ(lines, (QStringList{"title", "header", "row", "row", "row", "summary", "1/1. lap"}));
    EXPECT_EQ(r.Summations().Items(0)->Fields(0)->ValueAt(0), platform::Currency::fromInt(600));

    // A band that moves the data itself is not moved again; a handler's
    // ListaVege ends the loop.
    TRecordingReport m;
    m.Providers().AddVirtualTable("Adat", fx.table.get());
    TTalvexReportDriver d2(m);
    ASSERT_TRUE(d2.Prepare(QStringLiteral("EVENT InitReport\nEND;\nEVENT DetailBand\nADAT.NEXT\nADAT.NEXT\nEND;")
                               .split('\n')));
    int runs = 0;
    m.OnBeforeDetail = [&](TTalvexReport&, bool&) { ++runs; };
    d2.Run();
    // Two NEXT calls per band take the cursor from record 0 to 2 and then past the end, which
    // makes two runs. If the driver moved it as well, the first run would already reach the end.
    EXPECT_EQ(runs, 2);
    runs = 0;
    // Sets listEnd on the first call only; if the loop went on, a second call would raise the
    // count to 2.
    m.OnBeforeDetail = [&](TTalvexReport&, bool& listEnd) { listEnd = ++runs == 1; };
    // The same report is run again, so the pages of the run before are removed first.
    m.Pages().Clear();
    d2.Run();
    EXPECT_EQ(runs, 1);
}
