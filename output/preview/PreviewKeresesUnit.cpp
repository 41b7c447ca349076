/*
 * Builds the modal-style search dialog in code and turns its widgets into plain values for a
 * caller. The constructor creates and wires the controls; each showing resets the edit state
 * through Prepare. The search button closes the dialog as accepted only when there is text, after
 * which Text, GetMode and GetOptions give the criteria. No search runs here.
 */
#include "output/preview/PreviewKeresesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace output
{

TPreviewKeresesForm::TPreviewKeresesForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Keresés"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Keresendő szöveg:"), this));
    SzovegEdit = new QLineEdit(this);
    SzovegEdit->setObjectName(QStringLiteral("SzovegEdit"));
    SzovegEdit->setMaxLength(50);
    layout->addWidget(SzovegEdit);
    KisNagyBetuCB = new QCheckBox(QStringLiteral("Kis- és nagybetűk megkülönböztetése"), this);
    FromCurrentPageCB = new QCheckBox(QStringLiteral("Aktuális laptól kezdve keressen"), this);
    layout->addWidget(KisNagyBetuCB);
    layout->addWidget(FromCurrentPageCB);
    // The radio buttons exclude one another because they share this group box as parent.
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("KeresesTipusButton"));
    auto* gl = new QVBoxLayout(group);
    Kereses1RB = new QRadioButton(QStringLiteral("Részleges egyezőség a szöveg elején"), group);
    Kereses2RB = new QRadioButton(QStringLiteral("Részleges egyezőség bárhol"), group);
    Kereses3RB = new QRadioButton(QStringLiteral("Pontos kifejezésre keresés"), group);
    gl->addWidget(Kereses1RB);
    gl->addWidget(Kereses2RB);
    gl->addWidget(Kereses3RB);
    layout->addWidget(group);
    auto* note = new QLabel(QStringLiteral("Ha összegre szeretne keresni, azt a megjelenített formátumnak megfelelően, "
                                           "szóközökkel vagy ponttal tagoltan kell a keresőbe írni, ugyanúgy ahogy a "
                                           "nyomtatási képen megjelenik."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* row = new QHBoxLayout;
    KeresButton = new QPushButton(QStringLiteral("Keresés [Enter]"), this);
    KeresButton->setDefault(true);
    BezarButton = new QPushButton(QStringLiteral("Bezár [Esc]"), this);
    row->addStretch();
    row->addWidget(KeresButton);
    row->addWidget(BezarButton);
    layout->addLayout(row);
    auto* bezar = new QAction(this);
    bezar->setObjectName(QStringLiteral("BezarAction"));
    bezar->setShortcut(Qt::Key_Escape);
    addAction(bezar);
    connect(bezar, &QAction::triggered, this, &QDialog::reject);
    connect(BezarButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(KeresButton, &QPushButton::clicked, this, &TPreviewKeresesForm::KeresButtonClick);
    // textEdited fires for the user's typing but not for setText, so filling the field from code
    // leaves TextChanged alone.
    connect(SzovegEdit, &QLineEdit::textEdited, this, [this] { TextChanged = true; });
    SetMode(0);
    SetOptions(0);
}

// Text of spaces alone counts as empty: the click does nothing and the dialog stays open.
void TPreviewKeresesForm::KeresButtonClick()
{
    if (!SzovegEdit->text().trimmed().isEmpty()) accept();
}

void TPreviewKeresesForm::Prepare()
{
    TextChanged = false;
    SzovegEdit->setFocus();
    SzovegEdit->selectAll();
}

// Runs on every showing, so a reused dialog keeps its last text but selects it, ready to be
// overtyped.
void TPreviewKeresesForm::showEvent(QShowEvent* event)
{
    Prepare();
    QDialog::showEvent(event);
}

QString TPreviewKeresesForm::Text() const
{
    return SzovegEdit->text().trimmed();
}

int TPreviewKeresesForm::GetOptions() const
{
    // Bit 1 is letter case, bit 2 the start page: both boxes checked give 1 | 2 = 3.
    return (KisNagyBetuCB->isChecked() ? 1 : 0) | (FromCurrentPageCB->isChecked() ? 2 : 0);
}

void TPreviewKeresesForm::SetOptions(int options)
{
    // Each bit is tested alone, so options 2 clears this box and checks the next; higher bits are
    // ignored.
    KisNagyBetuCB->setChecked(options & 1);
    FromCurrentPageCB->setChecked(options & 2);
}

int TPreviewKeresesForm::GetMode() const
{
    return Kereses3RB->isChecked() ? 2 : Kereses2RB->isChecked() ? 1 : 0;
}

// Any value other than 1 or 2 selects the first button, matching the fallback to 0 in GetMode.
void TPreviewKeresesForm::SetMode(int mode)
{
    (mode == 2 ? Kereses3RB : mode == 1 ? Kereses2RB : Kereses1RB)->setChecked(true);
}

} // namespace output
