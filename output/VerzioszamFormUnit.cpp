/*
 * Shows a fixed-size modal window with the program's name and versions, and opens it from an
 * application-wide hot key. One static record holds the program kind, the product version, the
 * version hook and the open form; the setters write it and LoadTexts reads it, so values must be
 * set before the window opens. Key events run from the event filter through HandleVersionHotKey to
 * ShowVersionWindow, which creates, fills, runs and frees the form.
 */
#include "output/VerzioszamFormUnit.h"

#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"
#include "library/PendingUpdate.h"
#include "library/ProgramCatalogue.h"
#include "output/preview/ModalRunner.h"
#include "platform/VersionInfo.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace output
{

namespace
{

constexpr int kClientWidth = 406;
constexpr int kHeightWithABev = 304;
constexpr int kHeightWithoutABev = 177;
constexpr int kProductVersionLength = 12;

struct TModuleData
{
    int ProgramKind = 0;
    // Taken from the build once, when moduleData is first called; a shorter version string is kept
    // whole.
    QString ProductVersion = platform::BuildVersion().left(kProductVersionLength);
    TABevVersionHook Hook;
    // Doubles as the open flag: the hot key opens a window only while this is null.
    TVerzioszamForm* Form = nullptr;
};

TModuleData& moduleData()
{
    static TModuleData d;
    return d;
}

QFont arialPixels(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Arial"));
    // Sized in pixels because the labels have fixed pixel rectangles; a point size would grow with
    // the screen resolution and could outgrow them.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString versionLine(const QString& prefix, const QString& value)
{
    // Only the value is converted from plain text, so characters in it are not read as markup. The
    // prefix goes in as it is and must already be valid markup.
    return prefix + QStringLiteral(":<TAB><FONTSTYLE=BOLD>") + library::PlainTextToMarkup(value) +
           QStringLiteral("<FONTSTYLE=NORMAL>");
}

bool isVersionKey(const QKeyEvent& key)
{
    // The keypad flag is dropped, then the rest must match exactly: Ctrl+Shift+V is not taken, nor
    // is F10 with Shift or Ctrl.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_V && mods == Qt::ControlModifier) return true;
    return moduleData().ProgramKind == ReturnsProgramKind && key.key() == Qt::Key_F10 &&
           (mods == Qt::NoModifier || mods == Qt::AltModifier);
}

} // namespace

void SetABevVersionHook(TABevVersionHook Hook)
{
    moduleData().Hook = std::move(Hook);
}

int VersionProgramKind()
{
    return moduleData().ProgramKind;
}

void SetVersionProgramKind(int Kind)
{
    moduleData().ProgramKind = Kind;
}

QString VersionProductVersion()
{
    return moduleData().ProductVersion;
}

void SetVersionProductVersion(const QString& Value)
{
    // Cut to the first 12 characters: "1.2.3.4567890" is stored as "1.2.3.456789". A window
    // already filled keeps its old text until LoadTexts runs again.
    moduleData().ProductVersion = Value.left(kProductVersionLength);
}

TVerzioszamForm::TVerzioszamForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VerzioszamForm"));
    setWindowTitle(QStringLiteral("Verziószám"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // Provisional height; LoadTexts fixes the final one once the program kind is known. The
    // widgets below belong to their Qt parents and are deleted with the form.
    resize(kClientWidth, 270);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setGeometry(8, 8, 390, 118);

    ProgramLabel = new QLabel(Panel1);
    ProgramLabel->setObjectName(QStringLiteral("ProgramLabel"));
    ProgramLabel->setAlignment(Qt::AlignCenter);
    ProgramLabel->setFont(arialPixels(15));
    ProgramLabel->setGeometry(8, 10, 374, 22);

    Label1 = new QLabel(QStringLiteral("Verziószám:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(arialPixels(19));
    Label1->setGeometry(40, 44, 140, 26);

    Verzioszam1Label = new QLabel(Panel1);
    Verzioszam1Label->setObjectName(QStringLiteral("Verzioszam1Label"));
    Verzioszam1Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Verzioszam1Label->setFont(arialPixels(19, true));
    Verzioszam1Label->setGeometry(180, 44, 170, 26);

    Verzioszam2Label = new QLabel(Panel1);
    Verzioszam2Label->setObjectName(QStringLiteral("Verzioszam2Label"));
    Verzioszam2Label->setAlignment(Qt::AlignCenter);
    Verzioszam2Label->setFont(arialPixels(15));
    Verzioszam2Label->setGeometry(8, 82, 374, 22);

    APEHVerziokGB = new QGroupBox(QStringLiteral("APEH programok/nyomtatványok"), this);
    APEHVerziokGB->setObjectName(QStringLiteral("APEHVerziokGB"));
    APEHVerziokGB->setGeometry(8, 134, 390, 118);
    auto makeVersionLabel = [this](const char* name, int top) {
        auto* label = new library::TFormattedLabel(APEHVerziokGB);
        label->setObjectName(QLatin1String(name));
        label->SetTabWidth(80);
        label->SetWordWrap(false);
        label->setGeometry(40, top, 320, 22);
        return label;
    };
    ABevLabel = makeVersionLabel("ABevLabel", 24);
    Apeh0708ALabel = makeVersionLabel("Apeh0708ALabel", 52);
    Apeh0708MLabel = makeVersionLabel("Apeh0708MLabel", 80);

    BezarButton = new QPushButton(QStringLiteral("Bezár [Esc]"), this);
    BezarButton->setObjectName(QStringLiteral("BezarButton"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press this
    // one. Esc still closes the window through QDialog itself.
    BezarButton->setAutoDefault(false);
    connect(BezarButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TVerzioszamForm::LoadTexts()
{
    const TModuleData& d = moduleData();
    ProgramLabel->setText(library::ProgramKindShortName(d.ProgramKind) + QStringLiteral(" - ") +
                          library::ProgramKindLongName(d.ProgramKind));
    Verzioszam1Label->setText(d.ProductVersion);
    Verzioszam2Label->setText(QStringLiteral("(fájlverzió: ") + library::ProgramVersionText() +
                              QStringLiteral(")"));
    const bool withABev = d.ProgramKind == ReturnsProgramKind;
    APEHVerziokGB->setVisible(withABev);
    // The height depends on whether the group box is shown. With it, 304 puts the button at 304 -
    // 38 = 266, below the box's end at 252; without it, 177 gives 139, below the panel's end at
    // 126.
    int height = kHeightWithoutABev;
    if (withABev) {
        // Calling an empty std::function throws, so each half of the hook is tested on its own and
        // a missing one yields an empty value.
        const QString version = d.Hook.Version ? d.Hook.Version() : QString();
        auto form = [&d](const QString& id) { return d.Hook.FormVersion ? d.Hook.FormVersion(id) : QString(); };
        ABevLabel->SetCaption(versionLine(QStringLiteral("ABev"), version));
        Apeh0708ALabel->SetCaption(versionLine(QStringLiteral("0708A"), form(QStringLiteral("0708A"))));
        Apeh0708MLabel->SetCaption(versionLine(QStringLiteral("0708M"), form(QStringLiteral("0708M"))));
        height = kHeightWithABev;
    }
    // The close button sits below whatever part of the window is kept.
    BezarButton->setGeometry((kClientWidth - 110) / 2, height - 38, 110, 28);
    setFixedSize(kClientWidth, height);
}

TVerzioszamForm* VerzioszamForm()
{
    return moduleData().Form;
}

void ShowVersionWindow()
{
    TModuleData& d = moduleData();
    library::CreateFormIfNil(d.Form);
    // Declared after the form is created, so its destructor runs on return and also when LoadTexts
    // or RunModal throws. A form left behind would keep the hot key from opening the window again.
    struct TFreeOnExit
    {
        ~TFreeOnExit() { library::FreeAndNilObject(moduleData().Form); }
    } freeOnExit;
    d.Form->LoadTexts();
    RunModal(*d.Form);
}

bool HandleVersionHotKey(QEvent* Event)
{
    if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::ShortcutOverride) return false;
    // Valid because both event types let through above are delivered as QKeyEvent.
    auto* key = static_cast<QKeyEvent*>(Event);
    if (!isVersionKey(*key)) return false;
    if (Event->type() == QEvent::ShortcutOverride) {
        // Taking the override keeps a menu shortcut on the same key from firing:
        // the key press itself then arrives here.
        Event->accept();
        return true;
    }
    // With the window already open the key is still swallowed, but no second modal run starts
    // inside the first.
    if (!moduleData().Form) ShowVersionWindow();
    return true;
}

bool TVersionHotKeyFilter::eventFilter(QObject* Watched, QEvent* Event)
{
    // A taken key stops at its first delivery, so it never reaches a parent.
    if (HandleVersionHotKey(Event)) return true;
    return QObject::eventFilter(Watched, Event);
}

void InstallVersionHotKey()
{
    // The filter is a child of the application and dies with it. QPointer then turns null, so a
    // later application gets a new filter, where a plain pointer would dangle. A call made before
    // the application exists does nothing and can be repeated.
    static QPointer<TVersionHotKeyFilter> filter;
    if (filter || !qApp) return;
    filter = new TVersionHotKeyFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace output
