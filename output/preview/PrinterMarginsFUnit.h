/*
 * Declares the margin dialog and the two functions that copy a TMargins into its spin boxes before
 * it runs and out of them afterwards.
 */
#pragma once

#include "output/UsefulTypesUnit.h"

#include <QDialog>

class QSpinBox;
class QAction;

namespace output
{

// "Margók beállítása": the four margins in whole millimetres.
class TMargokForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMargokForm(QWidget* parent = nullptr);
    // Created in the constructor and owned by the dialog.
    QSpinBox* BalMargoEdit;
    QSpinBox* FelsoMargoEdit;
    QSpinBox* JobbMargoEdit;
    QSpinBox* AlsoMargoEdit;
    QAction* AC_Set;
    QAction* AC_Exit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

void SetMarginEdits(TMargokForm& form, const TMargins& margins);
TMargins GetMarginEdits(const TMargokForm& form);

} // namespace output
