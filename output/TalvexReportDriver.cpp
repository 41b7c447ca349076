/*
 * Loads a script into the report and then plays the report's bands in a fixed order. Prepare has
 * to come before Run, since it stores and parses the script in the same report object that Run
 * works on.
 */
#include "output/TalvexReportDriver.h"

#include "library/TalvexProviderUnit.h"
#include "output/TalvexReportUnit.h"

namespace output
{

bool TTalvexReportDriver::Prepare(const QStringList& lines)
{
    TTalvexReportScript& script = m_report.Script();
    script.Lines = lines;
    script.Parse();
    script.ResolveNames();
    return script.Valid;
}

void TTalvexReportDriver::Run()
{
    TTalvexReport& r = m_report;
    if (r.OnBeforeGenerate) r.OnBeforeGenerate(r);
    r.BindSummations();
    r.ListEnd = false;
    r.StartNewPage();
    r.PageNumber = 1;
    QString ignored;
    r.TitleBand(ignored);
    r.BeginPage();
    if (r.Providers().Count() > 0) {
        library::TCustomTalvexDataProvider* data = r.Providers().Items(0);
        data->First();
        while (!data->Eof() && !r.ListEnd) {
            // The record number is kept so that a band which moved the data itself is not advanced
            // again, which would skip a record.
            const int before = data->RecNo();
            r.DetailBand(ignored);
            // A band that did not move the data does not stop the loop.
            if (data->RecNo() == before && !data->Eof()) data->Next();
        }
    }
    r.SummaryBand(ignored);
    r.EndPage();
    r.FillPageNumbers(r.PageNumberFormat);
}

} // namespace output
