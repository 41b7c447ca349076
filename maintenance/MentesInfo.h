#pragma once

// The confirmation before a backup overwrites an existing backup file and
// before a restore starts: the companies about to be written beside the
// companies they replace, laid out by the program kind. In restore mode the
// user chooses the companies and common tables to restore.

#include "maintenance/TalvexFBKarbantartas.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace maintenance
{

// One column of a company list: caption, width in the backup-mode and the
// restore-mode lists, right alignment.
struct TCompanyColumn
{
    QString Caption;
    int BackupWidth = 0;
    int RestoreWidth = 0;
    bool RightAligned = false;
};
// The kind's columns (caption column first); none for kinds without.
QList<TCompanyColumn> CompanyColumns(std::uint8_t Kind);

// The cells of one company after its caption and name: the texts and
// whether each is available (its MeglevoAdatok bit).
struct TCompanyCells
{
    QStringList Values;
    QList<bool> Available;
};
TCompanyCells CompanyCells(std::uint8_t Kind, const TKarbantartasCegInfo& Company);

inline const QString NoInfoText = QStringLiteral("Nincs info");

class TMentesInfoForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMentesInfoForm(QWidget* Parent = nullptr);
    ~TMentesInfoForm() override;

    // Backup mode: true when the user answers "Igen".
    bool ConfirmBackupOverwrite(const TKarbantartasAdatok& Job, const QString& FileName);
    // Restore mode: true when "Igen" passed the checks; the choice is then
    // written into Backup's Kijelolt and Visszatoltendo flags.
    bool ConfirmRestore(const TKarbantartasAdatok& Job, TKarbantartasAdatok& Backup);

    // The check of backup company Index against its target; false sets the
    // refusal text of that company.
    bool CheckRestoreTarget(int Index);
    // One row: the caption formatted as a tax number unless RawCaption, the
    // name, then each value or "Nincs info"; the row is checked.
    void AddCompanyRow(QTreeWidget* Items, const QString& Caption, bool RawCaption, const QStringList& Values,
                       const QList<bool>& Available, const QString& CompanyName);
    void SetupBackupColumns(std::uint8_t ProgramKind);
    void SetupRestoreColumns(std::uint8_t ProgramKind);

    void OKButtonClick();
    void KozosAdatokButtonClick();
    void TitkosBabraloActionExecute();

    // Runs instead of exec() when set (tests): it gets the shown dialog and
    // clicks or closes it.
    static void SetShowHandler(std::function<void(TMentesInfoForm&)> Handler);

    QLabel* Label12;
    QLabel* Label5;
    QGroupBox* MentesCegInfoGB;
    QLabel* CurrentDatumLabel;
    QLabel* CegInfo2Label;
    QTreeWidget* MentendoCegekLV;
    QGroupBox* MentesFileInfoGB;
    QLabel* MentesDatumLabel;
    QLabel* MentesTipusLabel;
    QLabel* LemezSzamLabel;
    QLabel* MentesFileNameLabel;
    QLabel* CegInfo1Label;
    QLabel* ProgramAzonositoLabel;
    QLabel* MentesErrorLabel;
    QTreeWidget* FelulirandoMentesbenCegekLV;
    QGroupBox* VisszatoltesKeszitendoInfoGB;
    QTreeWidget* VisszatoltesKeszitendoCegekLV;
    QGroupBox* VisszatoltesMentesInfo2GB;
    QLabel* MentesDatumLabel2;
    QLabel* MentesFileNameLabel2;
    QLabel* LemezSzamLabel2;
    QTreeWidget* VisszatoltesMentesbenCegekLV;
    QLabel* KerdesSzoveg;
    QPushButton* OKButton;
    QPushButton* MegseButton;
    QPushButton* KozosAdatokButton;
    QLabel* VisszatoltesKozosokLabel;
    QListWidget* VisszatoltesKozosokCLB;
    QAction* TitkosBabraloAction;

    // Per row of VisszatoltesKeszitendoCegekLV.
    QList<qint32> CegKodokIL;
    QStringList CegDBFileNamesLC;

    TKarbantartasAdatok TargetJob;
    TKarbantartasAdatok BackupJob;
    QStringList RestoreRefusals;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    int showModal();
    void setupColumns(QTreeWidget* List, std::uint8_t Kind, bool Restore);
    void addCompany(QTreeWidget* List, std::uint8_t Kind, const TKarbantartasCegInfo& Company);
    bool backupMode() const;

    std::uint8_t m_kind = 0;
    // Positions of the shown common tables in BackupJob's KozosAdatok.
    QList<int> m_commonItems;
};

// The stamp of the dialog's date labels: "2024. 05. 17. 10:22:33".
QString MentesInfoStamp(platform::TDateTime At);

} // namespace maintenance
