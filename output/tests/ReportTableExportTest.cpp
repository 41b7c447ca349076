/*
 * Runs single statements against an export table in memory and compares its columns and records.
 * Every test builds the same fixture: a data table with one record, a report in an export mode and
 * a parsed block of six fields. DRAWHEADER makes the columns, APPENDNEWRECORD or a direct Append
 * opens a record, and only then do DRAWDATA, DRAWTEXT and PAGEEND have something to fill.
 */
#include "library/CommonMessages.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/VirtualTableUnitList.h"
#include "output/TalvexReportUnit.h"

#include <gtest/gtest.h>

#include <memory>

using namespace output;

namespace
{

// A report in output mode 3 over one record, with an export table that has
// the page-end column.
struct Export
{
    library::TVirtualTable data;
    library::TVirtualTable* table = new library::TVirtualTable;
    library::TScriptedMessageSink sink;
    // Catches the messages the report would show, so a test can check that there were none. It
    // holds the sink's address and therefore has to follow it in the struct.
    library::TMessageSinkScope scope{&sink};
    TTalvexReport r;

    explicit Export(int mode = 3)
    {
        data.Fields().AddField("NEV", library::vftString);
        data.Fields().AddField("BER", library::vftCurrency);
        data.Fields().AddField("DB", library::vftInteger);
        data.Fields().AddField("AKTIV", library::vftBoolean);
        data.Append();
        data.FieldByName("NEV")->SetAsString(QStringLiteral("Kovács"));
        // 412000.50 in raw units of a ten-thousandth.
        data.FieldByName("BER")->SetAsCurrency(platform::Currency::fromRaw(4120005000LL));
        data.FieldByName("DB")->SetAsInteger(3);
        data.FieldByName("AKTIV")->SetAsBoolean(false);
        r.Providers().AddVirtualTable("Adat", &data);
        table->Fields().AddField("SYSTEMFIELD$PAGEEND", library::vftBoolean);
        r.ExportTables().Add(table, true);
        r.SetOutputMode(static_cast<unsigned char>(mode));
        // The seventh argument of ADD is visibility and the eighth the options, so DB and SEMMI
        // are both invisible and differ by DB's 256. With option 4 the false value of AKTIV is
        // written as "Nem"; the last test replaces that option and gets "False".
        r.Script().Lines = QString::fromUtf8("EVENT InitReport\n"
                                             "ADDDATABLOCK(Blokk, x)\n"
                                             "Blokk.ADD(1, NEV, 'Név', 30, 0, 1, 1)\n"
                                             "Blokk.ADD(2, BER, 'Bér', 30, 1, 1, 1, 0, 0, '###,##0.00 Ft')\n"
                                             "Blokk.ADD(3, DB, 'Darab', 10, 1, 1, 0, 256)\n"
                                             "Blokk.ADD(4, AKTIV, 'Aktív', 10, 0, 1, 1, 4)\n"
                                             "Blokk.ADD(5, REJTETT, 'Rejtett', 10, 0, 1, 1, 1)\n"
                                             "Blokk.ADD(6, SEMMI, 'Semmi', 10, 0, 1, 0)\n"
                                             "END;\nEVENT TitleBand\nEND;")
                                 .split('\n');
        r.Script().Parse();
        // DRAWDATA reads the provider's current record, so the cursor has to stand on one.
        r.Providers().Items(0)->First();
    }
    void run(const QString& line)
    {
        QString ignored;
        r.ExecuteStatement(line, false, ignored);
    }
    QStringList columns() const
    {
        QStringList names;
        for (int i = 0; i < table->Fields().Count(); ++i)
            names << table->Fields().Items(i)->FieldName();
        return names;
    }
    // The records as "a|b|c", nulls as "-".
    QStringList rows() const
    {
        QStringList out;
        // This moves the table's own cursor and loses the current record, so call rows() after the
        // statements that write.
        for (table->First(); !table->Eof(true); table->Next()) {
            QStringList row;
            for (int i = 0; i < table->Fields().Count(); ++i) {
                library::TCustomVirtualField* f = table->Fields().Items(i);
                row << (f->IsNull() ? QStringLiteral("-") : f->AsString());
            }
            out << row.join('|');
        }
        return out;
    }
};

} // namespace

TEST(ReportTableExport, HeaderColumnsRecordsAndPageEnds)
{
    Export e;
    e.run("DRAWHEADER(Blokk)");
    e.run("DRAWHEADER(Blokk)"); // no second set of columns
    // The invisible DB has bit 8; the hidden REJTETT and invisible SEMMI have none.
    EXPECT_EQ(e.columns(), (QStringList{"SYSTEMFIELD$PAGEEND", "Blokk$NEV", "Blokk$BER", "Blokk$DB", "Blokk$AKTIV"}));
    e.run("DRAWDATA(Adat, Blokk)"); // no record yet: nothing
    e.run("WRITEOUTHEADER");
    e.run("WRITEOUTHEADER"); // only into an empty table
    e.run("APPENDNEWRECORD");
    e.run("DRAWDATA(Adat, Blokk)");
    e.run("APPENDNEWRECORD");
    // With a field named, just that column is filled; the other cells of this record stay null
    // unless DRAWTEXT sets them.
    e.run("DRAWDATA(Adat, Blokk, BER)");
    e.run("DRAWTEXT(Blokk, NEV, 'Összesen')");
    e.run("DRAWTEXT(Blokk, NINCS, 'x')");
    e.run("DRAWTEXT(Blokk, AKTIV, '')");
    // Marks the current record, so the two before it keep a null in the first column.
    e.run("PAGEEND");
    e.run("LINEFEED(DOUBLE)"); // handed to the page interpreter: no page, nothing written
    EXPECT_EQ(e.rows(), (QStringList{"-|Név|Bér|Darab|Aktív", "-|Kovács|412.000,50 Ft|3|Nem",
                                     "1|Összesen|412.000,50 Ft|-|-"}));
    EXPECT_TRUE(e.sink.Shown().isEmpty());
}

TEST(ReportTableExport, OtherExportModesRunNoFunction)
{
    Export e(4);
    e.run("DRAWHEADER(Blokk)");
    EXPECT_EQ(e.columns(), QStringList{"SYSTEMFIELD$PAGEEND"});
    e.r.YPos = 100;
    e.run("LINEFEED");
    e.run("LINEFEED(DOUBLE)");
    EXPECT_EQ(e.r.YPos, 100);
    e.r.Variables().Add("v", "1");
    QString result;
    e.r.ExecuteStatement("VARIABLE(v)", false, result);
    // Functions are not run in mode 4, but the bare condition TRUE further down is still
    // evaluated.
    EXPECT_EQ(result, "");
    e.run("APPENDNEWRECORD"); // mode 3 only
    EXPECT_EQ(e.table->RecordCount(), 0);
    // APPENDNEWRECORD did nothing in this mode, so PAGEEND needs a record made by hand.
    e.table->Append();
    e.run("PAGEEND"); // marks the record in every export mode
    EXPECT_EQ(e.rows(), QStringList{"1"});
    e.r.ExecuteStatement("TRUE", false, result);
    EXPECT_EQ(result, "1");
    EXPECT_TRUE(e.sink.Shown().isEmpty());
}

TEST(ReportTableExport, FormatsAndOptions)
{
    Export e;
    TListaFormatumBlock* block = e.r.ActiveLayout().Blocks.ByName("Blokk");
    block->Fields.FieldPtr(0)->DisplayFormat = "<%s>";
    block->Fields.FieldPtr(2)->DisplayFormat = "%3d db";
    block->Fields.FieldPtr(3)->Options = 2 | 64;
    e.r.OnGetText = [](TTalvexReport& r, const TListaFormatumField&, library::TCustomVirtualField*, QString& t) {
        // Adds the context number to each text that passes here. In the result it stands only
        // behind AKTIV, whose options are 2 | 64, so the other fields do not come through the
        // handler.
        t += QString::number(r.GetTextContext);
    };
    e.run("DRAWHEADER(Blokk)");
    e.run("APPENDNEWRECORD");
    e.run("DRAWDATA(Adat, Blokk)");
    EXPECT_EQ(e.rows(), QStringList{"-|<Kovács>|412.000,50 Ft|  3 db|    False1"});
}
