/*
 * Finds the printed row that a form field code belongs to and shows it in a modal dialog.
 * ShowFieldCodeSearch creates the single dialog, fills in its document, kind and sheet, and runs
 * one search before the user sees it. Each search goes from the button through the member
 * FindFieldCode to the free function of the same name, which scans the templates chosen by
 * FieldCodeTemplatePrefix and names the page with FieldCodePageName. Document, Kind and Which are
 * the state a search reads, so they must be set before KeresesActionExecute runs.
 */
#include "returns_ui/MezokodKereses.h"

#include "library/GeneralCommon.h"
#include "returns/SheetTemplates.h"
#include "returns_ui/FormActions.h"
#include "returns_ui/Main.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace returns_ui
{

TMezokodKeresesForm* MezokodKeresesForm = nullptr;

namespace
{

// Pads with zeros to at least two digits, so 3 becomes "03".
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Pages named by a run of letters: first .. first + names.size() - 1.
QString fromRun(QChar letter, char first, std::initializer_list<const char*> names)
{
    // The index is the distance from the run's first letter: with first 'B', the letter 'D' gives
    // 2 and picks the third name. A null character or one outside the run gives an index out of
    // range and so an empty string, which the callers replace with their own fallback.
    const int i = letter.unicode() - first;
    if (i < 0 || i >= static_cast<int>(names.size())) return QString();
    return QString::fromLatin1(names.begin()[i]);
}

// Person sheets of 06082 and 06084 share their page layout.
QString personPage0608x(const QString& form, QChar l)
{
    // The run covers B to L, so 'E' has index 3 and gives "-06-01". 'A', a letter after L and a
    // missing letter all fall back to the "M" page.
    QString run = fromRun(l, 'B', {"-03", "-04", "-05", "-06-01", "-06-02", "-07-01", "-07-02", "-08", "-09",
                                   "-10", "-11"});
    return run.isEmpty() ? form + QLatin1Char('M') : form + run;
}

} // namespace

QString FieldCodePageName(int kind, int which, const QString& code)
{
    // A code shorter than two characters leaves a null character, which fails the letter test
    // below and makes itself empty.
    const QChar l = code.size() > 1 ? code.at(1).toUpper() : QChar();
    const bool letter = l >= QLatin1Char('A') && l <= QLatin1Char('Z');
    // The letter's place in the alphabet, A = 1.
    const int pos = letter ? l.unicode() - 'A' + 1 : 0;
    // Any value other than 2 counts as the person sheet; FieldCodeTemplatePrefix uses the same
    // test, so page name and templates stay in step.
    const bool person = which != 2;
    // A character that is no page letter is named as it stands.
    const QString itself = l.isNull() ? QString() : QString(l);
    QString run;
    switch (kind) {
    case 1:
        // 'A' has to be handled before the arithmetic, which would turn it into page 02 or 00. For
        // 'B', pos is 2, giving "0608-03" on the person sheet and "0608-01" on the main sheet.
        if (l == QLatin1Char('A')) return person ? QStringLiteral("0608M") : QStringLiteral("0608A");
        if (!letter) return itself;
        return QStringLiteral("0608-") + twoDigits(person ? pos + 1 : pos - 1);
    case 2:
        // The main sheet of this kind has a single page, so the letter is not looked at.
        if (!person) return QStringLiteral("06081KA");
        if (l == QLatin1Char('A')) return QStringLiteral("06081KM");
        if (!letter) return itself;
        return QStringLiteral("06081K-") + twoDigits(pos + 1);
    case 5:
        if (person) return personPage0608x(QStringLiteral("06082"), l);
        // 'M' lies outside the run A to E below and needs its own test. Both 'E' and 'M' lead to
        // "06082-12".
        if (l == QLatin1Char('M')) return QStringLiteral("06082-12");
        run = fromRun(l, 'A', {"A", "-01", "-02/A", "-02/B", "-12"});
        return run.isEmpty() ? itself : QStringLiteral("06082") + run;
    case 6:
        if (person) return personPage0608x(QStringLiteral("06084"), l);
        run = fromRun(l, 'A', {"A", "-01", "-02/A", "-02/B", "-02/C", "-12", "-13"});
        return run.isEmpty() ? itself : QStringLiteral("06084") + run;
    case 7:
        if (person) {
            run = fromRun(l, 'B', {"-04", "-05", "-06", "-07", "-08-01", "-08-02", "-09-01", "-09-02", "-09-03",
                                   "-10-01", "-10-02", "-11", "-12-01", "-12-02", "-13", "-14"});
            // Person letters run from B to Q here, and whatever falls outside them is named
            // "0708M". The main sheet below differs: outside A to M it answers the character
            // itself.
            return QStringLiteral("0708") + (run.isEmpty() ? QStringLiteral("M") : run);
        }
        run = fromRun(l, 'A', {"A", "-01-01", "-01-02", "-02-01", "-02-02", "-02-03", "-02-04", "-03-01",
                               "-03-02", "-03-03", "-03-04", "-03-05", "-03-06"});
        return run.isEmpty() ? itself : QStringLiteral("0708") + run;
    default:
        return QString();
    }
}

QString FieldCodeTemplatePrefix(int kind, int which)
{
    const bool person = which != 2;
    switch (kind) {
    case 1:
        // The character after the form number keeps the sheets apart: "LC_0608_" matches neither
        // the "LC_0608A" names nor those starting with "LC_06081_".
        return person ? QStringLiteral("LC_0608_") : QStringLiteral("LC_0608A");
    case 2:
        return person ? QStringLiteral("LC_06081_") : QStringLiteral("LC_06081A_00");
    case 5:
        return person ? QStringLiteral("LC_06082_") : QStringLiteral("LC_06082A_");
    case 6:
        return person ? QStringLiteral("LC_06084_") : QStringLiteral("LC_06084A");
    case 7:
        return person ? QStringLiteral("LC_0708_") : QStringLiteral("LC_0708A_");
    default:
        return QString();
    }
}

bool FindFieldCode(int kind, int which, const returns::TDokumentum* document, const QString& code,
                   QString& rowName, QString& value)
{
    // Emptied before the first return, so a failed search cannot leave an earlier result with the
    // caller.
    rowName.clear();
    value.clear();
    const QString wanted = code.trimmed().toUpper();
    const QString prefix = FieldCodeTemplatePrefix(kind, which);
    // Both tests are needed: an empty code is contained in every line, and an empty prefix starts
    // every template name.
    if (wanted.isEmpty() || prefix.isEmpty()) return false;
    for (int store = 1; store <= 3; ++store) {
        for (const QString& name : returns::TemplateNames(store)) {
            if (!name.startsWith(prefix, Qt::CaseInsensitive)) continue;
            const platform::TStringList* lines = returns::StoreTemplate(store, name);
            if (!lines) continue;
            for (int i = 0; i < lines->Count(); ++i) {
                const QString line = lines->Strings(i);
                // The comparison is case-sensitive, which is why wanted was upper-cased. A part of
                // a code also matches, and the first such line ends the search.
                if (!line.contains(wanted)) continue;
                const QStringList fields = line.split(QLatin1Char('\t'));
                // The label is the third tab-separated field. A line with fewer fields still
                // counts as a hit, with nothing after the page name and blanks.
                const QString label = fields.size() > 2 ? fields.at(2) : QString();
                // The page letter is taken from the code as typed, not from the line that matched.
                rowName = FieldCodePageName(kind, which, wanted) + QStringLiteral("   ") + label;
                // The document's first list is read as name=value pairs; the lists after it hold
                // the print lines that TPrPreview::BuildPages lays out.
                const platform::TStringList* sheet = document ? document->Items(0) : nullptr;
                if (sheet) {
                    const int at = sheet->IndexOfName(wanted);
                    // A field missing from the sheet leaves value empty while the search still
                    // answers true, so callers cannot tell it from a field stored empty.
                    if (at >= 0) value = sheet->ValueFromIndex(at);
                }
                return true;
            }
        }
    }
    return false;
}

// Every widget and action pointer declared in the header is assigned here, as they have no initial
// value there. The radio buttons get their texts only in ShowFieldCodeSearch, once the kind is
// known.
TMezokodKeresesForm::TMezokodKeresesForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MezokodKeresesForm"));
    setWindowTitle(QStringLiteral("ABev mezőkód keresése"));
    auto* layout = new QVBoxLayout(this);

    auto* panel = new QGroupBox(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* panelLayout = new QGridLayout(panel);
    HintLabel = new QLabel(QStringLiteral("Kérem, írja be az ABev program hibalistájában az \"EAZON=\" "
                                          "bejegyzés után álló azonosítót, majd nyomja meg az "
                                          "\"Azonosítás\" gombot!"),
                           panel);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    HintLabel->setWordWrap(true);
    panelLayout->addWidget(HintLabel, 0, 0, 1, 2);
    panelLayout->addWidget(new QLabel(QStringLiteral("EAZON="), panel), 1, 0);
    MezokodEdit = new QLineEdit(panel);
    MezokodEdit->setObjectName(QStringLiteral("MezokodEdit"));
    // The limit also applies to setText, so a longer code passed to ShowFieldCodeSearch is cut to
    // 20 characters.
    MezokodEdit->setMaxLength(20);
    // Upper case as typed, the cursor kept where it was.
    connect(MezokodEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        // setText moves the cursor to the end, so its place is read first and restored afterwards.
        // setText does not emit textEdited, so this handler is not entered again.
        const int cursor = MezokodEdit->cursorPosition();
        MezokodEdit->setText(upper);
        MezokodEdit->setCursorPosition(cursor);
    });
    panelLayout->addWidget(MezokodEdit, 1, 1);
    layout->addWidget(panel);

    MelyikGB = new QGroupBox(this);
    MelyikGB->setObjectName(QStringLiteral("MelyikGB"));
    auto* which = new QHBoxLayout(MelyikGB);
    MBevallasRB = new QRadioButton(MelyikGB);
    MBevallasRB->setObjectName(QStringLiteral("MBevallasRB"));
    // The Tag values are the values of Which, 1 and 2; MBevallasRBClick copies them over
    // unchanged.
    MBevallasRB->setProperty("Tag", 1);
    ABevallasRB = new QRadioButton(MelyikGB);
    ABevallasRB->setObjectName(QStringLiteral("ABevallasRB"));
    ABevallasRB->setProperty("Tag", 2);
    for (QRadioButton* rb : {MBevallasRB, ABevallasRB}) {
        // clicked comes from the user and not from setChecked, so code that checks a button must
        // set Which itself, as ShowFieldCodeSearch does.
        connect(rb, &QRadioButton::clicked, this, [this, rb] { MBevallasRBClick(rb); });
        which->addWidget(rb);
    }
    layout->addWidget(MelyikGB);

    MezokodGB = new QGroupBox(QStringLiteral("A keresett mezőkód adatai"), this);
    MezokodGB->setObjectName(QStringLiteral("MezokodGB"));
    auto* found = new QGridLayout(MezokodGB);
    found->addWidget(new QLabel(QStringLiteral("Sor megnevezése:"), MezokodGB), 0, 0, Qt::AlignTop);
    MegnevezesMemo = new QPlainTextEdit(MezokodGB);
    MegnevezesMemo->setObjectName(QStringLiteral("MegnevezesMemo"));
    MegnevezesMemo->setReadOnly(true);
    MegnevezesMemo->setMinimumSize(380, 70);
    found->addWidget(MegnevezesMemo, 0, 1);
    Label2 = new QLabel(QStringLiteral("Jelenlegi értéke:"), MezokodGB);
    Label2->setObjectName(QStringLiteral("Label2"));
    found->addWidget(Label2, 1, 0);
    ErtekEdit = new QLineEdit(MezokodGB);
    ErtekEdit->setObjectName(QStringLiteral("ErtekEdit"));
    ErtekEdit->setReadOnly(true);
    ErtekEdit->setMaxLength(255);
    found->addWidget(ErtekEdit, 1, 1);
    layout->addWidget(MezokodGB);

    KeresesAction = AddFormAction(this, QStringLiteral("KeresesAction"), QStringLiteral("Azonosítás [PgDn]"),
                                  Qt::Key_PageDown);
    // No shortcut is given because QDialog itself answers Esc with reject, the same result as this
    // action.
    BezarAction =
        AddFormAction(this, QStringLiteral("BezarAction"), QStringLiteral("Bezár [Esc]"), QKeySequence());
    connect(KeresesAction, &QAction::triggered, this, [this] { KeresesActionExecute(); });
    connect(BezarAction, &QAction::triggered, this, [this] { BezarActionExecute(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    KeresesButton = AddActionButton(this, buttons, QStringLiteral("KeresesButton"), KeresesAction);
    // Enter in the code edit searches.
    KeresesButton->setDefault(true);
    BezarButton = AddActionButton(this, buttons, QStringLiteral("BezarButton"), BezarAction);
    layout->addLayout(buttons);
}

TMezokodKeresesForm::~TMezokodKeresesForm()
{
    // The test keeps the destruction of another instance from clearing the pointer to the current
    // dialog.
    if (MezokodKeresesForm == this) MezokodKeresesForm = nullptr;
}

bool TMezokodKeresesForm::FindFieldCode(const QString& code, QString& rowName, QString& value) const
{
    // The namespace is needed: the member of the same name hides the free function.
    return returns_ui::FindFieldCode(Kind, Which, Document, code, rowName, value);
}

void TMezokodKeresesForm::MBevallasRBClick(QRadioButton* sender)
{
    // Only the choice is stored; the shown result stays until the next search.
    Which = sender->property("Tag").toInt();
}

void TMezokodKeresesForm::KeresesActionExecute()
{
    QString rowName;
    QString value;
    if (FindFieldCode(MezokodEdit->text(), rowName, value)) {
        MegnevezesMemo->setPlainText(rowName.left(1024));
        ErtekEdit->setText(value);
    } else {
        MegnevezesMemo->clear();
        ErtekEdit->clear();
    }
    // During the first search the dialog is not yet visible, so the focus is left alone here and
    // ShowFieldCodeSearch sets it.
    if (MezokodEdit->isVisible() && MezokodEdit->isEnabled()) MezokodEdit->setFocus();
}

void TMezokodKeresesForm::BezarActionExecute()
{
    reject();
}

int ShowFieldCodeSearch(quint8 kind, const QString& code, int which, const returns::TDokumentum* document)
{
    library::CreateFormIfNil(MezokodKeresesForm, [] { return new TMezokodKeresesForm(MainForm); });
    // Freed on every way out, also when the search raises.
    struct TFree
    {
        ~TFree() { library::FreeAndNilObject(MezokodKeresesForm); }
    } release;
    TMezokodKeresesForm& form = *MezokodKeresesForm;
    form.Document = document;
    form.Kind = kind;
    form.Which = which;
    // Upper-cased here because the edit's own handler reacts only to typing.
    form.MezokodEdit->setText(code.toUpper());
    form.KeresesActionExecute();
    form.ErtekEdit->setEnabled(document != nullptr);
    form.Label2->setEnabled(document != nullptr);
    const QString formCode = returns::FormCodeOf(kind);
    form.MBevallasRB->setText(formCode + QStringLiteral("M bevallás"));
    form.ABevallasRB->setText(formCode + QStringLiteral("A bevallás"));
    if (which == 2)
        form.ABevallasRB->setChecked(true);
    else
        form.MBevallasRB->setChecked(true);
    form.MezokodEdit->setFocus();
    // The result is taken before release frees the dialog, so form must not be used after this
    // call.
    return form.exec();
}

} // namespace returns_ui
