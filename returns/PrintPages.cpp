// Print pages of a return's documents: each page instance of a sheet rendered
// through its template, field codes replaced by the document's values.

#include "returns/FieldSheet.h"
#include "returns/Form_A0708.h"
#include "returns/LocalTypes.h"
#include "returns/ReturnProgress.h"
#include "returns/SheetTemplates.h"

#include <QHash>

#include <deque>
#include <unordered_map>

namespace returns
{

namespace
{

// Instances of a page are numbered with four digits.
constexpr int MaxPageInstances = 9999;

class TPageRenderer
{
public:
    TPageRenderer(const TStringList& sheet, TReturnKind kind, bool printEmptyRows, bool correction)
        : m_kind(kind), m_printEmptyRows(printEmptyRows), m_correction(correction)
    {
        // Names and values are views into the sheet's own lines (held here,
        // so they stay put); only a name with lower-case letters gets an
        // upper-cased copy.
        m_lines.reserve(static_cast<size_t>(sheet.Count()));
        m_values.reserve(sheet.Count());
        for (int i = 0; i < sheet.Count(); ++i) {
            m_lines.push_back(sheet.Strings(i));
            const QString& line = m_lines.back();
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0) continue;
            QStringView key = QStringView(line).left(eq);
            if (hasLowerAscii(key)) {
                m_upperNames.push_back(UpperLineName(line));
                key = m_upperNames.back();
            }
            if (!m_values.contains(key)) m_values.insert(key, QStringView(line).mid(eq + 1));
        }
    }

    QString Value(const QString& name) const { return m_values.value(AsciiUpper(name)).toString(); }

    // The number of instances of the person page at position n of its
    // sequence, read from the sheet's page-count field.
    int PageInstanceCount(int n) const
    {
        QChar block = QLatin1Char('C');
        int first = 3, last = 11, add = 14;
        switch (m_kind) {
        case 5: last = 13; add = 17; break;
        case 6: block = QLatin1Char('D'); last = 13; add = 2; break;
        case 7: first = 4; last = 19; add = 16; break;
        default: break;
        }
        if (n < first || n > last) return 1;
        const QString field =
            QStringLiteral("0A0001%1%2A").arg(block).arg(n + add, 3, 10, QLatin1Char('0'));
        if (!m_values.contains(field)) return 1;
        bool ok = false;
        const int count = m_values.value(field).trimmed().toInt(&ok);
        if (!ok || count < 0) return 1;
        return std::min(count, MaxPageInstances);
    }

    // One template line taken apart once: what RenderTemplate and
    // ReplaceFieldCodes need of it for every instance of every document.
    struct TCell
    {
        QString Text; // as written
        QString Code; // upper-cased field code; empty when the cell is no code
    };
    struct TLine
    {
        enum TKind
        {
            Skip,
            Heading,
            SubRow,
            Row,
        } Kind = Skip;
        QString Rest;   // the line without its row number
        QString Prefix; // Rest up to the first cell
        bool HasCells = false;
        std::vector<TCell> Cells;
    };
    using TParsedTemplate = std::vector<TLine>;

    static TParsedTemplate Parse(const TStringList& tmpl)
    {
        TParsedTemplate parsed;
        parsed.reserve(static_cast<size_t>(tmpl.Count()));
        for (int i = 0; i < tmpl.Count(); ++i) {
            const QString line = tmpl.Strings(i);
            TLine l;
            const qsizetype t1 = line.indexOf(QLatin1Char('\t'));
            if (t1 >= 0) {
                l.Rest = line.mid(t1 + 1);
                const TTemplateMarker marker = MarkerOf(l.Rest.left(3));
                const qsizetype t2 = l.Rest.indexOf(QLatin1Char('\t'));
                const qsizetype t3 = t2 < 0 ? -1 : l.Rest.indexOf(QLatin1Char('\t'), t2 + 1);
                l.HasCells = t3 >= 0;
                if (l.HasCells) {
                    l.Prefix = l.Rest.left(t3 + 1);
                    for (const QString& cell : l.Rest.mid(t3 + 1).split(QLatin1Char('\t'))) {
                        const QString code = AsciiUpper(cell.trimmed());
                        l.Cells.push_back({cell, IsFieldCodeShape(code) ? code : QString()});
                    }
                }
                if (IsHeadingMarker(marker))
                    l.Kind = TLine::Heading;
                else if (marker == TTemplateMarker::SubRow)
                    l.Kind = TLine::SubRow;
                else if (l.HasCells)
                    l.Kind = TLine::Row;
            }
            parsed.push_back(std::move(l));
        }
        return parsed;
    }

    // The parsed form of a shipped template, made on first use: templates
    // are read-only data for the whole run.
    static const TParsedTemplate& Parsed(const TStringList& tmpl)
    {
        static std::unordered_map<const TStringList*, TParsedTemplate> cache;
        auto it = cache.find(&tmpl);
        if (it == cache.end()) it = cache.emplace(&tmpl, Parse(tmpl)).first;
        return it->second;
    }

    // Renders one page instance of a template into page; true when it got
    // content (a value, or any row when empty rows are printed).
    bool RenderTemplate(const TParsedTemplate& tmpl, TStringList& page, int instance) const
    {
        bool hasContent = false;
        bool lastRowHadValue = false;
        QString text;
        for (const TLine& l : tmpl) {
            switch (l.Kind) {
            case TLine::Skip:
                break;
            case TLine::Heading:
                page.Add(l.Rest);
                break;
            case TLine::SubRow:
                if (lastRowHadValue || m_printEmptyRows) {
                    if (l.HasCells) {
                        ReplaceFieldCodes(l, instance, text, true);
                        page.Add(text);
                    } else {
                        page.Add(l.Rest);
                    }
                }
                break;
            case TLine::Row: {
                const bool hasValue = ReplaceFieldCodes(l, instance, text, m_printEmptyRows);
                lastRowHadValue = hasValue;
                if (hasValue || m_printEmptyRows) page.Add(text);
                hasContent = hasContent || hasValue || m_printEmptyRows;
                break;
            }
            }
        }
        return hasContent;
    }

private:
    static bool hasLowerAscii(QStringView s)
    {
        for (QChar c : s)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) return true;
        return false;
    }

    static bool isBlank(QStringView s)
    {
        for (QChar c : s)
            if (!c.isSpace()) return false;
        return true;
    }

    // The line's cells replaced by their values, each inside its own tab
    // span, into text (only when there is a value or always is set); true
    // when any value is not blank. A cell that is not a field code stays as
    // its text; a code the sheet lacks prints empty.
    bool ReplaceFieldCodes(const TLine& l, int instance, QString& text, bool always) const
    {
        QStringView values[16];
        std::vector<QStringView> more;
        const size_t n = l.Cells.size();
        if (n > 16) more.resize(n);
        QStringView* v = n > 16 ? more.data() : values;
        bool any = false;
        for (size_t c = 0; c < n; ++c) {
            const TCell& cell = l.Cells[c];
            if (cell.Code.isEmpty()) continue;
            if (m_correction && isBlankedInCorrection(cell.Code)) continue;
            const auto it = m_values.constFind(instance == 0 ? cell.Code : ShiftPageInstance(cell.Code, instance));
            if (it == m_values.constEnd()) continue;
            v[c] = it.value();
            if (!isBlank(v[c])) any = true;
        }
        if (!any && !always) return false;
        text = l.Prefix;
        for (size_t c = 0; c < n; ++c) {
            if (c > 0) text += QLatin1Char('\t');
            const TCell& cell = l.Cells[c];
            if (!cell.Code.isEmpty())
                text += v[c];
            else if (!isBlank(cell.Text))
                text += cell.Text;
        }
        return any;
    }

    bool isBlankedInCorrection(const QString& cell) const
    {
        if (m_kind == 1) return cell.startsWith(QLatin1String("0B0001D"));
        if (m_kind == 5 || m_kind == 6 || m_kind == 7) return cell.startsWith(QLatin1String("0C0001C"));
        return false;
    }

    std::vector<QString> m_lines;
    std::deque<QString> m_upperNames; // never moves its items
    QHash<QStringView, QStringView> m_values;
    TReturnKind m_kind;
    bool m_printEmptyRows;
    bool m_correction;
};

} // namespace

bool RenderTemplatePage(const TStringList& tmpl, const TStringList& sheet, int kind, int instance,
                        bool printEmptyRows, bool correction, TStringList& page)
{
    page.Clear();
    const TPageRenderer renderer(sheet, static_cast<TReturnKind>(kind), printEmptyRows, correction);
    return renderer.RenderTemplate(TPageRenderer::Parse(tmpl), page, instance);
}

void TDokumentum::BuildPrintPages(bool printEmptyRows, bool mainSheet, bool correction)
{
    if (Count() == 0) return;
    // Every kind's print copy is normalised the same way.
    Form_A0708::CleanUpPersonSheet(*m_lists.front());
    m_lists.resize(1);

    const QString prefix = TemplatePrefix(m_kind, mainSheet);
    if (prefix.isEmpty()) return;
    const TPageRenderer renderer(*m_lists.front(), m_kind, printEmptyRows, correction);
    const QStringList sequence = PageSequence(m_kind, mainSheet, correction);
    for (int n = 0; n < sequence.size(); ++n) {
        const TStringList* tmpl = SheetTemplate(m_kind, prefix + sequence.at(n));
        if (!tmpl) continue;
        const int count = mainSheet ? 1 : renderer.PageInstanceCount(n);
        for (int instance = 0; instance < count; ++instance) {
            auto page = std::make_unique<TStringList>();
            if (renderer.RenderTemplate(TPageRenderer::Parsed(*tmpl), *page, instance)) AddOwned(std::move(page));
        }
    }
}

void TDokumentumok::BuildPrintPages(bool printEmptyRows)
{
    const int shown = IsCorrection() ? MarkedCount() : Count();
    TReturnProgressScope progress(QString::number(shown) + QStringLiteral(" személy adatainak gyűjtése..."),
                                  QStringLiteral("Folyamat"), Count());
    m_main->SetKind(m_kind);
    m_main->BuildPrintPages(printEmptyRows, true, IsCorrection());
    for (const auto& person : m_docs) {
        person->SetKind(m_kind);
        if (!IsCorrection() || person->Marked()) person->BuildPrintPages(printEmptyRows, false, false);
        progress.Step();
    }
}

} // namespace returns
