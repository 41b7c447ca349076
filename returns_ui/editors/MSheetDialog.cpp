/*
 * Builds and runs the person-sheet window shared by several forms: a header tab, one tab per page
 * of the given spec, and a TMSheet engine that holds the sheet logic. A derived dialog has to call
 * BuildHeader before BuildPagesAndOpen, because the header controls are created there and are used
 * by the later steps. Loading and storing go through the engine's current document and not the one
 * given to the constructor, since switchPerson can put another person's engine in its place.
 */
#include "returns_ui/editors/MSheetDialog.h"

#include "output/DateEditUnit.h"
#include "output/MaskEdit.h"
#include "returns_ui/FormActions.h"
#include "returns_ui/LocalTypesWidgets.h"
#include "returns_ui/Main.h"
#include "returns_ui/editors/HeaderFields.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace returns_ui
{

// The spec is kept by reference and must outlive the dialog, while the codes are copied. The
// stepping buttons and their shortcut exist only when spec.DeveloperMode is set; otherwise their
// pointers stay null, so later code has to test them.
TMSheetDialog::TMSheetDialog(QWidget* owner, const TMSheetSpec& spec, const THeaderCodes& codes, TDokumentum& doc,
                             TDokumentumok& docs, const QString& pdfFileName)
    : TPersonIdentityDialog(owner, quint8(spec.Kind), doc, &docs, pdfFileName), m_spec(spec), m_codes(codes)
{
    MPages->tabBar()->setMinimumWidth(0);
    MPages->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: %1px; }").arg(spec.Kind == 7 ? 44 : 50));
    if (spec.DeveloperMode) {
        AC_TitokDeveloperMode = AddFormAction(this, QStringLiteral("AC_TitokDeveloperMode"), QString(),
                                              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
        connect(AC_TitokDeveloperMode, &QAction::triggered, this, [this] { AC_TitokDeveloperModeExecute(); });
        // The cast is unchecked, so the button plate must have a box layout; inserting at a
        // position needs one.
        auto* plate = static_cast<QBoxLayout*>(ButtonPlate->layout());
        PreviousButton = new QToolButton(ButtonPlate);
        PreviousButton->setObjectName(QStringLiteral("PreviousButton"));
        PreviousButton->setText(QStringLiteral("<"));
        NextButton = new QToolButton(ButtonPlate);
        NextButton->setObjectName(QStringLiteral("NextButton"));
        NextButton->setText(QStringLiteral(">"));
        // Both buttons go to position 0, so the one inserted last, PreviousButton, stands ahead of
        // NextButton.
        plate->insertWidget(0, NextButton);
        plate->insertWidget(0, PreviousButton);
        PreviousButton->setVisible(false);
        NextButton->setVisible(false);
        connect(PreviousButton, &QToolButton::clicked, this, [this] { PreviousButtonClick(); });
        connect(NextButton, &QToolButton::clicked, this, [this] { NextButtonClick(); });
    }
}

void TMSheetDialog::BuildHeader(const std::function<void(THeaderLayout&)>& extra)
{
    auto* header = new QWidget(MPages);
    header->setObjectName(QStringLiteral("P_") + m_spec.Form + QStringLiteral("_M"));
    THeaderLayout h(header);
    QStringList identity;
    // Gives the eleven codes 0A0001C001A to 0A0001C011A, with n padded to three digits. The birth
    // fields added next are loaded from and stored under 012 to 015.
    for (int n = 1; n <= 11; ++n)
        identity << QStringLiteral("0A0001C%1A").arg(n, 3, 10, QLatin1Char('0'));
    BuildIdentity(h, identity);
    Edit_M_SzuletesiNev = h.AddText(QStringLiteral("születési neve :"), QStringLiteral("Edit_M_SzuletesiNev"), 0);
    Edit_M_AnyjaNeve = h.AddText(QStringLiteral("anyja születési neve :"), QStringLiteral("Edit_M_AnyjaNeve"), 0);
    Edit_M_SzulHely = h.AddText(QStringLiteral("születési helye :"), QStringLiteral("Edit_M_SzulHely"), 0);
    Edit_M_SzulIdo =
        h.AddDate(QStringLiteral("születési ideje :"), QStringLiteral("Edit_M_SzulIdo"), QStringLiteral("yyyy.mm.dd."));
    // Birth dates reach back before the edit's default lower bound.
    Edit_M_SzulIdo->SetMinDate(platform::EncodeDate(1900, 1, 1));
    Edit_M_SzulIdo->SetWarnMinDate(platform::EncodeDate(1900, 1, 1));
    if (extra) extra(h);
    Edit_Idoszak_Tol = h.AddDate(QStringLiteral("Bevallási időszak :"), QStringLiteral("Edit_Idoszak_Tol"),
                                 QStringLiteral("yyyy.mm.dd."));
    Edit_Idoszak_Ig =
        h.AddDate(QStringLiteral(" -- "), QStringLiteral("Edit_Idoszak_Ig"), QStringLiteral("yyyy.mm.dd."));
    // The user cannot edit the period, but StoreHeader still writes both dates back.
    for (output::TTalvexDateEdit* d : {Edit_Idoszak_Tol, Edit_Idoszak_Ig}) {
        d->ReadOnly = true;
        d->setReadOnly(true);
    }
    for (output::TTalvexDateEdit* d : {Edit_M_SzulIdo, Edit_Idoszak_Tol, Edit_Idoszak_Ig})
        d->SetDateHelperYear(m_codes.Year);
    EditCheck_Helyesbites = h.AddCheck(QStringLiteral("Jelölje, ha a bevallás helyesbítésnek minősül."),
                                       QStringLiteral("EditCheck_Helyesbites"));
    EditCheck_BevNemTerhelte = h.AddCheck(
        QStringLiteral("Jelölje, ha a magánszeméllyel kapcsolatosan bevallási kötelezettség nem terhelte."),
        QStringLiteral("EditCheck_BevNemTerhelte"));
    h.AddStretch();
    MPages->addTab(header, m_spec.Kind == 7 ? QStringLiteral("0708M") : QStringLiteral("< M >"));
    // The search comes after the last control is added, so the controls a member adds through
    // extra are watched as well.
    for (QWidget* w : header->findChildren<QWidget*>()) {
        // Controls with keys of their own take Enter themselves.
        if (w->property("OwnKeys").toBool()) continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w) ||
            qobject_cast<output::TTalvexDateEdit*>(w))
            WatchKeys(w);
    }
    connect(Edit_M_Neve, &QLineEdit::textChanged, this, [this] { Edit_M_NeveChange(); });
}

void TMSheetDialog::BuildPagesAndOpen()
{
    // Counted the same way as in TMSheet's constructor, so a pager and its engine group share a
    // number. For the 0708, tags 8 to 18 get groups 0 to 10.
    int group = 0;
    for (const TMPageSpec& p : m_spec.Pages) {
        AddGridPage(p.Tag, p.TabName, p.TabCaption, p.GridName, p.Widths);
        if (!p.Dynamic) continue;
        TPager& pager = AddPager(group++, MPages->widget(MPages->count() - 1), p.PagerSuffix, true);
        pager.Changer->setProperty("Tag", p.Tag);
        TabLayout(p.Tag)->insertWidget(0, pager.Plate);
    }
    // The tabs come first because the engine's constructor asks the grid maker for a grid for each
    // page tag.
    AttachEngine(std::make_unique<TMSheet>(m_spec, m_doc, GridMaker()));
    EditCheck_Helyesbites->setVisible(m_docs->IsCorrection());
    EditCheck_BevNemTerhelte->setVisible(m_docs->IsCorrection());
}

void TMSheetDialog::OpenSheet()
{
    Sheet().Open();
}

// The reverse of StoreHeader, read from the first string list of the current person. A field code
// changed in one has to be changed in the other.
void TMSheetDialog::LoadHeader()
{
    const platform::TStringList& s = *Person().Items(0);
    auto v = [&s](const QString& code) { return s.Values(code); };
    LoadIdentity();
    Edit_M_SzuletesiNev->setText(v(QStringLiteral("0A0001C012A")));
    Edit_M_AnyjaNeve->setText(v(QStringLiteral("0A0001C013A")));
    Edit_M_SzulHely->setText(v(QStringLiteral("0A0001C014A")));
    LoadDate(Edit_M_SzulIdo, v(QStringLiteral("0A0001C015A")));
    LoadDate(Edit_Idoszak_Tol, v(m_codes.PeriodFrom));
    LoadDate(Edit_Idoszak_Ig, v(m_codes.PeriodTo));
    // Only the stored value is trimmed and upper-cased, so CorrectionMark itself has to be in
    // capitals without outer blanks. The blank that StoreHeader writes for an unticked box reads
    // back as unticked.
    EditCheck_Helyesbites->setChecked(v(m_codes.Correction).trimmed().toUpper() == m_codes.CorrectionMark);
    EditCheck_BevNemTerhelte->setChecked(v(m_codes.NoDuty).trimmed().toUpper() == QLatin1String("T"));
    LoadExtra(s);
    // Called directly because Qt sends textChanged only on a real change; a name that is the same
    // before and after loading would leave the title unset.
    Edit_M_NeveChange();
}

void TMSheetDialog::Edit_M_NeveChange()
{
    // The replacement works on a copy, since the spec is shared between dialogs.
    setWindowTitle(QString(m_spec.CaptionPattern).replace(QLatin1String("%D"), Edit_M_Neve->text().trimmed()));
}

void TMSheetDialog::StoreHeader(TFieldSheet& sheet)
{
    StoreIdentity(sheet);
    StoreText(sheet, QStringLiteral("0A0001C012A"), Edit_M_SzuletesiNev->text());
    StoreText(sheet, QStringLiteral("0A0001C013A"), Edit_M_AnyjaNeve->text());
    StoreText(sheet, QStringLiteral("0A0001C014A"), Edit_M_SzulHely->text());
    StoreDate(sheet, QStringLiteral("0A0001C015A"), Edit_M_SzulIdo);
    StoreDate(sheet, m_codes.PeriodFrom, Edit_Idoszak_Tol);
    StoreDate(sheet, m_codes.PeriodTo, Edit_Idoszak_Ig);
    // An unticked box keeps a blank.
    sheet.Set(m_codes.Correction, EditCheck_Helyesbites->isChecked() ? m_codes.CorrectionMark : QStringLiteral(" "));
    sheet.Set(m_codes.NoDuty, EditCheck_BevNemTerhelte->isChecked() ? QStringLiteral("T") : QStringLiteral(" "));
    StoreExtra(sheet);
}

// Person() makes the data go to the person now shown, even after a step to another one. The name
// is written only when the derived dialog has set m_storesName.
void TMSheetDialog::StoreDocument()
{
    Person().SetTaxId(Edit_M_Adojel->Value().trimmed());
    Person().SetMarked(EditCheck_Helyesbites->isChecked());
    if (m_storesName) Person().SetName(Edit_M_Neve->text().trimmed());
}

void TMSheetDialog::FocusHeader()
{
    FocusControlOrEdit(Edit_M_Adojel, Edit_M_Neve);
}

// An unknown page falls back to column 1, and the row is 1 in either case. Tag 4 of the 0708 gives
// (4, 1).
QPoint TMSheetDialog::FirstCell(int page) const
{
    const TMPageSpec* p = m_spec.Page(page);
    return QPoint(p ? p->FirstCol : 1, 1);
}

// The grid's own name is ignored. Page 8, instance 2 of the 0708 gives "DSS_0708_08P2".
QString TMSheetDialog::CopyGridName(const QString&, int page, int instance) const
{
    return QStringLiteral("DSS_%1_%2P%3").arg(m_spec.Form).arg(page, 2, 10, QLatin1Char('0')).arg(instance);
}

// Visibility is set again at each show so that the buttons agree with the DeveloperMode flag.
void TMSheetDialog::showEvent(QShowEvent* event)
{
    TPersonIdentityDialog::showEvent(event);
    if (PreviousButton) PreviousButton->setVisible(DeveloperMode);
    if (NextButton) NextButton->setVisible(DeveloperMode);
}

void TMSheetDialog::AC_TitokDeveloperModeExecute()
{
    DeveloperMode = !DeveloperMode;
    if (PreviousButton) PreviousButton->setVisible(DeveloperMode);
    if (NextButton) NextButton->setVisible(DeveloperMode);
}

void TMSheetDialog::PreviousButtonClick()
{
    switchPerson(-1);
}

void TMSheetDialog::NextButtonClick()
{
    switchPerson(1);
}

// Finds the current person by address in the document list and swaps the engine for one on the
// neighbour. Nothing changes when the person is not in the list or Items gives no neighbour.
void TMSheetDialog::switchPerson(int delta)
{
    int at = -1;
    for (int i = 0; i < m_docs->Count(); ++i)
        if (m_docs->Items(i) == &Person()) at = i;
    // Has to be settled before DropEngine, because Person() reads the document out of the engine.
    TDokumentum* next = at < 0 ? nullptr : m_docs->Items(at + delta);
    if (!next) return;
    // The person left keeps what the last store wrote; the new engine keeps
    // the new person's own lines for a cancel, so a leave without storing
    // never writes one person's lines into another's document.
    DropEngine();
    // The tabs are not rebuilt: the spec, and with it the page list, is the same for the new
    // person.
    AttachEngine(std::make_unique<TMSheet>(m_spec, *next, GridMaker()));
    MPagesChange();
}

} // namespace returns_ui
