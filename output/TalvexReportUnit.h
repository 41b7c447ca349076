#pragma once

#include "output/ListaFormatumUnit.h"
#include "output/TalvexLanguageUnit.h"
#include "output/UsefulTypesUnit.h"

#include <QObject>
#include <QString>

// The report component. The tax-return program uses it as a page container:
// it clears it, fills Pages with page-description lines, applies the layout's
// page info and writes the pages as PDF with ExportToPDF.
namespace output
{

class TTalvexReportPages : public TTalvexStringPageList
{
};

// Size keywords of report settings ("50%", "HALF", "LINECOUNT3" ...) against Base.
int ResolveSizeKeyword(const QString& text, int base);
// Takes the next argument of a call's argument text; quotes and brackets nest.
void TakeNextArgument(QString& args, QString& arg);

class TTalvexReport : public QObject
{
public:
    explicit TTalvexReport(QObject* owner = nullptr);
    ~TTalvexReport() override;

    QString OutputFile() const { return m_outputFile; }
    void SetOutputFile(const QString& fileName) { m_outputFile = fileName; }
    bool DeveloperReport() const { return m_developerReport; }
    void SetDeveloperReport(bool value) { m_developerReport = value; }
    unsigned char OutputMode() const { return m_outputMode; }
    void SetOutputMode(unsigned char mode) { m_outputMode = mode; }

    TTalvexReportPages& Pages() { return m_pages; }
    TTalvexPageInfo& PageInfo() { return m_pageInfo; }
    TListaFormatum& ActiveLayout() { return m_activeLayout; }
    TListaFormatum& DefinedLayout() { return m_definedLayout; }
    TTalvexLanguages& Languages() { return m_languages; }

    void Clear(bool all);
    void ApplyLayoutPageInfo();
    void StoreActiveLayoutPageInfo();
    void StoreDefinedLayoutPageInfo();
    // Every "##PAGENUMBERTEXT##", "##PAGENO##" and "##PAGECOUNT##" of the pages filled in.
    virtual void FillPageNumbers(const QString& format);
    // Writes Pages into OutputFile: 0 when written, -1 with the reason in the
    // last-error record. The file is written beside its target and renamed
    // into place.
    int ExportToPDF();

    // Settings and state of the engine, with the constructor's values.
    unsigned char CurrentBand = 0;
    bool PassThrough = false;
    bool AutoLineFeed = true;
    QString TextInfoTabWidth = QStringLiteral("20%");
    QString StartYPos = QStringLiteral("7");
    int DefaultLayoutBlockIndex = 0;
    QString DefaultExportFileName = QStringLiteral("Export");
    bool CanChangeOrientation = true;
    bool CanChangeVisibleFields = true;
    QString ReportIdentifier;
    QString ListVersion;
    QString PageNumberFormat = QStringLiteral("%d/%d. lap");
    QString CurrencyFormat = QStringLiteral("###,###,###,##0.00");
    QChar DecimalSeparator = QLatin1Char(',');
    QChar ThousandSeparator = QLatin1Char('.');
    TMargins ReportMargins{4, 7, 4, 10};
    int UsableWidth = 0;
    int UsableHeight = 0;
    int LineHeight = 40;
    int YPos = 0;
    int PendingRemainder = 0;
    int FooterHeight = 0;
    bool PageBreakPending = false;
    int PageNumber = 0;
    int PageNesting = 0;
    unsigned char BandOptions = 62;
    bool StrictNames = false;
    bool TextModeMarginFix = false;
    double TextWidthFactor = 1.0;
    unsigned char GetTextContext = 0;

private:
    QString m_outputFile;
    bool m_developerReport = false;
    unsigned char m_outputMode = 0;
    TListaFormatum m_definedLayout;
    TTalvexLanguages m_languages;
    TListaFormatum m_activeLayout;
    TTalvexReportPages m_pages;
    TTalvexPageInfo m_pageInfo;
};

} // namespace output
