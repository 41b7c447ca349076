/*
 * Runs report statements against a page and compares the text lines they append to it, such as
 * "text=x; y; alignment; text". The fixture parses a script, loads one record and opens the first
 * page; a test then runs statements and gets back the lines that were added. YPos, the current
 * font, the column positions and the remembered values live in the report and carry over from
 * statement to statement, so the order within a test matters. Positions come out in tenths of the
 * unit used for widths and margins.
 */
#include "library/CommonMessages.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "output/TalvexReportUnit.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>

using namespace output;

namespace
{

// The eighth ADD argument holds option bits: MEGJ's 16384 is 2^14, DB's 4 is bit 2, and 65536 on
// the NEV of Fej is 2^16, which makes its caption a memo. FIELD:DEVIZA in the format of OSSZEG
// appends the value of that field, which gives "1.234,50 Ft".
const char* const kScript = "EVENT InitReport\n"
                            "ADDDATABLOCK(Adatok, Lista)\n"
                            "Adatok.ADD(1, NEV, 'Név', 30, 0, 1, 1)\n"
                            "Adatok.ADD(2, MEGJ, 'Megjegyzés', 20, 0, 1, 1, 16384)\n"
                            "Adatok.ADD(3, OSSZEG, 'Összeg', 25, 1, 1, 1, 0, 0, '###,##0.00 FIELD:DEVIZA')\n"
                            "Adatok.ADD(4, DB, 'Db', 10, 2, 1, 1, 4)\n"
                            "Adatok.ADD(5, REJTETT, 'Rejtett', 10, 0, 1, 0)\n"
                            "ADDDATABLOCK(Fej, Memo)\n"
                            "Fej.ADD(1, NEV, 'Hosszú név', 30, 0, 1, 1, 65536)\n"
                            "Fej.ADD(2, DB, 'Darab', 10, 1, 1, 1)\n"
                            "ADDDATABLOCK(Egy, Egyenleg)\n"
                            "Egy.ADD(1, TARTOZIK, T, 30, 1, 1, 1)\n"
                            "Egy.ADD(2, KOVETEL, K, 30, 1, 1, 1)\n"
                            "ADDDATASUM(Ossz, Adat)\nOssz.ADD(OSSZEG, DEVIZA)\n"
                            "ADDDATASUM(Egyenleg, Adat)\nEgyenleg.ADD(TARTOZIK)\nEgyenleg.ADD(KOVETEL)\n"
                            "END;\nEVENT TitleBand\nEND;";

// A report on its first page (YPos 70, UsableWidth 202, left margin 4) over
// one record: NEV "Kovács", MEGJ null, OSSZEG 1234.5, DEVIZA "Ft", DB 0,
// TARTOZIK 100, KOVETEL 250.
struct Page
{
    // The report keeps the address of this table, so the table is declared first and destroyed
    // last.
    library::TVirtualTable table;
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope{&sink};
    TTalvexReport r;

    // MEGJ is never given a value and so stays null, which the option bit 14 case relies on. The
    // provider is added before the script is parsed and the sums bound, since both sums refer to
    // it by name.
    Page()
    {
        table.Fields().AddField("NEV", library::vftString);
        table.Fields().AddField("MEGJ", library::vftString);
        table.Fields().AddField("OSSZEG", library::vftCurrency);
        table.Fields().AddField("DEVIZA", library::vftString);
        table.Fields().AddField("DB", library::vftInteger);
        table.Fields().AddField("TARTOZIK", library::vftCurrency);
        table.Fields().AddField("KOVETEL", library::vftCurrency);
        table.Append();
        table.FieldByName("NEV")->SetAsString(QStringLiteral("Kovács"));
        table.FieldByName("OSSZEG")->SetAsCurrency(platform::Currency::fromRaw(12345000));
        table.FieldByName("DEVIZA")->SetAsString("Ft");
        table.FieldByName("DB")->SetAsInteger(0);
        table.FieldByName("TARTOZIK")->SetAsCurrency(platform::Currency::fromInt(100));
        table.FieldByName("KOVETEL")->SetAsCurrency(platform::Currency::fromInt(250));
        r.Providers().AddVirtualTable("Adat", &table);
        r.Script().Lines = QString::fromUtf8(kScript).split('\n');
        r.Script().Parse();
        r.BindSummations();
        r.Providers().Items(0)->First();
        // A page must exist before run can be used, because it counts the lines of the current
        // page. The page number starts at 1 here, so the first page end takes it to 2.
        r.StartNewPage();
        r.PageNumber = 1;
    }
    // Returns the lines one statement appended. The count is taken on the page that is current at
    // the start, so for a statement that opens a new page the result means nothing; those tests
    // look at Pages and YPos instead.
    QStringList run(const QString& line)
    {
        const int before = r.CurrentPage()->Count();
        QString ignored;
        r.ExecuteStatement(line, false, ignored);
        QStringList added;
        for (int i = before; i < r.CurrentPage()->Count(); ++i)
            added << r.CurrentPage()->Strings(i);
        return added;
    }
    // For statements that answer with a value, such as ISPAGEEND, rather than by adding lines to
    // the page.
    QString eval(const QString& line)
    {
        QString result;
        r.ExecuteStatement(line, false, result);
        return result;
    }
};

} // namespace

TEST(ReportPageCommands, TextCommandsAndRules)
{
    Page p;
    struct Case
    {
        const char* line;
        QStringList lines;
    };
    // With margin 4 and width 202 the left edge is 40, the right edge (4 + 202) * 10 = 2060 and
    // the middle (4 + 101) * 10 = 1050. The second text of TEXTINFO starts by default at 40 + 404
    // = 444, a fifth of the width further on. Unknown alignments such as 7 and 9 fall back to
    // Left, empty texts add no line, and line breaks and tabs are dropped because a page entry has
    // to stay one line.
    const Case cases[] = {
        {"TEXTLEFT('A', 50%)", {"text=1050; 70; Left; A"}},
        {"TextLeft('A')", {"text=40; 70; Left; A"}},
        {"TEXTLEFT('')", {}},
        {"TEXTLEFT(Variable('Nincs'), 10)", {}},
        {"TEXTCENTER('K')", {"text=1050; 70; Center; K"}},
        {"TEXTRIGHT('R')", {"text=2060; 70; Right; R"}},
        {"TEXTRIGHT('R', 10)", {"text=2050; 70; Right; R"}},
        {"TEXTINFO('Név', 'Kovács')", {"text=40; 70; Left; Név", "text=444; 70; Left; Kovács"}},
        {"TEXTINFO('a', 'b', 10, 50, 1, 2, 30)", {"text=140; 70; Right; a", "mtext=190; 70; 30; Center; b"}},
        {"TEXTINFO('a', '', -1, -1, 7)", {"text=40; 70; Left; a"}},
        {"TEXTINFO('', 'b', '', '', 0, 9)", {"text=444; 70; Left; b"}},
        {"LINEHFULL()", {"line=20; 70; 2080; 70; 1"}},
        {"LINEHFULL(3)", {"line=20; 70; 2080; 70; 3"}},
        {"SETFONT(Arial, 12, Bold Italic)", {"setfont=Arial; 12; Bold Italic"}},
        {"SETFONTSIZE(x)", {"setfontsize=x"}},
        {"SETFONTCOLOR('255')", {"fontcolor=255"}},
        {"DRAWTEXT(1000, Right, 'X')", {"text=1000; 70; Right; X"}},
        {"DRAWPAGENUMBERRESERVEDWORD", {"text=2060; 70; Right; ##PAGENUMBERTEXT##"}},
        {"LINEHFULL", {"line=20; 70; 2080; 70; 1"}},
        {"TEXTLEFT('két\nsor\tés')", {"text=40; 70; Left; kétsorés"}},
    };
    // The cases share one page, and the expected 70 in all of them also shows that none of these
    // statements moves YPos.
    for (const Case& c : cases)
        EXPECT_EQ(p.run(QString::fromUtf8(c.line)), c.lines) << c.line;
    // SETFONTSIZE(x) passes its argument on to the page as it is, but x is no number, so the
    // report's own size becomes 10 instead of keeping the 12 from SETFONT.
    EXPECT_EQ(p.r.CurrentFontSize, 10);
    EXPECT_EQ(p.r.CurrentFontName, "Arial");
    // Bold counts 1 and Italic 2, so both give 3.
    EXPECT_EQ(p.r.CurrentFontStyle, 3);
    // WRITEKESZULT takes its text from this variable and sets it against the right edge, as
    // TEXTRIGHT does.
    p.r.Variables().Add("KeszultSzoveg", "Készült: ma");
    EXPECT_EQ(p.run("WRITEKESZULT"), QStringList{"text=2060; 70; Right; Készült: ma"});
    EXPECT_TRUE(p.sink.Shown().isEmpty());
}

TEST(ReportPageCommands, LineFeedsInTextModeAndPageEnds)
{
    Page p;
    // In this mode YPos moves by whole lines of 40. Smaller feeds collect in PendingRemainder: the
    // first half leaves 20 waiting, the second makes 40 and moves from 70 to 110.
    p.r.SetOutputMode(1);
    p.run("LINEFEED(HALF)");
    EXPECT_EQ(p.r.YPos, 70);
    EXPECT_EQ(p.r.PendingRemainder, 20);
    p.run("LINEFEED(HALF)");
    EXPECT_EQ(p.r.YPos, 110);
    EXPECT_EQ(p.r.PendingRemainder, 0);
    p.run("LINEFEED(THREEFOURTH)");
    EXPECT_EQ(p.r.YPos, 110);
    EXPECT_EQ(p.r.PendingRemainder, 30);
    // The waiting 30 is more than half a line, so it is rounded up to a full one before the text
    // is placed: 110 + 40 = 150.
    EXPECT_EQ(p.run("TEXTLEFT('x')"), QStringList{"text=40; 150; Left; x"}); // settled first
    EXPECT_EQ(p.r.PendingRemainder, 0);
    p.run("LINEFEED(QUARTER)");
    p.run("TEXTLEFT('')"); // 10 is not above half a line: dropped
    EXPECT_EQ(p.r.YPos, 150);
    // In mode 0 fractions apply at once: a half takes 150 to 170, a full feed 170 to 210.
    p.r.SetOutputMode(0);
    p.run("LINEFEED(HALF)");
    EXPECT_EQ(p.r.YPos, 170);
    p.run("LineFeed");
    EXPECT_EQ(p.r.YPos, 210);

    // (297 - 10) * 10 - 0 - 120 = 2750: three lines fit below it.
    p.r.YPos = 2750;
    // The limit itself still fits: at 2750 the answer is 0 and PAGEEND does nothing. One unit
    // lower, at 2751, it opens a page and YPos returns to 70.
    EXPECT_EQ(p.eval("ISPAGEEND(LINECOUNT3)"), "0");
    p.run("PAGEEND(LINECOUNT3)");
    EXPECT_EQ(p.r.Pages().Count(), 1);
    p.r.YPos = 2751;
    EXPECT_EQ(p.eval("ISPAGEEND(LINECOUNT3)"), "1");
    p.run("PAGEEND(LINECOUNT3)");
    EXPECT_EQ(p.r.Pages().Count(), 2);
    EXPECT_EQ(p.r.PageNumber, 2);
    EXPECT_EQ(p.r.YPos, 70);
    p.r.YPos = 2830;
    // Without a count one line has to fit, so the limit is 2870 - 40 = 2830.
    EXPECT_EQ(p.eval("ISPAGEEND"), "0");
    p.r.YPos = 2831;
    EXPECT_EQ(p.eval("ISPAGEEND"), "1");
    p.run("PAGEEND");
    EXPECT_EQ(p.r.Pages().Count(), 3);
}

TEST(ReportPageCommands, ColumnsHeaderDataAndText)
{
    Page p;
    // Columns are 10 times their width with a gap of 30 between them. NEV starts at 40, MEGJ at 40
    // + 300 + 30 = 370, OSSZEG at 370 + 200 + 30 = 600. A right column is placed by its right
    // edge, 600 + 250 = 850, and a centred one by its middle: DB starts at 880 and lies at 930.
    EXPECT_EQ(p.run("DRAWHEADER(Adatok)"), (QStringList{"text=40; 70; Left;Név", "text=370; 70; Left;Megjegyzés",
                                                        "text=850; 70; Right;Összeg", "text=930; 70; Center;Db"}));
    EXPECT_EQ(p.r.YPos, 110);
    // Drawing the header stores these anchors in the block's fields, where DRAWTEXT and LINEHFIELD
    // find them later.
    TListaFormatumBlock* block = p.r.ActiveLayout().Blocks.ByName("Adatok");
    EXPECT_EQ(block->Fields.FieldPtr(0)->Position, 40);
    EXPECT_EQ(block->Fields.FieldPtr(1)->Position, 370);
    EXPECT_EQ(block->Fields.FieldPtr(2)->Position, 850);
    EXPECT_EQ(block->Fields.FieldPtr(3)->Position, 930);
    EXPECT_EQ(block->Fields.FieldPtr(4)->Position, 0); // invisible
    // The null MEGJ with bit 14 is not drawn; the next column stays in place.
    EXPECT_EQ(p.run("DRAWDATA(Adat, Adatok)"),
              (QStringList{"text=40; 110; Left;Kovács", "text=850; 110; Right;1.234,50 Ft", "text=930; 110; Center;Nem"}));
    // A full row feeds one line, from 110 to 150, even though the null column was left out.
    EXPECT_EQ(p.r.YPos, 150);
    // A start field: only that column, no line feed.
    EXPECT_EQ(p.run("DRAWDATA(Adat, Adatok, OSSZEG)"), QStringList{"text=850; 150; Right;1.234,50 Ft"});
    EXPECT_EQ(p.r.YPos, 150);
    // DRAWHEADER with a start field: that caption only, at the start of the line.
    EXPECT_EQ(p.run("DRAWHEADER(Adatok, OSSZEG)"), QStringList{"text=290; 150; Right;Összeg"});
    // That single caption lies at 40 + 250 = 290, since the columns before it take no room. A
    // start field also suppresses the feed.
    EXPECT_EQ(p.r.YPos, 150);
    // Captions suppressed: nothing emitted, no line feed.
    EXPECT_EQ(p.run("DRAWHEADER(Adatok, , 0, 1)"), QStringList{});
    EXPECT_EQ(p.r.YPos, 150);
    // The value field replaces the column's own field.
    EXPECT_EQ(p.run("DRAWDATA(Adat, Adatok, NEV, DEVIZA)"), QStringList{"text=40; 150; Left;Ft"});

    // Memo captions of three lines with AutoLineFeed off: two lines fed.
    p.r.AutoLineFeed = false;
    // Bit 16 makes NEV a memo, while DB stays an ordinary text at 40 + 300 + 30 + 100 = 470. The
    // feed of two lines takes YPos from 150 to 230 and leaves the third line to the caller.
    EXPECT_EQ(p.run("DRAWHEADER(Fej, , 3)"),
              (QStringList{"memo=40; 150; 300; 3; 40; 4; Left;Hosszú név", "text=470; 150; Right;Darab"}));
    EXPECT_EQ(p.r.YPos, 230);
    p.r.AutoLineFeed = true;

    // Both DRAWTEXT forms; the field form needs a drawn position.
    EXPECT_EQ(p.run("DRAWTEXT(Adatok, NEV, 'Y')"), QStringList{"text=40; 230; Left;Y"});
    // A fourth argument replaces the column's alignment without moving its anchor; -1 keeps the
    // column's own, so DB stays centred.
    EXPECT_EQ(p.run("DRAWTEXT(Adatok, NEV, 'Z', 1)"), QStringList{"text=40; 230; Right;Z"});
    EXPECT_EQ(p.run("DRAWTEXT(Adatok, DB, 'W', -1)"), QStringList{"text=930; 230; Center;W"});
    EXPECT_EQ(p.run("DRAWTEXT(Egy, TARTOZIK, 'V')"), QStringList{}); // not drawn yet
    EXPECT_EQ(p.run("DRAWTEXT(Adatok, NINCS, 'V')"), QStringList{});
    EXPECT_EQ(p.run("DRAWTEXT(Adatok, NEV, '')"), QStringList{});
    // Rules under columns.
    EXPECT_EQ(p.run("LINEHFIELD(Adatok, NEV, 1)"), QStringList{"line=40; 230; 370; 230; 0"});
    // The rule starts at the left edge, found by taking the width back from the right anchor: 850
    // - 250 = 600. The third argument 1 carries it over the gap to the next column, 850 + 30 =
    // 880; without it the rule stops at 850.
    EXPECT_EQ(p.run("LINEHFIELD(Adatok, OSSZEG, 1)"), QStringList{"line=600; 230; 880; 230; 0"});
    EXPECT_EQ(p.run("LINEHFIELD(Adatok, OSSZEG)"), QStringList{"line=600; 230; 850; 230; 0"});
    EXPECT_EQ(p.run("LINEHFIELD(Adatok, REJTETT, 1)"), QStringList{});
}

TEST(ReportPageCommands, DataOptions)
{
    Page p;
    TListaFormatumBlock* block = p.r.ActiveLayout().Blocks.ByName("Adatok");
    // A reference into the active layout, so changing it below affects the very next statement.
    TListaFormatumField& nev = *block->Fields.FieldPtr(0);
    struct Case
    {
        int options;
        int fontStyle;
        QStringList lines;
    };
    // In the first case the shift is 5 * 25.5 = 127.5, and 40 + 127.5 is cut to 167. Font style -1
    // leaves the font alone, while 0 asks for Normal, and bit 4 puts Bold in its place. Style 3 is
    // Bold Underline in this field, unlike CurrentFontStyle, where 3 is Bold Italic. A font change
    // is wrapped in push and pop so that it ends with this column.
    const Case cases[] = {
        {2, -1, {"text=167; 70; Left;Kovács"}}, // shifted by (6 - 1) * 25.5
        {16, -1, {"PushFontInfo", "SetFontStyle=Bold", "text=40; 70; Left;Kovács", "PopFontInfo"}},
        {0, 0, {"PushFontInfo", "SetFontStyle=Normal", "text=40; 70; Left;Kovács", "PopFontInfo"}},
        {16, 0, {"PushFontInfo", "SetFontStyle=Bold", "text=40; 70; Left;Kovács", "PopFontInfo"}},
        {0, 3, {"PushFontInfo", "SetFontStyle=Bold Underline", "text=40; 70; Left;Kovács", "PopFontInfo"}},
        {128, -1, {"mtext=40; 70; 300; Left;Kovács"}},
        {262144, -1, {}},
    };
    // No header has been drawn here: DRAWDATA works out the column's place itself. With a start
    // field it feeds no line, so all the cases stay at 70.
    for (const Case& c : cases) {
        nev.Options = c.options;
        nev.FontStyle = c.fontStyle;
        EXPECT_EQ(p.run("DRAWDATA(Adat, Adatok, NEV)"), c.lines) << c.options << " " << c.fontStyle;
    }
    // Bit 15: the same value again is not drawn; a new page of data clears it.
    nev.Options = 32768;
    nev.FontStyle = -1;
    p.run("CLEARPREVIOUSDATA");
    EXPECT_EQ(p.run("DRAWDATA(Adat, Adatok, NEV)").size(), 1);
    EXPECT_EQ(p.run("DRAWDATA(Adat, Adatok, NEV)").size(), 0);
    // Plants a different remembered value, so the unchanged Kovács counts as new and is drawn
    // again.
    p.run("SETPREVIOUSDATA(Adatok, NEV, 'más')");
    EXPECT_EQ(p.run("DRAWDATA(Adat, Adatok, NEV)").size(), 1);

    // Bit 6 asks the host; bit 11 links, unless the target could break out.
    nev.Options = 64 | 2048;
    // The handler adds up GetTextContext, so 1 after one draw means that it was set during the
    // call; the report puts it back to 0 afterwards.
    int contexts = 0;
    p.r.OnGetText = [&](TTalvexReport& rep, const TListaFormatumField&, library::TCustomVirtualField* vf, QString& t) {
        contexts += rep.GetTextContext;
        t = vf->AsString().toUpper();
    };
    // The handler captures this string by reference, so assigning to it changes the link of the
    // next draw without a new handler.
    QString target = "http://pelda.hu/a";
    p.r.OnGenerateLink = [&](TTalvexReport&, const TListaFormatumField&, library::TCustomVirtualField*, QString& l) {
        l = target;
    };
    EXPECT_EQ(p.run("DRAWDATA(Adat, Adatok, NEV)"),
              QStringList{"<link=http://pelda.hu/a>text=40; 70; Left;KOVÁCS</link>"});
    EXPECT_EQ(contexts, 1);
    EXPECT_EQ(p.r.GetTextContext, 0);
    // A target with angle brackets or a line break could end the tag or start a page line of its
    // own. The link is dropped then, and the text is still drawn.
    target = "x><link=y";
    EXPECT_EQ(p.run("DRAWDATA(Adat, Adatok, NEV)"), QStringList{"text=40; 70; Left;KOVÁCS"});
    target = "a\nline=0; 0; 9; 9; 9";
    EXPECT_EQ(p.run("DRAWDATA(Adat, Adatok, NEV)"), QStringList{"text=40; 70; Left;KOVÁCS"});
    // A data text loses its control characters.
    p.table.First();
    p.table.FieldByName("NEV")->SetAsString("a\r\nline=1; 2; 3; 4; 5");
    // Switches off the host text and the link, so the field value itself reaches the page.
    nev.Options = 0;
    p.r.OnGetText = nullptr;
    EXPECT_EQ(p.run("DRAWDATA(Adat, Adatok, NEV)"), QStringList{"text=40; 70; Left;aline=1; 2; 3; 4; 5"});
}

TEST(ReportPageCommands, SumsBalancesAndStrictNames)
{
    Page p;
    p.run("UPDATESUM(Ossz, Adat)");
    p.run("UPDATESUM(Ossz, Adat)");
    p.run("UPDATESUM(Egyenleg, Adat)");
    // Two updates give 2 * 1234.5 = 2469. The other columns of the block have no entry in this sum
    // and are skipped.
    EXPECT_EQ(p.run("DRAWSUM(Ossz, Adatok)"), QStringList{"text=850; 70; Right;2.469,00 Ft"});
    EXPECT_EQ(p.r.YPos, 110);
    // 100 - 250: 150 in Y; with X = Y signed.
    EXPECT_EQ(p.run("DRAWBALANCEWITHPOS(Egyenleg, Egy, TARTOZIK, KOVETEL, TARTOZIK, KOVETEL, 0)"),
              QStringList{"text=670; 110; Right; 150,00"});
    EXPECT_EQ(p.run("DRAWBALANCEWITHPOS(Egyenleg, Egy, TARTOZIK, KOVETEL, KOVETEL, KOVETEL)"),
              QStringList{"text=670; 110; Right; -150,00"});
    // Now the difference is 250 - 100 = 150, which is positive and goes to X. TARTOZIK ends at 40
    // + 300 = 340, KOVETEL at 340 + 30 + 300 = 670.
    EXPECT_EQ(p.run("DRAWBALANCEWITHPOS(Egyenleg, Egy, KOVETEL, TARTOZIK, TARTOZIK, KOVETEL)"),
              QStringList{"text=340; 110; Right; 150,00"});
    EXPECT_EQ(p.r.YPos, 110); // no line feed
    // The fields serve as columns when none are named, and unlike DRAWBALANCEWITHPOS this form
    // feeds a line.
    EXPECT_EQ(p.run("DRAWBALANCE(Egyenleg, Egy, TARTOZIK, KOVETEL)"), QStringList{"text=670; 110; Right; 150,00"});
    EXPECT_EQ(p.r.YPos, 150);
    // The seventh argument names one column for the signed balance, and then no line is fed.
    EXPECT_EQ(p.run("DRAWBALANCE(Egyenleg, Egy, TARTOZIK, KOVETEL, , , TARTOZIK)"),
              QStringList{"text=340; 150; Right; -150,00"});
    EXPECT_EQ(p.r.YPos, 150);

    // Missing names: nothing, or with StrictNames the error texts.
    EXPECT_EQ(p.run("DRAWDATA(Nincs, Adatok)"), QStringList{});
    p.r.StrictNames = true;
    struct Case
    {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"DRAWDATA(Nincs, Adatok)", "DataProvider nem létezik: 'Nincs'"},
        {"DRAWDATA(Adat, Semmi)", "DataBlock nem létezik: 'Semmi'"},
        {"DRAWHEADER(Semmi)", "DataBlock nem létezik: 'Semmi'"},
        {"DRAWTEXT(Semmi, NEV, 'x')", "DataBlock nem létezik: 'Semmi'"},
        {"DRAWSUM(Nincs, Adatok)", "DataSum nem létezik: 'Nincs'"},
        {"DRAWBALANCE(Nincs, Egy, A, B)", "DataSum nem létezik: 'Nincs'"},
    };
    // Reaching the line after run means that nothing was raised, which counts as a failure. The
    // whole message is compared, including the missing name in quotes.
    for (const Case& c : cases) {
        try {
            p.run(QString::fromUtf8(c.line));
            ADD_FAILURE() << "no error: " << c.line;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(ReportPageCommands, FilterParametersArePrintedAsTheyAre)
{
    Page p;
    bool called = false;
    p.r.OnExecuteExternalProcedure = [&](TTalvexReport&, const QString&, QStringList&) { called = true; };
    p.r.Parameters().Add("Ev", "2024");
    // The name contains a quote and the wording of a statement. It must come out as plain text, so
    // the handler above stays uncalled; its empty value adds no second text.
    p.r.Parameters().Add("a', EXECEXTERNPROC P, 'b", "");
    EXPECT_EQ(p.run("DRAWSZUROADATOK(SINGLE, 0)"),
              (QStringList{"text=40; 70; Left; Ev", "text=444; 70; Left; 2024",
                           "text=40; 110; Left; a', EXECEXTERNPROC P, 'b"}));
    EXPECT_EQ(p.r.YPos, 110); // no feed after the last one
    EXPECT_FALSE(called);
    // Without arguments both parameters are followed by a feed, so YPos goes from 110 to 110 + 2 *
    // 40 = 190.
    p.run("DRAWSZUROADATOK");
    EXPECT_EQ(p.r.YPos, 190);
    p.r.Parameters().Clear();
    EXPECT_EQ(p.run("DRAWSZUROADATOK(SINGLE)"), QStringList{});
}

TEST(ReportPageCommands, FormatPatterns)
{
    // A value holds its kind and then text, integer and float in turn, so the unused places before
    // the wanted one are filled with empties.
    struct Case
    {
        const char* pattern;
        TPatternValue value;
        const char* expected;
    };
    // "shown" is the fallback for a pattern that does not fit the one value: a wrong kind, an
    // unknown or unfinished specifier, or a second value asked for, as with %1:s, whose index
    // counts from 0. A pattern such as 100%% may leave the value unused. Numbers use a decimal
    // comma, %n groups thousands with blanks, and -0.001 rounds to 0,00 without a minus sign.
    const Case cases[] = {
        {"<%s>", {TPatternValue::KindText, "abc"}, "<abc>"},
        {"%5s|%-5s", {TPatternValue::KindText, "ab"}, "shown"}, // two values asked for
        {"%5s|", {TPatternValue::KindText, "ab"}, "   ab|"},
        {"%-5s|", {TPatternValue::KindText, "ab"}, "ab   |"},
        {"%.2s", {TPatternValue::KindText, "abc"}, "ab"},
        {"%d db", {TPatternValue::KindText, "12"}, "shown"}, // text into %d does not fit
        {"%d db", {TPatternValue::KindInteger, "", -42}, "-42 db"},
        {"%4d", {TPatternValue::KindInteger, "", 7}, "   7"},
        {"%.3d", {TPatternValue::KindInteger, "", 7}, "007"},
        {"%x", {TPatternValue::KindInteger, "", 255}, "FF"},
        {"%0:s", {TPatternValue::KindText, "x"}, "x"},
        {"%1:s", {TPatternValue::KindText, "x"}, "shown"},
        {"%.1f", {TPatternValue::KindFloat, "", 0, 2.26}, "2,3"},
        {"%f", {TPatternValue::KindFloat, "", 0, -0.001}, "0,00"},
        {"%n", {TPatternValue::KindFloat, "", 0, 1234567.891}, "1 234 567,89"},
        {"100%%", {TPatternValue::KindText, "x"}, "100%"},
        {"%z", {TPatternValue::KindText, "x"}, "shown"},
        {"%", {TPatternValue::KindText, "x"}, "shown"},
        {"%s %n %x", {TPatternValue::KindText, "x"}, "shown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatReportPattern(QString::fromUtf8(c.pattern), c.value, "shown"), QString::fromUtf8(c.expected))
            << c.pattern;
}
