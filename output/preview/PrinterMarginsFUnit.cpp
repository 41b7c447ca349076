/*
 * Lets the user edit four page margins as whole numbers in a small dialog. The dialog keeps no
 * TMargins itself: the caller fills the spin boxes with SetMarginEdits, runs the form, and reads
 * them with GetMarginEdits if it was accepted.
 */
#include "output/preview/PrinterMarginsFUnit.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace output
{

TMargokForm::TMargokForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Margók beállítása"));
    resize(321, 122);
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("MargokGB"));
    auto* form = new QFormLayout(box);
    // Builds one labelled spin box and returns it, so the four fields share one range. Negative
    // margins down to -20 are allowed; setValue clamps, so a margin of 120 would show and be
    // returned as 99.
    const auto edit = [&](const char* name, const QString& label) {
        auto* e = new QSpinBox(box);
        e->setObjectName(QString::fromLatin1(name));
        e->setRange(-20, 99);
        e->setValue(0);
        form->addRow(label, e);
        return e;
    };
    // The ampersand makes Alt plus the next letter jump to the field, as QFormLayout ties the
    // label to it.
    BalMargoEdit = edit("BalMargoEdit", QStringLiteral("&Bal margó (mm):"));
    FelsoMargoEdit = edit("FelsoMargoEdit", QStringLiteral("&Felső margó (mm):"));
    JobbMargoEdit = edit("JobbMargoEdit", QStringLiteral("&Jobb margó (mm):"));
    AlsoMargoEdit = edit("AlsoMargoEdit", QStringLiteral("&Alsó margó (mm):"));
    layout->addWidget(box);
    AC_Set = new QAction(QStringLiteral("Beállítás [PgDn]"), this);
    AC_Set->setShortcut(Qt::Key_PageDown);
    AC_Exit = new QAction(QStringLiteral("Kilépés [Esc]"), this);
    AC_Exit->setShortcut(Qt::Key_Escape);
    // The shortcuts work because the actions are added to the dialog; the buttons below just
    // trigger the same actions.
    addAction(AC_Set);
    addAction(AC_Exit);
    connect(AC_Set, &QAction::triggered, this, &QDialog::accept);
    connect(AC_Exit, &QAction::triggered, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    auto* set = new QPushButton(AC_Set->text(), this);
    set->setObjectName(QStringLiteral("BeallitButton"));
    auto* exit = new QPushButton(AC_Exit->text(), this);
    exit->setObjectName(QStringLiteral("BTN_Exit"));
    connect(set, &QPushButton::clicked, AC_Set, &QAction::trigger);
    connect(exit, &QPushButton::clicked, AC_Exit, &QAction::trigger);
    row->addStretch();
    row->addWidget(set);
    row->addWidget(exit);
    layout->addLayout(row);
}

// Enter moves on to the next field; QDialog's own handling would press the default button instead.
void TMargokForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SetMarginEdits(TMargokForm& form, const TMargins& margins)
{
    form.BalMargoEdit->setValue(margins.Left);
    form.FelsoMargoEdit->setValue(margins.Top);
    form.JobbMargoEdit->setValue(margins.Right);
    form.AlsoMargoEdit->setValue(margins.Bottom);
}

// Counterpart of SetMarginEdits; a new margin field has to be added to both.
TMargins GetMarginEdits(const TMargokForm& form)
{
    TMargins m;
    m.Left = form.BalMargoEdit->value();
    m.Top = form.FelsoMargoEdit->value();
    m.Right = form.JobbMargoEdit->value();
    m.Bottom = form.AlsoMargoEdit->value();
    return m;
}

} // namespace output
