// The row components listing over 10,000 persons, each with a value in every
// field the rules sum, on two page copies: the whole listing against one
// walk over the same persons' lines summing the same fields into their rows.
// The 0608 listing covers the rows of page 02; the 0708 listing the rows of
// pages 02-01 to 02-04, the pension-fund rows included.
#include "returns/FieldSheet.h"
#include "returns/Form_A0708.h"
#include "returns/SheetTemplates.h"
#include "returns_ui/editors/ComponentsListing.h"

#include <QHash>

#include <benchmark/benchmark.h>

#include <map>

using namespace returns_ui;

namespace
{

constexpr int Persons = 10000;

// The person-sheet fields the kind's rules sum ("D." terms).
QStringList summedFields(int kind, const QString& rules)
{
    QStringList fields;
    const platform::TStringList* list = returns::SheetTemplate(kind, rules);
    for (int i = 0; list && i < list->Count(); ++i)
        for (const QString& term : list->Strings(i).section(QLatin1Char('='), 1).split(QLatin1Char('+')))
            if (term.startsWith(QLatin1String("D.")) && !fields.contains(term.mid(2))) fields << term.mid(2);
    return fields;
}

QString onPage(const QString& code, int page)
{
    return code.left(2) + QStringLiteral("%1").arg(page, 4, 10, QLatin1Char('0')) + code.mid(6);
}

// Every summed field on page 1 and 2; with funds, each fund slot of the 0708
// sheet names one of the twenty funds and pays into it.
std::unique_ptr<returns::TDokumentumok> makeReturn(int kind, const QString& rules, bool funds)
{
    auto d = std::make_unique<returns::TDokumentumok>();
    const QStringList fields = summedFields(kind, rules);
    for (int p = 0; p < Persons; ++p) {
        std::map<QString, QString> values;
        for (const QString& f : fields) {
            values[onPage(f, 1)] = QString::number(100 + p % 900);
            values[onPage(f, 2)] = QString::number(1 + p % 7);
        }
        if (funds) {
            using namespace returns::Form_A0708;
            for (int k = 0; k < FundKinds; ++k)
                for (int slot = 0; slot < FundPairs; ++slot) {
                    const QString id = QString::fromLatin1(FundIdPatterns[size_t(k)][size_t(slot)]);
                    if (id.isEmpty()) continue;
                    const QString amount = QString::fromLatin1(FundAmountPatterns[size_t(k)][size_t(slot)]);
                    for (int page = 1; page <= 2; ++page) {
                        values[QString(id).replace(QStringLiteral("####"), QStringLiteral("%1").arg(page, 4, 10, QLatin1Char('0')))] =
                            QString::number(FirstFundCode + (p + slot) % 20);
                        values[QString(amount).replace(QStringLiteral("####"), QStringLiteral("%1").arg(page, 4, 10, QLatin1Char('0')))] =
                            QString::number(1000 + p % 500);
                    }
                }
        }
        QStringList lines;
        for (const auto& [code, value] : values)
            lines << code + QLatin1Char('=') + value;
        returns::TDokumentum person;
        person.Add(platform::TStringList(lines));
        person.SetName(QStringLiteral("Dolgozó %1").arg(p));
        person.SetTaxId(QStringLiteral("8%1").arg(p, 9, 10, QLatin1Char('0')));
        d->Add(person);
    }
    return d;
}

const returns::TDokumentumok& return0608()
{
    static const auto docs = makeReturn(1, QStringLiteral("LC_0608Sum"), false);
    return *docs;
}

const returns::TDokumentumok& return0708()
{
    static const auto docs = makeReturn(7, QStringLiteral("LC_0708Sum"), true);
    return *docs;
}

TComponentsListing listing(int kind)
{
    TComponentsListing l;
    l.Kind = kind;
    if (kind == 1) {
        l.Templates = {QStringLiteral("LC_0608A_02")};
        l.Rules = QStringLiteral("LC_0608Sum");
        l.CodePrefixes = {QStringLiteral("0C")};
    } else {
        l.Templates = {QStringLiteral("LC_0708A_02_1"), QStringLiteral("LC_0708A_02_2"),
                       QStringLiteral("LC_0708A_02_3"), QStringLiteral("LC_0708A_02_4")};
        l.Rules = QStringLiteral("LC_0708Sum");
        l.CodePrefixes = {QStringLiteral("0D"), QStringLiteral("0E"), QStringLiteral("0F"), QStringLiteral("0G")};
        l.LabelMargin = 160;
        l.CodeLabelWidth = 1580;
        l.FundRows = true;
    }
    l.Highlight = true;
    l.ProductLine = QStringLiteral("P");
    l.DateLine = QStringLiteral("D");
    return l;
}

void runListing(benchmark::State& state, int kind, const returns::TDokumentumok& docs)
{
    const TComponentsListing l = listing(kind);
    size_t pages = 0;
    for (auto _ : state)
        pages = BuildComponentsListing(l, docs).size();
    state.counters["pages"] = double(pages);
}

// The plain way to the same sums: the rows each field feeds, then one walk
// over every person's lines adding each summed value to its rows; with
// funds, each fund slot's amount added to the row of its fund and kind.
void runBaseline(benchmark::State& state, int kind, const returns::TDokumentumok& docs, bool funds)
{
    const TComponentsListing l = listing(kind);
    const platform::TStringList* rules = returns::SheetTemplate(kind, l.Rules);
    qint64 checksum = 0;
    for (auto _ : state) {
        QHash<QString, QString> ruleOf; // "S." and the row's code -> its terms
        for (int i = 0; rules && i < rules->Count(); ++i)
            ruleOf.insert(rules->StringRef(i).section(QLatin1Char('='), 0, 0),
                          rules->StringRef(i).section(QLatin1Char('='), 1));
        QHash<QString, std::vector<int>> rowsOf;
        const auto rows = ListingRows(kind, l.Templates);
        for (size_t r = 0; r < rows.size(); ++r)
            if (const auto rule = ruleOf.constFind(QStringLiteral("S.") + rows[r].first); rule != ruleOf.constEnd())
                for (const QString& key : ListingTermKeys(rule.value()))
                    rowsOf[key].push_back(int(r));
        std::vector<qint64> sums(rows.size(), 0);
        std::map<std::pair<int, int>, qint64> fundSums;
        // The fund slots by their codes, page digits as "####".
        QHash<QString, std::pair<int, bool>> slotOf;
        using namespace returns::Form_A0708;
        for (int k = 0; funds && k < FundKinds; ++k)
            for (int slot = 0; slot < FundPairs; ++slot)
                if (*FundIdPatterns[size_t(k)][size_t(slot)]) {
                    slotOf.insert(QString::fromLatin1(FundIdPatterns[size_t(k)][size_t(slot)]), {k * FundPairs + slot, true});
                    slotOf.insert(QString::fromLatin1(FundAmountPatterns[size_t(k)][size_t(slot)]), {k * FundPairs + slot, false});
                }
        // Keys made in reused buffers and values read in place, as the
        // listing does: the walk allocates nothing per line.
        QString key, pattern;
        std::map<std::pair<int, quint64>, int> fundOf, amountOf; // slot and page digits
        for (int p = 0; p < docs.Count(); ++p) {
            const platform::TStringList& lines = *docs.Items(p)->Items(0);
            fundOf.clear();
            amountOf.clear();
            for (int i = 0; i < lines.Count(); ++i) {
                const QString& line = lines.StringRef(i);
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq <= 6) continue;
                key.resize(0);
                key.append(QStringView(line).left(2));
                key.append(QStringView(line).mid(6, eq - 6));
                for (QChar& c : key)
                    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
                if (const auto it = rowsOf.constFind(key); it != rowsOf.constEnd()) {
                    const int value = returns::ValueToInt(QString::fromRawData(line.constData() + eq + 1, line.size() - eq - 1));
                    for (const int r : it.value())
                        sums[size_t(r)] += value;
                }
                if (!funds) continue;
                pattern.resize(0);
                pattern.append(QStringView(line).left(2));
                pattern.append(QLatin1String("####"));
                pattern.append(QStringView(line).mid(6, eq - 6));
                if (const auto slot = slotOf.constFind(pattern); slot != slotOf.constEnd()) {
                    quint64 page = 0;
                    for (int c = 2; c < 6; ++c)
                        page = (page << 16) | line.at(c).unicode();
                    (slot->second ? fundOf : amountOf)
                        .emplace(std::pair{slot->first, page}, returns::ValueToInt(QString::fromRawData(line.constData() + eq + 1, line.size() - eq - 1)));
                }
            }
            for (const auto& [slot, fund] : fundOf)
                if (const auto amount = amountOf.find(slot); amount != amountOf.end())
                    fundSums[{slot.first / FundPairs, fund}] += amount->second;
        }
        checksum = 0;
        for (const qint64 s : sums)
            checksum += s;
        for (const auto& [fund, s] : fundSums)
            checksum += s;
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["sum"] = double(checksum);
}

void BM_ComponentsListing(benchmark::State& state)
{
    runListing(state, 1, return0608());
}

void BM_BaselineSumRowFields(benchmark::State& state)
{
    runBaseline(state, 1, return0608(), false);
}

void BM_ComponentsListing0708(benchmark::State& state)
{
    runListing(state, 7, return0708());
}

void BM_BaselineSumRowFields0708(benchmark::State& state)
{
    runBaseline(state, 7, return0708(), true);
}

} // namespace

// Each after a warm-up run, so that both sides are measured with the heap
// the first run left; the very first listing of a process also pays for the
// fresh memory pages its output takes.
BENCHMARK(BM_ComponentsListing)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BaselineSumRowFields)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ComponentsListing0708)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BaselineSumRowFields0708)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
