#pragma once

#include "returns/LocalTypes.h"

#include <QDialog>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// "ABev mezőkód keresése": the form program names a faulty field by its code
// ("EAZON=..."); this dialog tells which row of which page carries it, with the
// row's printed text and, opened from a sheet editor, the field's value.
namespace returns_ui
{

// The page a field code stands on, from its page letter (the character after
// the leading "0"), as the printed forms name their pages. which: 1 person
// sheet, 2 main sheet. Empty for a kind without sheets.
QString FieldCodePageName(int kind, int which, const QString& code);

// The templates searched for a kind and sheet (name prefixes); none for a kind
// without templates.
QString FieldCodeTemplatePrefix(int kind, int which);

// Looks code up (upper-cased) in the kind's templates of the sheet: the first
// line containing it anywhere, the stores in order, each store's templates in
// order. rowName is the page name, three blanks and the row's printed text;
// value the field's value in document's sheet (empty without a document or
// when the sheet lacks the field). False for an empty code or no hit, with
// both outputs emptied.
bool FindFieldCode(int kind, int which, const returns::TDokumentum* document, const QString& code,
                   QString& rowName, QString& value);

class TMezokodKeresesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMezokodKeresesForm(QWidget* parent = nullptr);
    ~TMezokodKeresesForm() override;

    bool FindFieldCode(const QString& code, QString& rowName, QString& value) const;
    void MBevallasRBClick(QRadioButton* sender);
    void KeresesActionExecute();
    void BezarActionExecute();

    const returns::TDokumentum* Document = nullptr;
    quint8 Kind = 0;
    int Which = 1;

    QLabel* HintLabel;
    QLineEdit* MezokodEdit;
    QGroupBox* MelyikGB;
    QRadioButton* MBevallasRB;
    QRadioButton* ABevallasRB;
    QGroupBox* MezokodGB;
    QPlainTextEdit* MegnevezesMemo;
    QLabel* Label2;
    QLineEdit* ErtekEdit;
    QPushButton* KeresesButton;
    QPushButton* BezarButton;
    QAction* KeresesAction;
    QAction* BezarAction;
};

// The one dialog while it is open.
extern TMezokodKeresesForm* MezokodKeresesForm;

// Shows the search modally for kind and sheet (which: 1 person sheet, 2 main
// sheet), code typed in and searched at once; with a document its value is
// shown too. The dialog is freed afterwards. Answers the modal result.
int ShowFieldCodeSearch(quint8 kind, const QString& code, int which, const returns::TDokumentum* document);

} // namespace returns_ui
