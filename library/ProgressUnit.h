#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QProgressBar>
#include <QString>

#include <memory>

class QLabel;

// The single modeless progress window of long operations on the GUI thread.
// Callers drive ProgressForm->ProgressBar, call ProgressProcessMessages
// between steps and poll ProgressCancelled (Esc). Without a QApplication, or
// with windows switched off, ShowProgress only writes its text to stderr and
// ProgressForm stays nullptr; the ProgressSet... routines work in both cases.
namespace library
{

class TMeasureTime;

enum TCommonAVI
{
    aviNone,
    aviFindFolder,
    aviFindFile,
    aviFindComputer,
    aviCopyFiles,
    aviCopyFile,
    aviRecycleFile,
    aviEmptyRecycle,
    aviDeleteFile
};

class TProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit TProgressBar(QWidget* Parent = nullptr);
    int Max() const { return maximum(); }
    void SetMax(int Value) { setMaximum(Value); }
    int Position() const { return value(); }
    void SetPosition(int Value) { setValue(Value); }
    int Step() const { return m_step; }
    void SetStep(int Value) { m_step = Value; }
    void StepIt() { setValue(value() + m_step > maximum() ? minimum() : value() + m_step); }

private:
    int m_step = 1;
};

// Our own small animations in place of the system's: a few frames drawn per
// kind, advanced while the application processes its events.
class TAnimate : public QWidget
{
    Q_OBJECT
public:
    explicit TAnimate(QWidget* Parent = nullptr);
    TCommonAVI CommonAVI() const { return m_kind; }
    void SetCommonAVI(TCommonAVI Value);
    bool Active() const { return m_timer.isActive(); }
    void SetActive(bool Value);
    int Frame() const { return m_frame; }
    static constexpr int FrameCount = 8;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;

private:
    TCommonAVI m_kind = aviFindComputer;
    int m_frame = 0;
    QBasicTimer m_timer;
};

class TProgressForm : public QDialog
{
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* Parent = nullptr);
    ~TProgressForm() override;

    TMeasureTime* MeasureTime() const { return m_measureTime.get(); }
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void SetClientWidth(int Value) { resize(Value, height()); }
    void SetClientHeight(int Value) { resize(width(), Value); }

    TAnimate* ProgressAnimate;
    QLabel* FirstProgressLabel;
    QLabel* EstimationLabel;
    QLabel* SecondProgressLabel;
    TProgressBar* SecondProgressBar;
    TProgressBar* ProgressBar;
    QLabel* ProgressLabel;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    std::unique_ptr<TMeasureTime> m_measureTime;
};

extern TProgressForm* ProgressForm;
// True after Esc in the window since it was last shown.
extern bool ProgressCancelled;

// Shows or updates the window. WidthPercent scales the width of the current
// window; ProcessMessages lets the application process its events once.
void ShowProgress(const QString& Msg, const QString& Caption, bool Animate, bool ShowProgressBar,
                  TCommonAVI Avi = aviNone, bool Recreate = false, int WidthPercent = 100,
                  bool ProcessMessages = true);
void CloseProgress();
bool IsProgressVisible();
void ProgressProcessMessages();

// Off: ShowProgress writes to stderr instead of opening a window (unattended
// runs). On by default; without a QApplication there is never a window.
void SetProgressWindowsAllowed(bool Value);
bool ProgressWindowsAllowed();

// The bar of the window when one is open; nothing otherwise.
void ProgressSetMax(int Max);
void ProgressSetPosition(int Position);
void ProgressStepIt();

} // namespace library
