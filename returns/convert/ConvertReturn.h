#pragma once

#include "returns/LocalTypes.h"
#include "returns/convert/ConvertWarnings.h"

#include <QString>

namespace returns
{

// Converts the export files of the company folder into docs (an empty return
// whose CorrectionSerial the caller has set) with the converter of kind (the
// return kind without the correction bit). Answers the number of person
// documents added, or -1 when the files the form needs are missing; a kind
// without a converter answers -1 and leaves docs untouched. A file the form
// needs that exists but cannot be read raises EExportFileError. Whatever the
// conversion noticed and went on after goes into warnings when given.
int ConvertReturn(const QString& folder, TDokumentumok& docs, int kind, TConvertWarnings* warnings = nullptr);

// Whether kind has a converter in this build.
bool HasConverter(int kind);

} // namespace returns
