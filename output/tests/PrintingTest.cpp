/*
 * Feeds small page descriptions, written as command lines such as TEXT=x;y;align;text, into
 * TDocumentPages, and raw bytes into TMatrixPrinter, then compares what comes out. Text-path pages
 * go through textPage for their bytes, readJob for the decoded runs and findRun for the run of
 * interest; some tests stop earlier, at the items that TextItems lays out. Graphic pages become
 * PDF files of a file-backed printer provider and are read back with PDF tools. The document and
 * the tests work on the same PrinterObject(), so a provider scope has to be in place before
 * anything is printed through it.
 */
#include "testsupport/TestEnvironment.h"

#include "PdfTools.h"

#include "library/CommonMessages.h"
#include "output/print/ListaNyomtato.h"
#include "output/print/NyomtatasUnit.h"
#include "output/print/Printers2.h"
#include "platform/Codecs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

using namespace output;
using platform::TStringList;

// Printing: the dot-matrix byte stream (read back by an independent ESC/P
// reader), the text placement, the printable document over stand-in printers
// and the printer object.
namespace
{

const QString kReader = QStringLiteral(TALVEX_TEST_DATA "/escp_reader.py");

// Spaces only group the digits and are removed before decoding. Zero bytes survive this way:
// hex("1B 2D 00") gives three bytes, while a QByteArray made from a plain C string ends at the
// first zero.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Empty parts are kept, so an empty text still gives a page of one empty line, and a newline at
// the end adds one more line.
TStringList pageOf(const QString& text)
{
    TStringList page;
    for (const QString& line : text.split(QLatin1Char('\n')))
        page.Add(line);
    return page;
}

// A file that cannot be opened reads as empty, so callers can't tell the two apart from the result
// alone.
QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pages count from 1 and lines from 0. The values x and end are millimetres from the left edge of
// the paper, margin included: X 100 (tenths of a millimetre) under a 20 mm margin is read back as
// 30.
struct PrintedRun
{
    int page = 0, line = 0;
    double x = 0, end = 0;
    QString text;
    bool underline = false, bold = false, condensed = false, doubleWidth = false, doubleHeight = false;
};

// What the ESC/P reader says lands on paper; blank runs that are not underlined are left out.
std::vector<PrintedRun> readJob(const QByteArray& job, int codePage = 1)
{
    const QString file = testsupport::NewTempFolder() + "/job.prn";
    QFile f(file);
    // The EXPECT forms are used throughout this helper because the ASSERT forms return without a
    // value and so do not compile in a function that returns one.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(job);
    // Closing flushes the buffered bytes to disk; the reader process started next would otherwise
    // see a short or empty job.
    f.close();
    QProcess p;
    p.start(QStringLiteral("python3"), {kReader, file, QString::number(codePage)});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    // Anything the reader lists as unknown fails the test. Output that is not JSON gives an empty
    // object and passes here, but then there are no runs either, and the caller's check on findRun
    // fails.
    EXPECT_TRUE(doc.value("unknown").toArray().isEmpty());
    std::vector<PrintedRun> runs;
    for (const QJsonValue& v : doc.value("runs").toArray()) {
        const QJsonObject o = v.toObject();
        PrintedRun r;
        r.page = o.value("page").toInt();
        r.line = o.value("line").toInt();
        r.x = o.value("x").toDouble();
        r.end = o.value("end").toDouble();
        r.text = o.value("text").toString();
        r.underline = o.value("underline").toBool();
        r.bold = o.value("bold").toBool();
        r.condensed = o.value("condensed").toBool();
        r.doubleWidth = o.value("double_width").toBool();
        r.doubleHeight = o.value("double_height").toBool();
        // Underlined blanks must stay, since a LINE command is printed as a run of underlined
        // spaces.
        if (!r.underline && r.text.trimmed().isEmpty()) continue;
        runs.push_back(r);
    }
    return runs;
}

// The bytes of one page of the text path (without the page's 00 00 trailer).
QByteArray textPage(TDocumentPages& doc, const QString& page)
{
    // Print() is bypassed here, so its preparation is done by hand: the buffer is emptied, which
    // limits the result to this one page, and the document's margins are handed over in
    // millimetres before the page is laid out.
    TMatrixPrinter& mp = doc.MatrixPrinter();
    mp.Buffer.clear();
    mp.MarginLeft = doc.GetMarginsMM().Left;
    mp.MarginTop = doc.GetMarginsMM().Top;
    doc.PrintPageAsText(pageOf(page));
    return doc.MatrixPrinter().Buffer;
}

// Gives the first run that contains the text, or null. The pointer goes into the caller's vector,
// so the result of readJob has to be kept in a variable for as long as the run is used.
const PrintedRun* findRun(const std::vector<PrintedRun>& runs, const QString& text)
{
    for (const PrintedRun& r : runs)
        if (r.text.contains(text)) return &r;
    return nullptr;
}

} // namespace

// ---- raw bytes ----------------------------------------------------------------

TEST(MatrixPrinter, WriteConvertsAccentsAndKeepsControls)
{
    // Input is Windows-1250, where ő is F5 and ű is FB; code pages 0 and 3 leave these two as they
    // are. Code page 1 merges some capitals: Ö and Ő both become 99, Ü and Ű both 9A. Code page 2
    // keeps them apart as 99 and 8A, 9A and EB.
    struct Case
    {
        int codePage;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {2, platform::ToWin1250(QStringLiteral("árvíztűrő")), hex("A0 72 76 A1 7A 74 FB 72 8B")},
        {1, platform::ToWin1250(QStringLiteral("őű")), hex("93 96")},
        {1, platform::ToWin1250(QStringLiteral("ÁÉÍÓÖŐÚÜŰ")), hex("8F 90 8D 95 99 99 97 9A 9A")},
        {2, platform::ToWin1250(QStringLiteral("ÁÉÍÓÖŐÚÜŰ")), hex("B5 90 D6 E0 99 8A E9 9A EB")},
        {0, platform::ToWin1250(QStringLiteral("őű")), hex("F5 FB")},
        {3, platform::ToWin1250(QStringLiteral("őű")), hex("F5 FB")},
        {1, hex("41 1B 45 42"), hex("41 1B 45 42")},       // emphasis passes
        {1, hex("1B 2D 01 43"), hex("1B 2D 01 43")},       // with its argument byte
        {1, hex("1B 5A 44"), hex("00 5A 44")},             // ESC Z is no control
        {1, hex("A0 41"), hex("20 41")},                   // no-break space
        {1, hex("09 0D 0A 1B"), hex("09 0D 0A 00")},       // low bytes pass; a final ESC is dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toHex(' ').toStdString());
        TMatrixPrinter mp;
        mp.CodePage = static_cast<unsigned char>(c.codePage);
        mp.Write(c.in);
        EXPECT_EQ(mp.Buffer.toHex(' '), c.out.toHex(' '));
    }
    // Only printed characters move the head.
    TMatrixPrinter mp;
    // The two bytes of the emphasis control and the 0D do not count, so A and B at 2.55 mm each
    // give 5.1. A return sent through Write does not take X back to the start; that is left to
    // CarriageReturn.
    mp.Write(hex("1B 45 41 42 0D"));
    EXPECT_DOUBLE_EQ(mp.X, 2 * 2.55);
    EXPECT_EQ(mp.Column, 2);
}

TEST(MatrixPrinter, ModesSendControlsOnlyOnChangeAndKeepTheCharacterWidth)
{
    // Condensed, pitch and double width combine into one character width. Pitch 12 is 1.275 mm
    // condensed and 4.25 mm at double width, which is twice 2.125; back at pitch 10, double width
    // gives 2 * 2.55 = 5.1.
    TMatrixPrinter mp;
    mp.SetCondensed(false);
    EXPECT_TRUE(mp.Buffer.isEmpty());
    mp.SetCondensed(true);
    EXPECT_DOUBLE_EQ(mp.CharWidth, 1.485);
    mp.SetPitch(12);
    EXPECT_DOUBLE_EQ(mp.CharWidth, 1.275);
    mp.SetCondensed(false);
    mp.SetDoubleWidth(true);
    EXPECT_DOUBLE_EQ(mp.CharWidth, 4.25);
    mp.SetPitch(10, true);
    EXPECT_DOUBLE_EQ(mp.CharWidth, 5.1);
    // One control for each real change, in call order: 0F for condensed on, 1B 4D for pitch 12, 12
    // for condensed off, 1B 57 01 for double width and 1B 50 for pitch 10. The first
    // SetCondensed(false) changed nothing and sent nothing.
    EXPECT_EQ(mp.Buffer.toHex(' '), hex("0F 1B 4D 12 1B 57 01 1B 50").toHex(' '));

    // Feeds and returns run outside condensed mode and keep underlining alive.
    mp.Buffer.clear();
    mp.SetDoubleWidth(false);
    mp.SetCondensed(true);
    mp.SetUnderline(true);
    // Emptied again so that the controls of the three setters above stay out of the comparison.
    mp.Buffer.clear();
    mp.LineFeed();
    mp.CarriageReturn();
    // The feed is 12 0A 0F and the return 12 0D 0F. After the return, underlining is switched off
    // and on again with 1B 2D 00 and 1B 2D 01.
    EXPECT_EQ(mp.Buffer.toHex(' '), hex("12 0A 0F 12 0D 0F 1B 2D 00 1B 2D 01").toHex(' '));
    EXPECT_EQ(mp.Line, 1);
    EXPECT_EQ(mp.Column, 1);
}

// ---- text placement -------------------------------------------------------

TEST(TextPrinting, EveryPageStartsAndEndsTheSameWay)
{
    TDocumentPages doc;
    const QByteArray bytes = textPage(doc, "TEXT=100;200;;x");
    // These 18 bytes put the modes into a known state, so a page does not depend on what the page
    // before it, or an earlier job, left switched on.
    EXPECT_TRUE(bytes.startsWith(hex("1B 33 22 1B 46 1B 2D 00 1B 50 12 1B 77 00 1B 57 00 0D")))
        << bytes.toHex(' ').toStdString();
    // Eight bytes are enough even in condensed mode, where the closing feed and return take six:
    // 12 0A 0F 12 0D 0F.
    QByteArray tail = bytes.right(8);
    tail.replace('\x0F', "").replace('\x12', ""); // feeds run outside condensed mode
    EXPECT_TRUE(tail.endsWith(hex("0A 0D"))) << bytes.right(8).toHex(' ').toStdString();
}

TEST(TextPrinting, PlacesTextsWhereThePageHasThem)
{
    TDocumentPages doc;
    doc.SetMargins(MakeMargins(20, 0, 0, 0));
    doc.MarginTop = 0;
    const auto runs = readJob(textPage(doc, "SETFONT=Courier;12;\n"
                                            "TEXT=100;200;RIGHT;Total: 12\n"
                                            "TEXT=100;400;;a;b\n"
                                            "TEXT=1500;480;;row 12\n"
                                            "LINE=100;500;1100;500\n"
                                            "TEXT=1000;800;CENTER;mid\n"
                                            "TEXT=1000;900;DPCENTER;12,50"));
    const PrintedRun* total = findRun(runs, "Total: 12");
    ASSERT_TRUE(total);
    EXPECT_NEAR(total->end, 20 + 10, 1.485); // the padding moves in condensed steps
    EXPECT_EQ(total->line, 5);
    const PrintedRun* ab = findRun(runs, "a;b");
    ASSERT_TRUE(ab);
    EXPECT_EQ(ab->text.trimmed(), "a;b");
    EXPECT_NEAR(ab->x, 30, 1.485);
    const PrintedRun* row12 = findRun(runs, "row 12");
    ASSERT_TRUE(row12);
    EXPECT_EQ(row12->line, 12);
    const PrintedRun* line = nullptr;
    for (const PrintedRun& r : runs)
        if (r.underline) line = &r;
    ASSERT_TRUE(line);
    // The line is 1000 tenths long, that is 100 mm, and 100 / 2.55 leaves 39 whole characters.
    EXPECT_EQ(line->text, QString(39, ' '));
    EXPECT_EQ(line->line, 11); // a row above the text at the same height
    const PrintedRun* mid = findRun(runs, "mid");
    ASSERT_TRUE(mid);
    EXPECT_NEAR((mid->x + mid->end) / 2, 120, 1.485);
    const PrintedRun* amount = findRun(runs, "12,50");
    ASSERT_TRUE(amount);
    // With DPCENTER the X of 100 mm plus the 20 mm margin falls on the "2" of "12,50", one
    // character of 2.55 mm after the start of the run.
    EXPECT_NEAR(amount->x + 2.55, 120, 1.485); // the digit before the comma starts there
}

TEST(TextPrinting, LinesJoinTheRowOfANearbyText)
{
    // The text sits at X 100 and Y 520, which is row 13. A line from 140 is close to it and goes
    // to row 13 as well; one from 700 is well clear of it and goes one row higher, to 12.
    for (int lineX : {140, 700}) {
        SCOPED_TRACE(lineX);
        TDocumentPages doc;
        const auto items = doc.TextItems(pageOf(QStringLiteral("TEXT=100;520;;text\nLINE=%1;530;%2;530")
                                                     .arg(lineX)
                                                     .arg(lineX + 300)));
        ASSERT_EQ(items.size(), 2u);
        // The order of the items is not assumed, so the line is picked as the one that is not the
        // text.
        const TPrintSor& line = items[0].Text == "text" ? items[1] : items[0];
        EXPECT_EQ(line.Y, lineX == 140 ? 13 * 40 : 12 * 40);
        EXPECT_EQ(line.Style, 4);
    }
}

TEST(TextPrinting, FontSizeRules)
{
    // Every case asks for bold, and the rule bits decide whether it survives. In these cases DENC
    // drops it at size 12 but not at 14, DEDWC drops it where double width comes out, and DEDHC
    // where double height does. FS14DH adds double height to size 14.
    struct Case
    {
        const char* font;
        unsigned char rules;
        bool bold, doubleWidth, doubleHeight;
    } cases[] = {
        {"SETFONT=Arial;12;BOLD", DENC | SL, false, false, false},
        {"SETFONT=Arial;12;BOLD", SL, true, false, false},
        {"SETFONT=Arial;14;BOLD", DENC | SL, true, true, false},
        {"SETFONT=Arial;14;BOLD", DENC | SL | FS14DH, true, true, true},
        {"SETFONT=Arial;14;BOLD", DEDWC | SL, false, true, false},
        {"SETFONT=Arial;15;BOLD", DEDHC, false, false, true},
        {"SETFONT=Arial;15;BOLD", 0, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font) + " rules " + std::to_string(c.rules));
        TDocumentPages doc;
        doc.MatrixPrinterRules = c.rules;
        const auto runs = readJob(textPage(doc, QString::fromLatin1(c.font) + "\nTEXT=100;200;;Wide"));
        const PrintedRun* r = findRun(runs, "Wide");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->bold, c.bold);
        EXPECT_EQ(r->doubleWidth, c.doubleWidth);
        EXPECT_EQ(r->doubleHeight, c.doubleHeight);
    }
}

TEST(TextPrinting, MemoWrapsIntoItsLines)
{
    TDocumentPages doc;
    // Size 12: 2.55 mm a character, so a 20 mm memo takes 7 characters.
    auto items = doc.TextItems(pageOf("SETFONTSIZE=12\nMEMO=100;200;200;2;50;0;;egy ket har negy ot"));
    // The text has 19 characters and needs three lines of at most 7, so it is the fourth field, 2,
    // that limits the result to two items.
    EXPECT_EQ(items.size(), 2u);
    // The sixth field, 4, asks for bottom alignment. One line of text in a two-line memo moves
    // down by the line height of 50, and 250 / 40 * 40 in whole numbers is 240.
    items = doc.TextItems(pageOf("SETFONTSIZE=12\nMEMO=100;200;200;2;50;4;;egy"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Text.trimmed(), "egy");
    // Bottom alignment: one memo line lower; level 0 rows are 4 mm.
    EXPECT_EQ(items[0].Y, (200 + 50) / 40 * 40);
    // Narrower than a character: one character a line, and the wrapping ends.
    items = doc.TextItems(pageOf("SETFONTSIZE=12\nMEMO=100;200;5;9;40;0;;abcd"));
    // The width of 5 is half a millimetre, less than one character. Each line still takes one
    // character, so "abcd" uses four of the nine lines allowed.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[3].Text, "d");
}

TEST(TextPrinting, OrderingEndsForAnyItems)
{
    // The fixed seed gives the same items on each run, so a failure can be repeated. Positions
    // come from a 5 by 5 grid for up to 24 items, which makes equal coordinates and crowded rows
    // frequent.
    QRandomGenerator random(19);
    for (int round = 0; round < 40; ++round) {
        std::vector<TPrintSor> items(size_t(random.bounded(1, 25)));
        for (TPrintSor& item : items) {
            item.X = random.bounded(0, 5) * 100;
            item.Y = random.bounded(0, 5) * 40;
            item.IsLine = random.bounded(0, 3) == 0;
            item.Text = item.IsLine ? QString() : QStringLiteral("t");
        }
        // OrderItems works in place, so each mode gets its own copy. With ordered false the test
        // only asks that the call returns; with true the rows must also come out in ascending Y,
        // equal values allowed.
        for (bool ordered : {false, true}) {
            std::vector<TPrintSor> copy = items;
            TDocumentPages::OrderItems(copy, ordered);
            if (!ordered) continue;
            for (size_t i = 1; i < copy.size(); ++i)
                EXPECT_LE(copy[i - 1].Y, copy[i].Y);
        }
    }
}

TEST(TextPrinting, GoldenTwoPageJob)
{
    const QString folder = testsupport::NewTempFolder();
    TFilePrinterProvider printers({"Matrix"}, 0, folder);
    // The scope points to the provider and is declared after it, so it is destroyed first.
    TPrinterProviderScope scope(&printers);
    TDocumentPages doc;
    TStringList source;
    source.LoadFromFile(QStringLiteral(TALVEX_TEST_DATA "/escp-two-pages.txt"), platform::CodePage::Windows1250);
    TPagePreviewPageList pages;
    doc.Preview().Paginate(source, pages);
    doc.LoadFromPageList(pages);
    ASSERT_EQ(doc.PageCount(), 2);
    doc.MatrixNyomtatas = true;
    doc.PrinterName = "Matrix";
    doc.SetMargins(MakeMargins(5, 10, 5, 10));
    doc.Print();
    ASSERT_FALSE(doc.PrintFailed());
    ASSERT_EQ(printers.Files().size(), 1);
    const QByteArray job = readAll(printers.Files().at(0));
    // The comparison is byte for byte, so any change to controls, padding or code page shows up
    // here, even one that would look the same on paper.
    EXPECT_EQ(job, readAll(QStringLiteral(TALVEX_TEST_DATA "/escp-two-pages.prn")));
    EXPECT_TRUE(job.endsWith(hex("0C 00 00")));
    EXPECT_EQ(job.count(hex("1B 33 22 1B 46 1B 2D 00 1B 50 12 1B 77 00 1B 57 00 0D")), 2);
    const auto runs = readJob(job);
    ASSERT_TRUE(findRun(runs, "Összesen"));
    EXPECT_EQ(findRun(runs, "Összesen")->page, 2);

    // Copies travel inside the one raw job.
    doc.Copies = 3;
    doc.Print();
    ASSERT_EQ(printers.Files().size(), 2);
    // Files() keeps growing from one Print() to the next, so index 1 is the second job: the same
    // bytes three times in a single file.
    EXPECT_EQ(readAll(printers.Files().at(1)), job + job + job);
}

// ---- the document -------------------------------------------------------------

TEST(DocumentPages, PageRanges)
{
    // An empty range selects every page. Semicolons separate parts, and a comma separates only
    // when there is no semicolon: "2,4" gives two pages, but in "1,2;3" the part "1,2" is no
    // number and drops out. A span that runs backwards or leaves 1 to 6 selects nothing; it is not
    // clipped, so "5-7" does not give 5 and 6.
    struct Case
    {
        const char* range;
        std::vector<int> pages;
    } cases[] = {
        {"", {1, 2, 3, 4, 5, 6}}, {"1-3;4;5", {1, 2, 3, 4, 5}}, {"2,4", {2, 4}}, {"1,2;3", {3}},
        {"3-1", {}},          {"x", {}},                {"9", {}},     {" 2 - 3 ; 6", {2, 3, 6}},
        {"0-2", {}},          {"5-7", {}},              {"-2", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        const std::vector<bool> flags = TDocumentPages::PageFlags(QString::fromLatin1(c.range), 6);
        std::vector<int> pages;
        for (int i = 0; i < 6; ++i)
            if (flags[size_t(i)]) pages.push_back(i + 1);
        EXPECT_EQ(pages, c.pages);
    }
}

TEST(DocumentPages, PagesAndLimits)
{
    TDocumentPages doc;
    doc.AddPage(pageOf("TEXT=0;0;;egy"));
    TStringList dest = pageOf("x");
    doc.GetPage(0, dest);
    // GetPage counts from 0 and Pages from 1, so both calls mean the only page here.
    EXPECT_EQ(dest.Strings(0), doc.Pages(1).Strings(0));
    // An index out of range empties the destination instead of leaving the old lines in it.
    doc.GetPage(-1, dest);
    EXPECT_EQ(dest.Count(), 0);
    doc.SetMargins(MakeMargins(1, 2, 3, 4));
    // MarginTop holds tenths of a millimetre, so the 2 mm given as the second margin reads back as
    // 20.
    EXPECT_EQ(doc.MarginTop, 20);
    EXPECT_EQ(doc.GetMarginsMM().Bottom, 4);
    doc.SetPageCount(TDocumentPages::kMaxPages);
    // The page limit itself is allowed; one page more throws and leaves the count as it was.
    EXPECT_THROW(doc.AddPage(dest), platform::Exception);
    EXPECT_EQ(doc.PageCount(), TDocumentPages::kMaxPages);
}

namespace
{

// Printers and messages of one test. The order of the members matters: scope and sink point to
// printers and messages, so they are built after them and destroyed before them. The second
// argument is the index of the default printer, -1 for none.
struct StandIns
{
    StandIns(const QStringList& names, int def = 0)
        : folder(testsupport::NewTempFolder()), printers(names, def, folder), scope(&printers), sink(&messages)
    {
    }
    QString folder;
    TFilePrinterProvider printers;
    TPrinterProviderScope scope;
    library::TScriptedMessageSink messages;
    library::TMessageSinkScope sink;
};

// The page number in the text lets a test tell from the output which pages were printed. Pages are
// added to those the document already has.
void sixPages(TDocumentPages& doc)
{
    for (int i = 1; i <= 6; ++i)
        doc.AddPage(pageOf(QStringLiteral("SETFONT=Arial;12;\nTEXT=200;200;;Oldal %1").arg(i)));
}

// The text Ghostscript finds in a PDF.
QString gsText(const QString& file)
{
    // Writing to "-" sends the extracted text to standard output, which is what .out returns; -q
    // keeps Ghostscript's start-up messages from mixing with it.
    return pdftools::run(QStringLiteral("gs"), {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
                                                 "-sOutputFile=-", file})
        .out;
}

int pdfPages(const QString& file)
{
    // Without a match the captured text is empty and the result is 0, which equals none of the
    // expected page counts.
    const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
    return re.match(pdftools::pdfInfo(file)).captured(1).toInt();
}

} // namespace

TEST(DocumentPages, GraphicPrintingOneJobPerPage)
{
    for (bool general : {false, true}) {
        SCOPED_TRACE(general);
        StandIns s({"Első", "Nyomtató Kettő"});
        TDocumentPages doc;
        sixPages(doc);
        doc.AltalanosMod = general;
        doc.PrinterName = "Nyomtato Ketto"; // accents differ
        doc.PageRange = "2;4;5";
        doc.FormFeedPrintEnd = true;
        doc.Copies = general ? 12 : 0; // outside 1..9 either way: one copy
        std::vector<std::pair<int, int>> progress;
        doc.OnProgress = [&progress](TDocumentPages*, int total, int done) { progress.emplace_back(total, done); };
        doc.Print();
        EXPECT_TRUE(s.messages.ShownTexts().isEmpty()) << s.messages.ShownTexts().join("|").toStdString();
        EXPECT_EQ(doc.Copies, 1);
        // The total is the number of selected pages, 3, not the 6 in the document, and the second
        // number counts the finished ones.
        EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{3, 1}, {3, 2}, {3, 3}}));
        ASSERT_EQ(s.printers.Files().size(), 3);
        const char* expected[] = {"Oldal 2", "Oldal 4", "Oldal 5"};
        for (int i = 0; i < 3; ++i) {
            const QString file = s.printers.Files().at(i);
            EXPECT_TRUE(QFileInfo(file).fileName().startsWith("Nyomtató Kettő-"));
            pdftools::expectQpdfClean(file);
            EXPECT_TRUE(pdftools::pdfText(file, 1).contains(expected[i]));
            EXPECT_TRUE(gsText(file).simplified().contains(expected[i]));
            // Only the last printed page is followed by an empty one.
            EXPECT_EQ(pdfPages(file), i == 2 ? 2 : 1);
        }
    }
}

TEST(DocumentPages, CopiesAreLeftToADriverThatMakesThem)
{
    StandIns s({"Egy"});
    s.printers.SupportsCopies = true;
    TDocumentPages doc;
    sixPages(doc);
    doc.PageRange = "1";
    doc.Copies = 3;
    doc.PrinterName = "Egy";
    doc.Print();
    EXPECT_EQ(s.printers.Files().size(), 1);
    // The driver makes the copies, so there is one file and the number is passed on to the printer
    // object. Without that support, the next Print() adds three files of its own.
    EXPECT_EQ(PrinterObject().CopyCount(), 3);

    s.printers.SupportsCopies = false;
    doc.Print();
    EXPECT_EQ(s.printers.Files().size(), 1 + 3);
}

TEST(DocumentPages, NothingToPrintSaysNothing)
{
    StandIns s({"Egy"});
    TDocumentPages doc;
    doc.Print();
    sixPages(doc);
    doc.PageRange = "9";
    doc.Print();
    EXPECT_TRUE(s.printers.Files().isEmpty());
    EXPECT_TRUE(s.messages.ShownTexts().isEmpty());
    EXPECT_FALSE(doc.PrintFailed());
}

TEST(DocumentPages, TextPathFailuresBecomeMessages)
{
    StandIns s({"Egy"});
    TDocumentPages doc;
    sixPages(doc);
    doc.MatrixNyomtatas = true;
    // A destination that does not exist cannot be opened.
    doc.MatrixPrinter().SetJob(platform::NewFileRawJob(s.folder + "/nincs/out.prn"));
    // The failure does not leave Print() as an exception: it is kept in PrintFailed() and shown as
    // one message, although the document has six pages.
    doc.Print();
    EXPECT_TRUE(doc.PrintFailed());
    ASSERT_EQ(s.messages.ShownTexts().size(), 1);
    EXPECT_EQ(s.messages.ShownTexts().at(0), "A nyomtató nem üzemkész (hibakód: 2)!");
}

TEST(DocumentPages, AFullDiskKeepsTheOldJobFile)
{
    StandIns s({"Egy"});
    const QString target = s.folder + "/job.prn";
    {
        // The inner block closes the file, so "old" is on disk before the job starts.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    TDocumentPages doc;
    for (int i = 0; i < 40; ++i)
        doc.AddPage(pageOf(QStringLiteral("TEXT=100;%1;;%2").arg(i * 40).arg(QString(60, 'x'))));
    doc.MatrixNyomtatas = true;
    doc.MatrixPrinter().SetJob(platform::NewFileRawJob(target));
    // Writes beyond 4 KiB fail as on a full disk.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that the code can handle, so this has to come before
    // the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit goes down. The hard one stays, which is what allows raising the soft
    // limit again afterwards.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    doc.Print();
    // The limit holds for the whole process, so it is put back right after printing, before any
    // check can write output, and while the signal is still ignored.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(doc.PrintFailed());
    EXPECT_FALSE(s.messages.ShownTexts().isEmpty());
    EXPECT_EQ(readAll(target), "old");
    // The failed job leaves no partial or temporary file next to the old one.
    EXPECT_EQ(QDir(s.folder).entryList(QDir::Files), QStringList{"job.prn"});
}

// ---- the printer object ---------------------------------------------------------

TEST(PrinterObject, ExceptionTexts)
{
    {
        StandIns none({}, -1);
        EXPECT_TRUE(PrinterObject().Printers().isEmpty());
        try {
            PrinterObject().CurrentIndex();
            ADD_FAILURE();
        } catch (const EPrinter& e) {
            EXPECT_EQ(e.Message(), "There is no default printer currently selected");
        }
    }
    StandIns s({"Egy", "Kettő"}, 1);
    TPrinter& p = PrinterObject();
    EXPECT_EQ(p.CurrentIndex(), 1);
    // Fails both when nothing is thrown and when the text differs.
    const auto expectText = [](const std::function<void()>& f, const char* text) {
        try {
            f();
            ADD_FAILURE() << text;
        } catch (const EPrinter& e) {
            EXPECT_EQ(e.Message().toStdString(), text);
        }
    };
    expectText([&] { p.SetCurrentIndex(2); }, "Printer index out of range");
    expectText([&] { p.NextPage(); }, "Printer is not currently printing");
    p.StartJob();
    // The copy count is locked between StartJob and EndJob. The job is ended afterwards so that
    // the printer object is not left printing.
    expectText([&] { p.SetCopyCount(2); }, "Printing in progress");
    p.EndJob();
}

TEST(PrinterObject, JobPaperSizeGoesToEveryPageThatNeedsIt)
{
    StandIns s({"Egy"});
    TPrinter& p = PrinterObject();
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        p.SetCurrentIndex(0);
        if (kind == 0) p.JobPaperSize.reset();
        if (kind == 1) p.JobPaperSize = QPageSize(QPageSize::A4);
        if (kind == 2) p.JobPaperSize = QPageSize(QPageSize::A5);
        // The counter runs on across the rounds, so only the difference belongs to this job.
        const int before = p.PaperSizeChanges();
        p.StartJob();
        p.JobSurface().drawText(100, 100, "x");
        p.NextPage();
        p.EndJob();
        // No size and A4 cause no change. A5 causes one for the two pages, since the second page
        // already has the size set for the first.
        EXPECT_EQ(p.PaperSizeChanges() - before, kind == 2 ? 1 : 0);
        if (kind == 2) {
            EXPECT_TRUE(p.Device()->pageLayout().pageSize().isEquivalentTo(QPageSize(QPageSize::A5)));
        }
    }
    // The size is stored on the shared printer object and would otherwise stay set after this
    // test.
    p.JobPaperSize.reset();
}
