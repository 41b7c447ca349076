#include "returns_ui/editors/ComponentsListing.h"

#include "platform/FormatSettings.h"
#include "returns/FieldSheet.h"
#include "returns/Form_A0708.h"
#include "returns/SheetTemplates.h"

#include <algorithm>
#include <climits>
#include <cstring>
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

// An amount written as the listing prints it.
struct TAmount
{
    qint64 Value;
};

constexpr bool plainAmount(qint64 value)
{
    constexpr qint64 plain = 1000000000000000;
    return value > -plain && value < plain;
}
// Sign, fifteen digits, four separators and " Ft".
constexpr int maxPlainAmount = 1 + 15 + 4 + 3;
int writePlainAmount(char16_t* out, qint64 value);

// The lines that are the same wherever they stand.
enum TFixedLine
{
    flBold,
    flNormal,
    flFooterFont,
    flTitleFont,
    flTitle,
    flBandBrush,
    flBandPen,
    flBlackPen,
    flWhiteBrush,
    flCount
};

// The listing's pages as they are written. A page has hundreds of lines and
// the listing tens of thousands of pages: each page's lines are written one
// after another into one text, each ended by the zero every string ends in,
// and handed out as strings sharing a block of just that text. A page takes
// one block for its text and one for its list instead of one a line; a line
// changed later gets a copy of its own as any shared string does. The fixed
// lines (fonts, colours, the title) are shared strings and take no text.
class TListingPages
{
public:
    TListingPages(const TComponentsListing& l) : Y(l.Top), m_l(l), m_fixed(flCount)
    {
        m_fixed[flBold] = QStringLiteral("setfont=Times New Roman;12;bold");
        m_fixed[flNormal] = QStringLiteral("setfont=Times New Roman;12;normal");
        m_fixed[flFooterFont] = QStringLiteral("setfont=Times New Roman;10;normal");
        m_fixed[flTitleFont] = QStringLiteral("setfont=Times New Roman;14;underline");
        m_fixed[flTitle] = l.Title;
        m_fixed[flBandBrush] = QStringLiteral("BrushColor=$00F0F0F0");
        m_fixed[flBandPen] = QStringLiteral("PenColor=$00F0F0F0");
        m_fixed[flBlackPen] = QStringLiteral("PenColor=clBlack");
        m_fixed[flWhiteBrush] = QStringLiteral("BrushColor=clWhite");
        Add(flBold);
    }

    int Y;
    int Counter = 0;
    int W10() const { return m_l.Width * 10; }
    int H10() const { return m_l.Height * 10; }

    void Add(TFixedLine line) { m_lines.push_back({line, -1}); }
    // The band's shape at the current height: the same few lines on every
    // page, each made once and shared.
    void AddBand()
    {
        const size_t y = size_t(std::max(Y, 0));
        if (y >= m_bandAt.size()) m_bandAt.resize(y + 1, -1);
        qsizetype& at = m_bandAt[y];
        if (at < 0) {
            at = qsizetype(m_fixed.size());
            m_fixed.push_back(QStringLiteral("shape=40;%1;%2;40;Rectangle").arg(Y).arg(W10() - 80));
        }
        m_lines.push_back({at, -1});
    }
    // A line made of text, numbers and amounts.
    template <class... Parts>
    void Line(const Parts&... parts)
    {
        // Room for the longest the parts can be, then each written in turn.
        room((bound(parts) + ... + 1));
        const qsizetype begin = m_used;
        char16_t* out = m_text.get() + begin;
        (write(out, parts), ...);
        *out = u'\0';
        m_used = out - m_text.get() + 1;
        m_lines.push_back({begin, m_used - 1 - begin});
    }

    // Where the page stands, to take back what was written since.
    struct TMark
    {
        size_t Lines;
        qsizetype Text;
    };
    TMark Mark() const { return {m_lines.size(), m_used}; }
    void Rollback(const TMark& mark)
    {
        if (mark.Lines > m_lines.size()) return;
        m_lines.resize(mark.Lines);
        m_used = mark.Text;
    }
    bool Empty() const { return m_lines.empty(); }

    void Finish()
    {
        if (!m_l.Title.isEmpty()) {
            Add(flTitleFont);
            Add(flTitle);
        }
        Add(flFooterFont);
        Line(u"text=40;", H10() - 120, u";left;", m_l.ProductLine);
        Line(u"text=40;", H10() - 80, u";left;", m_l.DateLine);
        Line(u"text=", W10() - 40, u";", H10() - 80, u";right;", m_number++, u". oldal");
        // The text goes into a block of its own size, counted once for each
        // of its lines: the last line freed frees it.
        const auto [block, text] = QTypedArrayData<char16_t>::allocate(m_used);
        Q_CHECK_PTR(text);
        std::memcpy(text, m_text.get(), size_t(m_used) * sizeof(char16_t));
        int pieces = 0;
        for (const TLine& line : m_lines)
            pieces += line.Size >= 0;
        block->ref_.storeRelaxed(pieces);
        QStringList& page = m_pages.emplace_back();
        page.reserve(qsizetype(m_lines.size()));
        for (const TLine& line : m_lines)
            if (line.Size < 0)
                page.append(m_fixed[size_t(line.Begin)]);
            else
                page.append(QString(QString::DataPointer(block, text + line.Begin, line.Size)));
        if (pieces == 0) QTypedArrayData<char16_t>::deallocate(block);
        m_lines.clear();
        m_used = 0;
        Add(flNormal);
        Y = m_l.Top;
        Counter = 0;
    }
    std::vector<QStringList> Take() { return std::move(m_pages); }

private:
    struct TLine
    {
        // The line's piece of the text; a shared line's number when the size
        // is negative.
        qsizetype Begin, Size;
    };

    // Room for n more characters.
    void room(qsizetype n)
    {
        if (m_used + n <= m_capacity) [[likely]]
            return;
        const qsizetype capacity = std::max<qsizetype>(2 * m_capacity, m_used + n + 4096);
        std::unique_ptr<char16_t[]> text(new char16_t[size_t(capacity)]);
        std::copy_n(m_text.get(), m_used, text.get());
        m_text = std::move(text);
        m_capacity = capacity;
    }
    // The most characters a part can take, and the part written.
    static qsizetype bound(QStringView s) { return s.size(); }
    template <size_t N>
    static constexpr qsizetype bound(const char16_t (&)[N])
    {
        return N - 1;
    }
    static constexpr qsizetype bound(int) { return 11; }
    static qsizetype bound(TAmount amount)
    {
        return plainAmount(amount.Value) ? maxPlainAmount : ListingAmount(amount.Value).size();
    }
    static void write(char16_t*& out, QStringView s)
    {
        // Short pieces: a loop beats a call.
        for (const char16_t* c = s.utf16(), *end = c + s.size(); c != end; ++c)
            *out++ = *c;
    }
    template <size_t N>
    static void write(char16_t*& out, const char16_t (&s)[N])
    {
        for (size_t i = 0; i + 1 < N; ++i)
            *out++ = s[i];
    }
    static void write(char16_t*& out, int n)
    {
        char16_t digits[10];
        int count = 0;
        unsigned v = n < 0 ? 0u - unsigned(n) : unsigned(n);
        do {
            digits[count++] = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v > 0);
        if (n < 0) *out++ = u'-';
        while (count > 0)
            *out++ = digits[--count];
    }
    static void write(char16_t*& out, TAmount amount)
    {
        if (plainAmount(amount.Value))
            out += writePlainAmount(out, amount.Value);
        else
            write(out, QStringView(ListingAmount(amount.Value)));
    }

    const TComponentsListing& m_l;
    // The fixed lines, then the bands made so far.
    std::vector<QString> m_fixed;
    std::vector<qsizetype> m_bandAt;
    std::vector<TLine> m_lines;
    std::unique_ptr<char16_t[]> m_text;
    qsizetype m_capacity = 0, m_used = 0;
    std::vector<QStringList> m_pages;
    int m_number = 1;
};

// Every person's tax identifier and trimmed name in one text, read from the
// documents once: the listing writes them for each row a person is in.
class TIdentities
{
public:
    explicit TIdentities(const returns::TDokumentumok& docs)
    {
        m_starts.reserve(size_t(2 * docs.Count() + 1));
        for (int p = 0; p < docs.Count(); ++p) {
            const returns::TDokumentum* doc = docs.Items(p);
            add(doc->TaxId());
            add(QStringView(doc->Name()).trimmed());
        }
        m_starts.push_back(qsizetype(m_text.size()));
    }
    QStringView TaxId(int person) const { return piece(2 * size_t(person)); }
    QStringView Name(int person) const { return piece(2 * size_t(person) + 1); }

private:
    void add(QStringView s)
    {
        m_starts.push_back(qsizetype(m_text.size()));
        m_text.insert(m_text.end(), s.utf16(), s.utf16() + s.size());
    }
    QStringView piece(size_t i) const
    {
        return QStringView(m_text.data() + m_starts[i], m_starts[i + 1] - m_starts[i]);
    }

    std::vector<char16_t> m_text;
    std::vector<qsizetype> m_starts;
};

} // namespace

namespace
{

// What "###,###,###,###,##0 Ft" gives with the Hungarian settings for an
// amount of fewer than sixteen digits, written into out without reading the
// pattern for each of the listing's many amounts; the number of characters,
// at most maxPlainAmount. Larger amounts are left to the pattern.
int writePlainAmount(char16_t* out, qint64 value)
{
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

} // namespace

void AppendListingAmount(QString& text, qint64 value)
{
    if (plainAmount(value)) {
        char16_t amount[maxPlainAmount];
        text.append(reinterpret_cast<const QChar*>(amount), writePlainAmount(amount, value));
    } else
        text += platform::FormatFloat(QStringLiteral("###,###,###,###,##0 Ft"), double(value),
                                      platform::HungarianFormatSettings());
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
// every slot whose fund-code field names the fund. Told of each person's
// fields in the pass that gathers the term values, it finds the slots' fund
// codes and amounts, matched by slot and page instance.
class TFundSums : public TTermValues::TFieldVisitor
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
    struct TEntry
    {
        int Person;
        qint64 Sum;
    };

    TFundSums()
    {
        using namespace returns::Form_A0708;
        for (int kind = 0; kind < FundKinds; ++kind)
            for (int slot = 0; slot < FundPairs; ++slot) {
                const QLatin1String id(FundIdPatterns[size_t(kind)][size_t(slot)]);
                const QLatin1String amount(FundAmountPatterns[size_t(kind)][size_t(slot)]);
                if (id.isEmpty() || amount.isEmpty()) continue;
                // A fund code's field is named exactly, an amount's field in
                // either case.
                m_slotOf.insert(QString(id), {kind * FundPairs + slot, true});
                m_slotOf.insert(returns::AsciiUpper(QString(amount)), {kind * FundPairs + slot, false});
            }
    }

    void Field(const QString& line, qsizetype eq) override
    {
        if (eq < 7) return;
        m_pattern.resize(0);
        m_pattern.append(QStringView(line).left(2));
        m_pattern.append(QLatin1String("####"));
        m_pattern.append(QStringView(line).mid(6, eq - 6));
        auto slot = m_slotOf.constFind(m_pattern);
        if (slot != m_slotOf.constEnd() && slot->second) {
            m_codes.push_back({slot->first, instanceOf(line), returns::ValueToInt(valueOf(line, eq))});
            return;
        }
        bool lower = false;
        for (QChar& c : m_pattern)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
                c = QChar(c.unicode() - 32);
                lower = true;
            }
        if (lower) slot = m_slotOf.constFind(m_pattern);
        if (slot != m_slotOf.constEnd() && !slot->second)
            m_amounts.push_back({slot->first, instanceOf(line), returns::ValueToInt(valueOf(line, eq))});
    }

    void PersonDone(int person) override
    {
        using returns::Form_A0708::FundPairs;
        // Each fund code's slot takes the first amount of its slot and
        // instance; the person's sums by fee kind and fund.
        m_personSums.clear();
        for (const TSlotValue& code : m_codes)
            for (const TSlotValue& amount : m_amounts)
                if (amount.Slot == code.Slot && amount.Instance == code.Instance) {
                    const std::pair<int, int> fund{code.Slot / FundPairs, code.Value};
                    auto sum = std::find_if(m_personSums.begin(), m_personSums.end(),
                                            [&](const auto& s) { return s.first == fund; });
                    if (sum == m_personSums.end()) sum = m_personSums.insert(sum, {fund, 0});
                    sum->second += amount.Value;
                    break;
                }
        for (const auto& [fund, sum] : m_personSums)
            if (sum != 0) m_sums[fund].push_back({person, sum});
        m_codes.clear();
        m_amounts.clear();
    }

    // The persons who pay a sum other than 0 into the fund as the fee kind,
    // in their order.
    const std::vector<TEntry>& Of(int kind, int fund) const
    {
        static const std::vector<TEntry> none;
        const auto it = m_sums.find({kind, fund});
        return it == m_sums.end() ? none : it->second;
    }

private:
    struct TSlotValue
    {
        int Slot;
        quint64 Instance;
        int Value;
    };
    QHash<QString, std::pair<int, bool>> m_slotOf; // pattern -> kind * FundPairs + slot, fund code or amount
    QString m_pattern;
    // The person's fund codes and amounts, in the order of the lines.
    std::vector<TSlotValue> m_codes, m_amounts;
    std::vector<std::pair<std::pair<int, int>, qint64>> m_personSums;
    std::map<std::pair<int, int>, std::vector<TEntry>> m_sums;
};

} // namespace

TTermValues::TTermValues(const returns::TDokumentumok& docs, const QStringList& keys, TFieldVisitor* fields)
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
                if (fields && list == 0) fields->Field(line, eq);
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
        if (fields) fields->PersonDone(p);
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
    // The pension-fund sums are taken in the same pass when a fund row is
    // listed.
    auto isFundRow = [&](const QString& code) {
        return l.FundRows && (code.startsWith(QLatin1String("0F")) || code.startsWith(QLatin1String("0G")));
    };
    auto listedRow = [&](const QString& code) {
        return ListingRowChosen(l, code) &&
               std::any_of(l.CodePrefixes.cbegin(), l.CodePrefixes.cend(),
                           [&](const QString& prefix) { return code.startsWith(prefix); });
    };
    std::unique_ptr<TFundSums> funds;
    for (const auto& row : rows)
        if (!funds && isFundRow(row.first) && listedRow(row.first)) funds = std::make_unique<TFundSums>();
    const TTermValues values(docs, allKeys, funds.get());
    // One person's value line: a band behind every second line of the row
    // on the page, the person's identity before the first.
    const TIdentities identities(docs);
    auto valueLine = [&](int person, bool& named, qint64 value) {
        const bool band = l.Highlight && out.Counter % 2 == 1;
        if (band) {
            out.Add(flBandBrush);
            out.Add(flBandPen);
            out.AddBand();
            out.Add(flBlackPen);
        }
        if (!named) {
            out.Line(u"mtext=40;", out.Y, u";300;left;", identities.TaxId(person));
            out.Line(u"mtext=360;", out.Y, u";800;left;", identities.Name(person));
            named = true;
        }
        out.Line(u"text=", out.W10() - 800, u";", out.Y, u";right;", TAmount{value});
        if (band) out.Add(flWhiteBrush);
        out.Y += 40;
        if (out.Y > out.H10() - 180) out.Finish();
        ++out.Counter;
        listedAny = true;
    };
    for (size_t row = 0; row < rows.size(); ++row) {
        const auto& [code, label] = rows[row];
        const int startY = out.Y;
        const TListingPages::TMark start = out.Mark();
        qint64 total = 0;
        out.Counter = 0;
        bool content = false;
        if (!listedRow(code)) continue;
        out.Add(flBold);
        if (l.ShowCodes) {
            out.Line(u"text=40;", out.Y, u";left;", code);
            out.Line(u"mtext=400;", out.Y, u";", l.CodeLabelWidth, u";left;", label);
        } else
            out.Line(u"mtext=40;", out.Y, u";", out.W10() - l.LabelMargin, u";left;", label);
        out.Y += 40;
        out.Line(u"line=40;", out.Y + 2, u";", out.W10() - 40, u";", out.Y + 2, u";1");
        out.Y += 10;
        out.Add(flNormal);
        const bool fundRow = isFundRow(code);
        if (fundRow) {
            // Three rows per fund from row 168, one a fee kind; a person is
            // one line with what every slot paid into the fund.
            const int n = code.mid(7, 4).toInt();
            const int fund = (n - 168) / 3 + returns::Form_A0708::FirstFundCode;
            const int kind = (n - 168) % 3;
            if (n >= 168 && kind >= 0) {
                for (const TFundSums::TEntry& e : funds->Of(kind, fund)) {
                    total += e.Sum;
                    if (e.Sum < 1) continue;
                    bool named = false;
                    valueLine(e.Person, named, e.Sum);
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
            out.Line(u"line=40;", out.Y + 2, u";", out.W10() - 40, u";", out.Y + 2, u";1");
            out.Y += 10;
            out.Line(u"text=", out.W10() - 800, u";", out.Y, u";right;", TAmount{total});
            out.Y += 40;
            if (out.Y > out.H10() - 200) out.Finish();
        }
        out.Y += 40;
        if (!content) {
            // A row that lists nothing leaves no trace on its page.
            out.Y = startY;
            out.Rollback(start);
        }
        if (out.Y > out.H10() - 200) out.Finish();
    }
    if (!out.Empty()) out.Finish();
    if (anyLine) *anyLine = listedAny;
    return out.Take();
}

} // namespace returns_ui
