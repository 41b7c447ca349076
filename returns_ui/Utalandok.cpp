#include "returns_ui/Utalandok.h"

#include "library/Common.h"
#include "output/UsefulTypesUnit.h"
#include "returns_ui/Main.h"
#include "returns_ui/PrPreview.h"

namespace returns_ui
{

QString EmployeeTaxIdField(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("0A0001C005A");
    case 2:
        return QStringLiteral("0A0001C003A");
    default:
        return QStringLiteral("0A0001C004A");
    }
}

QString MainTaxIdField(int kind)
{
    switch (kind) {
    // The 06081K main sheet keeps the person's identifier under this name.
    case 2:
        return QStringLiteral("@0A0001C561A");
    case 6:
        return QStringLiteral("0A0001E004A");
    default:
        return QStringLiteral("0A0001C004A");
    }
}

namespace
{

QString wrongLine(const returns::TDokumentum& doc, const QString& field)
{
    const platform::TStringList* sheet = doc.Items(0);
    if (!sheet) return QString();
    const QString id = sheet->Values(field).trimmed().left(10);
    if (id.isEmpty() || library::IsValidTaxIdentifier(id)) return QString();
    return doc.Name() + QStringLiteral(" (Adóazonosító: ") + id + QLatin1Char(')');
}

bool checked(int kind)
{
    return kind == 1 || kind == 2 || kind == 5 || kind == 6 || kind == 7;
}

} // namespace

QStringList WrongTaxIdentifierLines(int kind, const returns::TDokumentumok& docs)
{
    QStringList lines;
    if (!checked(kind)) return lines;
    for (int i = 0; i < docs.Count(); ++i) {
        const QString line = wrongLine(*docs.Items(i), EmployeeTaxIdField(kind));
        if (!line.isEmpty()) lines << line;
    }
    lines << QStringLiteral("-");
    if (docs.Main() && docs.Main()->Count() > 0) {
        const QString line = wrongLine(*docs.Main(), MainTaxIdField(kind));
        if (!line.isEmpty()) lines << line;
    }
    return lines;
}

void AddListFooter(platform::TStringList& page, int pageNumber, int pageWidthMM, int pageHeightMM)
{
    const int h = 10 * pageHeightMM;
    const int r = 10 * pageWidthMM - 40;
    page.Add(QStringLiteral("setfont=Times New Roman;10;normal"));
    page.Add(QStringLiteral("text=40;%1;left;").arg(h - 120) + PrintCreditLine());
    page.Add(QStringLiteral("text=40;%1;left;").arg(h - 80) + PrintDateText());
    page.Add(QStringLiteral("text=%1;%2;right;%3. oldal").arg(r).arg(h - 80).arg(pageNumber));
}

void BuildTaxIdentifierReport(int kind, const returns::TDokumentumok& docs, const QStringList& lines,
                              output::TTalvexStringPageList& pages, int pageHeightMM)
{
    const QString code = returns::FormCodeOf(kind);
    platform::TStringList page;
    page.Add(QStringLiteral("setfont=Times New Roman;12;normal"));
    page.Add(QStringLiteral("text=400; 40;right;Az adózó neve :"));
    page.Add(QStringLiteral("text=400; 80;right;Az adózó adószáma :"));
    page.Add(QStringLiteral("text=450; 40;left;") + docs.CompanyName());
    page.Add(QStringLiteral("text=450; 80;left;") + docs.TaxNumber());
    page.Add(QStringLiteral("setfont=Times New Roman;14;bold"));
    page.Add(QStringLiteral("text= 40;160;Left;Hibásnak talált adóazonosítók :"));
    page.Add(QStringLiteral("setfont=Times New Roman;12;bold"));
    page.Add(QStringLiteral("mtext=40;220;1600;left;[") + code + QStringLiteral("M]"));
    page.Add(QStringLiteral("setfont=Times New Roman;12;normal"));
    int y = 260;
    const int limit = 10 * pageHeightMM - 200;
    auto newPageIfFull = [&] {
        if (y <= limit) return;
        AddListFooter(page, pages.Count() + 1, 210, pageHeightMM);
        pages.AddPage(page);
        page.Clear();
        page.Add(QStringLiteral("setfont=Times New Roman;12;normal"));
        y = 40;
    };
    for (const QString& line : lines) {
        newPageIfFull();
        if (line == QLatin1String("-")) {
            y += 40;
            page.Add(QStringLiteral("setfont=Times New Roman;12;bold"));
            page.Add(QStringLiteral("mtext=40;%1;1600;left;[").arg(y) + code + QStringLiteral("A]"));
            page.Add(QStringLiteral("setfont=Times New Roman;12;normal"));
            y += 80;
            continue;
        }
        page.Add(QStringLiteral("mtext=40;%1;1600;left;").arg(y) + line);
        y += 40;
    }
    AddListFooter(page, pages.Count() + 1, 210, pageHeightMM);
    pages.AddPage(page);
}

bool CheckTaxIdentifiers(int kind, const returns::TDokumentumok& docs)
{
    const QStringList lines = WrongTaxIdentifierLines(kind, docs);
    if (lines.size() <= 1) return true;
    output::TTalvexStringPageList pages;
    BuildTaxIdentifierReport(kind, docs, lines, pages);
    ShowPagesInPreview(pages, output::TTalvexPageInfo(), QString());
    return false;
}

} // namespace returns_ui
