/*
 * Keeps one registry key open under a chosen root and reads, writes, lists and deletes its values.
 * The constructor tries to open the key; where it did not, the first access does so through
 * ensureOpen, which creates the key just for writes. Failures that are caught end in fail, and a
 * read then gives its default. A single remembered key lets a caller visit another key and come
 * back.
 */
#include "library/RegistryUnit.h"

#include "library/GeneralCommon.h"
#include "library/StringUtils.h"
#include "platform/RegistryStore.h"

namespace library
{

TRegistryData::TRegistryData(int Root, const QString& Key, bool CanCreate)
    : m_registry(std::make_unique<platform::TRegistry>())
{
    // Blanks go first, so that a backslash followed by spaces is at the very end when
    // RemoveTrailingBackslash looks for it.
    m_currentKey = RemoveTrailingBackslash(trimBlanks(Key));
    try {
        bool known = true;
        switch (Root) {
        case RegRootLocalMachine:
            m_registry->SetRootKey(platform::RegistryHive::LocalMachine);
            break;
        case RegRootCurrentUser:
            m_registry->SetRootKey(platform::RegistryHive::CurrentUser);
            break;
        case RegRootClassesRoot:
            m_registry->SetRootKey(platform::RegistryHive::ClassesRoot);
            break;
        default:
            known = false;
        }
        // A missing key with CanCreate false is no error: the object stays closed with error code
        // 0, and a later write can still create the key.
        if (known && !m_currentKey.isEmpty() && (CanCreate || m_registry->KeyExists(m_currentKey))) {
            m_opened = m_registry->OpenKey(m_currentKey, CanCreate);
            if (!m_opened) fail(QStringLiteral("Nem lehet létrehozni a kulcsot"));
        }
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
}

TRegistryData::~TRegistryData()
{
    if (m_opened) m_registry->CloseKey();
}

// Nothing in this class sets the code back to 0, so one failure marks the object for its whole
// life, even if later calls succeed.
void TRegistryData::fail(const QString& message)
{
    m_errorCode = -1;
    SetLastErrorMessage(message);
}

// Once the key is open, create has no effect. A failed open is not reported here: the writers turn
// it into an error, while the readers treat it as an absent value.
bool TRegistryData::ensureOpen(bool create)
{
    if (!m_opened) m_opened = m_registry->OpenKey(m_currentKey, create);
    return m_opened;
}

void TRegistryData::WriteString(const QString& Name, const QString& Value)
{
    try {
        if (!ensureOpen(true)) {
            fail(QStringLiteral("Nem lehet létrehozni a kulcsot"));
            return;
        }
        m_registry->WriteString(Name, Value);
    } catch (const platform::Exception& e) {
        fail(e.Message());
    }
}

void TRegistryData::WriteInteger(const QString& Name, int Value)
{
    try {
        if (!ensureOpen(true)) {
            fail(QStringLiteral("Nem lehet létrehozni a kulcsot"));
            return;
        }
        m_registry->WriteInteger(Name, Value);
    } catch (const platform::Exception& e) {
        fail(e.Message());
    }
}

QString TRegistryData::ReadString(const QString& Name, const QString& Default)
{
    try {
        // An absent key or value gives Default and leaves the error code alone; a platform
        // exception gives Default too, but sets the code to -1.
        if (ensureOpen(false) && m_registry->ValueExists(Name)) return m_registry->ReadString(Name);
    } catch (const platform::Exception& e) {
        fail(e.Message());
    }
    return Default;
}

int TRegistryData::ReadInteger(const QString& Name, int Default)
{
    try {
        if (ensureOpen(false) && m_registry->ValueExists(Name)) return m_registry->ReadInteger(Name);
    } catch (const platform::Exception& e) {
        fail(e.Message());
    }
    return Default;
}

bool TRegistryData::ValueExists(const QString& Name)
{
    return ensureOpen(false) && m_registry->ValueExists(Name);
}

void TRegistryData::DeleteValue(const QString& Name)
{
    // Deleting from an absent key, or a value that is not there, passes silently; the error is for
    // a value that exists and could not be removed.
    if (ensureOpen(false) && m_registry->ValueExists(Name) && !m_registry->DeleteValue(Name))
        fail(QStringLiteral("Nem lehet törölni az értéket: %1").arg(Name));
}

QStringList TRegistryData::SubkeyNames()
{
    return ensureOpen(false) ? m_registry->GetKeyNames() : QStringList();
}

QStringList TRegistryData::ValueNames()
{
    return ensureOpen(false) ? m_registry->GetValueNames() : QStringList();
}

bool TRegistryData::OpenKey(const QString& Key, bool CanCreate)
{
    // The old key is closed before the new one is tried, so a failure leaves no key open and
    // m_currentKey empty. The result is the sole sign of it, as fail is not called.
    if (m_opened) m_registry->CloseKey();
    // Each key given here starts at the root, as the holder keeps no relative path.
    const QString absolute = QStringLiteral("\\") + Key;
    m_opened = m_registry->OpenKey(absolute, CanCreate);
    m_currentKey = m_opened ? platform::NormalizeRegistryKey(Key) : QString();
    return m_opened;
}

// m_currentKey stays, so the next read or write opens the same key again through ensureOpen.
void TRegistryData::CloseKey()
{
    m_opened = false;
    m_registry->CloseKey();
}

void TRegistryData::SaveKey()
{
    m_previousKey = m_currentKey;
}

bool TRegistryData::RestoreKey()
{
    if (m_previousKey.isEmpty()) return false;
    // The copy lets the memory be cleared before the key is opened, so each saved key serves one
    // restore. From A, OpenKeySaved to B and then to C remembers B alone: the first RestoreKey
    // returns to B, the second gives false.
    const QString key = m_previousKey;
    m_previousKey.clear();
    return OpenKey(key, false);
}

bool TRegistryData::OpenKeySaved(const QString& Key, bool CanCreate)
{
    // Saving must come first, because OpenKey overwrites m_currentKey.
    SaveKey();
    return OpenKey(Key, CanCreate);
}

} // namespace library
