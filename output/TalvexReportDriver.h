#pragma once

#include <QStringList>

// Runs a whole report: the host creates the report, fills its providers,
// parameters and variables, then hands the script to Prepare and calls Run.
namespace output
{

class TTalvexReport;

class TTalvexReportDriver
{
public:
    explicit TTalvexReportDriver(TTalvexReport& report) : m_report(report) {}

    // Parses the script (declarations run against the report) and resolves
    // object names against the providers already added. Returns Valid.
    bool Prepare(const QStringList& lines);
    // Title band, page header and footer, the detail band once per record of
    // the first provider, summary band, last page end, page numbers.
    void Run();

private:
    TTalvexReport& m_report;
};

} // namespace output
