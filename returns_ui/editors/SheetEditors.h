#pragma once

#include "returns/LocalTypes.h"

#include <QString>

class QWidget;

// Which editor the workspace opens for a kind's person sheet and main sheet.
namespace returns_ui
{

// Runs the person-sheet editor of kind on doc modally: its result (1 stored,
// 2 left), or 0 when the kind has no person-sheet editor.
int RunPersonSheetEditor(QWidget* owner, int kind, returns::TDokumentum& doc, returns::TDokumentumok& docs,
                         const QString& pdfFileName);
// Runs the main-sheet editor of kind modally: its result, or 0 when the kind
// has none.
int RunMainSheetEditor(QWidget* owner, int kind, returns::TDokumentumok& docs, const QString& pdfFileName);
bool HasPersonSheetEditor(int kind);
bool HasMainSheetEditor(int kind);

} // namespace returns_ui
