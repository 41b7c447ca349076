/*
 * Builds the wizard pages for configuring and maintaining the database server and ties their
 * controls to the logic classes that do the work. A page's Enter fills the controls from the job
 * or the logic, its handlers hand the typed values to a logic object, and Leave stores the choice
 * or releases what the page holds. Button handlers run inside guarded, which turns exceptions into
 * error boxes. The task page stores the chosen task in the job's SzerverFeladat when it is left,
 * and the database maintenance page passes that value to its logic at each action, so the task
 * page has to be left first.
 */
#include "maintenance/SQLServerPages.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"
#include "library/GeneralEditUnit.h"
#include "library/IBQuery.h"
#include "library/MessageUnit.h"
#include "library/ProgressUnit.h"
#include "library/TalvexControls.h"
#include "library/TetelSelect.h"
#include "maintenance/Informaciok.h"
#include "maintenance/ServicesUnit.h"
#include "maintenance/UtvonalFigyelmezteto.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace maintenance
{

namespace
{

QLineEdit* passwordEdit(QWidget* parent, const char* name)
{
    // The parent owns the edit and deletes it. The object name equals the member's name at the
    // calls here, so the widget can also be found by name with findChild.
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    // Firebird 3 checks every character of a password (Srp).
    e->setMaxLength(32);
    return e;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel* boldLabel(QWidget* parent, const char* name, bool red = false)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // The font is copied from the label and changed in one property, so family and size stay those
    // of the application. The palette below is handled the same way.
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    if (red) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        l->setPalette(p);
    }
    return l;
}

// Exceptions of a button reach the error box, as any event handler's do.
template <typename F> void guarded(F f)
{
    // An abort ends the action silently; its handler stands first because the first one that fits
    // is taken. The other texts become markup, so that a < in a message is shown and not read as a
    // tag. Anything thrown that is neither a platform nor a standard exception passes through, and
    // Qt does not support exceptions leaving an event handler.
    try {
        f();
    } catch (const platform::EAbort&) {
    } catch (const platform::Exception& e) {
        library::ShowErrorMessage(library::PlainTextToMarkup(e.Message()));
    } catch (const std::exception& e) {
        library::ShowErrorMessage(library::PlainTextToMarkup(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace

// --- Task page ----------------------------------------------------------------

TServiceSelectPage::TServiceSelectPage(TKarbantartasAdatok& Job, QWidget* Parent) : QWidget(Parent), m_job(Job)
{
    setObjectName(QStringLiteral("ServiceSelectTS"));
    auto* main = new QVBoxLayout(this);
    main->addWidget(new QLabel(QStringLiteral("Kérem, válasszon az alábbi feladatok közül:"), this));
    ServicePanel = new QWidget(this);
    ServicePanel->setObjectName(QStringLiteral("ServicePanel"));
    auto* panel = new QVBoxLayout(ServicePanel);
    main->addWidget(ServicePanel);
    main->addStretch();
    // The Tag property carries the task code: SelectedTask reads it from the checked button and
    // Enter looks for it. All buttons have ServicePanel as their parent, which makes them exclude
    // each other. The event filter is what lets a double click move on to the next page.
    auto radio = [&](const char* name, int tag, const QString& caption, bool enabled = true) {
        auto* rb = new QRadioButton(caption, ServicePanel);
        rb->setObjectName(QString::fromLatin1(name));
        rb->setProperty("Tag", tag);
        rb->setEnabled(enabled);
        rb->installEventFilter(this);
        panel->addWidget(rb);
        return rb;
    };
    ConfigServiceRB = radio("ConfigServiceRB", sfConfig, QStringLiteral("Program konfigurálás (csatlakozási adatok szerkesztése)"));
    CegDBServiceRB = radio("CegDBServiceRB", sfCompanyDatabase, QStringLiteral("Cégadatbázis frissítése / karbantartása"));
    RendszerDBServiceRB = radio("RendszerDBServiceRB", sfSystemDatabase, QStringLiteral("Rendszeradatbázis frissítése / karbantartása"));
    PortServiceRB = radio("PortServiceRB", sfPort, QStringLiteral("Port és ZeBeDee konfigurálás"), false);
    PermissionServiceRB = radio("PermissionServiceRB", sfPermissions, QStringLiteral("SQL szerver jogok kezelése"));
    LastUpdateRB = radio("LastUpdateRB", sfLastUpdate, QStringLiteral("Utolsó frissítés előtti állapot visszaállítása"), false);
    LogServiceRB = radio("LogServiceRB", sfLog, QStringLiteral("Naplók kezelése"));
    SetupServiceRB = radio("SetupServiceRB", sfSetup, QStringLiteral("Telepítéssel kapcsolatos javítások"));
    SecurityServiceRB = radio("SecurityServiceRB", sfSecurity, QStringLiteral("Biztonság ellenőrzése"), false);
    // Hidden as well as disabled: the user cannot reach it, and Enter passes over it because it
    // checks only enabled buttons.
    SecurityServiceRB->setVisible(false);
    CsatlakozasHibakeresesRB = radio("CsatlakozasHibakeresesRB", sfConnectionDebug, QStringLiteral("Csatlakozási hibakeresés és hibajavítás"));
    // Gives the group a choice from the start, which also stands when Enter finds no enabled
    // button for the job's task.
    ConfigServiceRB->setChecked(true);
}

std::uint8_t TServiceSelectPage::SelectedTask() const
{
    // The tag is an int in the property but a byte in the job, so a task code has to stay within 0
    // to 255.
    return static_cast<std::uint8_t>(library::GetCheckedRadioTag(ServicePanel, sfConfig));
}

void TServiceSelectPage::Enter()
{
    // If the stored task belongs to a disabled button, such as sfPort, nothing is checked here.
    // The earlier choice stays, and Leave then writes that one into the job.
    const int task = m_job.KarbantartasInfo.SzerverFeladat;
    for (QRadioButton* rb : ServicePanel->findChildren<QRadioButton*>())
        if (rb->property("Tag").toInt() == task && rb->isEnabled()) rb->setChecked(true);
}

void TServiceSelectPage::Leave()
{
    m_job.KarbantartasInfo.SzerverFeladat = SelectedTask();
}

bool TServiceSelectPage::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::MouseButtonDblClick) {
        if (auto* rb = qobject_cast<QRadioButton*>(Watched); rb && rb->isEnabled()) {
            // The button is checked before the signal goes out, because a receiver that leaves the
            // page at once reads the selection in Leave. Returning true ends the event here, so
            // the button does not handle it too. Disabled buttons fall through to the base class.
            rb->setChecked(true);
            emit NextRequested();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

THibakeresesPage::THibakeresesPage(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("HibakeresesTS"));
    auto* main = new QVBoxLayout(this);
    HibakeresesPC = new QTabWidget(this);
    HibakeresesPC->setObjectName(QStringLiteral("HibakeresesPC"));
    HibakeresesPC->addTab(new QWidget(HibakeresesPC), QStringLiteral(" Kliensként "));
    HibakeresesPC->addTab(new QWidget(HibakeresesPC), QStringLiteral(" Szerverként "));
    main->addWidget(HibakeresesPC);
}

// --- Program configuration page ---------------------------------------------

TConfigProgramPage::TConfigProgramPage(TKarbantartasAdatok& Job, QWidget* Parent)
    : QWidget(Parent), m_job(Job), m_logic(Job)
{
    setObjectName(QStringLiteral("ConfigProgramTS"));
    // CegKodEditChoose calls the chooser through this member, so another one can be put in its
    // place. It must return a position in Names, or a negative number when nothing was chosen.
    SelectCompany = [](const QString& Caption, const QStringList& Names, int Index) {
        return library::SelectTetel(Caption, Names, Index, nullptr, 0);
    };
    auto* form = new QFormLayout;
    ConfigProtocolCombo = new QComboBox(this);
    ConfigProtocolCombo->setObjectName(QStringLiteral("ConfigProtocolCombo"));
    // The order of the items is the protocol value: 0 is local and 1 is TCP/IP. Values, SetValues,
    // UpdateEnabling and showWarningIfTcp all test for index 1, so a new item may only go to the
    // end.
    ConfigProtocolCombo->addItems({QStringLiteral("Local (helyi gép)"), QStringLiteral("TCP/IP")});
    form->addRow(QStringLiteral("Protokoll:"), ConfigProtocolCombo);
    ConfigIPEdit = new QLineEdit(this);
    ConfigIPEdit->setObjectName(QStringLiteral("ConfigIPEdit"));
    ConfigIPEdit->setMaxLength(250);
    PingButton = button(this, "PingButton", QStringLiteral("Ping"));
    auto* ipRow = new QHBoxLayout;
    ipRow->addWidget(ConfigIPEdit);
    ipRow->addWidget(PingButton);
    form->addRow(QStringLiteral("Kiszolgáló:"), ipRow);
    ConfigDBPathEdit = new QLineEdit(this);
    ConfigDBPathEdit->setObjectName(QStringLiteral("ConfigDBPathEdit"));
    ConfigDBPathEdit->setMaxLength(250);
    ConfigDBPathButton = new QToolButton(this);
    ConfigDBPathButton->setObjectName(QStringLiteral("ConfigDBPathButton"));
    ConfigDBPathButton->setText(QStringLiteral("..."));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(ConfigDBPathEdit);
    pathRow->addWidget(ConfigDBPathButton);
    form->addRow(QStringLiteral("Adatbázisok mappája:"), pathRow);
    ConfigPortEdit = new QLineEdit(this);
    ConfigPortEdit->setObjectName(QStringLiteral("ConfigPortEdit"));
    ConfigPortEdit->setMaxLength(24);
    form->addRow(QStringLiteral("Port:"), ConfigPortEdit);
    ConfigUsernameEdit = new QLineEdit(this);
    ConfigUsernameEdit->setObjectName(QStringLiteral("ConfigUsernameEdit"));
    ConfigUsernameEdit->setMaxLength(31);
    form->addRow(QStringLiteral("Felhasználó:"), ConfigUsernameEdit);
    ConfigPasswordEdit = passwordEdit(this, "ConfigPasswordEdit");
    form->addRow(QStringLiteral("Jelszó:"), ConfigPasswordEdit);
    auto check = [&](const char* name, const QString& caption) {
        auto* cb = new QCheckBox(caption, this);
        cb->setObjectName(QString::fromLatin1(name));
        form->addRow(cb);
        return cb;
    };
    ConfigLocalCB = check("ConfigLocalCB", QStringLiteral("Kapcsolódás távoli gépként"));
    ConfigNetworkCB = check("ConfigNetworkCB", QStringLiteral("Hálózatos működés"));
    ConfigTelepitesKeszCB = check("ConfigTelepitesKeszCB", QStringLiteral("Telepítés befejezve"));
    UpdateEveryCaseCB = check("UpdateEveryCaseCB", QStringLiteral("Adatbázis frissítése következő indításkor"));
    DebugModeCB = check("DebugModeCB", QStringLiteral("Hibakeresési módban induljon a program legközelebb"));
    CegKodEdit = new library::TTalvexKeyMaskedEdit(this);
    CegKodEdit->setObjectName(QStringLiteral("CegKodEdit"));
    CegKodEdit->SetDefaultInteger(-1);
    CegKodEdit->installEventFilter(this);
    form->addRow(QStringLiteral("Aktuális cég kódja [F2]:"), CegKodEdit);
    ConnectionTesztAction = new QAction(QStringLiteral("Kiszolgálói teszt [F9]"), this);
    ConnectionTesztAction->setObjectName(QStringLiteral("ConnectionTesztAction"));
    ConnectionTesztAction->setShortcut(QKeySequence(Qt::Key_F9));
    // With this context F9 works only while the focus is on the page or inside it, and only
    // because the action is added to the page below. Other pages can use the same key without a
    // clash.
    ConnectionTesztAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(ConnectionTesztAction);
    ServerTestButton = button(this, "ServerTestButton", ConnectionTesztAction->text());
    ConfigFileNameLabel = new QLabel(this);
    ConfigFileNameLabel->setObjectName(QStringLiteral("ConfigFileNameLabel"));
    // Without this the label would guess the format, and a file name that looks like markup would
    // be shown wrongly.
    ConfigFileNameLabel->setTextFormat(Qt::PlainText);
    MentesBezarasInditasButton =
        button(this, "MentesBezarasInditasButton", QStringLiteral("Beállítások mentése és program indítása"));
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ServerTestButton);
    buttons->addWidget(MentesBezarasInditasButton);
    main->addLayout(buttons);
    main->addWidget(ConfigFileNameLabel);
    main->addStretch();

    // Both signals also come when code changes the control, so SetValues runs UpdateEnabling
    // through them as well.
    connect(ConfigProtocolCombo, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
    connect(ConfigLocalCB, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(PingButton, &QPushButton::clicked, this, [this] { guarded([this] { PingButtonClick(); }); });
    connect(ConnectionTesztAction, &QAction::triggered, this, [this] { guarded([this] { ConnectionTesztActionExecute(); }); });
    // The button only triggers the action, so a click and F9 go the same guarded way.
    connect(ServerTestButton, &QPushButton::clicked, ConnectionTesztAction, &QAction::trigger);
    connect(ConfigDBPathButton, &QToolButton::clicked, this, [this] { guarded([this] { ConfigDBPathBrowse(); }); });
    connect(MentesBezarasInditasButton, &QPushButton::clicked, this,
            [this] { guarded([this] { MentesBezarasInditasButtonClick(); }); });
    ConfigDBPathEdit->installEventFilter(this);
    // textEdited comes from typing only and not from setText, so loading the page or browsing for
    // a folder does not raise the warning through it. A warning already on view is left alone, so
    // it is not placed again at every key.
    connect(ConfigDBPathEdit, &QLineEdit::textEdited, this, [this] {
        if (ConfigDBPathEdit->hasFocus() && !PathWarning()->WarningShown()) showWarningIfTcp();
    });
}

TConfigProgramPage::~TConfigProgramPage()
{
    // Looks at m_warning directly and not through PathWarning, which would reach for the common
    // form while the page is being destroyed.
    if (m_warning && m_warning->WarningShown()) m_warning->HidePathWarning();
}

TUtvonalFigyelmeztetoForm* TConfigProgramPage::PathWarning() const
{
    // The page's own form goes before the common one. Placing, showing and hiding all go through
    // here, so they act on the same form.
    return m_warning ? m_warning.data() : &UtvonalFigyelmeztetoForm();
}

void TConfigProgramPage::showWarningIfTcp()
{
    // A local connection needs no warning about the path, so nothing is shown for index 0. Callers
    // need not test the protocol themselves.
    if (ConfigProtocolCombo->currentIndex() != 1) return;
    // Placed before it is shown, so that it does not appear first at its earlier position.
    PathWarning()->PlaceUnder(ConfigDBPathEdit);
    PathWarning()->ShowPathWarning();
}

void TConfigProgramPage::UpdateEnabling()
{
    // The server name needs only TCP/IP, the port needs the remote box as well: with TCP/IP chosen
    // and the box empty, the server can be edited and the port cannot. Disabled fields keep their
    // text, and Values still reads it.
    const bool tcp = ConfigProtocolCombo->currentIndex() == 1;
    ConfigIPEdit->setEnabled(tcp);
    ConfigPortEdit->setEnabled(tcp && ConfigLocalCB->isChecked());
}

TConfigPageValues TConfigProgramPage::Values() const
{
    // Takes the page as it stands now, saved or not, so the connection test and the company list
    // work with what is typed. The configuration file name comes from the member that SetValues
    // filled, because its label cannot be edited.
    TConfigPageValues v;
    v.ConfigFileName = m_configFileName;
    v.Protocol = ConfigProtocolCombo->currentIndex() == 1 ? 1 : 0;
    v.Server = ConfigIPEdit->text();
    v.DatabasePath = ConfigDBPathEdit->text();
    v.Port = ConfigPortEdit->text();
    v.User = ConfigUsernameEdit->text();
    v.Password = ConfigPasswordEdit->text();
    v.Remote = ConfigLocalCB->isChecked();
    v.Halozatos = ConfigNetworkCB->isChecked();
    v.TelepitesBefejezve = ConfigTelepitesKeszCB->isChecked();
    v.FrissitesMindenEsetben = UpdateEveryCaseCB->isChecked();
    v.HibakeresesiMod = DebugModeCB->isChecked();
    v.UtolsoCeg = CegKodEdit->AsInteger();
    return v;
}

void TConfigProgramPage::SetValues(const TConfigPageValues& v)
{
    m_configFileName = v.ConfigFileName;
    ConfigFileNameLabel->setText(v.ConfigFileName);
    ConfigFileNameLabel->setToolTip(v.ConfigFileName);
    ConfigNetworkCB->setChecked(v.Halozatos);
    ConfigTelepitesKeszCB->setChecked(v.TelepitesBefejezve);
    ConfigIPEdit->setText(v.Server);
    ConfigDBPathEdit->setText(v.DatabasePath);
    ConfigPortEdit->setText(v.Port);
    ConfigUsernameEdit->setText(v.User);
    ConfigPasswordEdit->setText(v.Password);
    ConfigLocalCB->setChecked(v.Remote);
    // Any protocol value other than 1 is shown as local, which keeps the index valid; Values
    // narrows it the same way when reading back.
    ConfigProtocolCombo->setCurrentIndex(v.Protocol == 1 ? 1 : 0);
    UpdateEveryCaseCB->setChecked(v.FrissitesMindenEsetben);
    CegKodEdit->SetAsInteger(v.UtolsoCeg);
    DebugModeCB->setChecked(v.HibakeresesiMod);
    // The signals call this only when a control really changes. If the loaded values equal the
    // ones already shown, no signal comes, and the enabling would be left as it was without this
    // call.
    UpdateEnabling();
}

void TConfigProgramPage::Enter()
{
    // Every entry overwrites all the fields with what the logic returns, so the page relies on no
    // value of its own from an earlier visit.
    SetValues(m_logic.Enter());
}

void TConfigProgramPage::Leave()
{
    // Only hides the warning; the typed values are not saved on leaving, that is SaveConfigPage's
    // work. The common form is hidden only if it is on view, while the page's own form is hidden
    // in either case.
    if (m_warning || UtvonalFigyelmeztetoForm().WarningShown()) PathWarning()->HidePathWarning();
}

void TConfigProgramPage::PingButtonClick()
{
    library::ShowProgress(QStringLiteral("Tesztelés"), QStringLiteral("Számítógép elérésének tesztelése folyamatban..."),
                          false, false);
    const bool answered = PingHost(ConfigIPEdit->text());
    // The progress window goes before the answer is shown, otherwise it would stay up for as long
    // as the message box is open.
    library::CloseProgress();
    if (answered)
        library::ShowInfoMessage(QStringLiteral("Számítógép elérhető."));
    else
        library::ShowWarningMessage(QStringLiteral("Számítógép nem válaszol az Echo-kérésre!"));
    ConfigIPEdit->setFocus();
}

void TConfigProgramPage::ConnectionTesztActionExecute()
{
    // The page is disabled for the length of the test, so that the values cannot be edited and a
    // second test cannot be started from it. It is enabled again before the message box opens.
    setEnabled(false);
    const TConnectionTestResult r = m_logic.ConnectionTest(Values());
    setEnabled(true);
    // A missing client library ends the action without a message from the page.
    if (r.ClientMissing) return;
    library::TMessageRequest request;
    request.Text = library::PlainTextToMarkup(r.Message);
    request.Caption = r.Caption;
    request.Flags = r.Success ? library::MB_ICONINFORMATION : library::MB_ICONWARNING;
    library::ShowMessageRequest(request);
    // focusWidget gives the page's own child that had the focus last, even though the message box
    // has taken the focus meanwhile. If that was a text field, its text is selected, ready to be
    // typed over.
    if (auto* edit = qobject_cast<QLineEdit*>(focusWidget())) edit->selectAll();
}

void TConfigProgramPage::CegKodEditChoose()
{
    QStringList names;
    QList<qint32> codes;
    // No companies and a failed listing are treated alike: the chooser does not open and the code
    // in the field stays.
    if (m_logic.ListCompanies(Values(), names, codes) <= 0) return;
    // Names and codes run in parallel, so a position in one is valid in the other. With codes 3,
    // 7, 12 and 7 in the field, the chooser starts at position 1; choosing position 2 puts 12 into
    // the field. A code that is not in the list starts it with -1.
    const int chosen = SelectCompany(QStringLiteral("Aktuális cég kiválasztása"), names,
                                     codes.indexOf(CegKodEdit->AsInteger()));
    if (chosen >= 0 && chosen < codes.size()) CegKodEdit->SetAsInteger(codes[chosen]);
}

void TConfigProgramPage::ConfigDBPathBrowse()
{
    PathWarning()->HidePathWarning();
    library::TOpenDialog dialog(this, library::TCommonDialogKind::Folder);
    dialog.SetTitle(QStringLiteral("Az adatbázisokat tároló mappa kiválasztása"));
    dialog.SetFileName(ConfigDBPathEdit->text());
    dialog.SetInitialDir(ConfigDBPathEdit->text());
    if (dialog.Execute(this)) ConfigDBPathEdit->setText(TConfigProgramLogic::FolderWithSlash(dialog.FileName()));
    // Giving the focus back raises FocusIn on the edit, so with TCP/IP the event filter brings the
    // warning up again after the dialog.
    ConfigDBPathEdit->setFocus();
    ConfigDBPathEdit->selectAll();
}

bool TConfigProgramPage::SaveConfigPage()
{
    const bool saved = m_logic.Save(Values());
    // The last error is read at once, before another call can replace it. The result is returned
    // as well, so that the caller can stop.
    if (!saved)
        library::ShowWarningMessage(library::PlainTextToMarkup(OperationFailedText(library::LastErrorMessage())));
    return saved;
}

void TConfigProgramPage::MentesBezarasInditasButtonClick()
{
    // The program starts only after a successful save, so it does not come up with the old
    // settings while the new ones are lost.
    if (SaveConfigPage()) m_logic.StartProgram();
}

bool TConfigProgramPage::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == CegKodEdit) {
        if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_F2) {
            // Called from the filter and not from a connected button, so it needs its own guarded.
            // Returning true keeps F2 and the double click from the edit, which would otherwise
            // select a word at the double click.
            guarded([this] { CegKodEditChoose(); });
            return true;
        }
        if (Event->type() == QEvent::MouseButtonDblClick) {
            guarded([this] { CegKodEditChoose(); });
            return true;
        }
    } else if (Watched == ConfigDBPathEdit) {
        // Both focus events go on to the base class, so the edit still gets its cursor and
        // selection. FocusOut also comes when another window is activated, and the warning is then
        // hidden too.
        if (Event->type() == QEvent::FocusIn) showWarningIfTcp();
        if (Event->type() == QEvent::FocusOut && PathWarning()->WarningShown()) PathWarning()->HidePathWarning();
    }
    return QWidget::eventFilter(Watched, Event);
}

void TConfigProgramPage::moveEvent(QMoveEvent* Event)
{
    QWidget::moveEvent(Event);
    // Only a warning on view is placed again. A hidden one gets its place in showWarningIfTcp,
    // just before it is shown.
    if (PathWarning()->WarningShown()) PathWarning()->PlaceUnder(ConfigDBPathEdit);
}

// --- Maintenance page ---------------------------------------------------------

TUpdateDatabasePage::TUpdateDatabasePage(TKarbantartasAdatok& Job, QWidget* Parent) : QWidget(Parent), m_job(Job)
{
    setObjectName(QStringLiteral("UpdateDatabaseTS"));
    // Value changes only on OK; after a cancel it keeps the caller's text and the result is false.
    // Being a member, the prompt can be replaced without touching versionButton.
    InputValue = [this](const QString& Caption, const QString& Prompt, QString& Value) {
        bool ok = false;
        const QString text = QInputDialog::getText(this, Caption, Prompt, QLineEdit::Normal, Value, &ok);
        if (ok) Value = text;
        return ok;
    };
    auto* main = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    ReindexDBButton = button(this, "ReindexDBButton", QStringLiteral("Újraszervezés"));
    SweepDBButton = button(this, "SweepDBButton", QStringLiteral("Adatbázis rendezése"));
    DBVersionButton = button(this, "DBVersionButton", QStringLiteral("Verziószám"));
    PenztarDBVersionButton = button(this, "PenztarDBVersionButton", QStringLiteral("Pénztár verziószám"));
    for (QPushButton* b : {ReindexDBButton, SweepDBButton, DBVersionButton, PenztarDBVersionButton})
        buttons->addWidget(b);
    main->addLayout(buttons);
    main->addWidget(new QLabel(QStringLiteral("Adatbázis-frissítés:"), this));
    auto* fileRow = new QHBoxLayout;
    DBUpdateFileNameEdit = new QLineEdit(this);
    DBUpdateFileNameEdit->setObjectName(QStringLiteral("DBUpdateFileNameEdit"));
    DBUpdateBrowseButton = new QToolButton(this);
    DBUpdateBrowseButton->setObjectName(QStringLiteral("DBUpdateBrowseButton"));
    DBUpdateBrowseButton->setText(QStringLiteral("..."));
    fileRow->addWidget(DBUpdateFileNameEdit);
    fileRow->addWidget(DBUpdateBrowseButton);
    main->addLayout(fileRow);
    main->addWidget(new QLabel(QStringLiteral("Frissítések:"), this));
    DBUpdatesLB = new library::TTalvexListBox(this);
    DBUpdatesLB->setObjectName(QStringLiteral("DBUpdatesLB"));
    // In this mode each click turns one line on or off without a modifier key. That suits
    // ChooseUpdateFile, which selects every line at first, so the user only takes some away.
    DBUpdatesLB->setSelectionMode(QAbstractItemView::MultiSelection);
    main->addWidget(DBUpdatesLB);
    DBUpdateButton = button(this, "DBUpdateButton", QStringLiteral("Frissítés!"));
    main->addWidget(DBUpdateButton);

    connect(ReindexDBButton, &QPushButton::clicked, this, [this] { guarded([this] { ReindexDBButtonClick(); }); });
    connect(SweepDBButton, &QPushButton::clicked, this, [this] { guarded([this] { SweepDBButtonClick(); }); });
    connect(DBVersionButton, &QPushButton::clicked, this, [this] { guarded([this] { DBVersionButtonClick(); }); });
    connect(PenztarDBVersionButton, &QPushButton::clicked, this,
            [this] { guarded([this] { PenztarDBVersionButtonClick(); }); });
    connect(DBUpdateBrowseButton, &QToolButton::clicked, this, [this] { guarded([this] { DBUpdateBrowse(); }); });
    connect(DBUpdateButton, &QPushButton::clicked, this, [this] { guarded([this] { DBUpdateButtonClick(); }); });
    // A double click does what the button does: it asks first, and then runs all the selected
    // lines and not just the one clicked.
    connect(DBUpdatesLB, &QListWidget::itemDoubleClicked, this, [this] { guarded([this] { DBUpdateButtonClick(); }); });
}

void TUpdateDatabasePage::Enter()
{
    PenztarDBVersionButton->setEnabled(true);
}

void TUpdateDatabasePage::ReindexDBButtonClick()
{
    // The logic object is made at each action and not in the constructor, because the task can
    // change between two visits to the page and the logic gets it when it is created.
    TDatabaseMaintenanceLogic(m_job, m_job.KarbantartasInfo.SzerverFeladat).Reindex();
}

void TUpdateDatabasePage::SweepDBButtonClick()
{
    TDatabaseMaintenanceLogic(m_job, m_job.KarbantartasInfo.SzerverFeladat).Sweep();
}

void TUpdateDatabasePage::versionButton(const QString& Name, const QString& Prompt)
{
    // Reading and writing use the same logic object, so the version goes back to where it came
    // from. A failed read or a cancelled prompt returns before anything is written. The typed text
    // is handed on unchanged, even when it is empty.
    TDatabaseMaintenanceLogic logic(m_job, m_job.KarbantartasInfo.SzerverFeladat);
    QString value;
    if (!logic.ReadVersion(Name, value)) return;
    if (!InputValue(logic.VersionCaption(), Prompt, value)) return;
    logic.WriteVersion(Name, value);
}

void TUpdateDatabasePage::DBVersionButtonClick()
{
    // The cash register version below takes the same path; only the name of the stored value and
    // the prompt differ.
    versionButton(QStringLiteral("DBVersion"), QStringLiteral("Verziószám:"));
}

void TUpdateDatabasePage::PenztarDBVersionButtonClick()
{
    versionButton(QStringLiteral("PenztarDBVersion"), QStringLiteral("Pénztár verziószám:"));
}

bool TUpdateDatabasePage::ChooseUpdateFile(const QString& FileName)
{
    // The list and m_lines are emptied together, because row i of the list must stand for
    // m_lines[i]; DBUpdateButtonClick relies on it. After a failed load the list stays empty, so
    // nothing can be chosen from it.
    DBUpdatesLB->clear();
    m_lines.clear();
    DBUpdatesLB->ClearTabulators();
    // Makes the column for the part after the tab character in the item texts below.
    DBUpdatesLB->AddTabulator(80);
    DBUpdatesLB->SetDrawTabulatorLines(true);
    TDatabaseMaintenanceLogic logic(m_job, m_job.KarbantartasInfo.SzerverFeladat);
    if (!logic.LoadUpdateFile(FileName, m_lines)) {
        library::ShowWarningMessage(QStringLiteral("A kiválasztott állomány nem adatbázis-frissítés!"));
        return false;
    }
    for (const TDBUpdateLine& line : m_lines) {
        // Passing the list to the constructor appends the item. That has to come before
        // setSelected, which has no effect on an item outside a list.
        auto* item = new QListWidgetItem(line.Name + u'\t' + line.KeyText, DBUpdatesLB);
        item->setSelected(true);
    }
    return true;
}

void TUpdateDatabasePage::DBUpdateBrowse()
{
    library::TOpenDialog dialog(this);
    dialog.SetTitle(QStringLiteral("Adatbázis-frissítés kiválasztása"));
    dialog.SetFilter(QStringLiteral("Adatbázis-frissítések (*.xml)|*.xml"));
    dialog.SetFileName(DBUpdateFileNameEdit->text());
    // The dialog stays until a readable update file or a cancel.
    for (int round = 0; round < 100; ++round) {
        if (!dialog.Execute(this)) return;
        if (ChooseUpdateFile(dialog.FileName())) {
            DBUpdateFileNameEdit->setText(dialog.FileName());
            return;
        }
    }
}

void TUpdateDatabasePage::DBUpdateButtonClick()
{
    const QString file = DBUpdateFileNameEdit->text().trimmed();
    // An empty name or a file that does not exist ends the action silently, before the question.
    if (file.isEmpty() || !QFileInfo(file).isFile()) return;
    // The second button is the default, so pressing Enter by habit does not start the updates. Any
    // answer other than yes, closing the box included, counts as no.
    if (library::AskQuestion(QStringLiteral("Valóban kéri a kijelölt adatbázis-frissítések végrehajtását?"),
                             library::MB_DEFBUTTON2) != library::IDYES)
        return;
    QList<TDBUpdateLine> chosen;
    // Selection is checked row by row, so the chosen lines keep the order of the file and not that
    // of the clicks: with A, B, C listed and C clicked before A, the run gets A, C. The second
    // bound keeps the index inside m_lines.
    for (int i = 0; i < DBUpdatesLB->count() && i < m_lines.size(); ++i)
        if (DBUpdatesLB->item(i)->isSelected()) chosen.append(m_lines[i]);
    const TDBUpdateRun run = TDatabaseMaintenanceLogic(m_job, m_job.KarbantartasInfo.SzerverFeladat).RunUpdates(file, chosen);
    // A stopped run reports only the error that stopped it and leaves out the list of single
    // failures below.
    if (run.Stopped) {
        library::ShowErrorMessage(library::PlainTextToMarkup(OperationFailedText(run.StopError)));
        return;
    }
    // Script and procedure errors are listed together once the run is over.
    const QStringList failures = run.FailureLines();
    if (!failures.isEmpty())
        library::ShowWarningMessage(library::PlainTextToMarkup(
            QStringLiteral("A következő adatbázis-frissítések nem sikerültek:\r\n") + failures.join(QStringLiteral("\r\n"))));
}

// --- Password page ------------------------------------------------------------

TChangePasswordPage::TChangePasswordPage(TKarbantartasAdatok& Job, QWidget* Parent)
    : QWidget(Parent), m_job(Job), m_logic(Job)
{
    setObjectName(QStringLiteral("ChangePasswordTS"));
    auto* main = new QVBoxLayout(this);
    auto* warning = new QLabel(QStringLiteral("FIGYELEM!"), this);
    auto* text = new QLabel(QStringLiteral("A SysDBA jelszavának megváltoztatása súlyos következményekkel járhat! "
                                           "Amennyiben szükséges megtennie ezt a lépést, előtte mindenképpen kérje ki "
                                           "ügyfélszolgálatunk tanácsát!"),
                            this);
    text->setWordWrap(true);
    // Both labels are made bold from their own font, so the size stays the same.
    for (QLabel* l : {warning, text}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        main->addWidget(l);
    }
    auto* grid = new QGridLayout;
    FBConfigSysDBAPasswordEdit = passwordEdit(this, "FBConfigSysDBAPasswordEdit");
    FBConfigSysDBAPasswordEdit2 = passwordEdit(this, "FBConfigSysDBAPasswordEdit2");
    Megvaltoztat1Button = button(this, "Megvaltoztat1Button", QStringLiteral("Módosít"));
    grid->addWidget(new QLabel(QStringLiteral("SysDBA jelszava:"), this), 0, 0);
    grid->addWidget(FBConfigSysDBAPasswordEdit, 0, 1);
    grid->addWidget(FBConfigSysDBAPasswordEdit2, 0, 2);
    grid->addWidget(Megvaltoztat1Button, 0, 3);
    FBConfigUserNameEdit = new QLineEdit(this);
    FBConfigUserNameEdit->setObjectName(QStringLiteral("FBConfigUserNameEdit"));
    // The name can be seen but not typed: it comes from the job in Enter, and the buttons that
    // pass it on work with that user.
    FBConfigUserNameEdit->setReadOnly(true);
    UserUjButton = button(this, "UserUjButton", QStringLiteral("Új"));
    TorolButton = button(this, "TorolButton", QStringLiteral("Töröl"));
    grid->addWidget(new QLabel(QStringLiteral("Program felhasználónév:"), this), 1, 0);
    grid->addWidget(FBConfigUserNameEdit, 1, 1);
    grid->addWidget(UserUjButton, 1, 2);
    grid->addWidget(TorolButton, 1, 3);
    FBConfigPasswordEdit = passwordEdit(this, "FBConfigPasswordEdit");
    FBConfigPasswordEdit2 = passwordEdit(this, "FBConfigPasswordEdit2");
    Megvaltoztat2Button = button(this, "Megvaltoztat2Button", QStringLiteral("Módosít"));
    grid->addWidget(new QLabel(QStringLiteral("Program jelszó:"), this), 2, 0);
    grid->addWidget(FBConfigPasswordEdit, 2, 1);
    grid->addWidget(FBConfigPasswordEdit2, 2, 2);
    grid->addWidget(Megvaltoztat2Button, 2, 3);
    main->addLayout(grid);
    main->addStretch();
    connect(Megvaltoztat1Button, &QPushButton::clicked, this, [this] { guarded([this] { Megvaltoztat1ButtonClick(); }); });
    connect(Megvaltoztat2Button, &QPushButton::clicked, this, [this] { guarded([this] { Megvaltoztat2ButtonClick(); }); });
    connect(UserUjButton, &QPushButton::clicked, this, [this] { guarded([this] { UserUjButtonClick(); }); });
    connect(TorolButton, &QPushButton::clicked, this, [this] { guarded([this] { TorolButtonClick(); }); });
}

void TChangePasswordPage::Enter()
{
    // Only the first field of each pair is filled. A preset password therefore has to be typed
    // again in the second field before checkSame lets it through.
    FBConfigSysDBAPasswordEdit->setText(TPasswordLogic::PresetAdminPassword());
    FBConfigSysDBAPasswordEdit2->clear();
    FBConfigUserNameEdit->setText(m_job.Connection.UserInfo1);
    FBConfigPasswordEdit->setText(m_job.Connection.UserInfo2);
    FBConfigPasswordEdit2->clear();
}

bool TChangePasswordPage::checkSame(QLineEdit* First, QLineEdit* Second)
{
    // The comparison is exact, with upper and lower case kept apart. On a mismatch the focus goes
    // to the first field, so that the pair can be typed again. Two empty fields count as equal.
    if (First->text() == Second->text()) return true;
    library::ShowWarningAndFocus(PasswordMismatchText, First);
    return false;
}

void TChangePasswordPage::Megvaltoztat1ButtonClick()
{
    // Compared before the logic is called, so a mistyped password never gets as far as the server.
    if (!checkSame(FBConfigSysDBAPasswordEdit, FBConfigSysDBAPasswordEdit2)) return;
    m_logic.ChangeAdminPassword(FBConfigSysDBAPasswordEdit->text(), FBConfigSysDBAPasswordEdit2->text());
}

void TChangePasswordPage::Megvaltoztat2ButtonClick()
{
    if (!checkSame(FBConfigPasswordEdit, FBConfigPasswordEdit2)) return;
    m_logic.ChangeProgramPassword(FBConfigUserNameEdit->text(), FBConfigPasswordEdit->text(),
                                  FBConfigPasswordEdit2->text());
}

void TChangePasswordPage::UserUjButtonClick()
{
    // Making the user anew needs a password too, so it reads the same pair of fields as changing
    // the program password.
    if (!checkSame(FBConfigPasswordEdit, FBConfigPasswordEdit2)) return;
    m_logic.RecreateProgramUser(FBConfigUserNameEdit->text(), FBConfigPasswordEdit->text(),
                                FBConfigPasswordEdit2->text());
}

void TChangePasswordPage::TorolButtonClick()
{
    // No field is read or checked for this, so unfinished passwords on the page do not hold it up.
    // The fields stay as they are until the next Enter.
    m_logic.DeleteProgramUser();
}

// --- Setup page -----------------------------------------------------------------

TSetupProgramPage::TSetupProgramPage(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("SetupProgramTS"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    FBServerAutoStartCB = new QCheckBox(QStringLiteral("Firebird SQL szerver automatikusan indított. Állapota jelenleg:"), this);
    FBServerAutoStartCB->setObjectName(QStringLiteral("FBServerAutoStartCB"));
    FBServerStatusLabel = boldLabel(this, "FBServerStatusLabel", true);
    // The row number is raised by the last widget of each line. A widget added after that one
    // would land in the next row, so new ones belong before it.
    grid->addWidget(FBServerAutoStartCB, row, 0);
    grid->addWidget(FBServerStatusLabel, row++, 1);
    FBGuardianStatusLabel = boldLabel(this, "FBGuardianStatusLabel", true);
    grid->addWidget(new QLabel(QStringLiteral("Firebird guardian állapota jelenleg:"), this), row, 0);
    grid->addWidget(FBGuardianStatusLabel, row++, 1);
    // The caption stays empty until showStates sets it, because it depends on whether the services
    // run.
    StartStopButton = button(this, "StartStopButton", QString());
    grid->addWidget(StartStopButton, row++, 1);
    FBManagerAutoStartCB = new QCheckBox(QStringLiteral("TalvexFirebirdManager automatikusan indított"), this);
    FBManagerAutoStartCB->setObjectName(QStringLiteral("FBManagerAutoStartCB"));
    grid->addWidget(FBManagerAutoStartCB, row++, 0);
    IPLabel = boldLabel(this, "IPLabel");
    grid->addWidget(new QLabel(QStringLiteral("Számítógép neve és IP címe"), this), row, 0);
    grid->addWidget(IPLabel, row++, 1);
    LoggedUserNameLabel = boldLabel(this, "LoggedUserNameLabel");
    IsAdminLabel = boldLabel(this, "IsAdminLabel", true);
    IsAdminLabel->setText(QStringLiteral("Rendszergazda"));
    grid->addWidget(new QLabel(QStringLiteral("Bejelentkezett felhasználó:"), this), row, 0);
    auto* userRow = new QHBoxLayout;
    userRow->addWidget(LoggedUserNameLabel);
    userRow->addWidget(IsAdminLabel);
    grid->addLayout(userRow, row++, 1);
    FirebirdPathLabel = boldLabel(this, "FirebirdPathLabel");
    grid->addWidget(new QLabel(QStringLiteral("Firebird útvonala"), this), row, 0);
    grid->addWidget(FirebirdPathLabel, row++, 1);
    FirebirdVersionLabel = boldLabel(this, "FirebirdVersionLabel");
    grid->addWidget(new QLabel(QStringLiteral("Firebird verziószáma"), this), row, 0);
    grid->addWidget(FirebirdVersionLabel, row++, 1);
    VerzioInfoButton = button(this, "VerzioInfoButton", QStringLiteral("Verzió információk"));
    FBClientCopyButton = button(this, "FBClientCopyButton", QStringLiteral("FBClient másolása"));
    InstallFirebirdButton = button(this, "InstallFirebirdButton", QStringLiteral("Firebird telepítése"));
    UninstallFirebirdButton = button(this, "UninstallFirebirdButton", QStringLiteral("Firebird eltávolítása"));
    InstallFirebirdButton->setEnabled(false);
    UninstallFirebirdButton->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {VerzioInfoButton, FBClientCopyButton, InstallFirebirdButton, UninstallFirebirdButton})
        buttons->addWidget(b);
    grid->addLayout(buttons, row++, 0, 1, 2);
    connect(StartStopButton, &QPushButton::clicked, this, [this] { guarded([this] { StartStopButtonClick(); }); });
    connect(FBClientCopyButton, &QPushButton::clicked, this, [this] { guarded([this] { FBClientCopyButtonClick(); }); });
    connect(VerzioInfoButton, &QPushButton::clicked, this, [this] { guarded([this] { VerzioInfoButtonClick(); }); });
}

void TSetupProgramPage::showStates(const TSetupInfo& Info)
{
    // StartStopButtonClick fills only the two running flags of Info. Anything else shown from here
    // would fall back to its default value after a click on that button.
    FBServerStatusLabel->setText(TSetupInfo::StatusText(Info.ServerRunning));
    FBGuardianStatusLabel->setText(TSetupInfo::StatusText(Info.GuardianRunning));
    StartStopButton->setText(Info.StartStopCaption());
}

void TSetupProgramPage::Enter()
{
    const TSetupInfo info = m_logic.Collect();
    IPLabel->setText(info.HostAndAddress);
    FirebirdPathLabel->setText(info.FirebirdPath);
    FirebirdVersionLabel->setText(info.FirebirdVersion);
    showStates(info);
    FBServerAutoStartCB->setChecked(info.ServerAutoStart);
    // The tag keeps the state found on entry, while the box shows what the user wants.
    // ApplySetupPage needs both to tell a change from an untouched box.
    FBServerAutoStartCB->setProperty("Tag", info.ServerAutoStart ? 1 : 0);
    FBManagerAutoStartCB->setChecked(info.ManagerAutoStart);
    FBManagerAutoStartCB->setProperty("Tag", info.ManagerAutoStart ? 1 : 0);
    LoggedUserNameLabel->setText(info.UserName);
    IsAdminLabel->setVisible(info.IsAdmin);
}

void TSetupProgramPage::ApplySetupPage()
{
    // Each service is passed as a pair of old and new state: one found automatic whose box was
    // then cleared goes in as true, false. Without an earlier Enter the tag is missing and reads
    // as 0, so the old state would count as not automatic.
    m_logic.Apply(FBServerAutoStartCB->property("Tag").toInt() == 1, FBServerAutoStartCB->isChecked(),
                  FBManagerAutoStartCB->property("Tag").toInt() == 1, FBManagerAutoStartCB->isChecked());
}

void TSetupProgramPage::StartStopButtonClick()
{
    m_logic.StartStop();
    // The states are asked for again and not just turned round, so a service that failed to start
    // still shows as stopped. Collect is not used here, because filling the whole page again would
    // undo ticks that are not applied yet.
    TSetupInfo info;
    info.ServerRunning = IsFirebirdServerRunning(FirebirdServerServiceName);
    info.GuardianRunning = IsFirebirdGuardianRunning(FirebirdGuardianServiceName);
    showStates(info);
}

void TSetupProgramPage::FBClientCopyButtonClick()
{
    m_logic.CopyClient();
}

void TSetupProgramPage::VerzioInfoButtonClick()
{
    ShowVersionInformation();
}

// --- Log page -----------------------------------------------------------------

TViewLogPage::TViewLogPage(TKarbantartasAdatok& Job, QWidget* Parent) : QWidget(Parent), m_logic(Job)
{
    setObjectName(QStringLiteral("ViewLogTS"));
    auto* main = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Napló helye"), this);
    auto* groupLayout = new QHBoxLayout(group);
    KozosDBLogRB = new QRadioButton(QStringLiteral("Közös (rendszer) adatbázisban"), group);
    KozosDBLogRB->setObjectName(QStringLiteral("KozosDBLogRB"));
    KozosDBLogRB->setChecked(true);
    CegesDBLogRB = new QRadioButton(QStringLiteral("Céges adatbázisban:"), group);
    CegesDBLogRB->setObjectName(QStringLiteral("CegesDBLogRB"));
    CegesDBLogRB->setEnabled(false);
    LogCegDBKodEdit = new QLineEdit(group);
    LogCegDBKodEdit->setObjectName(QStringLiteral("LogCegDBKodEdit"));
    LogCegDBKodEdit->setEnabled(false);
    groupLayout->addWidget(KozosDBLogRB);
    groupLayout->addWidget(CegesDBLogRB);
    groupLayout->addWidget(LogCegDBKodEdit);
    main->addWidget(group);
    DBLogGrid = new QTableWidget(this);
    DBLogGrid->setObjectName(QStringLiteral("DBLogGrid"));
    // The grid holds a copy of the query's texts, so typing into it would change nothing in the
    // database.
    DBLogGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBLogGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    main->addWidget(DBLogGrid);
    SaveKozosLogButton = button(this, "SaveKozosLogButton", QStringLiteral("Mentés"));
    main->addWidget(SaveKozosLogButton);
    connect(SaveKozosLogButton, &QPushButton::clicked, this, [this] { guarded([this] { SaveKozosLogButtonClick(); }); });
    // The signal comes for moves with the keyboard as well as the mouse, so the tooltip follows
    // the current row either way.
    connect(DBLogGrid, &QTableWidget::currentCellChanged, this, [this] { updateHint(); });
}

TViewLogPage::~TViewLogPage() = default;

void TViewLogPage::Enter()
{
    // clear removes the items and headers but keeps the size of the grid, so both counts are set
    // to 0 as well. If the log cannot be opened, the page then shows an empty grid and not the
    // rows of the last visit.
    DBLogGrid->clear();
    DBLogGrid->setRowCount(0);
    DBLogGrid->setColumnCount(0);
    if (!m_logic.Open()) {
        library::ShowWarningMessage(library::PlainTextToMarkup(OperationFailedText(library::LastErrorMessage())));
        return;
    }
    // Valid only because Open succeeded. The query stays open after Enter, since saving works only
    // while the log is active; Leave closes it.
    library::TIBQuery& q = *m_logic.Query();
    // Columns must exist before the headers are set, and rows before the items, because
    // QTableWidget puts them only into existing places.
    DBLogGrid->setColumnCount(q.FieldCount());
    QStringList headers;
    for (int c = 0; c < q.FieldCount(); ++c)
        headers << q.Field(c)->FieldName();
    DBLogGrid->setHorizontalHeaderLabels(headers);
    DBLogGrid->setRowCount(q.RecordCount());
    int row = 0;
    for (q.First(); !q.Eof(); q.Next(), ++row)
        for (int c = 0; c < q.FieldCount(); ++c)
            DBLogGrid->setItem(row, c, new QTableWidgetItem(q.Field(c)->AsString()));
    // Puts the query back on its first record, the one that the grid shows as current.
    q.First();
    if (row > 0) DBLogGrid->setCurrentCell(0, 0);
    // Called directly too, because an empty log changes no current cell and the tooltip of an
    // earlier visit would remain.
    updateHint();
}

void TViewLogPage::Leave()
{
    // From here on saving returns at once, as the log is no longer active. The rows stay in the
    // grid until the next Enter.
    m_logic.Close();
}

void TViewLogPage::updateHint()
{
    // The column is found by its name in any letter case, so its place in the query does not
    // matter: with KOD, Szoveg the result is 1. Headers can be missing while Enter is still
    // filling the grid, hence the null check; -1 means no such column.
    const int column = [&] {
        for (int c = 0; c < DBLogGrid->columnCount(); ++c)
            if (DBLogGrid->horizontalHeaderItem(c) &&
                DBLogGrid->horizontalHeaderItem(c)->text().toUpper() == QLatin1String("SZOVEG"))
                return c;
        return -1;
    }();
    const int row = DBLogGrid->currentRow();
    QString hint;
    // Without rows, without the column or with a cell not filled yet the hint stays empty, and an
    // empty tooltip is not shown.
    if (DBLogGrid->rowCount() > 0 && column >= 0 && row >= 0 && DBLogGrid->item(row, column))
        hint = DBLogGrid->item(row, column)->text();
    DBLogGrid->setToolTip(hint);
}

void TViewLogPage::SaveKozosLogButtonClick()
{
    // After a failed open there is nothing to save, so the dialog does not even appear.
    if (!m_logic.Active()) return;
    library::TSaveDialog dialog(this);
    dialog.SetTitle(QStringLiteral("Napló mentése"));
    dialog.SetDefaultExt(QStringLiteral("xml"));
    dialog.SetFilter(QStringLiteral("XML fájlok (*.xml)|*.xml"));
    // The dialog asks before an existing file is replaced and accepts existing folders only, so
    // both are settled before the logic is called.
    dialog.SetOverwritePrompt(true);
    dialog.SetPathMustExist(true);
    if (!dialog.Execute(this)) return;
    // Only the file name is passed on; nothing is taken from the grid, so its selection does not
    // limit what is saved.
    m_logic.SaveLogToXml(dialog.FileName());
}

} // namespace maintenance
