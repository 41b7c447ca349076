#pragma once

#include "returns/LocalTypes.h"

#include <QStringList>

namespace output
{
class TTalvexStringPageList;
}

// The checks and lists of a return before its export: the tax-identifier check
// and its printed report.
namespace returns_ui
{

// The tax-identifier field of an employee sheet and of the main sheet, by kind.
QString EmployeeTaxIdField(int kind);
QString MainTaxIdField(int kind);

// The report lines: one per wrong employee identifier, "-", then the main
// sheet's line when its identifier is wrong.
QStringList WrongTaxIdentifierLines(int kind, const returns::TDokumentumok& docs);
// The report's pages (page height in millimetres).
void BuildTaxIdentifierReport(int kind, const returns::TDokumentumok& docs, const QStringList& lines,
                              output::TTalvexStringPageList& pages, int pageHeightMM = 297);
// The footer of a list page: product line, print time and page number.
void AddListFooter(platform::TStringList& page, int pageNumber, int pageWidthMM = 210,
                   int pageHeightMM = 297);

// False when a wrong identifier was found, after previewing the report.
bool CheckTaxIdentifiers(int kind, const returns::TDokumentumok& docs);

} // namespace returns_ui
