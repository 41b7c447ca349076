/*
 * Checks the sheet templates and summary rule lists held by three stores against the table below,
 * against the Python generator and against each other. The first test reads each template through
 * the line parser and counts markers, suffixes and field codes; later ones pin single cells, the
 * line and code parsers, and the page sequences. The rule list tests parse each shipped line in
 * its form's dialect and then look its field codes up in the templates, so templates and rules
 * must change together. The tests share constant data only, so they can run in any order.
 */
#include "returns/FieldSheet.h"
#include "returns/SheetTemplates.h"
#include "returns/SummaryRules.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <map>

using namespace returns;

namespace
{

// The size, markers, suffixes and first and last field code of every
// container, from the templates' reference table (the rule lists give only
// their line counts).
struct TExpectedContainer
{
    const char* name;
    // Number of the store, 1 to 3, that must hold the container; the other two must not.
    int store;
    int lines;
    const char* markers;  // "<*> 1, <@> 5"
    // Counted by character over the lines with a tab: "ö 6, R 1" means six rows marked ö and one
    // marked R.
    const char* suffixes; // "ö 1, b 6"
    // Codes are taken in reading order, line by line and cell by cell, heading lines left out.
    // Empty for the Sum containers, whose contents the table test does not parse.
    const char* firstCode;
    const char* lastCode;
};

const TExpectedContainer kContainers[] = {
    {"LC_0608_03", 1, 35, "<*> 1, <@> 5", "ö 1", "0B0001C0061DA", "0B0001C0089DA"},
    {"LC_0608_04", 1, 28, "<*> 3, <@> 2", "ö 3", "0C0001C0091DA", "0C0001E0118EA"},
    {"LC_0608_05", 1, 19, "<*> 1, <#> 1", "R 1", "0D0001C0121AA", "0D0001D50070A"},
    {"LC_0608_06", 1, 41, "<%> 1, <*> 2, * 7, <@> 6", "ö 1, b 6", "0E0001B008A", "0E0001D0170BA"},
    {"LC_0608_07", 1, 38, "<*> 2, * 8, <@> 6", "ö 1, b 6", "0F0001C0171AA", "0F0001D0200BA"},
    {"LC_0608_08", 1, 28, "<*> 2", "ö 2", "0G0001C0201AA", "0G0001C0227CA"},
    {"LC_0608_09", 1, 17, "<*> 3", "", "0H0001C0229AA", "0H0001E0242CA"},
    {"LC_0608_10", 1, 28, "<*> 3", "ö 6, R 1", "0I0001C0255AA", "0I0001E001A"},
    {"LC_0608_11", 1, 18, "<*> 2", "ö 1", "0J0001C0280CA", "0J0001D0295CA"},
    {"LC_0608Sum", 1, 23, "", "", "", ""},
    {"LC_06081_03", 1, 31, "<*> 1, <@> 1", "b 1, ö 1", "0B0001C0061DA", "0B0001C0089DA"},
    {"LC_06081_04", 1, 28, "<*> 3, <@> 2", "b 2, ö 3", "0C0001C0091DA", "0C0001E0118EA"},
    {"LC_06081_05", 1, 25, "<*> 2, <#> 1", "", "0D0001C0121AA", "0D0001E0143AA"},
    {"LC_06081_06", 1, 41, "<%> 1, <*> 2, * 7, <@> 6", "b 6", "0E0001B008A", "0E0001D0180AA"},
    {"LC_06081_07", 1, 38, "<*> 2, * 8, <@> 6", "b 6", "0F0001C0181AA", "0F0001D0210AA"},
    {"LC_06081_08", 1, 28, "<*> 2", "", "0G0001C0211AA", "0G0001C0237CA"},
    {"LC_06081_09", 1, 17, "<*> 3", "", "0H0001C0239AA", "0H0001E0252CA"},
    {"LC_06081_10", 1, 28, "<*> 3", "", "0I0001C0265AA", "0I0001E0289AA"},
    {"LC_06081_11", 1, 18, "<*> 2", "", "0J0001C0290CA", "0J0001D0305CA"},
    {"LC_0608_00", 1, 15, "<*> 1", "", "0A0001C001A", "0A0001C016A"},
    {"LC_0608A_01", 1, 32, "<*> 2", "ö 15", "0B0001C0001CA", "0B0001D0030CA"},
    {"LC_0608A_02", 1, 27, "<*> 4", "ö 23", "0C0001C0031AA", "0C0001C0053AA"},
    {"LC_0608A_00", 1, 17, "<*> 1, <!> 2", "", "0A0001C001A", "0A0001C033A"},
    {"LC_06081_00", 1, 16, "<*> 1, <#> 1", "", "0A0001C001A", "0A0001D004A"},
    {"LC_06081A_00", 1, 14, "<*> 1, <!> 1", "", "0A0001E001A", "0A0001F006A"},
    {"LC_0608A_12", 1, 27, "<x> 2, <+> 23", "", "0D0001B004A", "0D0001D0323BA"},
    {"LC_0658_01", 1, 18, "<*> 2, <!> 6", "R 6", "0B0001C001A", "0B0001C0005CA"},
    {"LC_0658_02", 1, 20, "<*> 1", "ö 1", "0C0001C0011CA", "0C0001C0029CA"},
    {"LC_0658_03", 1, 44, "<*> 5", "ö 2", "0D0001C0031CA", "0D0001C0060CA"},
    {"LC_0658_04", 1, 33, "<*> 5", "", "0E0001C0061CA", "0E0001G0084CA"},
    {"LC_0658_05", 1, 9, "<*> 1, * 4", "b 1", "0F0001B006A", "0F0001C0096AA"},
    {"LC_0658_06", 1, 24, "<*> 2", "", "0G0001C0101DA", "0G0001C0124BA"},
    {"LC_0658_00", 1, 15, "<*> 1, <!> 1", "", "0A0001C001A", "0A0001C023A"},
    {"LC_06082_03", 1, 35, "<*> 1", "D 5, ö 1", "0B0001C0081DA", "0B0001C0109DA"},
    {"LC_06082_04", 1, 32, "<*> 3", "D 2, ö 4", "0C0001C0111DA", "0C0001E0140EA"},
    {"LC_06082_05", 1, 20, "<*> 1, <#> 1, <§> 1", "", "0D0001C0141AA", "0D0001D0158LA"},
    {"LC_06082_06_1", 1, 27, "<*> 2", "ö 8", "0E0001B008A", "0E0001C0192CA"},
    {"LC_06082_06_2", 1, 27, "<*> 2", "", "0F0001B008A", "0F0001C0223BA"},
    {"LC_06082_07_1", 1, 35, "<*> 2", "ö 11", "0G0001B008A", "0G0001C0265CA"},
    {"LC_06082_07_2", 1, 27, "<*> 2", "", "0H0001B008A", "0H0001C0293BA"},
    {"LC_06082_08", 1, 26, "<*> 3", "ö 9", "0I0001B008A", "0I0001D0325CA"},
    {"LC_06082_09", 1, 22, "<*> 4", "", "0J0001B008A", "0J0001E0352CA"},
    {"LC_06082_10", 1, 33, "<*> 3", "ö 15", "0K0001B008A", "0K0001D0385CA"},
    {"LC_06082_11", 1, 13, "<*> 3", "ö 3", "0L0001B008A", "0L0001D0406CA"},
    {"LC_06082_00", 1, 19, "<*> 1", "", "0A0001C001A", "0A0001C019A"},
    {"LC_06082A_01_1", 1, 16, "<*> 1", "ö 15", "0B0001C0001CA", "0B0001A0015DA"},
    {"LC_06082A_01_2", 1, 19, "<*> 1", "", "0C0001C0017CA", "0C0001C0034CA"},
    {"LC_06082A_02_1", 1, 22, "<*> 4", "ö 18", "0D0001C0041CA", "0D0001C0061CA"},
    {"LC_06082A_02_2", 1, 14, "<*> 2", "ö 12", "0E0001C0067CA", "0E0001C0078CA"},
    {"LC_06082A_12", 1, 33, "<*> 2", "", "0F0001C0411CA", "0F0001D0441BA"},
    {"LC_06082A_13", 1, 27, "<*> 2", "", "0G0001C0445AA", "0G0001E0469AA"},
    {"LC_06082A_00", 1, 17, "<*> 1, <!> 2", "", "0A0001C001A", "0A0001C033A"},
    {"LC_06082Sum", 1, 33, "", "", "", ""},
    {"LC_06084_03", 2, 31, "<*> 1", "D 4", "0B0001C0061DA", "0B0001C0089DA"},
    {"LC_06084_04", 2, 33, "<*> 3", "D 3, ö 4", "0C0001C0091DA", "0C0001E0120EA"},
    {"LC_06084_05", 2, 27, "<*> 3, <#> 1, <§> 1", "", "0D0001C0121AA", "0D0001E0143DA"},
    {"LC_06084A_01", 2, 18, "<$> 1, <#> 17", "ö 4, D 13", "0B0001C0001AA", "0B0001C0017MA"},
    {"LC_06084A_02_1", 2, 14, "<$> 1, <#> 13", "ö 1, D 12", "0C0001C0021AA", "0C0001C0033MA"},
    {"LC_06084A_02_2", 2, 14, "<$> 1, <#> 13", "ö 1, D 12", "0D0001C0034AA", "0D0001C0046MA"},
    {"LC_06084_06_1", 2, 35, "<*> 2", "", "0E0001B008A", "0E0001C0181CA"},
    {"LC_06084A_02_3", 2, 12, "<$> 1, <#> 11", "D 11", "0E0001C0047AA", "0E0001C0057MA"},
    {"LC_06084_06_2", 2, 28, "<*> 2", "", "0F0001B008A", "0F0001C0205BA"},
    {"LC_06084_07_1", 2, 35, "<*> 2", "", "0G0001B008A", "0G0001C0236CA"},
    {"LC_06084_07_2", 2, 28, "<*> 2", "", "0H0001B008A", "0H0001C0260BA"},
    {"LC_06084_08", 2, 42, "<*> 3", "", "0I0001B008A", "0I0001C0297CA"},
    {"LC_06084_09", 2, 23, "<*> 4", "", "0J0001B008A", "0J0001E0318CA"},
    {"LC_06084_10", 2, 33, "<*> 3", "ö 4", "0K0001B008A", "0K0001D0350CA"},
    {"LC_06084_11", 2, 25, "<*> 4", "ö 1", "0L0001B008A", "0L0001E0385CA"},
    {"LC_06084A_12", 2, 33, "<*> 2", "ö 1", "0F0001C0411CA", "0F0001D0441BA"},
    {"LC_06084A_13", 2, 26, "<*> 2", "", "0G0001C0450AA", "0G0001E0473AA"},
    {"LC_06084Sum", 2, 41, "", "", "", ""},
    {"LC_06084_00", 2, 19, "<*> 1", "", "0A0001C001A", "0A0001D004A"},
    {"LC_06084A_00", 2, 20, "<*> 1, <!> 2", "", "0A0001E001A", "0A0001E036A"},
    {"LC_0708_04", 3, 36, "<*> 1, <@> 4", "D 5, ö 1", "0B0001C0381DA", "0B0001C0411DA"},
    {"LC_0708_05", 3, 35, "<*> 4, <@> 2", "D 2, ö 5", "0C0001C0412BA", "0C0001F0440EA"},
    {"LC_0708_06", 3, 21, "<*> 2, <#> 1, <§> 1", "", "0D0001C0441AA", "0D0001D0459LA"},
    {"LC_0708_07", 3, 17, "<*> 4, <@> 1", "D 2", "0E0001C0461DA", "0E0001F0474AA"},
    {"LC_0708_08_1", 3, 32, "<*> 2", "D 3", "0F0001B009A", "0F0001C0526CA"},
    {"LC_0708_08_2", 3, 30, "<*> 2", "", "0G0001B009A", "0G0001C0554BA"},
    {"LC_0708_09_1", 3, 33, "<*> 2", "D 3", "0H0001B009A", "0H0001C0585CA"},
    {"LC_0708_09_2", 3, 25, "<*> 2", "", "0I0001B009A", "0I0001C0604CA"},
    {"LC_0708_09_3", 3, 30, "<*> 2", "", "0J0001B009A", "0J0001C0634BA"},
    {"LC_0708_10_1", 3, 17, "<*> 2", "ö 1", "0K0001B009A", "0K0001C0650CA"},
    {"LC_0708_10_2", 3, 16, "<*> 2", "ö 1", "0L0001B009A", "0L0001C0669CA"},
    {"LC_0708_11", 3, 31, "<*> 4", "D 4", "0M0001B009A", "0M0001E0713CA"},
    {"LC_0708_12_1", 3, 21, "<*> 2", "ö 3, D 1", "0N0001B009A", "0N0001C0734CA"},
    {"LC_0708_12_2", 3, 24, "<*> 2", "ö 4, D 1", "0O0001B009A", "0O0001C0757CA"},
    {"LC_0708_13", 3, 35, "<*> 5", "", "0P0001B009A", "0P0001E0801CA"},
    {"LC_0708_14", 3, 17, "<*> 3", "ö 2", "0Q0001C0810AA", "0Q0001E0823BA"},
    {"LC_0708_00", 3, 22, "<*> 1", "", "0A0001C001A", "0A0001D001A"},
    {"LC_0708A_01_1", 3, 18, "<*> 1", "ö 17", "0B0001C0001CA", "0B0001A0017DA"},
    {"LC_0708A_01_2", 3, 19, "<*> 1", "", "0C0001C0027CA", "0C0001C0044CA"},
    {"LC_0708A_02_1", 3, 27, "<*> 4", "ö 23", "0D0001C0112CA", "0D0001C0141CA"},
    {"LC_0708A_02_2", 3, 22, "<*> 3", "ö 19", "0E0001C0142CA", "0E0001C50069A"},
    {"LC_0708A_02_3", 3, 31, "<*> 1", "ö 30", "0F0001C0168CA", "0F0001C0197CA"},
    {"LC_0708A_02_4", 3, 31, "<*> 1", "ö 30", "0G0001C0198CA", "0G0001C0227CA"},
    {"LC_0708A_03_1", 3, 23, "<x> 1, <+> 22", "", "0H0001C0240CA", "0H0001C0261DA"},
    {"LC_0708A_03_2", 3, 23, "<x> 2, <+> 21", "ö 1", "0I0001C0262CA", "0I0001D0282BA"},
    {"LC_0708A_03_3", 3, 29, "<*> 1", "", "0J0001C0285CA", "0J0001C0312EA"},
    {"LC_0708A_03_4", 3, 29, "<*> 1", "", "0K0001C0313CA", "0K0001C0340EA"},
    {"LC_0708A_03_5", 3, 25, "<*> 1", "", "0L0001C0341CA", "0L0001C0364EA"},
    {"LC_0708A_00", 3, 20, "<*> 1, <!> 2", "", "0A0001C001A", "0A0001C036A"},
    {"LC_0708Sum", 3, 45, "", "", "", ""},
};

// Turns a table entry into counts by key: "<*> 1, <@> 5" gives 1 for "<*>" and 5 for "<@>". The
// key ends at the last space, so "* 7" gives "*" and 7. An empty text gives an empty map, which
// means the container must have none at all.
std::map<QString, int> parseCounts(const char* text)
{
    std::map<QString, int> r;
    for (const QString& part : QString::fromUtf8(text).split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        const qsizetype sp = part.lastIndexOf(QLatin1Char(' '));
        r[part.left(sp)] = part.mid(sp + 1).toInt();
    }
    return r;
}

// Runs python3 from the path and waits up to a minute. The exit code goes out through the pointer;
// the returned text is standard output followed by standard error, so a failed check can show
// both.
QString runPython(const QStringList& args, int* exitCode)
{
    QProcess p;
    p.start(QStringLiteral("python3"), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// The path is compiled in, so the source tree must still be where it was at build time.
const QString kGenerator = QStringLiteral(TALVEX_SOURCE_DIR "/tools/sheettemplates/generate.py");

} // namespace

TEST(SheetTemplates, EveryContainerMatchesTheReferenceTable)
{
    int checked = 0;
    for (const TExpectedContainer& e : kContainers) {
        const QString name = QString::fromUtf8(e.name);
        SCOPED_TRACE(e.name);
        const platform::TStringList* lines = StoreTemplate(e.store, name);
        ASSERT_NE(lines, nullptr);
        // Only its own store holds it.
        for (int other = 1; other <= 3; ++other)
            if (other != e.store) {
                EXPECT_EQ(StoreTemplate(other, name), nullptr);
            }
        EXPECT_EQ(lines->Count(), e.lines);
        // The Sum containers hold summary rules instead of sheet lines; the SummaryRuleLists tests
        // parse them.
        if (name.endsWith(QLatin1String("Sum"))) continue;

        std::map<QString, int> markers, suffixes;
        QStringList codes;
        for (int i = 0; i < lines->Count(); ++i) {
            const TTemplateLine l = ParseTemplateLine(lines->Strings(i));
            if (!l.HasTab) continue;
            // The raw text is counted, not the parsed marker, so two unknown markers with
            // different text stay apart.
            if (!l.MarkerText.isEmpty()) ++markers[l.MarkerText];
            for (QChar c : l.Suffixes) ++suffixes[QString(c)];
            // This must come after the counts above: a heading line adds to the markers and
            // suffixes, but its cells must not become the first or last code.
            if (IsHeadingMarker(l.Marker)) continue;
            for (const QString& cell : l.Cells)
                if (IsFieldCodeShape(cell)) codes << cell;
        }
        // Both maps must be equal, so a marker the table does not list fails just like a wrong
        // count.
        EXPECT_EQ(markers, parseCounts(e.markers));
        EXPECT_EQ(suffixes, parseCounts(e.suffixes));
        ASSERT_FALSE(codes.isEmpty());
        EXPECT_EQ(codes.first(), QString::fromUtf8(e.firstCode));
        EXPECT_EQ(codes.last(), QString::fromUtf8(e.lastCode));
        ++checked;
    }
    // The table's rows less its four Sum containers, which leave the loop early.
    EXPECT_EQ(checked, 99);
    // Nothing beyond the table is shipped.
    int shipped = 0;
    // Each table row has been found in its store and no name stands twice in the table, so equal
    // totals mean that no store holds a further template.
    for (int store = 1; store <= 3; ++store) shipped += TemplateNames(store).size();
    EXPECT_EQ(shipped, static_cast<int>(std::size(kContainers)));
}

TEST(SheetTemplates, ShippedFilesAreTheExpandedNotation)
{
    int rc = -1;
    const QString out = runPython({kGenerator, QStringLiteral("--check")}, &rc);
    EXPECT_EQ(rc, 0) << out.toStdString();

    // The check itself notices a changed file.
    const QString dir = testsupport::NewTempFolder();
    // The comma makes sure the script has run before rc is compared with 0; the inner parentheses
    // keep the macro from taking the comma as its own.
    ASSERT_EQ((runPython({kGenerator, QStringLiteral("--out"), dir}, &rc), rc), 0);
    QFile f(dir + QStringLiteral("/ListContainers3/LC_0708_14.txt"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\n");
    // Closing writes the buffered byte out; the script started next could otherwise read the
    // unchanged file.
    f.close();
    // --out points the check at the changed copy, so the shipped files stay untouched. Exit code 1
    // and the file's name in the text are the expected answer.
    const QString stale = runPython({kGenerator, QStringLiteral("--out"), dir, QStringLiteral("--check")}, &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(stale.contains(QStringLiteral("LC_0708_14.txt"))) << stale.toStdString();
}

TEST(SheetTemplates, CellPlacementAndLineFields)
{
    const struct
    {
        int kind;
        const char* name;
        // Compared with the whole first field, suffix included: "89ö" and "89" are different rows.
        const char* rowField;
        // Needed beside the row, as LC_0608_03 has two lines for row 62, a plain one and one
        // marked "<@>".
        const char* marker;
        // One entry for each cell after the label, "" for an empty one. The lists are compared
        // with their lengths, so row 88 must end after its second cell while row 89ö has four.
        std::vector<const char*> cells;
    } cases[] = {
        // A cell goes under the caption that begins with its column letter.
        {1, "LC_0608_03", "62", "", {"", "0B0001C0062BA", "0B0001C0062CA", "0B0001C0062DA"}},
        {1, "LC_0608_03", "62", "<@>", {"0B0001C0062AA"}},
        // ... and where no caption does, in the column of its letter.
        {1, "LC_0608_04", "110", "", {"0C0001E0110BA", "", "0C0001E0110DA", "0C0001E0110EA"}},
        // A prefix gives the column outright; header cells stand in column 1.
        {7, "LC_0708A_01_1", "10ö", "", {"", "0B0001C0010CA", "0B0001A0010DA"}},
        {7, "LC_0708_12_1", "729D", "", {"0N0001C0729BA", "0N0001C0729CA"}},
        {1, "LC_0608A_00", "", "<!>",
         {"0A0001C008A", "0A0001C009A", "0A0001C010A", "0A0001C011A", "0A0001C012A", "0A0001C013A", "0A0001C014A",
          "0A0001C015A", "0A0001C016A"}},
        // Quoted cells are written in full.
        {7, "LC_0708A_02_1", "119ö", "", {"0D0001C50066A"}},
        {3, "LC_0658_05", "95b", "", {"---^"}},
        // The 06081 page B: rows 71..88, then the total of row 89.
        {2, "LC_06081_03", "88", "", {"", "0B0001C0088BA"}},
        {2, "LC_06081_03", "89ö", "", {"", "", "", "0B0001C0089DA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " row " + c.rowField + " " + c.marker);
        const platform::TStringList* lines = SheetTemplate(c.kind, QString::fromUtf8(c.name));
        ASSERT_NE(lines, nullptr);
        TTemplateLine l;
        // The loop ends at the first match, because taking the candidate over sets HasTab; a line
        // without a tab can match and still not end it. LC_0608A_00 has two "<!>" lines, so the
        // order can decide which one is checked.
        for (int i = 0; i < lines->Count() && !l.HasTab; ++i) {
            const TTemplateLine candidate = ParseTemplateLine(lines->Strings(i));
            if (candidate.RowField == QString::fromUtf8(c.rowField) &&
                candidate.MarkerText == QString::fromUtf8(c.marker))
                l = candidate;
        }
        ASSERT_TRUE(l.HasTab);
        QStringList expected;
        for (const char* cell : c.cells) expected << QString::fromUtf8(cell);
        EXPECT_EQ(l.Cells, expected);
    }
    // Lines without a tab and empty lines stay as they are.
    EXPECT_EQ(SheetTemplate(2, QStringLiteral("LC_06081_00"))->Strings(13), QString());
    EXPECT_FALSE(ParseTemplateLine(QString()).HasTab);
}

TEST(SheetTemplates, MarkersSuffixesAndShapes)
{
    // The tab fields are row, marker, label and cells: after the label "89. sor" come three empty
    // cells and then the code, as for LC_06081_03 above.
    const TTemplateLine total = ParseTemplateLine(QStringLiteral("89ö\t\t89. sor\t\t\t\t0B0001C0089DA"));
    EXPECT_TRUE(total.IsTotalRow());
    EXPECT_EQ(total.RowNumber, "89");
    EXPECT_FALSE(total.IsColumnDTotal());
    const TTemplateLine d = ParseTemplateLine(QStringLiteral("62D\t\tx\t0B0001C0062BA"));
    EXPECT_TRUE(d.IsColumnDTotal());
    EXPECT_TRUE(ParseTemplateLine(QStringLiteral("162b\t<@>\tx")).IsColumnHeadingRow());
    EXPECT_TRUE(ParseTemplateLine(QStringLiteral("136R\t\tx")).HasNoValueCells());

    // Markers are compared as characters, three of them.
    EXPECT_EQ(MarkerOf(QStringLiteral("<§>")), TTemplateMarker::MonthNumbers);
    EXPECT_EQ(MarkerOf(QStringLiteral("<§>x")), TTemplateMarker::MonthNumbers);
    EXPECT_EQ(MarkerOf(QStringLiteral("*")), TTemplateMarker::Repeat);
    EXPECT_EQ(MarkerOf(QString()), TTemplateMarker::None);
    EXPECT_EQ(MarkerOf(QStringLiteral("<?>")), TTemplateMarker::Other);

    // Two lengths are valid: 11 characters with a three-digit number, as 0A, 0001, C, 001, A, and
    // 13 with either four digits and a column letter or five digits, as in 50066, before the last
    // A.
    for (const char* yes : {"0B0001C0062BA", "0A0001C001A", "0D0001C50066A", "0B0001A0017DA"})
        EXPECT_TRUE(IsFieldCodeShape(QString::fromLatin1(yes))) << yes;
    // Between them these show what is refused: nothing or plain text, 12 characters, a first
    // character other than 0, lower case, a letter among the page digits, a letter where the third
    // digit belongs, and an end other than A.
    for (const char* no : {"", "---^", "0B0001C0062B", "1B0001C0062BA", "0b0001C0062BA", "0B00X1C0062BA",
                           "0A0001C01AA", "0B0001C0062BB", "Útravaló"})
        EXPECT_FALSE(IsFieldCodeShape(QString::fromUtf8(no))) << no;
}

TEST(SheetTemplates, StoresSequencesAndSearch)
{
    // The index is the kind: only 6 and 7 have stores of their own, and the kinds at both ends, 0
    // and 8, give store 1.
    const int stores[] = {1, 1, 1, 1, 1, 1, 2, 3, 1};
    for (int kind = 0; kind <= 8; ++kind) EXPECT_EQ(TemplateStoreOfKind(kind), stores[kind]) << kind;
    // The flag chooses the main sheet, whose prefix here has the A; kind 3 has no prefix for
    // person sheets and gives an empty text.
    EXPECT_EQ(TemplatePrefix(6, true), "LC_06084A_");
    EXPECT_EQ(TemplatePrefix(3, false), "");
    EXPECT_EQ(PageSequence(1, true, true), QStringList({"00", "12"}));
    EXPECT_EQ(PageSequence(2, true, true).size(), 12);
    EXPECT_EQ(PageSequence(6, true, true).last(), "12");
    // The table above has 17 templates beginning with LC_0708_, so a sequence of 20 entries can be
    // longer than the list of templates it draws on.
    EXPECT_EQ(PageSequence(7, false, false).size(), 20);
    EXPECT_TRUE(PageSequence(4, false, false).isEmpty());
    // Every sheet template of a kind is printed by one of its sequences,
    // except the 06084 main page 13.
    for (int kind : {1, 2, 5, 6, 7})
        for (bool mainSheet : {false, true}) {
            // Gathers the templates of both sequences, normal and correction, as one may print
            // what the other leaves out.
            QSet<QString> printed;
            for (bool correction : {false, true})
                for (const QString& suffix : PageSequence(kind, mainSheet, correction))
                    printed.insert(TemplatePrefix(kind, mainSheet) + suffix);
            for (const QString& name : TemplateNames(TemplateStoreOfKind(kind))) {
                // A store can hold templates of several forms. The prefix ends with an underscore,
                // so LC_0608_ takes in neither LC_0608A_00 nor LC_06081_03 nor the rule list
                // LC_0608Sum.
                if (!name.startsWith(TemplatePrefix(kind, mainSheet))) continue;
                // This works both ways: LC_06084A_13 must stay out of the sequences, and putting
                // it in fails here too.
                EXPECT_EQ(printed.contains(name), name != QLatin1String("LC_06084A_13")) << name.toStdString();
            }
        }
    // The code is given in lower case and still found, so the search ignores case.
    const auto hits = FindCodeInTemplates(7, QStringLiteral("LC_0708_"), QStringLiteral("0k0001c0649ca"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].Template, "LC_0708_10_1");
    EXPECT_EQ(hits[0].Column, 2);
    // The same code finds nothing under the main sheet's prefix, nor for kind 3, which reads store
    // 1 while LC_0708_10_1 is in store 3.
    EXPECT_TRUE(FindCodeInTemplates(7, QStringLiteral("LC_0708A_"), QStringLiteral("0K0001C0649CA")).empty());
    EXPECT_TRUE(FindCodeInTemplates(3, QStringLiteral("LC_0708_"), QStringLiteral("0K0001C0649CA")).empty());
}

TEST(SummaryRuleLists, EveryShippedLineIsARule)
{
    const struct
    {
        int kind;
        TRuleDialect dialect;
        // Rules only: of the 45 lines of LC_0708Sum in the table above 42 count, and the rest must
        // be blank.
        int rules;
    } lists[] = {
        {1, TRuleDialect::Form0608, 23},
        {5, TRuleDialect::Form06082, 30},
        // The 06084 list is read by the row components listing alone, in the
        // plain "+" form.
        {6, TRuleDialect::Form06082, 38},
        {7, TRuleDialect::Form0708, 42},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.kind);
        const platform::TStringList* rules = SummaryRuleList(l.kind);
        ASSERT_NE(rules, nullptr);
        int count = 0;
        for (int i = 0; i < rules->Count(); ++i) {
            TSummaryRule rule;
            QString error;
            const TRuleParse r = ParseSummaryRule(rules->Strings(i), l.dialect, rule, &error);
            EXPECT_NE(r, TRuleParse::Malformed) << "line " << i + 1 << ": " << error.toStdString();
            // Skip also stands for a comment in the 0708 dialect; requiring a blank line means a
            // shipped list with a comment fails.
            if (r == TRuleParse::Skip) {
                EXPECT_TRUE(rules->Strings(i).trimmed().isEmpty()) << i + 1;
            }
            if (r == TRuleParse::Rule) ++count;
        }
        EXPECT_EQ(count, l.rules);
    }
    EXPECT_EQ(SummaryRuleList(2), nullptr);
}

TEST(SummaryRuleLists, ParsingTheRuleLanguage)
{
    TSummaryRule r;
    // The 0708 language takes keywords and sheet letters in either case and spaces around the
    // signs. The target keeps its page digits, while conditions and terms have theirs masked,
    // 0K0002B011A becoming 0K####B011A, so that they fit any page instance.
    ASSERT_EQ(ParseSummaryRule(QStringLiteral("  if d.0K0001B011A='01' or D.0K0002B011A = '07' then "
                                              "s.0E0001C0155CA=D.0K0001C0649CA+ S.0E0001C0150CA-S.0D0001C50066A"),
                               TRuleDialect::Form0708, r),
              TRuleParse::Rule);
    EXPECT_EQ(r.Target, "0E0001C0155CA");
    ASSERT_EQ(r.Condition.size(), 2u);
    EXPECT_EQ(r.Condition[1].Pattern, "0K####B011A");
    EXPECT_EQ(r.Condition[1].Value, "07");
    ASSERT_EQ(r.Terms.size(), 3u);
    // D. names a person's field and S. one of the main sheet; a sign belongs to the term that
    // follows it.
    EXPECT_TRUE(r.Terms[0].PersonTerm);
    EXPECT_FALSE(r.Terms[1].PersonTerm);
    EXPECT_FALSE(r.Terms[1].Minus);
    EXPECT_TRUE(r.Terms[2].Minus);
    EXPECT_EQ(r.Terms[2].Pattern, "0D####C50066A");

    // Skip is for lines without a rule; anything begun but not complete is Malformed, here a
    // missing "=", a missing THEN, a space inside a code and an empty right side.
    const struct
    {
        const char* line;
        TRuleDialect dialect;
        TRuleParse result;
    } cases[] = {
        {"", TRuleDialect::Form0708, TRuleParse::Skip},
        {"   ; a comment", TRuleDialect::Form0708, TRuleParse::Skip},
        // Comments belong to the 0708 language only.
        {"; a comment", TRuleDialect::Form0608, TRuleParse::Malformed},
        {"S.0C0001C0031AA", TRuleDialect::Form0608, TRuleParse::Malformed},
        {"IF D.0K0001B011A='01' S.0E0001C0155CA=D.0K0001C0649CA", TRuleDialect::Form0708, TRuleParse::Malformed},
        {"S.0C0001C0031AA=D.0C0001 D0102AA", TRuleDialect::Form0608, TRuleParse::Malformed},
        // A "-" of the 0608 language stays inside the code, which then is none.
        {"S.0C0001C0031AA=D.0C0001D0102AA-D.0C0001D0103AA", TRuleDialect::Form0608, TRuleParse::Malformed},
        {"S.0C0001C0031AA=", TRuleDialect::Form0608, TRuleParse::Malformed},
        {"S.0C0001C0031AA=D.0C0001D0102AA", TRuleDialect::Form0608, TRuleParse::Rule},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseSummaryRule(QString::fromUtf8(c.line), c.dialect, r), c.result) << c.line;
}

TEST(SummaryRuleLists, EveryCodeStandsInATemplateOfItsForm)
{
    // Fields the evaluators write that no printed row shows.
    const QSet<QString> allowed = {};
    const struct
    {
        int kind;
        TRuleDialect dialect;
    } forms[] = {{1, TRuleDialect::Form0608}, {5, TRuleDialect::Form06082}, {6, TRuleDialect::Form06082},
                 {7, TRuleDialect::Form0708}};
    for (const auto& f : forms) {
        // Tells whether a code stands in the person or main sheet templates of the form. The
        // templates carry page digits 0001, so the mask is filled in first: 0K####B011A is looked
        // up as 0K0001B011A.
        auto known = [&](const QString& pattern, bool person) {
            const QString code = QString(pattern).replace(QStringLiteral("####"), QStringLiteral("0001"));
            if (allowed.contains(code)) return true;
            // TemplatePrefix takes the main sheet flag, the opposite of person.
            return !FindCodeInTemplates(f.kind, TemplatePrefix(f.kind, !person), code).empty();
        };
        const platform::TStringList* rules = SummaryRuleList(f.kind);
        ASSERT_NE(rules, nullptr);
        for (int i = 0; i < rules->Count(); ++i) {
            TSummaryRule r;
            // Malformed lines are passed over here; EveryShippedLineIsARule reports them.
            if (ParseSummaryRule(rules->Strings(i), f.dialect, r) != TRuleParse::Rule) continue;
            // A target must be a field of the main sheet, a condition one of a person sheet; a
            // term can be either.
            EXPECT_TRUE(known(r.Target, false)) << f.kind << " target " << r.Target.toStdString();
            for (const TRuleTerm& t : r.Terms)
                EXPECT_TRUE(known(t.Pattern, t.PersonTerm)) << f.kind << " term " << t.Pattern.toStdString();
            for (const TRuleAlternative& a : r.Condition)
                EXPECT_TRUE(known(a.Pattern, true)) << f.kind << " condition " << a.Pattern.toStdString();
        }
    }
}
