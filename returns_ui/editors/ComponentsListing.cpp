#include "returns_ui/editors/ComponentsListing.h"

#include "platform/FormatSettings.h"
#include "returns/FieldSheet.h"
#include "returns/Form_A0708.h"
#include "returns/SheetTemplates.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>

namespace returns_ui
{

namespace
{

// The value after a line's "=", sharing the line's characters.
QString valueOf(const QString& line, qsizetype eq)
{
    return QString::fromRawData(line.constData() + eq + 1, line.size() - eq - 1);
}

// A code without its page-instance digits (characters 3-6).
QString withoutInstance(const QString& code)
{
    return returns::AsciiUpper(code.left(2) + code.mid(6));
}

class TListingPages
{
public:
    TListingPages(const TComponentsListing& l) : Y(l.Top), m_l(l)
    {
        m_page << QStringLiteral("setfont=Times New Roman;12;bold");
    }

    int Y;
    int Counter = 0;
    QStringList& Page() { return m_page; }
    void Add(const QString& line) { m_page << line; }
    void Add(QString&& line) { m_page << std::move(line); }
    int W10() const { return m_l.Width * 10; }
    int H10() const { return m_l.Height * 10; }

    void Finish()
    {
        if (!m_l.Title.isEmpty()) m_page << QStringLiteral("setfont=Times New Roman;14;underline") << m_l.Title;
        m_page << QStringLiteral("setfont=Times New Roman;10;normal");
        m_page << QStringLiteral("text=40;%1;left;").arg(H10() - 120) + m_l.ProductLine;
        m_page << QStringLiteral("text=40;%1;left;").arg(H10() - 80) + m_l.DateLine;
        m_page << QStringLiteral("text=%1;%2;right;%3. oldal").arg(W10() - 40).arg(H10() - 80).arg(m_number++);
        // The page is gathered in a list that keeps its room from page to
        // page, then moved into one of its exact size: no list grows line
        // by line, and none holds room it does not use.
        QStringList& page = m_pages.emplace_back();
        page.reserve(m_page.size());
        for (QString& line : m_page)
            page.append(std::move(line));
        m_page.clear();
        m_page << QStringLiteral("setfont=Times New Roman;12;normal");
        Y = m_l.Top;
        Counter = 0;
    }
    std::vector<QStringList> Take() { return std::move(m_pages); }

private:
    const TComponentsListing& m_l;
    QStringList m_page;
    std::vector<QStringList> m_pages;
    int m_number = 1;
};

} // namespace

namespace
{

// What "###,###,###,###,##0 Ft" gives with the Hungarian settings, written
// into out without reading the pattern for each of the listing's many
// amounts; the number of characters, or -1 for an amount of sixteen digits
// or more, which is left to the pattern.
int writeListingAmount(char16_t (&out)[40], qint64 value)
{
    constexpr qint64 plain = 1000000000000000;
    if (value <= -plain || value >= plain) return -1;
    char16_t digits[20];
    int count = 0;
    for (qint64 v = value < 0 ? -value : value; count == 0 || v > 0; v /= 10)
        digits[count++] = char16_t(u'0' + v % 10);
    int n = 0;
    if (value < 0) out[n++] = u'-';
    const char16_t separator = platform::HungarianFormatSettings().ThousandSeparator.unicode();
    for (int i = count - 1; i >= 0; --i) {
        out[n++] = digits[i];
        if (i > 0 && i % 3 == 0) out[n++] = separator;
    }
    for (const char16_t c : {u' ', u'F', u't'})
        out[n++] = c;
    return n;
}

// head and the amount after it, in a string of just their size.
QString amountLine(const QString& head, qint64 value)
{
    char16_t amount[40];
    const int n = writeListingAmount(amount, value);
    if (n < 0) {
        QString line = head;
        AppendListingAmount(line, value);
        return line;
    }
    QString line(head.size() + n, Qt::Uninitialized);
    QChar* at = line.data();
    std::copy(head.cbegin(), head.cend(), at);
    std::copy(amount, amount + n, reinterpret_cast<char16_t*>(at + head.size()));
    return line;
}

} // namespace

void AppendListingAmount(QString& text, qint64 value)
{
    char16_t amount[40];
    const int n = writeListingAmount(amount, value);
    if (n < 0)
        text += platform::FormatFloat(QStringLiteral("###,###,###,###,##0 Ft"), double(value),
                                      platform::HungarianFormatSettings());
    else
        text.append(reinterpret_cast<const QChar*>(amount), n);
}

QString ListingAmount(qint64 value)
{
    QString text;
    AppendListingAmount(text, value);
    return text;
}

std::vector<std::pair<QString, QString>> ListingRows(int kind, const QStringList& templates, bool yearly)
{
    std::vector<std::pair<QString, QString>> rows;
    platform::TStringList pieces;
    for (const QString& name : templates) {
        const platform::TStringList* tmpl = returns::SheetTemplate(kind, name);
        for (int i = 0; tmpl && i < tmpl->Count(); ++i) {
            returns::SplitText(QLatin1Char('\t'), tmpl->Strings(i), &pieces);
            if (yearly) {
                if (pieces.Count() < 16) continue;
                const QString row = pieces.Strings(0).toUpper();
                const QString code = pieces.Strings(15).trimmed();
                if ((row.contains(QChar(0x00D6)) || row.contains(QLatin1Char('D'))) && !code.isEmpty())
                    rows.emplace_back(code, pieces.Strings(2));
            } else if (pieces.Count() >= 4 && pieces.Strings(1).trimmed().isEmpty())
                rows.emplace_back(pieces.Strings(3), pieces.Strings(2));
        }
    }
    return rows;
}

bool ListingRowChosen(const TComponentsListing& l, const QString& code)
{
    if (l.Chosen.isEmpty()) return true;
    if (!l.YearlyRows) return l.Chosen == code;
    // Sheet, group and row, the yearly column whatever the chosen month.
    QString chosen = l.Chosen;
    if (chosen.size() == 13) chosen[11] = QLatin1Char('M');
    return chosen.left(2) + chosen.mid(6, 7) == code.left(2) + code.mid(6, 5) + QStringLiteral("MA");
}

namespace
{

// What each person pays into each pension fund, by fee kind: the amounts of
// every slot whose fund-code field names the fund. One pass over each
// person's lines finds the slots' fund codes and amounts, matched by slot
// and page instance.
class TFundSums
{
    // The page-instance characters of a line, upper-cased, as one number.
    static quint64 instanceOf(const QString& line)
    {
        quint64 n = 0;
        for (int i = 2; i < 6; ++i) {
            char16_t c = line.at(i).unicode();
            if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
            n = (n << 16) | c;
        }
        return n;
    }

public:
    explicit TFundSums(const returns::TDokumentumok& docs)
    {
        using namespace returns::Form_A0708;
        QHash<QString, int> idSlot, amountSlot; // pattern -> kind * FundPairs + slot
        for (int kind = 0; kind < FundKinds; ++kind)
            for (int slot = 0; slot < FundPairs; ++slot) {
                const QLatin1String id(FundIdPatterns[size_t(kind)][size_t(slot)]);
                const QLatin1String amount(FundAmountPatterns[size_t(kind)][size_t(slot)]);
                if (id.isEmpty() || amount.isEmpty()) continue;
                idSlot.insert(QString(id), kind * FundPairs + slot);
                amountSlot.insert(returns::AsciiUpper(QString(amount)), kind * FundPairs + slot);
            }
        m_sums.resize(size_t(docs.Count()));
        QString pattern;
        struct TFundCode
        {
            int slot;
            quint64 instance;
            int fund;
        };
        std::vector<TFundCode> codes;
        std::map<std::pair<int, quint64>, int> amounts; // the first line of each slot and instance
        for (int p = 0; p < docs.Count(); ++p) {
            const returns::TDokumentum* person = docs.Items(p);
            if (person->Count() == 0) continue;
            const platform::TStringList& lines = *person->Items(0);
            codes.clear();
            amounts.clear();
            for (int i = 0; i < lines.Count(); ++i) {
                const QString& line = lines.StringRef(i);
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq < 7) continue;
                pattern.resize(0);
                pattern.append(QStringView(line).left(2));
                pattern.append(QLatin1String("####"));
                pattern.append(QStringView(line).mid(6, eq - 6));
                if (const auto id = idSlot.constFind(pattern); id != idSlot.constEnd())
                    codes.push_back({id.value(), instanceOf(line), returns::ValueToInt(valueOf(line, eq))});
                for (QChar& c : pattern)
                    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
                if (const auto amount = amountSlot.constFind(pattern); amount != amountSlot.constEnd())
                    amounts.emplace(std::pair{amount.value(), instanceOf(line)},
                                    returns::ValueToInt(valueOf(line, eq)));
            }
            for (const TFundCode& code : codes)
                if (const auto amount = amounts.find({code.slot, code.instance}); amount != amounts.end())
                    m_sums[size_t(p)][{code.slot / FundPairs, code.fund}] += amount->second;
        }
    }
    qint64 Sum(int person, int kind, int fund) const
    {
        const auto& sums = m_sums[size_t(person)];
        const auto it = sums.find({kind, fund});
        return it == sums.end() ? 0 : it->second;
    }

private:
    std::vector<std::map<std::pair<int, int>, qint64>> m_sums;
};

} // namespace

TTermValues::TTermValues(const returns::TDokumentumok& docs, const QStringList& keys)
{
    for (const QString& key : keys)
        if (!m_ids.contains(key)) m_ids.insert(key, int(m_ids.size()));
    m_entries.resize(size_t(m_ids.size()));
    QString key; // reused: no allocation per line once it is long enough
    for (int p = 0; p < docs.Count(); ++p) {
        const returns::TDokumentum* person = docs.Items(p);
        for (int list = 0; list < person->Count(); ++list) {
            const platform::TStringList& lines = *person->Items(list);
            for (int i = 0; i < lines.Count(); ++i) {
                const QString& line = lines.StringRef(i);
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq < 0) continue;
                key.resize(0);
                key.append(QStringView(line).left(std::min<qsizetype>(eq, 2)));
                if (eq > 6) key.append(QStringView(line).mid(6, eq - 6));
                for (QChar& c : key)
                    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
                const auto id = m_ids.constFind(key);
                if (id == m_ids.constEnd()) continue;
                const int value = returns::ValueToInt(valueOf(line, eq));
                if (value != 0) m_entries[size_t(id.value())].push_back({p, list, value});
            }
        }
    }
}

const std::vector<TTermValues::TEntry>& TTermValues::Of(const QString& key) const
{
    static const std::vector<TEntry> none;
    const auto id = m_ids.constFind(key);
    return id == m_ids.constEnd() ? none : m_entries[size_t(id.value())];
}

void TTermValues::Walk(const std::vector<QString>& keys,
                       const std::function<void(int person, int value, bool firstOfPerson)>& visit) const
{
    // One cursor a term: the entries are in the order of the persons and
    // their lists, and each (person, list) takes the terms in their order.
    std::vector<const std::vector<TEntry>*> of;
    for (const QString& key : keys)
        of.push_back(&Of(key));
    std::vector<size_t> at(of.size(), 0);
    int lastPerson = -1;
    for (;;) {
        int person = INT_MAX, list = INT_MAX;
        for (size_t k = 0; k < of.size(); ++k)
            if (at[k] < of[k]->size()) {
                const TEntry& e = (*of[k])[at[k]];
                if (e.Person < person || (e.Person == person && e.List < list)) {
                    person = e.Person;
                    list = e.List;
                }
            }
        if (person == INT_MAX) return;
        for (size_t k = 0; k < of.size(); ++k)
            for (; at[k] < of[k]->size(); ++at[k]) {
                const TEntry& e = (*of[k])[at[k]];
                if (e.Person != person || e.List != list) break;
                visit(person, e.Value, person != lastPerson);
                lastPerson = person;
            }
    }
}

std::vector<QString> ListingTermKeys(const QString& rule, bool detailTermsOnly)
{
    platform::TStringList summands;
    returns::SplitText(QLatin1Char('+'), rule, &summands);
    std::vector<QString> keys;
    for (int s = 0; s < summands.Count(); ++s)
        if (!detailTermsOnly || summands.Strings(s).startsWith(QLatin1String("D.")))
            keys.push_back(withoutInstance(summands.Strings(s).mid(2)));
    return keys;
}

std::vector<QStringList> BuildComponentsListing(const TComponentsListing& l, const returns::TDokumentumok& docs,
                                                bool* anyLine)
{
    TListingPages out(l);
    bool listedAny = false;
    const platform::TStringList* rules = returns::SheetTemplate(l.Kind, l.Rules);
    // The rules by the row they total.
    QHash<QString, QString> ruleOf;
    for (int i = 0; rules && i < rules->Count(); ++i) {
        const QString line = rules->Strings(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0) ruleOf.insert(returns::AsciiUpper(line.left(eq).trimmed()), line.mid(eq + 1));
    }
    std::unique_ptr<TFundSums> funds;
    // The listed rows and the fields their rules sum, then the values of
    // those fields gathered from every person once.
    const std::vector<std::pair<QString, QString>> rows = ListingRows(l.Kind, l.Templates, l.YearlyRows);
    std::vector<std::vector<QString>> rowKeys(rows.size());
    QStringList allKeys;
    for (size_t r = 0; r < rows.size(); ++r)
        if (const auto rule = ruleOf.constFind(QStringLiteral("S.") + returns::AsciiUpper(rows[r].first));
            rule != ruleOf.constEnd() && ListingRowChosen(l, rows[r].first)) {
            rowKeys[r] = ListingTermKeys(rule.value(), l.DetailTermsOnly);
            for (const QString& key : rowKeys[r])
                allKeys << key;
        }
    const TTermValues values(docs, allKeys);
    // One person's value line: a band behind every second line of the row
    // on the page, the person's identity before the first.
    // Most of the listing's lines are person lines: their fixed parts are
    // made once per height and per person, each line is then one piece of
    // text.
    struct TAtHeight
    {
        QString shape, taxId, name, amount;
    };
    std::vector<TAtHeight> atHeight;
    auto at = [&](int y) -> const TAtHeight& {
        const size_t i = size_t(std::max(y, 0));
        if (i >= atHeight.size()) atHeight.resize(i + 1);
        TAtHeight& h = atHeight[i];
        if (h.amount.isEmpty()) {
            const QString ys = QString::number(y);
            h.shape = QLatin1String("shape=40;") + ys + QLatin1Char(';') + QString::number(out.W10() - 80) +
                      QLatin1String(";40;Rectangle");
            h.taxId = QLatin1String("mtext=40;") + ys + QLatin1String(";300;left;");
            h.name = QLatin1String("mtext=360;") + ys + QLatin1String(";800;left;");
            h.amount = QLatin1String("text=") + QString::number(out.W10() - 800) + QLatin1Char(';') + ys +
                       QLatin1String(";right;");
        }
        return h;
    };
    std::vector<QString> names(size_t(docs.Count()));
    auto joined = [](const QString& head, const QString& tail) {
        QString line(head.size() + tail.size(), Qt::Uninitialized);
        std::copy(tail.cbegin(), tail.cend(), std::copy(head.cbegin(), head.cend(), line.data()));
        return line;
    };
    auto valueLine = [&](int person, bool& named, qint64 value) {
        const bool band = l.Highlight && out.Counter % 2 == 1;
        const TAtHeight& h = at(out.Y);
        if (band) {
            out.Add(QStringLiteral("BrushColor=$00F0F0F0"));
            out.Add(QStringLiteral("PenColor=$00F0F0F0"));
            out.Add(h.shape);
            out.Add(QStringLiteral("PenColor=clBlack"));
        }
        if (!named) {
            const returns::TDokumentum* doc = docs.Items(person);
            QString& name = names[size_t(person)];
            if (name.isNull()) name = doc->Name().trimmed();
            out.Add(joined(h.taxId, doc->TaxId()));
            out.Add(joined(h.name, name));
            named = true;
        }
        out.Add(amountLine(h.amount, value));
        if (band) out.Add(QStringLiteral("BrushColor=clWhite"));
        out.Y += 40;
        if (out.Y > out.H10() - 180) out.Finish();
        ++out.Counter;
        listedAny = true;
    };
    for (size_t row = 0; row < rows.size(); ++row) {
        const auto& [code, label] = rows[row];
        const int startY = out.Y;
        const qsizetype startLines = out.Page().size();
        qint64 total = 0;
        out.Counter = 0;
        bool content = false;
        bool listed = false;
        for (const QString& prefix : l.CodePrefixes)
            listed = listed || code.startsWith(prefix);
        if (!listed || !ListingRowChosen(l, code)) continue;
        out.Add(QStringLiteral("setfont=Times New Roman;12;bold"));
        if (l.ShowCodes) {
            out.Add(QStringLiteral("text=40;%1;left;").arg(out.Y) + code);
            out.Add(QStringLiteral("mtext=400;%1;%2;left;").arg(out.Y).arg(l.CodeLabelWidth) + label);
        } else
            out.Add(QStringLiteral("mtext=40;%1;%2;left;").arg(out.Y).arg(out.W10() - l.LabelMargin) + label);
        out.Y += 40;
        out.Add(QStringLiteral("line=40;%1;%2;%1;1").arg(out.Y + 2).arg(out.W10() - 40));
        out.Y += 10;
        out.Add(QStringLiteral("setfont=Times New Roman;12;normal"));
        const bool fundRow = l.FundRows && (code.startsWith(QLatin1String("0F")) || code.startsWith(QLatin1String("0G")));
        if (fundRow) {
            // Three rows per fund from row 168, one a fee kind; a person is
            // one line with what every slot paid into the fund.
            const int n = code.mid(7, 4).toInt();
            const int fund = (n - 168) / 3 + returns::Form_A0708::FirstFundCode;
            const int kind = (n - 168) % 3;
            if (n >= 168 && kind >= 0) {
                if (!funds) funds = std::make_unique<TFundSums>(docs);
                for (int p = 0; p < docs.Count(); ++p) {
                    const qint64 t = funds->Sum(p, kind, fund);
                    total += t;
                    if (t < 1) continue;
                    bool named = false;
                    valueLine(p, named, t);
                    content = true;
                }
            }
        } else if (!rowKeys[row].empty()) {
            bool named = false;
            values.Walk(rowKeys[row], [&](int person, int value, bool first) {
                if (first) named = false;
                valueLine(person, named, value);
                total += value;
                content = true;
            });
        }
        if (content && (!fundRow || total > 0)) {
            out.Add(QStringLiteral("line=40;%1;%2;%1;1").arg(out.Y + 2).arg(out.W10() - 40));
            out.Y += 10;
            out.Add(QStringLiteral("text=%1;%2;right;").arg(out.W10() - 800).arg(out.Y) + ListingAmount(total));
            out.Y += 40;
            if (out.Y > out.H10() - 200) out.Finish();
        }
        out.Y += 40;
        if (!content) {
            // A row that lists nothing leaves no trace on its page.
            out.Y = startY;
            if (out.Page().size() >= startLines) out.Page().erase(out.Page().begin() + startLines, out.Page().end());
        }
        if (out.Y > out.H10() - 200) out.Finish();
    }
    if (!out.Page().isEmpty()) out.Finish();
    if (anyLine) *anyLine = listedAny;
    return out.Take();
}

} // namespace returns_ui
