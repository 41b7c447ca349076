/*
 * Builds a fixed-size dialog entirely in code and runs it modally. ShowJobRecordInfo creates the
 * window, passes it the job record, centres it on the screen and blocks until it is closed. The
 * button and the Esc key share EscAction, which ends in reject(). The record is accepted but not
 * read, so the labels keep the texts set in the constructor.
 */
#include "maintenance/KarbantartasAdatokInfo.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <memory>

namespace maintenance
{

TKarbantartasAdatokInfoForm::TKarbantartasAdatokInfoForm(QWidget* Owner)
    : QDialog(Owner)
{
    setObjectName(QStringLiteral("KarbantartasAdatokInfoForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(971, 529);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setGeometry(8, 8, 955, 473);

    ProgramInfoLabel = new QLabel(QStringLiteral("ProgramInfo"), Panel1);
    ProgramInfoLabel->setObjectName(QStringLiteral("ProgramInfoLabel"));
    QFont underlined = ProgramInfoLabel->font();
    underlined.setUnderline(true);
    ProgramInfoLabel->setFont(underlined);
    ProgramInfoLabel->move(8, 8);

    ProgramPathLabel = new QLabel(QStringLiteral("ProgramPath:"), Panel1);
    ProgramPathLabel->setObjectName(QStringLiteral("ProgramPathLabel"));
    ProgramPathLabel->move(8, 32);

    Edit1 = new QLineEdit(QStringLiteral("Edit1"), Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(96, 28, 400, 21);

    EscAction = new QAction(QStringLiteral("Bezár [Esc]"), this);
    EscAction->setObjectName(QStringLiteral("EscAction"));
    EscAction->setShortcut(QKeySequence(Qt::Key_Escape));
    // A shortcut responds once its action is attached to a widget; having the window as parent
    // alone would not make Esc work.
    addAction(EscAction);
    connect(EscAction, &QAction::triggered, this, &TKarbantartasAdatokInfoForm::EscActionExecute);

    BitBtn1 = new QPushButton(EscAction->text(), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Keeps a margin of 8 to the right and bottom edges: x = 971 - 8 - 105 = 858 and y = 529 - 8 -
    // 33 = 488, just below Panel1, which ends at 8 + 473 = 481.
    BitBtn1->setGeometry(971 - 8 - 105, 529 - 8 - 33, 105, 33);
    connect(BitBtn1, &QPushButton::clicked, EscAction, &QAction::trigger);
}

void TKarbantartasAdatokInfoForm::Fill(const TKarbantartasAdatok& Job)
{
    Q_UNUSED(Job);
}

void TKarbantartasAdatokInfoForm::EscActionExecute()
{
    reject();
}

void ShowJobRecordInfo(const TKarbantartasAdatok& Job, const QString& Caption)
{
    auto form = std::make_unique<TKarbantartasAdatokInfoForm>();
    form->setWindowTitle(Caption);
    form->Fill(Job);
    if (QScreen* screen = form->screen()) {
        const QRect area = screen->availableGeometry();
        // The size is fixed before the window is shown, so its half can be used already: 485 and
        // 264 to the left of and above the centre.
        form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
    }
    form->exec();
}

} // namespace maintenance
