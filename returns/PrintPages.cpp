// Print pages of a return's documents: each page instance of a sheet rendered
// through its template, field codes replaced by the document's values.

#include "returns/FieldSheet.h"
#include "returns/Form_A0708.h"
#include "returns/LocalTypes.h"
#include "returns/ReturnProgress.h"
#include "returns/SheetTemplates.h"

#include <QHash>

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
        m_values.reserve(sheet.Count());
        for (int i = 0; i < sheet.Count(); ++i) {
            const QString line = sheet.Strings(i);
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0) continue;
            const QString key = AsciiUpper(line.left(eq));
            if (!m_values.contains(key)) m_values.insert(key, line.mid(eq + 1));
        }
    }

    QString Value(const QString& name) const { return m_values.value(AsciiUpper(name)); }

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

    // Renders one page instance of a template into page; true when it got
    // content (a value, or any row when empty rows are printed).
    bool RenderTemplate(const TStringList& tmpl, TStringList& page, int instance) const
    {
        bool hasContent = false;
        bool lastRowHadValue = false;
        for (int i = 0; i < tmpl.Count(); ++i) {
            const QString line = tmpl.Strings(i);
            const qsizetype t1 = line.indexOf(QLatin1Char('\t'));
            if (t1 < 0) continue;
            QString rest = line.mid(t1 + 1);
            const TTemplateMarker marker = MarkerOf(rest.left(3));
            const qsizetype t2 = rest.indexOf(QLatin1Char('\t'));
            const qsizetype t3 = t2 < 0 ? -1 : rest.indexOf(QLatin1Char('\t'), t2 + 1);
            const bool hasCells = t3 >= 0;
            const qsizetype start = t3 + 1;
            if (IsHeadingMarker(marker)) {
                page.Add(rest);
            } else if (marker == TTemplateMarker::SubRow) {
                if (lastRowHadValue || m_printEmptyRows) {
                    if (hasCells) ReplaceFieldCodes(rest, start, instance);
                    page.Add(rest);
                }
            } else if (hasCells) {
                const bool hasValue = ReplaceFieldCodes(rest, start, instance);
                lastRowHadValue = hasValue;
                if (hasValue || m_printEmptyRows) page.Add(rest);
                hasContent = hasContent || hasValue || m_printEmptyRows;
            }
        }
        return hasContent;
    }

private:
    // Replaces every cell from start on by its value, each inside its own
    // tab span; true when any value is not blank. A cell that is not a field
    // code stays as its text; a code the sheet lacks prints empty.
    bool ReplaceFieldCodes(QString& text, qsizetype start, int instance) const
    {
        bool any = false;
        QString out = text.left(start);
        const QStringList cells = text.mid(start).split(QLatin1Char('\t'));
        for (int c = 0; c < cells.size(); ++c) {
            if (c > 0) out += QLatin1Char('\t');
            const QString cell = AsciiUpper(cells.at(c).trimmed());
            if (cell.isEmpty()) continue;
            if (!IsFieldCodeShape(cell)) {
                out += cells.at(c);
                continue;
            }
            if (m_correction && isBlankedInCorrection(cell)) continue;
            const QString value = m_values.value(ShiftPageInstance(cell, instance));
            if (!value.trimmed().isEmpty()) any = true;
            out += value;
        }
        text = out;
        return any;
    }

    bool isBlankedInCorrection(const QString& cell) const
    {
        if (m_kind == 1) return cell.startsWith(QLatin1String("0B0001D"));
        if (m_kind == 5 || m_kind == 6 || m_kind == 7) return cell.startsWith(QLatin1String("0C0001C"));
        return false;
    }

    QHash<QString, QString> m_values;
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
    return renderer.RenderTemplate(tmpl, page, instance);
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
            if (renderer.RenderTemplate(*tmpl, *page, instance)) AddOwned(std::move(page));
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
