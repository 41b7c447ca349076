#pragma once

#include "returns/LocalTypes.h"

#include <QString>

#include <memory>

namespace output
{
class TTalvexPageInfo;
class TTalvexReport;
class TTalvexStringPageList;
} // namespace output

// Printing of return sheets: the documents' print pages laid out as A4 pages
// of the page language, shown in the preview or written as PDF.
namespace returns_ui
{

using returns::TDokumentum;
using returns::TDokumentumok;

class TPrPreview
{
public:
    // A copy of document as the only person document.
    explicit TPrPreview(const TDokumentum& document);
    // A copy of source's main sheet, correction serial and person documents.
    static std::unique_ptr<TPrPreview> CreateForReturn(const TDokumentumok& source);
    ~TPrPreview();
    TPrPreview(const TPrPreview&) = delete;
    TPrPreview& operator=(const TPrPreview&) = delete;

    TDokumentumok& Docs() { return *m_docs; }
    output::TTalvexReport& Report() { return *m_report; }
    QString FileName = QStringLiteral("export.pdf");

    // Lays out every built print page into the report's page list.
    void BuildAllPages();
    void BuildPages(const TDokumentum& document);
    // Builds the pages, then writes the PDF (toPdf) or shows the preview.
    // False when a PDF could not be written (the reason in the last-error record).
    bool Execute(bool toPdf);

private:
    TPrPreview();
    void finishPage();
    void addColumnRow(const QString& line, int x, int y, bool wide);
    void addMonthRow(const QString& line, int x, int& y);
    void addJoinedRow(const QString& line, int x, int y);
    void addMonthHeader(int x, int y);
    void showPreview();

    std::unique_ptr<TDokumentumok> m_docs;
    std::unique_ptr<output::TTalvexReport> m_report;
    platform::TStringList m_work;
};

// The credit line of printed pages (program description and versions).
QString PrintCreditLine();
// "Készült: " and the print time.
QString PrintDateText();

// Pages of the page language in the preview window, with pdfFileName offered
// for a PDF; printing only when the system has a printer.
void ShowPagesInPreview(const output::TTalvexStringPageList& pages, const output::TTalvexPageInfo& info,
                        const QString& pdfFileName);

// One sheet document in the preview. Answers false only when nothing could be shown.
bool PrintDocument(quint8 kind, const TDokumentum& document, bool mainSheet, bool correction,
                   const QString& fileName);
// The whole return: with pdfFileName and no previewFileName a PDF without a
// preview (false when it could not be written), else the preview.
bool PrintReturn(quint8 kind, const TDokumentumok& docs, const QString& pdfFileName,
                 const QString& previewFileName);

} // namespace returns_ui
