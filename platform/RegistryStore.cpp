/*
 * Keeps registry-like hives in text files and offers two views of them: calls by full key path,
 * and a cursor with a root, an open key and a read-only flag. Reads go through loadShared, which
 * returns an immutable parsed snapshot and caches the last one. Writes go through modify, which
 * takes a lock file, changes a private copy and replaces the whole file. Keys and value names are
 * compared without regard to case but keep the spelling they were first stored with. Paths have to
 * be normalized before a lookup, because a hive compares them as plain text.
 */
#include "platform/RegistryStore.h"
#include "platform/SafeSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace platform
{

namespace
{

// An empty name is the key's default value, written as @ in the file.
struct Value
{
    QString name;
    RegistryValue value;
};

// The root key has an empty path. upper has to match path.toUpper(), since Hive::find compares
// nothing else.
struct Key
{
    QString path;
    std::vector<Value> values;
    // The path upper-cased once, for lookups.
    QString upper;

    const Value* find(const QString& name) const { return const_cast<Key*>(this)->find(name); }
    Value* find(const QString& name)
    {
        const QString upper = name.toUpper();
        for (Value& v : values)
            if (v.name.toUpper() == upper) return &v;
        return nullptr;
    }
};

// One parsed hive file. Keys stay in file order so the file changes only where
// something was written.
struct Hive
{
    std::vector<Key> keys;

    const Key* find(const QString& path) const { return const_cast<Hive*>(this)->find(path); }
    Key* find(const QString& path)
    {
        const QString upper = path.toUpper();
        for (Key& k : keys)
            if (k.upper == upper) return &k;
        return nullptr;
    }

    // Returns the key, creating it and its missing ancestors, parents first. For A\B\C the
    // recursion adds A, then A\B, then A\B\C, so a key below the top level has its parent stored
    // too. The reference holds only until the next key is added, as the vector may move its
    // elements.
    Key& ensure(const QString& path)
    {
        if (path.isEmpty()) {
            if (Key* k = find(path)) return *k;
            keys.insert(keys.begin(), Key{QString(), {}, QString()});
            return keys.front();
        }
        const int cut = path.lastIndexOf(QLatin1Char('\\'));
        if (cut > 0) ensure(path.left(cut));
        if (Key* k = find(path)) return *k;
        keys.push_back(Key{path, {}, path.toUpper()});
        return keys.back();
    }
};

// Line breaks must be escaped because parse cuts the file at them first. Backslashes are doubled,
// so C:\new is stored as "C:\\new" and its \n is not read back as a line break.
QString quote(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Reads a quoted text starting at pos (which holds the opening quote); pos ends
// behind the closing quote. False for an unterminated text.
bool unquote(const QString& line, int& pos, QString& out)
{
    out.clear();
    ++pos;
    while (pos < line.size()) {
        const QChar c = line.at(pos++);
        if (c == QLatin1Char('"')) return true;
        if (c == QLatin1Char('\\') && pos < line.size()) {
            const QChar e = line.at(pos++);
            switch (e.unicode()) {
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            default:
                out += e;
            }
            continue;
        }
        out += c;
    }
    return false;
}

// Lines that fit no known form are skipped without an error, and so are values ahead of the first
// key. Comments are not kept in the hive, so a rewritten file no longer has them. When a value
// occurs twice, the last one wins, in the place and spelling of the first.
Hive parse(const QByteArray& bytes)
{
    Hive hive;
    Key* current = nullptr;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'))) continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            // The pointer stays valid while the values are read, since only the next header can
            // add keys.
            current = &hive.ensure(NormalizeRegistryKey(t.mid(1, t.size() - 2).trimmed()));
            continue;
        }
        if (!current) continue;
        QString name;
        int pos = 0;
        if (t.startsWith(QLatin1Char('@')))
            pos = 1;
        else if (!t.startsWith(QLatin1Char('"')) || !unquote(t, pos, name))
            continue;
        if (pos >= t.size() || t.at(pos) != QLatin1Char('=')) continue;
        ++pos;
        RegistryValue value;
        if (pos < t.size() && t.at(pos) == QLatin1Char('"')) {
            QString text;
            if (!unquote(t, pos, text)) continue;
            value = RegistryValue::FromString(text);
        } else if (t.mid(pos).startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            bool ok = false;
            // The prefix has 6 characters. The digits are read as unsigned, so ffffffff is
            // accepted and the cast makes it -1; a number beyond 32 bits fails and its line is
            // skipped.
            const quint32 n = t.mid(pos + 6).trimmed().toUInt(&ok, 16);
            if (!ok) continue;
            value = RegistryValue::FromInteger(static_cast<qint32>(n));
        } else
            continue;
        if (Value* v = current->find(name))
            v->value = value;
        else
            current->values.push_back(Value{name, value});
    }
    return hive;
}

QByteArray serialize(const Hive& hive)
{
    QString out;
    for (const Key& k : hive.keys) {
        // An empty root is left out; with values it is written as [], which parse reads back as
        // the root.
        if (k.path.isEmpty() && k.values.empty()) continue;
        out += QLatin1Char('[') + k.path + QLatin1String("]\n");
        for (const Value& v : k.values) {
            out += v.name.isEmpty() ? QStringLiteral("@") : quote(v.name);
            out += QLatin1Char('=');
            // Eight padded digits through an unsigned cast: 10 becomes 0000000a and -1 becomes
            // ffffffff.
            if (v.value.kind == RegistryValue::Kind::Integer)
                out += QStringLiteral("dword:%1")
                           .arg(static_cast<quint32>(v.value.number), 8, 16, QLatin1Char('0'));
            else
                out += quote(v.value.text);
            out += QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}

// The last file parsed, by its identity: every write replaces the file by a
// rename (a new inode), so an unchanged identity means unchanged content.
// Readers that walk many keys (a program list) then parse the hive once.
struct ParsedHive
{
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    std::shared_ptr<const Hive> hive;
};

// Held only to compare or replace the cache, not while parsing. Two threads may therefore parse
// the same file at once, and whichever finishes last stays cached.
std::mutex& parsedHiveMutex()
{
    static std::mutex mutex;
    return mutex;
}

ParsedHive& parsedHive()
{
    static ParsedHive cache;
    return cache;
}

// The hive as the file holds it now; null (with the reason) when it cannot be
// read. A missing file is an empty hive.
std::shared_ptr<const Hive> loadShared(const QString& path, QString& error)
{
    struct stat st
    {
    };
    // The identity is taken before the file is read. If the file is replaced in between, the new
    // content is cached under the old identity; the next stat then does not match, and the file is
    // parsed again.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::make_shared<const Hive>();
        error = QStringLiteral("Cannot read the registry file %1: %2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(parsedHiveMutex());
        const ParsedHive& c = parsedHive();
        if (c.hive && c.path == path && c.device == st.st_dev && c.inode == st.st_ino && c.size == st.st_size &&
            c.modified.tv_sec == st.st_mtim.tv_sec && c.modified.tv_nsec == st.st_mtim.tv_nsec)
            return c.hive;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot read the registry file %1: %2").arg(path, f.errorString());
        return nullptr;
    }
    auto hive = std::make_shared<const Hive>(parse(f.readAll()));
    std::lock_guard<std::mutex> guard(parsedHiveMutex());
    parsedHive() = ParsedHive{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, hive};
    return hive;
}

// Gives a copy that may be changed, since the shared hive is const and other readers may still
// hold it.
bool load(const QString& path, Hive& hive, QString& error)
{
    const auto shared = loadShared(path, error);
    if (!shared) return false;
    hive = *shared;
    return true;
}

bool isAncestorOrSelf(const QString& upperKey, const QString& upperPath)
{
    // The added backslash keeps siblings apart: A\B covers A\B\C but not A\BC. An empty key covers
    // everything. Both arguments must already be upper-cased.
    return upperPath == upperKey || upperKey.isEmpty() || upperPath.startsWith(upperKey + QLatin1Char('\\'));
}

// Runs a change of the hive under the hive's lock file and writes the result
// in place of the old file.
template <typename Change> bool modify(const QString& path, QString& error, Change change)
{
    const QFileInfo info(path);
    // The lock file lies in the same folder, so the folder has to exist before locking.
    if (!QDir().mkpath(info.absolutePath())) {
        error = QStringLiteral("Cannot create the registry folder %1").arg(info.absolutePath());
        return false;
    }
    QLockFile lock(path + QStringLiteral(".lock"));
    // A lock older than 10 seconds counts as abandoned, so a change has to take far less time than
    // that.
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(10000)) {
        error = QStringLiteral("The registry file %1 is locked").arg(path);
        return false;
    }
    Hive hive;
    // Loaded only under the lock; otherwise a write by another process between load and save would
    // be lost.
    if (!load(path, hive, error)) return false;
    if (!change(hive)) return false;
    return TrySaveFileSafely(path, serialize(hive), &error, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString programFolder()
{
    // applicationDirPath needs an application object; without one, the link to the running binary
    // gives the folder.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

} // namespace

QString RegistryHiveName(RegistryHive hive)
{
    switch (hive) {
    case RegistryHive::LocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case RegistryHive::CurrentUser:
        return QStringLiteral("HKEY_CURRENT_USER");
    case RegistryHive::ClassesRoot:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    }
    return QString();
}

// A non-empty environment variable overrides the place of every hive. It is read on each call, but
// a RegistryStore keeps the path it got at construction. Otherwise the user's hive lies in the
// configuration folder and the others beside the program.
QString RegistryHiveFile(RegistryHive hive)
{
    const QString fileName = RegistryHiveName(hive) + QStringLiteral(".ini");
    const QString root = QString::fromLocal8Bit(qgetenv("TALVEX_REGISTRY_ROOT"));
    if (!root.isEmpty()) return QDir(root).filePath(fileName);
    if (hive == RegistryHive::CurrentUser)
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/talvex/registry/") + fileName;
    return programFolder() + QStringLiteral("/registry/") + fileName;
}

QString NormalizeRegistryKey(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

RegistryStore::RegistryStore(RegistryHive hive) : m_filePath(RegistryHiveFile(hive)) {}

RegistryStore::RegistryStore(const QString& filePath) : m_filePath(filePath) {}

// The root exists even without a file. An unreadable file answers false like a missing key, but
// puts the reason in m_error.
bool RegistryStore::KeyExists(const QString& key) const
{
    const QString k = NormalizeRegistryKey(key);
    if (k.isEmpty()) return true;
    const auto hive = loadShared(m_filePath, m_error);
    return hive && hive->find(k) != nullptr;
}

bool RegistryStore::CreateKey(const QString& key)
{
    const QString k = NormalizeRegistryKey(key);
    if (k.isEmpty()) return true;
    // An existing key costs no lock and no rewrite. Another process may add the key before the
    // lock is taken, so ensure looks again.
    if (KeyExists(k)) return true;
    return modify(m_filePath, m_error, [&](Hive& hive) {
        hive.ensure(k);
        return true;
    });
}

bool RegistryStore::DeleteKey(const QString& key)
{
    const QString upper = NormalizeRegistryKey(key).toUpper();
    // An empty key counts as an ancestor of everything, so without this test the whole hive would
    // be erased.
    if (upper.isEmpty()) {
        m_error = QStringLiteral("The root of a hive cannot be deleted");
        return false;
    }
    return modify(m_filePath, m_error, [&](Hive& hive) {
        const auto before = hive.keys.size();
        std::erase_if(hive.keys, [&](const Key& k) { return isAncestorOrSelf(upper, k.path.toUpper()); });
        if (hive.keys.size() == before) {
            m_error = QStringLiteral("The key does not exist");
            return false;
        }
        return true;
    });
}

// Lists direct children only. For the key A, A\B gives B, while A\B\C gives B\C and is passed
// over. That suffices because ensure stores the keys in between as well.
QStringList RegistryStore::SubkeyNames(const QString& key) const
{
    const QString k = NormalizeRegistryKey(key);
    const QString upper = k.toUpper();
    QStringList names;
    const auto hive = loadShared(m_filePath, m_error);
    if (!hive) return names;
    for (const Key& child : hive->keys) {
        const QString up = child.path.toUpper();
        if (up == upper || !isAncestorOrSelf(upper, up)) continue;
        const QString rest = child.path.mid(k.isEmpty() ? 0 : k.size() + 1);
        if (!rest.contains(QLatin1Char('\\'))) names.append(rest);
    }
    return names;
}

QStringList RegistryStore::ValueNames(const QString& key) const
{
    QStringList names;
    const auto hive = loadShared(m_filePath, m_error);
    if (!hive) return names;
    if (const Key* k = hive->find(NormalizeRegistryKey(key)))
        for (const Value& v : k->values)
            names.append(v.name);
    return names;
}

bool RegistryStore::ValueExists(const QString& key, const QString& name) const
{
    return ReadValue(key, name).has_value();
}

// An empty result covers a missing key, a missing value and an unreadable file; only the last sets
// m_error.
std::optional<RegistryValue> RegistryStore::ReadValue(const QString& key, const QString& name) const
{
    const auto hive = loadShared(m_filePath, m_error);
    if (!hive) return std::nullopt;
    if (const Key* k = hive->find(NormalizeRegistryKey(key)))
        if (const Value* v = k->find(name)) return v->value;
    return std::nullopt;
}

bool RegistryStore::WriteValue(const QString& key, const QString& name, const RegistryValue& value)
{
    const QString k = NormalizeRegistryKey(key);
    return modify(m_filePath, m_error, [&](Hive& hive) {
        Key& target = hive.ensure(k);
        if (Value* v = target.find(name))
            v->value = value;
        else
            target.values.push_back(Value{name, value});
        return true;
    });
}

bool RegistryStore::DeleteValue(const QString& key, const QString& name)
{
    // Checked before the lock, so a missing value does not cause a rewrite of the file.
    if (!ValueExists(key, name)) {
        if (m_error.isEmpty()) m_error = QStringLiteral("The value does not exist");
        return false;
    }
    const QString k = NormalizeRegistryKey(key);
    return modify(m_filePath, m_error, [&](Hive& hive) {
        Key* target = hive.find(k);
        if (!target) return false;
        const QString upper = name.toUpper();
        std::erase_if(target->values, [&](const Value& v) { return v.name.toUpper() == upper; });
        return true;
    });
}

// ---------------------------------------------------------------------------

TRegistry::TRegistry() = default;

void TRegistry::SetRootKey(RegistryHive hive)
{
    // The open path belongs to the old hive and means nothing in the new one.
    CloseKey();
    m_root = hive;
}

// A leading backslash starts at the root, anything else at the open key. With Software\X open, Y
// means Software\X\Y, \Y means Y, and an empty key means Software\X itself.
QString TRegistry::resolve(const QString& key) const
{
    if (key.startsWith(QLatin1Char('\\')) || !m_open || m_current.isEmpty()) return NormalizeRegistryKey(key);
    return NormalizeRegistryKey(m_current + QLatin1Char('\\') + key);
}

// A failed call leaves the previously open key and its mode in place.
bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    const QString path = resolve(key);
    RegistryStore s = store();
    const bool ok = canCreate ? s.CreateKey(path) : s.KeyExists(path);
    if (!ok) return false;
    m_open = true;
    m_readOnly = false;
    m_current = path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key)
{
    if (!OpenKey(key, false)) return false;
    // Set last, because OpenKey clears the flag.
    m_readOnly = true;
    return true;
}

void TRegistry::CloseKey()
{
    m_open = false;
    m_readOnly = false;
    m_current.clear();
}

bool TRegistry::KeyExists(const QString& key) const
{
    return store().KeyExists(resolve(key));
}

bool TRegistry::CreateKey(const QString& key)
{
    RegistryStore s = store();
    return s.CreateKey(resolve(key));
}

bool TRegistry::DeleteKey(const QString& key)
{
    RegistryStore s = store();
    return s.DeleteKey(resolve(key));
}

QStringList TRegistry::GetKeyNames() const
{
    if (!m_open) return {};
    return store().SubkeyNames(m_current);
}

QStringList TRegistry::GetValueNames() const
{
    if (!m_open) return {};
    return store().ValueNames(m_current);
}

bool TRegistry::ValueExists(const QString& name) const
{
    return m_open && store().ValueExists(m_current, name);
}

// A missing value or a closed key reads as an empty string, but a stored integer throws instead of
// being converted.
QString TRegistry::ReadString(const QString& name) const
{
    if (!m_open) return QString();
    const auto v = store().ReadValue(m_current, name);
    if (!v) return QString();
    if (v->kind != RegistryValue::Kind::String)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
    return v->text;
}

// Unlike ReadString, this throws for a missing value or a closed key too; a returned number would
// look like stored data.
qint32 TRegistry::ReadInteger(const QString& name) const
{
    const auto v = m_open ? store().ReadValue(m_current, name) : std::nullopt;
    if (!v || v->kind != RegistryValue::Kind::Integer)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
    return v->number;
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    RegistryStore s = store();
    // Tested from left to right, so a closed or read-only key throws before anything is written.
    if (!m_open || m_readOnly || !s.WriteValue(m_current, name, RegistryValue::FromString(value)))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

void TRegistry::WriteInteger(const QString& name, qint32 value)
{
    RegistryStore s = store();
    if (!m_open || m_readOnly || !s.WriteValue(m_current, name, RegistryValue::FromInteger(value)))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

bool TRegistry::DeleteValue(const QString& name)
{
    // A closed or read-only key is answered with false here, where the write methods throw.
    if (!m_open || m_readOnly) return false;
    RegistryStore s = store();
    return s.DeleteValue(m_current, name);
}

} // namespace platform
