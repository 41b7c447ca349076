/*
 * Applies edit masks to text. The TEditMask constructor turns the mask string into one entry per
 * display position; FormatValue then makes display text from stored values, ValueOf goes back, and
 * the check methods answer for single positions. TMaskEditState adds the text and cursor of one
 * edit and asks its mask about each change. With a non-empty mask its text keeps exactly the
 * mask's length, since edits overwrite positions instead of inserting or removing; with an empty
 * mask it acts as a plain line of text.
 */
#include "platform/EditMask.h"

#include "platform/FormatSettings.h"

#include <algorithm>

namespace platform
{

namespace
{

// QChar::isDigit would also accept the digits of other scripts, so the range is tested directly.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

TEditMask::TEditMask(const QString& mask, QChar dateSeparator, QChar timeSeparator) : m_mask(mask)
{
    // The two fields are recognised only at the very end, as the old masked
    // edit did: "...;S;B" with a save flag of at most one character, or "...;S".
    QString part = mask;
    const qsizetype n = mask.size();
    auto separatorAt = [&](qsizetype i) { return i >= 0 && mask[i] == QLatin1Char(';'); };
    // "99;0;_" has separators at 2 and 4, so the mask is "99", literals are not saved and the
    // blank is "_". In "99;;_" the flag is missing, the two separators touch, and literals are
    // saved.
    if (n >= 4 && separatorAt(n - 2) && (separatorAt(n - 3) || separatorAt(n - 4))) {
        m_blank = mask[n - 1];
        const qsizetype first = separatorAt(n - 3) ? n - 3 : n - 4;
        m_saveLiterals = !(first + 1 < n - 2 && mask[first + 1] == QLatin1Char('0'));
        part = mask.left(first);
    } else if (n >= 2 && separatorAt(n - 2)) {
        m_saveLiterals = mask[n - 1] != QLatin1Char('0');
        part = mask.left(n - 2);
    }

    Case letterCase = Case::AsTyped;
    // letterCase is captured by reference, so each position records the case in force when it is
    // added, and a later ">" or "<" leaves earlier positions alone.
    auto add = [&](Kind kind, bool required, QChar literal = QChar()) {
        m_positions.push_back({kind, required, letterCase, literal});
    };
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        const QChar next = i + 1 < part.size() ? part[i + 1] : QChar();
        switch (c.unicode()) {
        case u'\\':
            // The escaped character is consumed here and never read as a mask character; a lone
            // backslash at the end adds no position.
            if (i + 1 < part.size()) add(Kind::Literal, false, part[++i]);
            break;
        case u'!':
            m_reverse = true;
            break;
        case u'>':
            // The pair is consumed as a whole; otherwise its second character would switch the
            // case again on the next round.
            if (next == QLatin1Char('<')) {
                letterCase = Case::AsTyped;
                ++i;
            } else {
                letterCase = Case::Upper;
            }
            break;
        case u'<':
            if (next == QLatin1Char('>')) {
                letterCase = Case::AsTyped;
                ++i;
            } else {
                letterCase = Case::Lower;
            }
            break;
        case u'0':
            add(Kind::Digit, true);
            break;
        case u'9':
            add(Kind::Digit, false);
            break;
        case u'L':
            add(Kind::Letter, true);
            break;
        case u'l':
            add(Kind::Letter, false);
            break;
        case u'A':
            add(Kind::AlphaNum, true);
            break;
        case u'a':
            add(Kind::AlphaNum, false);
            break;
        case u'C':
            add(Kind::Any, true);
            break;
        case u'c':
            add(Kind::Any, false);
            break;
        case u'#':
            add(Kind::DigitOrSign, false);
            break;
        case u'_':
            add(Kind::Literal, false, QLatin1Char(' '));
            break;
        case u'/':
            add(Kind::Literal, false, dateSeparator);
            break;
        case u':':
            add(Kind::Literal, false, timeSeparator);
            break;
        default:
            add(Kind::Literal, false, c);
            break;
        }
    }
}

TEditMask::TEditMask(const QString& mask, const TFormatSettings& settings)
    : TEditMask(mask, settings.DateSeparator, settings.TimeSeparator)
{
}

bool TEditMask::IsLiteral(int pos) const
{
    return pos >= 0 && pos < Length() && m_positions[pos].kind == Kind::Literal;
}

bool TEditMask::IsRequired(int pos) const
{
    return pos >= 0 && pos < Length() && m_positions[pos].required;
}

QChar TEditMask::LiteralAt(int pos) const
{
    return IsLiteral(pos) ? m_positions[pos].literal : QChar();
}

// Letters of any script pass, but digits must be ASCII. Kind::Any takes a space too, as a space is
// printable.
bool TEditMask::IsValidMaskChar(int pos, QChar ch) const
{
    if (pos < 0 || pos >= Length()) return false;
    switch (m_positions[pos].kind) {
    case Kind::Literal:
        return false;
    case Kind::Digit:
        return isAsciiDigit(ch);
    case Kind::Letter:
        return ch.isLetter();
    case Kind::AlphaNum:
        return ch.isLetter() || isAsciiDigit(ch);
    case Kind::Any:
        return ch.isPrint();
    case Kind::DigitOrSign:
        return isAsciiDigit(ch) || ch == QLatin1Char('+') || ch == QLatin1Char('-');
    }
    return false;
}

QChar TEditMask::ApplyCase(int pos, QChar ch) const
{
    if (pos < 0 || pos >= Length()) return ch;
    switch (m_positions[pos].letterCase) {
    case Case::Upper:
        return ch.toUpper();
    case Case::Lower:
        return ch.toLower();
    case Case::AsTyped:
        break;
    }
    return ch;
}

QString TEditMask::FormatValue(const QString& value) const
{
    if (IsEmpty()) return value;
    const int n = Length();
    QString result(n, m_blank);
    auto put = [&](int pos, QChar ch) {
        // A space in the value is shown as an empty position, the reverse of ValueOf, which writes
        // empty positions as spaces.
        result[pos] = ch == QLatin1Char(' ') ? m_blank : ApplyCase(pos, ch);
    };
    if (!m_reverse) {
        qsizetype j = 0;
        for (int pos = 0; pos < n; ++pos) {
            const Position& p = m_positions[pos];
            if (p.kind == Kind::Literal) {
                // A value character is passed over only if it equals the literal, so with the mask
                // "99\-99" both "12-34" and "1234" give "12-34". When literals are not saved
                // nothing is passed over, and a "-" in the value takes up an input position.
                if (m_saveLiterals && j < value.size() && value[j] == p.literal) ++j;
                result[pos] = p.literal;
            } else if (j < value.size()) {
                put(pos, value[j++]);
            }
        }
    } else {
        // Filling from the right leaves the blanks at the start: "!999" shows "12" as "_12". Of a
        // value that is too long, the first characters are lost: "1234" gives "234".
        qsizetype j = value.size() - 1;
        for (int pos = n - 1; pos >= 0; --pos) {
            const Position& p = m_positions[pos];
            if (p.kind == Kind::Literal) {
                if (m_saveLiterals && j >= 0 && value[j] == p.literal) --j;
                result[pos] = p.literal;
            } else if (j >= 0) {
                put(pos, value[j--]);
            }
        }
    }
    return result;
}

QString TEditMask::ValueOf(const QString& displayText) const
{
    if (IsEmpty()) return displayText;
    const int n = Length();
    auto inputAt = [&](int pos) {
        const QChar ch = pos < displayText.size() ? displayText[pos] : m_blank;
        return ch == m_blank ? QLatin1Char(' ') : ch;
    };
    QString result;
    // The value keeps the full mask length here, with spaces for empty positions: "12-__" is
    // stored as "12-  ".
    if (m_saveLiterals) {
        for (int pos = 0; pos < n; ++pos)
            result += IsLiteral(pos) ? m_positions[pos].literal : inputAt(pos);
        return result;
    }
    // Runs parallel to result, one flag per input position, because a typed space and an empty
    // position look the same in result once blanks have become spaces. "12345678-_-__" collects
    // eight digits and three empty flags, and trimming leaves "12345678"; a gap in the middle
    // stays as a space.
    std::vector<bool> empty;
    for (int pos = 0; pos < n; ++pos) {
        if (IsLiteral(pos)) continue;
        empty.push_back(pos >= displayText.size() || displayText[pos] == m_blank);
        result += inputAt(pos);
    }
    // Only positions left empty are dropped, never blanks that were typed.
    qsizetype begin = 0;
    qsizetype end = result.size();
    if (m_reverse)
        while (begin < end && empty[begin])
            ++begin;
    else
        while (end > begin && empty[end - 1])
            --end;
    return result.mid(begin, end - begin);
}

QString TEditMask::EmptyText() const
{
    return FormatValue(QString());
}

bool TEditMask::IsComplete(const QString& displayText) const
{
    if (IsEmpty()) return true;
    if (displayText.size() != Length()) return false;
    for (int pos = 0; pos < Length(); ++pos) {
        const QChar ch = displayText[pos];
        if (IsLiteral(pos)) {
            if (ch != m_positions[pos].literal) return false;
            continue;
        }
        // A space counts as empty even when the blank is another character, so a typed space does
        // not satisfy a required position.
        const bool isEmpty = ch == m_blank || ch == QLatin1Char(' ');
        if (isEmpty ? IsRequired(pos) : !IsValidMaskChar(pos, ch)) return false;
    }
    return true;
}

// The mask is built with the default separators, "." for dates and ":" for times, not with any
// format settings.
QString FormatMaskText(const QString& editMask, const QString& value)
{
    return TEditMask(editMask).FormatValue(value);
}

QString MaskTextToValue(const QString& editMask, const QString& text)
{
    return TEditMask(editMask).ValueOf(text);
}

TMaskEditState::TMaskEditState(const TEditMask& mask) : m_mask(mask)
{
    Clear();
}

// Returns pos itself if it is an input position, else the next one after it, or Length() when none
// is left. Callers must test for Length() before indexing the text.
int TMaskEditState::nextInput(int pos) const
{
    const int n = m_mask.Length();
    pos = std::max(pos, 0);
    while (pos < n && m_mask.IsLiteral(pos))
        ++pos;
    return std::min(pos, n);
}

// Looks strictly before pos and returns -1 when there is no input position there.
int TMaskEditState::previousInput(int pos) const
{
    pos = std::min(pos, m_mask.Length()) - 1;
    while (pos >= 0 && m_mask.IsLiteral(pos))
        --pos;
    return pos;
}

void TMaskEditState::SetValue(const QString& value)
{
    m_text = m_mask.FormatValue(value);
    // Leading literals are skipped, so the cursor starts where the first character can be typed.
    m_cursor = m_mask.IsEmpty() ? 0 : nextInput(0);
}

// The cursor may come to rest on a literal; typing and deleting look for the nearest input
// position themselves.
void TMaskEditState::SetCursorPosition(int pos)
{
    m_cursor = std::clamp(pos, 0, static_cast<int>(m_text.size()));
}

void TMaskEditState::CursorLeft()
{
    if (m_mask.IsEmpty()) {
        SetCursorPosition(m_cursor - 1);
        return;
    }
    const int p = previousInput(m_cursor);
    if (p >= 0) m_cursor = p;
}

void TMaskEditState::CursorRight()
{
    if (m_mask.IsEmpty()) {
        SetCursorPosition(m_cursor + 1);
        return;
    }
    const int p = nextInput(m_cursor);
    // With "99\-99" and the cursor at 1, the next stop is 3, past the literal. After the last
    // input position the cursor rests at Length().
    if (p < m_mask.Length()) m_cursor = nextInput(p + 1);
}

bool TMaskEditState::TypeChar(QChar ch)
{
    if (m_mask.IsEmpty()) {
        m_text.insert(m_cursor, ch);
        ++m_cursor;
        return true;
    }
    // A character that the position accepts is stored even if it equals a literal further on, so
    // "-" at a "#" position is a sign and not a jump.
    const int p = nextInput(m_cursor);
    if (p < m_mask.Length() && m_mask.IsValidMaskChar(p, ch)) {
        m_text[p] = m_mask.ApplyCase(p, ch);
        m_cursor = nextInput(p + 1);
        return true;
    }
    // Typing the separator jumps to the next part, leaving the rest of this
    // part empty.
    for (int q = m_cursor; q < m_mask.Length(); ++q) {
        if (!m_mask.IsLiteral(q)) continue;
        // Only the first literal at or after the cursor counts. In the tax number mask "-" typed
        // at 3 finds the literal at 8 and moves the cursor to 9; the positions passed over keep
        // what they hold.
        if (m_mask.LiteralAt(q) != ch) return false;
        m_cursor = nextInput(q + 1);
        return true;
    }
    return false;
}

// Refused characters are skipped without stopping: "12a3" on a mask of four digits takes 3.
// Separators that only move the cursor count as taken.
int TMaskEditState::TypeText(const QString& text)
{
    int taken = 0;
    for (QChar ch : text)
        if (TypeChar(ch)) ++taken;
    return taken;
}

bool TMaskEditState::Backspace()
{
    if (m_mask.IsEmpty()) {
        if (m_cursor == 0) return false;
        m_text.remove(--m_cursor, 1);
        return true;
    }
    // Literals between the cursor and the previous input position are stepped over, so one
    // Backspace right after a "-" empties the character before it.
    const int p = previousInput(m_cursor);
    if (p < 0) return false;
    m_text[p] = m_mask.Blank();
    m_cursor = p;
    return true;
}

bool TMaskEditState::Delete()
{
    if (m_mask.IsEmpty()) {
        if (m_cursor >= m_text.size()) return false;
        m_text.remove(m_cursor, 1);
        return true;
    }
    // The cursor does not move, so repeating Delete empties the same position again.
    const int p = nextInput(m_cursor);
    if (p >= m_mask.Length()) return false;
    m_text[p] = m_mask.Blank();
    return true;
}

void TMaskEditState::DeleteRange(int start, int length)
{
    start = std::clamp(start, 0, static_cast<int>(m_text.size()));
    // A negative length counts as zero. Since start is already within the text, the clamp's lower
    // bound can't exceed its upper one.
    const int end = std::clamp(start + std::max(length, 0), start, static_cast<int>(m_text.size()));
    if (m_mask.IsEmpty())
        m_text.remove(start, end - start);
    else
        for (int pos = start; pos < end; ++pos)
            if (!m_mask.IsLiteral(pos)) m_text[pos] = m_mask.Blank();
    m_cursor = start;
}

// Also run by the constructor, which gives m_text its full mask length before any edit indexes
// into it.
void TMaskEditState::Clear()
{
    m_text = m_mask.EmptyText();
    m_cursor = m_mask.IsEmpty() ? 0 : nextInput(0);
}

} // namespace platform
