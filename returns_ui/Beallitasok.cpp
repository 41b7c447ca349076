/*
 * Shows a modal dialog for the program folders, the file name scheme and the print options kept in
 * the shared settings object. Each time the dialog opens, the controls are filled from that
 * object. Edits stay in the controls until the save action copies them back and writes the
 * settings out, and only a successful write closes the dialog as accepted. Keys reach the actions
 * through an event filter set on the controls, so one place decides whether a key moves the focus
 * or is left to the control.
 */
#include "returns_ui/Beallitasok.h"

#include "library/DialogEditsUnit.h"
#include "library/Dialogs.h"
#include "library/GeneralCommon.h"
#include "library/PendingUpdate.h"
#include "returns_ui/FormActions.h"
#include "returns_ui/Main.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace returns_ui
{

// The actions must exist before the two buttons, which take their captions from them. Values are
// not loaded here but when the dialog is shown.
TBeallitasokForm::TBeallitasokForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BeallitasokForm"));
    setWindowTitle(QStringLiteral("Beállítások"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // All six path edits share one button handler. The Tag property set here travels with the
    // edit, and the handler reads it back to word the folder prompt.
    auto pathEdit = [this, form](const QString& name, const QString& label, int tag) {
        auto* e = new library::TCommonDialogEdit(this);
        e->setObjectName(name);
        e->setProperty("Tag", tag);
        e->setMaxLength(255);
        e->setMinimumWidth(360);
        e->OnButtonClick = [this](library::TCustomDialogEdit* sender) { BerPathEditButtonClick(sender); };
        e->installEventFilter(this);
        form->addRow(label, e);
        return e;
    };
    BerPathEdit = pathEdit(QStringLiteral("BerPathEdit"), QStringLiteral("Rov2006 program útvonala:"), 1);
    VordanPathEdit =
        pathEdit(QStringLiteral("VordanPathEdit"), QStringLiteral("Vordan2006 program útvonala:"), 2);
    KelvarPathEdit =
        pathEdit(QStringLiteral("KelvarPathEdit"), QStringLiteral("Kelvar2006 program útvonala:"), 3);
    Vad2007PathEdit =
        pathEdit(QStringLiteral("Vad2007PathEdit"), QStringLiteral("Zor2007 program útvonala:"), 1);
    Vordan2007PathEdit =
        pathEdit(QStringLiteral("Vordan2007PathEdit"), QStringLiteral("Vordan2007 program útvonala:"), 2);
    Kelvar2007PathEdit =
        pathEdit(QStringLiteral("Kelvar2007PathEdit"), QStringLiteral("Kelvar2007 program útvonala:"), 3);
    FajlnevkepzesCombo = new QComboBox(this);
    FajlnevkepzesCombo->setObjectName(QStringLiteral("FajlnevkepzesCombo"));
    FajlnevkepzesCombo->addItems({QStringLiteral("Cég nevéből"), QStringLiteral("Cég adószámából"),
                                  QStringLiteral("Cég adószámából és nevéből")});
    FajlnevkepzesCombo->installEventFilter(this);
    // While the list is open it is the view that receives the keys, so without its own filter F2
    // could open the list but not close it.
    FajlnevkepzesCombo->view()->installEventFilter(this);
    form->addRow(QStringLiteral("Fájlnév képzése [F2]:"), FajlnevkepzesCombo);
    layout->addLayout(form);
    auto check = [this, layout](const QString& name, const QString& caption) {
        auto* c = new QCheckBox(caption, this);
        c->setObjectName(name);
        c->installEventFilter(this);
        layout->addWidget(c);
        return c;
    };
    UresekCB = check(QStringLiteral("UresekCB"), QStringLiteral("Üres sorok megjelenítése nyomtatásban"));
    AltalanosNyomtatasCB =
        check(QStringLiteral("AltalanosNyomtatasCB"), QStringLiteral("Általános nyomtatási mód"));
    FestekPazarlasCB = check(QStringLiteral("FestekPazarlasCB"),
                             QStringLiteral("0608A összetevők nyomtatásánál páros sorok kiemelése"));

    OKAction =
        AddFormAction(this, QStringLiteral("OKAction"), QStringLiteral("Ment [PgDn]"), Qt::Key_PageDown);
    // No shortcut is given because QDialog already rejects on Esc, which is also what this action
    // does.
    BezarAction =
        AddFormAction(this, QStringLiteral("BezarAction"), QStringLiteral("Bezár [Esc]"), QKeySequence());
    // Enter, Down and Up move the focus; the controls' key filter triggers them,
    // so an edit or the combo never takes these keys for itself.
    ReturnAction = AddFormAction(this, QStringLiteral("ReturnAction"), QString(), QKeySequence());
    DownAction = AddFormAction(this, QStringLiteral("DownAction"), QString(), QKeySequence());
    UpAction = AddFormAction(this, QStringLiteral("UpAction"), QString(), QKeySequence());
    connect(OKAction, &QAction::triggered, this, [this] { OKActionExecute(); });
    connect(BezarAction, &QAction::triggered, this, &QDialog::reject);
    connect(ReturnAction, &QAction::triggered, this, [this] { moveFocus(true); });
    connect(DownAction, &QAction::triggered, this, [this] { moveFocus(true); });
    connect(UpAction, &QAction::triggered, this, [this] { moveFocus(false); });

    VerzioszamLabel = new QLabel(this);
    VerzioszamLabel->setObjectName(QStringLiteral("VerzioszamLabel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(VerzioszamLabel);
    buttons->addStretch();
    BitBtn1 = new QPushButton(OKAction->text(), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BezarButton = new QPushButton(BezarAction->text(), this);
    BezarButton->setObjectName(QStringLiteral("BezarButton"));
    for (QPushButton* b : {BitBtn1, BezarButton}) {
        // A push button in a QDialog is auto-default unless told otherwise, and could then answer
        // an Enter pressed in another control, where Enter is meant to move the focus.
        b->setAutoDefault(false);
        b->installEventFilter(this);
        buttons->addWidget(b);
    }
    // Clicks go through the actions, so button and shortcut run the same code.
    connect(BitBtn1, &QPushButton::clicked, OKAction, &QAction::trigger);
    connect(BezarButton, &QPushButton::clicked, BezarAction, &QAction::trigger);
    layout->addLayout(buttons);
}

TBeallitasokForm::~TBeallitasokForm() = default;

void TBeallitasokForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimized window is
    // restored. Loading the settings again then would throw away edits not yet saved.
    if (!event->spontaneous()) {
        FormShow();
        BerPathEdit->setFocus();
    }
}

void TBeallitasokForm::FormShow()
{
    const TDuvedorediINISettings& s = Settings();
    BerPathEdit->setText(s.BerPath);
    VordanPathEdit->setText(s.VordanPath);
    KelvarPathEdit->setText(s.KelvarPath);
    Vad2007PathEdit->setText(s.Vad2007Path);
    Vordan2007PathEdit->setText(s.Vordan2007Path);
    Kelvar2007PathEdit->setText(s.Kelvar2007Path);
    // The combo has three entries, 0 to 2. A stored value outside that range, such as 3, becomes
    // -1, which leaves nothing selected.
    FajlnevkepzesCombo->setCurrentIndex(s.FajlnevKepzes >= 0 && s.FajlnevKepzes < 3 ? s.FajlnevKepzes : -1);
    UresekCB->setChecked(s.UresekNyomtatasa);
    AltalanosNyomtatasCB->setChecked(s.AltalanosNyomtatasiMod);
    FestekPazarlasCB->setChecked(s.OsszetevokSorKiemeles);
    VerzioszamLabel->setText(QStringLiteral("Verziószám: ") + library::ProgramVersionText());
}

void TBeallitasokForm::OKActionExecute()
{
    TDuvedorediINISettings& s = Settings();
    s.BerPath = BerPathEdit->text();
    s.VordanPath = VordanPathEdit->text();
    s.KelvarPath = KelvarPathEdit->text();
    s.Vad2007Path = Vad2007PathEdit->text();
    s.Vordan2007Path = Vordan2007PathEdit->text();
    s.Kelvar2007Path = Kelvar2007PathEdit->text();
    s.FajlnevKepzes = FajlnevkepzesCombo->currentIndex();
    s.UresekNyomtatasa = UresekCB->isChecked();
    s.AltalanosNyomtatasiMod = AltalanosNyomtatasCB->isChecked();
    s.OsszetevokSorKiemeles = FestekPazarlasCB->isChecked();
    // A save that did not reach the disk keeps the dialog open: closing it
    // with "saved" would let the user believe the folders were kept.
    if (!WriteSettings()) return;
    // The result 1 equals QDialog::Accepted, while reject() ends the dialog with 0, so the caller
    // can tell a save from a cancel.
    done(1);
}

QString TBeallitasokForm::FolderPrompt(int tag)
{
    const QString program = tag == 1   ? QStringLiteral("Rov2006")
                            : tag == 2 ? QStringLiteral("Vordan2006")
                                       : QStringLiteral("Kelvar2006");
    return QStringLiteral("Válassza ki a ") + program + QStringLiteral(" program útvonalát!");
}

// The result always ends in a slash, so a file name can be appended directly. The trailing
// separator is removed first to avoid doubling it.
QString TBeallitasokForm::ChosenFolderText(const QString& folder)
{
    return library::RemoveTrailingBackslash(folder) + QLatin1Char('/');
}

// The dialog starts from the folder now in the edit. Cancelling leaves the text as it was, and a
// chosen folder changes only the edit, not the settings.
void TBeallitasokForm::BerPathEditButtonClick(library::TCustomDialogEdit* sender)
{
    library::TOpenDialog dialog(this, library::TCommonDialogKind::Folder);
    dialog.SetTitle(FolderPrompt(sender->property("Tag").toInt()));
    dialog.SetInitialDir(sender->text());
    if (dialog.Execute(this)) sender->setText(ChosenFolderText(dialog.FileName()));
}

// Follows the tab order of the dialog, forward or backward.
void TBeallitasokForm::moveFocus(bool forward)
{
    focusNextPrevChild(forward);
}

// Returning true consumes the key, so the watched control never sees it.
bool TBeallitasokForm::eventFilter(QObject* watched, QEvent* event)
{
    // This test must stay ahead of any use of the combo: the path edits get the filter before the
    // combo is created, and other events may pass through here by then.
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool inPopup = watched == FajlnevkepzesCombo->view();
    if (key->key() == Qt::Key_F2 && (watched == FajlnevkepzesCombo || inPopup)) {
        if (inPopup)
            FajlnevkepzesCombo->hidePopup();
        else
            FajlnevkepzesCombo->showPopup();
        return true;
    }
    // The open list needs Enter and the arrows to pick an entry, so only F2 is taken from it. Ctrl
    // and Alt combinations also pass through, for instance Alt+Down, which opens a combo box.
    if (inPopup || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return QDialog::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on a button presses it, as everywhere.
        if (qobject_cast<QPushButton*>(watched)) return false;
        ReturnAction->trigger();
        return true;
    // In the closed combo Down and Up would otherwise change the selection. Here they only move
    // the focus, so walking through the fields alters no value.
    case Qt::Key_Down:
        DownAction->trigger();
        return true;
    case Qt::Key_Up:
        UpAction->trigger();
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

// Blocks until the dialog closes and returns 1 after a successful save, 0 when it was dismissed.
int EditSettings()
{
    TBeallitasokForm form(MainForm);
    return form.exec();
}

} // namespace returns_ui
