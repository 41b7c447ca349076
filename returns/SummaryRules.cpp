#include "returns/SummaryRules.h"

#include "returns/FieldSheet.h"
#include "returns/Form_A0708.h"
#include "returns/PersonSheets.h"
#include "returns/SheetTemplates.h"
#include "returns/convert/FieldList.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace returns
{

QString MaskPageInstance(const QString& code)
{
    if (code.size() < 6) return code;
    QString r = code;
    r.replace(2, 4, QStringLiteral("####"));
    return r;
}

namespace
{

bool fail(QString* error, const QString& text)
{
    if (error) *error = text;
    return false;
}

bool readTerm(const QString& text, bool minus, TRuleDialect dialect, TRuleTerm& term, QString* error)
{
    if (text.size() < 3 || text.at(1) != QLatin1Char('.'))
        return fail(error, QStringLiteral("a term is a letter, a dot and a field code: %1").arg(text));
    const QString code = text.mid(2);
    if (!IsFieldCodeShape(AsciiUpper(code))) return fail(error, QStringLiteral("not a field code: %1").arg(code));
    term.Minus = minus;
    // The 0608 and 06082 lists are read as written: only a capital D sums
    // the person sheets.
    term.PersonTerm = dialect == TRuleDialect::Form0708 ? text.at(0).toUpper() == QLatin1Char('D')
                                                        : text.at(0) == QLatin1Char('D');
    term.Pattern = MaskPageInstance(AsciiUpper(code));
    return true;
}

bool readCondition(const QString& text, std::vector<TRuleAlternative>& out, QString* error)
{
    for (const QString& raw : text.split(QStringLiteral("OR"), Qt::KeepEmptyParts, Qt::CaseInsensitive)) {
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        if (eq < 0) return fail(error, QStringLiteral("a condition needs '=': %1").arg(raw.trimmed()));
        const QString left = raw.left(eq);
        const qsizetype dot = left.indexOf(QLatin1Char('.'));
        const QString code = AsciiUpper((dot < 0 ? left : left.mid(dot + 1)).trimmed());
        if (!IsFieldCodeShape(code)) return fail(error, QStringLiteral("not a field code: %1").arg(code));
        QString value = raw.mid(eq + 1).trimmed();
        value.remove(QLatin1Char('\''));
        out.push_back({MaskPageInstance(code), value});
    }
    return true;
}

} // namespace

TRuleParse ParseSummaryRule(const QString& lineIn, TRuleDialect dialect, TSummaryRule& rule, QString* error)
{
    rule = TSummaryRule{};
    const bool full = dialect == TRuleDialect::Form0708;
    QString line = lineIn.trimmed();
    if (full) line = AsciiUpper(line);
    if (line.isEmpty()) return TRuleParse::Skip;
    if (full && line.startsWith(QLatin1Char(';'))) return TRuleParse::Skip;
    if (full && line.startsWith(QLatin1String("IF"))) {
        const QString rest = line.mid(3).trimmed();
        const qsizetype then = rest.indexOf(QLatin1String("THEN"));
        if (then < 0) return fail(error, QStringLiteral("IF without THEN")), TRuleParse::Malformed;
        if (!readCondition(rest.left(then).trimmed(), rule.Condition, error)) return TRuleParse::Malformed;
        line = rest.mid(then + 5).trimmed();
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return fail(error, QStringLiteral("a rule needs '='")), TRuleParse::Malformed;
    const QString target = line.left(eq);
    if (target.size() < 3 || target.at(1) != QLatin1Char('.') || !IsFieldCodeShape(AsciiUpper(target.mid(2))))
        return fail(error, QStringLiteral("the target is not S. and a field code: %1").arg(target)),
               TRuleParse::Malformed;
    rule.Target = AsciiUpper(target.mid(2));

    QString expression = line.mid(eq + 1);
    bool minus = false;
    while (!expression.isEmpty()) {
        QString term;
        bool nextMinus = false;
        const qsizetype plus = expression.indexOf(QLatin1Char('+'));
        const qsizetype dash = full ? expression.indexOf(QLatin1Char('-')) : -1;
        if (plus >= 0) {
            term = expression.left(plus);
            expression = expression.mid(plus + 1);
            if (full) expression = expression.trimmed();
        } else if (dash >= 0) {
            term = expression.left(dash);
            expression = expression.mid(dash + 1).trimmed();
            nextMinus = true;
        } else {
            term = expression;
            expression.clear();
        }
        TRuleTerm t;
        if (!readTerm(term, minus, dialect, t, error)) return TRuleParse::Malformed;
        rule.Terms.push_back(t);
        minus = nextMinus;
    }
    if (rule.Terms.empty()) return fail(error, QStringLiteral("a rule needs a term")), TRuleParse::Malformed;
    return TRuleParse::Rule;
}

namespace
{

// The lines of the chosen persons whose masked names are wanted, read in one
// walk of every person: each term then takes its name's total, and the names
// that conditions and fund pairs test keep their lines as well.
class TPersonIndex
{
public:
    // A kept line: what the rules ask of it is taken while the walk has it
    // at hand (its number, page digits and the start of its value), so that
    // they need not go back to lines long out of the cache. Only a value
    // longer than ShortValue is read again, through a view into the sheet's
    // line: valid until a person sheet changes, which the identification
    // lines do only after the rules have been worked out.
    struct Entry
    {
        int Person;
        int Number;          // the value as ValueToInt reads it
        quint64 Page;        // the page digits of the line (characters 3 to 6) as they are
        quint64 ValueStart;  // the value's first ShortValue characters, zeros after its end
        const QChar* ValueAt;
        qsizetype ValueSize; // 0 for a line without "="
        // Does the value equal text (of a condition)?
        bool ValueIs(QStringView text, quint64 textStart) const
        {
            if (ValueSize != text.size()) return false;
            return ValueSize <= ShortValue ? ValueStart == textStart : QStringView(ValueAt, ValueSize) == text;
        }
    };
    static constexpr qsizetype ShortValue = 4;

    // The first ShortValue characters of a value, zeros after its end.
    static quint64 ValueStartOf(QStringView value)
    {
        quint64 w = 0;
        for (qsizetype c = 0; c < value.size() && c < ShortValue; ++c)
            w |= static_cast<quint64>(value.at(c).unicode()) << (16 * c);
        return w;
    }

    int Want(const QString& pattern)
    {
        auto it = m_ids.find(pattern);
        if (it != m_ids.end()) return it.value();
        const int id = static_cast<int>(m_patterns.size());
        m_ids.insert(pattern, id);
        m_patterns.push_back(pattern);
        m_entries.emplace_back();
        m_sums.push_back(0);
        m_keep.push_back(false);
        m_cursor.push_back(0);
        // A line's name becomes its key upper-cased, with the page digits
        // (characters 3 to 6) masked: only a pattern of that shape can equal
        // a key, and only a name of seven characters or more is looked up.
        // Field codes have 11 or 13 characters (the parser reads no other),
        // so a key is made of at most MaxName.
        const qsizetype n = pattern.size();
        if (n >= 7 && n <= MaxName && QStringView(pattern).mid(2, 4) == u"####") {
            TKey key;
            if (keyOf(reinterpret_cast<const char16_t*>(pattern.utf16()), n, n, key)) {
                m_tableWanted.push_back({key, id});
                if (std::find(m_sizes.begin(), m_sizes.end(), n) == m_sizes.end()) m_sizes.push_back(n);
            }
        }
        return id;
    }

    // The lines of the name are kept for Entries and First, not only totalled.
    void Keep(int id) { m_keep[id] = true; }

    // Call once every name is wanted, before the first Read.
    void Prepare()
    {
        std::sort(m_sizes.begin(), m_sizes.end());
        // Some 64 bits per wanted name, so that few lines of other names
        // hit a wanted bit however long the list.
        m_seenShift = 64 - 12;
        while ((1ull << (64 - m_seenShift)) < 64 * m_tableWanted.size()) --m_seenShift;
        m_seen.assign(size_t{1} << (64 - m_seenShift) >> 6, 0);
        for (const TSlot& w : m_tableWanted) {
            const QString& pattern = m_patterns[static_cast<size_t>(w.Id)];
            const qsizetype n = pattern.size();
            if (n < SeenFrom) continue;
            const quint64 bit = seenBit(reinterpret_cast<const char16_t*>(pattern.utf16()), n) >> m_seenShift;
            m_seen[bit >> 6] |= 1ull << (bit & 63);
        }
        qsizetype tableSize = 16;
        m_shift = 60;
        while (tableSize < 4 * static_cast<qsizetype>(m_tableWanted.size())) tableSize *= 2, --m_shift;
        m_table.assign(static_cast<size_t>(tableSize), TSlot{});
        m_mask = static_cast<quint64>(tableSize - 1);
        for (const TSlot& w : m_tableWanted) {
            quint64 at = hashOf(w.Key) >> m_shift;
            while (m_table[at].Id >= 0) at = (at + 1) & m_mask;
            m_table[at] = w;
        }
    }

    // One line of the person (counted from 0 over the chosen persons).
    void Read(int person, const QString& line)
    {
        const qsizetype size = line.size();
        const char16_t* l = reinterpret_cast<const char16_t*>(line.constData());
        // The name runs to the first "=": only a line whose "=" (or end) sits
        // just after a wanted name's length can hold one. The sizes go up, so
        // once a "=" is found at a size, no longer name is on the line.
        for (const qsizetype n : m_sizes) {
            if (n > size) return;
            if (n < size && l[n] != u'=') continue;
            // Most lines hold no wanted name: a bit of a few characters of
            // the name, cheap to reach, turns them away before the key.
            if (n >= SeenFrom) {
                const quint64 bit = seenBit(l, n) >> m_seenShift;
                if (!(m_seen[bit >> 6] >> (bit & 63) & 1)) return;
            }
            TKey key;
            if (!keyOf(l, n, size, key)) return; // a "=" before the size, or a character no code has
            const int id = find(key);
            if (id < 0) return;
            const qsizetype eq = n < size ? n : -1;
            const QStringView value = eq < 0 ? QStringView() : QStringView(line).mid(eq + 1);
            Add(person, id, l, value, value.constData());
            return;
        }
    }

    // The wanted name that a line "code=..." holds, as Read finds it; -1 for
    // none. code holds no "=".
    int WantedOf(QStringView code) const
    {
        const qsizetype n = code.size();
        if (std::find(m_sizes.begin(), m_sizes.end(), n) == m_sizes.end()) return -1;
        TKey key;
        if (!keyOf(reinterpret_cast<const char16_t*>(code.utf16()), n, n, key)) return -1;
        return find(key);
    }

    bool Kept(int id) const { return m_keep[id]; }

    // Add of a line of a name whose lines are only totalled.
    void AddToSum(int id, QStringView value) { m_sums[static_cast<size_t>(id)] += ValueToInt(value); }

    // A line of the person holding the wanted name id (name: the line's
    // first characters) with value; valueAt holds the value's characters for
    // as long as the index is read, where the value is longer than
    // ShortValue and the name's lines are kept.
    void Add(int person, int id, const char16_t* name, QStringView value, const QChar* valueAt)
    {
        const int number = ValueToInt(value);
        m_sums[id] += number;
        if (m_keep[id])
            m_entries[id].push_back({person, number, load64(name + 2), ValueStartOf(value), valueAt, value.size()});
    }

    // The values of every line of the name added up.
    qint64 Sum(int id) const { return m_sums[id]; }

    const std::vector<Entry>& Entries(int id) const { return m_entries[id]; }

    // The first line of a pattern on one page instance (an Entry's Page) of
    // one person; nullptr when the person has none. The lines of a name were
    // kept person by person in the order of the walk, so the person's own lie
    // together and their first of the instance is the sheet's first. A rule
    // asks person after person: the search goes on from where the last one
    // of the name ended, and starts over by halves when it went back.
    const Entry* First(int id, int person, quint64 instance)
    {
        const std::vector<Entry>& entries = m_entries[id];
        size_t at = m_cursor[id];
        if (at < entries.size() && entries[at].Person <= person)
            while (at < entries.size() && entries[at].Person < person) ++at;
        else
            at = static_cast<size_t>(std::lower_bound(entries.begin(), entries.end(), person,
                                                      [](const Entry& e, int p) { return e.Person < p; }) -
                                     entries.begin());
        m_cursor[id] = at;
        for (; at < entries.size() && entries[at].Person == person; ++at)
            if (entries[at].Page == instance) return &entries[at];
        return nullptr;
    }

private:
    static constexpr qsizetype MaxName = 14;
    // Names of at least SeenFrom characters have characters 7 to 10 in them.
    static constexpr qsizetype SeenFrom = 11;

    // A hash of a name of n (SeenFrom or more) characters whose top bits
    // give its bit of m_seen: of its length, its second character and
    // characters 7 to 10, each with bit 5 cleared (so a letter stands for
    // both of its cases). Names whose keys are equal have the same bit; a
    // name of no wanted bit is wanted by no rule.
    static quint64 seenBit(const char16_t* name, qsizetype n)
    {
        constexpr quint64 lanes = 0x0001000100010001ull;
        const quint64 x = (load64(name + 7) & ~(0x20 * lanes)) ^
                          (static_cast<quint64>(name[1] & ~0x20) << 8 | static_cast<quint64>(n) << 24);
        return x * 0x9E3779B97F4A7C15ull;
    }

    // A name as the index compares it: characters 1-2 with the length, 7-10
    // and 11-14 (those past the name zero), a-z upper-cased, each character
    // in 16 bits; the page digits (3-6) are left out.
    struct TKey
    {
        quint64 Head = 0, Middle = 0, Tail = 0;
        bool operator==(const TKey& o) const { return Head == o.Head && Middle == o.Middle && Tail == o.Tail; }
    };
    struct TSlot
    {
        TKey Key;
        int Id = -1;
    };

    static quint64 load64(const char16_t* at)
    {
        quint64 w;
        std::memcpy(&w, at, sizeof w);
        return w;
    }

    // Four characters of 7 bits each (in 16-bit lanes) with a-z upper-cased:
    // a lane gets 0x20 off where it lies between 'a' and 'z'.
    static quint64 upper4(quint64 w)
    {
        constexpr quint64 lanes = 0x0001000100010001ull;
        const quint64 fromA = w + 0x1F * lanes; // bit 7 set from 'a' (0x61) on
        const quint64 pastZ = w + 0x05 * lanes; // bit 7 set from '{' (0x7B) on
        return w - (((fromA & ~pastZ) & (0x80 * lanes)) >> 2);
    }

    // The key of the first n (7 to MaxName) characters of name, which holds
    // at least size characters; false when no wanted name can have them: a
    // "=" among the page digits ends the name before them, and a character
    // beyond 7 bits elsewhere is in no field code (only a-z is upper-cased,
    // so it could equal no pattern character).
    static bool keyOf(const char16_t* name, qsizetype n, qsizetype size, TKey& key)
    {
        constexpr quint64 lanes = 0x0001000100010001ull;
        const quint64 digits = load64(name + 2);
        // A lane of the page digits equal to "=": zero after the xor.
        const quint64 x = digits ^ (u'=' * lanes);
        if (((x - lanes) & ~x & (0x8000 * lanes)) != 0) return false;
        quint32 first2;
        std::memcpy(&first2, name, sizeof first2);
        const quint64 head = first2;
        quint64 middle = 0, tail = 0;
        if (size >= MaxName) {
            // Whole words from the line, the characters past the name masked off.
            const auto firstChars = [](qsizetype count) {
                return count >= 4 ? ~0ull : count <= 0 ? 0ull : (1ull << (16 * count)) - 1;
            };
            middle = load64(name + 6) & firstChars(n - 6);
            tail = load64(name + 10) & firstChars(n - 10);
        } else {
            for (qsizetype c = 6; c < n; ++c)
                (c < 10 ? middle : tail) |= static_cast<quint64>(name[c]) << (16 * ((c - 6) & 3));
        }
        if (((head | middle | tail) & (0xFF80 * lanes)) != 0) return false;
        key.Head = upper4(head) | static_cast<quint64>(n) << 32;
        key.Middle = upper4(middle);
        key.Tail = upper4(tail);
        return true;
    }

    // Most names looked up are wanted by no rule and end their probe at an
    // empty slot: every character must reach the bits the table uses, or
    // runs of neighbouring codes crowd into long probes. The top bits of a
    // product by an odd constant depend on every bit of the word; the table
    // takes the top bits of the three products added up (three independent
    // multiplications, where a mix of rounds would wait for each other).
    static quint64 hashOf(const TKey& key)
    {
        return key.Head * 0x9E3779B97F4A7C15ull + key.Middle * 0xC2B2AE3D27D4EB4Full +
               key.Tail * 0x165667B19E3779F9ull;
    }

    // The wanted name of the key; -1 for none.
    int find(const TKey& key) const
    {
        for (quint64 at = hashOf(key) >> m_shift; m_table[at].Id >= 0; at = (at + 1) & m_mask)
            if (m_table[at].Key == key) return m_table[at].Id;
        return -1;
    }

    QHash<QString, int> m_ids;
    std::vector<QString> m_patterns;
    std::vector<qsizetype> m_sizes; // of the names looked up, rising after Prepare
    std::vector<TSlot> m_tableWanted;
    std::vector<TSlot> m_table; // open addressing by hash
    std::vector<quint64> m_seen; // the bit of every wanted name set
    int m_seenShift = 52;        // a seenBit's top bits index m_seen
    quint64 m_mask = 0;
    int m_shift = 60; // a hash's top bits index the table
    std::vector<qint64> m_sums;
    std::vector<bool> m_keep;
    std::vector<std::vector<Entry>> m_entries;
    std::vector<size_t> m_cursor; // of First, by name
};

void writeField(TStringList& sheet, const QString& name, const QString& value)
{
    const int i = sheet.IndexOfName(name);
    if (i >= 0)
        sheet.SetValueFromIndex(i, value);
    else
        sheet.Add(name + QLatin1Char('=') + value);
}

qint64 sumMainTerm(const TStringList& main, const TRuleTerm& term)
{
    qint64 sum = 0;
    for (int i = 0; i < main.Count(); ++i) {
        const QString& line = main.StringRef(i);
        const QString name = LineName(line);
        if (name.size() < 7 || MaskPageInstance(AsciiUpper(name)) != term.Pattern) continue;
        // A-sheet fields hold the totals written above, which may pass 32 bits.
        const qint64 v = ValueToInt64(line.mid(name.size() + 1));
        sum += term.Minus ? -v : v;
    }
    return sum;
}

struct TCompiledRule
{
    TSummaryRule Rule;
    std::vector<int> TermIds;        // -1 for A-sheet terms
    std::vector<int> AlternativeIds;
    std::vector<quint64> ConditionStarts; // of the values the alternatives test
};

// A rule list read for one dialect, with the index of the person lines it
// wants.
struct TRuleSet
{
    TPersonIndex Index;
    std::vector<TCompiledRule> Compiled;
    bool Funds = false;
    int FundIds[Form_A0708::FundKinds][Form_A0708::FundPairs];
    int AmountIds[Form_A0708::FundKinds][Form_A0708::FundPairs];

    TRuleSet(const TStringList& rules, TRuleDialect dialect)
    {
        for (int i = 0; i < rules.Count(); ++i) {
            TCompiledRule c;
            if (ParseSummaryRule(rules.Strings(i), dialect, c.Rule) != TRuleParse::Rule) continue;
            const bool conditional = !c.Rule.Condition.empty();
            for (const TRuleTerm& t : c.Rule.Terms) {
                c.TermIds.push_back(t.PersonTerm ? Index.Want(t.Pattern) : -1);
                // A conditional term reads its lines one by one.
                if (conditional && c.TermIds.back() >= 0) Index.Keep(c.TermIds.back());
            }
            for (const TRuleAlternative& a : c.Rule.Condition) {
                c.AlternativeIds.push_back(Index.Want(a.Pattern));
                c.ConditionStarts.push_back(TPersonIndex::ValueStartOf(a.Value));
                Index.Keep(c.AlternativeIds.back());
            }
            Compiled.push_back(std::move(c));
        }
        Funds = dialect == TRuleDialect::Form0708;
        if (Funds)
            for (int k = 0; k < Form_A0708::FundKinds; ++k)
                for (int j = 0; j < Form_A0708::FundPairs; ++j) {
                    const QString id = QString::fromLatin1(Form_A0708::FundIdPatterns[k][j]);
                    FundIds[k][j] = id.isEmpty() ? -1 : Index.Want(id);
                    AmountIds[k][j] =
                        id.isEmpty() ? -1 : Index.Want(QString::fromLatin1(Form_A0708::FundAmountPatterns[k][j]));
                    if (FundIds[k][j] >= 0) {
                        Index.Keep(FundIds[k][j]);
                        Index.Keep(AmountIds[k][j]);
                    }
                }
        Index.Prepare();
    }
};

// The company's identification fields: of the A sheet, and of the person
// sheets that take them.
struct TIdentification
{
    const char* Main[3];
    QLatin1String Person[3];

    explicit TIdentification(TRuleDialect dialect)
    {
        const bool form0608 = dialect == TRuleDialect::Form0608;
        const char* const main[3] = {"0A0001C002A", "0A0001C004A", "0A0001C007A"};
        const char* const person[3] = {"0A0001C001A", form0608 ? "0A0001C003A" : "0A0001C002A",
                                       form0608 ? "0A0001C004A" : "0A0001C003A"};
        for (int k = 0; k < 3; ++k) {
            Main[k] = main[k];
            Person[k] = QLatin1String(person[k]);
        }
    }
};

// Where a person sheet holds the identification fields.
struct TIdLines
{
    TStringList* Sheet;
    int At[3];
    bool Holds[3]; // the line holds the value the A sheet had before the rules

    explicit TIdLines(TStringList* sheet) : Sheet(sheet), At{-1, -1, -1}, Holds{false, false, false} {}

    // Line l of the sheet: the first line of each field (its name ignoring
    // case, as the sheet's name/value setter finds it) is taken.
    void See(int l, const QString& line, const QLatin1String (&names)[3], const QString (&valuesBefore)[3])
    {
        if (line.size() < 12 || line.at(11) != QLatin1Char('=')) return;
        const QStringView name = QStringView(line).left(11);
        // The tenth character of each name is a digit, which no other
        // character matches ignoring case: a cheap test before the compare.
        for (int k = 0; k < 3; ++k)
            if (At[k] < 0 && name.at(9) == names[k].at(9) && name.compare(names[k], Qt::CaseInsensitive) == 0) {
                At[k] = l;
                Holds[k] = QStringView(line).mid(12) == valuesBefore[k];
            }
    }
};

// Characters kept for as long as the feed: blocks that never move.
class TTextKeep
{
public:
    const QChar* Keep(QStringView text)
    {
        const qsizetype n = text.size();
        if (m_blocks.empty() || m_used + n > m_blockSize) {
            m_blockSize = std::max<qsizetype>(BlockChars, n);
            m_blocks.push_back(std::make_unique<QChar[]>(static_cast<size_t>(m_blockSize)));
            m_used = 0;
        }
        QChar* at = m_blocks.back().get() + m_used;
        std::copy_n(text.data(), n, at);
        m_used += n;
        return at;
    }

private:
    static constexpr qsizetype BlockChars = 16384;
    std::vector<std::unique_ptr<QChar[]>> m_blocks;
    qsizetype m_blockSize = 0;
    qsizetype m_used = 0;
};

} // namespace

struct TSummaryFeed::TData
{
    TData(const TStringList& r, TRuleDialect d) : Rules(&r), Dialect(d), Set(r, d), Ids(d) {}

    // A code's mark: the wanted name it is (id + 1, 0 for none) in the low
    // bits, the identification field it is (k + 1) above them, and whether
    // the name's lines are kept whole, not only totalled. A code of
    // characters other than digits and capitals is marked Odd: a sheet line
    // of it might be found by a name of other case, or its name end before
    // the code's, which only the sheet itself tells.
    static constexpr quint32 Odd = 1u << 31;
    static constexpr quint32 KeptName = 1u << 30;
    static constexpr int IdShift = 24;
    static constexpr quint32 IdBits = 3u << IdShift;
    static constexpr quint32 WantedBits = (1u << IdShift) - 1;
    quint32 MarkOf(QStringView code) const
    {
        for (const QChar c : code) {
            const char16_t u = c.unicode();
            if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z'))) return Odd;
        }
        const int id = Set.Index.WantedOf(code);
        quint32 mark = static_cast<quint32>(id + 1);
        if (id >= 0 && Set.Index.Kept(id)) mark |= KeptName;
        for (int k = 0; k < 3; ++k)
            if (code == Ids.Person[k]) mark |= static_cast<quint32>(k + 1) << IdShift;
        return mark;
    }

    // The index of value among IdValues[k], added when it is not the last one.
    int IdValueIndex(int k, QStringView value)
    {
        std::vector<QString>& values = IdValues[k];
        if (values.empty() || values.back() != value) values.push_back(value.toString());
        return static_cast<int>(values.size()) - 1;
    }

    // Are docs' persons those read, each with the lines it had then, and
    // chosen all of them?
    bool CanServe(const TDokumentumok& docs, const TStringList& rules, TRuleDialect dialect) const
    {
        if (!Valid || !Started || Rules != &rules || Dialect != dialect || docs.Count() != Persons) return false;
        const bool correction = docs.IsCorrection();
        for (int p = 0; p < Persons; ++p) {
            const TDokumentum* d = docs.Items(p);
            const TStringList* sheet = d->Items(0);
            if (!sheet || sheet->Count() != LineCounts[static_cast<size_t>(p)] || (correction && !d->Marked()))
                return false;
        }
        return true;
    }

    const TStringList* Rules;
    TRuleDialect Dialect;
    TRuleSet Set;
    TIdentification Ids;
    bool Started = false;
    bool Valid = true;
    bool Served = false;
    int Persons = 0;
    std::vector<int> LineCounts;
    // Of each person and identification field: the index of its value among
    // IdValues, -1 when the person has no line of it.
    std::vector<std::array<int, 3>> IdValueOf;
    std::vector<QString> IdValues[3];
    TTextKeep Kept;
};

TSummaryFeed::TSummaryFeed(const TStringList& rules, TRuleDialect dialect)
    : m_data(std::make_unique<TData>(rules, dialect))
{
}

TSummaryFeed::~TSummaryFeed() = default;

void TSummaryFeed::Start(const TDokumentumok& docs)
{
    m_data->Started = true;
    if (docs.Count() != 0) m_data->Valid = false;
}

void TSummaryFeed::Read(TFieldList& list)
{
    TData& d = *m_data;
    if (!d.Valid || !d.Started) return;
    const int person = d.Persons++;
    std::array<int, 3> idAt{-1, -1, -1};
    bool odd = false;
    static const char marks = 0;
    list.ForEachMarked(
        &marks, [&d](QStringView code) { return d.MarkOf(code); },
        [&](quint32 mark, QStringView code, QStringView value) {
            if (mark == 0) return;
            // Most wanted lines are only totalled.
            if (!(mark & (TData::Odd | TData::KeptName | TData::IdBits))) [[likely]] {
                d.Set.Index.AddToSum(static_cast<int>(mark) - 1, value);
                return;
            }
            if (mark & TData::Odd) {
                odd = true;
                return;
            }
            if (const quint32 wanted = mark & TData::WantedBits) {
                const int id = static_cast<int>(wanted) - 1;
                const bool keep = value.size() > TPersonIndex::ShortValue && (mark & TData::KeptName);
                d.Set.Index.Add(person, id, code.utf16(), value, keep ? d.Kept.Keep(value) : value.constData());
            }
            if (const quint32 k = (mark & TData::IdBits) >> TData::IdShift)
                idAt[k - 1] = d.IdValueIndex(static_cast<int>(k) - 1, value);
        });
    if (odd) {
        d.Valid = false;
        return;
    }
    d.LineCounts.push_back(list.Count());
    d.IdValueOf.push_back(idAt);
}

void TSummaryFeed::Drop()
{
    m_data->Valid = false;
}

bool TSummaryFeed::Served() const
{
    return m_data->Served;
}

void ApplySummaryRules(TDokumentumok& docs, const TStringList& rules, TRuleDialect dialect, TSummaryFeed* feed)
{
    TSummaryFeed::TData* fed = feed ? feed->m_data.get() : nullptr;
    if (fed) fed->Served = false;
    if (docs.Count() == 0) return;
    if (fed && !fed->CanServe(docs, rules, dialect)) fed = nullptr;
    if (feed) {
        feed->m_data->Served = fed != nullptr;
        // The person sheets change below: a feed serves once.
        feed->m_data->Valid = false;
    }
    TDokumentum* mainDoc = docs.Main();
    if (mainDoc->Count() == 0) mainDoc->Add(TStringList());
    TStringList& main = *mainDoc->Items(0);

    std::optional<TRuleSet> own;
    TRuleSet& set = fed ? fed->Set : own.emplace(rules, dialect);
    TPersonIndex& index = set.Index;

    // The company's identification goes on every person sheet, marked or
    // not: its lines are found in the same walk that reads the chosen
    // persons' lines.
    const TIdentification ids(dialect);
    const QLatin1String idNames[3] = {ids.Person[0], ids.Person[1], ids.Person[2]};
    std::vector<TIdLines> idLines;
    // The values already there, so that a line holding its value is known
    // from this walk (the rules below only change them in a rare list).
    QString idValuesBefore[3];
    for (int k = 0; k < 3; ++k) idValuesBefore[k] = main.Values(QString::fromLatin1(ids.Main[k]));
    if (!fed) {
        idLines.reserve(static_cast<size_t>(docs.Count()));
        int chosen = 0;
        // Nothing of a sheet is asked for ahead: a converted return's lines
        // lie one after another, which the memory brings in order by itself,
        // and asking for them besides costs more than it saves.
        ForEachPersonSheet(docs, [&](int, const TDokumentum& d, TStringList* sheet) {
            if (!sheet) return;
            const int person = docs.IsCorrection() && !d.Marked() ? -1 : chosen++;
            TIdLines found(sheet);
            for (int l = 0; l < sheet->Count(); ++l) {
                const QString& line = sheet->StringRef(l);
                if (person >= 0) index.Read(person, line);
                found.See(l, line, idNames, idValuesBefore);
            }
            idLines.push_back(found);
        }, 0);
    }
    for (const TCompiledRule& c : set.Compiled) {
        qint64 sum = 0;
        for (size_t t = 0; t < c.Rule.Terms.size(); ++t) {
            const TRuleTerm& term = c.Rule.Terms[t];
            if (c.TermIds[t] < 0) {
                sum += sumMainTerm(main, term);
                continue;
            }
            if (c.AlternativeIds.empty()) {
                const qint64 v = index.Sum(c.TermIds[t]);
                sum += term.Minus ? -v : v;
                continue;
            }
            for (const TPersonIndex::Entry& e : index.Entries(c.TermIds[t])) {
                bool holds = false;
                for (size_t a = 0; a < c.AlternativeIds.size() && !holds; ++a) {
                    const TPersonIndex::Entry* v = index.First(c.AlternativeIds[a], e.Person, e.Page);
                    holds = v && v->ValueIs(c.Rule.Condition[a].Value, c.ConditionStarts[a]);
                }
                if (!holds) continue;
                const qint64 v = e.Number;
                sum += term.Minus ? -v : v;
            }
        }
        writeField(main, c.Rule.Target, QString::number(sum));
    }

    QString idValues[3];
    for (int k = 0; k < 3; ++k) idValues[k] = main.Values(QString::fromLatin1(ids.Main[k]));
    if (fed) {
        // Only a sheet whose identification lines are not already as they
        // should be is looked through, for where they are.
        std::vector<bool> agrees[3];
        for (int k = 0; k < 3; ++k)
            for (const QString& v : fed->IdValues[k]) agrees[k].push_back(v == idValues[k]);
        for (int p = 0; p < fed->Persons; ++p) {
            const std::array<int, 3>& at = fed->IdValueOf[static_cast<size_t>(p)];
            bool stays = true;
            for (int k = 0; k < 3 && stays; ++k)
                stays = idValues[k].isEmpty() ? at[k] < 0 : at[k] >= 0 && agrees[k][static_cast<size_t>(at[k])];
            if (stays) continue;
            TIdLines found(docs.Items(p)->Items(0));
            for (int l = 0; l < found.Sheet->Count(); ++l) found.See(l, found.Sheet->StringRef(l), idNames, idValuesBefore);
            idLines.push_back(found);
        }
    }
    for (TIdLines& f : idLines) {
        TStringList& sheet = *f.Sheet;
        int* at = f.At;
        // Removals go from the last line up so the other positions hold.
        int order[3] = {0, 1, 2};
        std::sort(order, order + 3, [at](int a, int b) { return at[a] > at[b]; });
        for (int k : order) {
            if (idValues[k].isEmpty()) {
                if (at[k] >= 0) sheet.Delete(at[k]);
            } else if (at[k] >= 0) {
                // A line that already holds the value stays as it is.
                const bool holds = idValues[k] == idValuesBefore[k]
                                       ? f.Holds[k]
                                       : QStringView(sheet.StringRef(at[k])).mid(12) == idValues[k];
                if (!holds) sheet.SetValueFromIndex(at[k], idValues[k]);
            }
        }
        for (int k = 0; k < 3; ++k)
            if (at[k] < 0 && !idValues[k].isEmpty())
                sheet.Add(QString(ids.Person[k]) + QLatin1Char('=') + idValues[k]);
    }

    if (!set.Funds) return;
    qint64 totals[Form_A0708::LastFundCode - Form_A0708::FirstFundCode + 1][Form_A0708::FundKinds] = {};
    for (int k = 0; k < Form_A0708::FundKinds; ++k)
        for (int j = 0; j < Form_A0708::FundPairs; ++j) {
            if (set.FundIds[k][j] < 0) continue;
            for (const TPersonIndex::Entry& e : index.Entries(set.FundIds[k][j])) {
                const int f = e.Number;
                if (f < Form_A0708::FirstFundCode || f > Form_A0708::LastFundCode) continue;
                if (const TPersonIndex::Entry* amount = index.First(set.AmountIds[k][j], e.Person, e.Page))
                    totals[f - Form_A0708::FirstFundCode][k] += amount->Number;
            }
        }
    for (int f = Form_A0708::FirstFundCode; f <= Form_A0708::LastFundCode; ++f)
        for (int k = 0; k < Form_A0708::FundKinds; ++k) {
            const QString field = Form_A0708::FundTotalField(f, k);
            const qint64 total = totals[f - Form_A0708::FirstFundCode][k];
            if (total != 0) {
                writeField(main, field, QString::number(total));
            } else {
                const int i = main.IndexOfName(field);
                if (i >= 0) main.Delete(i);
            }
        }
}

namespace
{

void applyList(TDokumentumok& docs, int kind, TRuleDialect dialect)
{
    const TStringList* rules = SummaryRuleList(kind);
    if (rules) ApplySummaryRules(docs, *rules, dialect);
}

} // namespace

void Form_A0608::ApplySummaryRules(TDokumentumok& docs)
{
    applyList(docs, 1, TRuleDialect::Form0608);
}

void Form_A06082::ApplySummaryRules(TDokumentumok& docs)
{
    applyList(docs, 5, TRuleDialect::Form06082);
}

void Form_A0708::ApplySummaryRules(TDokumentumok& docs, TSummaryFeed* feed)
{
    if (const TStringList* rules = SummaryRuleList(7)) ApplySummaryRules(docs, *rules, TRuleDialect::Form0708, feed);
}

std::unique_ptr<TSummaryFeed> Form_A0708::MakeSummaryFeed()
{
    const TStringList* rules = SummaryRuleList(7);
    return rules ? std::make_unique<TSummaryFeed>(*rules, TRuleDialect::Form0708) : nullptr;
}

bool ApplySummaryRulesOfKind(TDokumentumok& docs)
{
    switch (docs.Kind()) {
    case 1: Form_A0608::ApplySummaryRules(docs); return true;
    case 5: Form_A06082::ApplySummaryRules(docs); return true;
    case 7: Form_A0708::ApplySummaryRules(docs); return true;
    default: return false;
    }
}

} // namespace returns
