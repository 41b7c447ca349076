/*
 * Turns values into the texts the program stores and shows, and reads such texts back: cleaned
 * file names, padded fields, name=value parameters, version numbers, dates and tax numbers. The
 * functions keep no state between calls and work on their arguments or on copies of them. The
 * stamp makers clean the name, fix one moment with stampDate, then append dateText and timeText.
 * The version getters share versionPart, while VersionStrToInt64 parses by itself. The date
 * functions put their separators into a local copy of the Hungarian settings through
 * withSeparators. The widget helpers near the end only read the state of the controls they are
 * given.
 */
#include "library/Common.h"

#include "library/StringUtils.h"
#include "platform/Codecs.h"
#include "platform/FormatSettings.h"
#include "platform/VersionInfo.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QListWidget>
#include <QRadioButton>

#include <algorithm>

namespace library
{

// Used here as a set of letters for contains(), so the order has no meaning. It is built during
// static initialisation; static initialisers of other source files must not rely on it.
const QString HungarianAccentedLetters = QString::fromUtf8("ÁÉÍÓŐÖÚŰÜáéíóőöúűü");

// --- Text helpers -----------------------------------------------------------

QString RemoveInvalidFileNameChars(const QString& S)
{
    static const QString invalid = QStringLiteral("\"?*=;:,\\/%+~<>'");
    QString result;
    result.reserve(S.size());
    for (QChar c : S)
        if (!invalid.contains(c)) result += c;
    return result;
}

QString TextAfterLastSlash(const QString& S)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and takes the whole text. A text
    // ending in a slash gives an empty result. The cut keeps the first 255 characters, so an
    // overlong name loses its end, extension included.
    return S.mid(S.lastIndexOf(QLatin1Char('/')) + 1).left(255);
}

void StrToCharBuffer(const QString& S, char* Buffer, int Size, char FillChar)
{
    if (!Buffer || Size <= 0) return;
    // The whole field is filled first, so a shorter text leaves no old bytes behind it. No
    // terminating zero is added: a text of Size bytes or more fills the field completely.
    std::fill(Buffer, Buffer + Size, FillChar);
    const QByteArray bytes = platform::ToWin1250(S);
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), Size), Buffer);
}

// Reads exactly Count bytes and does not stop at a zero byte, so the fill characters of a field go
// to the decoder too. Buffer must hold at least Count bytes.
QString CharBufferToStr(const char* Buffer, int Count)
{
    if (!Buffer || Count <= 0) return QString();
    return platform::FromWin1250(QByteArray(Buffer, Count));
}

// The two ends are handled independently, so a lone quote at either end goes as well.
// StripDoubleQuotes differs: it leaves a text without a leading quote untouched.
QString StripSingleQuotes(const QString& S)
{
    QString r = S;
    if (r.startsWith(QLatin1Char('\''))) r.remove(0, 1);
    if (r.endsWith(QLatin1Char('\''))) r.chop(1);
    return r;
}

QString StripDoubleQuotes(const QString& S)
{
    if (!S.startsWith(QLatin1Char('"'))) return S;
    QString r = S.mid(1);
    if (r.endsWith(QLatin1Char('"'))) r.chop(1);
    return r;
}

// An empty set means that its rule does not apply; with both empty nothing is kept. When both are
// given Include wins over Exclude: "abcd" with Exclude "abc" and Include "a" gives "ad".
QString FilterChars(const QString& S, const QString& Exclude, const QString& Include)
{
    if (Exclude.isEmpty() && Include.isEmpty()) return QString();
    QString result;
    for (QChar c : S) {
        bool keep;
        if (Exclude.isEmpty())
            keep = Include.contains(c);
        else if (Include.isEmpty())
            keep = !Exclude.contains(c);
        else
            keep = Include.contains(c) || !Exclude.contains(c);
        if (keep) result += c;
    }
    return result;
}

// Pads first and cuts to Width afterwards. "ab" centred to 5 with Factor 2 misses 3, gets 3 blanks
// on each side, is 3 too long, and loses 1 on the right and 2 on the left: one blank, "ab", two
// blanks. An unknown Align returns S neither padded nor cut.
QString PadText(const QString& S, int Width, int Align, int Factor)
{
    const int missing = std::max(0, Width - static_cast<int>(S.size()));
    const int count = std::max(0, missing * Factor);
    QString r;
    switch (Align) {
    case 0:
        r = S + QString(count, QLatin1Char(' '));
        break;
    case 1:
        r = QString(count, QLatin1Char(' ')) + S;
        break;
    case 2:
        // An odd blank goes to the right side.
        r = QString(count / 2, QLatin1Char(' ')) + S + QString(count - count / 2, QLatin1Char(' '));
        break;
    default:
        return S;
    }
    const int excess = static_cast<int>(r.size()) - Width;
    if (excess > 0) {
        // Also cuts a text that was too long from the start: "abcdef" to width 4 gives "abcd"
        // left, "cdef" right and "bcde" centred.
        switch (Align) {
        case 0:
            r.chop(excess);
            break;
        case 1:
            r.remove(0, excess);
            break;
        case 2:
            // The odd character comes off the left here, which offsets the odd blank that the
            // padding put on the right.
            r.chop(excess / 2);
            r.remove(0, excess - excess / 2);
            break;
        default:
            break;
        }
    }
    return r;
}

// Maps one character to one character, so lengths and positions stay the same. Letters outside the
// Hungarian set come back unchanged.
QChar RemoveAccent(QChar Ch)
{
    switch (Ch.unicode()) {
    case u'Á':
        return QLatin1Char('A');
    case u'É':
        return QLatin1Char('E');
    case u'Í':
        return QLatin1Char('I');
    case u'Ó':
    case u'Ő':
    case u'Ö':
        return QLatin1Char('O');
    case u'Ú':
    case u'Ű':
    case u'Ü':
        return QLatin1Char('U');
    case u'á':
        return QLatin1Char('a');
    case u'é':
        return QLatin1Char('e');
    case u'í':
        return QLatin1Char('i');
    case u'ó':
    case u'ő':
    case u'ö':
        return QLatin1Char('o');
    case u'ú':
    case u'ű':
    case u'ü':
        return QLatin1Char('u');
    default:
        return Ch;
    }
}

// Works on single characters, so an accent stored as a separate combining mark after its letter
// stays.
QString RemoveAccents(const QString& S)
{
    QString r = S;
    for (QChar& c : r)
        c = RemoveAccent(c);
    return r;
}

// Walks the text once, switching between collecting a name and collecting a value. Names are
// compared without case and surrounding blanks, and the first match wins. Looking for "b" in
// a=1;B="x;y" passes over the value 1, then returns x;y, because the inner ";" stands between
// quotes.
QString GetParamValue(const QString& Text, const QString& Name)
{
    const QString wanted = trimBlanks(Name).toUpper();
    QString name;
    QString value;
    bool inValue = false;
    bool inQuotes = false;
    bool matched = false;

    // True when the walk ends with this value.
    auto finishValue = [&](QString& result) {
        // A value under another name is only skipped; the walk goes on with the next pair.
        if (!matched) return false;
        QString v = trimBlanks(value);
        // The separator was collected with the value, so it goes before the quotes are looked at;
        // otherwise the last character would not be the closing quote.
        if (v.endsWith(QLatin1Char(';'))) v.chop(1);
        v = trimBlanks(v);
        if (!v.isEmpty() && v.startsWith(QLatin1Char('"'))) v = v.mid(1, v.size() - 2);
        result = v;
        return true;
    };

    QString result;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (!inValue) {
            if (c == QLatin1Char('=')) {
                QString n = name;
                // Quotes around the name are ignored, so "Name"=x matches Name.
                n.remove(QLatin1Char('=')).remove(QLatin1Char('"'));
                matched = trimBlanks(n).toUpper() == wanted;
                inValue = true;
                inQuotes = false;
                value.clear();
            } else if (c != QLatin1Char(';'))
                name += c;
            continue;
        }
        value += c;
        if (c == QLatin1Char('"')) inQuotes = !inQuotes;
        const bool last = i == Text.size() - 1;
        // A value ends at a ";" outside quotes or at the end of the text. A quote that opens and
        // is not closed makes every later ";" part of the value; if the text then ends on another
        // character, the result is empty.
        const bool ends =
            (!inQuotes && c == QLatin1Char(';')) || (last && (!inQuotes || c == QLatin1Char('"')));
        if (ends) {
            if (finishValue(result)) return result;
            inValue = false;
            name.clear();
        }
    }
    return QString();
}

// --- File-name stamps ---------------------------------------------------------

namespace
{

platform::TDateTime stampDate(platform::TDateTime date)
{
    return date == 0 ? platform::Now() : date;
}

// Year, month and day with leading zeros, as 20240305, so names that differ only in the stamp sort
// by date.
QString dateText(platform::TDateTime date)
{
    int y = 0, m = 0, d = 0;
    platform::DecodeDate(date, y, m, d);
    return QStringLiteral("%1%2%3")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'));
}

// Hours and minutes only, as 0907. Two stamps of the same name within one minute are equal, so the
// stamp alone does not make a name unique.
QString timeText(platform::TDateTime date)
{
    int h = 0, n = 0, s = 0, ms = 0;
    platform::DecodeTime(date, h, n, s, ms);
    return QStringLiteral("%1%2").arg(h, 2, 10, QLatin1Char('0')).arg(n, 2, 10, QLatin1Char('0'));
}

bool isPlainNameChar(QChar c)
{
    const QChar u = c.toUpper();
    return (u >= QLatin1Char('A') && u <= QLatin1Char('Z')) ||
           (u >= QLatin1Char('0') && u <= QLatin1Char('9')) || u == QLatin1Char('_');
}

// The cleaning of MakeFileNameStamp: letters of table 4 are kept (mode 0),
// replaced by their table-3 letter (mode 2) or dropped.
QString cleanStampName(const QString& S, int Mode)
{
    // The position of a letter in table 4 is used as the index into table 3, so the two tables
    // must run in parallel and table 3 must not be shorter.
    const QString accented = CodePageTableText(4);
    const QString plain = CodePageTableText(3);
    QString r;
    for (QChar c : S) {
        if (c == QLatin1Char(' ')) continue;
        if (isPlainNameChar(c))
            r += c;
        else if (const qsizetype at = accented.indexOf(c); at >= 0) {
            if (Mode == 0)
                r += c;
            else if (Mode == 2)
                r += plain.at(at);
        }
    }
    return r;
}

} // namespace

// The underscore is added even when cleaning leaves nothing, giving "_20240305";
// MakeFileNameWithStamp leaves it out in that case.
QString MakeFileNameStamp(const QString& S, int Mode, platform::TDateTime Date)
{
    return cleanStampName(S, Mode) + QLatin1Char('_') + dateText(stampDate(Date));
}

QString MakeFileNameTimeStamp(const QString& S, int Mode, platform::TDateTime Date)
{
    // The moment is taken once for both parts. Two separate readings of the clock around midnight
    // could join one day's date to the other day's time.
    const platform::TDateTime at = stampDate(Date);
    return cleanStampName(S, Mode) + QLatin1Char('_') + dateText(at) + QLatin1Char('_') + timeText(at);
}

QString MakeFileNameWithStamp(const QString& S, bool AddDate, bool AddTime, int Mode,
                              platform::TDateTime Date)
{
    QString r;
    // Mode 3 only trims: inner blanks and punctuation stay, so the caller answers for characters a
    // file name can't have. The other modes drop them, as in cleanStampName, but take the accented
    // letters from HungarianAccentedLetters instead of the code page tables.
    if (Mode == 3)
        r = trimBlanks(S);
    else {
        QString s = S;
        s.remove(QLatin1Char(' '));
        for (QChar c : trimBlanks(s)) {
            if (isPlainNameChar(c))
                r += c;
            else if (HungarianAccentedLetters.contains(c)) {
                if (Mode == 0)
                    r += c;
                else if (Mode == 2)
                    r += RemoveAccent(c);
            }
        }
    }
    const platform::TDateTime at = stampDate(Date);
    // Remembered before the date is added, so that underscores stand only between parts that
    // exist: "Kis Bt" gives "KisBt_20240305_0907", an empty name "20240305_0907".
    const bool named = !r.isEmpty();
    if (AddDate) {
        if (named) r += QLatin1Char('_');
        r += dateText(at);
    }
    if (AddTime) {
        if (named || AddDate) r += QLatin1Char('_');
        r += timeText(at);
    }
    return r;
}

// --- Version numbers -----------------------------------------------------------

namespace
{

// The dot-separated parts of Trim(S) + "."; parts are never raised on.
QStringList versionParts(const QString& S)
{
    return (trimBlanks(S) + QLatin1Char('.')).split(QLatin1Char('.'));
}

int versionPart(const QString& S, int index)
{
    const QStringList parts = versionParts(S);
    // The last part follows the appended "." and is no number of the text.
    if (index >= parts.size() - 1) return 0;
    // A part that is not purely a number counts as 0, so "v2.5" has major 0 here, while
    // VersionStrToInt64 skips the "v".
    bool ok = false;
    const int n = parts.at(index).toInt(&ok);
    return ok ? n : 0;
}

} // namespace

// Packs up to four parts into 16 bits each, major on top, so that versions can be compared as
// numbers: "v1.2" gives 0x0001000200000000. This order holds while each part is below 65536, as a
// larger one carries into the part above it, and while major is below 32768, as the sign bit
// follows.
qint64 VersionStrToInt64(const QString& S)
{
    QString s = trimBlanks(S);
    qsizetype begin = 0, end = s.size();
    while (begin < end && !s.at(begin).isDigit())
        ++begin;
    while (end > begin && !s.at(end - 1).isDigit())
        --end;
    s = s.mid(begin, end - begin);
    if (s.isEmpty()) return 0;
    const QStringList parts = (s + QLatin1Char('.')).split(QLatin1Char('.'));
    quint64 result = 0;
    static const int shifts[] = {48, 32, 16, 0};
    // Stops before the last element, which is only the empty text after the appended dot. Missing
    // parts stay 0 and parts after the fourth are ignored.
    for (int i = 0; i < 4 && i < parts.size() - 1; ++i) {
        bool ok = false;
        const qint64 n = parts.at(i).toLongLong(&ok);
        if (ok) result += static_cast<quint64>(n) << shifts[i];
    }
    return static_cast<qint64>(result);
}

int GetVersionMajor(const QString& S)
{
    return versionPart(S, 0);
}

int GetVersionMinor(const QString& S)
{
    return versionPart(S, 1);
}

int GetVersionRelease(const QString& S)
{
    return versionPart(S, 2);
}

int GetVersionBuild(const QString& S)
{
    return versionPart(S, 3);
}

QString FormatVersionShort(const QString& S)
{
    QString r = QString::number(GetVersionMajor(S)) + QLatin1Char('.') +
                QStringLiteral("%1").arg(GetVersionMinor(S), 2, 10, QLatin1Char('0'));
    const int release = GetVersionRelease(S);
    // Releases 1 to 26 become a to z, and 0 adds no letter. The build number is not shown.
    if (release > 0) r += QChar(u'a' + release - 1);
    return r;
}

// Reverses FormatVersionShort. Only the first dot splits the text, so it expects the short form:
// in "2.5.2" the rest "5.2" is no number and the minor version becomes 0.
QString ShortVersionToFull(const QString& S, int Build)
{
    const qsizetype dot = S.indexOf(QLatin1Char('.'));
    if (dot < 0) return QString();
    auto number = [](const QString& t) {
        bool ok = false;
        const int n = t.toInt(&ok);
        return ok ? n : 0;
    };
    const int major = number(S.left(dot));
    QString rest = S.mid(dot + 1);
    int letter = 0;
    if (!rest.isEmpty() && !rest.back().isDigit()) {
        // "A" has code 65, so "b" or "B" gives release 2. Without a letter the release is 0.
        letter = rest.back().toUpper().unicode() - 64;
        rest.chop(1);
    }
    const int minor = number(rest);
    if (major == 0 && minor == 0) return QString();
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(letter).arg(Build);
}

QString GetFileVersionInfoValue(const QString& FileName, const QString& Key)
{
    return platform::ReadVersionInfoValue(FileName, Key);
}

// --- Dates with chosen separators ------------------------------------------------

namespace
{
// A null character means that the default separator stays; callers that change only one separator
// pass QChar() for the other.
platform::TFormatSettings withSeparators(QChar dateSep, QChar timeSep)
{
    platform::TFormatSettings settings = platform::HungarianFormatSettings();
    if (!dateSep.isNull()) settings.DateSeparator = dateSep;
    if (!timeSep.isNull()) settings.TimeSeparator = timeSep;
    return settings;
}
} // namespace

QString FormatDateTimeDateSep(QChar DateSep, const QString& Format, platform::TDateTime Date)
{
    return platform::FormatDateTime(Format, Date, withSeparators(DateSep, QChar()));
}

// Date 0 means "no date" here, whereas the file-name stamps read it as now.
QString FormatDateDateSepNonZero(QChar DateSep, const QString& Format, platform::TDateTime Date)
{
    return Date == 0 ? QString() : FormatDateTimeDateSep(DateSep, Format, Date);
}

QString FormatDateTimeTimeSep(QChar TimeSep, const QString& Format, platform::TDateTime Date)
{
    return platform::FormatDateTime(Format, Date, withSeparators(QChar(), TimeSep));
}

QString FormatDateTimeSeps(QChar DateSep, QChar TimeSep, const QString& DateFormat, platform::TDateTime Date,
                           const QString& TimeFormat)
{
    // With "." the date gets a closing dot as well. A null DateSep takes the plain blank, whatever
    // the default separator is.
    const QString format =
        DateFormat + (DateSep == QLatin1Char('.') ? QStringLiteral(". ") : QStringLiteral(" ")) + TimeFormat;
    return platform::FormatDateTime(format, Date, withSeparators(DateSep, TimeSep));
}

QString FormatDateTimeSepsNonZero(QChar DateSep, QChar TimeSep, const QString& DateFormat,
                                  platform::TDateTime Date, const QString& TimeFormat)
{
    return Date == 0 ? QString() : FormatDateTimeSeps(DateSep, TimeSep, DateFormat, Date, TimeFormat);
}

platform::TDateTime StrToDateFmt(const QString& S, QChar DateSep, const QString& Format)
{
    platform::TFormatSettings settings = withSeparators(DateSep, QChar());
    // Both patterns are set, so Format applies whichever of them the parser reads.
    settings.ShortDateFormat = Format;
    settings.LongDateFormat = Format;
    return platform::StrToDate(S, settings);
}

QString FormatFloatSeps(const QString& Format, QChar DecimalSep, QChar ThousandSep, double Value)
{
    platform::TFormatSettings settings = platform::HungarianFormatSettings();
    // Both separators are set as given; unlike in withSeparators, a null character does not keep
    // the default.
    settings.DecimalSeparator = DecimalSep;
    settings.ThousandSeparator = ThousandSep;
    return platform::FormatFloat(Format, Value, settings);
}

// --- Windows ---------------------------------------------------------------------

int CountCheckedItems(const QListWidget* Box, bool OnlyEnabled)
{
    if (!Box) return 0;
    int n = 0;
    for (int i = 0; i < Box->count(); ++i) {
        const QListWidgetItem* item = Box->item(i);
        if (item->checkState() != Qt::Checked) continue;
        if (OnlyEnabled && !(item->flags() & Qt::ItemIsEnabled)) continue;
        ++n;
    }
    return n;
}

// Counts only the rows directly under the view's root index, not their children. Partly checked
// rows do not count.
int CountCheckedListItems(const QAbstractItemView* ListView)
{
    const QAbstractItemModel* model = ListView ? ListView->model() : nullptr;
    if (!model) return 0;
    const QModelIndex root = ListView->rootIndex();
    int n = 0;
    for (int row = 0; row < model->rowCount(root); ++row)
        if (model->index(row, 0, root).data(Qt::CheckStateRole).toInt() == Qt::Checked) ++n;
    return n;
}

// The loop has no early exit, so the last checked button decides. Buttons inside nested containers
// are not seen, and a checked button without a "Tag" property gives 0, not Default.
int GetCheckedRadioTag(const QWidget* Panel, int Default)
{
    if (!Panel) return Default;
    int result = Default;
    const auto buttons = Panel->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (const QRadioButton* b : buttons)
        if (b->isChecked()) result = b->property("Tag").toInt();
    return result;
}

// --- The tax-return program's additions -----------------------------------------

QString InsertTaxNumberDashes(const QString& S)
{
    QString r = S;
    if (r.size() >= 9)
        r.insert(8, QLatin1Char('-'));
    else
        r += QLatin1Char('-');
    if (r.size() >= 11)
        r.insert(10, QLatin1Char('-'));
    else
        r += QLatin1Char('-');
    return r;
}

bool IsValidTaxIdentifier(const QString& S)
{
    if (S.size() != 10) return false;
    for (QChar c : S)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    int sum = 0;
    for (int i = 1; i <= 9; ++i)
        sum += i * (S.at(i - 1).unicode() - '0');
    // A remainder of 10 equals no digit, so such numbers are refused whatever their last digit:
    // 123456789 sums to 285, which leaves 10. For 8000000008 the sum is 8 and the last digit
    // agrees.
    return sum % 11 == S.at(9).unicode() - '0';
}

// The codes are those PadText takes as Align, with left as the fallback.
int AlignmentFromText(const QString& S)
{
    const QString t = trimBlanks(S).toLower();
    if (t == QLatin1String("center")) return 2;
    if (t == QLatin1String("right")) return 1;
    return 0;
}

} // namespace library
