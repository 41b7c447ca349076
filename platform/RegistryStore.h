#pragma once

#include "platform/Exceptions.h"

#include <QString>
#include <QStringList>

#include <optional>

// The registry of the old programs, kept in files: one INI-style file per hive
// under a root folder. TALVEX_REGISTRY_ROOT names the root when set; otherwise
// the current user's hive lives under the user's XDG config folder
// ("talvex/registry") and the machine-wide hives in "registry" beside the
// program.
//
// File form (UTF-8, one section per key, the key path with "\" separators):
//   [SOFTWARE\Talvex\Program]
//   "ServerName"="localhost"
//   "Port"=dword:00000bea
//   @="default value"
// Inside quotes "\\", "\"", "\n", "\r" and "\t" are escapes. Key and value
// names compare case-insensitively; the spelling of the first write is kept.
namespace platform
{

enum class RegistryHive
{
    LocalMachine,
    CurrentUser,
    ClassesRoot,
};

struct RegistryValue
{
    enum class Kind
    {
        String,
        Integer,
    };
    Kind kind = Kind::String;
    QString text;
    qint32 number = 0;

    static RegistryValue FromString(const QString& s) { return {Kind::String, s, 0}; }
    static RegistryValue FromInteger(qint32 n) { return {Kind::Integer, QString(), n}; }
};

// The file of a hive as the environment and the program's location give it.
QString RegistryHiveFile(RegistryHive hive);
// "HKEY_LOCAL_MACHINE" and the like.
QString RegistryHiveName(RegistryHive hive);

// Key paths: "\" separated, leading, trailing and doubled separators are
// ignored ("\SOFTWARE\X\" is "SOFTWARE\X"); "/" is not a separator. The empty
// path is the hive's root, which always exists.
QString NormalizeRegistryKey(const QString& key);

// Stateless access to one hive file. Nothing here raises: a failure returns
// false (or nothing) and leaves its reason in ErrorString(). Every write is a
// whole-file replacement under a lock file, so a concurrent writer of another
// process never loses an update and a crash never leaves half a hive.
class RegistryStore
{
public:
    explicit RegistryStore(RegistryHive hive);
    // A store over an explicit file (tests, tools).
    explicit RegistryStore(const QString& filePath);

    const QString& FilePath() const { return m_filePath; }
    const QString& ErrorString() const { return m_error; }

    bool KeyExists(const QString& key) const;
    // Creates the key and its missing parents.
    bool CreateKey(const QString& key);
    // Removes the key with all its subkeys; false when it does not exist.
    bool DeleteKey(const QString& key);
    // Names of the direct subkeys, in the order they were created.
    QStringList SubkeyNames(const QString& key) const;
    QStringList ValueNames(const QString& key) const;

    bool ValueExists(const QString& key, const QString& name) const;
    std::optional<RegistryValue> ReadValue(const QString& key, const QString& name) const;
    // Creates the key when missing. An empty name is the key's default value.
    bool WriteValue(const QString& key, const QString& name, const RegistryValue& value);
    // False when the value does not exist.
    bool DeleteValue(const QString& key, const QString& name);

private:
    QString m_filePath;
    mutable QString m_error;
};

// The old class library's registry object: a root hive and at most one open
// key. Reads of missing values give '' (strings) or raise (integers), writes
// that fail raise ERegistryException, as the old class did.
class ERegistryException : public Exception
{
public:
    using Exception::Exception;
    const char* ClassName() const override { return "ERegistryException"; }
};

class TRegistry
{
public:
    TRegistry();

    RegistryHive RootKey() const { return m_root; }
    // Closes an open key.
    void SetRootKey(RegistryHive hive);

    // A key without a leading "\" is relative to the open key, as in the old
    // class; with one it starts at the root.
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    bool HasOpenKey() const { return m_open; }
    QString CurrentPath() const { return m_current; }

    bool KeyExists(const QString& key) const;
    bool CreateKey(const QString& key);
    bool DeleteKey(const QString& key);
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;
    bool HasSubKeys() const { return !GetKeyNames().isEmpty(); }

    bool ValueExists(const QString& name) const;
    // '' when the value is missing; raises for a value that is not a string.
    QString ReadString(const QString& name) const;
    // Raises when the value is missing or not an integer.
    qint32 ReadInteger(const QString& name) const;
    bool ReadBool(const QString& name) const { return ReadInteger(name) != 0; }
    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, qint32 value);
    void WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    bool DeleteValue(const QString& name);

private:
    QString resolve(const QString& key) const;
    RegistryStore store() const { return RegistryStore(m_root); }

    RegistryHive m_root = RegistryHive::CurrentUser;
    bool m_open = false;
    bool m_readOnly = false;
    QString m_current;
};

} // namespace platform
