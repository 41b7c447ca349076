#include "returns_ui/editors/ComponentsListing.h"

#include "platform/FormatSettings.h"
#include "returns/FieldSheet.h"
#include "returns/Form_A0708.h"
#include "returns/SheetTemplates.h"

#include <map>
#include <memory>

namespace returns_ui
{

namespace
{

// A code without its page-instance digits (characters 3-6).
QString withoutInstance(const QString& code)
{
    return returns::AsciiUpper(code.left(2) + code.mid(6));
}

class TListingPages
{
public:
    TListingPages(const TComponentsListing& l) : m_l(l)
    {
        m_page << QStringLiteral("setfont=Times New Roman;12;bold");
    }

    int Y = 40;
    int Counter = 0;
    QStringList& Page() { return m_page; }
    void Add(const QString& line) { m_page << line; }
    int W10() const { return m_l.Width * 10; }
    int H10() const { return m_l.Height * 10; }

    void Finish()
    {
        m_page << QStringLiteral("setfont=Times New Roman;10;normal");
        m_page << QStringLiteral("text=40;%1;left;").arg(H10() - 120) + m_l.ProductLine;
        m_page << QStringLiteral("text=40;%1;left;").arg(H10() - 80) + m_l.DateLine;
        m_page << QStringLiteral("text=%1;%2;right;%3. oldal").arg(W10() - 40).arg(H10() - 80).arg(m_number++);
        m_pages.push_back(m_page);
        m_page = QStringList{QStringLiteral("setfont=Times New Roman;12;normal")};
        Y = 40;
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

QString ListingAmount(qint64 value)
{
    return platform::FormatFloat(QStringLiteral("###,###,###,###,##0 Ft"), double(value),
                                 platform::HungarianFormatSettings());
}

std::vector<std::pair<QString, QString>> ListingRows(int kind, const QStringList& templates)
{
    std::vector<std::pair<QString, QString>> rows;
    platform::TStringList pieces;
    for (const QString& name : templates) {
        const platform::TStringList* tmpl = returns::SheetTemplate(kind, name);
        for (int i = 0; tmpl && i < tmpl->Count(); ++i) {
            returns::SplitText(QLatin1Char('\t'), tmpl->Strings(i), &pieces);
            if (pieces.Count() >= 4 && pieces.Strings(1).trimmed().isEmpty())
                rows.emplace_back(pieces.Strings(3), pieces.Strings(2));
        }
    }
    return rows;
}

namespace
{

// What each person pays into each pension fund, by fee kind: the amounts of
// every slot whose fund-code field names the fund.
class TFundSums
{
public:
    explicit TFundSums(const returns::TDokumentumok& docs)
    {
        using namespace returns::Form_A0708;
        m_sums.resize(size_t(docs.Count()));
        for (int p = 0; p < docs.Count(); ++p) {
            const returns::TDokumentum* person = docs.Items(p);
            if (person->Count() == 0) continue;
            const platform::TStringList& lines = *person->Items(0);
            for (int i = 0; i < lines.Count(); ++i) {
                const QString line = lines.Strings(i);
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq < 7) continue;
                const QString name = line.left(eq);
                const QString pattern = name.left(2) + QStringLiteral("####") + name.mid(6);
                for (int kind = 0; kind < FundKinds; ++kind)
                    for (int slot = 0; slot < FundPairs; ++slot) {
                        const QLatin1String id(FundIdPatterns[size_t(kind)][size_t(slot)]);
                        const QLatin1String amount(FundAmountPatterns[size_t(kind)][size_t(slot)]);
                        if (id.isEmpty() || amount.isEmpty() || pattern != id) continue;
                        const int fund = returns::ValueToInt(line.mid(eq + 1));
                        const QString amountCode = QString(amount).replace(QStringLiteral("####"), name.mid(2, 4));
                        if (lines.IndexOfName(amountCode) < 0) continue;
                        m_sums[size_t(p)][{kind, fund}] += returns::ValueToInt(lines.Values(amountCode));
                    }
            }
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
    // One person's value line: a band behind every second line of the row
    // on the page, the person's identity before the first.
    auto valueLine = [&](const returns::TDokumentum* person, bool& named, qint64 value) {
        const bool band = l.Highlight && out.Counter % 2 == 1;
        if (band) {
            out.Add(QStringLiteral("BrushColor=$00F0F0F0"));
            out.Add(QStringLiteral("PenColor=$00F0F0F0"));
            out.Add(QStringLiteral("shape=40;%1;%2;40;Rectangle").arg(out.Y).arg(out.W10() - 80));
            out.Add(QStringLiteral("PenColor=clBlack"));
        }
        if (!named) {
            out.Add(QStringLiteral("mtext=40;%1;300;left;").arg(out.Y) + person->TaxId());
            out.Add(QStringLiteral("mtext=360;%1;800;left;").arg(out.Y) + person->Name().trimmed());
            named = true;
        }
        out.Add(QStringLiteral("text=%1;%2;right;").arg(out.W10() - 800).arg(out.Y) + ListingAmount(value));
        if (band) out.Add(QStringLiteral("BrushColor=clWhite"));
        out.Y += 40;
        if (out.Y > out.H10() - 180) out.Finish();
        ++out.Counter;
        listedAny = true;
    };
    platform::TStringList summands;
    for (const auto& [code, label] : ListingRows(l.Kind, l.Templates)) {
        const int startY = out.Y;
        const qsizetype startLines = out.Page().size();
        qint64 total = 0;
        out.Counter = 0;
        bool content = false;
        bool listed = false;
        for (const QString& prefix : l.CodePrefixes)
            listed = listed || code.startsWith(prefix);
        if (!listed || (!l.Chosen.isEmpty() && l.Chosen != code)) continue;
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
                    valueLine(docs.Items(p), named, t);
                    content = true;
                }
            }
        } else if (const auto rule = ruleOf.constFind(QStringLiteral("S.") + returns::AsciiUpper(code));
                   rule != ruleOf.constEnd()) {
            returns::SplitText(QLatin1Char('+'), rule.value(), &summands);
            std::vector<QString> keys;
            for (int s = 0; s < summands.Count(); ++s)
                keys.push_back(withoutInstance(summands.Strings(s).mid(2)));
            for (int p = 0; p < docs.Count(); ++p) {
                const returns::TDokumentum* person = docs.Items(p);
                bool named = false;
                for (int list = 0; list < person->Count(); ++list) {
                    const platform::TStringList& lines = *person->Items(list);
                    for (const QString& key : keys)
                        for (int i = 0; i < lines.Count(); ++i) {
                            const QString line = lines.Strings(i);
                            const qsizetype eq = line.indexOf(QLatin1Char('='));
                            if (eq < 0 || withoutInstance(line.left(eq)) != key) continue;
                            const int value = returns::ValueToInt(line.mid(eq + 1));
                            if (value == 0) continue;
                            valueLine(person, named, value);
                            total += value;
                            content = true;
                        }
                }
            }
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
