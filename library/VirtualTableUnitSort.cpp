// Sorting, master/detail linking and key search of the in-memory table.

#include "library/StringUtils.h"
#include "library/VirtualTableUnit.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "platform/StringList.h"

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>

using platform::Variant;

namespace library
{

namespace
{

// One sort key's values, read once from the column storage.
struct KeyColumn
{
    // Tie marks a field kind that has no order here: apart from the null rank its records compare
    // equal, which leaves the decision to the next key.
    enum Kind
    {
        Integer,
        Double,
        Text,
        Tie,
    };
    Kind kind = Tie;
    bool descending = false;
    // 0 sorts before 1, 1 before 2: nulls get 0 (first) or 2 (last).
    std::vector<std::uint8_t> rank;
    std::vector<std::int64_t> integers;
    std::vector<double> doubles;
    // Windows-1250 bytes of every record's text, one after the other (record i
    // from textStart[i] to textStart[i + 1]): the byte-by-byte order is then a
    // plain comparison, and a million keys cost one buffer, not a million.
    std::string textBytes;
    std::vector<std::size_t> textStart;

    // The view points into textBytes, so it is valid only while that buffer is unchanged.
    // textStart needs one entry more than there are records, for the end of the last text.
    std::string_view text(int i) const
    {
        return std::string_view(textBytes).substr(textStart[i], textStart[i + 1] - textStart[i]);
    }

    // Returns -1, 0 or 1 for records a and b. The rank decides before the direction is applied, so
    // NULLS FIRST and NULLS LAST mean the same place in ascending and descending sorts.
    int compare(int a, int b) const
    {
        if (!rank.empty() && rank[a] != rank[b]) return rank[a] < rank[b] ? -1 : 1;
        int c = 0;
        switch (kind) {
        case Integer:
            c = integers[a] < integers[b] ? -1 : (integers[b] < integers[a] ? 1 : 0);
            break;
        case Double:
            c = doubles[a] < doubles[b] ? -1 : (doubles[b] < doubles[a] ? 1 : 0);
            break;
        case Text:
            c = text(a).compare(text(b));
            c = c < 0 ? -1 : (c > 0 ? 1 : 0);
            break;
        case Tie:
            break;
        }
        return descending ? -c : c;
    }
};

template <typename Key> struct KeyedIndex
{
    std::uint8_t rank;
    Key key;
    int index;
};

// Sorts on one scalar key held beside its record index, which keeps the
// comparisons on contiguous memory.
template <typename Key>
void sortScalar(const KeyColumn& column, const std::vector<Key>& keys, std::vector<int>& order)
{
    const int n = static_cast<int>(keys.size());
    std::vector<KeyedIndex<Key>> items(n);
    for (int i = 0; i < n; ++i)
        items[i] = {column.rank.empty() ? std::uint8_t(1) : column.rank[i], std::move(keys[i]), i};
    const bool descending = column.descending;
    // std::sort is not stable, so the record index is the last criterion, and it stays ascending
    // even when the key descends: keys 5, 7, 5 sorted descending give the order 1, 0, 2.
    std::sort(items.begin(), items.end(), [descending](const KeyedIndex<Key>& a, const KeyedIndex<Key>& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.key < b.key) return !descending;
        if (b.key < a.key) return descending;
        return a.index < b.index;
    });
    for (int i = 0; i < n; ++i)
        order[i] = items[i].index;
}

// One table for all UTF-16 code units, so a key costs no lookups per character.
const std::array<std::uint8_t, 65536>& win1250Table()
{
    // Built on the first call; C++ guarantees that concurrent first calls build it once. The 64 KB
    // array is kept on the heap, not on the stack.
    static const auto table = [] {
        auto t = std::make_unique<std::array<std::uint8_t, 65536>>();
        for (int c = 0; c < 65536; ++c)
            (*t)[c] = platform::CharToWin1250(QChar(static_cast<char16_t>(c)));
        return t;
    }();
    return *table;
}

void appendWin1250Key(const QString& text, std::string& out)
{
    const auto& table = win1250Table();
    const std::size_t at = out.size();
    out.resize(at + static_cast<size_t>(text.size()));
    const QChar* in = text.constData();
    char* key = out.data() + at;
    for (qsizetype i = 0; i < text.size(); ++i)
        key[i] = static_cast<char>(table[in[i].unicode()]);
}

// The bytes of the upper-cased character, or 0 for a character whose upper
// case is not one character (those texts take the general way).
const std::array<std::uint8_t, 65536>& upperWin1250Table()
{
    static const auto table = [] {
        auto t = std::make_unique<std::array<std::uint8_t, 65536>>();
        for (int c = 0; c < 65536; ++c) {
            const QChar ch(static_cast<char16_t>(c));
            // A surrogate is only half of a character and has no upper case by itself, so it is
            // looked up as it stands.
            const QString upper = ch.isSurrogate() ? QString(ch) : QString(ch).toUpper();
            (*t)[c] = upper.size() == 1 ? platform::CharToWin1250(upper[0]) : 0;
        }
        return t;
    }();
    return *table;
}

void appendUpperWin1250Key(const QString& text, std::string& out)
{
    const auto& table = upperWin1250Table();
    const std::size_t at = out.size();
    out.resize(at + static_cast<size_t>(text.size()));
    const QChar* in = text.constData();
    char* key = out.data() + at;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::uint8_t b = table[in[i].unicode()];
        // The bytes written so far are dropped and the whole text is upper-cased by Qt, since its
        // length may change: "maß" becomes "MASS", four bytes from three characters. Cutting back
        // to the start leaves the earlier records' keys in place.
        if (b == 0) {
            out.resize(at);
            appendWin1250Key(text.toUpper(), out);
            return;
        }
        key[i] = static_cast<char>(b);
    }
}

// The first eight bytes of a key, big-endian and zero-padded: comparing two
// prefixes as numbers orders them as the bytes would.
std::uint64_t keyPrefix(std::string_view key)
{
    std::uint64_t prefix = 0;
    const std::size_t n = std::min<std::size_t>(key.size(), 8);
    // The first byte lands in the top 8 bits and the eighth in the lowest: "AB" gives
    // 0x4142000000000000. Without the cast to unsigned char, a byte of 128 or more could be
    // sign-extended over the bytes before it.
    for (std::size_t i = 0; i < n; ++i)
        prefix |= std::uint64_t(static_cast<unsigned char>(key[i])) << (56 - 8 * i);
    return prefix;
}

struct TextItem
{
    std::uint64_t prefix;
    int index;
    std::uint8_t rank;
};

// Sorts on one text key: the prefix beside the record index decides most
// comparisons; only ties on it read the whole keys.
void sortText(const KeyColumn& column, std::vector<int>& order)
{
    const int n = static_cast<int>(order.size());
    std::vector<TextItem> items(n);
    for (int i = 0; i < n; ++i)
        items[i] = {keyPrefix(column.text(i)), i, column.rank.empty() ? std::uint8_t(1) : column.rank[i]};
    const bool descending = column.descending;
    std::sort(items.begin(), items.end(), [descending, &column](const TextItem& a, const TextItem& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        // Equal prefixes do not prove equal keys: longer keys may differ after the eighth byte,
        // and the padding looks like a zero byte. Such pairs go on to the whole-key comparison.
        // The direction is applied only to keys known to differ, so ties stay in record order.
        if (a.prefix != b.prefix) return (a.prefix < b.prefix) != descending;
        const int c = column.text(a.index).compare(column.text(b.index));
        if (c != 0) return (c < 0) != descending;
        return a.index < b.index;
    });
    for (int i = 0; i < n; ++i)
        order[i] = items[i].index;
}

// The second separator counts only when the first does not occur at all: with a comma as the
// first, "A;B,C" gives "A;B" and "C".
QStringList splitItems(const QString& text, QChar first, QChar second)
{
    return text.split(text.contains(first) ? first : second);
}

} // namespace

// ---------------------------------------------------------------------------
// Sorting

QString TVirtualTable::Sort() const
{
    QStringList items;
    for (const TVirtualFieldSortData& key : m_sortKeys) {
        if (!m_fields.FindField(key.FieldName)) continue;
        items << (key.Descending ? key.FieldName + QStringLiteral(" Desc") : key.FieldName);
    }
    return items.join(QStringLiteral(", "));
}

// Replaces all keys, then calls ApplySort. The text is upper-cased as a whole, which AddSortKey
// needs for its option words: " name desc, id" gives NAME with the option DESC, then ID. An empty
// text, or one that names no known field, leaves no keys and so removes the sort.
void TVirtualTable::SetSort(const QString& text)
{
    m_sortKeys.clear();
    const QString spec = text.trimmed().toUpper();
    if (!spec.isEmpty()) {
        for (QString item : splitItems(spec, QLatin1Char(','), QLatin1Char(';'))) {
            item = item.trimmed();
            const qsizetype blank = item.indexOf(QLatin1Char(' '));
            const QString name = blank < 0 ? item : item.left(blank);
            const QString options = blank < 0 ? QString() : item.mid(blank + 1).trimmed();
            if (!m_fields.FindField(name)) continue;
            AddSortKey(name, options);
        }
    }
    ApplySort();
}

// Adds a key without sorting, so ApplySort has to follow. An unknown field adds nothing and gives
// false. Option words are recognised in upper case only.
bool TVirtualTable::AddSortKey(const QString& fieldName, const QString& options)
{
    const int index = m_fields.IndexOfName(fieldName);
    if (index < 0) return false;
    TVirtualFieldSortData key;
    key.FieldIndex = index;
    key.FieldName = fieldName.toUpper();
    platform::TStringList tokens;
    if (!options.trimmed().isEmpty())
        SplitString(options.trimmed(), &tokens, QLatin1Char(' '), true, QLatin1Char('"'), true);
    QStringList rest;
    for (int i = 0; i < tokens.Count(); ++i)
        if (!tokens[i].isEmpty()) rest << tokens[i];
    // Words are taken from the front until one is unknown, for at most ten rounds; a later ASC or
    // DESC overrides an earlier one. "DESC NULLS LAST" takes two rounds: DESC sets Descending,
    // then NULLS consumes LAST along with itself.
    for (int pass = 0; pass < 10 && !rest.isEmpty(); ++pass) {
        const QString token = rest.first();
        if (token == QLatin1String("NULLS")) {
            rest.removeFirst();
            if (!rest.isEmpty()) {
                if (rest.first() == QLatin1String("FIRST")) key.NullsFirst = true;
                if (rest.first() == QLatin1String("LAST")) key.NullsLast = true;
                rest.removeFirst();
            }
        } else if (token == QLatin1String("DESC")) {
            key.Descending = true;
            rest.removeFirst();
        } else if (token == QLatin1String("ASC")) {
            key.Descending = false;
            rest.removeFirst();
        } else if (token == QLatin1String("CASEINSENSITIVE")) {
            key.CaseSensitive = false;
            rest.removeFirst();
        } else if (token == QLatin1String("CASESENSITIVE")) {
            key.CaseSensitive = true;
            rest.removeFirst();
        } else {
            break;
        }
    }
    m_sortKeys.push_back(key);
    return true;
}

// Rebuilds m_order, which leads from sorted position to physical record, and m_orderInverse, the
// way back. The key values are copied out of the fields first, so the comparisons touch neither
// cursor nor field. During an update nothing is sorted and the keys stay as they were set.
void TVirtualTable::ApplySort()
{
    if (m_updating) return;
    requireFields();
    visibilityChanged();
    m_sorted = !m_sortKeys.empty();
    if (!m_sorted) {
        m_order.clear();
        m_orderInverse.clear();
        resetOrderHoles();
        return;
    }
    const int n = m_physicalCount;

    // The keys are read straight from each field's storage, record by record,
    // without cursor moves or detail synchronisation.
    std::vector<KeyColumn> columns;
    // The fields are read at m_currentIndex, which is moved directly below while m_filterReady is
    // off. Both have to be restored on each way out, also when reading a field throws.
    const int savedIndex = m_currentIndex;
    const bool filterReady = m_filterReady;
    m_filterReady = false;
    try {
        for (const TVirtualFieldSortData& key : m_sortKeys) {
            TCustomVirtualField* field = m_fields.FieldByIndex(key.FieldIndex);
            // The stored index is only a first try: if the field at that position has another name
            // now, the key is looked up by name, and a key whose field is gone is skipped.
            if (!field || field->FieldName().compare(key.FieldName, Qt::CaseInsensitive) != 0)
                field = m_fields.FindField(key.FieldName);
            if (!field) continue;
            KeyColumn column;
            column.descending = key.Descending;
            if (key.NullsFirst || key.NullsLast) {
                column.rank.resize(n);
                // NULLS FIRST wins if both options were given. With neither, rank stays empty and
                // a null record sorts by the value its field fetches.
                const std::uint8_t nullRank = key.NullsFirst ? 0 : 2;
                for (int i = 0; i < n; ++i) {
                    m_currentIndex = i;
                    column.rank[i] = field->IsNull() ? nullRank : 1;
                }
            }
            const auto fill = [&](auto& target, auto read) {
                target.resize(n);
                for (int i = 0; i < n; ++i) {
                    m_currentIndex = i;
                    target[i] = read();
                }
            };
            switch (field->FieldType()) {
            case vftInteger:
                column.kind = KeyColumn::Integer;
                fill(column.integers, [&] { return std::int64_t(field->FetchInteger()); });
                break;
            case vftBoolean:
                column.kind = KeyColumn::Integer;
                fill(column.integers, [&] { return std::int64_t(field->FetchBoolean() ? 1 : 0); });
                break;
            case vftInt64:
                column.kind = KeyColumn::Integer;
                fill(column.integers, [&] { return field->FetchInt64(); });
                break;
            case vftCurrency:
                column.kind = KeyColumn::Integer;
                // Comparing the raw integers keeps the currency order exact, with no detour
                // through floating point.
                fill(column.integers, [&] { return std::int64_t(field->FetchCurrency().raw()); });
                break;
            case vftFloat:
                column.kind = KeyColumn::Double;
                fill(column.doubles, [&] { return field->FetchFloat(); });
                break;
            case vftDateTime:
                column.kind = KeyColumn::Double;
                fill(column.doubles, [&] { return double(field->FetchDateTime()); });
                break;
            case vftString:
                column.kind = KeyColumn::Text;
                column.textStart.resize(static_cast<size_t>(n) + 1);
                column.textBytes.reserve(static_cast<size_t>(n) * 8);
                for (int i = 0; i < n; ++i) {
                    m_currentIndex = i;
                    // The start is noted before the text is added, so an empty text has equal
                    // start and end: "AB", "" and "C" give the starts 0, 2, 2 and the final end 3.
                    column.textStart[i] = column.textBytes.size();
                    if (key.CaseSensitive)
                        appendWin1250Key(field->FetchString(), column.textBytes);
                    else
                        appendUpperWin1250Key(field->FetchString(), column.textBytes);
                }
                column.textStart[n] = column.textBytes.size();
                break;
            default:
                column.kind = KeyColumn::Tie;
                break;
            }
            columns.push_back(std::move(column));
        }
    } catch (...) {
        m_currentIndex = savedIndex;
        m_filterReady = filterReady;
        throw;
    }
    m_currentIndex = savedIndex;
    m_filterReady = filterReady;

    m_order.resize(n);
    // A lone key of these kinds takes one of the fast sorts. Several keys, a Tie column or no
    // usable key go to the general sort, where records without any column to compare keep their
    // physical order.
    if (columns.size() == 1 && columns[0].kind == KeyColumn::Integer) {
        sortScalar(columns[0], columns[0].integers, m_order);
    } else if (columns.size() == 1 && columns[0].kind == KeyColumn::Double) {
        sortScalar(columns[0], columns[0].doubles, m_order);
    } else if (columns.size() == 1 && columns[0].kind == KeyColumn::Text) {
        sortText(columns[0], m_order);
    } else {
        std::iota(m_order.begin(), m_order.end(), 0);
        // Equal keys keep their physical order, so a sort is repeatable.
        std::sort(m_order.begin(), m_order.end(), [&columns](int a, int b) {
            for (const KeyColumn& column : columns) {
                const int c = column.compare(a, b);
                if (c != 0) return c < 0;
            }
            return a < b;
        });
    }
    // With m_order {2, 0, 1} record 2 stands at position 0, so the inverse is {1, 2, 0}. The two
    // arrays have to change together.
    m_orderInverse.assign(n, 0);
    for (int p = 0; p < n; ++p)
        m_orderInverse[m_order[p]] = p;
    resetOrderHoles();
    First();
}

// ---------------------------------------------------------------------------
// Master/detail

void TVirtualTable::SetMasterTable(TVirtualTable* master)
{
    // Walking up from the new master finds a loop before anything is changed: if A already has B
    // as its master, B.SetMasterTable(A) visits A, then B, and throws. A table named as its own
    // master is caught in the first step.
    for (TVirtualTable* t = master; t; t = t->m_masterTable)
        if (t == this)
            throw platform::Exception(
                QStringLiteral("A table cannot be its own master, directly or through its masters: '%1'")
                    .arg(m_tableName));
    TVirtualTable* const old = m_masterTable;
    // This also clears the linked fields, so SetMasterFields has to be called again after a master
    // is set.
    DetachMaster(false);
    m_masterTable = master;
    if (old || master) Refresh();
}

void TVirtualTable::registerDetail(TVirtualTable* detail)
{
    // A table is listed once even when its link is set repeatedly, so SyncDetails handles it once
    // per call.
    if (std::find(m_details.begin(), m_details.end(), detail) == m_details.end()) m_details.push_back(detail);
}

void TVirtualTable::unregisterDetail(TVirtualTable* detail)
{
    m_details.erase(std::remove(m_details.begin(), m_details.end(), detail), m_details.end());
}

void TVirtualTable::clearMasterLink()
{
    // The old master has to forget this table while the pointer still leads to it.
    if (m_masterTable) m_masterTable->unregisterDetail(this);
    m_masterTable = nullptr;
    setFilterFlags(m_filtered, false);
    visibilityChanged();
    m_detailFieldIndexes.clear();
    m_masterFieldIndexes.clear();
}

void TVirtualTable::DetachMaster(bool cascade)
{
    clearMasterLink();
    if (!cascade) return;
    // The list is copied and emptied, and each detail's master pointer is cleared before its
    // clearMasterLink, so no detail calls back into unregisterDetail while the loop runs.
    const std::vector<TVirtualTable*> details = m_details;
    m_details.clear();
    for (TVirtualTable* detail : details) {
        detail->m_masterTable = nullptr;
        detail->clearMasterLink();
    }
}

QString TVirtualTable::MasterFields() const
{
    QStringList names;
    for (int index : m_detailFieldIndexes)
        if (const TCustomVirtualField* f = m_fields.FieldByIndex(index)) names << f->FieldName();
    return names.join(QLatin1Char(';'));
}

// Replaces the linked pairs: "CUST=ID;YEAR" links CUST to the master's ID, and YEAR to the
// master's YEAR. The master has to be set first; without one the text is dropped and the link
// filter is turned off.
void TVirtualTable::SetMasterFields(const QString& text)
{
    m_detailFieldIndexes.clear();
    m_masterFieldIndexes.clear();
    if (!m_masterTable) {
        setFilterFlags(m_filtered, false);
        return;
    }
    const QString spec = text.trimmed();
    if (!spec.isEmpty()) {
        for (const QString& item : splitItems(spec, QLatin1Char(';'), QLatin1Char(','))) {
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            const QString detailName = (eq < 0 ? item : item.left(eq)).trimmed();
            const QString masterName = (eq < 0 ? item : item.mid(eq + 1)).trimmed();
            const int d = m_fields.IndexOfName(detailName);
            const int m = m_masterTable->m_fields.IndexOfName(masterName);
            // A pair is kept only when both names exist, and its two indexes are added together:
            // masterKeyValues and linkMatches rely on equal positions in the two lists.
            if (d < 0 || m < 0) continue;
            m_detailFieldIndexes.push_back(d);
            m_masterFieldIndexes.push_back(m);
        }
    }
    visibilityChanged();
    if (m_detailFieldIndexes.empty()) {
        m_masterTable->unregisterDetail(this);
        setFilterFlags(m_filtered, false);
    } else {
        m_masterTable->registerDetail(this);
        setFilterFlags(m_filtered, true);
    }
    ApplyFilter();
    First();
}

void TVirtualTable::SyncDetails()
{
    if (m_details.empty()) return;
    // A detail's own moves sync its details in turn.
    const std::vector<TVirtualTable*> details = m_details;
    // The loop runs over the copy, so a change to m_details during a detail's moves cannot
    // invalidate it.
    for (TVirtualTable* detail : details) {
        detail->ApplyFilter();
        detail->First();
    }
}

// Reads the master's current record in link order, so value i belongs to the field at
// m_detailFieldIndexes[i]. With no linked fields the result is empty.
std::vector<Variant> TVirtualTable::masterKeyValues() const
{
    std::vector<Variant> values;
    values.reserve(m_masterFieldIndexes.size());
    for (int m : m_masterFieldIndexes)
        values.push_back(m_masterTable->m_fields.Items(m)->AsVariant());
    return values;
}

// All pairs have to match, so an empty link matches each record. masterValues must hold a value
// for each linked field, as masterKeyValues delivers them.
bool TVirtualTable::linkMatches(const std::vector<Variant>& masterValues, bool masterOnly) const
{
    for (size_t i = 0; i < m_detailFieldIndexes.size(); ++i) {
        const Variant detail = m_fields.Items(m_detailFieldIndexes[i])->AsVariant();
        const Variant& master = masterValues[i];
        if (platform::VarSameValue(detail, master)) continue;
        // In this mode null and zero count as the same key, whichever side the null is on: a null
        // detail matches a master value of 0, but not one of 5.
        if (masterOnly && m_nullKeysMatchZero) {
            const auto zeroOrNull = [](const Variant& v) {
                return v.IsNull() || platform::VarSameValue(v, Variant(0));
            };
            if (detail.IsNull() && zeroOrNull(master)) continue;
            if (master.IsNull() && zeroOrNull(detail)) continue;
        }
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Key search

namespace
{

QStringList keyFieldNames(const QString& keyFields)
{
    QStringList names;
    for (const QString& item : splitItems(keyFields, QLatin1Char(';'), QLatin1Char(',')))
        names << item.trimmed();
    return names;
}

} // namespace

bool TVirtualTable::Locate(const QString& keyFields, const Variant& keyValue, int options, bool fromCurrent)
{
    return locate(keyFields, &keyValue, nullptr, options, fromCurrent);
}

bool TVirtualTable::Locate(const QString& keyFields, const std::vector<Variant>& keyValues, int options,
                           bool fromCurrent)
{
    return locate(keyFields, nullptr, &keyValues, options, fromCurrent);
}

// Searches from the record after the current one. The mode flag makes locate step on before its
// first test; its previous value is restored on each way out, also after an exception.
bool TVirtualTable::LocateNext(const QString& keyFields, const Variant& keyValue, int options)
{
    const bool mode = m_locateNextMode;
    m_locateNextMode = true;
    try {
        const bool found = Locate(keyFields, keyValue, options, true);
        m_locateNextMode = mode;
        return found;
    } catch (...) {
        m_locateNextMode = mode;
        throw;
    }
}

bool TVirtualTable::LocateNext(const QString& keyFields, const std::vector<Variant>& keyValues, int options)
{
    const bool mode = m_locateNextMode;
    m_locateNextMode = true;
    try {
        const bool found = Locate(keyFields, keyValues, options, true);
        m_locateNextMode = mode;
        return found;
    } catch (...) {
        m_locateNextMode = mode;
        throw;
    }
}

// Its callers pass either single or array and leave the other null. On a match the cursor stays on
// the found record; otherwise the cursor and its two end flags return to their former state, also
// when a comparison throws.
bool TVirtualTable::locate(const QString& keyFields, const Variant* single, const std::vector<Variant>* array,
                           int options, bool fromCurrent)
{
    std::vector<TCustomVirtualField*> fields;
    for (const QString& name : keyFieldNames(keyFields))
        if (TCustomVirtualField* f = m_fields.FindField(name)) fields.push_back(f);
    // A single value goes with one field and an array with two or more; another combination, or no
    // known field, finds nothing and moves nothing.
    if (fields.size() == 1 ? !single : (fields.size() < 2 || !array)) return false;
    if (array && array->size() < fields.size()) return false;

    const int bookmark = GetBookmark();
    const bool bof = m_bof, eof = m_eof;
    // The flags are set after the move, so they end as they were whatever GotoBookmark does to
    // them.
    const auto restore = [&] {
        GotoBookmark(bookmark);
        m_bof = bof;
        m_eof = eof;
    };
    const auto zeroOrNull = [](const Variant& v) {
        return v.IsNull() || platform::VarSameValue(v, Variant(0));
    };
    // Bit 0 of options asks for a search that ignores case. It takes effect for a single value on
    // a string field, whose wanted text is upper-cased once here, not for each record.
    const bool caseInsensitive = (options & 1) != 0;
    QString wanted;
    if (single && caseInsensitive && fields[0]->FieldType() == vftString)
        wanted = single->ToString().toUpper();
    try {
        // A search from the current record tests that record first, unless LocateNext has set the
        // mode; without the step, LocateNext would find the same record again.
        if (!fromCurrent)
            First();
        else if (m_locateNextMode)
            Next();
        while (!Eof(true)) {
            bool match = true;
            if (single) {
                TCustomVirtualField* f = fields[0];
                // The null test comes first: with this option a null field matches only null or
                // zero, and the comparisons below are not reached.
                if (m_nullKeysMatchZero && f->IsNull())
                    match = zeroOrNull(*single);
                else if (caseInsensitive && f->FieldType() == vftString)
                    match = f->AsString().toUpper() == wanted;
                else
                    match = platform::VarCompare(f->AsVariant(), *single) == 0;
            } else {
                for (size_t i = 0; i < fields.size() && match; ++i) {
                    if (m_nullKeysMatchZero && fields[i]->IsNull())
                        match = zeroOrNull((*array)[i]);
                    else
                        match = platform::VarCompare(fields[i]->AsVariant(), (*array)[i]) == 0;
                }
            }
            if (match) return true;
            Next();
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return false;
}

} // namespace library
