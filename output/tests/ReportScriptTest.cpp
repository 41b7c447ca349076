/*
 * Feeds small report scripts, summations and flag lists to the report classes and compares what
 * they store with literal expectations. The script tests put text into a report's script, parse it
 * and read the result back from the script and from the report's own lists, since the declarations
 * in InitReport fill both. Name resolution is a separate step after the parse. The data tests bind
 * summations to a provider over a table in memory and step that provider by hand, because one
 * Accumulate takes in just the current record.
 */
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/VirtualTableUnitList.h"
#include "output/TalvexReportUnit.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>

using namespace output;

namespace
{

// Parses Text (lines separated by '\n') with the report's script.
TTalvexReportScript& parse(TTalvexReport& report, const QString& text)
{
    // The split keeps empty parts, so a text that ends in '\n' gives one more, empty line. The
    // returned script belongs to report and must not outlive it.
    report.Script().Lines = text.split(QLatin1Char('\n'));
    report.Script().Parse();
    return report.Script();
}

// A script is valid only with a closed InitReport section and at least one more event, so most
// texts below start with this one. InitReport is kept apart from the numbered events: the event
// after it has index 0.
const QString Init = QStringLiteral("EVENT InitReport\nEND;\n");

// The marker line keeps an absent event apart from an event without lines and avoids reading
// through a null pointer.
QStringList linesOf(TTalvexReport& report, const QString& event)
{
    TTalvexReportScriptEvent* e = report.Script().FindEvent(event);
    return e ? e->Lines : QStringList{QStringLiteral("<missing>")};
}

} // namespace

TEST(ReportScript, StatementLinesAfterCommentsQuotesAndPassThrough)
{
    struct Case
    {
        const char* body;     // lines of EVENT TitleBand
        QStringList expected; // its stored lines
    };
    // A ';' with text behind it is cut together with that text, but one that ends the line is
    // stored. A cut leaves the blanks before it, so "A // note" gives "A " and "A (* x *) B" keeps
    // both blanks. Blanks at the start of a line go, so "rest of it *) B" is stored as "B". Quote
    // and comment states carry over to the next line.
    const Case cases[] = {
        {"X;", {"X;"}},                                     // a closing ";" stays
        {"TextLeft('a'); remark", {"TextLeft('a')"}},       // the remark goes
        {"TextLeft('a;b//c')", {"TextLeft('a;b//c')"}},     // not inside quotes
        {"A // note\nB", {"A ", "B"}},                      // "//" cuts
        {"A (* x *) B", {"A  B"}},                          // closed on the line
        {"A /* x *) B", {"A  B"}},                          // the two forms mix
        {"A (* remark\nrest of it *) B", {"B"}},             // the earlier line is lost
        {"A (* one\ntwo\nthree *) C\nD", {"C", "D"}},       // lines inside count nothing
        {"; whole line\n// whole line\n\nE", {"E"}},        // skipped whole
        {"T('it''s; (* not')", {"T('it''s; (* not')"}},    // quotes toggle twice
        {"T('open\nstill; in quote')\nZ; x", {"T('open", "still; in quote')", "Z"}},
        {"T(a'\nB; c", {"T(a'", "B"}},                      // last character "'" ends quoted state
        {"ENABLEPASSTHROUGH\ntext=1; 2; Left; a;b // c (* d\nDISABLEPASSTHROUGH\nQ; r",
         {"ENABLEPASSTHROUGH", "text=1; 2; Left; a;b // c (* d", "DISABLEPASSTHROUGH", "Q"}},
        {"   indented", {"indented"}},
    };
    for (const Case& c : cases) {
        // A fresh report for each body keeps the state of one case out of the next.
        TTalvexReport report;
        parse(report, Init + QStringLiteral("EVENT TitleBand\n") + QString::fromUtf8(c.body) +
                          QStringLiteral("\nEND;"));
        EXPECT_EQ(linesOf(report, QStringLiteral("TitleBand")), c.expected) << c.body;
        EXPECT_TRUE(report.Script().Valid) << c.body;
    }
}

TEST(ReportScript, StructureHeadersAndValidity)
{
    TTalvexReport report;
    // "END;" closes a section in upper or lower case, but "END ;" and a bare "END" become ordinary
    // lines of DetailBand, and D behind them still belongs to it. A line between sections that is
    // no header is passed over without making the script invalid.
    TTalvexReportScript& s = parse(report, Init + QStringLiteral("PROC Work\nA\nEND;\n"
                                                                 "BLOCK work\nB\nend;\n"
                                                                 "EVENT DetailBand\nC\nEND ;\nEND\nD\nEND;\n"
                                                                 "EVENT TitleBand;\nE\nEND;\n"
                                                                 "ignored header\n"
                                                                 "EVENT\nF\nEND;"));
    EXPECT_TRUE(s.Valid);
    ASSERT_EQ(s.ProcedureCount(), 1);
    ASSERT_EQ(s.BlockCount(), 1); // a procedure and a block may share a name
    EXPECT_EQ(s.Blocks(0)->Lines, QStringList{"B"}); // "end;" closes
    EXPECT_EQ(linesOf(report, "DetailBand"), (QStringList{"C", "END ;", "END", "D"}));
    EXPECT_EQ(s.FindEvent("TitleBand"), nullptr); // the header keeps its ";"
    ASSERT_NE(s.FindEvent("TitleBand;"), nullptr);
    EXPECT_EQ(s.FindEvent("titleband;")->Lines, QStringList{"E"});
    EXPECT_EQ(s.IndexOfEvent(""), 2); // a header without a name
    EXPECT_EQ(s.IndexOfEvent("InitReport"), -1);

    // The names differ in case only and still collide. The raise leaves the first event stored and
    // Valid false.
    EXPECT_THROW(parse(report, Init + QStringLiteral("EVENT A\nEND;\nEVENT a\nEND;")), platform::Exception);
    EXPECT_FALSE(report.Script().Valid);
    EXPECT_EQ(report.Script().EventCount(), 1);
    try {
        parse(report, QStringLiteral("BLOCK X\nEND;\nBLOCK x\nEND;"));
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Block exists");
    }
    EXPECT_THROW(report.Script().AddProcedure("P"); report.Script().AddProcedure("p"), platform::Exception);

    // Not valid: the section lacks "END;", or there is no event besides it.
    EXPECT_FALSE(parse(report, QStringLiteral("EVENT TitleBand\nEND;\nEVENT InitReport\nX=1")).Valid);
    EXPECT_FALSE(parse(report, Init + QStringLiteral("BLOCK B\nEND;")).Valid);
    EXPECT_FALSE(parse(report, QStringLiteral("EVENT TitleBand\nEND;")).Valid);
    // A name is cut to 50 characters; lookups cut the searched name too.
    parse(report, Init + QStringLiteral("EVENT ") + QString(60, QLatin1Char('n')) + QStringLiteral("\nEND;"));
    // 60 letters are stored as 50. The 70 capitals are cut to 50 as well and compared without
    // case, so they match.
    EXPECT_EQ(report.Script().Events(0)->Name.size(), 50);
    EXPECT_NE(report.Script().FindEvent(QString(70, QLatin1Char('N'))), nullptr);
}

TEST(ReportScript, InitialisationDeclarations)
{
    TTalvexReport report;
    // The paper has to be set before the parse: a width of 50% is turned into a number while the
    // declaration is read, here half of 202, which is 101.
    report.PageInfo().SetPaperKind(pkA4); // 210 mm wide: UsableWidth 202
    // Repeats, unknown names and loose words are passed over, and the script stays valid. A
    // keyword and its "(" must touch, so "REGISTERDATAPROVIDER (Skipped)" registers nothing. A
    // provider name is the same with or without quotes.
    TTalvexReportScript& s = parse(report, QStringLiteral(
        "EVENT InitReport\n"
        "REGISTERDATAPROVIDER(Dolgozok)\n"
        "REGISTERDATAPROVIDER('Dolgozok')\n"
        "REGISTERDATAPROVIDER (Skipped)\n"
        "ADDDATABLOCK(Adatok, 'Adatok, listája')\n"
        "ADDDATABLOCK(adatok, Again)\n"
        "Adatok.Add(7, NEV, 'Név, teljes', 50%, 0, 1, 1, 16, 2, '###,##0.00 Ft', 1, 1)\n"
        "Adatok.ADD(8, 'O''Brien', Cím)\n"
        "ADDFLAG(Elso)\nADDFLAG(ELSO)\nADDFLAG()\n"
        "ADDDATASUM(Osszesen, Dolgozok)\n"
        "Osszesen.add(BER, RESZLEG)\n"
        "ADDREPORTLANGUAGE(HU, Magyar)\nADDREPORTLANGUAGE(hu, Other)\nADDREPORTLANGUAGE(EN, English)\n"
        "ADDREPORTLANGUAGE(XX, Magyar)\n"
        "EN.ADD('Name, full', '#name')\n"
        "DECLAREGROUP(Reszleg)\nDECLAREGROUP(Reszleg)\nDECLAREGROUP()\n"
        "lineheight=45\n"
        "Unknown.ADD(1)\nAdatok.REMOVE(1)\nSOMETHING(1)\nloose words\n"
        "END;\n"
        "EVENT TitleBand\nEND;"));
    EXPECT_TRUE(s.Valid);
    EXPECT_EQ(s.DataProviderNames, QStringList{"Dolgozok"});
    EXPECT_EQ(report.UsableWidth, 202);
    TListaFormatumBlocks& blocks = report.DefinedLayout().Blocks;
    ASSERT_EQ(blocks.Count(), 1);
    // The first declaration of a block wins, so the caption "Again" is dropped.
    EXPECT_EQ(blocks.Items(0)->Caption, "Adatok, listája");
    ASSERT_EQ(blocks.Items(0)->Fields.Count(), 2);
    const TListaFormatumField& f = *blocks.Items(0)->Fields.FieldPtr(0);
    EXPECT_EQ(f.FieldId, 7);
    EXPECT_EQ(f.FieldName, "NEV");
    EXPECT_EQ(f.Caption, "Név, teljes");
    // Arguments fill the field by position: the fourth is the width, and from the sixth on come
    // Row, Visible, Options, OffsetX, DisplayFormat, DataAlignment and FontStyle. Commas inside
    // quotes do not part them, so 'Név, teljes' stays one argument.
    EXPECT_EQ(f.Width, 101);
    EXPECT_EQ(f.Row, 1);
    EXPECT_TRUE(f.Visible);
    EXPECT_EQ(f.Options, 16);
    EXPECT_EQ(f.OffsetX, 2);
    EXPECT_EQ(f.DisplayFormat, "###,##0.00 Ft");
    EXPECT_EQ(f.DataAlignment, 1);
    EXPECT_EQ(f.FontStyle, 1);
    const TListaFormatumField& g = *blocks.Items(0)->Fields.FieldPtr(1);
    EXPECT_EQ(g.FieldName, "O'Brien"); // two quotes after a letter give one
    EXPECT_EQ(g.Caption, "Cím");
    // This declaration stops after the third argument, so the values from here on are the
    // defaults.
    EXPECT_EQ(g.Width, 0);
    EXPECT_EQ(g.Row, 1);
    EXPECT_FALSE(g.Visible);
    EXPECT_EQ(g.DataAlignment, 0);
    EXPECT_EQ(g.FontStyle, -1);
    // The active layout is a full copy.
    ASSERT_EQ(report.ActiveLayout().Blocks.Count(), 1);
    EXPECT_EQ(report.ActiveLayout().Blocks.Items(0)->Fields.Count(), 2);

    ASSERT_EQ(report.Flags().Count(), 1);
    EXPECT_EQ(report.Flags().Names(0), "Elso");
    ASSERT_EQ(report.Summations().Count(), 1);
    TTalvexReportDataSummation* sum = report.Summations().Items(0);
    EXPECT_EQ(sum->SourceName, "Dolgozok");
    ASSERT_EQ(sum->FieldCount(), 1);
    EXPECT_EQ(sum->Fields(0)->ValueFieldName, "BER");
    EXPECT_EQ(sum->Fields(0)->KeyFieldName, "RESZLEG");
    EXPECT_EQ(sum->Fields(0)->SourceName, "Dolgozok");
    // Either argument can make a declaration a repeat: "hu" matches HU, and "XX" brings the name
    // Magyar a second time. Neither is added, and the current index stays on EN at 1.
    ASSERT_EQ(report.Languages().Count(), 2);
    EXPECT_EQ(report.Languages().CurrentIndex(), 1);
    EXPECT_EQ(report.Languages().Items(1)->Texts, QStringList{"Name, full"});
    EXPECT_EQ(report.Languages().Items(1)->Keys, QStringList{"#name"});
    // Unlike a flag, a group may have an empty name; a repeated one is still dropped.
    EXPECT_EQ(s.Groups, (QStringList{"Reszleg", ""}));
    EXPECT_EQ(report.LineHeight, 45);

    // A second parse starts the declared objects again, but not the
    // provider names, flags and languages.
    parse(report, Init + QStringLiteral("EVENT TitleBand\nEND;"));
    EXPECT_EQ(report.Summations().Count(), 0);
    EXPECT_EQ(report.DefinedLayout().Blocks.Count(), 0);
    EXPECT_EQ(report.Flags().Count(), 1);
    EXPECT_EQ(report.Languages().Count(), 2);
    EXPECT_EQ(report.Script().DataProviderNames.size(), 1);
}

TEST(ReportScript, ArgumentReaders)
{
    // The readers consume their input: each call cuts the first argument and its comma, or the
    // closing ")", off the front of args. This reader also removes quotes and surrounding blanks.
    QString args = QStringLiteral("'a', b , 12)");
    EXPECT_EQ(TakeSimpleArgument(args), "a");
    EXPECT_EQ(TakeSimpleArgument(args), "b");
    EXPECT_EQ(TakeSimpleArgument(args), "12");
    EXPECT_EQ(args, "");
    args = QStringLiteral("'x, y', 'q(1,2)', last)");
    EXPECT_EQ(TakeRawArgument(args), "x, y");
    EXPECT_EQ(TakeRawArgument(args), "q(1,2)");
    EXPECT_EQ(TakeRawArgument(args), "last");
    args = QStringLiteral("a)");
    QString arg;
    TakeNextArgument(args, arg);
    EXPECT_EQ(arg, "a");
    EXPECT_EQ(args, "");
    // TakeNextArgument leaves the quotes on, and a ")" inside them does not end the list.
    // Parentheses nest, so the comma in X(1,2) further down does not split either.
    args = QStringLiteral("'x)y', 2)");
    TakeNextArgument(args, arg);
    EXPECT_EQ(arg, "'x)y'");
    TakeNextArgument(args, arg);
    EXPECT_EQ(arg, "2");
    args = QStringLiteral("'a, b', X(1,2), 3)");
    TakeNextArgument(args, arg);
    EXPECT_EQ(arg, "'a, b'");
    TakeNextArgument(args, arg);
    EXPECT_EQ(arg, "X(1,2)");
    TakeNextArgument(args, arg);
    EXPECT_EQ(arg, "3");

    // Positions count from 0 and the first separator wins: "TextLeft" fills 0 to 7, so its "(" at
    // 8 comes before the dot at 11.
    EXPECT_EQ(FindStatementSeparator("TextLeft('a.b')"), 8);
    EXPECT_EQ(FindStatementSeparator("NOSEP"), -1);
    // The search covers the first 999 characters, so a dot at index 998 is found and one at 999 is
    // not.
    EXPECT_EQ(FindStatementSeparator(QString(998, QLatin1Char('x')) + "."), 998);
    EXPECT_EQ(FindStatementSeparator(QString(999, QLatin1Char('x')) + "."), -1);
}

TEST(ReportScript, ResolveNamesIntoIndexForm)
{
    TTalvexReport report;
    library::TVirtualTable t1, t2;
    report.Providers().AddVirtualTable("Ceg", &t1);
    report.Providers().AddVirtualTable("Dolgozok", &t2);
    // Numbers follow the order of adding or declaring: Ceg is DP0 and Dolgozok DP1, and the flag
    // Elso is F1 behind a flag that is itself named F0.
    TTalvexReportScript& s = parse(report, QStringLiteral(
        "EVENT InitReport\nADDDATABLOCK(Adatok, x)\nADDDATASUM(Sum, Dolgozok)\nADDFLAG(F0)\nADDFLAG(Elso)\nEND;\n"
        "EVENT DetailBand\n"
        "Dolgozok.NEXT\ndolgozok.next\nAdatok.X\nSum.NEXT('Adatok')\nElso.SET\nCeg.EOF\n"
        "Nobody.X\nIF Dolgozok.EOF THEN X\nX=Dolgozok.EOF\n"
        "ENABLEPASSTHROUGH\nDolgozok.NEXT\nDISABLEPASSTHROUGH\nDolgozok.FIRST\n"
        "END;\n"
        "BLOCK B\nDolgozok.PRIOR\nEND;\nPROC P\nSum.CLEAR\nEND;"));
    // Rewrites the stored lines of events, blocks and procedures in place. A name is replaced
    // where it starts the line and a dot follows, found without regard to case; the rest stays as
    // written, so "dolgozok.next" becomes "DP1.next" and the argument 'Adatok' is left alone.
    // Names inside a condition or an assignment and lines between the pass-through switches are
    // not touched.
    s.ResolveNames();
    EXPECT_EQ(linesOf(report, "DetailBand"),
              (QStringList{"DP1.NEXT", "DP1.next", "DB0.X", "DS0.NEXT('Adatok')", "F1.SET", "DP0.EOF", "Nobody.X",
                           "IF Dolgozok.EOF THEN X", "X=Dolgozok.EOF", "ENABLEPASSTHROUGH", "Dolgozok.NEXT",
                           "DISABLEPASSTHROUGH", "DP1.FIRST"}));
    EXPECT_EQ(s.Blocks(0)->Lines, QStringList{"DP1.PRIOR"});
    EXPECT_EQ(s.Procedures(0)->Lines, QStringList{"DS0.CLEAR"});
}

TEST(ReportData, SummationsGroupBindAndCursor)
{
    library::TVirtualTable t;
    t.Fields().AddField("KULCS", library::vftString);
    t.Fields().AddField("OSSZEG", library::vftCurrency);
    // "a" falls into the total of "A", so four records give two keys, each in the spelling met
    // first.
    const char* keys[] = {"A", "B", "a", "B"};
    // Raw units of the currency type, ten thousand to one: 45000 is 4.50.
    const qint64 amounts[] = {10000, 20000, 30000, 45000};
    for (int i = 0; i < 4; ++i) {
        t.Append();
        t.FieldByName("KULCS")->SetAsString(keys[i]);
        t.FieldByName("OSSZEG")->SetAsCurrency(platform::Currency::fromRaw(amounts[i]));
    }
    library::TTalvexDataProviders providers;
    library::TCustomTalvexDataProvider* p = providers.AddVirtualTable("Adat", &t);

    TTalvexReportDataSummations sums;
    TTalvexReportDataSummation* keyed = sums.Add("Keyed", "Adat");
    keyed->AddField("OSSZEG", "KULCS");
    TTalvexReportDataSummation* plain = sums.Add("Plain", "Adat");
    plain->AddField("OSSZEG", "");
    plain->AddField("NINCS", "KULCS"); // the provider lacks it
    TTalvexReportDataSummation* ofSums = sums.Add("OfSums", "keyed");
    ofSums->AddField("OSSZEG", "");
    EXPECT_EQ(sums.IndexOf("KEYED"), 0);
    EXPECT_EQ(sums.ByName("nincs"), nullptr);
    EXPECT_THROW(sums.Items(3), platform::Exception);

    // Binding has to come before Accumulate(nullptr), which reads from the bound source. A field
    // that the provider lacks stays unbound and gathers nothing in the loop below.
    keyed->BindToProvider(p);
    plain->BindToProvider(p);
    ofSums->BindToSummation(sums.ByName(ofSums->SourceName));
    EXPECT_EQ(plain->Fields(1)->BoundProvider(), nullptr);
    // The summations do not move the provider, so the loop has to.
    for (p->First(); !p->Eof(); p->Next()) {
        keyed->Accumulate(nullptr);
        plain->Accumulate(nullptr);
    }
    TTalvexReportDataSummationField* k = keyed->Fields(0);
    ASSERT_EQ(k->Count(), 2);
    EXPECT_EQ(k->KeyAt(0), "A");
    EXPECT_EQ(k->ValueAt(0).raw(), 40000);
    EXPECT_EQ(k->KeyAt(1), "B");
    EXPECT_EQ(k->ValueAt(1).raw(), 65000);
    ASSERT_EQ(plain->Fields(0)->Count(), 1);
    EXPECT_EQ(plain->Fields(0)->KeyAt(0), "");
    EXPECT_EQ(plain->Fields(0)->ValueAt(0).raw(), 105000);
    EXPECT_EQ(plain->Fields(1)->Count(), 0);
    // A summation of summations adds the source's totals key by key.
    ofSums->Accumulate(nullptr);
    // The second call adds the same totals again, since nothing is reset in between: B goes from
    // 65000 to 130000.
    ofSums->Accumulate(nullptr);
    ASSERT_EQ(ofSums->Fields(0)->Count(), 2);
    EXPECT_EQ(ofSums->Fields(0)->ValueAt(1).raw(), 130000);
    EXPECT_EQ(ofSums->Fields(0)->SourceProvider(), p);
    // Accumulate with a provider reads that provider's current record.
    p->First();
    plain->Accumulate(p);
    EXPECT_EQ(plain->Fields(0)->ValueAt(0).raw(), 115000);

    // The cursor.
    EXPECT_EQ(keyed->MaxCount(), 2);
    // RowIndex runs from 0 to MaxCount, here 2: row 1 is the last one and 2 is the end.
    EXPECT_FALSE(keyed->Eof());
    EXPECT_FALSE(keyed->IsLast());
    keyed->Next(nullptr);
    EXPECT_TRUE(keyed->IsLast());
    keyed->Next(nullptr);
    EXPECT_TRUE(keyed->Eof());
    keyed->Next(nullptr);
    EXPECT_EQ(keyed->RowIndex, 2); // never past MaxCount
    keyed->First();
    EXPECT_EQ(keyed->RowIndex, 0);
    TTalvexReportDataSummation empty("E", "");
    EXPECT_TRUE(empty.Eof());

    // Visible columns with fewer rows move the cursor straight to the end.
    TTalvexReportDataSummation three("T", "");
    three.AddField("X", "K");
    three.AddField("Y", "K");
    library::TVirtualTable t3;
    t3.Fields().AddField("X", library::vftCurrency);
    t3.Fields().AddField("Y", library::vftCurrency);
    t3.Fields().AddField("K", library::vftString);
    library::TTalvexVirtualTableProvider p3("t3", &t3);
    for (int i = 0; i < 3; ++i) {
        t3.Append();
        t3.FieldByName("K")->SetAsString(QString::number(i));
        t3.FieldByName("X")->SetAsCurrency(platform::Currency::fromInt(i));
        three.Fields(0)->Accumulate(&p3);
        if (i < 2) three.Fields(1)->Accumulate(&p3);
    }
    TListaFormatumFields columns;
    TListaFormatumField& cy = columns.NewField();
    cy.FieldName = "Y";
    cy.Visible = true;
    TListaFormatumField& cx = columns.NewField();
    cx.FieldName = "X"; // invisible: does not count
    // Y, the only visible column, has two totals against a MaxCount of 3, so one step leads from
    // row 0 to 3 and not to 1.
    three.Next(&columns);
    EXPECT_EQ(three.RowIndex, 3);

    // ClearValues drops the totals but keeps the fields; ClearFields removes those too.
    three.ClearValues();
    EXPECT_EQ(three.MaxCount(), 0);
    three.ClearFields();
    EXPECT_EQ(three.FieldCount(), 0);
    EXPECT_EQ(three.RowIndex, 0);
}

TEST(ReportData, TotalsThatLeaveTheCurrencyRangeRaise)
{
    library::TVirtualTable t;
    t.Fields().AddField("V", library::vftCurrency);
    t.Append();
    t.FieldByName("V")->SetAsCurrency(platform::Currency::fromRaw(INT64_MAX - 5));
    library::TTalvexVirtualTableProvider p("p", &t);
    p.First();
    TTalvexReportDataSummation sum("S", "p");
    sum.AddField("V", "");
    sum.BindToProvider(&p);
    sum.Accumulate(nullptr);
    // Twice INT64_MAX - 5 does not fit the raw total. The failed addition leaves the earlier total
    // as it was instead of a wrapped number.
    EXPECT_THROW(sum.Accumulate(nullptr), std::exception);
    EXPECT_EQ(sum.Fields(0)->ValueAt(0).raw(), INT64_MAX - 5);
}

TEST(ReportData, FlagsParametersVariables)
{
    TTalvexReportFlags flags;
    flags.Add("Elso");
    // A long name is cut when stored and when searched, so 55 capitals find the flag added with 60
    // letters.
    flags.Add(QString(60, QLatin1Char('z')));
    EXPECT_EQ(flags.IndexOf("ELSO"), 0);
    EXPECT_EQ(flags.IndexOf(QString(55, QLatin1Char('Z'))), 1);
    EXPECT_FALSE(flags.GetFlag(0));
    flags.SetFlag(0, true);
    EXPECT_TRUE(flags.GetFlag(0));
    flags.Clear();
    EXPECT_EQ(flags.Count(), 0);

    TTalvexReportParameterek params;
    params.Add("Ev", "2024");
    params.Add("Nev", "a=b");
    // Add appends even when the name exists, so there are three entries; ValueAt goes from the
    // index to the name and from the name to a value.
    params.Add("Ev", "2025");
    EXPECT_EQ(params.Names(1), "Nev");
    EXPECT_EQ(params.ValueAt(1), "a=b");
    EXPECT_EQ(params.ValueAt(2), "2024"); // the first line of that name

    TTalvexReportVariables vars;
    vars.Add("Keszult", "ma");
    EXPECT_EQ(vars.GetValue("KESZULT"), "ma");
    EXPECT_EQ(vars.GetValue("nincs"), "");
}
