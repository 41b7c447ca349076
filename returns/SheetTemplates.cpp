/*
 * Finds the tab-separated templates that lay out a return's sheets and takes their lines apart. A
 * return kind selects a numbered store, the store gives a registry module name, and the module's
 * containers hold the template lines. ParseTemplateLine splits such a line into row, marker, label
 * and cells, and FindCodeInTemplates puts these steps together to locate a field code. The name,
 * prefix and page helpers are plain switches on the kind, answering empty or null for kinds they
 * don't list.
 */
#include "returns/SheetTemplates.h"

#include "library/ListContainer.h"

#include <map>

namespace returns
{

// Kinds without a store of their own, unknown ones included, fall to store 1, so this never fails.
int TemplateStoreOfKind(int kind)
{
    if (kind == 6) return 2;
    if (kind == 7) return 3;
    return 1;
}

// An unknown store gives an empty name, which storeIndex and TemplateNames take to mean no
// containers.
QString TemplateStoreName(int store)
{
    switch (store) {
    case 1: return QStringLiteral("ListContainers");
    case 2: return QStringLiteral("ListContainers2");
    case 3: return QStringLiteral("ListContainers3");
    default: return QString();
    }
}

namespace
{

// Upper-cased names of each store's containers, read once.
const std::map<QString, bool>& storeIndex(int store)
{
    // Kept for the life of the process: a container registered after a store's first lookup is not
    // found through StoreTemplate, though TemplateNames, which asks the registry each time, may
    // list it.
    static std::map<int, std::map<QString, bool>> cache;
    auto it = cache.find(store);
    if (it == cache.end()) {
        std::map<QString, bool> names;
        const QString module = TemplateStoreName(store);
        if (!module.isEmpty())
            for (const QString& n : library::TListContainerRegistry::Instance().Names(module))
                names.emplace(n.toUpper(), true);
        it = cache.emplace(store, std::move(names)).first;
    }
    // Later insertions into a std::map leave its elements in place, so the reference stays valid
    // as other stores are added.
    return it->second;
}

} // namespace

QStringList TemplateNames(int store)
{
    const QString module = TemplateStoreName(store);
    if (module.isEmpty()) return {};
    return library::TListContainerRegistry::Instance().Names(module);
}

const platform::TStringList* StoreTemplate(int store, const QString& name)
{
    const auto& names = storeIndex(store);
    // FindListContainer is not told the store; this check is what keeps a container of another
    // store from being returned.
    if (!names.count(name.trimmed().toUpper())) return nullptr;
    library::TListContainer* c = library::FindListContainer(name);
    return c ? c->Lines() : nullptr;
}

const platform::TStringList* SheetTemplate(int kind, const QString& name)
{
    return StoreTemplate(TemplateStoreOfKind(kind), name);
}

// Kind 5 gives "LC_06082A_" for the main sheet and "LC_06082_" otherwise. The closing underscore
// matters: kinds 1, 2 and 5 share a store, and "LC_0608" alone would also match the names of the
// other two.
QString TemplatePrefix(int kind, bool mainSheet)
{
    QString form;
    switch (kind) {
    case 1: form = QStringLiteral("0608"); break;
    case 2: form = QStringLiteral("06081"); break;
    case 5: form = QStringLiteral("06082"); break;
    case 6: form = QStringLiteral("06084"); break;
    case 7: form = QStringLiteral("0708"); break;
    default: return QString();
    }
    return QStringLiteral("LC_") + form + (mainSheet ? QStringLiteral("A_") : QStringLiteral("_"));
}

const platform::TStringList* SummaryRuleList(int kind)
{
    switch (kind) {
    case 1: return SheetTemplate(kind, QStringLiteral("LC_0608Sum"));
    case 5: return SheetTemplate(kind, QStringLiteral("LC_06082Sum"));
    case 6: return SheetTemplate(kind, QStringLiteral("LC_06084Sum"));
    case 7: return SheetTemplate(kind, QStringLiteral("LC_0708Sum"));
    default: return nullptr;
    }
}

namespace
{

// Both ends are included: 0 to 11 gives twelve entries, "00" to "11".
QStringList twoDigitRun(int from, int to)
{
    QStringList r;
    for (int i = from; i <= to; ++i) r << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return r;
}

QStringList split(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

} // namespace

// The correction flag changes only main sheets, and for kind 2 neither flag has an effect. The
// order of the entries is the order of the pages.
QStringList PageSequence(int kind, bool mainSheet, bool correction)
{
    switch (kind) {
    case 1:
        if (mainSheet && correction) return split("00 12");
        return twoDigitRun(0, 11);
    case 2:
        return twoDigitRun(0, 11);
    case 5:
    case 6:
        if (!mainSheet) return split("00 01 02 03 04 05 06_1 06_2 07_1 07_2 08 09 10 11");
        if (kind == 5) return correction ? split("00 12 13") : split("00 01_1 01_2 02_1 02_2");
        return correction ? split("00 01 02_1 02_2 02_3 12") : split("00 01 02_1 02_2 02_3");
    case 7:
        if (!mainSheet)
            return split("00 01 02 03 04 05 06 07 08_1 08_2 09_1 09_2 09_3 10_1 10_2 11 12_1 12_2 13 14");
        return correction ? split("00 03_1 03_2 03_3 03_4 03_5") : split("00 01_1 01_2 02_1 02_2 02_3 02_4");
    default:
        return {};
    }
}

TTemplateMarker MarkerOf(const QString& field)
{
    // Only the first three characters count, so text after a marker doesn't change the result, but
    // a leading space makes it Other.
    const QStringView m = QStringView(field).left(3);
    if (m.isEmpty()) return TTemplateMarker::None;
    if (m == u"<*>") return TTemplateMarker::Heading;
    if (m == u"<%>") return TTemplateMarker::Block;
    if (m == u"<@>") return TTemplateMarker::SubRow;
    if (m == u"<x>") return TTemplateMarker::TwoColHeading;
    if (m == u"<+>") return TTemplateMarker::TwoColRow;
    if (m == u"<!>") return TTemplateMarker::JoinedRow;
    if (m == u"<#>") return TTemplateMarker::ManyColRow;
    if (m == u"<$>") return TTemplateMarker::MonthHeading;
    if (m == u"<§>") return TTemplateMarker::MonthNumbers;
    // Tested by its first character alone; "<*>" begins with "<" and can't be caught here.
    if (m.startsWith(u'*')) return TTemplateMarker::Repeat;
    return TTemplateMarker::Other;
}

bool IsHeadingMarker(TTemplateMarker marker)
{
    switch (marker) {
    case TTemplateMarker::Heading:
    case TTemplateMarker::Block:
    case TTemplateMarker::TwoColHeading:
    case TTemplateMarker::MonthHeading:
    case TTemplateMarker::MonthNumbers:
        return true;
    default:
        return false;
    }
}

// "12ab", "<@>", "Total", "X", "Y" joined by tabs give row number "12", suffixes "ab", marker
// SubRow, label "Total" and cells X and Y. A line without a tab leaves everything but HasTab at
// its default.
TTemplateLine ParseTemplateLine(const QString& line)
{
    TTemplateLine r;
    const QStringList f = line.split(QLatin1Char('\t'));
    r.HasTab = f.size() > 1;
    if (!r.HasTab) return r;
    r.RowField = f.at(0);
    qsizetype digits = 0;
    while (digits < r.RowField.size() && r.RowField.at(digits).isDigit()) ++digits;
    r.RowNumber = r.RowField.left(digits);
    r.Suffixes = r.RowField.mid(digits).trimmed();
    r.MarkerText = f.at(1);
    r.Marker = MarkerOf(r.MarkerText);
    // value() answers an empty string when the line ends after the marker, where at() would be out
    // of range.
    r.Label = f.value(2);
    if (f.size() > 3) r.Cells = f.mid(3);
    return r;
}

namespace
{

bool isAsciiUpper(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }
// ASCII digits only, unlike QChar::isDigit. The caller must make sure that from + n lies within
// the string.
bool isDigitAt(const QString& s, qsizetype from, qsizetype n)
{
    for (qsizetype i = from; i < from + n; ++i)
        if (s.at(i) < QLatin1Char('0') || s.at(i) > QLatin1Char('9')) return false;
    return true;
}

} // namespace

// Accepts "0A0001B001A" (11 characters) and "0A0001B0001CA" (13), where the last but one may also
// be a digit. Lower case and surrounding spaces are refused.
bool IsFieldCodeShape(const QString& text)
{
    const qsizetype n = text.size();
    // Comes first because the fixed positions read below rely on the length.
    if (n != 11 && n != 13) return false;
    if (text.at(0) != QLatin1Char('0') || !isAsciiUpper(text.at(1)) || !isDigitAt(text, 2, 4) ||
        !isAsciiUpper(text.at(6)) || text.at(n - 1) != QLatin1Char('A'))
        return false;
    if (n == 11) return isDigitAt(text, 7, 3);
    return isDigitAt(text, 7, 4) && (isAsciiUpper(text.at(11)) || isDigitAt(text, 11, 1));
}

// Every match is reported, repeated ones too, in the order of names, lines and cells. An empty
// prefix lets all the store's templates through.
std::vector<TTemplateHit> FindCodeInTemplates(int kind, const QString& prefix, const QString& code)
{
    std::vector<TTemplateHit> hits;
    const QString wanted = code.trimmed();
    if (wanted.isEmpty()) return hits;
    const int store = TemplateStoreOfKind(kind);
    for (const QString& name : TemplateNames(store)) {
        if (!name.startsWith(prefix, Qt::CaseInsensitive)) continue;
        const platform::TStringList* lines = StoreTemplate(store, name);
        if (!lines) continue;
        for (int i = 0; i < lines->Count(); ++i) {
            const TTemplateLine line = ParseTemplateLine(lines->Strings(i));
            if (IsHeadingMarker(line.Marker)) continue;
            for (int c = 0; c < line.Cells.size(); ++c)
                if (line.Cells.at(c).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
                    hits.push_back({name, i, c + 1});
        }
    }
    return hits;
}

} // namespace returns
