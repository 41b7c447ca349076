/*
 * Builds a small frameless tooltip window with a red warning about shared folder paths, and shows,
 * hides and positions it without taking the keyboard focus. UtvonalFigyelmeztetoForm() hands out
 * one shared instance; a caller places it with PlaceUnder and shows it with ShowPathWarning, two
 * independent steps. A press on the note or its label leads to HidePathWarning, which also clears
 * the flag that WarningShown reports.
 */
#include "maintenance/UtvonalFigyelmezteto.h"

#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"

#include <QFrame>
#include <QGridLayout>
#include <QPalette>
#include <QPointer>

namespace maintenance
{

TUtvonalFigyelmeztetoForm::TUtvonalFigyelmeztetoForm(QWidget* Parent)
    : QWidget(Parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("UtvonalFigyelmeztetoForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(545, 82);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    setPalette(p);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    grid->addWidget(Shape1, 0, 0);
    // Goes into the same grid cell as Shape1. It is created after the frame, so it is stacked
    // above it and the box surrounds the text.
    Label1 = new library::TFormattedLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->SetTransparent(true);
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);
    Label1->SetCaption(WarningText());
    Label1->OnClick = [this](library::TFormattedLabel*) { Label1Click(); };
    grid->addWidget(Label1, 0, 0);
    grid->setContentsMargins(4, 4, 4, 4);
}

QString TUtvonalFigyelmeztetoForm::WarningText()
{
    return QStringLiteral(
        "Kérjük, ne megosztott könyvtár útvonalat adjanak meg!<CR><LF>Az adatbázis helyes eléréséhez a szervergépen "
        "lévő útvonalat adják meg (pl. C:\\Talvex\\TalvexSzamlazo\\Databases\\ a helyes útvonal a "
        "H:\\Talvex\\TalvexSzamlazo\\Databases\\ helyett akkor is, ha szerverre telepítette). A program az IP cím "
        "alapján fog csatlakozni a kiszolgálóhoz, és a kiszolgálónak megfelelő útvonalon az adatbázishoz.");
}

void TUtvonalFigyelmeztetoForm::ShowPathWarning()
{
    show();
    raise();
    // The flag follows these two methods and not the window itself: a direct show() or hide()
    // would leave WarningShown out of step.
    m_shown = true;
}

void TUtvonalFigyelmeztetoForm::HidePathWarning()
{
    hide();
    m_shown = false;
}

void TUtvonalFigyelmeztetoForm::PlaceUnder(const QWidget* Field)
{
    if (!Field) return;
    // Mapped to screen coordinates because the note is a top-level window. With the field's lower
    // left corner at (400, 300) the note lands at (300, 302).
    const QPoint bottomLeft = Field->mapToGlobal(QPoint(0, Field->height()));
    move(bottomLeft.x() - 100, bottomLeft.y() + 2);
}

void TUtvonalFigyelmeztetoForm::Label1Click()
{
    HidePathWarning();
}

void TUtvonalFigyelmeztetoForm::mousePressEvent(QMouseEvent* Event)
{
    QWidget::mousePressEvent(Event);
    Label1Click();
}

TUtvonalFigyelmeztetoForm& UtvonalFigyelmeztetoForm()
{
    // QPointer turns null when the form is destroyed, so a later call builds a new one instead of
    // returning a dangling reference.
    static QPointer<TUtvonalFigyelmeztetoForm> form;
    if (!form) {
        form = new TUtvonalFigyelmeztetoForm;
        library::detail::adoptByApplication(form);
    }
    return *form;
}

} // namespace maintenance
