#pragma once

// The computed fields of the 0708 person sheets over any lookup of amounts:
// the editors' sheets, a converter's working list, or what a converter's
// filler has just written (which instantiates it on its own lookup, so that
// the cells of a total are read without a call through a table each).

#include "returns/LocalTypes.h"

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <type_traits>

namespace returns::Form_A0708::totals
{

// The codes of row r, column x beside a computed field: the same sheet
// letter, page instance and row group (the field's first seven characters).
// Each is made in the same room, valid until the next one is asked for: the
// totals look up many of these per person. The head is copied when the
// first code is made: a lookup that reads the rows beside it makes none.
class TRowCodes
{
public:
    explicit TRowCodes(QStringView code) : m_head(code.left(7)) {}

    QStringView operator()(int row, QChar column)
    {
        if (row < 0 || row > 9999) {
            m_other = m_head.toString() + QStringLiteral("%1").arg(row, 4, 10, QLatin1Char('0')) + column +
                      QLatin1Char('A');
            return m_other;
        }
        if (!m_headCopied) {
            for (qsizetype i = 0; i < m_head.size(); ++i) m_text[i] = m_head[i].unicode();
            m_headCopied = true;
        }
        char16_t* p = m_text + m_head.size();
        for (int k = 3; k >= 0; --k, row /= 10) p[k] = static_cast<char16_t>(u'0' + row % 10);
        p[4] = column.unicode();
        p[5] = u'A';
        return QStringView(m_text, m_head.size() + 6);
    }

private:
    QStringView m_head;
    bool m_headCopied = false;
    char16_t m_text[13];
    QString m_other; // a row that is not four digits
};

// Short codes are compared as plain UTF-16 text of known length.
using TShortText = std::u16string_view;

// A short code of eight ASCII characters as one number, a character a byte;
// 0 for any other text, which is none of the codes looked for below.
inline constexpr quint64 shortCodeKey(TShortText s)
{
    if (s.size() != 8) return 0;
    quint64 key = 0;
    for (const char16_t c : s) {
        if (c == 0 || c >= 0x80) return 0;
        key = key << 8 | c;
    }
    return key;
}
consteval quint64 operator""_code(const char16_t* text, size_t size)
{
    return shortCodeKey(TShortText(text, size));
}

inline bool isOneOf(quint64 key, std::initializer_list<quint64> codes)
{
    for (const quint64 c : codes)
        if (key == c) return true;
    return false;
}

// The rows of column C that some totals of sheets K, L, N and O add up.
struct TRowSum
{
    quint64 code;
    int count;
    int rows[3];
};
inline constexpr TRowSum RowSums[] = {
    {u"0K0645CA"_code, 3, {646, 647, 648}}, {u"0L0662CA"_code, 3, {663, 664, 665}},
    {u"0N0722CA"_code, 2, {723, 724}},      {u"0N0726CA"_code, 3, {727, 728, 729}},
    {u"0N0732CA"_code, 2, {733, 734}},      {u"0O0742CA"_code, 2, {743, 744}},
    {u"0O0746CA"_code, 2, {747, 748}},      {u"0O0749CA"_code, 3, {750, 751, 752}},
    {u"0O0755CA"_code, 2, {756, 757}},
};

// The key of a code's short code (characters 1-2 and 8-13, see
// shortCodeKey): the page instance is no part of it. A full code's
// characters are read where they stand.
inline quint64 totalKeyOf(QStringView code)
{
    quint64 key = 0;
    if (code.size() == 13) {
        for (const qsizetype k : {0, 1, 7, 8, 9, 10, 11, 12}) {
            const char16_t c = code[k].unicode();
            if (c == 0 || c >= 0x80) return 0;
            key = key << 8 | c;
        }
        return key;
    }
    char16_t shortText[8];
    qsizetype shortSize = 0;
    for (const QStringView part : {code.left(2), code.mid(7, 6)})
        for (const QChar c : part) shortText[shortSize++] = c.unicode();
    return shortCodeKey(TShortText(shortText, static_cast<size_t>(shortSize)));
}

// computeTotalOfPlain of a code whose totalKeyOf is key, as a caller that
// writes the same code on many pages makes it once.
template <class TLookup>
qint64 computeTotalOfKey(const TLookup& value, QStringView code, quint64 key, bool& hasValue)
{
    hasValue = false;
    // Character k of the short code of a key found in a list below.
    const auto shortChar = [key](int k) { return static_cast<char16_t>(key >> (8 * (7 - k)) & 0xFF); };
    const QChar A = QLatin1Char('A'), B = QLatin1Char('B'), C = QLatin1Char('C'), D = QLatin1Char('D');
    // The row of such a short code: its four digits.
    const auto codeRow = [&shortChar] {
        int row = 0;
        for (int k = 2; k < 6; ++k) row = row * 10 + (shortChar(k) - u'0');
        return row;
    };

    TRowCodes at(code);
    const auto field = [&value](QStringView name) -> qint64 {
        if constexpr (std::is_same_v<std::invoke_result_t<const TLookup&, QStringView>, qint64>)
            return value(name);
        else
            return ValueToInt(value(name));
    };
    // The field of row and column beside head (its first seven characters),
    // whose codes codes makes; a lookup that reads such a field without its
    // code does so.
    const auto fieldBeside = [&](QStringView head, TRowCodes& codes, int row, QChar column) -> qint64 {
        if constexpr (requires { value.Beside(head, row, column); })
            return value.Beside(head, row, column);
        else
            return field(codes(row, column));
    };
    const auto cell = [&](int row, QChar column) { return fieldBeside(code, at, row, column); };
    // The fields of rows from to to of column beside head added up; any
    // becomes true when one of them is not 0. A lookup that adds such a run
    // up itself does so.
    const auto sumBeside = [&](QStringView head, TRowCodes& codes, int from, int to, QChar column,
                               bool& any) -> qint64 {
        if constexpr (requires { value.SumBeside(head, from, to, column, any); }) {
            return value.SumBeside(head, from, to, column, any);
        } else {
            qint64 sum = 0;
            for (int r = from; r <= to; ++r) {
                const qint64 v = fieldBeside(head, codes, r, column);
                sum += v;
                if (v != 0) any = true;
            }
            return sum;
        }
    };
    const auto sumRows = [&](int from, int to, QChar column) {
        bool any = false;
        return sumBeside(code, at, from, to, column, any);
    };

    if (isOneOf(key, {u"0B0382DA"_code, u"0B0383DA"_code, u"0B0386DA"_code, u"0B0388DA"_code, u"0B0410DA"_code,
                      u"0C0412DA"_code, u"0C0413DA"_code, u"0E0462DA"_code, u"0E0463DA"_code})) {
        const int row = codeRow();
        const qint64 b = cell(row, B);
        const qint64 c = cell(row, C);
        hasValue = b != 0 || c != 0;
        return b - c;
    }
    if (key == u"0B0408DA"_code) return sumRows(389, 407, B);
    if (key == u"0C0414DA"_code || key == u"0C0415DA"_code) {
        const bool all = key == u"0C0414DA"_code;
        const QStringView headB(u"0B0001C0381DA");
        TRowCodes sheetB(headB);
        qint64 sum = sumBeside(headB, sheetB, 381, all ? 388 : 384, D, hasValue);
        if (all) sum += sumBeside(headB, sheetB, 408, 411, D, hasValue);
        return sum + sumBeside(code, at, 412, 413, all ? D : A, hasValue);
    }
    if (key == u"0C0418BA"_code) return sumRows(416, 417, B);
    if (key == u"0C0424AA"_code || key == u"0C0424BA"_code) return sumRows(421, 423, QChar(shortChar(6)));
    if (isOneOf(key, {u"0C0440BA"_code, u"0C0440CA"_code, u"0C0440DA"_code, u"0C0440EA"_code}))
        return sumRows(425, 439, QChar(shortChar(6)));
    for (const TRowSum& t : RowSums)
        if (key == t.code) {
            qint64 sum = 0;
            for (int k = 0; k < t.count; ++k) sum += cell(t.rows[k], C);
            return sum;
        }
    if (key == u"0Q0812BA"_code || key == u"0Q0813BA"_code) {
        const qint64 r810 = cell(810, A);
        const qint64 r811 = cell(811, A);
        const qint64 v = key == u"0Q0812BA"_code ? r810 - r811 : r811 - r810;
        return v < 0 ? 0 : v;
    }
    const bool withReason = isOneOf(key, {u"0F0510BA"_code, u"0H0575BA"_code, u"0M0684BA"_code, u"0M0698BA"_code});
    if (withReason || isOneOf(key, {u"0F0511BA"_code, u"0F0512BA"_code, u"0H0576BA"_code, u"0H0577BA"_code,
                                    u"0M0685BA"_code, u"0M0699BA"_code, u"0N0729BA"_code, u"0O0752BA"_code})) {
        const int row = codeRow();
        bool used = cell(row, C) != 0;
        if (!used && withReason) used = cell(row, A) != 0;
        return used ? field(u"0A0001C613A") : 0;
    }
    return 0;
}

// computeTotal of a code already trimmed and in capitals (a converter's
// code of digits and capitals is so as it is made).
template <class TLookup>
qint64 computeTotalOfPlain(const TLookup& value, QStringView code, bool& hasValue)
{
    return computeTotalOfKey(value, code, totalKeyOf(code), hasValue);
}

// ComputeTotalField over value, which answers the value of a code as a
// string or a view of one (valid until the next call).
template <class TLookup>
qint64 computeTotal(const TLookup& value, QStringView codeIn, bool& hasValue)
{
    // The code upper-cased, in place. A code of digits and capitals is taken
    // as it stands.
    const bool asItStands = std::all_of(codeIn.begin(), codeIn.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z');
    });
    if (asItStands) return computeTotalOfPlain(value, codeIn, hasValue);
    const QStringView trimmed = codeIn.trimmed();
    QVarLengthArray<char16_t, 32> upper(trimmed.size());
    for (qsizetype i = 0; i < upper.size(); ++i) {
        const char16_t c = trimmed[i].unicode();
        upper[i] = c >= 'a' && c <= 'z' ? c - 32 : c;
    }
    return computeTotalOfPlain(value, QStringView(upper.data(), upper.size()), hasValue);
}

} // namespace returns::Form_A0708::totals
