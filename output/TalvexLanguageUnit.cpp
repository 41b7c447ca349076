/*
 * Keeps a list of languages and translates fixed texts between them. A text is looked up in the
 * base language, and its position there picks the text of the current language; a key is looked up
 * in the current language alone. Both languages are held as indexes into the list, so translation
 * depends on every language adding its texts in the same order.
 */
#include "output/TalvexLanguageUnit.h"

#include "platform/Exceptions.h"

namespace output
{

namespace
{

int indexOfIgnoringCase(const QStringList& list, const QString& s)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).compare(s, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

} // namespace

TTalvexLanguage::TTalvexLanguage(const QString& ident, const QString& name)
    : Ident(ident.left(30)), Name(name.left(30))
{
}

// Both lists grow together, so an index found in Keys is also valid in Texts.
void TTalvexLanguage::AddText(const QString& text, const QString& key)
{
    Keys.append(key);
    Texts.append(text);
}

QString TTalvexLanguage::TextAt(int index) const
{
    if (index < 0 || index >= Texts.size()) throw platform::Exception(QStringLiteral("Érvénytelen index"));
    return Texts.at(index);
}

int TTalvexLanguage::IndexOfText(const QString& text) const
{
    return indexOfIgnoringCase(Texts, text);
}

int TTalvexLanguage::IndexOfKey(const QString& key) const
{
    return indexOfIgnoringCase(Keys, key);
}

// The list owns the language. The returned pointer survives later additions and ends with Delete
// or Clear.
TTalvexLanguage* TTalvexLanguages::Add(const QString& ident, const QString& name)
{
    m_items.push_back(std::make_unique<TTalvexLanguage>(ident, name));
    return m_items.back().get();
}

void TTalvexLanguages::Delete(int index)
{
    // Called only for its range check, which raises before anything is erased.
    at(index);
    m_items.erase(m_items.begin() + index);
}

void TTalvexLanguages::Clear()
{
    while (!m_items.empty())
        m_items.pop_back();
}

TTalvexLanguage* TTalvexLanguages::Items(int index) const
{
    return index < 0 || index >= Count() ? nullptr : m_items[index].get();
}

// The index setters accept any number; a bad one shows up here, on first use.
TTalvexLanguage& TTalvexLanguages::at(int index) const
{
    if (index < 0 || index >= Count()) throw platform::Exception(QStringLiteral("Érvénytelen index"));
    return *m_items[index];
}

TTalvexLanguage& TTalvexLanguages::Current() const
{
    return at(m_currentIndex);
}

TTalvexLanguage& TTalvexLanguages::Base() const
{
    return at(m_baseIndex);
}

int TTalvexLanguages::IndexOfIdent(const QString& ident) const
{
    const QString id = ident.left(30);
    for (int i = 0; i < Count(); ++i)
        if (m_items[i]->Ident.compare(id, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Unlike IndexOfIdent this is case-sensitive. The cut matches the constructor's, so an overlong
// name still finds its language.
int TTalvexLanguages::IndexOfName(const QString& name) const
{
    const QString n = name.left(30);
    for (int i = 0; i < Count(); ++i)
        if (m_items[i]->Name == n) return i;
    return -1;
}

// The first match wins, and an unknown name leaves the base as it was.
void TTalvexLanguages::SelectBaseLanguage(const QString& name)
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[i]->Name.compare(name, Qt::CaseInsensitive) == 0) {
            m_baseIndex = i;
            return;
        }
}

QString TTalvexLanguages::Translate(const QString& text) const
{
    // Equal indexes return the text even when no language lists it, or none exists. Otherwise,
    // with base "Total", "Date" and current "Summe", "Datum", "date" is found at 1 and gives
    // "Datum"; an unknown text gives an empty string.
    if (m_currentIndex == m_baseIndex) return text;
    const int i = Base().IndexOfText(text);
    const TTalvexLanguage& current = Current();
    return i >= 0 && i < current.Texts.size() ? current.Texts.at(i) : QString();
}

QString TTalvexLanguages::TranslateKey(const QString& key) const
{
    const TTalvexLanguage& current = Current();
    const int i = current.IndexOfKey(key);
    return i >= 0 && i < current.Texts.size() ? current.Texts.at(i) : QString();
}

QString TTalvexLanguages::TextAt(int index) const
{
    return Current().TextAt(index);
}

} // namespace output
