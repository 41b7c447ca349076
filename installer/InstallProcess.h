#pragma once

#include "installer/IniOrbiter.h"
#include "installer/LinkUtil.h"

#include <QString>
#include <QStringList>

#include <functional>

// The install run without any window: before-run program, extraction of the
// method's groups, shortcuts with the uninstall map, after-run program. The
// run window and the installtool command line both drive it.
namespace installer
{

class TMediaStream;

inline const QString SetupCaption = QStringLiteral("Pelrand Kft.  Telvora");
inline const QString MapFirstLine = QStringLiteral(";Pelrand Kft. Telvora");
inline const QString UninstallMapName = QStringLiteral("uninstall.map");

// The folder a method installs to by default: the program-files folder of
// this platform (where the old setup used the root of drive C) followed by
// the method's DefaultDir.
QString DefaultInstallFolder(const QString& DefaultDir);
// The current user's desktop folder, ending with "/".
QString GetDesktopFolder();
// InstallDir followed by "/uninstall.map".
QString UninstallMapPath(const QString& InstallDir);

// The first "*" of the field becomes InstallDir and a separator; "\" becomes
// "/" and doubled separators are made single.
QString ExpandInstallDir(const QString& Field, const QString& InstallDir);
// Splits a shortcut line into Fields fields at ";" (missing fields empty,
// text after the last field dropped).
QStringList SplitShortcutLine(const QString& Line, int Fields);

class TInstallProcess
{
public:
    using TLineEvent = std::function<void(const QString& Line)>;

    // MethodDefaultDir is the DefaultDir of the method chosen in the wizard.
    TInstallProcess(TInstallMethod Method, const QString& InstallDir, const QString& MethodDefaultDir);
    virtual ~TInstallProcess();

    // Notes for the run window (entries left out or refused), in order.
    TLineEvent OnLine;
    // Lets the windows paint between the steps of a run.
    std::function<void()> OnProcessMessages;

    bool RunInstallMethod();
    bool ExtractMethodGroups();
    bool ExtractOneGroup(TMediaStream& Store, int Group);
    // False when a shortcut was refused or the map could not be written.
    bool WriteShortcutsAndUninstallMap();
    void RunExternalFile(const QString& Command);
    // False when the link name is refused.
    bool CopyPreparedShortcut(const QString& IconLine);

    TLinkUtil& Links() { return m_links; }
    TInstallMethod Method() const { return m_method; }
    const QString& InstallDir() const { return m_installDir; }

private:
    void line(const QString& Text);
    void processMessages();

    TInstallMethod m_method;
    QString m_installDir;
    QString m_methodDefaultDir;
    TLinkUtil m_links;
};

// The run as the run window shows it: the script's lines before, the run with
// its notes, then the outcome lines and the script's lines after a success.
// Shown is called once the lines before the run are out, so a window can
// paint before the run starts.
bool RunWithMessages(TInstallProcess& Process, const TInstallProcess::TLineEvent& AddLine,
                     const std::function<void()>& Shown = {});
// The method's PreMsg (Before) or PostMsg lines followed by one empty line.
QStringList IniMessages(TInstallMethod Method, bool Before);

} // namespace installer
