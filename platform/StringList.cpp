/*
 * Keeps a list of text lines, each with an optional object pointer, and converts it to and from
 * name-value pairs, delimited text and files. Lines sit in m_texts; m_objects stays empty until a
 * line gets an object and then matches m_texts position for position, so whatever adds, moves or
 * drops lines must treat both alike. While m_sorted is set, additions go through Find to their
 * ordered place, and SetStrings and InsertObject refuse to run. Loading goes from bytes through
 * Decode to SetText and Add, saving from Text through Encode to a stream.
 */
#include "platform/StringList.h"
#include "platform/FileAccess.h"

#include "platform/Exceptions.h"
#include "platform/SafeSave.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <numeric>

namespace platform
{

TStringList::TStringList(const QStringList& lines)
{
    AddStrings(lines);
}

TStringList::~TStringList() = default;

void TStringList::throwBadIndex(int index)
{
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void TStringList::checkIndex(int index) const
{
    if (index < 0 || index >= Count()) throwBadIndex(index);
}

// Refused while sorted, since a text written in place could break the order that Find's binary
// search relies on. The line's object stays.
void TStringList::SetStrings(int index, const QString& s)
{
    if (m_sorted)
        throw Exception(QStringLiteral("Operation not allowed on sorted list"));
    checkIndex(index);
    m_texts[index] = s;
}

void* TStringList::Objects(int index) const
{
    checkIndex(index);
    return hasObjects() ? m_objects[index] : nullptr;
}

// Null on a list without objects changes nothing, so the parallel vector is built, filled with
// nulls, only for a real pointer.
void TStringList::SetObjects(int index, void* object)
{
    checkIndex(index);
    if (!hasObjects()) {
        if (object == nullptr)
            return;
        m_objects.resize(m_texts.size());
    }
    m_objects[index] = object;
}

void TStringList::Reserve(int count)
{
    m_texts.reserve(static_cast<size_t>(count));
    if (hasObjects())
        m_objects.reserve(static_cast<size_t>(count));
}

// Find and Sort both order lines by this, so the binary search agrees with the order it runs on.
// Without case sensitivity both texts are upper-cased first.
int TStringList::CompareStrings(const QString& a, const QString& b) const
{
    if (m_caseSensitive)
        return CompareWin1250(a, b);
    return CompareWin1250(a.toUpper(), b.toUpper());
}

// Binary search over sorted lines; index gets the match or, when there is none, the place to
// insert s. With dupAccept the search goes on left to the first equal line; otherwise setting lo
// to mid ends the loop at the first hit. For b in a, b, b, c under dupAccept, mid 1 matches and hi
// becomes 0, then mid 0 is smaller and lo becomes 1, so index is 1.
bool TStringList::Find(const QString& s, int& index) const
{
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareStrings(m_texts[mid], s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (m_duplicates != TDuplicates::dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

// With dupIgnore an equal line wins: its index is returned and the new text and object are
// dropped. With dupAccept the new line lands before its equals, as Find gives the first of them.
int TStringList::addSorted(QString s, void* object)
{
    int index = 0;
    if (Find(s, index)) {
        if (m_duplicates == TDuplicates::dupIgnore)
            return index;
        if (m_duplicates == TDuplicates::dupError)
            throw Exception(QStringLiteral("String list does not allow duplicates"));
    }
    insertItem(index, std::move(s), object);
    return index;
}

void TStringList::insertItem(int index, QString s, void* object)
{
    if (object != nullptr || hasObjects()) {
        // The list's first object: the lines so far get none.
        if (!hasObjects())
            m_objects.resize(m_texts.size());
        // The pointer goes in first and is taken out again when inserting the text throws, so both
        // vectors keep the same length.
        m_objects.insert(m_objects.begin() + index, object);
        try {
            m_texts.insert(m_texts.begin() + index, std::move(s));
        } catch (...) {
            m_objects.erase(m_objects.begin() + index);
            throw;
        }
        return;
    }
    m_texts.insert(m_texts.begin() + index, std::move(s));
}

int TStringList::Add(const QString& s)
{
    return AddObject(s, nullptr);
}

int TStringList::Add(QString&& s)
{
    if (m_sorted)
        return addSorted(std::move(s), nullptr);
    if (hasObjects()) {
        insertItem(Count(), std::move(s), nullptr);
    } else {
        m_texts.push_back(std::move(s));
    }
    return Count() - 1;
}

int TStringList::AddObject(const QString& s, void* object)
{
    if (m_sorted)
        return addSorted(s, object);
    if (object != nullptr || hasObjects()) {
        insertItem(Count(), s, object);
    } else {
        m_texts.push_back(s);
    }
    return Count() - 1;
}

void TStringList::AddStrings(const TStringList& other)
{
    const TStringList copy = other; // adding a list to itself
    for (int i = 0; i < copy.Count(); ++i)
        AddObject(copy.m_texts[i], copy.hasObjects() ? copy.m_objects[i] : nullptr);
}

void TStringList::AddStrings(const QStringList& other)
{
    for (const QString& s : other)
        Add(s);
}

void TStringList::Insert(int index, const QString& s)
{
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const QString& s, void* object)
{
    if (m_sorted)
        throw Exception(QStringLiteral("Operation not allowed on sorted list"));
    if (index < 0 || index > Count())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    insertItem(index, s, object);
}

void TStringList::Delete(int index)
{
    checkIndex(index);
    m_texts.erase(m_texts.begin() + index);
    if (hasObjects())
        m_objects.erase(m_objects.begin() + index);
}

// Drops the marked lines in one pass, r reading and w writing. Lines beyond the marks are kept and
// surplus marks ignored. With A, B, C, D and marks 0, 1, 0, w stops at 1, C moves to 1, D to 2,
// and the size becomes 3.
void TStringList::DeleteMarked(const std::vector<bool>& marked)
{
    const size_t n = std::min(marked.size(), m_texts.size());
    const bool objects = hasObjects();
    size_t w = 0;
    while (w < n && !marked[w]) ++w;
    for (size_t r = w; r < m_texts.size(); ++r)
        if (r >= n || !marked[r]) {
            if (r != w) {
                m_texts[w] = std::move(m_texts[r]);
                if (objects) m_objects[w] = m_objects[r];
            }
            ++w;
        }
    m_texts.resize(w);
    if (objects) m_objects.resize(w);
}

// Exchanges the whole vector without copying, so the caller gets the old texts back. The counts
// must match because the objects stay where they are.
void TStringList::SwapStrings(std::vector<QString>& texts)
{
    if (m_sorted)
        throw Exception(QStringLiteral("Operation not allowed on sorted list"));
    if (texts.size() != m_texts.size())
        throw Exception(QStringLiteral("List count mismatch (%1, %2)").arg(texts.size()).arg(m_texts.size()));
    m_texts.swap(texts);
}

void TStringList::Clear()
{
    m_texts.clear();
    m_objects.clear();
}

void TStringList::Exchange(int index1, int index2)
{
    checkIndex(index1);
    checkIndex(index2);
    std::swap(m_texts[index1], m_texts[index2]);
    if (hasObjects())
        std::swap(m_objects[index1], m_objects[index2]);
}

// Move(1, 3) turns A, B, C, D, E into A, C, D, B, E; Move(3, 1) turns the same list into A, D, B,
// C, E.
void TStringList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    checkIndex(curIndex);
    checkIndex(newIndex);
    // The lines between move up or down by one.
    const auto move = [curIndex, newIndex](auto& v) {
        const auto from = v.begin() + curIndex, to = v.begin() + newIndex;
        if (curIndex < newIndex)
            std::rotate(from, from + 1, to + 1);
        else
            std::rotate(to, from, from + 1);
    };
    move(m_texts);
    if (hasObjects())
        move(m_objects);
}

// Takes over the other list's settings along with its lines, unlike Assign, which keeps its own
// and sorts again when m_sorted is set.
TStringList& TStringList::operator=(const TStringList& other)
{
    if (this == &other)
        return *this;
    copyItems(other);
    m_sorted = other.m_sorted;
    m_caseSensitive = other.m_caseSensitive;
    m_duplicates = other.m_duplicates;
    m_nameValueSeparator = other.m_nameValueSeparator;
    return *this;
}

namespace
{

// The same characters in the same place: equal without reading them. Lines
// cut from one shared block have one header but each its own characters, so
// the header alone does not tell.
bool sameCharacters(const QString& a, const QString& b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

} // namespace

// A list copied again from the one it was copied from shares the text of
// most lines with it: those are only compared, not assigned.
void TStringList::copyItems(const TStringList& other)
{
    const std::vector<QString>& from = other.m_texts;
    const size_t common = std::min(m_texts.size(), from.size());
    for (size_t i = 0; i < common; ++i)
        if (!sameCharacters(m_texts[i], from[i]))
            m_texts[i] = from[i];
    if (m_texts.size() > from.size())
        m_texts.erase(m_texts.begin() + static_cast<std::ptrdiff_t>(from.size()), m_texts.end());
    else
        m_texts.insert(m_texts.end(), from.begin() + static_cast<std::ptrdiff_t>(common), from.end());
    m_objects = other.m_objects;
}

void TStringList::Assign(const TStringList& other)
{
    if (this == &other)
        return;
    copyItems(other);
    if (m_sorted)
        Sort();
}

// Compares texts exactly, whatever m_caseSensitive says; objects and settings do not count.
bool TStringList::Equals(const TStringList& other) const
{
    if (Count() != other.Count())
        return false;
    // Lines sharing their text are equal without being read.
    for (int i = 0; i < Count(); ++i)
        if (!sameCharacters(m_texts[i], other.m_texts[i]) && m_texts[i] != other.m_texts[i])
            return false;
    return true;
}

// A sorted list is searched by Find, which relies on CompareStrings; an unsorted one is scanned
// from the start with Qt's comparison, so the first match is returned.
int TStringList::IndexOf(const QString& s) const
{
    if (m_sorted) {
        int index = 0;
        return Find(s, index) ? index : -1;
    }
    const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i)
        if (m_texts[i].compare(s, cs) == 0)
            return i;
    return -1;
}

int TStringList::IndexOfObject(const void* object) const
{
    if (!hasObjects())
        return object == nullptr && !IsEmpty() ? 0 : -1;
    const auto found = std::find(m_objects.begin(), m_objects.end(), object);
    return found == m_objects.end() ? -1 : static_cast<int>(found - m_objects.begin());
}

// The first separator divides a line: with "=" as the separator, a=b=c has the name a and the
// value b=c. A line without one gives an empty name here and an empty value in ValueFromIndex.
QString TStringList::Names(int index) const
{
    checkIndex(index);
    const QString& s = m_texts[index];
    const qsizetype p = s.indexOf(m_nameValueSeparator);
    return p < 0 ? QString() : s.left(p);
}

QString TStringList::ValueFromIndex(int index) const
{
    checkIndex(index);
    const QString& s = m_texts[index];
    const qsizetype p = s.indexOf(m_nameValueSeparator);
    return p < 0 ? QString() : s.mid(p + 1);
}

void TStringList::SetValueFromIndex(int index, const QString& value)
{
    if (value.isEmpty()) {
        Delete(index);
        return;
    }
    const QString name = Names(index);
    m_texts[index] = name + m_nameValueSeparator + value;
}

int TStringList::IndexOfName(const QString& name) const
{
    const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A line's name never holds the separator, so such a name is on no line.
    if (name.contains(m_nameValueSeparator))
        return -1;
    // Only a line with the separator just after as many characters as the
    // name has can match; its first separator then sits there too.
    const qsizetype n = name.size();
    // A first test on one character, the last but one (codes of a kind tend
    // to end alike): when both are ASCII, only the same letter in either case
    // matches. Other characters may fold to ASCII, so they go to the compare.
    const qsizetype probe = n >= 2 ? n - 2 : n - 1;
    const char16_t want = probe >= 0 ? name.at(probe).unicode() : 0;
    const bool quick = probe >= 0 && want < 0x80;
    const auto lower = [](char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; };
    for (int i = 0; i < Count(); ++i) {
        const QString& s = m_texts[i];
        if (s.size() <= n || s.at(n) != m_nameValueSeparator)
            continue;
        // For Port, n is 4 and the probe is the r at position 2: when case does not count, Pott=1
        // is dropped on its t while PORT=1 goes on to the compare. The Kelvin sign is not ASCII
        // but folds to k, so it is left to the compare as well.
        if (quick) {
            const char16_t c = s.at(probe).unicode();
            if (c != want && c < 0x80 && (m_caseSensitive || lower(c) != lower(want)))
                continue;
        }
        if (QStringView(s).left(n).compare(name, cs) == 0)
            return i;
    }
    return -1;
}

QString TStringList::Values(const QString& name) const
{
    const int i = IndexOfName(name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void TStringList::SetValues(const QString& name, const QString& value)
{
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString line = name + m_nameValueSeparator + value;
    if (i < 0)
        Add(line);
    else if (m_sorted) {
        // Removed and added again, because the new value can change the line's place in the order.
        Delete(i);
        Add(line);
    } else
        m_texts[i] = line;
}

// Sorting at once gives Find the order it needs; switching off leaves the lines where they are.
void TStringList::SetSorted(bool sorted)
{
    if (sorted && !m_sorted) {
        m_sorted = true;
        Sort();
    }
    m_sorted = sorted;
}

void TStringList::SetCaseSensitive(bool value)
{
    if (value == m_caseSensitive)
        return;
    // Set before Sort, which has to compare by the new rule; the present order may not hold under
    // it.
    m_caseSensitive = value;
    if (m_sorted)
        Sort();
}

void TStringList::Sort()
{
    if (!hasObjects()) {
        std::stable_sort(m_texts.begin(), m_texts.end(),
                         [this](const QString& a, const QString& b) { return CompareStrings(a, b) < 0; });
        return;
    }
    // The objects go with their lines: the positions are sorted, then both.
    std::vector<int> order(m_texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return CompareStrings(m_texts[a], m_texts[b]) < 0; });
    reorder(order);
}

// order[i] is the old position of the line that ends up at i: 2, 0, 1 turns A, B, C into C, A, B.
// It must name each position exactly once, since the texts are moved out and a repeated position
// would find its text already taken.
void TStringList::reorder(const std::vector<int>& order)
{
    std::vector<QString> texts;
    texts.reserve(m_texts.size());
    for (int i : order)
        texts.push_back(std::move(m_texts[i]));
    m_texts.swap(texts);
    if (hasObjects()) {
        std::vector<void*> objects;
        objects.reserve(m_objects.size());
        for (int i : order)
            objects.push_back(m_objects[i]);
        m_objects.swap(objects);
    }
}

// A negative result from compare puts the first position ahead. It must be a consistent ordering,
// as std::stable_sort needs one, and must not change the list, whose positions are being sorted.
void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare)
{
    if (Count() < 2)
        return;
    // Sort positions through a copy so the comparison sees the list unchanged.
    std::vector<int> order(m_texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    reorder(order);
}

// Each line, the last included, is followed by CR LF, hence the 2 in the size: the lines a and b
// give 6 characters.
QString TStringList::Text() const
{
    QString result;
    qsizetype size = 0;
    for (const QString& line : m_texts)
        size += line.size() + 2;
    result.reserve(size);
    for (const QString& line : m_texts) {
        result += line;
        result += QLatin1String("\r\n");
    }
    return result;
}

// CR, LF and CR LF each end one line, so a CR LF CR LF b gives a, an empty line and b. A break at
// the very end adds no empty line. The lines go through Add, so a sorted list puts them in order.
void TStringList::SetText(const QString& text)
{
    Clear();
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    while (p < end) {
        const QChar* start = p;
        while (p < end && *p != QLatin1Char('\r') && *p != QLatin1Char('\n'))
            ++p;
        Add(QString(start, p - start));
        if (p < end && *p == QLatin1Char('\r'))
            ++p;
        if (p < end && *p == QLatin1Char('\n'))
            ++p;
    }
}

QString TStringList::CommaText() const
{
    return DelimitedText(QLatin1Char(','), QLatin1Char('"'));
}

void TStringList::SetCommaText(const QString& text)
{
    SetDelimitedText(text, QLatin1Char(','), QLatin1Char('"'), false);
}

QString TStringList::DelimitedText(QChar delimiter, QChar quote) const
{
    // One empty line would otherwise give the same empty result as an empty list.
    if (Count() == 1 && m_texts[0].isEmpty())
        return QString(quote) + quote;
    QString result;
    for (int i = 0; i < Count(); ++i) {
        const QString& s = m_texts[i];
        bool needQuote = false;
        // Spaces and control characters need quoting too, because the non-strict reading splits at
        // them. Quotes inside are doubled: c"d becomes "c""d".
        for (QChar c : s)
            if (c.unicode() <= ' ' || c == delimiter || c == quote) {
                needQuote = true;
                break;
            }
        if (i > 0)
            result += delimiter;
        if (needQuote) {
            QString q = s;
            q.replace(quote, QString(quote) + quote);
            result += quote + q + quote;
        } else {
            result += s;
        }
    }
    return result;
}

// Splits at the delimiter and, unless strictDelimiter is set, at spaces and control characters
// too. With a comma, a b then gives two items, and a,,b gives three, the middle one empty. A
// quoted item may hold both kinds, and a doubled quote in it stands for one: "b,""c" reads as
// b,"c. A quote left open takes the rest of the text.
void TStringList::SetDelimitedText(const QString& text, QChar delimiter, QChar quote, bool strictDelimiter)
{
    Clear();
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto isSpace = [&](qsizetype k) { return !strictDelimiter && text.at(k).unicode() <= ' '; };
    while (i < n && isSpace(i))
        ++i;
    while (i < n) {
        QString item;
        if (text.at(i) == quote) {
            ++i;
            while (i < n) {
                if (text.at(i) == quote) {
                    if (i + 1 < n && text.at(i + 1) == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
        } else {
            const qsizetype start = i;
            while (i < n && text.at(i) != delimiter && !isSpace(i))
                ++i;
            item = text.mid(start, i - start);
        }
        Add(item);
        while (i < n && isSpace(i))
            ++i;
        if (i < n && text.at(i) == delimiter) {
            ++i;
            if (i == n)
                Add(QString()); // a trailing delimiter ends with an empty item
            while (i < n && isSpace(i))
                ++i;
        }
    }
}

namespace
{

// A UTF-8 byte order mark is not part of the text.
QString decodeLoaded(QByteArray bytes, CodePage encoding)
{
    if (encoding == CodePage::Utf8 && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return Decode(bytes, encoding);
}

} // namespace

// Reading and decoding finish before SetText clears the list, so an exception from either leaves
// the old lines in place.
void TStringList::LoadFromFile(const QString& fileName, CodePage encoding)
{
    SetText(decodeLoaded(ReadWholeFile(fileName), encoding));
}

void TStringList::SaveToFile(const QString& fileName, CodePage encoding) const
{
    SaveFileSafely(fileName, [&](QIODevice& file) { SaveToStream(file, encoding); });
}

void TStringList::LoadFromStream(QIODevice& stream, CodePage encoding)
{
    SetText(decodeLoaded(stream.readAll(), encoding));
}

void TStringList::SaveToStream(QIODevice& stream, CodePage encoding) const
{
    const QByteArray bytes = Encode(Text(), encoding);
    // A short count and the -1 of a failed write both differ from the size, so either one raises.
    if (stream.write(bytes) != bytes.size())
        RaiseOSError(EIO, QStringLiteral("Stream write error"));
}

QStringList TStringList::ToQStringList() const
{
    QStringList result;
    result.reserve(Count());
    for (const QString& line : m_texts)
        result.append(line);
    return result;
}

} // namespace platform
