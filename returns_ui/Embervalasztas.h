#pragma once

#include "returns/LocalTypes.h"

#include <QDialog>
#include <QIODevice>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace output
{
class TTalvexListView;
}

// "Dolgozó kiválasztása": one return of one company and period, its employees,
// and the outputs (print, PDF, ABEV export, the stored return).
namespace returns_ui
{

using returns::TCegRecord;
using returns::TDokumentum;
using returns::TDokumentumok;

// The correction marks of a kind's sheets.
struct TCorrectionMarks
{
    QString First;    // A sheet: correction
    QString Second;   // A sheet: self-revision (empty for 06081K)
    QString Value;    // the mark's value
    QString Count;    // A sheet: number of corrected sheets
    QString Employee; // employee sheet's mark
};
TCorrectionMarks CorrectionMarksOf(int kind);

// Stored return in the company folder: form code + MM + ".xml", or for a
// correction short code + MM + NN + ".xml".
QString BuildStoredFileName(int kind, int correctionSerial, platform::TDateTime periodFrom);
QString StoredReturnFileName(int kind, const TDokumentumok& docs);
// form code + suffix + "_" + MM + "_" + company part + ".xml" ("_onrev.xml" for a correction).
QString ExportFileName(int kind, const TDokumentumok& docs, const TCegRecord& company, const QString& suffix,
                       int fajlnevKepzes);
QString ExportFileName(int kind, const TDokumentumok& docs, const TCegRecord& company, const QString& suffix);
// The same name with ".pdf".
QString PdfFileNameOf(const QString& exportName);

// The correction checks of the export on the main sheet: the warning to show,
// or empty when the export may go on (the count field then set or removed).
QString CheckCorrectionExport(int kind, TDokumentum& main, int tickedCount);

// Writes the return with its kind's ABEV writer; the old file stays when the
// new one cannot be written. A failure is shown and answers false.
bool WriteReturnFile(int kind, const TCegRecord& company, TDokumentumok& docs, const QString& fileName);
// Hands every byte to the first device and, while it takes them, to the
// second; a failing second device is left behind, the first decides.
class TTeeDevice : public QIODevice
{
public:
    TTeeDevice(QIODevice& first, QIODevice* second);
    bool SecondWhole() const { return m_second != nullptr; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    QIODevice& m_first;
    QIODevice* m_second;
};

// The export of the return and its stored return, written from one run of the
// kind's writer and synced together. Only the export file's failure is shown
// (answering false); storedWritten says whether the stored return is in place.
bool WriteExportAndStoredFiles(int kind, const TCegRecord& company, TDokumentumok& docs,
                               const QString& exportFile, const QString& storedFile, bool& storedWritten);
// Reads a stored return into docs (merged in a correction).
bool LoadReturnFile(const QString& fileName, TDokumentumok& docs, TCegRecord& company, bool clearFirst);

// The form's yearly tables and earlier months after a stored return was read
// into docs (folder ends in "/"); false for a kind without a yearly routine
// (06081K, 0658), whose return keeps what its conversion loaded.
bool LoadYearlyDataOfKind(int kind, const QString& folder, TDokumentumok& docs, bool fromStoredReturn);
// The main sheet brought up to date before an output: the summary rules, then
// the payable tax rows of the month in thousands; false for a kind without
// summary rules.
bool PrepareMainSheetOfKind(int kind, TDokumentumok& docs);

class TEmbervalasztasForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEmbervalasztasForm(QWidget* parent = nullptr);
    ~TEmbervalasztasForm() override;

    int LoadReturn(quint8 kind, const TCegRecord& company, const QString& storedFile, int correctionSerial,
                   const QString& sourceFile);
    bool StoreReturn();
    // The A sheet brought up to date and (with store) the return stored.
    void PrepareReturn(bool countTicked = true, bool store = true);

    void NyomtatasActionExecute();
    void PDFExportActionExecute();
    void DolgozoNyomtatasActionExecute();
    // F4: the selected employee's sheet editor; F6: the main sheet's.
    void ModositActionExecute();
    void ABevallasActionExecute();
    void ExportActionExecute();
    // The transfer list (F11) and its reconciliation with the payroll program's
    // figures before an export (Utalandok.cpp).
    void UtalandokActionExecute();
    bool ReconcilePayroll(bool showReport);
    void DolgozokLVCheckClick(int item);
    void sszeskijellse1Click(int tag);

    TDokumentumok& Docs() { return *m_docs; }
    TCegRecord Company;
    quint8 Kind = 0;
    int TickedCount() const;

    QLabel* CegnevLabel;
    QLabel* AdoszamLabel;
    QLabel* IdoszakLabel;
    QLabel* Label1;
    output::TTalvexListView* DolgozokLV;
    QPushButton* BitBtn2;
    QPushButton* BitBtn4;
    QPushButton* BevallasAButton;
    QPushButton* BitBtn1;
    QPushButton* PDFExportButton;
    QPushButton* BitBtn7;
    QPushButton* ABevExportButton;
    QPushButton* BitBtn6;
    QPushButton* BezarButton;
    QToolButton* OsszeskijelolesSB;
    QToolButton* KijelolesInvertSB;
    QToolButton* KijelolesTorlesSB;
    QMenu* PopupMenu;
    QAction* ModositAction;
    QAction* DolgozoNyomtatasAction;
    QAction* ABevallasAction;
    QAction* NyomtatasAction;
    QAction* PDFExportAction;
    QAction* UtalandokAction;
    QAction* ExportAction;
    QAction* MezokodAction;
    QAction* BezarAction;

private:
    TDokumentum* selectedDocument() const;
    void setMark(TDokumentum* doc, bool ticked);
    void fillList();
    std::unique_ptr<TDokumentumok> m_docs;
};

// Loads the return and shows the workspace; the load's negative result when it
// could not be opened.
int OpenReturnWorkspace(quint8 kind, const TCegRecord& company, const QString& storedFile,
                        int correctionSerial, const QString& sourceFile);

} // namespace returns_ui
