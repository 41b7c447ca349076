/*
 * Runs a report script band by band and turns the finished page lines into a PDF. Band methods,
 * events and blocks find their script subroutine and pass it to ExecuteSubroutine, which feeds its
 * lines to ExecuteStatement. BeginPage and EndPage frame each page and share YPos, FooterHeight
 * and PageNumber, so BeginPage must have measured the footer before EndPage places it.
 * FillPageNumbers needs the final page count and therefore belongs after the last page and before
 * ExportToPDF. The export reads only m_pages and m_pageInfo, so the layout's page info has to be
 * applied first.
 */
#include "output/TalvexReportUnit.h"

#include "library/Common.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/VirtualTableUnitList.h"
#include "library/GeneralCommon.h"
#include "output/SimplePDFUnit.h"
#include "output/TalvexExportUnit.h"
#include "platform/Exceptions.h"

#include <QDateTime>

namespace output
{

// Tries a percentage first, then a plain number, then the words; empty or unknown text gives 0.
// Only percentages and words depend on base: with base 40, "50%" gives 20, "HALF" gives 20 and
// "25" stays 25.
int ResolveSizeKeyword(const QString& textIn, int base)
{
    const QString text = textIn.trimmed().toUpper();
    if (text.isEmpty()) return 0;
    if (text.endsWith(QLatin1Char('%'))) {
        bool ok = false;
        const int n = text.left(text.size() - 1).trimmed().toInt(&ok);
        // The product is widened to 64 bits before the division, so a large base does not overflow
        // on the way. Fractions are cut off: 33% of 50 gives 16. Only whole percentages parse, so
        // "12.5%" gives 0.
        return ok ? static_cast<int>(static_cast<long long>(base) * n / 100) : 0;
    }
    bool ok = false;
    const int n = text.toInt(&ok);
    // Other negative numbers pass through unchanged, but -1 falls on to the words, matches none
    // and ends as 0.
    if (ok && n != -1) return n;
    if (text == QLatin1String("HALF")) return base / 2;
    if (text == QLatin1String("THIRD")) return base / 3;
    if (text == QLatin1String("QUARTER")) return base / 4;
    if (text == QLatin1String("TWOTHIRD")) return base * 2 / 3;
    if (text == QLatin1String("THREEFOURTH")) return base * 3 / 4;
    if (text == QLatin1String("SEVENEIGHTH")) return base * 7 / 8;
    if (text == QLatin1String("ONEEIGHTH")) return base / 8;
    if (text == QLatin1String("DOUBLE")) return base * 2;
    if (text == QLatin1String("TRIPLE")) return base * 3;
    if (text == QLatin1String("SIMPLE") || text == QLatin1String("SINGLE")) return base;
    if (text.startsWith(QLatin1String("LINECOUNT"))) {
        // The count is read from at most three characters after the nine of the keyword.
        // "LINECOUNT3" with base 40 gives 120; without a readable number the result is 0.
        const QString digits = text.mid(9, 3);
        bool dok = false;
        const int count = digits.toInt(&dok);
        return dok ? count * base : 0;
    }
    return 0;
}

// Cuts at the first comma or closing bracket that lies outside quotes and inner brackets. From
// "F(1,2), 'a,b')" the first call takes "F(1,2)" and leaves "'a,b')"; the second takes "'a,b'"
// with its quotes and leaves args empty.
void TakeNextArgument(QString& args, QString& arg)
{
    bool quoted = false;
    int depth = 0;
    int end = -1;
    for (int i = 0; i < args.size(); ++i) {
        const QChar c = args.at(i);
        if (c == QLatin1Char('\'')) {
            // A doubled quote inside a literal flips the state twice, so the literal stays open
            // after it.
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        // This test must come before the depth is changed: a closing bracket at depth 0 ends the
        // whole call, while one at a greater depth only closes an inner bracket.
        if (depth == 0 && (c == QLatin1Char(',') || c == QLatin1Char(')'))) {
            end = i;
            break;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
    }
    // Without a separator everything left is the last argument, and the emptied args tells the
    // caller that none follow.
    if (end < 0) {
        arg = args.trimmed();
        args.clear();
        return;
    }
    arg = args.left(end).trimmed();
    // A separator that is the last character, or that stands directly before a closing bracket,
    // leaves no further argument.
    if (end + 1 < args.size() && args.at(end + 1) != QLatin1Char(')')) {
        QString rest = args.mid(end + 1);
        int i = 0;
        while (i < rest.size() && rest.at(i) == QLatin1Char(' '))
            ++i;
        args = rest.mid(i).left(255);
    } else {
        args.clear();
    }
}

// Members are built in declaration order, so the script receives this report before the providers
// and export tables exist; its constructor must not reach for them.
TTalvexReport::TTalvexReport(QObject* owner)
    : QObject(owner), m_tables(std::make_unique<library::TVirtualTables>()),
      m_script(std::make_unique<TTalvexReportScript>(*this)),
      m_providers(std::make_unique<library::TTalvexDataProviders>()),
      m_exportTables(std::make_unique<library::TVirtualTables>())
{
}

TTalvexReport::~TTalvexReport()
{
    // Providers read the tables: they go first.
    m_providers->Clear();
}

// With all false, the script, languages, layouts, summations and flags survive for another run,
// while the data, variables and pages go. PageNumber, YPos and FooterHeight are left as they are.
void TTalvexReport::Clear(bool all)
{
    GetTextContext = 0;
    if (all) {
        m_script->Clear();
        m_languages.Clear();
        m_activeLayout.Clear();
        m_definedLayout.Clear();
        m_summations.Clear();
        m_flags.Clear();
    }
    m_providers->Clear();
    m_tables->Clear(true);
    m_parameters.Clear();
    m_variables.Clear();
    m_pages.Clear();
    // The pointer refers to a page inside m_pages and would dangle once the list is emptied.
    m_currentPage = nullptr;
    PreviousValues.clear();
    if (m_languages.Count() > 0) {
        m_languages.SelectBaseLanguage(QStringLiteral("Magyar"));
        // If no base language was selected by name, the first one serves as base; the current
        // language then follows the base.
        if (m_languages.BaseIndex() == -1) m_languages.SetBaseIndex(0);
        m_languages.SetCurrentIndex(m_languages.BaseIndex());
    }
    AutoLineFeed = true;
    PassThrough = false;
    PageNesting = 0;
}

void TTalvexReport::ApplyLayoutPageInfo()
{
    m_pageInfo.Assign(m_activeLayout.PageInfo);
}

void TTalvexReport::StoreActiveLayoutPageInfo()
{
    m_activeLayout.PageInfo.Assign(m_pageInfo);
}

void TTalvexReport::StoreDefinedLayoutPageInfo()
{
    m_definedLayout.PageInfo.Assign(m_pageInfo);
}

// Rebuilds the active layout from the defined one. A block is added even when all its fields are
// filtered out, so lookups by block still find it. Page info is not carried over here.
void TTalvexReport::BuildActiveLayout(bool onlyVisible)
{
    m_activeLayout.Clear();
    TListaFormatumFields& own = m_definedLayout.DefaultFields();
    for (int i = 0; i < own.Count(); ++i)
        if (onlyVisible == false || own.FieldPtr(i)->Visible) m_activeLayout.DefaultFields().AddField(*own.FieldPtr(i));
    m_activeLayout.Blocks.Clear();
    for (int b = 0; b < m_definedLayout.Blocks.Count(); ++b) {
        TListaFormatumBlock* source = m_definedLayout.Blocks.Items(b);
        TListaFormatumBlock* target = m_activeLayout.Blocks.Add(source->Name, source->Caption);
        for (int i = 0; i < source->Fields.Count(); ++i)
            if (onlyVisible == false || source->Fields.FieldPtr(i)->Visible)
                target->Fields.AddField(*source->Fields.FieldPtr(i));
    }
}

// Old bindings are dropped first so that a repeated call starts afresh. A source name is looked up
// among both providers and summations; if it is in neither, the summation stays unbound.
int TTalvexReport::BindSummations()
{
    for (int i = 0; i < m_summations.Count(); ++i) {
        TTalvexReportDataSummation* sum = m_summations.Items(i);
        sum->UnbindFields();
        if (library::TCustomTalvexDataProvider* provider = m_providers->ByName(sum->SourceName))
            sum->BindToProvider(provider);
        if (TTalvexReportDataSummation* source = m_summations.ByName(sum->SourceName)) sum->BindToSummation(source);
    }
    return 0;
}

// This and the next two hooks are extension points for derived classes; here they yield an empty
// result.
void TTalvexReport::AssignHook(const QString&, const QString&, QString& result)
{
    result.clear();
}

void TTalvexReport::ObjectMethodHook(const QString&, const QString&, QString& result)
{
    result.clear();
}

void TTalvexReport::KeywordHook(const QString&, const QString&, QString& result)
{
    result.clear();
}

// The result is the last non-empty one among the statements, so a later statement without a result
// does not erase an earlier one. A null subroutine gives an empty result.
void TTalvexReport::ExecuteSubroutine(TCustomTalvexReportScriptSubroutine* subroutine, QString& result)
{
    result.clear();
    if (!subroutine) return;
    // A block or band run from a statement hands the caller's subroutine and
    // line back when it ends (outside any subroutine: none and -1).
    TCustomTalvexReportScriptSubroutine* const callerSubroutine = CurrentSubroutine;
    const int callerLine = CurrentLineIndex;
    auto restore = [&] {
        CurrentSubroutine = callerSubroutine;
        CurrentLineIndex = callerSubroutine ? callerLine : -1;
    };
    CurrentSubroutine = subroutine;
    try {
        // A counter of its own: OnParseString may change CurrentLineIndex
        // without moving the loop.
        for (int i = 0; i < subroutine->Lines.size(); ++i) {
            CurrentLineIndex = i;
            const QString line = subroutine->Lines.at(i);
            QString r;
            ExecuteStatement(line, false, r);
            if (!r.isEmpty()) result = r;
            // The flag is not reset here, so the loops of enclosing subroutines stop as well once
            // their current statement returns. It is tested after the statement, so a subroutine's
            // first line runs even if the flag was already set.
            if (StopRequested) break;
        }
    } catch (...) {
        // An error in a statement must also hand the caller's position back before it travels on.
        restore();
        throw;
    }
    restore();
}

// These lines belong to no subroutine: the current subroutine and line index are not set, results
// are dropped, and StopRequested does not end the loop.
void TTalvexReport::ExecuteLines(const QStringList& lines)
{
    for (const QString& line : lines) {
        QString ignored;
        ExecuteStatement(line.trimmed(), false, ignored);
    }
}

// An event the script does not define is silently skipped.
void TTalvexReport::RunEvent(const QString& name)
{
    if (TTalvexReportScriptEvent* event = m_script->FindEvent(name.left(255))) {
        QString ignored;
        ExecuteSubroutine(event, ignored);
    }
}

// For an unknown block the result is empty and neither block event fires.
void TTalvexReport::RunBlock(const QString& name, QString& result)
{
    result.clear();
    TTalvexReportScriptBlock* block = m_script->FindBlock(name);
    if (!block) return;
    if (OnBeforeBlock) OnBeforeBlock(*block);
    ExecuteSubroutine(block, result);
    if (OnAfterBlock) OnAfterBlock(*block);
}

// Both notifications fire even when the script has no such event; the result is then emptied.
// CurrentBand keeps the band's number after the call.
void TTalvexReport::runBand(unsigned char band, const char* eventName, const TNotifyEvent& before,
                            const TNotifyEvent& after, QString& result)
{
    CurrentBand = band;
    if (before) before(*this);
    if (TTalvexReportScriptEvent* event = m_script->FindEvent(QLatin1String(eventName)))
        ExecuteSubroutine(event, result);
    else
        result.clear();
    if (after) after(*this);
}

void TTalvexReport::TitleBand(QString& result)
{
    runBand(1, "TitleBand", OnBeforeTitle, OnAfterTitle, result);
}

void TTalvexReport::HeaderBand(QString& result)
{
    runBand(2, "HeaderBand", OnBeforeHeader, OnAfterHeader, result);
}

// Does not go through runBand because its notifications also take ListEnd by reference and may
// change it.
void TTalvexReport::DetailBand(QString& result)
{
    CurrentBand = 3;
    if (OnBeforeDetail) OnBeforeDetail(*this, ListEnd);
    if (TTalvexReportScriptEvent* event = m_script->FindEvent(QStringLiteral("DetailBand")))
        ExecuteSubroutine(event, result);
    else
        result.clear();
    if (OnAfterDetail) OnAfterDetail(*this, ListEnd);
}

void TTalvexReport::FooterBand(QString& result)
{
    runBand(5, "FooterBand", OnBeforeFooter, OnAfterFooter, result);
}

void TTalvexReport::SummaryBand(QString& result)
{
    runBand(4, "SummaryBand", OnBeforeSummary, OnAfterSummary, result);
}

// The "before" handlers still see the old page as current; the "after" handlers see the new one
// with YPos already reset, so what they write lands at its top.
void TTalvexReport::StartNewPage()
{
    PageBreakPending = false;
    if (OnBeforeNewPage) OnBeforeNewPage(*this);
    RunEvent(QStringLiteral("BeforeNewPage"));
    m_currentPage = m_pages.Pages(m_pages.NewPage());
    ResetYPos();
    RunEvent(QStringLiteral("AfterNewPage"));
    if (OnAfterNewPage) OnAfterNewPage(*this);
}

void TTalvexReport::ResetYPos()
{
    // StartYPos is in millimetres and YPos in tenths, so "7" gives 70. The base is 0, so
    // percentages and size words resolve to 0 and only a plain number has effect.
    YPos = ResolveSizeKeyword(StartYPos, 0) * 10;
}

// Runs the footer as a trial, then removes its lines and restores YPos. The height is the distance
// YPos moved, plus one LineHeight if lines were added: a move of 80 with LineHeight 40 gives 120.
// Script statements and notifications really run, so their other effects remain, and CurrentBand
// is left on the footer.
int TTalvexReport::MeasureFooter()
{
    const int lineCount = m_currentPage ? m_currentPage->Count() : 0;
    const int y = YPos;
    QString ignored;
    FooterBand(ignored);
    const int added = m_currentPage ? m_currentPage->Count() - lineCount : 0;
    const int height = YPos - y + (added > 0 ? LineHeight : 0);
    YPos = y;
    while (m_currentPage && m_currentPage->Count() > lineCount)
        m_currentPage->Delete(m_currentPage->Count() - 1);
    return height;
}

// Bit 4 of BandOptions turns on the header and bit 32 the footer; the default 62 contains both. Up
// to page number 1 no page is started here.
void TTalvexReport::BeginPage()
{
    TNestingGuard nesting(PageNesting);
    if (PageNumber > 1) StartNewPage();
    QString ignored;
    if (BandOptions & 4) HeaderBand(ignored);
    // The guard has already counted this call, so an ordinary call has PageNesting 1 and a nested
    // one 2 or more. The footer is measured on page 1 and reused afterwards; nested calls measure
    // it again.
    if ((BandOptions & 32) && (PageNesting > 1 || PageNumber == 1)) FooterHeight = MeasureFooter();
}

// Moves YPos so that the footer ends at the bottom of the usable height. With page height 297, top
// margin 7 and FooterHeight 120, YPos becomes 290 * 10 - 120 = 2780; output mode 1 also subtracts
// the bottom margin.
void TTalvexReport::EndPage()
{
    int height = static_cast<int>(m_pageInfo.Height()) - ReportMargins.Top;
    if (m_outputMode == 1) height -= m_pageInfo.Margins().Bottom;
    YPos = height * 10 - FooterHeight;
    QString ignored;
    if (BandOptions & 32) FooterBand(ignored);
    // Counted up only after the footer, which still has to see its own page's number.
    ++PageNumber;
}

// "FIELD:" is found in any letter case, and the name runs to the end of the format. With a
// provider whose field UNIT displays "kg", "0.00 FIELD:UNIT" becomes "0.00 kg" when the unit is
// appended. A given unitText takes precedence over the field's text.
void TTalvexReport::PrepareFormat(library::TCustomTalvexDataProvider* provider, const QString& format,
                                  QString& result, bool appendUnit, const QString& unitText)
{
    result = format;
    const int d = result.indexOf(QLatin1String("#DEFAULTFORMAT#"));
    if (d >= 0) result.replace(d, 15, CurrencyFormat);
    const int p = result.toUpper().indexOf(QLatin1String("FIELD:"));
    // Without a "FIELD:" part no unit is appended, even if unitText is given.
    if (p < 0) return;
    result.remove(p, 6);
    QString unit;
    // Without a provider only the "FIELD:" prefix is removed, and the name stays in the result.
    if (provider) {
        const QString fieldName = result.mid(p).left(255).trimmed();
        result.truncate(p);
        if (library::TCustomVirtualField* field = provider->FieldByName(fieldName)) unit = field->DisplayText();
    }
    if (appendUnit) result += unitText.isEmpty() ? unit : unitText;
}

// With "%d/%d. lap", page 2 of 5 gets "2/5. lap". A format with a single "%d" shows just the page
// number.
void TTalvexReport::FillPageNumbers(const QString& format)
{
    const int count = m_pages.Count();
    for (int i = 0; i < count; ++i) {
        // The page number format takes two integers: page and page count.
        QString text = format;
        int p = text.indexOf(QLatin1String("%d"));
        if (p >= 0) {
            text.replace(p, 2, QString::number(i + 1));
            p = text.indexOf(QLatin1String("%d"), p + QString::number(i + 1).size());
            if (p >= 0) text.replace(p, 2, QString::number(count));
        }
        platform::TStringList& page = *m_pages.Pages(i);
        for (int l = 0; l < page.Count(); ++l) {
            QString line = page.Strings(l);
            if (!line.contains(QLatin1String("##"))) continue;
            // Replaced first, so that page number or count marks inside the format itself are
            // filled in by the next two lines.
            line.replace(QLatin1String("##PAGENUMBERTEXT##"), text);
            line.replace(QLatin1String("##PAGENO##"), QString::number(i + 1));
            line.replace(QLatin1String("##PAGECOUNT##"), QString::number(count));
            page.SetStrings(l, line);
        }
    }
}

// Page lines have the form "command=arguments" and are drawn in order. The font state lives across
// lines and pages, so a font command must precede the text it applies to.
int TTalvexReport::ExportToPDF()
{
    try {
        if (m_outputFile.isEmpty())
            throw platform::Exception(QStringLiteral("Nincs megadva a PDF fájl neve."));
        TSimplePDFClass pdf;
        pdf.CreationDate = QDateTime::currentDateTime();
        pdf.Keywords.clear();
        pdf.SetPageSize(m_pageInfo.Width(), m_pageInfo.Height());
        pdf.BeginDoc();
        // "ARIAL NARROW" is not one of the names this output knows.
        TPDFFontState font(false);
        auto alignOf = [](const QString& a) { return library::AlignmentFromText(a); };
        // x is the right end for alignment 1, the centre for 2 and the left end otherwise: with x
        // 100 and width 40 the line starts at 60, 80 or 100.
        auto underlineUnder = [&](double x, double y, int align, double w, double lineWidth) {
            const double left = align == 1 ? x - w : align == 2 ? x - w / 2 : x;
            const double base = y + pdf.Ascent() + 1.5;
            pdf.SetLineWidth(lineWidth);
            pdf.Line(true, left, base, left + w, base);
        };
        for (int p = 0; p < m_pages.Count(); ++p) {
            if (p > 0) pdf.NewPage();
            const platform::TStringList& page = *m_pages.Pages(p);
            for (int i = 0; i < page.Count(); ++i) {
                const QString line = page.Strings(i);
                const int eq = line.indexOf(QLatin1Char('='));
                // Lines without "=" are skipped. Only the first "=" separates, so the arguments
                // may contain more of them.
                if (eq < 0) continue;
                const QString cmd = line.left(eq).trimmed().toLower();
                const QString args = line.mid(eq + 1);
                if (cmd == QLatin1String("text")) {
                    const QStringList f = SplitPageFields(args, 4);
                    const QString text = f[3].trimmed();
                    const int align = alignOf(f[2]);
                    const double x = TenthMMToPoint(PageFieldInt(f[0])),
                                 y = TenthMMToPoint(PageFieldInt(f[1]));
                    pdf.TextOut(text, align, true, x, y);
                    if (font.Underline) underlineUnder(x, y, align, pdf.TextWidth(text), 1);
                } else if (cmd == QLatin1String("mtext")) {
                    const QStringList f = SplitPageFields(args, 5);
                    const QString text = f[4].trimmed();
                    // The third field is the available width; text that does not fit is cut off,
                    // not wrapped, and the underline follows the shortened text.
                    const int n = pdf.FitCharCount(text, TenthMMToPoint(PageFieldInt(f[2])));
                    const QString written = text.left(n);
                    const int align = alignOf(f[3]);
                    const double x = TenthMMToPoint(PageFieldInt(f[0])),
                                 y = TenthMMToPoint(PageFieldInt(f[1]));
                    pdf.TextOut(written, align, true, x, y);
                    if (font.Underline) underlineUnder(x, y, align, pdf.TextWidth(written), 0.9);
                } else if (cmd == QLatin1String("line")) {
                    const QStringList f = SplitPageFields(args, 5);
                    // The end points are in tenths of a millimetre and get converted; the line
                    // width is passed on as it stands.
                    pdf.SetLineWidth(PageFieldInt(f[4], 1));
                    pdf.Line(true, TenthMMToPoint(PageFieldInt(f[0])), TenthMMToPoint(PageFieldInt(f[1])),
                             TenthMMToPoint(PageFieldInt(f[2])), TenthMMToPoint(PageFieldInt(f[3])));
                } else {
                    font.Apply(cmd, args, pdf);
                }
            }
        }
        pdf.EndDoc();
        pdf.SaveToFile(m_outputFile);
        return 0;
    } catch (...) {
        // Errors of any type end here, including the missing file name thrown above, so callers
        // have to check the return value.
        library::SaveLastErrorEx(std::current_exception());
        return -1;
    }
}

} // namespace output
