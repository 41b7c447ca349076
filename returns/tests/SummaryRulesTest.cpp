#include "returns/SummaryRules.h"

#include "returns/SheetLines.h"
#include "returns/SheetTemplates.h"
#include "returns/convert/FieldList.h"

#include <functional>
#include <gtest/gtest.h>

using namespace returns;
using platform::TStringList;

namespace
{

struct TPerson
{
    std::vector<const char*> lines;
    bool marked = false;
};

std::unique_ptr<TDokumentumok> makeReturn(int kind, bool correction, std::vector<const char*> mainLines,
                                          std::vector<TPerson> persons)
{
    auto docs = std::make_unique<TDokumentumok>();
    docs->SetKind(static_cast<TReturnKind>(kind));
    docs->SetCorrectionSerial(correction ? 1 : -1);
    TStringList main;
    for (const char* l : mainLines) main.Add(QString::fromUtf8(l));
    docs->Main()->Add(main);
    for (const TPerson& p : persons) {
        TDokumentum d;
        TStringList s;
        for (const char* l : p.lines) s.Add(QString::fromUtf8(l));
        d.Add(s);
        d.SetMarked(p.marked);
        docs->Add(d);
    }
    return docs;
}

QString mainValue(const TDokumentumok& docs, const char* name)
{
    const TStringList* s = docs.Main()->Items(0);
    const int i = s->IndexOfName(QString::fromLatin1(name));
    return i < 0 ? QStringLiteral("<missing>") : s->ValueFromIndex(i);
}

QString personValue(const TDokumentumok& docs, int person, const char* name)
{
    const TStringList* s = docs.Items(person)->Items(0);
    const int i = s->IndexOfName(QString::fromLatin1(name));
    return i < 0 ? QStringLiteral("<missing>") : s->ValueFromIndex(i);
}

} // namespace

TEST(SummaryRules, NoPersonLeavesTheMainSheetAsItWas)
{
    for (int kind : {1, 5, 7}) {
        auto docs = makeReturn(kind, false, {"0A0001C002A=123", "0F0001C0168CA=5"}, {});
        const QString before = docs->Main()->Items(0)->Text();
        ASSERT_TRUE(ApplySummaryRulesOfKind(*docs));
        EXPECT_EQ(docs->Main()->Items(0)->Text(), before) << kind;
    }
    auto other = makeReturn(6, false, {}, {{{"0E0001C0155CA=1"}}});
    EXPECT_FALSE(ApplySummaryRulesOfKind(*other));
}

TEST(SummaryRules, TotalsOfThe0608List)
{
    auto docs = makeReturn(1, false, {"0C0001C0031AA=999"},
                           {{{"0C0001D0102AA=10", "0C0002D0102AA=5", "0E0001C0144CA=7"}},
                            {{"0C0001E0118EA=100", "0D0001C0128AA=1", "0H0003D0239CA=3"}}});
    Form_A0608::ApplySummaryRules(*docs);
    const struct
    {
        const char* field;
        const char* value;
    } cases[] = {
        {"0C0001C0031AA", "15"},  // page instances 0001 and 0002 both count, the old value is replaced
        {"0C0001C0032AA", "101"}, // two terms
        {"0C0001C0033AA", "116"}, // A-sheet terms read the targets written above
        {"0C0001C0034AA", "10"},
        {"0C0001C0038AA", "10"},
        {"0C0001C0053AA", "0"}, // nothing matched: written as 0
    };
    for (const auto& c : cases) EXPECT_EQ(mainValue(*docs, c.field), c.value) << c.field;
    EXPECT_EQ(docs->Main()->Items(0)->Count(), 23) << "every target, each once";
}

TEST(SummaryRules, CorrectionCountsMarkedPersonsButIdentifiesAll)
{
    auto docs = makeReturn(7, true, {"0A0001C002A=12345678", "0A0001C004A=8000000001", "0A0001C007A=Kis Kft"},
                           {{{"0C0001D0419BA=100", "0F0001C0510BA=261", "0F0001C0510CA=40"}, true},
                            {{"0C0001D0419BA=1000", "0F0001C0510BA=261", "0F0001C0510CA=400"}, false}});
    Form_A0708::ApplySummaryRules(*docs);
    EXPECT_EQ(mainValue(*docs, "0D0001C0112CA"), "100");
    EXPECT_EQ(mainValue(*docs, "0F0001C0168CA"), "40");
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(personValue(*docs, p, "0A0001C001A"), "12345678") << p;
        EXPECT_EQ(personValue(*docs, p, "0A0001C002A"), "8000000001") << p;
        EXPECT_EQ(personValue(*docs, p, "0A0001C003A"), "Kis Kft") << p;
    }
}

TEST(SummaryRules, The0708Language)
{
    auto docs = makeReturn(7, false, {},
                           {{{"0C0001D0419BA=100", "0Q0001C0813BA=30", "0D0001C0448AA=2000000000",
                              // K page 0001: discount 05, page 0002: 07, page 0003: 11, page 0004: 13.
                              "0K0001B011A=05", "0K0001C0649CA=1000", "0K0001C0650CA=1",
                              "0K0002B011A=07", "0K0002C0649CA=40", "0K0002C0650CA=4",
                              "0K0003B011A=11", "0K0003C0649CA=300", "0K0004B011A=13", "0K0004C0649CA=7"}},
                            {{"0D0001C0448AA=2000000000", "0K0001B011A=01", "0K0001C0649CA=2"}}});
    Form_A0708::ApplySummaryRules(*docs);
    const struct
    {
        const char* field;
        const char* value;
    } cases[] = {
        {"0D0001C50066A", "30"},
        // 112 + 113 + 114 + 118 - 50066A; the sum goes beyond 32 bits unwrapped.
        {"0D0001C0114CA", "4000000000"},
        {"0D0001C0115CA", "4000000070"},
        // Only the instances with discount 01 or 07 on the same page count.
        {"0E0001C0155CA", "42"},
        {"0E0001C0156CA", "4"},
        {"0E0001C50071A", "300"},
        {"0E0001C50070A", "0"},
        {"0E0001C50069A", "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(mainValue(*docs, c.field), c.value) << c.field;
}

TEST(SummaryRules, PensionFundTotals)
{
    auto docs = makeReturn(7, false, {"0F0001C0169CA=77", "0G0001C0227CA=5"},
                           {{{"0F0001C0510BA=261", "0F0001C0510CA=100", "0H0002C0575BA=260", "0H0002C0575CA=9",
                              "0M0001D0698BA=271", "0M0001D0698CA=30", "0N0001C0730BA=262",
                              "0N0001C0730CA=11", "0F0002C0512BA=281", "0F0002C0512CA=8"}},
                            {{"0F0003C0510BA=261", "0F0003C0510CA=200", "0F0003C0510AA=1"}}});
    Form_A0708::ApplySummaryRules(*docs);
    EXPECT_EQ(mainValue(*docs, "0F0001C0168CA"), "300");
    EXPECT_EQ(mainValue(*docs, "0G0001C0198CA"), "30");
    EXPECT_EQ(mainValue(*docs, "0F0001C0172CA"), "11") << "fund 262, kind 1";
    EXPECT_EQ(mainValue(*docs, "0F0001C0169CA"), "<missing>") << "a zero total removes the old row";
    EXPECT_EQ(mainValue(*docs, "0G0001C0227CA"), "<missing>");
    int fundRows = 0;
    const TStringList* main = docs->Main()->Items(0);
    for (int i = 0; i < main->Count(); ++i) {
        const int row = main->Names(i).mid(7, 4).toInt();
        if (row >= 168 && row <= 227 && main->Names(i).size() == 13) ++fundRows;
    }
    EXPECT_EQ(fundRows, 3) << "codes 260 and 281 are ignored";
}

TEST(SummaryRules, IdentificationByForm)
{
    const struct
    {
        int kind;
        const char* taxNumber;
        const char* taxId;
        const char* name;
    } forms[] = {
        {1, "0A0001C001A", "0A0001C003A", "0A0001C004A"},
        {5, "0A0001C001A", "0A0001C002A", "0A0001C003A"},
        {7, "0A0001C001A", "0A0001C002A", "0A0001C003A"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.kind);
        // An empty name on the A sheet removes the person's name field.
        auto docs = makeReturn(f.kind, false, {"0A0001C002A=111", "0A0001C004A=222", "0A0001C007A="},
                               {{{"0A0001C009A=keep"}}});
        docs->Items(0)->Items(0)->Add(QString::fromLatin1(f.name) + QStringLiteral("=old"));
        ASSERT_TRUE(ApplySummaryRulesOfKind(*docs));
        EXPECT_EQ(personValue(*docs, 0, f.taxNumber), "111");
        EXPECT_EQ(personValue(*docs, 0, f.taxId), "222");
        EXPECT_EQ(personValue(*docs, 0, f.name), "<missing>");
        EXPECT_EQ(personValue(*docs, 0, "0A0001C009A"), "keep");
    }
}

TEST(SummaryRules, MalformedLinesAreSkippedNotGuessed)
{
    TStringList rules;
    rules.Add(QStringLiteral("S.0C0001C0031AA=D.0C0001D0102AA"));
    rules.Add(QStringLiteral("S.0C0001C0032AA D.0C0001D0102AA"));
    rules.Add(QStringLiteral("IF D.0K0001B011A='01' S.0C0001C0033AA=D.0C0001D0102AA"));
    rules.Add(QStringLiteral("; S.0C0001C0034AA=D.0C0001D0102AA"));
    auto docs = makeReturn(7, false, {}, {{{"0C0001D0102AA=6"}}});
    ApplySummaryRules(*docs, rules, TRuleDialect::Form0708);
    EXPECT_EQ(docs->Main()->Items(0)->Text(), "0C0001C0031AA=6\r\n");
}

TEST(SummaryRules, PersonLinesAreReadByTheirWholeName)
{
    // Names are compared upper-cased, whatever their page digits, and a name
    // ends at the first "=": near misses of either length must not count.
    TStringList rules;
    rules.Add(QStringLiteral("S.0C0001C0031AA=D.0C0001D0102AA+D.0K0001B011A"));
    const struct
    {
        const char* line;
        int counted;
    } lines[] = {
        {"0C0001D0102AA=1", 1},
        {"0c0002d0102aa=2", 2},           // lower case
        {"0C9X9ZD0102AA=4", 4},           // any page digits
        {"0K0003B011A=8", 8},             // a name of eleven characters
        {"0k0004b011a=16=", 16},          // "=" in the value
        {"0C00=1D0102AA=1000", 0},        // "=" among the page digits: the name is "0C00"
        {"0K00=1B011A=1000", 0},
        {"0C0001D0102AAB=1000", 0},       // one character too many
        {"0C0001D0102A=1000", 0},         // one too few
        {"0K0001B011AA=1000", 0},
        {"0K0001B011=A=1000", 0},
        {"0K0001B011A", 0},               // no value
        {"0C0001D0102AA 1000", 0},
        {"0C0001D\x10" "102AA=1000", 0},  // a control character where the code has a digit
        {"0C0001D0102A\xc3\xa1=1000", 0},    // a letter beyond ASCII where the code has "A"
        {"0C00\xc3\xa9" "1D0102AA=32", 32}, // page digits beyond ASCII are still any page digits
        {"0k0005b011a=9", 9},               // short lines, read a character at a time
        {"0K0006B01lA=7", 0},
    };
    std::vector<const char*> person;
    int expected = 0;
    for (const auto& l : lines) {
        person.push_back(l.line);
        expected += l.counted;
    }
    auto docs = makeReturn(1, false, {}, {{person}});
    ApplySummaryRules(*docs, rules, TRuleDialect::Form0608);
    EXPECT_EQ(mainValue(*docs, "0C0001C0031AA"), QString::number(expected));
    // Each line alone, so a wrong count names its line.
    for (const auto& l : lines) {
        auto one = makeReturn(1, false, {}, {{{l.line}}});
        ApplySummaryRules(*one, rules, TRuleDialect::Form0608);
        EXPECT_EQ(mainValue(*one, "0C0001C0031AA"), QString::number(l.counted)) << l.line;
    }
}

TEST(SummaryRules, IdentificationTakesTheValueTheRulesLeave)
{
    // A list whose rule writes the company's tax number: the person sheets
    // get the number as the rules leave it, not as it was before them.
    TStringList rules;
    rules.Add(QStringLiteral("S.0A0001C002A=D.0C0001D0102AA"));
    auto docs = makeReturn(1, false, {"0A0001C002A=5"},
                           {{{"0A0001C001A=5", "0C0001D0102AA=9"}}, {{"0A0001C001A=9", "0C0001D0102AA=0"}}});
    ApplySummaryRules(*docs, rules, TRuleDialect::Form0608);
    EXPECT_EQ(mainValue(*docs, "0A0001C002A"), "9");
    EXPECT_EQ(personValue(*docs, 0, "0A0001C001A"), "9");
    EXPECT_EQ(personValue(*docs, 1, "0A0001C001A"), "9");
}

TEST(SummaryRules, AConditionReadsThePersonsFirstLineOfItsInstance)
{
    // Repeated names on a sheet: the condition takes the first line of the
    // page instance, ignoring case, and only the same person's.
    auto docs = makeReturn(7, false, {},
                           {{{"0k0001b011a=11", "0K0001B011A=01", "0K0001C0649CA=5"}},
                            {{"0K0001C0649CA=7", "0K0002B011A=01"}},
                            {{"0K0001B011A=07", "0K0001B011A=12", "0K0001C0649CA=9"}}});
    Form_A0708::ApplySummaryRules(*docs);
    EXPECT_EQ(mainValue(*docs, "0E0001C0155CA"), "9");  // discount 01 or 07
    EXPECT_EQ(mainValue(*docs, "0E0001C50071A"), "5");  // discount 11 or 12
    EXPECT_EQ(mainValue(*docs, "0E0001C50069A"), "0");  // discount 13 or 14
}

TEST(SummaryRules, AConditionHoldsOnlyForItsWholeValue)
{
    TStringList rules;
    rules.Add(QStringLiteral("IF D.0K0001B011A='12345' THEN S.0E0001C0155CA=D.0K0001C0649CA"));
    rules.Add(QStringLiteral("IF D.0K0001B011A='1' THEN S.0E0001C0156CA=D.0K0001C0649CA"));
    auto docs = makeReturn(7, false, {},
                           {{{"0K0001B011A=12345", "0K0001C0649CA=1", "0K0002B011A=12346", "0K0002C0649CA=2",
                              "0K0003B011A=012345", "0K0003C0649CA=4", "0K0004B011A=1234", "0K0004C0649CA=8",
                              "0K0005B011A=1", "0K0005C0649CA=16", "0K0006B011A=10", "0K0006C0649CA=32",
                              "0K0007B011A=", "0K0007C0649CA=64", "0K0008B011A=123456", "0K0008C0649CA=128"}}});
    ApplySummaryRules(*docs, rules, TRuleDialect::Form0708);
    EXPECT_EQ(mainValue(*docs, "0E0001C0155CA"), "1");
    EXPECT_EQ(mainValue(*docs, "0E0001C0156CA"), "16");
}

TEST(SummaryRules, EveryCharacterOfANameDecidesWhetherItCounts)
{
    // Each line differs from a wanted name in one character: the same one in
    // the other case, a neighbour in the other half of the ASCII table, or
    // another character. Only a line whose name equals the wanted one
    // ignoring case, whatever its page digits, counts; the reading turns
    // most lines away early and must lose none.
    const QString wanted[] = {QStringLiteral("0C0001D0102AA"), QStringLiteral("0K0001B011A")};
    TStringList rules;
    rules.Add(QStringLiteral("S.0C0001C0031AA=D.") + wanted[0] + QStringLiteral("+D.") + wanted[1]);
    // A name with a "=" in it ends there and is none of the wanted ones.
    const auto counts = [&](const QString& name) {
        if (name.contains(QLatin1Char('='))) return false;
        for (const QString& w : wanted)
            if (name.size() == w.size() && name.left(2).compare(w.left(2), Qt::CaseInsensitive) == 0 &&
                name.mid(6).compare(w.mid(6), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    struct TLine
    {
        QByteArray text;
        int value;
        bool counted;
    };
    std::vector<TLine> lines;
    int value = 1;
    for (const QString& w : wanted)
        for (qsizetype at = 0; at < w.size(); ++at)
            for (const QChar c : {w.at(at).toLower(), QChar(w.at(at).unicode() ^ 0x20), QChar(u'7'), QChar(u'Q'),
                                  QChar(u'q'), QChar(u'=')}) {
                QString name = w;
                name[at] = c;
                lines.push_back({(name + QLatin1Char('=') + QString::number(value)).toUtf8(), value, counts(name)});
                value = value * 3 % 1000 + 1;
            }
    std::vector<const char*> person;
    qint64 expected = 0;
    for (const TLine& l : lines) {
        person.push_back(l.text.constData());
        if (l.counted) expected += l.value;
    }
    ASSERT_GT(expected, 0);
    auto docs = makeReturn(1, false, {}, {{person}});
    ApplySummaryRules(*docs, rules, TRuleDialect::Form0608);
    EXPECT_EQ(mainValue(*docs, "0C0001C0031AA"), QString::number(expected));
    // Each line alone, so a wrong count names its line.
    for (const TLine& l : lines) {
        auto one = makeReturn(1, false, {}, {{{l.text.constData()}}});
        ApplySummaryRules(*one, rules, TRuleDialect::Form0608);
        EXPECT_EQ(mainValue(*one, "0C0001C0031AA"), QString::number(l.counted ? l.value : 0)) << l.text.constData();
    }
}

namespace
{

// A return made as a converter makes it: each person's lines are set on a
// working list, which feeds feed (when given) and then becomes the person's
// sheet, sorted.
std::unique_ptr<TDokumentumok> handOver(int kind, bool correction, const std::vector<const char*>& mainLines,
                                        const std::vector<TPerson>& persons, TSummaryFeed* feed)
{
    auto docs = makeReturn(kind, correction, mainLines, {});
    if (feed) feed->Start(*docs);
    TFieldList list;
    TSheetLinesBuilder block(4096);
    for (const TPerson& p : persons) {
        list.Clear();
        for (const char* l : p.lines) {
            const QString line = QString::fromUtf8(l);
            const qsizetype at = line.indexOf(QLatin1Char('='));
            list.SetValues(line.left(at), line.mid(at + 1));
        }
        if (feed) feed->Read(list);
        list.AddSortedTo(block);
        auto d = std::make_unique<TDokumentum>();
        d->AddOwned(block.Take());
        d->SetMarked(p.marked);
        docs->AddOwned(std::move(d));
    }
    return docs;
}

// The main sheet's text, then every person sheet's.
QStringList sheetTexts(const TDokumentumok& docs)
{
    QStringList texts{docs.Main()->Items(0)->Text()};
    for (int p = 0; p < docs.Count(); ++p) texts.push_back(docs.Items(p)->Items(0)->Text());
    return texts;
}

struct TFeedCase
{
    const char* name;
    bool correction;
    std::vector<const char*> main;
    std::vector<TPerson> persons;
    // Done to both returns after the hand-over, before the rules.
    std::function<void(TDokumentumok&, TSummaryFeed*)> between;
    bool served;
};

// Each case's return through the rules twice, made the same way: once
// reading its sheets, once fed at the hand-over. Both must give the same
// sheets, and the feed serve exactly where the case says.
void expectFedAsWalked(const std::vector<TFeedCase>& cases, int kind, const TStringList& rules, TRuleDialect dialect)
{
    for (const TFeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSummaryFeed feed(rules, dialect);
        auto walked = handOver(kind, c.correction, c.main, c.persons, nullptr);
        auto fed = handOver(kind, c.correction, c.main, c.persons, &feed);
        if (c.between) {
            c.between(*walked, nullptr);
            c.between(*fed, &feed);
        }
        ASSERT_EQ(sheetTexts(*fed), sheetTexts(*walked)) << "before the rules";
        ApplySummaryRules(*walked, rules, dialect);
        ApplySummaryRules(*fed, rules, dialect, &feed);
        EXPECT_EQ(feed.Served(), c.served);
        EXPECT_EQ(sheetTexts(*fed), sheetTexts(*walked));
        EXPECT_NE(sheetTexts(*walked)[0], QString()) << "the rules wrote the main sheet";
    }
}

const std::vector<const char*> Company0708 = {"0A0001C002A=12345678", "0A0001C004A=8000000001",
                                              "0A0001C007A=Kis Kft"};

// Persons with rule terms, conditions on their pages, pension fund pairs and
// the company's identification, some of it other than the A sheet's.
std::vector<TPerson> persons0708()
{
    return {
        {{"0A0001C001A=12345678", "0A0001C002A=8000000001", "0A0001C003A=Kis Kft", "0C0001D0419BA=100",
          "0Q0001C0813BA=30", "0D0001C0448AA=2000000000", "0K0001B011A=05", "0K0001C0649CA=1000",
          "0K0001C0650CA=1", "0K0002B011A=07", "0K0002C0649CA=40", "0K0002C0650CA=4", "0K0003B011A=11",
          "0K0003C0649CA=300", "0F0001C0510BA=261", "0F0001C0510CA=100", "0H0002C0575BA=260",
          "0H0002C0575CA=9",
          // Codes one character longer or shorter than wanted ones and than
          // an identification field: no name the rules read.
          "0C0001D0419BAB=1000", "0K0005B011=01", "0K0005C0649CA=50", "0A0001C001AB=1", "0A0001C00A=2"},
         true},
        // Another tax number, no name line, lines given out of order.
        {{"0K0004C0649CA=7", "0A0001C002A=8000000001", "0A0001C001A=99999999", "0K0004B011A=13",
          "0D0001C0448AA=2000000000", "0M0001D0698BA=271", "0M0001D0698CA=30"},
         true},
        {{"0A0001C003A=Nagy Bt", "0K0001B011A=01", "0K0001C0649CA=2", "0N0001C0730BA=262", "0N0001C0730CA=11",
          "0F0003C0510BA=261", "0F0003C0510CA=200", "0F0003C0510AA=1"},
         true},
        {{}, true},
    };
}

} // namespace

TEST(SummaryFeed, ServesThe0708ListAsTheWalkOfTheSheetsWould)
{
    const TStringList* rules = SummaryRuleList(7);
    ASSERT_TRUE(rules);
    std::vector<TPerson> someUnmarked = persons0708();
    someUnmarked[1].marked = false;
    std::vector<TPerson> lowerCase = persons0708();
    lowerCase[2].lines.push_back("0k0002b011a=07");
    std::vector<TPerson> oddCode = persons0708();
    oddCode[0].lines.push_back("0C0001D0419B.=5");
    const auto addLine = [](TDokumentumok& docs, TSummaryFeed*) {
        docs.Items(1)->Items(0)->Add(QStringLiteral("0C0001D0419BA=5"));
    };
    const auto addPerson = [](TDokumentumok& docs, TSummaryFeed*) {
        TDokumentum d;
        d.Add(TStringList(QStringList{"0C0001D0419BA=5", "0A0001C001A=1"}));
        docs.Add(d);
    };
    const auto drop = [](TDokumentumok&, TSummaryFeed* feed) {
        if (feed) feed->Drop();
    };
    const std::vector<TFeedCase> cases = {
        {"identification as the A sheet's or not", false, Company0708, persons0708(), nullptr, true},
        {"no company name: the name lines go", false, {"0A0001C002A=12345678", "0A0001C004A=8000000001"},
         persons0708(), nullptr, true},
        {"an A sheet without identification", false, {"0F0001C0169CA=77"}, persons0708(), nullptr, true},
        {"a correction of marked persons", true, Company0708, persons0708(), nullptr, true},
        {"a correction with an unmarked person", true, Company0708, someUnmarked, nullptr, false},
        {"a code in lower case", false, Company0708, lowerCase, nullptr, false},
        {"a code of a character no code has", false, Company0708, oddCode, nullptr, false},
        {"a line added after the hand-over", false, Company0708, persons0708(), addLine, false},
        {"a person added after the hand-over", false, Company0708, persons0708(), addPerson, false},
        {"the feed dropped", false, Company0708, persons0708(), drop, false},
    };
    expectFedAsWalked(cases, 7, *rules, TRuleDialect::Form0708);
}

TEST(SummaryFeed, LongConditionValuesAndOtherLists)
{
    // Condition values longer than a few characters are compared whole after
    // the working list's text is gone.
    TStringList rules;
    rules.Add(QStringLiteral("IF D.0K0001B011A='12345' THEN S.0E0001C0155CA=D.0K0001C0649CA"));
    rules.Add(QStringLiteral("IF D.0K0001B011A='1' OR D.0K0001B012A='abcdefgh' THEN S.0E0001C0156CA=D.0K0001C0649CA"));
    rules.Add(QStringLiteral("S.0C0001C0031AA=D.0C0001D0102AA-D.0C0001D0103AA+S.0F0001C0169CA"));
    const std::vector<TPerson> persons = {
        {{"0K0001B011A=12345", "0K0001C0649CA=1", "0K0002B011A=12346", "0K0002C0649CA=2", "0K0003B011A=012345",
          "0K0003C0649CA=4", "0K0004B011A=1", "0K0004C0649CA=8", "0K0005B012A=abcdefgh", "0K0005C0649CA=16",
          "0K0006B012A=abcdefgi", "0K0006C0649CA=32", "0C0001D0102AA=100", "0C0002D0102AA=5"}},
        {{"0K0001B011A=12345678901", "0K0001C0649CA=64", "0K0002B011A=12345", "0K0002C0649CA=128",
          "0C0001D0103AA=7", "0K0003B012A=abcdefgh", "0K0003C0649CA=256"}},
    };
    expectFedAsWalked({{"the 0708 reading", false, {"0F0001C0169CA=1000"}, persons, nullptr, true}}, 7, rules,
                      TRuleDialect::Form0708);
    const TStringList* list0608 = SummaryRuleList(1);
    ASSERT_TRUE(list0608);
    expectFedAsWalked({{"the 0608 list", false, {"0A0001C002A=5", "0A0001C004A=6", "0A0001C007A=Kft"},
                        {{{"0C0001D0102AA=10", "0C0002D0102AA=5", "0E0001C0144CA=7", "0A0001C001A=5"}},
                         {{"0C0001E0118EA=100", "0D0001C0128AA=1", "0H0003D0239CA=3", "0A0001C004A=Kft"}}},
                        nullptr, true}},
                      1, *list0608, TRuleDialect::Form0608);
}

TEST(SummaryFeed, ServesOnlyTheListItWasMadeFor)
{
    TStringList rules;
    rules.Add(QStringLiteral("S.0C0001C0031AA=D.0C0001D0102AA"));
    TStringList other;
    other.Add(QStringLiteral("S.0C0001C0031AA=D.0C0001D0103AA"));
    const std::vector<TPerson> persons = {{{"0C0001D0102AA=10", "0C0001D0103AA=3"}}};
    TSummaryFeed feed(rules, TRuleDialect::Form0708);
    auto docs = handOver(7, false, {}, persons, &feed);
    ApplySummaryRules(*docs, other, TRuleDialect::Form0708, &feed);
    EXPECT_FALSE(feed.Served());
    EXPECT_EQ(mainValue(*docs, "0C0001C0031AA"), "3");
    // Nor once it has served: the person sheets may have changed since.
    TSummaryFeed once(rules, TRuleDialect::Form0708);
    auto again = handOver(7, false, {}, persons, &once);
    ApplySummaryRules(*again, rules, TRuleDialect::Form0708, &once);
    EXPECT_TRUE(once.Served());
    EXPECT_EQ(mainValue(*again, "0C0001C0031AA"), "10");
    ApplySummaryRules(*again, rules, TRuleDialect::Form0708, &once);
    EXPECT_FALSE(once.Served());
    EXPECT_EQ(mainValue(*again, "0C0001C0031AA"), "10");
    // Nor a return that held persons before the feed started.
    TSummaryFeed late(rules, TRuleDialect::Form0708);
    auto earlier = makeReturn(7, false, {}, {{{"0C0001D0102AA=1"}}});
    late.Start(*earlier);
    ApplySummaryRules(*earlier, rules, TRuleDialect::Form0708, &late);
    EXPECT_FALSE(late.Served());
    EXPECT_EQ(mainValue(*earlier, "0C0001C0031AA"), "1");
}
