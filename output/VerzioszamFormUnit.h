#pragma once

// The small window that tells which program and version is running (and, in the
// tax-return program, which versions of the authority's ABEV program and its
// 0708 forms are installed), and the application-wide hot key that opens it.

#include <QDialog>
#include <QObject>
#include <QString>

#include <functional>

class QEvent;
class QGroupBox;
class QLabel;
class QPushButton;
class QFrame;

namespace library
{
class TFormattedLabel;
}

namespace output
{

// The tax-return program's own kind: it shows the ABEV versions and opens the
// window with F10 too.
constexpr int ReturnsProgramKind = 10;

// Where the ABEV versions come from. This folder cannot look them up itself (the
// lookups live with the tax-return program's windows), so that program installs
// them; without a hook the values are empty.
struct TABevVersionHook
{
    std::function<QString()> Version;
    std::function<QString(const QString& FormId)> FormVersion;
};
void SetABevVersionHook(TABevVersionHook Hook);

// Module data the main window sets while it is created.
int VersionProgramKind();
void SetVersionProgramKind(int Kind);
// The product version shown in the large line, at most 12 characters; the
// compiled-in PRODUCTVERSION until a program sets another.
QString VersionProductVersion();
void SetVersionProductVersion(const QString& Value);

class TVerzioszamForm : public QDialog
{
    Q_OBJECT
public:
    explicit TVerzioszamForm(QWidget* parent = nullptr);

    QPushButton* BezarButton;
    QFrame* Panel1;
    QLabel* ProgramLabel;
    QLabel* Label1;
    QLabel* Verzioszam1Label;
    QLabel* Verzioszam2Label;
    QGroupBox* APEHVerziokGB;
    library::TFormattedLabel* ABevLabel;
    library::TFormattedLabel* Apeh0708ALabel;
    library::TFormattedLabel* Apeh0708MLabel;

    // Fills the texts and the height from the module data (steps 2 to 5).
    void LoadTexts();
};

// The open window, nullptr while closed.
TVerzioszamForm* VerzioszamForm();

// Opens the window modally (through the preview's modal seam) and frees it
// afterwards, also after an error.
void ShowVersionWindow();

// The hot key: Ctrl+V with exactly Ctrl, and for the tax-return program F10
// alone or with Alt, opens the window unless it is open; either way the key
// goes no further. True when the event was taken.
bool HandleVersionHotKey(QEvent* Event);

// HandleVersionHotKey as an application event filter.
class TVersionHotKeyFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// Installs one filter on the application (again: nothing more).
void InstallVersionHotKey();

} // namespace output
