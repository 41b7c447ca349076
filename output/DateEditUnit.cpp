/*
 * Lets a user edit a date as three digit segments (year, month, day) inside a one-line text field.
 * TDateEditState holds the date, text, selection and rules without any widget, while
 * TCustomTalvexDateEdit feeds it Qt events and shows the result. Each key, focus or left-click
 * handler first copies the line edit's text and selection into the state through takeSelection,
 * then calls a state method, whose changes come back through TextChanged. Text becomes a date
 * through ParseDate and ReadDate, and SetDate formats it back through UpdateText. Separator and
 * time formats sit in one settings object shared by all edits. A helper menu can fill one or two
 * linked edits with a day, month, quarter or year.
 */
#include "output/DateEditUnit.h"

#include "platform/Exceptions.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QSignalBlocker>

#include <cmath>

namespace output
{

namespace
{

// Stands for the edit's own m_format wherever a format name is expected; formatFor makes the swap.
const QString kDefaultFormatName = QStringLiteral("default");

// Sample for the round trip in SetFormat. Its day, 27, cannot pass for a month, so a format with
// the fields in another order does not read back as the same date.
platform::TDateTime testDate()
{
    return platform::EncodeDate(2014, 11, 27);
}

// A whole number of at most nine digits; false for anything else.
bool readNumber(const QString& Text, int& Value)
{
    // Nine digits at most keep toInt inside the range of int.
    if (Text.isEmpty() || Text.size() > 9) return false;
    for (QChar c : Text)
        if (c < u'0' || c > u'9') return false;
    Value = Text.toInt();
    return true;
}

// The pieces of a text that end in the separator, trimmed; what follows the
// last separator is left out.
QStringList terminatedParts(const QString& Text, QChar Separator)
{
    // split returns at least one piece, so removeLast has something to remove. "2014. 11. 27."
    // gives 2014, 11, 27 and an empty tail, which is dropped; without the final separator the day
    // would be the piece lost.
    QStringList parts = Text.split(Separator);
    parts.removeLast();
    for (QString& p : parts)
        p = p.trimmed();
    return parts;
}

// Hides the text caret of a date edit while one of its segments is selected.
class TDateEditStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // A width of 0 makes the caret invisible. Other widgets, and a null widget, fail the cast
        // and get the normal width.
        if (metric == PM_TextCursorWidth)
            if (auto* edit = qobject_cast<const TCustomTalvexDateEdit*>(widget); edit && !edit->CaretShown())
                return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The order matters: DateHelperClick takes the index plus 1 as the month number.
const QStringList& monthCaptions()
{
    static const QStringList names = {
        QStringLiteral("Január"),     QStringLiteral("Február"),  QStringLiteral("Március"),
        QStringLiteral("Április"),    QStringLiteral("Május"),    QStringLiteral("Június"),
        QStringLiteral("Július"),     QStringLiteral("Augusztus"), QStringLiteral("Szeptember"),
        QStringLiteral("Október"),    QStringLiteral("November"), QStringLiteral("December")};
    return names;
}

// The order matters here too: index q covers the months q * 3 + 1 to q * 3 + 3.
const QStringList& quarterCaptions()
{
    static const QStringList names = {QStringLiteral("I. negyedév"), QStringLiteral("II. negyedév"),
                                      QStringLiteral("III. negyedév"), QStringLiteral("IV. negyedév")};
    return names;
}

// These captions also identify the menu items: DateHelperClick compares the clicked text with
// them, so they must differ from each other and from the month and quarter names.
const QString kToday = QStringLiteral("Mai nap");
const QString kWholeYear = QStringLiteral("Teljes év");
const QString kClear = QStringLiteral("Dátum törlése");
const QString kCopy = QStringLiteral("Vágólapra helyezés");
const QString kPaste = QStringLiteral("Vágólapról beillesztés");

} // namespace

// Returns a changeable reference to a single object. SetFormat and SetDateSeparator write to it,
// so a separator set through one edit is also used when the others parse and format.
platform::TFormatSettings& DateEditFormatSettings()
{
    static platform::TFormatSettings settings = [] {
        platform::TFormatSettings s = platform::HungarianFormatSettings();
        s.DateSeparator = QLatin1Char('.');
        s.TimeSeparator = QLatin1Char(':');
        s.ShortDateFormat = QStringLiteral("yyyy. mm. dd.");
        s.LongTimeFormat = QStringLiteral("hh:nn:ss");
        return s;
    }();
    return settings;
}

// --- TDateEditState ----------------------------------------------------

TDateEditState::TDateEditState()
{
    const platform::TDateTime today = platform::Date();
    m_date = today;
    m_remembered = today;
    DefaultDate = today;
    m_minDate = m_warnMinDate = platform::EncodeDate(1980, 1, 1);
    m_maxDate = m_warnMaxDate = platform::EncodeDate(2099, 12, 31);
    m_dateHelperYear = platform::YearOf(today);
    // Needs only m_format, but must run before a segment can be selected, since SelectSegment
    // ignores segments whose start is 0.
    UpdateSegments();
    LockChange();
    // Assigned directly instead of through putText, because a TextChanged override in a derived
    // class cannot be reached from a base constructor. The widget's constructor calls TextChanged
    // itself.
    m_text = FormatDate(kDefaultFormatName, m_date);
    m_lastText = m_text;
    m_caretShown = false;
    UnlockChange();
}

// Locks are counted, so they nest: SetAsDate holds one while UpdateText takes and releases another
// inside it.
void TDateEditState::LockChange()
{
    ++m_changeLock;
}

void TDateEditState::UnlockChange()
{
    if (m_changeLock > 0) --m_changeLock;
}

void TDateEditState::Change()
{
    if (ChangeNotification() && OnChange) OnChange();
}

void TDateEditState::putText(const QString& Text)
{
    m_text = Text;
    // A shorter text could leave the selection beyond its end. The start is cut first because the
    // permitted length depends on it.
    m_selStart = std::min<int>(m_selStart, int(m_text.size()));
    m_selLength = std::min<int>(m_selLength, int(m_text.size()) - m_selStart);
    TextChanged();
}

void TDateEditState::SetCursor(int Position)
{
    m_selStart = std::clamp<int>(Position, 0, int(m_text.size()));
    m_selLength = 0;
    TextChanged();
}

void TDateEditState::SetSelection(int Start, int Length)
{
    m_selStart = std::clamp<int>(Start, 0, int(m_text.size()));
    m_selLength = std::clamp<int>(Length, 0, int(m_text.size()) - m_selStart);
    TextChanged();
}

// Takes over what the line edit shows. It does not call TextChanged, as the editor already has
// this content. A text that differs from the known one was edited outside KeyInput, so the current
// segment no longer holds.
void TDateEditState::AdoptEditorText(const QString& Text, int SelStart, int SelLength)
{
    if (Text != m_text) m_segment = 0;
    m_text = Text;
    m_selStart = std::clamp<int>(SelStart, 0, int(m_text.size()));
    m_selLength = std::clamp<int>(SelLength, 0, int(m_text.size()) - m_selStart);
}

QString TDateEditState::formatFor(const QString& FormatName) const
{
    return FormatName == kDefaultFormatName ? m_format : FormatName;
}

platform::TFormatSettings TDateEditState::settingsFor(const QString& Format) const
{
    platform::TFormatSettings s = DateEditFormatSettings();
    s.ShortDateFormat = Format;
    return s;
}

// An empty result means the formatting failed; SetFormat and KeyInput test for it.
QString TDateEditState::FormatDate(const QString& FormatName, platform::TDateTime Value) const
{
    try {
        return platform::FormatDateTime(formatFor(FormatName), Value, DateEditFormatSettings());
    } catch (const platform::Exception&) {
        return QString();
    }
}

// Sets the date alone, with no bounds check, no new text and no notification. KeyInput uses it
// after it has placed the corrected text itself.
void TDateEditState::storeDate(platform::TDateTime Value)
{
    m_date = std::trunc(Value);
}

void TDateEditState::SetDate(platform::TDateTime Value)
{
    Value = std::trunc(Value);
    // A date outside the hard bounds is ignored and the old one stays; it is not moved to the
    // bound. 0 means no date and passes, and a bound of 0 means no bound.
    if (Value != 0 && ((m_minDate != 0 && Value < m_minDate) || (m_maxDate != 0 && Value > m_maxDate))) return;
    // The warning bounds only report: the date is still set after the callback.
    if (WarnDate && Value > 0 &&
        ((m_warnMinDate != 0 && Value < m_warnMinDate) || (m_warnMaxDate != 0 && Value > m_warnMaxDate)) &&
        OnDateBoundsWarning)
        OnDateBoundsWarning();
    const platform::TDateTime old = m_date;
    m_date = Value;
    m_checked = true;
    // m_remembered supplies the fields CorrectText cannot read from the text, so it follows each
    // date set here.
    m_remembered = Value;
    UpdateText();
    if (!(OperationalModes & tdeomDontUpdateDateHelperYear)) SetDateHelperYear(platform::YearOf(Value));
    if (Value != old) Change();
}

// Sets the date and the checked state together, with 0 or less meaning an empty edit. The lock
// holds back the notifications of SetDate and SetChecked, so that the one Change at the end stands
// for both.
void TDateEditState::SetAsDate(platform::TDateTime Value)
{
    Value = std::trunc(Value);
    if (Value == m_date && (Value > 0) == m_checked) return;
    LockChange();
    SetDate(Value);
    // Must follow SetDate, which marks the edit as checked even for 0.
    SetChecked(Value > 0);
    UnlockChange();
    Change();
}

void TDateEditState::SetChecked(bool Value)
{
    if (Value == m_checked) return;
    m_checked = Value;
    // Checking starts from DefaultDate when there is one, not from the date held before.
    // Unchecking blanks the text but leaves m_date alone.
    if (Value && DefaultDate > 0) m_date = std::trunc(DefaultDate);
    UpdateText();
    // UpdateText has just hidden the caret, so it is switched on afterwards, and the second
    // TextChanged lets the widget show it in the empty field.
    if (!Value) m_caretShown = true;
    TextChanged();
    Change();
}

void TDateEditState::SetMinDate(platform::TDateTime Value)
{
    // A minimum above the maximum is refused, which keeps the two bounds in order. 0 removes the
    // bound.
    if (Value == m_minDate || (Value != 0 && m_maxDate != 0 && Value > m_maxDate)) return;
    // Stored before SetDate, which checks against it. A date below the new minimum is moved up to
    // it.
    m_minDate = Value;
    if (Value != 0 && Value > m_date) SetDate(Value);
}

void TDateEditState::SetMaxDate(platform::TDateTime Value)
{
    if (Value == m_maxDate || (Value != 0 && Value < m_minDate)) return;
    m_maxDate = Value;
    if (Value != 0 && Value < m_date) SetDate(Value);
}

void TDateEditState::SetWarnMinDate(platform::TDateTime Value)
{
    if (Value == m_warnMinDate || (Value != 0 && m_warnMaxDate != 0 && Value > m_warnMaxDate)) return;
    m_warnMinDate = Value;
    // The warning bound moves the date as the hard one does, but SetDate still applies m_minDate
    // and m_maxDate and ignores a move beyond them.
    if (Value != 0 && Value > m_date) SetDate(Value);
}

void TDateEditState::SetWarnMaxDate(platform::TDateTime Value)
{
    if (Value == m_warnMaxDate || (Value != 0 && Value < m_warnMinDate)) return;
    m_warnMaxDate = Value;
    if (Value != 0 && Value < m_date) SetDate(Value);
}

void TDateEditState::SetFormat(const QString& Value)
{
    const QString format = Value.trimmed();
    if (format.isEmpty()) return;
    // A format is accepted only if the sample date survives formatting and parsing. With "." as
    // separator, "yyyy. mm. dd." passes. "dd.mm.yyyy." reads 27 as the year 2027 and fails, and
    // "yyyy.mm.dd" loses its day for want of a final separator.
    const QString sample = FormatDate(format, testDate());
    if (sample.isEmpty() || ParseDate(sample, format, 0) != testDate()) return;
    m_format = format;
    DateEditFormatSettings().ShortDateFormat = format;
    DateEditFormatSettings().DateSeparator = m_separator;
    // The segment places derive from m_format, so they are recomputed as soon as it changes.
    UpdateSegments();
    UpdateText();
}

void TDateEditState::SetDateSeparator(QChar Value)
{
    m_separator = Value.isNull() ? QLatin1Char('.') : Value;
    DateEditFormatSettings().DateSeparator = m_separator;
}

void TDateEditState::UpdateSegments()
{
    // The three numbers of this sample differ and none contains another, so each can be found by
    // its digits. With "yyyy. mm. dd." the text is "1999. 11. 22." and the segments, counted from
    // 1 with both ends included, are 1-4, 7-8 and 11-12. A field not found gets 0 for both.
    const QString sample = FormatDate(kDefaultFormatName, platform::EncodeDate(1999, 11, 22));
    const struct
    {
        const char* Digits;
        int Length;
    } segments[] = {{"1999", 4}, {"11", 2}, {"22", 2}};
    for (int i = 0; i < 3; ++i) {
        const qsizetype at = sample.indexOf(QLatin1String(segments[i].Digits));
        m_segStart[i + 1] = at < 0 ? 0 : int(at) + 1;
        m_segEnd[i + 1] = at < 0 ? 0 : int(at) + segments[i].Length;
    }
}

int TDateEditState::SegmentStart(int Segment) const
{
    return Segment >= 1 && Segment <= 3 ? m_segStart[Segment] : 0;
}

int TDateEditState::SegmentEnd(int Segment) const
{
    return Segment >= 1 && Segment <= 3 ? m_segEnd[Segment] : 0;
}

// Both ends belong to the segment, hence the + 1. An absent segment would give 1, so callers make
// sure that the segment exists first.
int TDateEditState::fieldLength(int Segment) const
{
    return SegmentEnd(Segment) - SegmentStart(Segment) + 1;
}

// The caret counts from 0 and both edges of a segment belong to it. With the month at 7-8, carets
// 6, 7 and 8 give 2, while caret 5, between the separator and the blank, gives 0.
int TDateEditState::SegmentAtCaret() const
{
    const int caret = Cursor();
    for (int s = 1; s <= 3; ++s)
        if (m_segStart[s] > 0 && caret >= m_segStart[s] - 1 && caret <= m_segEnd[s]) return s;
    return 0;
}

void TDateEditState::SelectSegment(int Segment)
{
    if (Segment < 1 || Segment > 3 || m_segStart[Segment] == 0) return;
    m_segment = Segment;
    // Set before SetSelection, whose TextChanged call makes the widget repaint.
    m_caretShown = false;
    SetSelection(m_segStart[Segment] - 1, fieldLength(Segment));
}

void TDateEditState::NextSegment()
{
    if (!m_checked) return;
    // Taken before SetDate, which rewrites the text and may shift the caret.
    int segment = m_segment ? m_segment : SegmentAtCaret();
    // Passing the segment makes CorrectText complete and bound the field being left. Segment 0
    // skips that correction, and the step below then leads to the year.
    SetDate(ReadDate(segment));
    if (segment < 3)
        ++segment;
    else if (OperationalModes & tdeomMoveRoundRight)
        segment = 1;
    SelectSegment(segment ? segment : 1);
    m_caretShown = false;
    SetChangeNotificationOn();
}

void TDateEditState::PriorSegment()
{
    if (!m_checked) return;
    int segment = m_segment ? m_segment : SegmentAtCaret();
    SetDate(ReadDate(0));
    // From the year, or from between segments, the move wraps to the day only with
    // tdeomMoveRoundLeft; otherwise the year is selected.
    if (segment > 1)
        --segment;
    else if (OperationalModes & tdeomMoveRoundLeft)
        segment = 3;
    SelectSegment(segment ? segment : 1);
    m_caretShown = false;
    SetChangeNotificationOn();
}

void TDateEditState::UpdateText()
{
    LockChange();
    putText(m_checked ? FormatDate(kDefaultFormatName, m_date) : QString());
    m_caretShown = false;
    // The last accepted text, which KeyInput puts back when a completed segment is refused.
    m_lastText = m_text;
    UnlockChange();
}

// Reads year, month and day in that order from the pieces closed by a separator. A missing,
// unreadable or zero field is taken from m_minDate. Blank text and platform exceptions give 0.
platform::TDateTime TDateEditState::ParseDate(const QString& Text, const QString& FormatName, int Mode)
{
    if (Text.trimmed().isEmpty()) return 0;
    try {
        const QString format = formatFor(FormatName);
        const QStringList parts = terminatedParts(Text, DateEditFormatSettings().DateSeparator);
        int year = 0, month = 0, day = 0;
        if (parts.size() < 1 || !readNumber(parts.at(0), year) || year == 0) year = platform::YearOf(m_minDate);
        // Short years belong to the 2000s: 14 becomes 2014.
        if (year < 1000) year += 2000;
        if (parts.size() < 2 || !readNumber(parts.at(1), month) || month == 0) month = platform::MonthOf(m_minDate);
        if (parts.size() < 3 || !readNumber(parts.at(2), day) || day == 0) day = platform::DayOf(m_minDate);
        platform::TDateTime date = 0;
        // Without a closed day, or with one the month does not have, the first of the month is
        // used: "2014. 5." gives 1 May 2014, and so does "2014. 5. 32.".
        if (parts.size() < 3 || !platform::TryEncodeDate(year, month, day, date))
            date = platform::EncodeDate(year, month, 1);
        const QString formatted = FormatDate(format, date);
        bool changed = false;
        // CorrectText calls ParseDate again, but with Mode 0, for which it returns an empty text
        // at once; that ends the recursion.
        const QString corrected = CorrectText(formatted, Mode, changed);
        return platform::StrToDate(corrected.isEmpty() ? formatted : corrected, settingsFor(format));
    } catch (const platform::Exception&) {
        return 0;
    }
}

// Reads the current text and moves the result into the hard bounds, unlike SetDate, which refuses.
// An unreadable text gives 0, which lies below a set minimum and so becomes m_minDate.
platform::TDateTime TDateEditState::ReadDate(int Mode)
{
    platform::TDateTime result = ParseDate(m_text, kDefaultFormatName, Mode);
    if (m_maxDate != 0 && result > m_maxDate)
        result = m_maxDate;
    else if (m_minDate != 0 && result < m_minDate)
        result = m_minDate;
    return result;
}

// Mode is the segment just completed, 1 to 3. Returns the text with its date brought inside the
// bounds, or an empty text if the entry is refused. Changed reports whether the bounds moved the
// date.
QString TDateEditState::CorrectText(const QString& Text, int Mode, bool& Changed)
{
    Changed = false;
    if (Mode < 1 || Mode > 3) return QString();
    int defYear = 0, defMonth = 0, defDay = 0;
    platform::DecodeDate(m_remembered, defYear, defMonth, defDay);
    const QChar separator = DateEditFormatSettings().DateSeparator;
    // The fields are found by the separators rather than by their places in
    // the format, so that a segment still being typed (shorter than its
    // place) does not shift the ones after it.
    const QStringList parts = Text.split(separator);
    auto field = [&parts](int i) { return i < parts.size() ? parts.at(i).trimmed() : QString(); };
    QString yearField = field(0);
    // A short year is completed with the leading digits of the remembered one: with 2014
    // remembered, "5" becomes 2015 and "25" becomes 2025.
    if (yearField.size() < 4)
        yearField = QString::number(defYear).rightJustified(4, u'0').left(4 - yearField.size()) + yearField;
    int year = defYear, month = defMonth, day = defDay;
    if (!readNumber(yearField, year)) year = defYear;
    if (!readNumber(field(1), month)) month = defMonth;
    if (!readNumber(field(2), day)) day = defDay;
    if (month < 1 || month > 12) return QString();
    try {
        const int last = platform::DaysInMonth(year, month);
        QString result;
        // A wrong day is refused only when the day itself was typed. After a year or month entry
        // the old day gives way: changing 31 January 2014 to month 02 yields 28 February.
        if (Mode == 3) {
            if (day < 1 || day > last) return QString();
            result = Text;
        } else
            result = FormatDate(kDefaultFormatName,
                                platform::EncodeDate(year, month, (day >= 1 && day <= last) ? day : last));
        const platform::TDateTime read = ParseDate(result, kDefaultFormatName, 0);
        if (read == 0) throw platform::EConvertError(QStringLiteral("unreadable date"));
        int y = 0, m = 0, d = 0;
        platform::DecodeDate(read, y, m, d);
        int minY = 0, minM = 0, minD = 0, maxY = 0, maxM = 0, maxD = 0;
        if (m_minDate != 0) platform::DecodeDate(m_minDate, minY, minM, minD);
        if (m_maxDate != 0) platform::DecodeDate(m_maxDate, maxY, maxM, maxD);
        // The year is bounded first, then the month if the year lies on a bound, then the day if
        // both do. With a minimum of 10 April 2014, 31 March 2013 becomes year 2014, then month 4,
        // and keeps day 31.
        if (m_minDate != 0 && y < minY) y = minY;
        if (m_maxDate != 0 && y > maxY) y = maxY;
        if (m_minDate != 0 && y == minY && m < minM) m = minM;
        if (m_maxDate != 0 && y == maxY && m > maxM) m = maxM;
        if (m_minDate != 0 && y == minY && m == minM && d < minD) d = minD;
        if (m_maxDate != 0 && y == maxY && m == maxM && d > maxD) d = maxD;
        // Moving the year or month can leave a day the new month lacks: the 31 April of such a
        // case becomes 30 April.
        d = std::min(d, platform::DaysInMonth(y, m));
        const platform::TDateTime corrected = platform::EncodeDate(y, m, d);
        // Compared with the date read back, so a day shortened to the end of its month above does
        // not count as a change.
        Changed = corrected != read;
        return FormatDate(kDefaultFormatName, corrected);
    } catch (const platform::Exception&) {
        Changed = true;
        return QString();
    }
}

// Handles one key: backspace, delete (0x7F) or an ASCII digit; others do nothing. A digit edits
// the text freely until its segment is full with the caret at its end. Only then is the date
// corrected, stored and reported.
void TDateEditState::KeyInput(QChar Key)
{
    const bool backspace = Key == QChar(u'\b');
    const bool del = Key == QChar(0x7F);
    // No segment is longer than the four-digit year, so a selection of more than five characters
    // from the start is the whole text, as after a double click. It shrinks to one segment so that
    // a key does not wipe the date.
    if (m_selStart == 0 && m_selLength > 5) {
        SetDate(ReadDate(0));
        SelectSegment(DefaultDatePosition);
    }
    // An empty edit first gets its default date with the year selected. Delete stops there, while
    // a digit goes on to replace the year.
    if (!m_checked) {
        if (backspace) return;
        SetChecked(true);
        SelectSegment(tdpYear);
        if (del) return;
    }
    const QChar separator = DateEditFormatSettings().DateSeparator;
    QString text = m_text;
    if (backspace) {
        const int segment = m_selLength > 0 ? (m_segment ? m_segment : SegmentAtCaret()) : 0;
        if (m_selLength > 0 && segment) {
            // With a segment selected, only its last character goes. In "2014. 11. 27." with the
            // month selected, index 7 is removed, leaving "2014. 1. 27." with the caret at 7.
            const int last = SegmentEnd(segment) - 1;
            if (last < text.size()) text.remove(last, 1);
            m_caretShown = true;
            putText(text);
            SetCursor(last);
        } else if (m_selLength > 0) {
            text.remove(m_selStart, m_selLength);
            m_caretShown = true;
            putText(text);
            SetCursor(m_selStart);
        } else if (const int caret = Cursor(); caret > 0) {
            // The format at the same place decides, so that in a full-length text a separator or
            // blank stays.
            const QChar inFormat = caret - 1 < m_format.size() ? m_format.at(caret - 1) : QChar();
            if (inFormat != u' ' && inFormat != separator) {
                text.remove(caret - 1, 1);
                m_caretShown = true;
                putText(text);
                SetCursor(caret - 1);
            }
        }
        m_caretShown = true;
        return;
    }
    if (del) {
        if (m_selLength > 0) {
            text.remove(m_selStart, m_selLength);
            putText(text);
            SetCursor(m_selStart);
        } else if (const int caret = Cursor(); caret < text.size() && text.at(caret) != separator) {
            text.remove(caret, 1);
            putText(text);
            SetCursor(caret);
        }
        m_caretShown = true;
        return;
    }
    // isDigit also accepts the digits of other scripts, which readNumber would reject.
    if (!Key.isDigit() || Key.unicode() > 127) return;

    int segment = m_segment ? m_segment : SegmentAtCaret();
    if (segment == 0) return;
    const int start = SegmentStart(segment) - 1;
    const int length = fieldLength(segment);
    int caret = Cursor();
    if (m_selLength > 0) {
        // The first digit replaces the whole selected segment. Typing 1 over the month 11 gives
        // "2014. 1. 27.", one digit of two, so the entry stays open; a following 2 is inserted and
        // completes 12.
        text.replace(m_selStart, m_selLength, Key);
        caret = m_selStart + 1;
    } else {
        // The digits the segment holds now (it may be shorter while typed).
        int held = 0;
        while (start + held < text.size() && text.at(start + held).isDigit())
            ++held;
        // The caret must touch the digits of the segment. A segment with room takes an insertion,
        // a full one is overwritten, and at the end of a full one the digit is dropped.
        if (caret < start || caret > start + held) return;
        if (held < length)
            text.insert(caret, Key);
        else if (caret < start + held)
            text[caret] = Key;
        else
            return;
        ++caret;
    }
    m_caretShown = true;
    int held = 0;
    while (start + held < text.size() && text.at(start + held).isDigit())
        ++held;
    // A full segment is not yet finished while the caret stands inside it, as after overwriting
    // its first digit.
    if (held != length || caret != start + length) {
        putText(text);
        SetCursor(caret);
        // Remembered so that the next digit goes to the same segment while the shortened text is
        // out of line with the format.
        m_segment = segment;
        return;
    }
    bool changed = false;
    const QString corrected = CorrectText(text, segment, changed);
    // The length must match too, because segment places are fixed and a text of another length
    // would shift them.
    if (!corrected.isEmpty() && corrected.size() == text.size()) {
        putText(corrected);
        m_lastText = corrected;
        // storeDate leaves m_remembered as it was, so later corrections still fall back on the
        // date held before typing.
        storeDate(ReadDate(0));
        Change();
        // If the bounds altered the entry, its segment stays selected instead of moving on.
        if (changed)
            SelectSegment(segment);
        else if (segment < 3)
            SelectSegment(segment + 1);
        else {
            SelectSegment((OperationalModes & tdeomAutomaticRoundRight) ? 1 : 3);
            if ((OperationalModes & tdeomExitAfterEdit) && OnMoveFocus) OnMoveFocus(true);
        }
    } else {
        // A refused entry, such as month 13, brings back the last accepted text with the same
        // segment selected.
        putText(m_lastText);
        SelectSegment(segment);
        Change();
    }
}

void TDateEditState::FocusGained()
{
    // The date at entry becomes the fallback for fields that cannot be read while typing.
    m_remembered = m_date;
    if (m_checked) {
        const int segment = (OperationalModes & tdeomPermanentPosition) ? SegmentAtCaret() : DefaultDatePosition;
        SelectSegment(segment ? segment : int(DefaultDatePosition));
        m_caretShown = false;
    }
    SetChangeNotificationOn();
}

void TDateEditState::FocusLost()
{
    // Completes a half-typed text: "2014. 1. 27." becomes 27 January 2014 and is written out in
    // full.
    if (m_checked) SetDate(ReadDate(0));
    SetChangeNotificationOn();
}

void TDateEditState::MouseClicked()
{
    if (!m_checked) return;
    m_segment = 0;
    // A text shorter than the format has a segment still being typed. It is laid out again first,
    // because the segment places fit only a full text.
    if (m_text.trimmed().size() < m_format.trimmed().size()) {
        const int caret = Cursor();
        putText(FormatDate(kDefaultFormatName, ParseDate(m_text, kDefaultFormatName, 0)));
        SetCursor(caret);
        SelectSegment(SegmentAtCaret());
        return;
    }
    const QChar separator = DateEditFormatSettings().DateSeparator;
    const int caret = Cursor();
    const qsizetype inText = m_text.indexOf(separator, caret);
    const qsizetype inFormat = m_format.indexOf(separator, caret);
    // If the next separator comes earlier in the text than in the format, the two are out of step
    // and no segment is chosen. Past the last separator both searches give -1, which counts as a
    // match.
    if (inText >= inFormat) SelectSegment(SegmentAtCaret());
}

// --- TCustomTalvexDateEdit ---------------------------------------------

TCustomTalvexDateEdit::TCustomTalvexDateEdit(QWidget* parent) : QLineEdit(parent)
{
    auto* style = new TDateEditStyle();
    // setStyle does not take ownership, so the parent link is what deletes the style with the
    // edit.
    style->setParent(this);
    setStyle(style);
    resize(73, sizeHint().height());
    setCursor(Qt::ArrowCursor);
    OnMoveFocus = [this](bool Next) { focusNextPrevChild(Next); };
    TextChanged();
}

TCustomTalvexDateEdit::~TCustomTalvexDateEdit()
{
    // The state must not call back into a widget being destroyed.
    OnMoveFocus = nullptr;
    OnChange = nullptr;
}

// Pushes the state's text and selection into the line edit. m_showing stops re-entry and the
// blocker keeps the line edit's signals from going out. The text goes first, because setText moves
// the cursor to the end and drops the selection.
void TCustomTalvexDateEdit::TextChanged()
{
    if (m_showing) return;
    m_showing = true;
    {
        const QSignalBlocker blocker(this);
        if (QLineEdit::text() != Text()) QLineEdit::setText(Text());
        if (SelLength() > 0)
            QLineEdit::setSelection(SelStart(), SelLength());
        else
            QLineEdit::setCursorPosition(SelStart());
    }
    update();
    m_showing = false;
}

// The user can move the caret or select with the mouse without the state knowing, so handlers call
// this before they rely on Cursor or the selection.
void TCustomTalvexDateEdit::takeSelection()
{
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = hasSelectedText() ? int(selectedText().size()) : 0;
    AdoptEditorText(QLineEdit::text(), start, length);
}

void TCustomTalvexDateEdit::keyPressEvent(QKeyEvent* event)
{
    takeSelection();
    ReadOnly = isReadOnly();
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if ((mods & Qt::KeypadModifier) && (key == Qt::Key_Plus || key == Qt::Key_Minus)) {
        // Kept across SetAsDate, which rewrites the text, so that repeated plus or minus keys
        // leave the same segment selected.
        const int segment = SegmentAtCaret();
        if (Checked()) SetAsDate(Date() + (key == Qt::Key_Plus ? 1 : -1));
        SelectSegment(segment ? segment : int(DefaultDatePosition));
        event->accept();
        return;
    }
    switch (key) {
    case Qt::Key_Backspace:
        if (!ReadOnly) {
            if (OperationalModes & tdeomEmptyWithBackSpace)
                SetChecked(false);
            else
                KeyInput(QChar(u'\b'));
        }
        event->accept();
        return;
    case Qt::Key_Delete:
        if (!ReadOnly) {
            if (OperationalModes & tdeomEmptyWithDelete)
                SetChecked(false);
            else
                KeyInput(QChar(0x7F));
        }
        event->accept();
        return;
    case Qt::Key_Left:
        PriorSegment();
        event->accept();
        return;
    case Qt::Key_Right:
        NextSegment();
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (OperationalModes & tdeomNavigateWithUpDownArrowKeys) {
            if (OnMoveFocus) OnMoveFocus(key == Qt::Key_Down);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        QLineEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    const QString typed = event->text();
    // Control and Alt combinations are left to QLineEdit for its own shortcuts; takeSelection
    // after that call picks up what they changed.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        const QChar c = typed.at(0);
        // A point or comma closes a short entry: 1 and then a point in the month means January,
        // and the day is selected next.
        if (c == u'.' || c == u',')
            NextSegment();
        else if (c.isDigit() && c.unicode() < 128 && !ReadOnly)
            KeyInput(c);
        // Any other character is not part of a date.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
    takeSelection();
}

void TCustomTalvexDateEdit::focusInEvent(QFocusEvent* event)
{
    // Runs first because QLineEdit may select the whole text when focus comes by Tab; FocusGained
    // then replaces that with a single segment.
    QLineEdit::focusInEvent(event);
    takeSelection();
    FocusGained();
}

void TCustomTalvexDateEdit::focusOutEvent(QFocusEvent* event)
{
    takeSelection();
    // Comes before the base handler, which emits editingFinished, so that listeners find the
    // completed date.
    FocusLost();
    QLineEdit::focusOutEvent(event);
}

void TCustomTalvexDateEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    takeSelection();
    // A selection made by dragging is left as it is; only a plain click picks a segment.
    if (SelLength() == 0) MouseClicked();
}

void TCustomTalvexDateEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    // QLineEdit selects just one word, so the selection is widened to the whole date, a case
    // KeyInput treats separately.
    if (Checked()) SetSelection(0, int(Text().size()));
}

void TCustomTalvexDateEdit::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = m_helperMenu ? m_helperMenu : m_popupMenu.data()) {
        menu->popup(event->globalPos());
        event->accept();
        return;
    }
    QLineEdit::contextMenuEvent(event);
}

void TCustomTalvexDateEdit::enterEvent(QEnterEvent* event)
{
    QLineEdit::enterEvent(event);
    if (OnMouseEnter) OnMouseEnter();
}

void TCustomTalvexDateEdit::leaveEvent(QEvent* event)
{
    QLineEdit::leaveEvent(event);
    if (OnMouseLeave) OnMouseLeave();
}

void TCustomTalvexDateEdit::SetUseDateHelper(bool Value)
{
    // The helper menu and an assigned popup menu exclude each other: turning the helper on drops
    // the popup menu, and SetPopupMenu with a menu turns the helper off.
    if (Value == UseDateHelper()) return;
    if (Value) {
        m_popupMenu = nullptr;
        buildHelperMenu();
    } else {
        delete m_helperMenu;
        m_helperMenu = nullptr;
    }
}

QMenu* TCustomTalvexDateEdit::PopupMenu() const
{
    return m_popupMenu.data();
}

void TCustomTalvexDateEdit::SetPopupMenu(QMenu* Value)
{
    if (Value) SetUseDateHelper(false);
    m_popupMenu = Value;
}

void TCustomTalvexDateEdit::SetDateHelperYear(int Value)
{
    TDateEditState::SetDateHelperYear(Value);
    // SetDate ends up here as well, so setting a date can rebuild the helper menu.
    if (m_helperMenu) buildHelperMenu();
}

void TCustomTalvexDateEdit::buildHelperMenu()
{
    if (!m_helperMenu) m_helperMenu = new QMenu(this);
    m_helperMenu->clear();
    auto add = [this](const QString& caption) {
        QAction* a = m_helperMenu->addAction(caption);
        connect(a, &QAction::triggered, this, [this, a] { DateHelperClick(a); });
    };
    add(kToday);
    add(kWholeYear);
    m_helperMenu->addSeparator();
    for (const QString& q : quarterCaptions())
        add(q);
    m_helperMenu->addSeparator();
    for (const QString& m : monthCaptions())
        add(m);
    m_helperMenu->addSeparator();
    add(kClear);
    m_helperMenu->addSeparator();
    add(kCopy);
    add(kPaste);
}

QAction* TCustomTalvexDateEdit::DateHelperAction(const QString& Caption) const
{
    if (!m_helperMenu) return nullptr;
    for (QAction* a : m_helperMenu->actions())
        if (a->text() == Caption) return a;
    return nullptr;
}

// The start goes to m_edit1, or to this edit if there is none. The end goes to m_edit2, or to this
// edit if only m_edit1 is linked. With neither linked, only the start is used.
void TCustomTalvexDateEdit::setHelperRange(platform::TDateTime Start, platform::TDateTime End)
{
    TCustomTalvexDateEdit* first = m_edit1 ? m_edit1.data() : this;
    first->SetAsDate(Start);
    if (m_edit2)
        m_edit2->SetAsDate(End);
    else if (m_edit1)
        SetAsDate(End);
}

void TCustomTalvexDateEdit::DateHelperClick(QAction* Item)
{
    if (!Item) return;
    const int year = DateHelperYear();
    // Outside these years no item has an effect, copying and clearing included.
    if (year < 1980 || year > 2099) return;
    // Copied before a date is set, because SetAsDate can rebuild the menu, and clearing the menu
    // deletes its actions, Item among them.
    const QString caption = Item->text();
    auto monthRange = [year](int first, int last) {
        return std::pair(platform::EncodeDate(year, first, 1),
                         platform::EncodeDate(year, last, platform::DaysInMonth(year, last)));
    };
    if (const qsizetype m = monthCaptions().indexOf(caption); m >= 0) {
        const auto [s, e] = monthRange(int(m) + 1, int(m) + 1);
        setHelperRange(s, e);
    } else if (const qsizetype q = quarterCaptions().indexOf(caption); q >= 0) {
        // The second quarter has q = 1 and so runs from month 4 to month 6, ending on the last day
        // of June.
        const auto [s, e] = monthRange(int(q) * 3 + 1, int(q) * 3 + 3);
        setHelperRange(s, e);
    } else if (caption == kWholeYear) {
        const auto [s, e] = monthRange(1, 12);
        setHelperRange(s, e);
    } else if (caption == kToday) {
        const platform::TDateTime today = platform::Date();
        setHelperRange(today, today);
    } else if (caption == kClear) {
        if (m_edit1) m_edit1->SetChecked(false);
        if (m_edit2) m_edit2->SetChecked(false);
        SetChecked(false);
    } else if (caption == kCopy) {
        QApplication::clipboard()->setText(Text());
    } else if (caption == kPaste) {
        // A blank clipboard parses to 0, which SetAsDate turns into an empty, unchecked edit.
        SetAsDate(ParseDate(QApplication::clipboard()->text(), Format(), 0));
    }
    SelectSegment(DefaultDatePosition);
}

// Climbs to the nearest window, starting with Control itself. Without one it returns the topmost
// parent, and null for null.
QWidget* FindParentForm(QWidget* Control)
{
    QWidget* w = Control;
    while (w && !w->isWindow() && w->parentWidget())
        w = w->parentWidget();
    return w;
}

} // namespace output
