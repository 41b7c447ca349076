#include "library/StringUtils.h"

#include "platform/StringList.h"

namespace library
{

int LastPos(const QString& SubStr, const QString& S, int MaxLen)
{
    if (SubStr.isEmpty()) return 0;
    const qsizetype limit = (MaxLen <= 0 || MaxLen > S.size()) ? S.size() : MaxLen;
    const qsizetype lastStart = limit - SubStr.size();
    if (lastStart < 0) return 0;
    // lastIndexOf counts a negative start from the end, hence the guard above.
    return static_cast<int>(S.lastIndexOf(SubStr, lastStart) + 1);
}

int NthPos(const QString& SubStr, const QString& S, int N)
{
    if (SubStr.isEmpty() || N < 0) return 0;
    qsizetype hit = -1;
    for (int i = 0; i <= N; ++i) {
        hit = S.indexOf(SubStr, hit + 1);
        if (hit < 0) return 0;
    }
    return static_cast<int>(hit + 1);
}

int CountOccurrences(const QString& SubStr, const QString& S)
{
    if (SubStr.isEmpty()) return 0;
    int count = 0;
    for (qsizetype hit = S.indexOf(SubStr); hit >= 0; hit = S.indexOf(SubStr, hit + 1))
        ++count;
    return count;
}

void SplitString(const QString& Text, platform::TStringList* List, QChar Separator, bool TrimItems,
                 QChar Quote, bool UpperCase)
{
    if (!List) return;
    List->Clear();

    // The text is walked with a trailing Separator so that the last item ends
    // like every other. Instead of deleting one quote of a doubled pair from
    // the text, the item is collected in a buffer that takes only one of them.
    const QString work = Text + Separator;
    const qsizetype n = work.size();
    QString item;
    bool inQuotes = false;
    auto addItem = [&] {
        QString s = TrimItems ? trimBlanks(item) : item;
        // Upper-cased before it goes in, so that a sorted list orders the
        // final texts.
        List->Add(UpperCase ? s.toUpper() : s);
        item.clear();
    };

    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = work.at(i);
        if (c != Quote) {
            if (c == Separator && !inQuotes)
                addItem();
            else
                item.append(c);
            continue;
        }
        if (!inQuotes) {
            inQuotes = true;
            item.append(c);
            continue;
        }
        const bool hasNext = i + 1 < n;
        if (hasNext && work.at(i + 1) == Separator) {
            inQuotes = false;
            item.append(c);
            addItem();
            ++i;
        } else if (hasNext && work.at(i + 1) == Quote) {
            item.append(c);
            ++i;
        } else {
            item.append(c);
        }
    }
}

QString trimBlanks(const QString& s)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && s.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32)
        --end;
    return (begin == 0 && end == s.size()) ? s : s.mid(begin, end - begin);
}

QString upperSameLength(const QString& s)
{
    QString result = s;
    for (QChar& c : result)
        c = c.toUpper();
    return result;
}

} // namespace library
