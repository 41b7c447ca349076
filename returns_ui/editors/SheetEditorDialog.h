#pragma once

#include <QDialog>

// What every sheet editor's window does on leaving: after a store it closes
// with 1; otherwise (Esc, Kilépés, the close box) it asks the close question
// and, on Yes, puts the documents back and closes with 2.
namespace returns_ui
{

class TSheetEditorDialog : public QDialog
{
    Q_OBJECT
public:
    int CloseResult() const { return m_closeResult; }

protected:
    explicit TSheetEditorDialog(QWidget* owner) : QDialog(owner) {}

    virtual QString CloseQuestion() const;
    // Puts back what the editor changed since its opening.
    virtual void RestoreDocuments() = 0;
    // Leaves after the question.
    void Leave();
    // Closes with 1 once the sheet is stored.
    void FinishStored();
    // Stored, or left: nothing more goes into the documents.
    bool Finished() const { return m_finished; }

    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool closeQuery();

    int m_closeResult = 2;
    bool m_finished = false;
};

} // namespace returns_ui
