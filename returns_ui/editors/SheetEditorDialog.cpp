/*
 * Ends a sheet editor along two roads: a stored sheet closes with 1 and skips the close question,
 * while leaving asks it and puts the documents back on Yes before the window goes.
 */
#include "returns_ui/editors/SheetEditorDialog.h"

#include "library/CommonMessages.h"
#include "library/MessageUnit.h"

#include <QCloseEvent>

namespace returns_ui
{

QString TSheetEditorDialog::CloseQuestion() const
{
    return QStringLiteral("A kilépéssel esetleges módosításokat nem mentjük! Folytatja?");
}

bool TSheetEditorDialog::closeQuery()
{
    if (m_closeResult == 1) return true;
    if (library::AskQuestion(CloseQuestion(), 0, QStringLiteral("Kérdés")) != library::IDYES) return false;
    RestoreDocuments();
    m_finished = true;
    return true;
}

void TSheetEditorDialog::Leave()
{
    if (closeQuery()) done(m_closeResult);
}

void TSheetEditorDialog::FinishStored()
{
    // Set before done(), because closeQuery() looks at this 1 and then neither asks nor restores
    // over the stored sheet.
    m_closeResult = 1;
    m_finished = true;
    done(1);
}

void TSheetEditorDialog::reject()
{
    Leave();
}

void TSheetEditorDialog::closeEvent(QCloseEvent* event)
{
    if (m_finished || closeQuery()) {
        m_finished = true;
        setResult(m_closeResult);
        event->accept();
        QDialog::closeEvent(event);
    } else
        event->ignore();
}

} // namespace returns_ui
