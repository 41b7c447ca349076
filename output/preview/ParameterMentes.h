#pragma once

#include "platform/IniFile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QAction;
class QWidget;

// Named groups of parameters in an INI file (one section a group), offered
// in a popup menu with small dialogs to save, load, re-save or delete them.
namespace output
{

inline const QString kParameterSection = QStringLiteral("BelsoParameter");

class TParametersINIClass
{
public:
    explicit TParametersINIClass(const QString& fileName);
    virtual ~TParametersINIClass();
    TParametersINIClass(const TParametersINIClass&) = delete;
    TParametersINIClass& operator=(const TParametersINIClass&) = delete;

    virtual void Save(const QString& name, bool makeDefault);
    virtual void Load(const QString& name, bool makeDefault);
    virtual void Refresh();
    void DeleteGroup(const QString& name);
    void SetDefaultGroupName(const QString& name);
    QString GetDefaultGroupName() const;
    void WriteValue(const QString& key, const QString& value);
    QString ReadValue(const QString& key, const QString& defaultValue) const;
    // A name that can be a section: not empty, not the reserved one, no "]" or line break.
    static bool ValidGroupName(const QString& name);

    platform::TIniFile& IniFile() { return *m_ini; }
    const QString FileName;
    std::function<void(TParametersINIClass*)> OnDelete, OnSave, OnLoad;
    QStringList Groups;
    QString CurrentGroup;

private:
    std::unique_ptr<platform::TIniFile> m_ini;
};

class TParametersPopupMenuClass : public TParametersINIClass
{
public:
    static constexpr int kMaxGroups = 20;

    explicit TParametersPopupMenuClass(const QString& fileName,
                                       const QString& saveNewCaption = QStringLiteral("Paraméterek mentése..."));
    ~TParametersPopupMenuClass() override;

    void Refresh() override;
    void Popup(int x, int y, QWidget* control = nullptr);
    // False when nothing was saved (an unusable name, or no free " (n)" suffix).
    bool SaveNew(const QString& name, bool makeDefault);
    // What a click on an item does (the dialogs run through RunModal).
    void GroupClick(QAction* item);

    bool Saved = false;
    unsigned char GroupAction = 0; // 0 nothing, 1 load, 2 save new, 3 re-save, 4 delete
    QString HelpFile;
    bool SaveOnly = false;
    int HelpContext = 0;
    QMenu* Menu() const { return m_menu.get(); }
    QString SaveNewCaption;
    bool NoDefault = false;
    QString DialogTitle = QStringLiteral("Paraméterek");
    QString HiddenGroup;

private:
    std::unique_ptr<QMenu> m_menu;
};

} // namespace output
