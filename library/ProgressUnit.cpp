/*
 * Runs one shared progress window, with a text line in its place on stderr when no window can be
 * opened. ShowProgress creates or updates the form held in the global ProgressForm, lays it out
 * for animation, bar or text alone, and then lets pending events run. Those events repaint the
 * window, advance the animation and deliver Esc, which only sets ProgressCancelled for the running
 * operation to poll. CloseProgress ends the window, and the bar functions do nothing while there
 * is none.
 */
#include "library/ProgressUnit.h"

#include "library/GeneralCommon.h"
#include "library/MeasureTimeUnit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QThread>

#include <cmath>
#include <cstdio>

namespace library
{

// The form's destructor resets this, so test it for null again after anything that processes
// events.
TProgressForm* ProgressForm = nullptr;
bool ProgressCancelled = false;

namespace
{

// Design geometry (client pixels).
constexpr int kDesignWidth = 280;
constexpr int kDesignHeight = 106;
constexpr int kBarLeft = 5;
constexpr int kBarTop = 32;
constexpr int kBarHeight = 16;
// The gaps turn the design rectangles into distances from the right and bottom edges: 280 - 5 -
// 270 leaves 5 here, and 106 - 32 - 16 leaves 58 below the bar. resizeEvent keeps these distances
// at other sizes.
constexpr int kBarRightGap = kDesignWidth - kBarLeft - 270;
constexpr int kBarBottomGap = kDesignHeight - kBarTop - kBarHeight;
constexpr int kLabelLeft = 16;
constexpr int kLabelTop = 56;
constexpr int kLabelHeight = 41;
constexpr int kLabelRightGap = kDesignWidth - kLabelLeft - 249;
constexpr int kLabelBottomGap = kDesignHeight - kLabelTop - kLabelHeight;
constexpr int kAnimateWidth = 48;
constexpr int kAnimateHeight = 45;

bool g_windowsAllowed = true;

// Widgets may be used only on the thread of the QApplication. With a plain QCoreApplication, or
// with no application at all, the cast gives null and the answer is false.
bool windowsPossible()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return g_windowsAllowed && app && QThread::currentThread() == app->thread();
}

QLabel* makeLabel(QWidget* Parent, const char* Name, const QRect& Geometry)
{
    auto* label = new QLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    label->setGeometry(Geometry);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->hide();
    return label;
}

} // namespace

TProgressBar::TProgressBar(QWidget* Parent) : QProgressBar(Parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

TAnimate::TAnimate(QWidget* Parent) : QWidget(Parent) {}

// The early return lets repeated calls with the same kind keep the current frame; otherwise each
// progress update would throw the animation back to its start.
void TAnimate::SetCommonAVI(TCommonAVI Value)
{
    if (m_kind == Value) return;
    m_kind = Value;
    m_frame = 0;
    update();
}

// A running timer is left alone, because starting it again would restart its interval, and updates
// arriving faster than every 120 ms would then freeze the picture.
void TAnimate::SetActive(bool Value)
{
    if (Value && m_kind != aviNone) {
        if (!m_timer.isActive()) m_timer.start(120, this);
    } else {
        m_timer.stop();
    }
}

// Eight frames at 120 ms give a loop of just under one second. Timers with another id belong to
// the base class.
void TAnimate::timerEvent(QTimerEvent* Event)
{
    if (Event->timerId() != m_timer.timerId()) return QWidget::timerEvent(Event);
    m_frame = (m_frame + 1) % FrameCount;
    update();
}

void TAnimate::paintEvent(QPaintEvent*)
{
    if (m_kind == aviNone) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor folder(0xE8, 0xC0, 0x40);
    const QColor sheet(Qt::white);
    // The phase runs from 0 at frame 0 to exactly 1 at frame 7, hence the divisor FrameCount - 1.
    const double t = static_cast<double>(m_frame) / (FrameCount - 1);
    const int w = width();
    const int h = height();
    auto drawSheet = [&](double x, double y) {
        p.setPen(ink);
        p.setBrush(sheet);
        p.drawRect(QRectF(x, y, 10, 13));
    };
    switch (m_kind) {
    case aviCopyFiles:
    case aviCopyFile: {
        p.setPen(ink);
        p.setBrush(folder);
        p.drawRect(QRectF(1, h - 16, 14, 11));
        p.drawRect(QRectF(w - 15, h - 16, 14, 11));
        // The sheet flies from the left folder to the right one on an arc.
        const double x = 3 + t * (w - 16);
        // In the 48 by 45 widget y is 25 at both ends and about 4.5 in the middle frames, while x
        // goes from 3 to 35.
        const double y = h - 20 - std::sin(t * M_PI) * (h - 24);
        drawSheet(x, y);
        if (m_kind == aviCopyFiles) drawSheet(x - 6, y + 3);
        break;
    }
    case aviRecycleFile:
    case aviEmptyRecycle:
    case aviDeleteFile: {
        p.setPen(ink);
        p.setBrush(m_kind == aviDeleteFile ? QColor(0xC0, 0x40, 0x40) : QColor(0x60, 0xA0, 0x60));
        p.drawRect(QRectF(w / 2.0 - 8, h - 16, 16, 15));
        // The sheet falls from y 1 to y 20, where it overlaps the bin that starts at y 29. For
        // aviEmptyRecycle it is drawn in frames 0 to 3 only, so the bin stands alone for the
        // second half.
        if (m_kind != aviEmptyRecycle || m_frame < FrameCount / 2) drawSheet(w / 2.0 - 5, 1 + t * (h - 26));
        break;
    }
    default: {
        // Finding: a magnifier circling over what is sought.
        if (m_kind == aviFindFolder) {
            p.setBrush(folder);
            p.drawRect(QRectF(w / 2.0 - 9, h / 2.0 - 6, 18, 13));
        } else if (m_kind == aviFindFile) {
            drawSheet(w / 2.0 - 5, h / 2.0 - 7);
        } else {
            p.setPen(ink);
            p.setBrush(QColor(0x40, 0x80, 0xC0));
            p.drawRect(QRectF(w / 2.0 - 9, h / 2.0 - 8, 18, 12));
            p.drawLine(QPointF(w / 2.0 - 6, h / 2.0 + 7), QPointF(w / 2.0 + 6, h / 2.0 + 7));
        }
        const double a = t * 2 * M_PI;
        const QPointF c(w / 2.0 + std::cos(a) * 10, h / 2.0 + std::sin(a) * 8);
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 6, 6);
        p.drawLine(c + QPointF(4, 4), c + QPointF(10, 10));
        break;
    }
    }
}

TProgressForm::TProgressForm(QWidget* Parent)
    : QDialog(Parent), m_measureTime(std::make_unique<TMeasureTime>())
{
    setObjectName(QStringLiteral("ProgressForm"));
    // A single border without border icons: the user cannot close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);

    ProgressAnimate = new TAnimate(this);
    ProgressAnimate->setObjectName(QStringLiteral("ProgressAnimate"));
    ProgressAnimate->setGeometry(116, 4, kAnimateWidth, kAnimateHeight);
    FirstProgressLabel = makeLabel(this, "FirstProgressLabel", QRect(7, 8, 265, 13));
    EstimationLabel = makeLabel(this, "EstimationLabel", QRect(8, 8, 265, 13));
    EstimationLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SecondProgressLabel = makeLabel(this, "SecondProgressLabel", QRect(8, 0, 265, 13));
    SecondProgressBar = new TProgressBar(this);
    SecondProgressBar->setObjectName(QStringLiteral("SecondProgressBar"));
    SecondProgressBar->setGeometry(5, 16, 270, kBarHeight);
    SecondProgressBar->hide();
    ProgressBar = new TProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(kBarLeft, kBarTop, 270, kBarHeight);
    ProgressLabel = makeLabel(this, "ProgressLabel", QRect(kLabelLeft, kLabelTop, 249, kLabelHeight));
    ProgressLabel->setAlignment(Qt::AlignCenter);
    ProgressLabel->setWordWrap(true);
    ProgressLabel->show();

    // The bar and the label have to exist before the first resize event, since resizeEvent uses
    // both without a check.
    resize(kDesignWidth, kDesignHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

// The comparison keeps the destruction of some other form from clearing the pointer to the shared
// one.
TProgressForm::~TProgressForm()
{
    if (ProgressForm == this) ProgressForm = nullptr;
}

void TProgressForm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    const int w = width();
    const int h = height();
    // The bar and the label hang from the bottom edge. At height 133 the bar's top is 133 - 58 -
    // 16 = 59, clear of the animation that ends at y 49; at height 91 it moves up to 17.
    ProgressBar->setGeometry(kBarLeft, h - kBarBottomGap - kBarHeight,
                             std::max(0, w - kBarLeft - kBarRightGap), kBarHeight);
    ProgressLabel->setGeometry(kLabelLeft, h - kLabelBottomGap - kLabelHeight,
                               std::max(0, w - kLabelLeft - kLabelRightGap), kLabelHeight);
}

void TProgressForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. They must not wipe out an Esc already pressed.
    if (!Event->spontaneous()) ProgressCancelled = false;
}

void TProgressForm::hideEvent(QHideEvent* Event)
{
    ProgressAnimate->SetActive(false);
    QDialog::hideEvent(Event);
}

void TProgressForm::closeEvent(QCloseEvent* Event)
{
    ProgressAnimate->SetActive(false);
    QDialog::closeEvent(Event);
}

// QDialog would answer Esc with reject(), which hides the window, so the key must not reach the
// base class.
void TProgressForm::keyPressEvent(QKeyEvent* Event)
{
    // Esc only asks the running operation to stop; the window stays.
    if (Event->key() == Qt::Key_Escape) {
        ProgressCancelled = true;
        return;
    }
    QDialog::keyPressEvent(Event);
}

void ShowProgress(const QString& Msg, const QString& Caption, bool Animate, bool ShowProgressBar,
                  TCommonAVI Avi, bool Recreate, int WidthPercent, bool ProcessMessages)
{
    if (!windowsPossible()) {
        // Only a repeat of the line just written is dropped, so a loop reporting the same text
        // prints it once. Caption "Save" with Msg "File 1" gives "Save: File 1".
        static QString last;
        const QString line = Msg.isEmpty() ? Caption : Caption + QStringLiteral(": ") + Msg;
        if (line != last) {
            last = line;
            const QByteArray bytes = line.toLocal8Bit() + '\n';
            std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        }
        return;
    }

    if (Recreate && ProgressForm) FreeAndNilObject(ProgressForm);
    if (!ProgressForm) ProgressForm = new TProgressForm();
    TProgressForm* form = ProgressForm;

    // The percentage applies to the present width, so it compounds: 150 turns 280 into 420, and a
    // second such call on the same window gives 630. Recreate starts from 280 again.
    if (WidthPercent != 100) {
        form->SetClientWidth(static_cast<int>(std::lround(form->ClientWidth() * WidthPercent / 100.0)));
        if (QScreen* screen = form->screen()) {
            const QRect area = screen->availableGeometry();
            QPoint pos = form->pos();
            // QRect::right() is left + width - 1, hence the + 1. The inner max keeps the upper
            // bound from falling below the lower one, which std::clamp requires, when the window
            // is wider than the screen.
            pos.setX(
                std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() + 1 - form->width())));
            form->move(pos);
        }
    }

    // Each call hides these again, so a caller that uses the second bar or the extra labels has to
    // show them after ShowProgress.
    form->SecondProgressBar->hide();
    form->SecondProgressLabel->hide();
    form->FirstProgressLabel->hide();

    // The height also decides where the bar and the label land. With the animation it is 133, with
    // the bar alone 24 + 41 + 16 + 10 = 91, and with text only 85.
    if (Animate)
        form->SetClientHeight(133);
    else if (ShowProgressBar)
        form->SetClientHeight((kLabelTop - kBarTop) + kLabelHeight + kBarHeight + 10);
    else
        form->SetClientHeight(85);
    if (QScreen* screen = form->screen())
        form->move(form->x(), (screen->geometry().height() - form->height()) / 2);

    form->setWindowTitle(Caption);
    form->ProgressLabel->show();
    form->ProgressLabel->setText(Msg);

    // The kind goes first because SetActive starts no timer for aviNone. With Animate set and Avi
    // left at its default the widget is shown but stays blank.
    form->ProgressAnimate->SetCommonAVI(Avi);
    form->ProgressAnimate->setVisible(Animate);
    form->ProgressAnimate->SetActive(Animate);
    form->ProgressAnimate->move((form->ClientWidth() - form->ProgressAnimate->width()) / 2,
                                form->ProgressAnimate->y());

    if (ShowProgressBar && Recreate && form->ProgressBar->isHidden()) form->ProgressBar->SetPosition(0);
    form->ProgressBar->setVisible(ShowProgressBar);

    // Activation is asked for only when the window appears, so later updates do not request the
    // focus again.
    if (!form->isVisible()) {
        form->show();
        form->activateWindow();
    }
    // Handlers run here and may close the window, so form must not be used after this point.
    if (ProcessMessages) QCoreApplication::processEvents();
}

void SetProgressWindowsAllowed(bool Value)
{
    g_windowsAllowed = Value;
    // An open window is closed at once; from then on ProgressForm is null and the bar functions
    // have no effect.
    if (!Value) CloseProgress();
}

bool ProgressWindowsAllowed()
{
    return g_windowsAllowed;
}

// ProgressCancelled is left as it is, so a caller can still read it after closing the window.
void CloseProgress()
{
    if (!ProgressForm) return;
    ProgressForm->close();
    FreeAndNilObject(ProgressForm);
}

bool IsProgressVisible()
{
    return ProgressForm && ProgressForm->isVisible();
}

void ProgressProcessMessages()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// Call this before setting positions: QProgressBar ignores a value outside its range, so position
// 200 is lost while the maximum is still 100.
void ProgressSetMax(int Max)
{
    if (ProgressForm) ProgressForm->ProgressBar->SetMax(Max);
}

void ProgressSetPosition(int Position)
{
    if (ProgressForm) ProgressForm->ProgressBar->SetPosition(Position);
}

// A step past the maximum wraps to the minimum: with range 0 to 100 and step 1, the call at 100
// goes back to 0.
void ProgressStepIt()
{
    if (ProgressForm) ProgressForm->ProgressBar->StepIt();
}

} // namespace library
