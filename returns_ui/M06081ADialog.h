/*
 * Declares a Qt dialog that edits one document belonging to a caller and reaches both it and its
 * document set through references. The edit boxes and actions are public, while moving values
 * between the boxes and the document is left to the private pair LoadHeader and StoreHeader. Both
 * ways of leaving, reject and closeEvent, are overridden.
 */
#pragma once

#include "returns/LocalTypes.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace output
{
class TMaskEdit;
class TTalvexDateEdit;
} // namespace output

// The 06081K data provision's main sheet is a header only: this one-page
// dialog edits it and writes it back on F9 alone.
namespace returns_ui
{

using returns::TDokumentum;
using returns::TDokumentumok;

class TM06081ADlg : public QDialog
{
    Q_OBJECT
public:
    TM06081ADlg(QWidget* owner, TDokumentum& doc, TDokumentumok& docs, const QString& pdfFileName);

    QTabWidget* MPages;
    output::TMaskEdit* Edit_Vonalkod;
    output::TMaskEdit* Edit_Adoszam;
    output::TMaskEdit* Edit_Adoazonosito;
    output::TMaskEdit* Edit_JogelodAdoszam;
    QLineEdit* Edit_AdozoNeve;
    output::TMaskEdit* Edit_Irsz;
    QLineEdit* Edit_Varos;
    QLineEdit* Edit_Utca;
    QLineEdit* Edit_KJelleg;
    QLineEdit* Edit_Hsz;
    QLineEdit* Edit_Epulet;
    QLineEdit* Edit_Lepcsohaz;
    QLineEdit* Edit_Emelet;
    QLineEdit* Edit_Ajto;
    output::TMaskEdit* Edit_UgyintTel;
    QLineEdit* Edit_UgyintNev;
    output::TTalvexDateEdit* Edit_Idoszak1;
    output::TTalvexDateEdit* Edit_Idoszak2;
    QCheckBox* Chb_Helyesbites;
    output::TMaskEdit* Edit_AdatszolgTip;
    output::TMaskEdit* Edit_AdatszolgFajt;
    QLineEdit* Edit_Helyseg;
    output::TTalvexDateEdit* Edit_Datum;
    QPushButton* BTN_Exit;
    QPushButton* BTN_Store;
    QAction* AC_NextPage;
    QAction* AC_NextControl;
    QAction* AC_Exit;
    QAction* AC_Store;

    void AC_NextControlExecute();
    void AC_ExitExecute();
    void AC_StoreExecute();
    QString PdfFileName() const { return m_pdfFileName; }

protected:
    // Qt sends Escape to reject and a title-bar close to closeEvent, so a change to how the dialog
    // may be left has to cover both.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadHeader();
    void StoreHeader();

    // References cannot be rebound, so the caller's document and set must outlive the dialog.
    TDokumentum& m_doc;
    TDokumentumok& m_docs;
    QString m_pdfFileName;
};

} // namespace returns_ui
