/*
 * Holds the shared tables of return kinds, the containers for the sheets of a return, and the
 * parsing helpers for numbers, dates and file names. A TDokumentumok owns its TDokumentum objects,
 * which own their string lists, so the pointers handed out are borrowed and die when the owner is
 * cleared. The containers answer an index out of range with a null pointer or 0, while the month
 * grid raises an exception. The date, file and page helpers rest on two local routines, a strict
 * integer reader and a 1-based substring, and mostly replace unreadable parts by defaults.
 */
#include "returns/LocalTypes.h"

#include "library/StringUtils.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"

#include <QDir>

#include <algorithm>
#include <climits>
#include <limits>

namespace returns
{

// The row number is the return kind, so the three tables must keep the same order. If
// MaxReturnKind grows without new rows here, the added kinds silently get empty texts.
const std::array<QString, MaxReturnKind + 1> FormCodes = {
    QString(),
    QStringLiteral("0608"),
    QStringLiteral("06081K"),
    QStringLiteral("0658"),
    QStringLiteral("06581K"),
    QStringLiteral("06082"),
    QStringLiteral("06084"),
    QStringLiteral("0708"),
};
// Kinds 1 and 7 share "08", so a short code cannot be turned back into a kind.
const std::array<QString, MaxReturnKind + 1> ShortCodes = {
    QString(),
    QStringLiteral("08"),
    QStringLiteral("081K"),
    QStringLiteral("58"),
    QStringLiteral("581K"),
    QStringLiteral("082"),
    QStringLiteral("084"),
    QStringLiteral("08"),
};
const std::array<QString, MaxReturnKind + 1> KindWords = {
    QString(),
    QStringLiteral("bevallás"),
    QStringLiteral("adatszolgáltatás"),
    QStringLiteral("bevallás"),
    QStringLiteral("adatszolgáltatás"),
    QStringLiteral("bevallás"),
    QStringLiteral("bevallás"),
    QStringLiteral("bevallás"),
};

QString FormCodeOf(int kind)
{
    return kind >= 0 && kind <= MaxReturnKind ? FormCodes[kind] : QString();
}

QString ShortCodeOf(int kind)
{
    return kind >= 0 && kind <= MaxReturnKind ? ShortCodes[kind] : QString();
}

QString KindWordOf(int kind)
{
    return kind >= 0 && kind <= MaxReturnKind ? KindWords[kind] : QString();
}

namespace
{

// The old run-time library's integer reading: leading blanks, a sign, "$" or
// "0x" for hexadecimal, then nothing but digits; false on overflow.
bool strToInt(QStringView s, int& result)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    // At most one sign is taken; a second one reaches the digit loop and makes the text fail.
    if (i < n && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        negative = s[i++] == QLatin1Char('-');
    int base = 10;
    if (i < n && (s[i] == QLatin1Char('$') || s[i] == QLatin1Char('x') || s[i] == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == QLatin1Char('0') &&
               (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // A blank text, a lone sign or a bare "0x" has no digits and is refused; result is left
    // untouched.
    if (i >= n) return false;
    qint64 value = 0;
    // A negative decimal may go one further than a positive one, so "-2147483648" is read while
    // "2147483648" fails. Hexadecimal may fill all 32 bits.
    const qint64 limit = base == 16 ? qint64(0xFFFFFFFF) : qint64(INT_MAX) + (negative ? 1 : 0);
    for (; i < n; ++i) {
        // isDigit also accepts digits of other scripts, for which subtracting '0' would give
        // nonsense, hence the limit to codes below 128. Anything else, a trailing blank included,
        // gives -1 and fails the whole text.
        const int d = QChar(s[i]).isDigit() && s[i].unicode() < 128 ? s[i].unicode() - '0'
                      : base == 16 && s[i].toLower() >= QLatin1Char('a') && s[i].toLower() <= QLatin1Char('f')
                          ? s[i].toLower().unicode() - 'a' + 10
                          : -1;
        if (d < 0) return false;
        value = value * base + d;
        // Checked after each digit, so value is at most 32 bits wide before the next
        // multiplication and the 64-bit arithmetic cannot overflow.
        if (value > limit) return false;
    }
    // Hexadecimal is taken as a 32-bit pattern: "$FFFFFFFF" becomes -1.
    if (base == 16) value = static_cast<qint32>(static_cast<quint32>(value));
    result = static_cast<int>(negative ? -value : value);
    return true;
}

int strToIntDef(QStringView s, int fallback)
{
    int v = 0;
    return strToInt(s, v) ? v : fallback;
}

// Copy(S, Index, Count) with a 1-based index, as the routines below count.
QStringView copy(QStringView s, qsizetype index, qsizetype count)
{
    if (index < 1) index = 1;
    if (index > s.size() || count <= 0) return QStringView();
    // The count is cut to what is left: for "200703", index 5 and count 4 give "03".
    return s.mid(index - 1, std::min(count, s.size() - index + 1));
}

} // namespace

// --- TDokumentum ---

TDokumentum::TDokumentum() = default;

TDokumentum::~TDokumentum()
{
    Clear();
}

TStringList* TDokumentum::Items(int index) const
{
    return index >= 0 && index < Count() ? m_lists[index].get() : nullptr;
}

TStringList* TDokumentum::Add(const TStringList& list)
{
    return AddOwned(std::make_unique<TStringList>(list));
}

TStringList* TDokumentum::AddOwned(std::unique_ptr<TStringList> list)
{
    m_lists.push_back(std::move(list));
    // The list lives behind its own pointer, so this address stays valid when later additions move
    // the vector's storage.
    return m_lists.back().get();
}

TStringList* TDokumentum::ExtraItems(int index) const
{
    return index >= 0 && index < ExtraCount() ? m_extra[index].get() : nullptr;
}

TStringList* TDokumentum::AddExtra(const TStringList& list)
{
    m_extra.push_back(std::make_unique<TStringList>(list));
    return m_extra.back().get();
}

void TDokumentum::ClearExtra()
{
    while (!m_extra.empty())
        m_extra.pop_back();
}

void TDokumentum::Clear()
{
    while (!m_lists.empty())
        m_lists.pop_back();
    ClearExtra();
    m_name.clear();
    m_taxId.clear();
    m_periodFrom = 0;
    m_periodTo = 0;
}

void TDokumentum::Assign(const TDokumentum* source)
{
    // Assigning a document to itself would append to the very vector being walked and invalidate
    // the loop, so it is turned away here.
    if (!source || source == this) return;
    for (const auto& list : source->m_lists)
        Add(*list);
    for (const auto& list : source->m_extra)
        AddExtra(*list);
    m_name = source->m_name;
    m_taxId = source->m_taxId;
    m_periodFrom = source->m_periodFrom;
    m_periodTo = source->m_periodTo;
    m_kind = source->m_kind;
    m_marked = source->m_marked;
}

// --- TDokumentumok ---

TDokumentumok::TDokumentumok()
    : m_main(std::make_unique<TDokumentum>()), m_months(std::make_unique<TDokumentum>()),
      m_companyRecord(CompanyRecordSize, '\0')
{
    // Only this document carries the main mark; AddOwned takes the mark off whatever it receives.
    m_main->SetIsMain(true);
}

TDokumentumok::~TDokumentumok()
{
    Clear();
}

TDokumentum* TDokumentumok::Items(int index) const
{
    return index >= 0 && index < Count() ? m_docs[index].get() : nullptr;
}

int TDokumentumok::MarkedCount() const
{
    return static_cast<int>(
        std::count_if(m_docs.begin(), m_docs.end(), [](const auto& d) { return d->Marked(); }));
}

TDokumentum* TDokumentumok::Add(const TDokumentum& document)
{
    auto copy = std::make_unique<TDokumentum>();
    // The copy starts out empty, so Assign, which appends, leaves it with exactly the source's
    // lists.
    copy->Assign(&document);
    return AddOwned(std::move(copy));
}

TDokumentum* TDokumentumok::AddOwned(std::unique_ptr<TDokumentum> document)
{
    // The pointer is used unchecked, so the caller must pass a real document.
    document->SetIsMain(false);
    m_docs.push_back(std::move(document));
    return m_docs.back().get();
}

void TDokumentumok::Clear()
{
    m_docs.clear();
    m_main->Clear();
}

void TDokumentumok::SetCompanyRecord(const QByteArray& record)
{
    m_companyRecord = record.left(CompanyRecordSize);
    // Together with the cut above, this keeps the record at exactly CompanyRecordSize bytes: a
    // 700-byte record gets 73 zero bytes.
    if (m_companyRecord.size() < CompanyRecordSize)
        m_companyRecord.append(QByteArray(CompanyRecordSize - m_companyRecord.size(), '\0'));
}

int& TDokumentumok::MonthGrid(int row, int month)
{
    if (row < 1 || row > MonthGridRows || month < 1 || month > 12)
        throw platform::Exception(QStringLiteral("Month grid cell %1/%2 out of range").arg(row).arg(month));
    return m_monthGrid[row - 1][month - 1];
}

int TDokumentumok::MonthGrid(int row, int month) const
{
    // Casting the const away does no harm because the other overload only checks the range and
    // returns a reference, whose value is copied here.
    return const_cast<TDokumentumok*>(this)->MonthGrid(row, month);
}

// --- TIntegerLista ---

void TIntegerLista::Clear()
{
    m_items.clear();
    m_items.shrink_to_fit();
}

int TIntegerLista::Items(int index) const
{
    // A stored 0 and an index out of range look alike, so callers that must tell them apart have
    // to check Count.
    return index >= 0 && index < Count() ? m_items[index] : 0;
}

void TIntegerLista::Sort()
{
    std::stable_sort(m_items.begin(), m_items.end());
}

// --- plain routines ---

int ValueToInt(QStringView text)
{
    // The digits read as they are met, without collecting them: the
    // summaries read a value of every line of every person.
    const QStringView cut = text.left(20);
    bool negative = false;
    bool any = false;
    qint64 value = 0;
    for (const QChar c : cut) {
        if (c == QLatin1Char('-')) {
            // The sign is noted wherever it stands and other characters are skipped, so "12-3" and
            // "-1 2 3" both give -123.
            negative = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            any = true;
            value = value * 10 + (c.unicode() - u'0');
            // Testing after each digit keeps value small enough for the next step. Since the sign
            // is not considered, "-2147483648" also gives 0.
            if (value > INT_MAX) return 0; // too many digits: nothing
        }
    }
    if (!any) return 0;
    return negative ? -static_cast<int>(value) : static_cast<int>(value);
}

qint64 ValueToInt64(QStringView text)
{
    // As ValueToInt, digit by digit: a value beyond the 64-bit range is 0.
    bool negative = false;
    bool any = false;
    quint64 value = 0;
    for (const QChar c : text.left(20)) {
        if (c == QLatin1Char('-')) {
            negative = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            any = true;
            const unsigned digit = c.unicode() - u'0';
            // The test comes before the multiplication, as there is no wider type to overflow
            // into. With 922337203685477580 read so far, a 7 still fits and an 8 returns 0.
            if (value > (quint64(std::numeric_limits<qint64>::max()) - digit) / 10) return 0;
            value = value * 10 + digit;
        }
    }
    if (!any) return 0;
    return negative ? -static_cast<qint64>(value) : static_cast<qint64>(value);
}

QString DateToYMD(TDateTime date)
{
    if (date == 0) return QString();
    int y = 0, m = 0, d = 0;
    platform::DecodeDate(date, y, m, d);
    // Month and day are padded to two digits, so 5 March 2007 becomes "20070305".
    return QString::number(y) +
           QStringLiteral("%1%2").arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
}

TDateTime YMDToDate(const QString& text)
{
    if (text.isEmpty()) return 0;
    // Missing parts fall back as well: "200703" has no day characters, so it becomes 1 March 2007.
    const int year = strToIntDef(copy(text, 1, 4), 1980);
    const int month = strToIntDef(copy(text, 5, 2), 1);
    const int day = strToIntDef(copy(text, 7, 2), 1);
    return platform::EncodeDate(year, month, day);
}

TDateTime DottedTextToDate(const QString& text, bool yearLast)
{
    // The added "." closes the last part, since a part is recognised by the separator after it.
    QString s = (library::trimBlanks(text) + QLatin1Char('.')).left(20);
    // Every character that is not a digit becomes ".", and repeated dots collapse, so "2007-03-15"
    // and "2007. 03. 15" both end as "2007.03.15.". After a removal i stays put, because the next
    // character has moved into its place.
    for (qsizetype i = 0; i < s.size();) {
        if (!(s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9')) && s[i] != QLatin1Char('.'))
            s[i] = QLatin1Char('.');
        if (s[i] == QLatin1Char('.') && i > 0 && s[i - 1] == QLatin1Char('.'))
            s.remove(i, 1);
        else
            ++i;
    }
    // Each part is the fixed number of characters before the next ".", with a
    // default text when the part is too short to hold them.
    auto part = [&s](int width, const QString& defaultText, int defaultNumber) {
        const qsizetype p = s.indexOf(QLatin1Char('.')) + 1; // 1-based, 0 when none
        // With "3.15." left and width 2, p is 2, so the month falls back to "01"; with "03.15." p
        // is 3 and "03" is taken. A part longer than its width keeps its last characters.
        const QString partText = p > width ? s.mid(p - 1 - width, width) : defaultText;
        s = s.mid(p);
        return strToIntDef(partText, defaultNumber);
    };
    int year = 1980;
    // Each call of part consumes text from s, so the calls must run in the order the parts are
    // written.
    if (!yearLast) year = part(4, QStringLiteral("1980"), 1980);
    int month = part(2, QStringLiteral("01"), 1);
    int day = part(2, QStringLiteral("1"), 1);
    if (yearLast) year = part(4, QStringLiteral("1980"), 1980);
    // Zeros are lifted before encoding, so "0000.00.00" gives 1 January 1900, not the 1980
    // fallback meant for dates such as 30 February.
    if (day == 0) day = 1;
    if (month == 0) month = 1;
    if (year < 1900) year = 1900;
    TDateTime result = 0;
    if (!platform::TryEncodeDate(year, month, day, result)) result = platform::EncodeDate(1980, 1, 1);
    return result;
}

void SplitText(QChar separator, const QString& text, TStringList* list)
{
    if (!list) return;
    list->Clear();
    QStringView rest(text);
    for (;;) {
        const qsizetype p = rest.indexOf(separator);
        if (p < 0) break;
        list->Add(library::trimBlanks(rest.left(p).toString()));
        rest = rest.mid(p + 1);
    }
    // Emptiness is tested before trimming: "a;b;" gives two pieces, but "a;b; " gives a third,
    // empty one. Empty pieces in the middle are kept.
    if (!rest.isEmpty()) list->Add(library::trimBlanks(rest.toString()));
}

int NextCorrectionNumber(const QString& folder, int kind, int month)
{
    const QString prefix = ShortCodeOf(kind) + QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    const QString suffix = QStringLiteral(".xml");
    // For kind 1 and month 3 the prefix is "0803" and the length 10, so "080307.xml" counts as
    // serial 7 and the answer is 8.
    const qsizetype length = prefix.size() + 2 + suffix.size();
    int largest = 0;
    const QDir dir(platform::ToNativeSeparators(folder));
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        // The exact length keeps out longer names that merely begin with the same prefix.
        if (name.size() != length || !name.startsWith(prefix, Qt::CaseInsensitive) ||
            !name.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        // A serial that is not a number counts as 0 and so never raises the result.
        largest = std::max(largest, strToIntDef(QStringView(name).mid(prefix.size(), 2), 0));
    }
    return largest + 1;
}

QString ShiftPageInstance(const QString& code, int delta)
{
    const QString trimmed = library::trimBlanks(code);
    int instance = 0;
    // The instance number is the four characters after the first two. If they are not a number, or
    // delta is not positive, the code comes back trimmed but otherwise unchanged.
    if (delta <= 0 || trimmed.isEmpty() || !strToInt(copy(trimmed, 3, 4), instance)) return trimmed;
    return trimmed.left(2) + QStringLiteral("%1").arg(instance + delta, 4, 10, QLatin1Char('0')) +
           trimmed.mid(6);
}

} // namespace returns
