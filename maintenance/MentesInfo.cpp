/*
 * Asks the user to confirm one of two things in a single dialog: overwriting an existing backup
 * file, or restoring companies from one. The constructor builds the widgets of both modes, and
 * ConfirmBackupOverwrite or ConfirmRestore hides the half it does not need, fills the rest and
 * runs showModal. Neither shows again what the other hid, so one form object serves one mode.
 * Company rows flow from a job record through CompanyCells into AddCompanyRow, under columns
 * chosen by program kind. In restore mode the ticks go back into the caller's Backup record, and
 * only after the dialog is accepted.
 */
#include "maintenance/MentesInfo.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/FormattedLabelUnit.h"
#include "library/CommonTypes.h"
#include "library/ProgramCatalogue.h"
#include "maintenance/BackupInfo.h"
#include "maintenance/CegInfo.h"
#include "maintenance/CommonTables.h"
#include "maintenance/MentesSzerkesztes.h"
#include "maintenance/WizardLogic.h"
#include "platform/DateTime.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace maintenance
{

namespace
{

// Holds the one replacement for the modal loop, shared by all forms of the process. It is empty
// until SetShowHandler fills it, and showModal then falls back to exec.
std::function<void(TMentesInfoForm&)>& showHandler()
{
    // A static inside the function is built on the first call, so it is ready even if another unit
    // sets the handler during its own static initialisation.
    static std::function<void(TMentesInfoForm&)> handler;
    return handler;
}

// Which count a kind's count columns show: the MeglevoAdatok bit of each.
QList<int> countBits(std::uint8_t kind)
{
    // The order of the bits must match the right-aligned columns of CompanyColumns for the same
    // kind, because cells are placed by position. Kind 3 gives 5, 2, 4 for "Biz.tömbök",
    // "Bizonylatok", "Partnerek"; swapping two bits would put a count under the wrong caption.
    switch (kind) {
    case 1:
    case 5:
        return {2, 3, 4};
    case 2:
        return {2, 4};
    case 3:
        return {5, 2, 4};
    case 4:
        return {6, 7};
    default:
        return {};
    }
}

// Formats a count with the separators of the current locale and appends the unit, which brings its
// own leading space.
QString countText(qint32 value, const QString& unit)
{
    // The group separator is a string and may be empty, so its first character is taken only after
    // a check; a space stands in otherwise.
    const QString group = QLocale().groupSeparator();
    return library::FormatFloatSeps(QStringLiteral("###,##0"), QLocale().decimalPoint().at(0),
                                    group.isEmpty() ? QChar(' ') : group.at(0), value) +
           unit;
}

// Version texts compared part by part as numbers: "2.10" and "10.0" are
// newer than "2.2".
bool versionAtLeast(const QString& version, int major, int minor)
{
    const QStringList parts = version.trimmed().split('.');
    // Reads the leading digits of one part and stops at the first other character, so "2b" gives 2
    // and an empty part gives 0. Stopping above 1000000 keeps n far below the int limit, however
    // long the digit run is.
    const auto number = [](const QString& part) {
        int n = 0;
        for (QChar c : part) {
            if (!c.isDigit()) break;
            n = n * 10 + c.digitValue();
            if (n > 1000000) break;
        }
        return n;
    };
    const int a = parts.isEmpty() ? 0 : number(parts[0]);
    const int b = parts.size() < 2 ? 0 : number(parts[1]);
    // The minor part counts only when the major parts are equal. Against 2 and 2, "3.0" passes
    // because 3 > 2, "2.10" passes because 10 >= 2, and "2.1" fails.
    return a != major ? a > major : b >= minor;
}

QTreeWidget* newList(QWidget* parent, bool checkable)
{
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A dynamic property that AddCompanyRow reads back to decide whether new rows get a check box.
    list->setProperty("checkable", checkable);
    return list;
}

QLabel* boldLabel(QWidget* parent)
{
    auto* l = new QLabel(parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

// Gives the captions, backup width, restore width and alignment of the company lists. Columns 0
// and 1 are the tax number and the name, and the values of CompanyCells start at column 2, so a
// column added here needs a cell at the same place there. An unknown kind gives an empty list,
// which the callers take as "add no company rows".
QList<TCompanyColumn> CompanyColumns(std::uint8_t Kind)
{
    const QString tax = QStringLiteral("Adószám"), name = QStringLiteral("Cégnév"), year = QStringLiteral("Év"),
                  edited = QStringLiteral("Utolsó rögz."), saved = QStringLiteral("Utolsó mentés");
    switch (Kind) {
    case 1:
        return {{tax, 84, 100},
                {name, 100, 100},
                {year, 50, 50},
                {edited, 76, 76},
                {saved, 122, 122},
                {QStringLiteral("Bizonylatok"), 70, 70, true},
                {QStringLiteral("Bizonylattételek"), 87, 87, true},
                {QStringLiteral("Partnerek"), 65, 65, true}};
    case 2:
        return {{tax, 100, 100},
                {name, 140, 140},
                {year, 50, 50},
                {edited, 76, 76},
                {saved, 122, 122},
                {QStringLiteral("Bizonylatok"), 70, 70, true},
                {QStringLiteral("Partnerek"), 70, 70, true}};
    case 3:
        return {{tax, 84, 100},
                {name, 140, 140},
                {year, 50, 50},
                {edited, 76, 76},
                {saved, 122, 122},
                {QStringLiteral("Biz.tömbök"), 70, 70, true},
                {QStringLiteral("Bizonylatok"), 70, 70, true},
                {QStringLiteral("Partnerek"), 65, 65, true}};
    case 4:
        return {{tax, 88, 100},
                {name, 167, 155},
                {year, 50, 50},
                {edited, 78, 78},
                {saved, 122, 122},
                {QStringLiteral("Létszám"), 80, 77, true},
                {QStringLiteral("Számfejt. száma"), 95, 95, true}};
    case 5:
        return {{tax, 84, 100},
                {name, 100, 100},
                {year, 50, 50},
                {edited, 76, 76},
                {saved, 122, 122},
                {QStringLiteral("Bizonylatok"), 70, 70, true},
                {QStringLiteral("Biz.kontírok"), 87, 87, true},
                {QStringLiteral("Partnerek"), 65, 65, true}};
    default:
        return {};
    }
}

// Builds the cells from the year column onwards as two parallel lists: the text, and whether the
// record really holds that value. Every value must be appended together with its flag, or the
// later cells would be judged by the wrong one.
TCompanyCells CompanyCells(std::uint8_t Kind, const TKarbantartasCegInfo& Company)
{
    TCompanyCells cells;
    // Shift binds tighter than the bitwise and, so this tests bit b alone. With MeglevoAdatok at
    // 5, bits 0 and 2 are set: the last edit and the first document count are shown, while the
    // last backup is not.
    const auto bit = [&Company](int b) { return (Company.MeglevoAdatok >> b & 1) != 0; };
    // Year 0 stands for the current, still open data and is shown as a word; the year has no bit
    // of its own and counts as available in every case.
    cells.Values << (Company.Ev == 0 ? QStringLiteral("Aktuális") : QString::number(Company.Ev));
    cells.Available << true;
    cells.Values << library::FormatDateDateSepNonZero('.', QStringLiteral("yyyy/ mm/ dd."),
                                                      Company.UtolsoSzerkesztes);
    cells.Available << bit(0);
    cells.Values << Company.UtolsoMentes;
    cells.Available << bit(1);
    for (int b : countBits(Kind)) {
        qint32 value = 0;
        switch (b) {
        case 2:
            value = Company.BizonylatokSzama;
            break;
        case 3:
            value = Company.BizonylatTetelekSzama;
            break;
        case 4:
            value = Company.PartnerekSzama;
            break;
        case 5:
            value = Company.BizonylattombokSzama;
            break;
        case 6:
            value = Company.BerLetszam;
            break;
        case 7:
            value = Company.BerSzamfejtesekSzama;
            break;
        default:
            break;
        }
        // Bit 6 is the headcount, which is counted in persons; the other counts are pieces.
        cells.Values << countText(value, b == 6 ? QStringLiteral(" személy") : QStringLiteral(" db."));
        cells.Available << bit(b);
    }
    return cells;
}

// Both the time of the existing backup and the present time go through this one format, so the
// user can compare them at a glance.
QString MentesInfoStamp(platform::TDateTime At)
{
    return library::FormatDateTimeSeps('.', ':', QStringLiteral("yyyy/ mm/ dd"), At, QStringLiteral("hh:nn:ss"));
}

TMentesInfoForm::TMentesInfoForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("MentesInfoForm"));
    setWindowTitle(QStringLiteral("Mentés információ"));
    setWindowFlag(Qt::Tool);
    resize(730, 400);
    auto* layout = new QVBoxLayout(this);

    Label12 = boldLabel(this);
    layout->addWidget(Label12);
    MentesCegInfoGB = new QGroupBox(this);
    {
        auto* g = new QGridLayout(MentesCegInfoGB);
        g->addWidget(new QLabel(QStringLiteral("Időpont:"), MentesCegInfoGB), 0, 0);
        CurrentDatumLabel = boldLabel(MentesCegInfoGB);
        g->addWidget(CurrentDatumLabel, 0, 1);
        CegInfo2Label = new QLabel(MentesCegInfoGB);
        g->addWidget(CegInfo2Label, 1, 0, 1, 2);
        MentendoCegekLV = newList(MentesCegInfoGB, false);
        g->addWidget(MentendoCegekLV, 2, 0, 1, 4);
    }
    layout->addWidget(MentesCegInfoGB);
    VisszatoltesKeszitendoInfoGB = new QGroupBox(this);
    {
        auto* g = new QVBoxLayout(VisszatoltesKeszitendoInfoGB);
        VisszatoltesKeszitendoCegekLV = newList(VisszatoltesKeszitendoInfoGB, false);
        // Mouse presses on an item view arrive at its viewport, not at the view itself, so the
        // filter has to sit there for eventFilter to see them.
        VisszatoltesKeszitendoCegekLV->viewport()->installEventFilter(this);
        g->addWidget(VisszatoltesKeszitendoCegekLV);
    }
    layout->addWidget(VisszatoltesKeszitendoInfoGB);

    Label5 = boldLabel(this);
    layout->addWidget(Label5);
    MentesFileInfoGB = new QGroupBox(this);
    {
        auto* g = new QGridLayout(MentesFileInfoGB);
        g->addWidget(new QLabel(QStringLiteral("Mentés készült:"), MentesFileInfoGB), 0, 0);
        MentesDatumLabel = boldLabel(MentesFileInfoGB);
        g->addWidget(MentesDatumLabel, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("típusa:"), MentesFileInfoGB), 0, 2);
        MentesTipusLabel = boldLabel(MentesFileInfoGB);
        g->addWidget(MentesTipusLabel, 0, 3);
        g->addWidget(new QLabel(QStringLiteral("lemezek száma:"), MentesFileInfoGB), 0, 4);
        LemezSzamLabel = boldLabel(MentesFileInfoGB);
        g->addWidget(LemezSzamLabel, 0, 5);
        g->addWidget(new QLabel(QStringLiteral("Állomány neve:"), MentesFileInfoGB), 1, 0);
        MentesFileNameLabel = boldLabel(MentesFileInfoGB);
        g->addWidget(MentesFileNameLabel, 1, 1, 1, 5);
        CegInfo1Label = new QLabel(MentesFileInfoGB);
        g->addWidget(CegInfo1Label, 2, 0, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("program:"), MentesFileInfoGB), 2, 2);
        ProgramAzonositoLabel = boldLabel(MentesFileInfoGB);
        g->addWidget(ProgramAzonositoLabel, 2, 3);
        MentesErrorLabel = boldLabel(MentesFileInfoGB);
        MentesErrorLabel->setText(QStringLiteral("Nem mentés állomány, vagy az állomány sérült!"));
        MentesErrorLabel->setStyleSheet(QStringLiteral("color: red"));
        g->addWidget(MentesErrorLabel, 3, 0, 1, 6);
        FelulirandoMentesbenCegekLV = newList(MentesFileInfoGB, false);
        g->addWidget(FelulirandoMentesbenCegekLV, 4, 0, 1, 6);
    }
    layout->addWidget(MentesFileInfoGB);
    VisszatoltesMentesInfo2GB = new QGroupBox(this);
    {
        auto* g = new QGridLayout(VisszatoltesMentesInfo2GB);
        g->addWidget(new QLabel(QStringLiteral("Mentés készült:"), VisszatoltesMentesInfo2GB), 0, 0);
        MentesDatumLabel2 = boldLabel(VisszatoltesMentesInfo2GB);
        g->addWidget(MentesDatumLabel2, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("lemezek száma:"), VisszatoltesMentesInfo2GB), 0, 2);
        LemezSzamLabel2 = boldLabel(VisszatoltesMentesInfo2GB);
        g->addWidget(LemezSzamLabel2, 0, 3);
        g->addWidget(new QLabel(QStringLiteral("Állomány neve:"), VisszatoltesMentesInfo2GB), 1, 0);
        MentesFileNameLabel2 = boldLabel(VisszatoltesMentesInfo2GB);
        g->addWidget(MentesFileNameLabel2, 1, 1, 1, 3);
        // The one list created with check boxes: its ticks decide which companies of the backup
        // are restored.
        VisszatoltesMentesbenCegekLV = newList(VisszatoltesMentesInfo2GB, true);
        g->addWidget(VisszatoltesMentesbenCegekLV, 2, 0, 1, 4);
    }
    layout->addWidget(VisszatoltesMentesInfo2GB);

    VisszatoltesKozosokLabel = new QLabel(QStringLiteral("Visszatöltendő közös adatok:"), this);
    layout->addWidget(VisszatoltesKozosokLabel);
    VisszatoltesKozosokCLB = new QListWidget(this);
    layout->addWidget(VisszatoltesKozosokCLB);

    auto* buttons = new QHBoxLayout;
    KozosAdatokButton = new QPushButton(QStringLiteral("Közös törzsadatok..."), this);
    buttons->addWidget(KozosAdatokButton);
    KerdesSzoveg = new QLabel(QStringLiteral("Kívánja felülírni a mentésállományt?"), this);
    KerdesSzoveg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    buttons->addWidget(KerdesSzoveg, 1);
    OKButton = new QPushButton(QStringLiteral("Igen"), this);
    MegseButton = new QPushButton(QStringLiteral("Nem"), this);
    buttons->addWidget(OKButton);
    buttons->addWidget(MegseButton);
    layout->addLayout(buttons);

    TitkosBabraloAction = new QAction(this);
    TitkosBabraloAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H));
    // The action has no button or menu; adding it to the form is what makes its shortcut work.
    addAction(TitkosBabraloAction);

    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(MegseButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(KozosAdatokButton, &QPushButton::clicked, this, [this] { KozosAdatokButtonClick(); });
    connect(TitkosBabraloAction, &QAction::triggered, this, [this] { TitkosBabraloActionExecute(); });
    OKButton->setDefault(true);
    OKButton->setFocus();
}

TMentesInfoForm::~TMentesInfoForm() = default;

// Replaces the handler for every form shown from now on. Passing an empty function brings back the
// normal modal loop.
void TMentesInfoForm::SetShowHandler(std::function<void(TMentesInfoForm&)> Handler)
{
    showHandler() = std::move(Handler);
}

int TMentesInfoForm::showModal()
{
    if (const auto& handler = showHandler()) {
        // Set before the handler runs, so a handler that returns without accepting or rejecting
        // counts as "no".
        setResult(QDialog::Rejected);
        show();
        handler(*this);
        hide();
        return result();
    }
    return exec();
}

// Prepares one list for a program kind and empties it, so it must run before rows are added.
// Without columns for the kind, the list is left with none.
void TMentesInfoForm::setupColumns(QTreeWidget* List, std::uint8_t Kind, bool Restore)
{
    const QList<TCompanyColumn> columns = CompanyColumns(Kind);
    List->clear();
    List->setColumnCount(static_cast<int>(columns.size()));
    QStringList captions;
    for (const TCompanyColumn& c : columns)
        captions << c.Caption;
    List->setHeaderLabels(captions);
    int others = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const int width = Restore ? columns[i].RestoreWidth : columns[i].BackupWidth;
        List->setColumnWidth(i, width);
        if (i != 1) others += width;
        if (columns[i].RightAligned) List->headerItem()->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The name column takes what the others leave of the list's width.
    if (columns.size() > 1) {
        // Example for kind 1 in backup mode: the other columns add up to 554, so a list 700 wide
        // with a frame of 1 and a scroll bar of 16 leaves 700 - 2 - 16 - 554 = 128 for the name.
        // When less is left than the name column's backup width, that width is used.
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        List->setColumnWidth(1, std::max(columns[1].BackupWidth, List->width() - 2 * frame - scroll - others));
    }
}

void TMentesInfoForm::SetupBackupColumns(std::uint8_t ProgramKind)
{
    setupColumns(MentendoCegekLV, ProgramKind, false);
    setupColumns(FelulirandoMentesbenCegekLV, ProgramKind, false);
}

void TMentesInfoForm::SetupRestoreColumns(std::uint8_t ProgramKind)
{
    setupColumns(VisszatoltesKeszitendoCegekLV, ProgramKind, true);
    setupColumns(VisszatoltesMentesbenCegekLV, ProgramKind, true);
}

// Adds one row to any of the four lists. It takes the alignment from the columns of m_kind, so
// m_kind must be set before the first row. RawCaption is for captions that are not tax numbers,
// such as the one for a new company, and must not be formatted as one.
void TMentesInfoForm::AddCompanyRow(QTreeWidget* Items, const QString& Caption, bool RawCaption,
                                    const QStringList& Values, const QList<bool>& Available,
                                    const QString& CompanyName)
{
    auto* item = new QTreeWidgetItem(Items);
    item->setText(0, RawCaption ? Caption : library::FormatTaxNumber(Caption));
    item->setText(1, CompanyName);
    const QList<TCompanyColumn> columns = CompanyColumns(m_kind);
    // Six is the most CompanyCells can deliver: year, last edit, last backup and up to three
    // counts, filling columns 2 to 7. A value without a flag counts as available.
    for (int i = 0; i < Values.size() && i < 6; ++i) {
        const int column = i + 2;
        item->setText(column, Available.value(i, true) ? Values[i] : NoInfoText);
        if (column < columns.size() && columns[column].RightAligned)
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Rows start ticked, so accepting at once restores every listed company.
    if (Items->property("checkable").toBool()) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
    }
}

void TMentesInfoForm::addCompany(QTreeWidget* List, std::uint8_t Kind, const TKarbantartasCegInfo& Company)
{
    // ConfirmRestore makes the same check before it records codes and file names, because a row
    // left out here must not leave an entry there.
    if (CompanyColumns(Kind).isEmpty()) return;
    const TCompanyCells cells = CompanyCells(Kind, Company);
    AddCompanyRow(List, Company.Adoszam, false, cells.Values, cells.Available, Company.Cegnev);
}

// The mode is not stored anywhere: it is read from the group box that ConfirmRestore hides and
// ConfirmBackupOverwrite leaves alone. Hiding that box for another reason would make OKButtonClick
// skip the restore checks.
bool TMentesInfoForm::backupMode() const
{
    return !MentesFileInfoGB->isHidden();
}

// Shows the planned backup above the existing file and returns true if the user agrees to
// overwrite. A file that cannot be read does not end the question; it only brings up the red error
// label.
bool TMentesInfoForm::ConfirmBackupOverwrite(const TKarbantartasAdatok& Job, const QString& FileName)
{
    m_kind = Job.Program.ProgramKod;
    SetupBackupColumns(m_kind);
    // The repair action works on the file named in the restore half of the form, which this mode
    // never fills.
    TitkosBabraloAction->setEnabled(false);
    VisszatoltesKeszitendoInfoGB->hide();
    VisszatoltesMentesInfo2GB->hide();

    TKarbantartasAdatok file;
    // Gives the record defined contents before reading, since the labels below are filled from it
    // even when the read fails.
    InitKarbantartasAdatok(file);
    const bool read = ReadBackupInfoFromFile(FileName, file, true);
    MentesErrorLabel->setVisible(!read);
    MentesFileNameLabel->setText(FileName);
    LemezSzamLabel->setText(QString::number(file.KarbantartasInfo.KotetekSzama) + QStringLiteral(" db."));
    ProgramAzonositoLabel->setText(library::ProgramKindInfo(file.Program.ProgramKod).ProductName);
    MentesDatumLabel->setText(MentesInfoStamp(file.KarbantartasInfo.Idopont));
    CurrentDatumLabel->setText(MentesInfoStamp(platform::Now()));
    const QString type = file.KarbantartasInfo.MentesTipus.toUpper();
    MentesTipusLabel->setText(type == u"DATA"      ? QStringLiteral("adat mentés")
                              : type == u"PROGRAM" ? QStringLiteral("program mentés")
                                                   : QStringLiteral("ismeretlen!"));
    CegInfo1Label->setText(QStringLiteral("Céginformációk (%1 cég):").arg(file.CegekSzama()));
    CegInfo2Label->setText(QStringLiteral("Céginformációk (%1 cég):").arg(Job.CegekSzama()));
    Label12->setText(QStringLiteral("Készítendő mentés"));
    Label5->setText(QStringLiteral("Meglévő mentés"));
    FelulirandoMentesbenCegekLV->clear();
    // The rows of the existing file use the columns of the job's program kind, so both lists have
    // the same layout.
    for (const TKarbantartasCegInfo& c : file.Cegek)
        addCompany(FelulirandoMentesbenCegekLV, m_kind, c);
    MentendoCegekLV->clear();
    for (const TKarbantartasCegInfo& c : Job.Cegek)
        addCompany(MentendoCegekLV, m_kind, c);
    VisszatoltesKozosokLabel->hide();
    VisszatoltesKozosokCLB->hide();
    KozosAdatokButton->hide();
    resize(width(), 434);
    return showModal() == QDialog::Accepted;
}

// Shows the restore targets above the companies of the backup. Backup is both input and output:
// its selection flags are rewritten on acceptance and stay untouched on refusal.
bool TMentesInfoForm::ConfirmRestore(const TKarbantartasAdatok& Job, TKarbantartasAdatok& Backup)
{
    m_kind = Job.Program.ProgramKod;
    SetupRestoreColumns(m_kind);
    TitkosBabraloAction->setEnabled(true);
    MentesCegInfoGB->hide();
    MentesFileInfoGB->hide();
    KerdesSzoveg->setText(QStringLiteral("Kívánja visszatölteni a cége(ke)t?"));
    MentesFileNameLabel2->setText(Backup.KarbantartasInfo.FileName);
    MentesDatumLabel2->setText(MentesInfoStamp(Backup.KarbantartasInfo.Idopont));
    LemezSzamLabel2->setText(QString::number(Backup.KarbantartasInfo.KotetekSzama) + QStringLiteral(" db."));
    Label12->setText(QStringLiteral("Felülírandó cégek"));
    Label5->setText(QStringLiteral("Mentésfájl által tartalmazott cégek"));

    VisszatoltesKeszitendoCegekLV->clear();
    // These two lists run parallel to the rows of the target list. Each branch below that adds a
    // row also adds one entry to both, which lets eventFilter use the row number as index.
    CegKodokIL.clear();
    CegDBFileNamesLC.clear();
    const bool hasColumns = !CompanyColumns(m_kind).isEmpty();
    for (const TKarbantartasCegInfo& t : Job.CelCegek) {
        // The code tells the kind of target: above 0 is an existing company to be overwritten, 0 a
        // new company, below 0 a new year of a company. Year 0 therefore stays blank for a new
        // company but reads "Aktuális" for a new year.
        if (t.Kod > 0) {
            if (!hasColumns) continue;
            addCompany(VisszatoltesKeszitendoCegekLV, m_kind, t);
            CegKodokIL << t.Kod;
            CegDBFileNamesLC << t.DBFileNev;
            continue;
        }
        if (!hasColumns) continue;
        const QString name = t.Cegnev + QStringLiteral(" (") + t.Adoszam + QLatin1Char(')');
        QString year;
        if (t.Kod == 0)
            year = t.Ev > 0 ? QString::number(t.Ev) : QString();
        else
            year = t.Ev == 0 ? QStringLiteral("Aktuális") : QString::number(t.Ev);
        AddCompanyRow(VisszatoltesKeszitendoCegekLV,
                      t.Kod == 0 ? QStringLiteral("Új cég felvitele") : QStringLiteral("Új év felvitele"), true,
                      {year}, {true}, name);
        // Nothing exists yet for this target, and the code 0 keeps a right click from opening
        // company information for it.
        CegKodokIL << 0;
        CegDBFileNamesLC << QString();
    }
    // One empty text per company in the backup, so CheckRestoreTarget can store its answer by
    // index.
    RestoreRefusals.clear();
    for (int i = 0; i < Backup.Cegek.size(); ++i)
        RestoreRefusals << QString();
    VisszatoltesMentesbenCegekLV->clear();
    for (const TKarbantartasCegInfo& c : Backup.Cegek)
        addCompany(VisszatoltesMentesbenCegekLV, m_kind, c);

    VisszatoltesKozosokCLB->clear();
    m_commonItems.clear();
    for (int i = 0; i < Backup.KozosAdatok.size(); ++i) {
        const TKozosDBAdatok& t = Backup.KozosAdatok[i];
        if (!IsRestorableCommonTable(t.TableName)) continue;
        auto* item = new QListWidgetItem(t.Megnevezes, VisszatoltesKozosokCLB);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(t.Visszatoltendo ? Qt::Checked : Qt::Unchecked);
        // Tables that cannot be restored get no row, so row numbers and table indexes drift apart.
        // If tables 0 and 2 qualify, this holds 0 and 2, and the tick of row 1 goes back to table
        // 2.
        m_commonItems << i;
    }
    // The shared tables stay out of sight until their button is pressed, but their ticks count and
    // are read back even if the list is never opened.
    VisszatoltesKozosokLabel->hide();
    VisszatoltesKozosokCLB->hide();
    resize(width(), 434);
    // The button is offered only for backups whose maintenance program was version 2.2 or later.
    KozosAdatokButton->setVisible(versionAtLeast(Backup.Karbantarto.Verzioszam, 2, 2));

    // OKButtonClick and CheckRestoreTarget work from these members while the dialog is open, so
    // they must be filled before it is shown.
    TargetJob = Job;
    BackupJob = Backup;
    if (showModal() != QDialog::Accepted) return false;
    // Row i belongs to company i because the rows were added in that order. If the kind has no
    // columns there are no rows, and the flags keep their earlier values.
    for (int i = 0; i < VisszatoltesMentesbenCegekLV->topLevelItemCount() && i < Backup.Cegek.size(); ++i)
        Backup.Cegek[i].Kijelolt = VisszatoltesMentesbenCegekLV->topLevelItem(i)->checkState(0) == Qt::Checked;
    for (int row = 0; row < m_commonItems.size(); ++row)
        Backup.KozosAdatok[m_commonItems[row]].Visszatoltendo =
            VisszatoltesKozosokCLB->item(row)->checkState() == Qt::Checked;
    return true;
}

// Compares a company of the backup with the target at the same position, and keeps the reason of a
// refusal for the message in OKButtonClick.
bool TMentesInfoForm::CheckRestoreTarget(int Index)
{
    // An index outside either list has no pair to compare, and the answer is true.
    if (Index < 0 || Index >= BackupJob.Cegek.size() || Index >= TargetJob.CelCegek.size()) return true;
    // The namespace is needed because this method hides the free function of the same name. An
    // empty text from it means there is no objection.
    const QString refusal = maintenance::CheckRestoreTarget(BackupJob.Cegek[Index], TargetJob.CelCegek[Index]);
    if (Index < RestoreRefusals.size()) RestoreRefusals[Index] = refusal;
    return refusal.isEmpty();
}

// Closes the dialog at once in backup mode. In restore mode it first wants at least one ticked
// company or shared table, and each return without accept leaves the dialog open for the user to
// correct the choice.
void TMentesInfoForm::OKButtonClick()
{
    if (backupMode()) {
        accept();
        return;
    }
    bool anyCompany = false;
    for (int i = 0; i < VisszatoltesMentesbenCegekLV->topLevelItemCount(); ++i)
        anyCompany = anyCompany || VisszatoltesMentesbenCegekLV->topLevelItem(i)->checkState(0) == Qt::Checked;
    bool anyCommon = false;
    for (int i = 0; i < VisszatoltesKozosokCLB->count(); ++i) {
        const QListWidgetItem* item = VisszatoltesKozosokCLB->item(i);
        anyCommon = anyCommon || ((item->flags() & Qt::ItemIsEnabled) && item->checkState() == Qt::Checked);
    }
    if (!anyCompany && !anyCommon) {
        library::ShowWarningMessage(QStringLiteral("Legalább egy visszatöltendő céget/évet ki kell választania!"));
        return;
    }
    // The targets are compared only for program kind 3, and only for ticked rows. The first
    // refusal ends the check, so the user sees one reason at a time.
    if (TargetJob.Program.ProgramKod == 3) {
        for (int i = 0; i < VisszatoltesMentesbenCegekLV->topLevelItemCount(); ++i) {
            if (VisszatoltesMentesbenCegekLV->topLevelItem(i)->checkState(0) != Qt::Checked) continue;
            if (CheckRestoreTarget(i)) continue;
            // Indexing needs no check here, since CheckRestoreTarget returns false only for an
            // index inside both lists.
            const TKarbantartasCegInfo& c = BackupJob.Cegek[i];
            // The reason and the company line are converted to markup separately, and the line
            // break is joined in unconverted so that it keeps its meaning as markup.
            library::ShowWarningMessage(
                library::PlainTextToMarkup(QStringLiteral("A visszatöltést nem lehet megkezdeni a következő ok "
                                                          "miatt: ") +
                                           RestoreRefusals[i]) +
                QStringLiteral("<CR><LF>") +
                library::PlainTextToMarkup(QStringLiteral("Cégnév: ") + c.Cegnev + QStringLiteral("; adószám: ") +
                                           library::FormatTaxNumber(c.Adoszam)));
            return;
        }
    }
    accept();
}

// Opens the list of shared tables and makes the form 70 higher to fit it. The button hides itself,
// so the list stays open until the dialog closes.
void TMentesInfoForm::KozosAdatokButtonClick()
{
    KozosAdatokButton->hide();
    VisszatoltesKozosokLabel->show();
    VisszatoltesKozosokCLB->show();
    resize(width(), 504);
    VisszatoltesKozosokCLB->setFocus();
}

void TMentesInfoForm::TitkosBabraloActionExecute()
{
    // A disabled action does not fire from its shortcut; this check covers a direct call of the
    // method.
    if (!TitkosBabraloAction->isEnabled()) return;
    const QString file = MentesFileNameLabel2->text();
    if (!RepairBackupHeader(file)) return;
    // The repaired file is read into a fresh record just to renew the number of volumes on screen.
    // If that read fails, the old text stays, and the job records are not changed in either case.
    TKarbantartasAdatok again;
    InitKarbantartasAdatok(again);
    if (ReadBackupInfoFromFile(file, again, true))
        LemezSzamLabel2->setText(QString::number(again.KarbantartasInfo.KotetekSzama) + QStringLiteral(" db."));
}

bool TMentesInfoForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == VisszatoltesKeszitendoCegekLV->viewport() && Event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() == Qt::RightButton) {
            // The position is relative to the viewport, which is what itemAt expects. A press
            // below the last row finds no item and gives row -1.
            QTreeWidgetItem* item = VisszatoltesKeszitendoCegekLV->itemAt(mouse->position().toPoint());
            const int row = item ? VisszatoltesKeszitendoCegekLV->indexOfTopLevelItem(item) : -1;
            if (row >= 0 && row < CegKodokIL.size() && CegKodokIL[row] > 0)
                ShowCompanyInfo(CegDBFileNamesLC[row], item->text(1), item->text(0), CegKodokIL[row]);
        }
    }
    // The press is not swallowed, so the list still handles it in its usual way, such as selecting
    // the row.
    return QDialog::eventFilter(Watched, Event);
}

} // namespace maintenance
