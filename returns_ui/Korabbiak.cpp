/*
 * Finds a company's stored returns by the names of the files in its folder and reopens the chosen
 * one in the workspace. The month is read from the two characters after the code and, for
 * corrections, the serial from the next two. ShowEarlierReturns lists one line per month: an
 * ordinary return opens straight from there, while a correction month leads on to the second
 * window, which has a row for each file. Both windows keep lists parallel to their rows and look
 * up the chosen file by row number, so rows and lists have to be cleared and filled together.
 */
#include "returns_ui/Korabbiak.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "output/TalvexControls.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "returns_ui/Embervalasztas.h"
#include "returns_ui/FormActions.h"
#include "returns_ui/Main.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace returns_ui
{

namespace
{

// The list colour of correction mode.
const QColor kCorrectionColor(0xFB, 0xD0, 0xD0);

// Changes the Base role on a copy of the list's palette, so its other colours stay as they were.
void setCorrectionColour(QWidget* list)
{
    QPalette p = list->palette();
    p.setColor(QPalette::Base, kCorrectionColor);
    list->setPalette(p);
}

// The labels belong to form, but the grid is returned without a parent: the caller has to add it
// to its own layout. Rows 0 and 1 are taken here, further rows start at 2.
QGridLayout* companyHead(QWidget* form, QLabel*& name, QLabel*& taxNumber)
{
    auto* head = new QGridLayout;
    name = new QLabel(form);
    name->setObjectName(QStringLiteral("CegnevLabel"));
    taxNumber = new QLabel(form);
    taxNumber->setObjectName(QStringLiteral("AdoszamLabel"));
    head->addWidget(new QLabel(QStringLiteral("Cégnév:"), form), 0, 0);
    head->addWidget(name, 0, 1);
    head->addWidget(new QLabel(QStringLiteral("Adószám:"), form), 1, 0);
    head->addWidget(taxNumber, 1, 1);
    head->setColumnStretch(1, 1);
    return head;
}

// "Módosítás [F4]" (the default button) and "Bezár [Esc]" below the list.
void addCommands(QDialog* form, QBoxLayout* layout, QAction*& modosit, QAction*& bezar, QPushButton*& modositButton,
                 QPushButton*& bezarButton)
{
    modosit = AddFormAction(form, QStringLiteral("ModositAction"), QStringLiteral("Módosítás [F4]"), Qt::Key_F4);
    // No shortcut is given although the caption names Esc: QDialog itself turns Esc into reject,
    // the same slot this action is connected to.
    bezar = AddFormAction(form, QStringLiteral("BezarAction"), QStringLiteral("Bezár [Esc]"), QKeySequence());
    QObject::connect(bezar, &QAction::triggered, form, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    // The callers connect modosit themselves, since what it opens differs between the two windows.
    modositButton = AddActionButton(form, buttons, QStringLiteral("BitBtn2"), modosit);
    modositButton->setDefault(true);
    buttons->addStretch();
    bezarButton = AddActionButton(form, buttons, QStringLiteral("BezarButton"), bezar);
    layout->addLayout(buttons);
}

// Covers both the main Enter key and the one on the keypad. The event type is tested first because
// the cast is valid for key events alone.
bool isEnterKey(QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// The exact length keeps names with a longer or shorter middle part out: a five-character code
// with 4 wildcards gives 5 + 4 + 4 = 13 characters, with 2 wildcards 11. The wildcard characters
// themselves are not tested, so a name with letters there is listed too and StoredFileNumber reads
// it as 0.
QStringList StoredReturnFiles(const QString& folder, const QString& code, int wildcards)
{
    const QString suffix = QStringLiteral(".xml");
    const qsizetype length = code.size() + wildcards + suffix.size();
    QStringList names;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (name.size() == length && name.startsWith(code, Qt::CaseInsensitive) &&
            name.endsWith(suffix, Qt::CaseInsensitive))
            names << name;
    }
    // The folder's own order is arbitrary here: the lists go by name.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // Names that differ in case alone compare equal here; the second, case-sensitive
        // comparison still gives them a fixed order.
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

// For a five-character code followed by "0312.xml", at = 5 gives month 3 and at = 7 gives serial
// 12. A name that ends too early yields fewer than two characters and so 0. The digit tests refuse
// text such as "+5", which toInt alone would accept as 5.
int StoredFileNumber(const QString& fileName, int at)
{
    const QString digits = fileName.mid(at, 2);
    bool ok = false;
    const int n = digits.size() == 2 && digits.at(0).isDigit() && digits.at(1).isDigit() ? digits.toInt(&ok) : 0;
    return ok ? n : 0;
}

QString MonthNameOf(int month)
{
    if (month < 1 || month > 12) return QString::number(month);
    // The name array counts from 0: month 3 is at index 2.
    return platform::HungarianFormatSettings().LongMonthNames[static_cast<size_t>(month - 1)];
}

// --- Earlier returns ---------------------------------------------------------

TKorabbiakForm::TKorabbiakForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KorabbiakForm"));
    setWindowTitle(QStringLiteral("Korábbi bevallások"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(companyHead(this, CegnevLabel, AdoszamLabel));
    layout->addWidget(new QLabel(QStringLiteral("Korábbi bevallások:"), this));
    HonapokLB = new QListWidget(this);
    HonapokLB->setObjectName(QStringLiteral("HonapokLB"));
    HonapokLB->setMinimumSize(320, 220);
    HonapokLB->installEventFilter(this);
    // ModositAction is created further down by addCommands; the lambda reads the member at the
    // double click, when it is already set.
    connect(HonapokLB, &QListWidget::itemDoubleClicked, this, [this] { ModositAction->trigger(); });
    layout->addWidget(HonapokLB);

    addCommands(this, layout, ModositAction, BezarAction, BitBtn2, BezarButton);
    connect(ModositAction, &QAction::triggered, this, [this] { ModositActionExecute(); });
}

TKorabbiakForm::~TKorabbiakForm() = default;

bool TKorabbiakForm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the list opens the line; the list must not pass it on to the
    // default button as well.
    if (watched == HonapokLB && isEnterKey(event)) {
        ModositAction->trigger();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Fills the window from the folder and returns the number of lines, so that the caller can tell an
// empty result before showing anything. The window may be filled again: the list and both parallel
// lists are emptied first.
int TKorabbiakForm::ListEarlierReturns(quint8 kind, const TCegRecord& company, bool correction)
{
    HonapokLB->clear();
    FileNamesLC.clear();
    HonapokILC.clear();
    Kind = kind;
    Company = company;
    Correction = correction;
    CegnevLabel->setText(company.Name);
    AdoszamLabel->setText(library::InsertTaxNumberDashes(company.TaxNumber));
    if (!correction)
        setWindowTitle(QStringLiteral("Korábbi bevallások / adatszolgáltatások"));
    else if (kind == 2)
        setWindowTitle(QStringLiteral("Korábbi helyesbítés"));
    else
        setWindowTitle(QStringLiteral("Korábbi helyesbítés / önellenőrzés"));
    const QString code = correction ? returns::ShortCodeOf(kind) : returns::FormCodeOf(kind);
    // The wildcards are the month's two digits and, in a correction, the two digits of the serial
    // after them. The code has to match the mode as well, because corrections are stored under the
    // short code.
    const QStringList files = StoredReturnFiles(company.Folder, code, correction ? 4 : 2);
    for (const QString& name : files) {
        const int month = StoredFileNumber(name, static_cast<int>(code.size()));
        // One line per month: in correction mode it stands for every
        // correction of the month.
        if (std::find(HonapokILC.begin(), HonapokILC.end(), month) != HonapokILC.end()) continue;
        QString line = QString::number(month);
        if (kind == 6)
            line += QStringLiteral(" - 06084-es bevallás");
        else if (month >= 1 && month <= 12)
            line += QStringLiteral(" - ") + MonthNameOf(month);
        HonapokLB->addItem(line);
        // In correction mode this is merely the first file of the month; opening then goes by
        // HonapokILC and leaves this entry unused. The duplicate test above comes before the line
        // is added, which keeps the three lists in step.
        FileNamesLC << company.Folder + name;
        HonapokILC.push_back(month);
    }
    if (HonapokLB->count() > 0) HonapokLB->setCurrentRow(0);
    if (correction) setCorrectionColour(HonapokLB);
    return HonapokLB->count();
}

void TKorabbiakForm::ModositActionExecute()
{
    const int row = HonapokLB->currentRow();
    // An empty list has the current row -1.
    if (row < 0 || row >= FileNamesLC.size()) return;
    // A correction line stands for a whole month, so the next window lets the user pick the file.
    // An ordinary return has no correction number and passes -1 in its place.
    if (Correction)
        ShowPeriodCorrections(Kind, Company, HonapokILC[static_cast<size_t>(row)]);
    else
        OpenReturnWorkspace(Kind, Company, FileNamesLC.at(row), -1, QString());
    HonapokLB->setFocus();
}

// The list is filled before the window is shown, so a count of 0 ends with the message and the
// window never appears.
void ShowEarlierReturns(quint8 kind, const TCegRecord& company, bool correction)
{
    TKorabbiakForm form(MainForm);
    if (form.ListEarlierReturns(kind, company, correction) == 0) {
        library::ShowInfoMessage(QStringLiteral("Nincsenek korábbi bevallások."));
        return;
    }
    form.HonapokLB->setFocus();
    form.exec();
}

// --- Corrections of a period -------------------------------------------------

TOnreviziokForm::TOnreviziokForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OnreviziokForm"));
    setWindowTitle(QStringLiteral("Időszakon belüli helyesbítés / önellenőrzés"));
    auto* layout = new QVBoxLayout(this);
    QGridLayout* head = companyHead(this, CegnevLabel, AdoszamLabel);
    HonapTextLabel = new QLabel(QStringLiteral("Hónap:"), this);
    HonapTextLabel->setObjectName(QStringLiteral("HonapTextLabel"));
    HonapLabel = new QLabel(this);
    HonapLabel->setObjectName(QStringLiteral("HonapLabel"));
    // Goes below the two rows companyHead has filled. Prepare hides this pair when no single month
    // is asked for.
    head->addWidget(HonapTextLabel, 2, 0);
    head->addWidget(HonapLabel, 2, 1);
    layout->addLayout(head);
    HelyesbitesekLV = new output::TTalvexListView(this);
    HelyesbitesekLV->setObjectName(QStringLiteral("HelyesbitesekLV"));
    HelyesbitesekLV->AddColumn(QStringLiteral("Korábbi változatok"), 150);
    HelyesbitesekLV->AddColumn(QStringLiteral("File neve"), 100);
    HelyesbitesekLV->AddColumn(QStringLiteral("File időpont"), 150);
    HelyesbitesekLV->setSelectionBehavior(QAbstractItemView::SelectRows);
    HelyesbitesekLV->setMinimumSize(420, 220);
    HelyesbitesekLV->installEventFilter(this);
    HelyesbitesekLV->OnDblClick = [this](output::TCustomTalvexListView*) { ModositAction->trigger(); };
    layout->addWidget(HelyesbitesekLV);

    addCommands(this, layout, ModositAction, BezarAction, BitBtn2, BezarButton);
    connect(ModositAction, &QAction::triggered, this, [this] { ModositActionExecute(); });
}

TOnreviziokForm::~TOnreviziokForm() = default;

// Returning true swallows the key; passed on, it would also reach the default button and trigger
// the same action a second time.
bool TOnreviziokForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == HelyesbitesekLV && isEnterKey(event)) {
        ModositAction->trigger();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Kind, Company and Month have to be set before ListCorrections, which takes no other input for
// choosing the files. Returns the number of rows found.
int TOnreviziokForm::Prepare(quint8 kind, const TCegRecord& company, int month)
{
    FileNamesLC.clear();
    SorszamokIL.clear();
    Kind = kind;
    Company = company;
    Month = month;
    CegnevLabel->setText(company.Name);
    AdoszamLabel->setText(library::InsertTaxNumberDashes(company.TaxNumber));
    HonapTextLabel->setVisible(month > 0);
    HonapLabel->setVisible(month > 0);
    HonapLabel->setText(month > 0 ? MonthNameOf(month) : QString());
    const int rows = ListCorrections(0);
    setCorrectionColour(HelyesbitesekLV);
    // The title set in the constructor names both correction and self-revision; kind 2 gets the
    // one that speaks of correction alone.
    if (kind == 2) setWindowTitle(QStringLiteral("Időszakon belüli helyesbítés"));
    return rows;
}

// Reads the folder again on each call, so files added, removed or rewritten since the last listing
// show up. selectIndex is the row to select afterwards; one outside the new list selects nothing.
int TOnreviziokForm::ListCorrections(int selectIndex)
{
    // Painting is held back while the rows are rebuilt and has to be switched on again below on
    // every path, so the loop must not return early.
    HelyesbitesekLV->setUpdatesEnabled(false);
    HelyesbitesekLV->Items()->Clear();
    FileNamesLC.clear();
    SorszamokIL.clear();
    const QString code = returns::ShortCodeOf(Kind);
    const int at = static_cast<int>(code.size());
    for (const QString& name : StoredReturnFiles(Company.Folder, code, 4)) {
        const int month = StoredFileNumber(name, at);
        if (Month != 0 && month != Month) continue;
        // Kept as text so that a leading zero stays visible: for month 3 and serial "02" the
        // caption is "02.", or "március, 02." when the months are listed together.
        const QString serial = name.mid(at + 2, 2);
        const QString caption = Month != 0 ? serial + QLatin1Char('.')
                                           : MonthNameOf(month) + QStringLiteral(", ") + serial +
                                                 QLatin1Char('.');
        const QString path = Company.Folder + name;
        const platform::TDateTime stamp =
            platform::qDateTimeToDateTime(QFileInfo(path).lastModified());
        HelyesbitesekLV->AddItem(caption, {name, library::FormatDateTimeSeps(QLatin1Char('.'), QLatin1Char(':'),
                                                                             QStringLiteral("yyyy/ mm/ dd"), stamp,
                                                                             QStringLiteral("hh:nn:ss"))});
        // Both lists grow once per row added, after the month filter, so index i means the same
        // file in the list view and in both of them.
        FileNamesLC << path;
        SorszamokIL.push_back(StoredFileNumber(name, at + 2));
    }
    HelyesbitesekLV->setUpdatesEnabled(true);
    const int rows = HelyesbitesekLV->ItemCount();
    // After reopening, the folder may hold fewer files than before, so the remembered row need not
    // exist any more.
    if (rows > 0 && selectIndex >= 0 && selectIndex < rows) {
        HelyesbitesekLV->SetItemIndex(selectIndex);
        HelyesbitesekLV->setFocus();
    }
    return rows;
}

void TOnreviziokForm::ModositActionExecute()
{
    const int row = HelyesbitesekLV->ItemIndex();
    if (row < 0 || row >= FileNamesLC.size()) return;
    // The path is handed over from FileNamesLC, which is rebuilt only after the workspace has
    // returned. The serial comes from the file name, so the workspace gets the number of the
    // correction being reopened.
    OpenReturnWorkspace(Kind, Company, FileNamesLC.at(row), SorszamokIL[static_cast<size_t>(row)], QString());
    // The workspace stored the correction again: its time stamp is new.
    ListCorrections(row);
    // ListCorrections sets the focus just when the row still exists; this covers the other case.
    HelyesbitesekLV->setFocus();
}

// Prepare's row count is not looked at, which is why the window also opens on an empty list. The
// result is that of the dialog.
int ShowPeriodCorrections(quint8 kind, const TCegRecord& company, int month)
{
    TOnreviziokForm form(MainForm);
    form.Prepare(kind, company, month);
    return form.exec();
}

} // namespace returns_ui
