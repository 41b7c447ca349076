#include "returns/SummaryRules.h"

#include "returns/FieldSheet.h"
#include "returns/Form_A0708.h"
#include "returns/SheetTemplates.h"

#include <QHash>

#include <algorithm>
#include <map>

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

// The lines of the chosen persons whose masked names are wanted, found in
// one walk of every person: each term and condition then reads its own
// entries instead of scanning every person again.
class TPersonIndex
{
public:
    // A wanted line, shared with its sheet rather than copied: the line is
    // held (so a later change of the sheet cannot pull it away), its parts
    // are views into it.
    struct Entry
    {
        int Person;
        qsizetype Eq; // position of the "=", -1 for none
        QString Line;
        QStringView Instance() const { return QStringView(Line).mid(2, 4); } // page digits of the line
        QStringView Value() const { return Eq < 0 ? QStringView() : QStringView(Line).mid(Eq + 1); }
    };

    int Want(const QString& pattern)
    {
        auto it = m_ids.find(pattern);
        if (it != m_ids.end()) return it.value();
        const int id = static_cast<int>(m_entries.size());
        m_ids.insert(pattern, id);
        m_entries.emplace_back();
        // Only a name of seven characters or more is looked up (see Build).
        if (pattern.size() >= 7) markWanted(signature(pattern.constData(), pattern.size()));
        return id;
    }

    void Build(const std::vector<const TStringList*>& persons)
    {
        // One key buffer for every line: the masked, upper-cased name.
        QString key;
        for (int p = 0; p < static_cast<int>(persons.size()); ++p) {
            const TStringList& sheet = *persons[p];
            for (int i = 0; i < sheet.Count(); ++i) {
                const QString& line = sheet.StringRef(i);
                // Sheet lines are short: a plain walk finds the "=" sooner
                // than a general search.
                const QChar* l = line.constData();
                qsizetype eq = 0;
                while (eq < line.size() && l[eq] != QLatin1Char('=')) ++eq;
                if (eq == line.size()) eq = -1;
                const qsizetype nameSize = eq < 0 ? line.size() : eq;
                if (nameSize < 7) continue;
                // Most lines are no wanted field: their signature rules them
                // out before a key is made and looked up.
                if (!isWanted(signature(line.constData(), nameSize))) continue;
                key.resize(nameSize);
                QChar* k = key.data();
                for (qsizetype c = 0; c < nameSize; ++c) {
                    const char16_t u = l[c].unicode();
                    k[c] = QChar(u >= 'a' && u <= 'z' ? u - 32 : u);
                }
                for (qsizetype c = 2; c < 6; ++c) k[c] = QLatin1Char('#');
                auto it = m_ids.constFind(key);
                if (it == m_ids.constEnd()) continue;
                m_entries[it.value()].push_back({p, eq, line});
            }
        }
    }

    const std::vector<Entry>& Entries(int id) const { return m_entries[id]; }

    // The first line of a pattern on one page instance of one person;
    // nullptr when the person has none.
    const Entry* First(int id, int person, QStringView instance)
    {
        auto& lookup = m_first[id];
        if (lookup.empty())
            for (const Entry& e : m_entries[id]) lookup.try_emplace({e.Person, e.Instance()}, &e);
        auto it = lookup.find({person, instance});
        return it == lookup.end() ? nullptr : it->second;
    }

private:
    // A hash of a name as Build makes its key (a-z upper-cased), leaving out
    // the page digits (characters 3 to 6), so equal keys have equal signatures.
    static quint16 signature(const QChar* name, qsizetype size)
    {
        quint32 h = static_cast<quint32>(size) * 0x9E3779B1u;
        for (qsizetype c = 0; c < size; ++c) {
            if (c == 2) c = 6;
            const char16_t u = name[c].unicode();
            h = (h ^ (u >= 'a' && u <= 'z' ? u - 32 : u)) * 0x01000193u;
        }
        return static_cast<quint16>(h ^ (h >> 16));
    }
    void markWanted(quint16 sig) { m_wanted[sig >> 6] |= quint64(1) << (sig & 63); }
    bool isWanted(quint16 sig) const { return (m_wanted[sig >> 6] >> (sig & 63)) & 1; }

    quint64 m_wanted[65536 / 64] = {};
    QHash<QString, int> m_ids;
    std::vector<std::vector<Entry>> m_entries;
    std::map<int, std::map<std::pair<int, QStringView>, const Entry*>> m_first;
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
};

} // namespace

void ApplySummaryRules(TDokumentumok& docs, const TStringList& rules, TRuleDialect dialect)
{
    if (docs.Count() == 0) return;
    TDokumentum* mainDoc = docs.Main();
    if (mainDoc->Count() == 0) mainDoc->Add(TStringList());
    TStringList& main = *mainDoc->Items(0);

    std::vector<const TStringList*> persons;
    for (int i = 0; i < docs.Count(); ++i) {
        const TDokumentum* d = docs.Items(i);
        if (docs.IsCorrection() && !d->Marked()) continue;
        if (d->Count() > 0) persons.push_back(d->Items(0));
    }

    TPersonIndex index;
    std::vector<TCompiledRule> compiled;
    for (int i = 0; i < rules.Count(); ++i) {
        TCompiledRule c;
        if (ParseSummaryRule(rules.Strings(i), dialect, c.Rule) != TRuleParse::Rule) continue;
        for (const TRuleTerm& t : c.Rule.Terms) c.TermIds.push_back(t.PersonTerm ? index.Want(t.Pattern) : -1);
        for (const TRuleAlternative& a : c.Rule.Condition) c.AlternativeIds.push_back(index.Want(a.Pattern));
        compiled.push_back(std::move(c));
    }
    const bool funds = dialect == TRuleDialect::Form0708;
    int fundIds[Form_A0708::FundKinds][Form_A0708::FundPairs];
    int amountIds[Form_A0708::FundKinds][Form_A0708::FundPairs];
    if (funds)
        for (int k = 0; k < Form_A0708::FundKinds; ++k)
            for (int j = 0; j < Form_A0708::FundPairs; ++j) {
                const QString id = QString::fromLatin1(Form_A0708::FundIdPatterns[k][j]);
                fundIds[k][j] = id.isEmpty() ? -1 : index.Want(id);
                amountIds[k][j] =
                    id.isEmpty() ? -1 : index.Want(QString::fromLatin1(Form_A0708::FundAmountPatterns[k][j]));
            }
    index.Build(persons);

    for (const TCompiledRule& c : compiled) {
        qint64 sum = 0;
        for (size_t t = 0; t < c.Rule.Terms.size(); ++t) {
            const TRuleTerm& term = c.Rule.Terms[t];
            if (c.TermIds[t] < 0) {
                sum += sumMainTerm(main, term);
                continue;
            }
            for (const TPersonIndex::Entry& e : index.Entries(c.TermIds[t])) {
                bool holds = c.AlternativeIds.empty();
                for (size_t a = 0; a < c.AlternativeIds.size() && !holds; ++a) {
                    const TPersonIndex::Entry* v = index.First(c.AlternativeIds[a], e.Person, e.Instance());
                    holds = v && v->Value() == c.Rule.Condition[a].Value;
                }
                if (!holds) continue;
                const qint64 v = ValueToInt(e.Value());
                sum += term.Minus ? -v : v;
            }
        }
        writeField(main, c.Rule.Target, QString::number(sum));
    }

    // The company's identification on every person sheet, marked or not.
    const bool form0608 = dialect == TRuleDialect::Form0608;
    const std::pair<const char*, const char*> ids[3] = {
        {"0A0001C002A", "0A0001C001A"},
        {"0A0001C004A", form0608 ? "0A0001C003A" : "0A0001C002A"},
        {"0A0001C007A", form0608 ? "0A0001C004A" : "0A0001C003A"},
    };
    QString idValues[3];
    for (int k = 0; k < 3; ++k) idValues[k] = main.Values(QString::fromLatin1(ids[k].first));
    for (int i = 0; i < docs.Count(); ++i) {
        TDokumentum* d = docs.Items(i);
        if (d->Count() == 0) continue;
        TStringList& sheet = *d->Items(0);
        // One walk finds the three fields (first line of each name, ignoring
        // case), as the sheet's name/value setter would.
        int at[3] = {-1, -1, -1};
        for (int l = 0; l < sheet.Count(); ++l) {
            const QString& line = sheet.StringRef(l);
            if (line.size() < 12 || line.at(11) != QLatin1Char('=')) continue;
            const QStringView name = QStringView(line).left(11);
            // The tenth character of each name is a digit, which no other
            // character matches ignoring case: a cheap test before the compare.
            for (int k = 0; k < 3; ++k)
                if (at[k] < 0 && name.at(9) == QLatin1Char(ids[k].second[9]) &&
                    name.compare(QLatin1String(ids[k].second), Qt::CaseInsensitive) == 0)
                    at[k] = l;
        }
        // Removals go from the last line up so the other positions hold.
        int order[3] = {0, 1, 2};
        std::sort(order, order + 3, [&at](int a, int b) { return at[a] > at[b]; });
        for (int k : order) {
            if (idValues[k].isEmpty()) {
                if (at[k] >= 0) sheet.Delete(at[k]);
            } else if (at[k] >= 0 && QStringView(sheet.StringRef(at[k])).mid(12) != idValues[k]) {
                // A line that already holds the value stays as it is.
                sheet.SetValueFromIndex(at[k], idValues[k]);
            }
        }
        for (int k = 0; k < 3; ++k)
            if (at[k] < 0 && !idValues[k].isEmpty())
                sheet.Add(QString::fromLatin1(ids[k].second) + QLatin1Char('=') + idValues[k]);
    }

    if (!funds) return;
    qint64 totals[Form_A0708::LastFundCode - Form_A0708::FirstFundCode + 1][Form_A0708::FundKinds] = {};
    for (int k = 0; k < Form_A0708::FundKinds; ++k)
        for (int j = 0; j < Form_A0708::FundPairs; ++j) {
            if (fundIds[k][j] < 0) continue;
            for (const TPersonIndex::Entry& e : index.Entries(fundIds[k][j])) {
                const int f = ValueToInt(e.Value());
                if (f < Form_A0708::FirstFundCode || f > Form_A0708::LastFundCode) continue;
                if (const TPersonIndex::Entry* amount = index.First(amountIds[k][j], e.Person, e.Instance()))
                    totals[f - Form_A0708::FirstFundCode][k] += ValueToInt(amount->Value());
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

void Form_A0708::ApplySummaryRules(TDokumentumok& docs)
{
    applyList(docs, 7, TRuleDialect::Form0708);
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
