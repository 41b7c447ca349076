/*
 * Builds and runs the print settings dialog: printer, page range, copies and margins. The public
 * fields are its input and output: a caller fills them, Prepare copies them into the widgets, and
 * AC_PrintExecute copies the widgets back just before accepting. Because showEvent calls Prepare
 * again, a value set directly in a widget before showing is overwritten, so callers must set the
 * fields. Leaving with Esc skips the copy back.
 */
#include "output/preview/PreviewPrintFUnit.h"

#include "library/CommonMessages.h"
#include "output/preview/ModalRunner.h"
#include "output/preview/PrinterMarginsFUnit.h"
#include "output/print/Printers2.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace output
{

namespace
{
const QString kDefaultSuffix = QStringLiteral(" (alapértelmezett)");
}

TPreviewPrintForm::TPreviewPrintForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Nyomtatási beállítások"));
    resize(349, 180);
    // These margins stand until a caller assigns its own, as TTalvexPrintSetup::Execute does.
    Margins.Left = 5;
    Margins.Top = 10;
    Margins.Right = 5;
    Margins.Bottom = 15;
    auto* layout = new QVBoxLayout(this);
    auto* printerBox = new QGroupBox(QStringLiteral("Nyomtató"), this);
    printerBox->setObjectName(QStringLiteral("PrinterGB"));
    auto* pl = new QVBoxLayout(printerBox);
    PrinterCombo = new QComboBox(printerBox);
    PrinterCombo->setObjectName(QStringLiteral("PrinterCombo"));
    pl->addWidget(PrinterCombo);
    layout->addWidget(printerBox);
    auto* rangeBox = new QGroupBox(QStringLiteral("Nyomtatási tartomány"), this);
    rangeBox->setObjectName(QStringLiteral("TartomanyGB"));
    auto* rl = new QGridLayout(rangeBox);
    MindenRB = new QRadioButton(QStringLiteral("Minden oldal"), rangeBox);
    AktualisRB = new QRadioButton(QStringLiteral("Aktuális oldal"), rangeBox);
    OldalakRB = new QRadioButton(QStringLiteral("Oldalak:"), rangeBox);
    PagesEdit = new QLineEdit(rangeBox);
    PagesEdit->setObjectName(QStringLiteral("PagesEdit"));
    MindenRB->setChecked(true);
    rl->addWidget(MindenRB, 0, 0);
    rl->addWidget(AktualisRB, 1, 0);
    rl->addWidget(OldalakRB, 2, 0);
    rl->addWidget(PagesEdit, 2, 1);
    auto* copiesBox = new QGroupBox(QStringLiteral("Másolatok"), this);
    copiesBox->setObjectName(QStringLiteral("MasolatGB"));
    auto* cl = new QHBoxLayout(copiesBox);
    cl->addWidget(new QLabel(QStringLiteral("Pédányszám:"), copiesBox));
    PeldanyEdit = new QSpinBox(copiesBox);
    PeldanyEdit->setObjectName(QStringLiteral("PeldanyEdit"));
    // The spin box clamps what Prepare gives it: a Copies value of 12 becomes 9, and 0 becomes 1.
    PeldanyEdit->setRange(1, 9);
    PeldanyEdit->setValue(1);
    cl->addWidget(PeldanyEdit);
    auto* middle = new QHBoxLayout;
    middle->addWidget(rangeBox);
    middle->addWidget(copiesBox);
    layout->addLayout(middle);

    AC_Margins = new QAction(QStringLiteral("Margók [F11]"), this);
    AC_Margins->setShortcut(Qt::Key_F11);
    AC_Print = new QAction(QStringLiteral("Nyomtatás [PgDn]"), this);
    AC_Print->setShortcut(Qt::Key_PageDown);
    AC_Exit = new QAction(QStringLiteral("Kilépés [Esc]"), this);
    AC_Exit->setShortcut(Qt::Key_Escape);
    auto* row = new QHBoxLayout;
    // Each action is also added to the dialog itself, so its shortcut works there, and gets a
    // button that triggers it. The changed signal carries the enabled state over: disabling
    // AC_Margins from outside greys its button too.
    for (auto [action, name] : {std::pair{AC_Margins, "MargokButton"}, std::pair{AC_Print, "BTN_Print"},
                                std::pair{AC_Exit, "BTN_Exit"}}) {
        addAction(action);
        auto* b = new QPushButton(action->text(), this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
        row->addWidget(b);
    }
    layout->addLayout(row);
    connect(AC_Print, &QAction::triggered, this, &TPreviewPrintForm::AC_PrintExecute);
    connect(AC_Exit, &QAction::triggered, this, &QDialog::reject);
    connect(AC_Margins, &QAction::triggered, this, &TPreviewPrintForm::AC_MarginsExecute);
    // clicked is sent for user clicks and not for setChecked, which is why Prepare calls
    // RangeClick itself.
    for (QRadioButton* b : {MindenRB, AktualisRB, OldalakRB})
        connect(b, &QRadioButton::clicked, this, &TPreviewPrintForm::RangeClick);
}

void TPreviewPrintForm::Prepare()
{
    PagesEdit->clear();
    PrinterCombo->clear();
    QString current;
    for (const TPrinterEntry& e : CurrentPrinterProvider().Printers()) {
        PrinterCombo->addItem(e.Name);
        if (e.IsDefault) current = e.Name;
    }
    int index = -1;
    // The stored name is matched without regard to case, first as it stands, then without the
    // suffix: "Iroda (alapértelmezett)" finds "IRODA". Only with no stored name is the default
    // printer looked up.
    if (!PrinterName.isEmpty()) {
        for (int i = 0; i < PrinterCombo->count() && index < 0; ++i)
            if (PrinterCombo->itemText(i).toUpper() == PrinterName.toUpper()) index = i;
        if (index < 0 && PrinterName.contains(kDefaultSuffix)) {
            const QString plain = QString(PrinterName).remove(kDefaultSuffix).toUpper();
            for (int i = 0; i < PrinterCombo->count() && index < 0; ++i)
                if (PrinterCombo->itemText(i).toUpper() == plain) index = i;
        }
    } else {
        index = PrinterCombo->findText(current);
    }
    // An unknown name falls back to the first printer in the list; with an empty list index stays
    // -1 and nothing is selected.
    if (index < 0 && PrinterCombo->count() > 0) index = 0;
    PrinterCombo->setCurrentIndex(index);
    PeldanyEdit->setValue(Copies);
    (PrintRange == TPrintRange::prPageNums    ? OldalakRB
     : PrintRange == TPrintRange::prSelection ? AktualisRB
                                              : MindenRB)
        ->setChecked(true);
    PagesEdit->setText(SelectedPages);
    RangeClick();
}

void TPreviewPrintForm::showEvent(QShowEvent* event)
{
    Prepare();
    QDialog::showEvent(event);
}

void TPreviewPrintForm::RangeClick()
{
    // Both tests count: when a caller has disabled OldalakRB, the page field stays disabled even
    // if that range is the checked one, also after showEvent has run Prepare again.
    PagesEdit->setEnabled(OldalakRB->isChecked() && OldalakRB->isEnabled());
    if (PagesEdit->isEnabled()) PagesEdit->setFocus();
}

void TPreviewPrintForm::AC_PrintExecute()
{
    // Only an empty page list is stopped here, and the dialog stays open with the field focused;
    // the text is otherwise passed on as typed.
    if (OldalakRB->isChecked() && PagesEdit->text().trimmed().isEmpty()) {
        library::ShowWarningMessage(QStringLiteral("Kérem, adja meg a nyomtatandó oldalakat (pontosvesszővel "
                                                   "elválasztva, vagy kötőjellel intervallumot megadva. Pl.: 1-3;4;5)"));
        PagesEdit->setFocus();
        return;
    }
    // The fields must be written before accept, since the caller reads them once the modal run
    // returns.
    PrinterName = PrinterCombo->currentText();
    Copies = PeldanyEdit->value();
    PrintRange = OldalakRB->isChecked()    ? TPrintRange::prPageNums
                 : AktualisRB->isChecked() ? TPrintRange::prSelection
                                           : TPrintRange::prAllPages;
    SelectedPages = PagesEdit->text().trimmed();
    accept();
}

void TPreviewPrintForm::AC_MarginsExecute()
{
    TMargokForm form(this);
    SetMarginEdits(form, Margins);
    // Margins is replaced as soon as the inner dialog is accepted, without waiting for
    // AC_PrintExecute.
    if (RunModal(form) == QDialog::Accepted) Margins = GetMarginEdits(form);
    PrinterCombo->setFocus();
}

// Enter steps to the next field instead of reaching QDialog, which would press the default button.
// Up and Down move between fields except in the printer list, where they are left for choosing an
// entry and F2 opens the list.
void TPreviewPrintForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    if (focusWidget() != PrinterCombo && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        if (event->key() == Qt::Key_Up)
            focusPreviousChild();
        else
            focusNextChild();
        return;
    }
    if (focusWidget() == PrinterCombo && event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        PrinterCombo->showPopup();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace output
