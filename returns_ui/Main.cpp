/*
 * Starts the program, keeps its settings and runs the main window from which a return is chosen.
 * DuvedorediMain creates the application and then TMainForm, whose constructor fills the
 * program-wide values, reads the settings file and builds the buttons. Each return button carries
 * a tag number; one shared click handler splits it into kind and correction mode and passes both
 * to ChooseCompany. ProgramFolder has to be set before the settings file or the log is touched,
 * because both file names are built from it. The settings live in one record behind Settings(),
 * which is read at the start and written back by WriteSettings.
 */
#include "returns_ui/Main.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/FormattedLabelUnit.h"
#include "library/MessageUnit.h"
#include "library/PendingUpdate.h"
#include "library/RTFReader.h"
#include "library/TalvexApplication.h"
#include "output/VerzioszamFormUnit.h"
#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "platform/StringList.h"
#include "returns_ui/Beallitasok.h"
#include "returns_ui/Cegvalasztas.h"
#include "returns_ui/FormActions.h"
#include "returns_ui/VerziokUtvonalak.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace returns_ui
{

quint8 ProgramKind = 10;
QString ProgramFolder;
QString FileVersion;
QString ProductVersion;
QString ShortProductVersion;
bool DeveloperMode = false;
TMainForm* MainForm = nullptr;

namespace
{

const QString kSection = QStringLiteral("PROGRAM");
const QString kTitle = QStringLiteral("Talvex - APEH bevallások");

// "/opt/talvex" becomes "/opt/talvex/", and a path that already ends in "/" is unchanged. An empty
// path stays empty, since adding a slash would turn it into the root folder.
QString withSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

// Paths written on Windows carry "\": they are read with "/".
QString readPath(const platform::TIniFile& ini, const QString& key, const QString& defaultValue)
{
    // A stored "C:\Ruv2006\" comes back as "C:/Ruv2006/". No closing slash is added here, so a
    // value stored without one is returned without one.
    return ini.ReadString(kSection, key, defaultValue).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

TDuvedorediINISettings& Settings()
{
    // Created at the first call and kept until the program ends, so references to it stay valid.
    // Until TMainForm::ReadSettings has run it holds no values from the file.
    static TDuvedorediINISettings settings;
    return settings;
}

QString SettingsFileName()
{
    // While ProgramFolder is still empty this is a bare file name, which would be looked up in the
    // working directory.
    return ProgramFolder + QStringLiteral("Duvedoredi.ini");
}

TDuvedorediINISettings DefaultSettings(const QString& productVersion)
{
    const QString home = withSlash(QDir::homePath());
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt answers with an empty string when it cannot determine the documents folder; the home
    // folder then takes its place.
    if (documents.isEmpty()) documents = home;
    documents = withSlash(documents);
    TDuvedorediINISettings s;
    s.Verzioszam = productVersion;
    s.BerPath = home + QStringLiteral("Ruv2006/");
    s.VordanPath = home + QStringLiteral("Vord2006/");
    s.KelvarPath = home + QStringLiteral("Kelv2006/");
    s.Vad2007Path = home + QStringLiteral("Vad2007/");
    s.Vordan2007Path = home + QStringLiteral("Vord2007/");
    s.Kelvar2007Path = home + QStringLiteral("Kelv2007/");
    s.ExportPath = documents;
    s.PdfExportPath = documents;
    s.FajlnevKepzes = 0;
    s.UresekNyomtatasa = false;
    s.AltalanosNyomtatasiMod = true;
    s.OsszetevokSorKiemeles = false;
    return s;
}

TDuvedorediINISettings ReadSettingsFile(const QString& fileName, const QString& productVersion)
{
    // The defaults are kept apart from the record being filled: they serve as the fallback for
    // each single key and as the complete answer if reading fails.
    const TDuvedorediINISettings d = DefaultSettings(productVersion);
    TDuvedorediINISettings s = d;
    try {
        const platform::TIniFile ini(fileName);
        s.Verzioszam = ini.ReadString(kSection, QStringLiteral("VERZIOSZAM"), d.Verzioszam);
        s.BerPath = readPath(ini, QStringLiteral("BERPATH"), d.BerPath);
        s.VordanPath = readPath(ini, QStringLiteral("VORDANPATH"), d.VordanPath);
        s.KelvarPath = readPath(ini, QStringLiteral("KELVARPATH"), d.KelvarPath);
        s.Vad2007Path = readPath(ini, QStringLiteral("VAD2007PATH"), d.Vad2007Path);
        s.Vordan2007Path = readPath(ini, QStringLiteral("VORDAN2007PATH"), d.Vordan2007Path);
        s.Kelvar2007Path = readPath(ini, QStringLiteral("KELVAR2007PATH"), d.Kelvar2007Path);
        s.ExportPath = readPath(ini, QStringLiteral("EXPORTPATH"), d.ExportPath);
        s.PdfExportPath = readPath(ini, QStringLiteral("PDFEXPORTPATH"), d.PdfExportPath);
        s.FajlnevKepzes = ini.ReadInteger(kSection, QStringLiteral("FAJLNEVKEPZES"), d.FajlnevKepzes);
        s.UresekNyomtatasa = ini.ReadBool(kSection, QStringLiteral("URESEKNYOMTATASA"), d.UresekNyomtatasa);
        s.AltalanosNyomtatasiMod =
            ini.ReadBool(kSection, QStringLiteral("ALTALANOSNYOMTATASIMOD"), d.AltalanosNyomtatasiMod);
        s.OsszetevokSorKiemeles =
            ini.ReadBool(kSection, QStringLiteral("OSSZETEVOKSORKIEMELES"), d.OsszetevokSorKiemeles);
    } catch (const platform::Exception&) {
        // An exception may come after some keys were already read. Returning d instead of s drops
        // that half-read record, so the caller gets either the file's values or purely the
        // defaults.
        return d;
    }
    return s;
}

// VERZIOSZAM is left out because the TMainForm constructor stamps it separately. A new setting
// needs its key here, in ReadSettingsFile and in DefaultSettings, or it will not survive a
// restart.
bool WriteSettingsFile(const TDuvedorediINISettings& s, const QString& fileName, QString* errorText)
{
    try {
        platform::TIniFile ini(fileName);
        // Twelve keys, one write of the file.
        ini.ChangeTogether([&] {
            ini.WriteString(kSection, QStringLiteral("BERPATH"), s.BerPath);
            ini.WriteString(kSection, QStringLiteral("VORDANPATH"), s.VordanPath);
            ini.WriteString(kSection, QStringLiteral("KELVARPATH"), s.KelvarPath);
            ini.WriteString(kSection, QStringLiteral("VAD2007PATH"), s.Vad2007Path);
            ini.WriteString(kSection, QStringLiteral("VORDAN2007PATH"), s.Vordan2007Path);
            ini.WriteString(kSection, QStringLiteral("KELVAR2007PATH"), s.Kelvar2007Path);
            ini.WriteString(kSection, QStringLiteral("EXPORTPATH"), s.ExportPath);
            ini.WriteString(kSection, QStringLiteral("PDFEXPORTPATH"), s.PdfExportPath);
            ini.WriteInteger(kSection, QStringLiteral("FAJLNEVKEPZES"), s.FajlnevKepzes);
            ini.WriteBool(kSection, QStringLiteral("URESEKNYOMTATASA"), s.UresekNyomtatasa);
            ini.WriteBool(kSection, QStringLiteral("ALTALANOSNYOMTATASIMOD"), s.AltalanosNyomtatasiMod);
            ini.WriteBool(kSection, QStringLiteral("OSSZETEVOKSORKIEMELES"), s.OsszetevokSorKiemeles);
        });
    } catch (const platform::Exception& e) {
        // The pointer is optional; without it the caller learns only that writing failed.
        if (errorText) *errorText = e.Message();
        return false;
    }
    return true;
}

bool WriteSettings()
{
    QString error;
    if (WriteSettingsFile(Settings(), SettingsFileName(), &error)) return true;
    // The message is markup, so the file name and the error text are converted first; a "<" in
    // them would otherwise be read as a tag. Both go into one arg() call, which fills the places
    // in a single pass: a "%2" inside the path is not mistaken for the second place.
    library::ShowErrorMessage(
        QStringLiteral("A beállítások mentése nem sikerült (%1): %2")
            .arg(library::PlainTextToMarkup(SettingsFileName()), library::PlainTextToMarkup(error)));
    return false;
}

// Appending means loading the whole log, adding a line and saving it all again, so each call costs
// more as the file grows. If there is no log yet, the list starts empty and the save creates it.
void WriteDeveloperLog(const QString& text)
{
    const QString fileName = ProgramFolder + QStringLiteral("Duvedoredi.log");
    platform::TStringList lines;
    try {
        if (QFileInfo::exists(fileName)) lines.LoadFromFile(fileName);
        lines.Add(library::FormatDateTimeSeps(QLatin1Char('.'), QLatin1Char(':'),
                                              QStringLiteral("yyyy/ mm/ dd"), platform::Now(),
                                              QStringLiteral("hh:nn:ss")) +
                  QLatin1Char('\t') + text);
        lines.SaveToFile(fileName);
    } catch (const platform::Exception&) {
        // A trace that cannot be written must not stop the listing it traces.
    }
}

// The order of the first steps matters: ProgramFolder gives the settings file its place, and
// ProductVersion is the default for VERZIOSZAM, so both are set before ReadSettings. The widgets
// come afterwards.
TMainForm::TMainForm(const QString& programFolder, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    // Set before anything else is done, so code called from this constructor can already find the
    // window through the global pointer.
    MainForm = this;
    // FormCreate.
    ProgramKind = 10;
    const QString exe = QCoreApplication::applicationFilePath();
    // absolutePath makes a relative folder independent of later changes of the working directory.
    // It leaves off the closing slash that file names are appended to, and withSlash puts it back.
    ProgramFolder = withSlash(programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                      : QDir(programFolder).absolutePath());
    FileVersion = library::GetFileVersionInfoValue(exe, QStringLiteral("FILEVERSION"));
    library::SetProgramVersion(FileVersion);
    ProductVersion = library::GetFileVersionInfoValue(exe, QStringLiteral("PRODUCTVERSION"));
    ReadSettings();
    setWindowTitle(kTitle + QLatin1Char(' ') + ProductVersion);
    library::InstallPendingMaintenanceUpdate();
    try {
        platform::TIniFile ini(SettingsFileName());
        // ReadSettings has already run, so Settings().Verzioszam keeps the version found in the
        // file before this stamp, not the one written now.
        ini.WriteString(kSection, QStringLiteral("VERZIOSZAM"), ProductVersion);
    } catch (const platform::Exception&) {
        // The version stamp is a courtesy for the maintenance program: a
        // read-only or locked file must not stop the start.
    }
    ShortProductVersion = ProductVersion.left(12);
    output::SetVersionProgramKind(ProgramKind);
    output::SetVersionProductVersion(ShortProductVersion);
    InstallABevVersionHook();
    // Every key of the program passes the version hot key first (Ctrl+V, F10),
    // for as long as the main window lives.
    if (qApp) qApp->installEventFilter(new output::TVersionHotKeyFilter(this));

    auto* layout = new QVBoxLayout(this);
    // Created before the return buttons, because makeButton uses it as their parent.
    DuvedorediGB = new QGroupBox(
        QStringLiteral("Kérem válasszon a következő bevallások / adatszolgáltatások közül:"), this);
    DuvedorediGB->setObjectName(QStringLiteral("DuvedorediGB"));
    auto* grid = new QGridLayout(DuvedorediGB);
    // The last argument is the tag. A button in the right column has the tag of its left neighbour
    // plus 128: 7 and 135 are both kind 7, the second one in correction mode.
    Button0708 = makeButton(QStringLiteral("Button0708"), QStringLiteral("0708 havi bevallás"), 7);
    Button06082 = makeButton(QStringLiteral("Button06082"), QStringLiteral("06082 havi bevallás"), 5);
    Button0608 = makeButton(QStringLiteral("Button0608"), QStringLiteral("0608 havi bevallás"), 1);
    Button06081 = makeButton(QStringLiteral("Button06081"), QStringLiteral("06081K adatszolgáltatás"), 2);
    Button06084 = makeButton(QStringLiteral("Button06084"), QStringLiteral("06084 éves bevallás"), 6);
    const QString corr = QStringLiteral("helyesbítés / önellenőrzés");
    Button0708R = makeButton(QStringLiteral("Button0708R"), corr, 135);
    Button06082R = makeButton(QStringLiteral("Button06082R"), corr, 133);
    Button0608R = makeButton(QStringLiteral("Button0608R"), corr, 129);
    Button06081R = makeButton(QStringLiteral("Button06081R"), QStringLiteral("helyesbítés"), 130);
    Button06084R = makeButton(QStringLiteral("Button06084R"), corr, 134);
    QPushButton* left[] = {Button0708, Button06082, Button0608, Button06081, Button06084};
    QPushButton* right[] = {Button0708R, Button06082R, Button0608R, Button06081R, Button06084R};
    // Both arrays must list the kinds in the same order, since index i puts a return and its
    // correction side by side in row i. The literal 5 has to follow the arrays' length.
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(left[i], i, 0);
        grid->addWidget(right[i], i, 1);
    }
    // Tab order: down the left column, then down the right one.
    QWidget* previous = nullptr;
    // The first button has no predecessor, hence the test. After this loop previous is
    // Button06084, which the next loop links to Button0708R, so no test is needed there.
    for (QPushButton* b : left) {
        if (previous) setTabOrder(previous, b);
        previous = b;
    }
    for (QPushButton* b : right) {
        setTabOrder(previous, b);
        previous = b;
    }
    layout->addWidget(DuvedorediGB);

    BeallitasokAction = AddFormAction(this, QStringLiteral("BeallitasokAction"),
                                      QStringLiteral("Beállítások [F9]"), Qt::Key_F9);
    FrissitAction =
        AddFormAction(this, QStringLiteral("FrissitAction"), QStringLiteral("Új verzió [F12]"), Qt::Key_F12);
    ValtozasokAction = AddFormAction(this, QStringLiteral("ValtozasokAction"),
                                     QStringLiteral("Változások [F11]"), Qt::Key_F11);
    BezarAction =
        AddFormAction(this, QStringLiteral("BezarAction"), QStringLiteral("Bezár [Esc]"), Qt::Key_Escape);
    // It has no caption and gets no button below; Ctrl+Alt+N is the way to it in this window.
    TitkosDeveloperModeAction = AddFormAction(this, QStringLiteral("TitkosDeveloperModeAction"), QString(),
                                              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    connect(BeallitasokAction, &QAction::triggered, this, [this] { BeallitasokActionExecute(); });
    connect(FrissitAction, &QAction::triggered, this, [this] { FrissitActionExecute(); });
    connect(ValtozasokAction, &QAction::triggered, this, [this] { ValtozasokActionExecute(); });
    connect(BezarAction, &QAction::triggered, this, [this] { BezarActionExecute(); });
    connect(TitkosDeveloperModeAction, &QAction::triggered, this,
            [this] { TitkosDeveloperModeActionExecute(); });

    auto* buttons = new QHBoxLayout;
    BeallitasokButton =
        AddActionButton(this, buttons, QStringLiteral("BeallitasokButton"), BeallitasokAction);
    BitBtn1 = AddActionButton(this, buttons, QStringLiteral("BitBtn1"), FrissitAction);
    BitBtn9 = AddActionButton(this, buttons, QStringLiteral("BitBtn9"), ValtozasokAction);
    BezarButton = AddActionButton(this, buttons, QStringLiteral("BezarButton"), BezarAction);
    layout->addLayout(buttons);
    // Ties the window to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TMainForm::~TMainForm()
{
    // Another form may have taken over the global pointer since; only a pointer to this object is
    // cleared, so nobody is left with a dangling one.
    if (MainForm == this) MainForm = nullptr;
}

QPushButton* TMainForm::makeButton(const QString& name, const QString& caption, int tag)
{
    auto* b = new QPushButton(caption, DuvedorediGB);
    b->setObjectName(name);
    // The number travels with the button as a dynamic property, and Button0608Click reads it back
    // under the same name. A misspelt name would give tag 0 there without any error.
    b->setProperty("Tag", tag);
    // Push buttons in a QDialog are candidates for its default button unless told otherwise; this
    // takes the return buttons out of that role.
    b->setAutoDefault(false);
    b->setMinimumWidth(200);
    connect(b, &QPushButton::clicked, this, [this, b] { Button0608Click(b); });
    return b;
}

// Replaces the whole record, so changes not yet written are lost. The answer is true even when the
// file is missing, because the defaults then fill the record.
bool TMainForm::ReadSettings()
{
    Settings() = ReadSettingsFile(SettingsFileName(), ProductVersion);
    return true;
}

void TMainForm::showEvent(QShowEvent* event)
{
    // The message window is created after this form's constructor but before show(), so this is
    // the first point where it can be set up. The test covers a form shown without it. The three
    // settings are applied again at every show.
    if (library::MessageForm) {
        library::MessageForm->SetPageDownConfirms(true);
        library::MessageForm->SetEscClosesYesNo(true);
        library::MessageForm->SetOKFirst(false);
    }
    QDialog::showEvent(event);
}

void TMainForm::reject()
{
    // Esc arrives as the BezarAction's shortcut; the dialog's own Esc closes too.
    BezarActionExecute();
}

// Tag 135 is 0x87: the low seven bits give kind 7 and the top bit gives true for correction. Tag 7
// gives the same kind with false.
void TMainForm::Button0608Click(QPushButton* sender)
{
    const int tag = sender->property("Tag").toInt();
    ChooseCompany(static_cast<quint8>(KindOfTag(tag)), CorrectionOfTag(tag));
}

void TMainForm::BeallitasokActionExecute()
{
    EditSettings();
}

void TMainForm::FrissitActionExecute()
{
    const QString target = ProgramFolder + QStringLiteral("Ostrel");
    // The program to start again is handed over as one argument: no shell
    // splits it, so it needs no quotes.
    if (QFileInfo(target).isFile() && platform::IsExecutableFile(target) &&
        platform::StartDetached(
            target, {QStringLiteral("P10"), QStringLiteral("3"), QCoreApplication::applicationFilePath()},
            QFileInfo(target).absolutePath()) > 0) {
        // Set before done(), which emits finished at once: whoever reacts to that signal already
        // sees HandedOver() as true.
        m_handedOver = true;
        done(QDialog::Accepted);
        // Ends the message loop even when the form runs without the connection that DuvedorediMain
        // makes. With that connection exit is called twice, both times with 0.
        QCoreApplication::exit(0);
        return;
    }
    library::ShowWarningMessage(
        QStringLiteral("Hiányzik egy programfájl, vagy nem indítható, ezért a kiválasztott "
                       "funkció nem használható (Ostrel.exe)."));
}

// If the file is missing or cannot be loaded, nothing opens and no message is shown here.
void TMainForm::ValtozasokActionExecute()
{
    const QString file = ProgramFolder + QStringLiteral("Valtozasok.rtf");
    library::TRTFReaderForm form(this);
    const QString caption = QStringLiteral("Talvex - APEH bevallások változások");
    if (QFileInfo::exists(file) && form.LoadDocumentFromFile(file, caption, caption, QString())) form.exec();
}

void TMainForm::TitkosDeveloperModeActionExecute()
{
    // DeveloperLog looks at the flag at each call, so the switch takes effect from the next trace
    // line.
    DeveloperMode = !DeveloperMode;
}

void TMainForm::BezarActionExecute()
{
    // This must stay done() and not reject(): the overridden reject() calls this method, so the
    // two would call each other without end.
    done(QDialog::Rejected);
}

// The objects are created in order of need: the form's widgets require the application object, and
// so does applicationDirPath in its constructor. On return they are destroyed in reverse, the form
// before the application.
int DuvedorediMain(int& argc, char** argv)
{
    library::TTalvexApplication app(argc, argv);
    QApplication::setApplicationDisplayName(kTitle);
    QCoreApplication::setApplicationName(QStringLiteral("Duvedoredi"));
    TMainForm form;
    // Has to come before show(), because showEvent sets up the message window only if it exists by
    // then.
    library::CreateMessageForm();
    form.show();
    // The main window is a dialog: closing it ends the message loop.
    QObject::connect(&form, &QDialog::finished, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}

} // namespace returns_ui
