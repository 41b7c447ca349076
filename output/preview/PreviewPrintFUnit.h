#pragma once

#include "output/UsefulTypesUnit.h"

#include <QDialog>

class QAction;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace output
{

enum class TPrintRange
{
    prAllPages,
    prSelection, // the current page
    prPageNums,
};

// "Nyomtatási beállítások": printer, range, copies and margins of a printout.
class TPreviewPrintForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPreviewPrintForm(QWidget* parent = nullptr);

    TMargins Margins;
    QString PrinterName;
    int Copies = 1;
    TPrintRange PrintRange = TPrintRange::prAllPages;
    QString SelectedPages;
    int PaperWidth = 210, PaperHeight = 297;

    // What showing the dialog does (also when a handler answers instead).
    void Prepare();
    // The range buttons' handler.
    void RangeClick();

    QComboBox* PrinterCombo;
    QRadioButton* MindenRB;
    QRadioButton* AktualisRB;
    QRadioButton* OldalakRB;
    QLineEdit* PagesEdit;
    QSpinBox* PeldanyEdit;
    QAction* AC_Margins;
    QAction* AC_Print;
    QAction* AC_Exit;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void AC_PrintExecute();
    void AC_MarginsExecute();
};

} // namespace output
