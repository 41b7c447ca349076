#pragma once

// One registry key for one job, over the file-kept registry, never raising.

#include <QString>
#include <QStringList>

#include <memory>

namespace platform
{
class TRegistry;
}

namespace library
{

// Root codes of TRegistryData.
enum : int
{
    RegRootLocalMachine = 0,
    RegRootCurrentUser = 1,
    RegRootClassesRoot = 2,
};

// One registry root and key for one job. Never raises: a failure sets
// ErrorCode to -1 (for good) and puts its reason into LastErrorMessage.
class TRegistryData
{
public:
    // Root: 0 local machine, 1 current user, 2 classes root; another code
    // keeps the default root (current user) and opens nothing.
    TRegistryData(int Root, const QString& Key, bool CanCreate);
    ~TRegistryData();
    TRegistryData(const TRegistryData&) = delete;
    TRegistryData& operator=(const TRegistryData&) = delete;

    int ErrorCode() const { return m_errorCode; }
    bool Opened() const { return m_opened; }
    QString CurrentKey() const { return m_currentKey; }
    QString PreviousKey() const { return m_previousKey; }

    void WriteString(const QString& Name, const QString& Value);
    QString ReadString(const QString& Name, const QString& Default);
    void DeleteValue(const QString& Name);
    void WriteInteger(const QString& Name, int Value);
    int ReadInteger(const QString& Name, int Default);
    bool ValueExists(const QString& Name);

    // The direct subkeys and the value names of the current key (opened
    // without creation when needed); empty when it does not exist.
    QStringList SubkeyNames();
    QStringList ValueNames();

    bool OpenKey(const QString& Key, bool CanCreate);
    void CloseKey();
    void SaveKey();
    bool RestoreKey();
    bool OpenKeySaved(const QString& Key, bool CanCreate);

private:
    bool ensureOpen(bool create);
    void fail(const QString& message);

    std::unique_ptr<platform::TRegistry> m_registry;
    bool m_opened = false;
    int m_errorCode = 0;
    QString m_previousKey;
    QString m_currentKey;
};

} // namespace library
