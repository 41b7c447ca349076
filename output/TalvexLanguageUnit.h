#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The languages a report prints its fixed texts in: texts of different
// languages correspond by position.
namespace output
{

class TTalvexLanguage
{
public:
    // Both cut to 30 characters.
    TTalvexLanguage(const QString& ident, const QString& name);
    QString Ident;
    QString Name;
    QStringList Texts;
    QStringList Keys;
    void AddText(const QString& text, const QString& key);
    QString TextAt(int index) const;
    int IndexOfText(const QString& text) const;
    int IndexOfKey(const QString& key) const;
};

class TTalvexLanguages
{
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    TTalvexLanguage* Add(const QString& ident, const QString& name);
    void Delete(int index);
    void Clear();
    TTalvexLanguage* Items(int index) const;

    int CurrentIndex() const { return m_currentIndex; }
    void SetCurrentIndex(int index) { m_currentIndex = index; }
    int BaseIndex() const { return m_baseIndex; }
    void SetBaseIndex(int index) { m_baseIndex = index; }
    // The language at that index; an index outside the list raises "Érvénytelen index".
    TTalvexLanguage& Current() const;
    TTalvexLanguage& Base() const;

    int IndexOfIdent(const QString& ident) const;
    int IndexOfName(const QString& name) const;
    void SelectBaseLanguage(const QString& name);
    QString Translate(const QString& text) const;
    QString TranslateKey(const QString& key) const;
    QString TextAt(int index) const;

private:
    TTalvexLanguage& at(int index) const;
    std::vector<std::unique_ptr<TTalvexLanguage>> m_items;
    int m_currentIndex = 0;
    int m_baseIndex = 0;
};

} // namespace output
