#pragma once

#include "output/ListaFormatumUnit.h"
#include "output/TalvexExportUnit.h"
#include "output/TalvexLanguageUnit.h"
#include "output/TalvexReportData.h"
#include "output/TalvexReportScript.h"
#include "output/UsefulTypesUnit.h"
#include "platform/Currency.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace library
{
class TCustomTalvexDataProvider;
class TCustomVirtualField;
class TTalvexDataProviders;
class TVirtualTable;
class TVirtualTables;
} // namespace library

// The report component. It runs a report script over named data providers
// and a list layout, writing page-description lines into its page list (or
// rows into an export table, or cells into a worksheet). The tax-return
// program uses it only as a page container: it clears it, fills Pages with
// page-description lines, applies the layout's page info and writes the
// pages as PDF with ExportToPDF.
namespace output
{

class TSimpleExcelApplication;

class TTalvexReportPages : public TTalvexStringPageList
{
};

// Size keywords of report settings ("50%", "HALF", "LINECOUNT3" ...) against Base.
int ResolveSizeKeyword(const QString& text, int base);
// Takes the next argument of a call's argument text; quotes and brackets nest.
void TakeNextArgument(QString& args, QString& arg);

// Counts a nesting level for its lifetime.
struct TNestingGuard
{
    explicit TNestingGuard(int& counter) : m_counter(counter) { ++m_counter; }
    ~TNestingGuard() { --m_counter; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;
    int& m_counter;
};

// A value put into a column's format pattern.
struct TPatternValue
{
    enum TKind
    {
        KindText,
        KindInteger,
        KindFloat,
    };
    TKind Kind = KindText;
    QString Text;
    qint64 Integer = 0;
    double Float = 0;
};

// The pattern ("%s", "%5d", "%.2f", "%n" ...) with the value put in; the
// display text when the pattern does not fit the value.
QString FormatReportPattern(const QString& pattern, const TPatternValue& value, const QString& displayText);
// The text without control characters, fit for one page-description line.
QString CleanPageText(const QString& text);

class TTalvexReport : public QObject
{
public:
    // Statements nest (blocks, bands, RESULT=, conditions, arguments,
    // external lines) at most this deep; deeper raises.
    static constexpr int MaxStatementDepth = 256;
    // REPEATBLOCK gives up (raising) after this many runs without "1".
    static constexpr int MaxRepeatBlockRuns = 1000000;

    explicit TTalvexReport(QObject* owner = nullptr);
    ~TTalvexReport() override;

    QString OutputFile() const { return m_outputFile; }
    void SetOutputFile(const QString& fileName) { m_outputFile = fileName; }
    bool DeveloperReport() const { return m_developerReport; }
    void SetDeveloperReport(bool value) { m_developerReport = value; }
    unsigned char OutputMode() const { return m_outputMode; }
    void SetOutputMode(unsigned char mode) { m_outputMode = mode; }

    // Events; an empty function is an unassigned event.
    using TNotifyEvent = std::function<void(TTalvexReport&)>;
    using TDetailEvent = std::function<void(TTalvexReport&, bool& listEnd)>;
    using TBlockEvent = std::function<void(TTalvexReportScriptBlock&)>;
    std::function<void(TTalvexReport&, const QString& procedureName, QStringList& lines)> OnExecuteExternalProcedure;
    std::function<QString(TTalvexReport&, const QString& functionName)> OnExecuteExternalFunction;
    TNotifyEvent OnBeforeGenerate;
    TNotifyEvent OnBeforeNewPage, OnAfterNewPage;
    TNotifyEvent OnBeforeTitle, OnAfterTitle, OnBeforeHeader, OnAfterHeader;
    TDetailEvent OnBeforeDetail, OnAfterDetail;
    TNotifyEvent OnBeforeFooter, OnAfterFooter, OnBeforeSummary, OnAfterSummary;
    TBlockEvent OnBeforeBlock, OnAfterBlock;
    std::function<void(TTalvexReport&, const QString& groupName, int groupIndex, bool& groupAccepted)> OnBeforeGroup,
        OnAfterGroup;
    std::function<void(TTalvexReport&, const TListaFormatumField& field, library::TCustomVirtualField* virtualField,
                       QString& text)>
        OnGetText;
    std::function<void(TTalvexReport&, TCustomTalvexReportScriptSubroutine* subroutine, int& lineIndex)> OnParseString;
    std::function<void(TTalvexReport&, const TListaFormatumField& field, library::TCustomVirtualField* virtualField,
                       QString& linkInfo)>
        OnGenerateLink;

    // Owned collaborators.
    library::TVirtualTables& Tables() { return *m_tables; }
    TListaFormatum& DefinedLayout() { return m_definedLayout; }
    TListaFormatum& ActiveLayout() { return m_activeLayout; }
    TTalvexReportScript& Script() { return *m_script; }
    TTalvexLanguages& Languages() { return m_languages; }
    library::TTalvexDataProviders& Providers() { return *m_providers; }
    TTalvexReportDataSummations& Summations() { return m_summations; }
    TTalvexReportPages& Pages() { return m_pages; }
    TTalvexReportFlags& Flags() { return m_flags; }
    TTalvexReportVariables& Variables() { return m_variables; }
    TTalvexReportParameterek& Parameters() { return m_parameters; }
    TTalvexPageInfo& PageInfo() { return m_pageInfo; }
    library::TVirtualTables& ExportTables() { return *m_exportTables; }
    TListaFormatumFields& ExcelHeaderFields() { return m_excelHeaderFields; }
    // The page being written; null before the first page.
    platform::TStringList* CurrentPage() const { return m_currentPage; }

    void Clear(bool all);
    void ApplyLayoutPageInfo();
    void StoreActiveLayoutPageInfo();
    void StoreDefinedLayoutPageInfo();
    void BuildActiveLayout(bool onlyVisible);
    void RunEvent(const QString& name);
    void RunBlock(const QString& name, QString& result);
    void ExecuteLines(const QStringList& lines);
    void BeginPage();
    void EndPage();
    int MeasureFooter();
    // Result := Format with "#DEFAULTFORMAT#" and a "FIELD:name" unit filled in.
    void PrepareFormat(library::TCustomTalvexDataProvider* provider, const QString& format, QString& result,
                       bool appendUnit, const QString& unitText);
    // Writes Pages into OutputFile: 0 when written, -1 with the reason in the
    // last-error record. The file is written beside its target and renamed
    // into place.
    int ExportToPDF();

    // Virtual operations, in their declared order.
    virtual int BindSummations();
    virtual void AssignHook(const QString& name, const QString& value, QString& result);
    virtual void ObjectMethodHook(const QString& objectName, const QString& method, QString& result);
    virtual void KeywordHook(const QString& keyword, const QString& rest, QString& result);
    virtual void ExecuteSubroutine(TCustomTalvexReportScriptSubroutine* subroutine, QString& result);
    virtual void ExecuteStatement(const QString& line, bool asCondition, QString& result);
    virtual void GraphicFunction(const QString& name, const QString& args, QString& result);
    virtual void TableExportFunction(const QString& name, const QString& args, QString& result);
    virtual void ExcelFunction(const QString& name, const QString& args, QString& result);
    virtual void Mode9Function(const QString& name, const QString& args, QString& result);
    virtual void GraphicKeyword(const QString& name, QString& result);
    virtual void TableExportKeyword(const QString& name, QString& result);
    virtual void ExcelKeyword(const QString& name, QString& result);
    virtual void Mode9Keyword(const QString& name, QString& result);
    virtual void TitleBand(QString& result);
    virtual void HeaderBand(QString& result);
    virtual void DetailBand(QString& result);
    virtual void FooterBand(QString& result);
    virtual void SummaryBand(QString& result);
    virtual void StartNewPage();
    virtual void ResetYPos();
    // Every "##PAGENUMBERTEXT##", "##PAGENO##" and "##PAGECOUNT##" of the pages filled in.
    virtual void FillPageNumbers(const QString& format);

    // How deep statements are nested right now (0 outside any statement).
    int StatementDepth() const { return m_statementDepth; }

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
    TCustomTalvexReportScriptSubroutine* CurrentSubroutine = nullptr;
    int CurrentLineIndex = -1;
    bool StopRequested = false;
    bool ListEnd = false;
    bool StrictNames = false;
    bool TextModeMarginFix = false;
    double TextWidthFactor = 1.0;
    unsigned char GetTextContext = 0;
    platform::Currency CurrentSumValue;
    QString CurrentSumText;
    // Last drawn display texts, by block and field (upper case).
    QHash<QString, QHash<QString, QString>> PreviousValues;
    QString CurrentFontName;
    int CurrentFontSize = 0;
    unsigned char CurrentFontStyle = 0;
    int HeaderFieldCount = 0;
    // The host's workbook application for output mode 6; not owned.
    TSimpleExcelApplication* ExcelApplication = nullptr;

protected:
    // The statement interpreters shared by every output mode: VARIABLE,
    // TRANSLATE, ADDFLAG, UPDATESUM, SETPREVIOUSDATA. False when Name is not one.
    bool computingFunction(const QString& name, const QString& args, QString& result);
    // TRUE, FALSE and the pass-through switches. False when not one.
    bool sharedKeyword(const QString& name, QString& result);
    // A flag's state, "1" or "0". False when no flag has that name.
    bool flagKeyword(const QString& name, QString& result);
    // An argument that is a text: a quoted literal, else a statement's result.
    QString textArgument(const QString& arg);
    // The page commands of the graphic modes. False when Name is not one.
    bool graphicFunction(const QString& name, const QString& args, QString& result);
    bool graphicKeyword(const QString& name, QString& result);
    void executeIn(const QString& line);
    // Adds a line to the current page (none before the first page).
    void addLine(const QString& line);
    // The information box for a name no interpreter knows.
    void unknownName(const QString& text);

private:
    void runBand(unsigned char band, const char* eventName, const TNotifyEvent& before, const TNotifyEvent& after,
                 QString& result);
    void objectMethod(const QString& name, const QString& method, QString& result);
    void keyword(const QString& name, const QString& rest, QString& result);
    void conditional(const QString& keyword, const QString& rest);
    bool systemValue(const QString& name, QString& result);

    // Page commands.
    void strictMissing(const char* what, const QString& name);
    TListaFormatumBlock* findBlock(const QString& name);
    library::TCustomTalvexDataProvider* findProvider(const QString& name);
    TTalvexReportDataSummation* findSummation(const QString& name);
    bool takesPart(const TListaFormatumField& field) const;
    // Lays the block's columns out line by line (rows 1 to 9): Draw gets each
    // taking-part field with its x (mm) and alignment; LineDone follows each
    // line that had any.
    void walkColumns(TListaFormatumBlock& block, bool dataAlignment,
                     const std::function<bool(TListaFormatumField&)>& partOf,
                     const std::function<void(TListaFormatumField&, int x, int alignment)>& draw,
                     const std::function<void()>& lineDone);
    void settleRemainder();
    void lineFeed(const QString& size);
    void textLeft(const QString& text, const QString& offset);
    void textInfo(const QString& label, const QString& value, const QString& labelOffset, const QString& valueOffset,
                  const QString& labelAlignment, const QString& valueAlignment, const QString& valueWidth);
    bool pageEndDue(const QString& size) const;
    void breakPage();
    void drawSzuroAdatok(const QString& feedSize, const QString& lastFeed, bool keyword);
    QString dataText(library::TCustomTalvexDataProvider* provider, library::TCustomVirtualField* field,
                     const TListaFormatumField& column, bool& draw);
    QString yesNo(library::TCustomVirtualField* field, const QString& text) const;
    void drawData(const QString& provider, const QString& block, const QString& start, const QString& valueField);
    void drawHeader(const QString& block, const QString& start, const QString& memoLines, const QString& noCaptions);
    void drawText(const QString& block, const QString& field, const QString& text, const QString& alignment);
    static int sumRow(const TTalvexReportDataSummation& sum);
    QString sumText(const TListaFormatumField& column, TTalvexReportDataSummationField* field,
                    platform::Currency amount, const QString& unit);
    platform::Currency sumAmount(TTalvexReportDataSummation& sum, const QString& field, int row, QString* unit);
    void drawSum(const QString& sum, const QString& block, const QString& start);
    void drawBalances(const QStringList& args, bool withPos);

    // Excel output.
    TSimpleExcelApplication& excel() const;
    int excelHeaderIndex(const QString& fieldName) const;
    void applyExcelFont(const QString& rangeText, int color);
    void writeExcelSumCell(int column, const QString& preparedFormat, platform::Currency amount);
    void excelDrawData(const QString& provider, const QString& block, const QString& start, const QString& valueField);
    void excelDrawText(const QString& block, const QString& field, const QString& text);
    void excelDrawSum(const QString& sum, const QString& block, const QString& field);
    void excelDrawBalances(const QStringList& args, bool withPos);

    // Table export.
    // A value of an integer, text, Boolean, float or date field put into a column's pattern.
    static QString patternText(library::TCustomVirtualField* field, const QString& pattern);
    library::TVirtualTable* exportTable() const;
    QString exportText(library::TCustomTalvexDataProvider* provider, library::TCustomVirtualField* field,
                       const TListaFormatumField& column);

    // A statement cut at its first separator, and a condition's parts: both
    // depend on the text alone, so each text is cut once and looked up after.
    struct TStatementParts
    {
        int Separator = -1;
        QString Name;   // upper case, trimmed
        QString Rest;   // after the separator, left-trimmed
        QString Method; // Rest in upper case, for object methods
        bool Blank = false;
    };
    struct TConditionParts
    {
        bool HasThen = false;
        bool HasElse = false;
        QString Condition, ThenPart, ElsePart;
    };
    const TStatementParts& statementParts(const QString& line);
    const TConditionParts& conditionParts(const QString& rest);
    QHash<QString, TStatementParts> m_statementParts;
    QHash<QString, TConditionParts> m_conditionParts;

    QString m_outputFile;
    bool m_developerReport = false;
    unsigned char m_outputMode = 0;
    std::unique_ptr<library::TVirtualTables> m_tables;
    TListaFormatum m_definedLayout;
    TListaFormatum m_activeLayout;
    std::unique_ptr<TTalvexReportScript> m_script;
    TTalvexLanguages m_languages;
    std::unique_ptr<library::TTalvexDataProviders> m_providers;
    TTalvexReportDataSummations m_summations;
    TTalvexReportPages m_pages;
    TTalvexReportFlags m_flags;
    TTalvexReportVariables m_variables;
    TTalvexReportParameterek m_parameters;
    TTalvexPageInfo m_pageInfo;
    std::unique_ptr<library::TVirtualTables> m_exportTables;
    TListaFormatumFields m_excelHeaderFields;
    platform::TStringList* m_currentPage = nullptr;
    int m_statementDepth = 0;
};

} // namespace output
