#pragma once

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace library
{
class TCommonDialogEdit;
class TCustomDialogEdit;
} // namespace library

// "Beállítások": the source programs' folders, the export file naming and the
// printing options of Duvedoredi.ini.
namespace returns_ui
{

class TBeallitasokForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBeallitasokForm(QWidget* parent = nullptr);
    ~TBeallitasokForm() override;

    void FormShow();
    void OKActionExecute();
    void BerPathEditButtonClick(library::TCustomDialogEdit* sender);
    // The prompt of a path field's folder picker, by the field's tag.
    static QString FolderPrompt(int tag);
    // The chosen folder as it is stored: one trailing "/" removed, then "/" added.
    static QString ChosenFolderText(const QString& folder);

    library::TCommonDialogEdit* BerPathEdit;
    library::TCommonDialogEdit* VordanPathEdit;
    library::TCommonDialogEdit* KelvarPathEdit;
    library::TCommonDialogEdit* Vad2007PathEdit;
    library::TCommonDialogEdit* Vordan2007PathEdit;
    library::TCommonDialogEdit* Kelvar2007PathEdit;
    QComboBox* FajlnevkepzesCombo;
    QCheckBox* UresekCB;
    QCheckBox* AltalanosNyomtatasCB;
    QCheckBox* FestekPazarlasCB;
    QLabel* VerzioszamLabel;
    QPushButton* BitBtn1;
    QPushButton* BezarButton;
    QAction* OKAction;
    QAction* BezarAction;
    QAction* ReturnAction;
    QAction* DownAction;
    QAction* UpAction;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveFocus(bool forward);
};

// Shows the dialog modally; 1 after a save, another value otherwise.
int EditSettings();

} // namespace returns_ui
