#pragma once

// Lists of text lines with the old class library's sorting, name=value and file rules.

#include "platform/Codecs.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <new>
#include <vector>

class QIODevice;

namespace platform
{

enum class TDuplicates
{
    dupIgnore,
    dupAccept,
    dupError,
};

// A list of text lines with an optional object per line, name=value access,
// an optional sorted mode and CR LF text, as the old class library's string
// list behaved. Positions are 0-based; a bad index raises Exception.
// Searches (IndexOf, IndexOfName, Find) ignore case unless CaseSensitive is set.
class TStringList
{
public:
    TStringList() = default;
    TStringList(const QStringList& lines);
    virtual ~TStringList();
    TStringList(const TStringList&) = default;
    // Lines that already share their text with the other list's (a list
    // assigned from the same one before) are not written again.
    TStringList& operator=(const TStringList& other);

    int Count() const { return static_cast<int>(m_texts.size()); }
    bool IsEmpty() const { return m_texts.empty(); }

    QString Strings(int index) const { return StringRef(index); }
    // The line itself, without a copy, for walks over large lists; valid
    // until the list changes. Inline: walks over millions of lines call it
    // once a line.
    const QString& StringRef(int index) const
    {
        if (static_cast<size_t>(static_cast<unsigned>(index)) >= m_texts.size()) [[unlikely]]
            throwBadIndex(index);
        return m_texts[static_cast<size_t>(index)];
    }
    void SetStrings(int index, const QString& s);
    QString operator[](int index) const { return Strings(index); }
    void* Objects(int index) const;
    void SetObjects(int index, void* object);

    int Add(const QString& s);
    // The same, taking the text over.
    int Add(QString&& s);
    // Room for count lines in all, for a list filled in one go: adding lines
    // without an object up to that count then cannot fail.
    void Reserve(int count);
    // Appends count lines without objects, line(i) making the i-th (a
    // QString), in one go: for a reader handing over the lines it made. A
    // sorted list, or one with objects, adds each as Add does.
    template <class TMake> void AddLines(int count, const TMake& line)
    {
        if (m_sorted || hasObjects()) {
            for (int i = 0; i < count; ++i) Add(line(i));
            return;
        }
        if (count <= 0) return;
        // The lines' places are made at once (null strings: zeros, nothing
        // allocated) and each line is made in its place, with no check of
        // the room nor store of the end a line. A null string has nothing to
        // release, so a line is made over it rather than assigned to it.
        const size_t at = m_texts.size();
        m_texts.reserve(at + static_cast<size_t>(count)); // exactly their room
        m_texts.resize(at + static_cast<size_t>(count));
        QString* const out = m_texts.data() + at;
        int i = 0;
        try {
            for (; i < count; ++i) new (out + i) QString(line(i));
        } catch (...) {
            // The lines made stay; the places not filled go.
            m_texts.resize(at + static_cast<size_t>(i));
            throw;
        }
    }
    int AddObject(const QString& s, void* object);
    void AddStrings(const TStringList& other);
    void AddStrings(const QStringList& other);
    void Append(const QString& s) { Add(s); }
    void Insert(int index, const QString& s);
    void InsertObject(int index, const QString& s, void* object);
    void Delete(int index);
    // Deletes every line whose flag is set (marked holds one flag a line, or
    // fewer: lines past its end stay) in one pass; the rest keep their order.
    void DeleteMarked(const std::vector<bool>& marked);
    // Swaps the texts of the lines with texts, one a line (the objects stay
    // where they are): a routine that reorders every line of a long list
    // takes them out and puts them back without copying them. Not allowed on
    // a sorted list, nor with a count other than Count().
    void SwapStrings(std::vector<QString>& texts);
    void Clear();
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    void Assign(const TStringList& other);
    bool Equals(const TStringList& other) const;

    int IndexOf(const QString& s) const;
    int IndexOfObject(const void* object) const;
    // Binary search of a sorted list; true when found, Index is the position
    // found or where the text would be inserted.
    bool Find(const QString& s, int& index) const;

    // name=value access. The name of a line is the text before the first "=";
    // a line without "=" has no name (Names gives '').
    QChar NameValueSeparator() const { return m_nameValueSeparator; }
    void SetNameValueSeparator(QChar c) { m_nameValueSeparator = c; }
    QString Names(int index) const;
    QString ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const QString& value);
    int IndexOfName(const QString& name) const;
    QString Values(const QString& name) const;
    // Setting an empty value deletes the line, as the old class did.
    void SetValues(const QString& name, const QString& value);

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates d) { m_duplicates = d; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool value);
    void Sort();
    void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);

    // Every line followed by CR LF. Setting splits at CR LF, CR or LF.
    QString Text() const;
    void SetText(const QString& text);
    QString CommaText() const;
    void SetCommaText(const QString& text);
    QString DelimitedText(QChar delimiter = QLatin1Char(','), QChar quote = QLatin1Char('"')) const;
    void SetDelimitedText(const QString& text, QChar delimiter = QLatin1Char(','),
                          QChar quote = QLatin1Char('"'), bool strictDelimiter = false);

    // Loading replaces the lines; a missing file raises EOSError.
    void LoadFromFile(const QString& fileName, CodePage encoding = CodePage::Windows1250);
    void SaveToFile(const QString& fileName, CodePage encoding = CodePage::Windows1250) const;
    void LoadFromStream(QIODevice& stream, CodePage encoding = CodePage::Windows1250);
    void SaveToStream(QIODevice& stream, CodePage encoding = CodePage::Windows1250) const;

    QStringList ToQStringList() const;

    // Compares two texts as the list does (case rules and Windows-1250 order).
    int CompareStrings(const QString& a, const QString& b) const;

private:
    void checkIndex(int index) const;
    [[noreturn]] static void throwBadIndex(int index);
    bool hasObjects() const { return !m_objects.empty(); }
    void insertItem(int index, QString s, void* object);
    void copyItems(const TStringList& from);
    int addSorted(QString s, void* object);
    // Puts the lines, with their objects, in the order of the positions given.
    void reorder(const std::vector<int>& order);

    // The lines, and their objects apart: most lists never get an object,
    // and a list of millions of lines then keeps no pointer a line.
    // m_objects is empty while no line has had an object, else it holds one
    // a line.
    std::vector<QString> m_texts;
    std::vector<void*> m_objects;
    bool m_sorted = false;
    bool m_caseSensitive = false;
    TDuplicates m_duplicates = TDuplicates::dupIgnore;
    QChar m_nameValueSeparator = QLatin1Char('=');
};

} // namespace platform
