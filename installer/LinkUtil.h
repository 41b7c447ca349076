#pragma once

#include <QString>

#include <functional>

// The shortcuts of an installation as freedesktop desktop entries: desktop
// icons in the desktop folder, Programs-menu links in the user's applications
// folder (the link's folder below it). Link names and folders never lead out
// of those folders.
namespace installer
{

enum class TLinkResult
{
    Done,
    // Removing: the link was not there.
    Missing,
    // The file could not be written or deleted.
    Failed,
    // The name or folder would leave the desktop or applications folder.
    Refused,
};

enum TShellFolderKind : quint8
{
    sfStartMenu = 0,
    sfDesktop = 1,
    sfPrograms = 2,
};

class TLinkUtil
{
public:
    using TLinkCreateEvent = std::function<void(TLinkUtil& Sender, const QString& CreatedLink)>;

    TLinkUtil() = default;
    virtual ~TLinkUtil() = default;

    TLinkCreateEvent OnLinkCreate;

    // Deletes the link file and the folders its removal leaves empty, up to
    // but not including StopFolder.
    virtual TLinkResult DeleteLinkFile(const QString& LinkPath, const QString& StopFolder);
    // Extra is accepted and not used, as the old links did.
    virtual TLinkResult CreateDesktopLink(const QString& Target, const QString& Extra, const QString& WorkDir,
                                          const QString& LinkName, const QString& IconFile);
    virtual TLinkResult CreateProgramsLink(const QString& Target, const QString& WorkDir, const QString& LinkName,
                                           const QString& Folder);
    virtual TLinkResult RemoveDesktopLink(const QString& LinkName);
    // RelativeName: the folder, "\" and the link name, without extension.
    virtual TLinkResult RemoveProgramsLink(const QString& RelativeName);
    // Without a trailing "/"; empty when the folder is unknown.
    virtual QString GetShellFolder(quint8 Kind);

    // The desktop file of the link name in the desktop folder; empty when
    // the name is refused.
    QString DesktopLinkPath(const QString& LinkName);
    QString ProgramsLinkPath(const QString& RelativeName);

    // The desktop entry of a link: an executable target is started with an
    // argument list, any other file is opened through xdg-open.
    static QString DesktopEntryText(const QString& Target, const QString& WorkDir, const QString& LinkName,
                                    const QString& IconFile);

private:
    TLinkResult writeLink(const QString& Path, const QString& Text, const QString& StopFolder);
};

// A link name is one file name: no folder separator, no "." or "..", no
// control character.
bool IsPlainLinkName(const QString& LinkName);

} // namespace installer
