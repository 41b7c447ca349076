#pragma once

#include "returns/LocalTypes.h"

#include <QDialog>
#include <QString>

class QAction;
class QGroupBox;
class QPushButton;

// The start of the tax-return program: its program-wide values, the settings
// of Duvedoredi.ini and the main window with the return buttons.
namespace returns_ui
{

using returns::TDuvedorediINISettings;

// Program-wide values, set when the main window is created.
extern quint8 ProgramKind;
// The running executable's folder (or the folder given in its place), ending in "/".
extern QString ProgramFolder;
extern QString FileVersion;
extern QString ProductVersion;
// The first 12 characters of ProductVersion, for the version window.
extern QString ShortProductVersion;
extern bool DeveloperMode;

// The settings record every window of the program reads and writes back.
TDuvedorediINISettings& Settings();
QString SettingsFileName();

// The defaults on this platform: the source programs' folders under the home
// folder, the export folders in the documents folder; paths end in "/".
TDuvedorediINISettings DefaultSettings(const QString& productVersion);
// Reads section PROGRAM of fileName over the defaults; a "\" in a stored path
// becomes "/". A missing or unreadable file gives the defaults.
TDuvedorediINISettings ReadSettingsFile(const QString& fileName, const QString& productVersion);
// Writes the twelve keys (never VERZIOSZAM); false with the reason in
// errorText when the file could not be written.
bool WriteSettingsFile(const TDuvedorediINISettings& settings, const QString& fileName,
                       QString* errorText = nullptr);
// Writes Settings() into SettingsFileName(); a failure is shown and answers false.
bool WriteSettings();

// Appends one line (time stamp, tab, text) to Duvedoredi.log.
void WriteDeveloperLog(const QString& text);
inline void DeveloperLog(const QString& text)
{
    if (DeveloperMode) WriteDeveloperLog(text);
}

// The kind and mode a return button stands for: the low seven bits of its tag
// are the kind, the top bit the correction mode.
inline int KindOfTag(int tag)
{
    return tag & 0x7F;
}
inline bool CorrectionOfTag(int tag)
{
    return (tag & 0x80) != 0;
}

// The year the form of a return kind belongs to.
inline int KindYear(int kind)
{
    return kind == 7 ? 2007 : 2006;
}

class TMainForm : public QDialog
{
    Q_OBJECT
public:
    // programFolder empty: the executable's folder.
    explicit TMainForm(const QString& programFolder = QString(), QWidget* parent = nullptr);
    ~TMainForm() override;

    TDuvedorediINISettings& SettingsRecord() { return Settings(); }
    bool ReadSettings();
    bool WriteSettings() { return returns_ui::WriteSettings(); }

    void Button0608Click(QPushButton* sender);
    void BeallitasokActionExecute();
    void FrissitActionExecute();
    void ValtozasokActionExecute();
    void TitkosDeveloperModeActionExecute();
    void BezarActionExecute();

    QGroupBox* DuvedorediGB;
    QPushButton* Button0708;
    QPushButton* Button06082;
    QPushButton* Button0608;
    QPushButton* Button06081;
    QPushButton* Button06084;
    QPushButton* Button0708R;
    QPushButton* Button06082R;
    QPushButton* Button0608R;
    QPushButton* Button06081R;
    QPushButton* Button06084R;
    QPushButton* BeallitasokButton;
    QPushButton* BitBtn1;
    QPushButton* BitBtn9;
    QPushButton* BezarButton;
    QAction* BeallitasokAction;
    QAction* FrissitAction;
    QAction* ValtozasokAction;
    QAction* BezarAction;
    QAction* TitkosDeveloperModeAction;

    // The main window closes itself after handing over to the maintenance
    // program; tests look at this instead of a vanished process.
    bool HandedOver() const { return m_handedOver; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    QPushButton* makeButton(const QString& name, const QString& caption, int tag);
    bool m_handedOver = false;
};

extern TMainForm* MainForm;

// The program block: the application, the main window, the message window and
// the message loop.
int DuvedorediMain(int& argc, char** argv);

} // namespace returns_ui
