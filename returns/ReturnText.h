#pragma once

#include "returns/LocalTypes.h"

#include <QIODevice>
#include <QString>

// A plain-text form of a return for the developer tools and the tests: one
// item per line.
//   kind N            return kind
//   correction N      correction serial (-1, the default, for an ordinary return)
//   company TEXT      the main document's name and the return's company name
//   taxnumber TEXT    the main document's tax id and the return's tax number
//   companytaxid TEXT the company record's tax identifier
//   from YYYYMMDD     the period of the return and of every document
//   to YYYYMMDD
//   main              the main sheet's CODE=VALUE lines follow
//   person NAME;TAXID[;marked]   a person document; its CODE=VALUE lines follow
//   result N          ignored (the converter's answer printed by the tool)
// Blank lines are ignored.
namespace returns
{

// Fills docs (cleared first) and company from text. False with a message
// naming the line when the text is not in the form above.
bool ParseReturnText(const QString& text, TDokumentumok& docs, TCegRecord& company, QString* error);
// The same read from a device a piece at a time, so a large return is never
// held whole as text; a failed read is reported as an error too.
bool ParseReturnText(QIODevice& in, TDokumentumok& docs, TCegRecord& company, QString* error);

// The return in the same form; the correction line only when withCorrection,
// the company tax identifier only when company is given and holds one.
QString FormatReturnText(const TDokumentumok& docs, const TCegRecord* company, bool withCorrection);
// The same in UTF-8 into a device, a chunk at a time; a failed write raises
// EWriteError.
void WriteReturnText(QIODevice& out, const TDokumentumok& docs, const TCegRecord* company, bool withCorrection);

} // namespace returns
