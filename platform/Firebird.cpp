/*
 * Wraps the Firebird client interfaces in database, transaction, statement, parameter and service
 * objects, and turns engine errors into EDatabaseError. A successful attach raises a generation
 * number, by which a statement notices that its prepared handle belongs to an earlier connection.
 * Transactions register with their database, so closing it can finish them before the attachment
 * goes. A statement rewrites named parameters to question marks, prepares, packs the values into
 * one input message and then opens a cursor or executes; the row lands in a buffer that the typed
 * getters decode by column offset. The service half works without a database object: it attaches
 * to the service manager, starts an action from a tagged byte buffer and reads the reply in
 * chunks.
 */
#include "platform/Firebird.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

using namespace Firebird;

#if defined(__SANITIZE_ADDRESS__)
// The client library and the embedded engine keep process-wide caches (iconv
// handles, plugin state) until exit; they are not our leaks.
extern "C" const char* __lsan_default_suppressions()
{
    // One "leak:" pattern per line; the sanitizer runtime matches each against the module and
    // function names in an allocation's stack.
    return "leak:libfbclient.so\nleak:libEngine12.so\n";
}
#endif

namespace platform
{

namespace
{

// Days between the engine's date origin (1858-11-17) and TDateTime's (1899-12-30).
constexpr int kDateShift = 15018;
constexpr double kTimeUnitsPerDay = 864000000.0; // 1/10000 s
// These ids match rows of kCharSets. NONE also serves decodeText as "use the connection's
// character set".
constexpr unsigned kCharSetNone = 0;
constexpr unsigned kCharSetOctets = 1;
constexpr unsigned kCharSetUtf8 = 4;

// The static is filled on the first call and shared from then on, so every wrapper below talks to
// one master interface.
IMaster* master()
{
    static IMaster* m = fb_get_master_interface();
    return m;
}

// Gives access to the parameter block builders and to the formatting of status vectors.
IUtil* util()
{
    return master()->getUtilInterface();
}

// A status wrapper that raises FbException and releases its status object.
class Status : public ThrowStatusWrapper
{
public:
    // getStatus() hands out a new status object for this wrapper alone, which is why the
    // destructor has to dispose of it.
    Status() : ThrowStatusWrapper(master()->getStatus()) {}
    ~Status() { dispose(); }
    // A copy would hold the same status object and dispose of it a second time.
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
};

// Reads everything it needs out of the exception's status while that is still alive, then throws
// our own exception type. Being noreturn, it lets guarded() end its catch block without a return
// value.
[[noreturn]] void raiseEngineError(const FbException& e)
{
    IStatus* status = e.getStatus();
    // The buffer size is passed along, so the message text is limited to what fits here.
    char text[2048];
    util()->formatStatus(text, sizeof text, status);
    const ISC_STATUS* errors = status->getErrors();
    const int sqlCode = static_cast<int>(isc_sqlcode(errors));
    // The vector starts with a tag followed by its value. Only when the first tag is isc_arg_gds
    // is the second element an engine code; otherwise 0 is reported.
    const int engineCode = (errors[0] == isc_arg_gds) ? static_cast<int>(errors[1]) : 0;
    throw EDatabaseError(QString::fromUtf8(text).trimmed(), sqlCode, engineCode);
}

// Runs engine calls and turns their failures into EDatabaseError.
template <class F> auto guarded(F&& f) -> decltype(f())
{
    // Only FbException is translated. An EDatabaseError thrown inside the callable, such as the
    // one for an unknown parameter name, passes through unchanged.
    try {
        return f();
    } catch (const FbException& e) {
        raiseEngineError(e);
    }
}

// Ties the engine's name and number for a character set to the Qt converter that can decode it.
struct CharSetName
{
    const char* name;
    unsigned id;
    const char* codec; // QStringConverter name; null: handled in code
};

// The ids must be the engine's own, because decodeText receives them straight from column
// metadata. The name is what lc_ctype and text_charset are looked up by.
const CharSetName kCharSets[] = {
    {"NONE", 0, nullptr},
    {"OCTETS", 1, nullptr},
    {"ASCII", 2, nullptr},
    {"UNICODE_FSS", 3, nullptr},
    {"UTF8", 4, nullptr},
    {"DOS437", 10, "IBM437"},
    {"DOS850", 11, "IBM850"},
    {"ISO8859_1", 21, "ISO-8859-1"},
    {"ISO8859_2", 22, "ISO-8859-2"},
    {"ISO8859_3", 23, "ISO-8859-3"},
    {"ISO8859_4", 34, "ISO-8859-4"},
    {"ISO8859_5", 35, "ISO-8859-5"},
    {"ISO8859_6", 36, "ISO-8859-6"},
    {"ISO8859_7", 37, "ISO-8859-7"},
    {"ISO8859_8", 38, "ISO-8859-8"},
    {"ISO8859_9", 39, "ISO-8859-9"},
    {"ISO8859_13", 40, "ISO-8859-13"},
    {"DOS852", 45, "IBM852"},
    {"DOS857", 46, "IBM857"},
    {"DOS866", 48, "IBM866"},
    {"WIN1250", 51, "windows-1250"},
    {"WIN1251", 52, "windows-1251"},
    {"WIN1252", 53, "windows-1252"},
    {"WIN1253", 54, "windows-1253"},
    {"WIN1254", 55, "windows-1254"},
    {"WIN1255", 58, "windows-1255"},
    {"WIN1256", 59, "windows-1256"},
    {"WIN1257", 60, "windows-1257"},
    {"KOI8R", 63, "KOI8-R"},
    {"KOI8U", 64, "KOI8-U"},
    {"WIN1258", 65, "windows-1258"},
};

// Null means either an unknown id or a row without a converter. singleByteTable treats both alike
// and falls back to kNoneCodec.
const char* codecName(unsigned id)
{
    for (const auto& c : kCharSets)
        if (c.id == id) return c.codec;
    return nullptr;
}

// Text without a character set of its own is read as the programs' code page.
const char* kNoneCodec = "windows-1250";

// Splits at the first "=", so a value may itself contain that sign. The name is trimmed and
// lowercased, the value is left untouched: " Password = a=b" gives "password" and " a=b". A line
// without "=" is all name with a null value, which suits flags such as "nowait".
std::pair<QString, QString> splitParam(const QString& line)
{
    const int eq = line.indexOf(u'=');
    if (eq < 0) return {line.trimmed().toLower(), QString()};
    return {line.left(eq).trimmed().toLower(), line.mid(eq + 1)};
}

// Message buffers are plain bytes, and an offset need not suit the alignment of T; copying the
// bytes avoids both misaligned and aliased access.
template <class T> T readAt(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Counterpart of readAt. Where the argument is a literal, T has to be spelled out:
// writeAt<short>(p, -1) stores two bytes, while a deduced int would store four and run into the
// neighbouring data.
template <class T> void writeAt(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Returns 1 for zero and for negative n. The largest power of ten that fits is 10^18, so n must
// not exceed 18.
std::int64_t pow10(int n)
{
    std::int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Moves the origin only: engine day 15018 becomes 0.0 and day 15020 becomes 2.0, which is
// 1900-01-01.
TDateTime fromIscDate(ISC_DATE d)
{
    return static_cast<double>(d) - kDateShift;
}

// The engine counts tenths of a millisecond, hence the division by 10. Noon is 432000000 units, or
// 43200000 ms, and comes out as 0.5.
TDateTime fromIscTime(ISC_TIME t)
{
    // Whole milliseconds, as TDateTime keeps them.
    return std::round(t / 10.0) / 86400000.0;
}

// Splits a TDateTime into the engine's day number and time of day.
void toIsc(TDateTime value, ISC_DATE& date, ISC_TIME& time)
{
    // Truncation goes toward zero and the fraction loses its sign, because a negative TDateTime
    // still counts its time forward from the start of the day. So -1.25 is day -1 at 06:00, giving
    // engine day 15017 and 21600000 ms.
    double days = std::trunc(value);
    double fraction = std::fabs(value - days);
    auto ms = static_cast<std::int64_t>(std::llround(fraction * 86400000.0));
    // Rounding can reach a full 24 hours, which is not a valid time of day. For 2.9999999999 the
    // result is 86400000 ms, so it is stored as day 3 at midnight.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += value < 0 ? -1 : 1;
    }
    // The reverse of fromIscDate; the milliseconds are then scaled by 10 to the engine's time
    // unit.
    date = static_cast<ISC_DATE>(days) + kDateShift;
    time = static_cast<ISC_TIME>(ms * 10);
}

// Formats an exact number without passing through floating point, using a decimal comma and
// dropping trailing zeros. With scale 3, -12340 gives "-12,34"; with scale 2, 500 gives plain "5".
QString exactText(std::int64_t unscaled, int scale)
{
    const bool negative = unscaled < 0;
    // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose positive
    // counterpart does not fit the signed type.
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - static_cast<std::uint64_t>(unscaled)
                                             : static_cast<std::uint64_t>(unscaled);
    const auto factor = static_cast<std::uint64_t>(pow10(scale));
    QString out = negative ? QStringLiteral("-") : QString();
    out += QString::number(magnitude / factor);
    if (scale > 0) {
        // The remainder loses its leading zeros as a number, so they are put back: 5 with scale 2
        // must read "0,05" and not "0,5".
        QString f = QString::number(magnitude % factor).rightJustified(scale, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        if (!f.isEmpty()) out += u',' + f;
    }
    return out;
}

// Expects the type code with its low bit, the nullable flag, already cleared, as describe() does.
// Codes not listed become Unknown, which AsVariant refuses.
FbKind kindOf(unsigned sqlType)
{
    switch (sqlType) {
    case SQL_TEXT:
        return FbKind::Char;
    case SQL_VARYING:
        return FbKind::VarChar;
    case SQL_SHORT:
        return FbKind::Smallint;
    case SQL_LONG:
        return FbKind::Integer;
    case SQL_INT64:
        return FbKind::Bigint;
    case SQL_FLOAT:
        return FbKind::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FbKind::Double;
    case SQL_TYPE_DATE:
        return FbKind::Date;
    case SQL_TYPE_TIME:
        return FbKind::Time;
    case SQL_TIMESTAMP:
        return FbKind::Timestamp;
    case SQL_BOOLEAN:
        return FbKind::Boolean;
    case SQL_BLOB:
        return FbKind::Blob;
    case SQL_ARRAY:
        return FbKind::Array;
    default:
        return FbKind::Unknown;
    }
}

// Decides whether a colon begins a parameter. A digit does not qualify, so a colon followed by a
// number stays ordinary text.
bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

// "$" is accepted here but not as a first character: ":RDB$ID" is one name, while ":$ID" is not
// taken as a parameter.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

// Decides between the network and the embedded engine for attach(). The order of the tests
// matters: "://" marks a URL, then a leading slash marks a local path even if a colon follows, and
// only then does a colon after at least one character mean a host. "server:/data/a.fdb" is remote,
// "/data/a:b.fdb" is local.
bool FbIsRemoteName(const QString& databaseName)
{
    const QString name = databaseName.trimmed();
    if (name.contains(QLatin1String("://"))) return true;
    if (name.startsWith(u'/')) return false;
    const int colon = name.indexOf(u':');
    return colon > 0;
}

// Ignores case and surrounding spaces but knows only the spellings in kCharSets. An unknown name
// yields -1, which differs from NONE's valid id 0, so callers must test for it.
int FbCharSetId(const QString& name)
{
    const QString upper = name.trimmed().toUpper();
    for (const auto& c : kCharSets)
        if (upper == QLatin1String(c.name)) return static_cast<int>(c.id);
    return -1;
}

// Reads see the latest committed record versions, and a lock conflict is reported at once instead
// of being waited out.
QStringList FbStandardTransactionParams()
{
    return {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
}

// --- FbDatabase -------------------------------------------------------------

namespace
{

// A single-byte character set as two tables, built once from Qt's decoder;
// a character the set cannot hold is written as "?".
struct SingleByteTable
{
    // Indexed by byte value; 0xFFFD marks a byte that has no character.
    std::array<char16_t, 256> toUnicode{};
    // The reverse direction. Characters missing from it are what encode() writes as "?".
    QHash<char16_t, char> fromUnicode;

    // Builds both directions by decoding each of the 256 bytes by itself.
    explicit SingleByteTable(const char* codec)
    {
        // Stateless keeps one byte from influencing how the next is decoded.
        QStringDecoder decoder(codec, QStringConverter::Flag::Stateless);
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const QString s = decoder.isValid() ? decoder.decode(QByteArrayView(&byte, 1)) : QString();
            // Anything but a single character counts as undecodable. The same branch covers a
            // converter that Qt does not offer: then bytes below 128 stand for themselves and the
            // rest become 0xFFFD.
            toUnicode[b] = s.size() == 1 ? s.at(0).unicode() : char16_t(b < 128 ? b : 0xFFFD);
        }
        // Runs downwards because insert() replaces an earlier entry: if two bytes decode to the
        // same character, the lower one is used for writing. Undecodable bytes are left out, or
        // the replacement character would be written as one of them.
        for (int b = 255; b >= 0; --b)
            if (toUnicode[b] != 0xFFFD) fromUnicode.insert(toUnicode[b], static_cast<char>(b));
    }

    // One byte makes exactly one UTF-16 unit, so the result can be sized up front and filled in
    // place.
    QString decode(const char* data, int length) const
    {
        QString out(length, Qt::Uninitialized);
        char16_t* d = reinterpret_cast<char16_t*>(out.data());
        for (int i = 0; i < length; ++i)
            d[i] = toUnicode[static_cast<unsigned char>(data[i])];
        return out;
    }

    // Works per UTF-16 unit, so the result has as many bytes as the text has units; a character
    // stored as a surrogate pair turns into two question marks.
    QByteArray encode(const QString& text) const
    {
        QByteArray out(text.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            out[i] = fromUnicode.value(text.at(i).unicode(), '?');
        return out;
    }
};

// Builds a table on first use and keeps it until the process ends. The returned reference stays
// valid as the map grows, which matters because FbDatabase::Impl stores its address.
const SingleByteTable& singleByteTable(unsigned charSetId)
{
    static std::map<unsigned, std::unique_ptr<SingleByteTable>> tables;
    auto& t = tables[charSetId];
    if (!t) {
        const char* codec = charSetId == kCharSetNone ? kNoneCodec : codecName(charSetId);
        // An id without a converter is read as kNoneCodec, the same as NONE, so a table is
        // returned for any number.
        t = std::make_unique<SingleByteTable>(codec ? codec : kNoneCodec);
    }
    return *t;
}

} // namespace

// Keeps the Firebird types behind a pointer to this struct; statements and transactions reach the
// attachment through impl().
struct FbDatabase::Impl
{
    // Null means not connected; Connected() tests nothing else.
    IAttachment* attachment = nullptr;
    const SingleByteTable* table = nullptr; // null: UTF-8
};

FbDatabase::FbDatabase() : m_impl(std::make_unique<Impl>()) {}

// Errors must not leave a destructor, so a failing Close is swallowed. Close also has to run
// first: SetDefaultDatabase refuses a transaction that still holds a handle.
FbDatabase::~FbDatabase()
{
    try {
        Close();
    } catch (const Exception&) {
        // A broken connection is gone either way.
    }
    // Works on a copy of the list, because SetDefaultDatabase(nullptr) calls
    // unregisterTransaction, which erases from m_transactions during the loop.
    for (FbTransaction* t : std::vector<FbTransaction*>(m_transactions))
        t->SetDefaultDatabase(nullptr);
}

// The first matching line wins. A missing name and a name without a value both give an empty
// string, so the caller cannot tell them apart.
QString FbDatabase::ParamValue(const QString& name) const
{
    const QString key = name.toLower();
    for (const QString& line : m_params) {
        const auto [k, v] = splitParam(line);
        if (k == key) return v;
    }
    return QString();
}

bool FbDatabase::Connected() const
{
    return m_impl->attachment != nullptr;
}

void FbDatabase::Open()
{
    attach(false);
}

// Shares attach() with Open; the flag selects the provider call and lets the creation-only
// parameters through.
void FbDatabase::CreateDatabase()
{
    attach(true);
}

// Translates m_params into a parameter block, attaches or creates, then picks the table for text
// conversion. An existing connection is closed first, so a failure further down leaves the object
// disconnected. Generation and character set change only after the engine has accepted the call.
void FbDatabase::attach(bool create)
{
    if (Connected()) Close();
    if (m_databaseName.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("Database name is missing"));

    QString charSet = QStringLiteral("NONE");
    // "text_charset=" names a single-byte character set our side converts
    // text with instead of the attachment's; it is not sent to the engine.
    // The older programs stored Windows-1250 bytes while talking ISO8859_2.
    QString textCharSet;
    guarded([&] {
        Status st;
        IXpbBuilder* dpb = util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        // Disposes of the builder on each way out, including the exception for an unknown
        // parameter.
        struct Release
        {
            IXpbBuilder* b;
            ~Release() { b->dispose(); }
        } release{dpb};
        for (const QString& line : m_params) {
            const auto [name, value] = splitParam(line);
            if (name.isEmpty()) continue;
            const QByteArray v = value.toUtf8();
            if (name == u"user_name") {
                dpb->insertString(&st, isc_dpb_user_name, v.constData());
            } else if (name == u"password") {
                dpb->insertString(&st, isc_dpb_password, v.constData());
            } else if (name == u"lc_ctype") {
                // Kept in upper case for the engine and for the FbCharSetId lookup after the
                // attach.
                charSet = value.trimmed().toUpper();
                dpb->insertString(&st, isc_dpb_lc_ctype, charSet.toLatin1().constData());
            } else if (name == u"text_charset") {
                textCharSet = value.trimmed().toUpper();
            } else if (name == u"sql_role_name") {
                dpb->insertString(&st, isc_dpb_sql_role_name, v.constData());
            } else if (name == u"sql_dialect") {
                dpb->insertInt(&st, isc_dpb_sql_dialect, value.trimmed().toInt());
            } else if (name == u"num_buffers") {
                dpb->insertInt(&st, isc_dpb_num_buffers, value.trimmed().toInt());
            } else if (name == u"page_size") {
                // This and set_db_charset only make sense for a new database. Open skips them
                // silently, so one parameter list can serve both calls.
                if (create) dpb->insertInt(&st, isc_dpb_page_size, value.trimmed().toInt());
            } else if (name == u"set_db_charset") {
                if (create) dpb->insertString(&st, isc_dpb_set_db_charset, v.constData());
            } else {
                // A misspelt name stops the call before the provider is asked, instead of
                // connecting without the intended setting.
                throw EDatabaseError(QStringLiteral("Unknown connection parameter: %1").arg(name));
            }
        }
        // A local name is restricted to the embedded engine, so the client does not go looking for
        // a server to open the path.
        if (!FbIsRemoteName(m_databaseName)) dpb->insertString(&st, isc_dpb_config, "Providers=Engine12");

        IProvider* provider = master()->getDispatcher();
        const QByteArray path = m_databaseName.trimmed().toUtf8();
        try {
            // Assigned only when the call succeeds; if it throws, the pointer stays null and
            // Connected() keeps answering false.
            m_impl->attachment =
                create ? provider->createDatabase(&st, path.constData(), dpb->getBufferLength(&st),
                                                  dpb->getBuffer(&st))
                       : provider->attachDatabase(&st, path.constData(), dpb->getBufferLength(&st),
                                                  dpb->getBuffer(&st));
        } catch (...) {
            // The dispatcher is a counted reference of ours and has to be given back on the
            // failing path as well as on the normal one below.
            provider->release();
            throw;
        }
        provider->release();
    });

    // Statements remember the generation they were prepared under; raising it makes Prepared()
    // false for those left from an earlier connection.
    ++m_generation;
    m_charSet = charSet;
    const int id = FbCharSetId(charSet);
    // A name missing from kCharSets is treated as NONE here, although m_charSet keeps the spelling
    // that was given.
    m_charSetId = id < 0 ? kCharSetNone : static_cast<unsigned>(id);
    // 3 is UNICODE_FSS, handled as UTF-8 throughout. A null table is the sign for that.
    const bool utf8 = m_charSetId == kCharSetUtf8 || m_charSetId == 3;
    m_impl->table = utf8 ? nullptr : &singleByteTable(m_charSetId);
    const int textId = textCharSet.isEmpty() ? -1 : FbCharSetId(textCharSet);
    // The override applies only between single-byte sets; unknown names (-1), NONE (0) and the
    // UTF-8 kinds are ignored. With lc_ctype=ISO8859_2 and text_charset=WIN1250 the id stays 22
    // for comparison with columns, while the table is the one for 51.
    if (!utf8 && textId > 0 && textId != kCharSetUtf8 && textId != 3)
        m_impl->table = &singleByteTable(static_cast<unsigned>(textId));
}

// Transactions are finished before the attachment they depend on is detached. If a rollback fails,
// databaseGone() drops the handle locally so that the transaction no longer counts as active. Does
// nothing when not connected.
void FbDatabase::Close()
{
    if (!Connected()) return;
    for (FbTransaction* t : std::vector<FbTransaction*>(m_transactions)) {
        if (t->InTransaction()) {
            try {
                t->Rollback();
            } catch (const Exception&) {
                t->databaseGone();
            }
        }
    }
    IAttachment* att = m_impl->attachment;
    // Cleared before the detach, so the object counts as closed whatever the engine answers.
    m_impl->attachment = nullptr;
    try {
        Status st;
        att->detach(&st);
    } catch (const FbException&) {
        // The connection is lost; the handle is released below all the same.
        att->release();
    }
}

// Stricter than Close: a failing rollback or drop is passed to the caller, and the attachment then
// stays in place so the call can be repeated or the database closed.
void FbDatabase::DropDatabase()
{
    if (!Connected()) throw EDatabaseError(QStringLiteral("Database not connected"));
    for (FbTransaction* t : std::vector<FbTransaction*>(m_transactions))
        if (t->InTransaction()) t->Rollback();
    guarded([&] {
        Status st;
        m_impl->attachment->dropDatabase(&st);
    });
    // A successful drop has already consumed the attachment, so the pointer is just forgotten;
    // detaching or releasing it here would touch a dead object.
    m_impl->attachment = nullptr;
}

// Stops at the first rollback that fails, so transactions later in the list may still be active
// when an exception arrives.
void FbDatabase::RollbackActiveTransactions()
{
    for (FbTransaction* t : std::vector<FbTransaction*>(m_transactions))
        if (t->InTransaction()) t->Rollback();
}

// Adding the same transaction twice has no effect, which keeps the loops over the list from
// handling one twice.
void FbDatabase::registerTransaction(FbTransaction* transaction)
{
    if (std::find(m_transactions.begin(), m_transactions.end(), transaction) == m_transactions.end())
        m_transactions.push_back(transaction);
}

// Also forgets the transaction as default, because statements without one of their own would
// otherwise follow a dangling pointer.
void FbDatabase::unregisterTransaction(FbTransaction* transaction)
{
    m_transactions.erase(std::remove(m_transactions.begin(), m_transactions.end(), transaction),
                         m_transactions.end());
    if (m_defaultTransaction == transaction) m_defaultTransaction = nullptr;
}

// Used for SQL text as well as for values, so literals inside a statement are converted the same
// way as parameters.
QByteArray FbDatabase::encodeText(const QString& text) const
{
    if (!m_impl->table) return text.toUtf8();
    return m_impl->table->encode(text);
}

// charSetId is the column's own set; NONE stands for "not stated" and takes the connection's. Sets
// with a fixed rule are handled in the switch, the rest through a byte table.
QString FbDatabase::decodeText(const char* data, int length, unsigned charSetId) const
{
    if (charSetId == kCharSetNone) charSetId = m_charSetId;
    switch (charSetId) {
    case 3:
    case kCharSetUtf8:
        return QString::fromUtf8(data, length);
    // For OCTETS, ASCII (2) and ISO8859_1 (21) a byte's value is taken as its code point, so no
    // table is needed.
    case kCharSetOctets:
    case 2:
    case 21:
        return QString::fromLatin1(data, length);
    default:
        break;
    }
    // This table may be the text_charset one. With connection set 22 overridden by 51, columns
    // marked 22 or NONE are read through 51, while a column of another set, say 52, goes to its
    // own table below.
    if (m_impl->table && charSetId == m_charSetId) return m_impl->table->decode(data, length);
    return singleByteTable(charSetId).decode(data, length);
}

// For statements without parameters or results, which is why the last four arguments are null. The
// caller must have started the transaction; the default transaction is not consulted here.
void FbDatabase::ExecuteImmediate(FbTransaction& transaction, const QString& sql)
{
    if (!Connected()) throw EDatabaseError(QStringLiteral("Database not connected"));
    if (!transaction.InTransaction()) throw EDatabaseError(QStringLiteral("Transaction is not active"));
    const QByteArray text = encodeText(sql);
    guarded([&] {
        Status st;
        // Length 0 tells the engine that the text ends at its null byte.
        m_impl->attachment->execute(&st, static_cast<ITransaction*>(transaction.handle()), 0,
                                    text.constData(), SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
    });
}

// Runs in a short read-only transaction of its own, so it neither needs nor disturbs the caller's.
// If something throws, the destructor of tr rolls back.
QStringList FbDatabase::StoredProcedureNames()
{
    FbTransaction tr(this);
    tr.SetParams({QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait"),
                  QStringLiteral("read")});
    tr.StartTransaction();
    QStringList names;
    {
        // The inner block destroys the statement, and with it the cursor, before the transaction
        // is committed.
        FbStatement q(this, &tr);
        q.SetSQL(QStringLiteral("select rdb$procedure_name from rdb$procedures order by 1"));
        q.ExecQuery();
        while (!q.Eof()) {
            names << q.AsString(0).trimmed();
            q.Next();
        }
    }
    tr.Commit();
    return names;
}

// --- FbTransaction ----------------------------------------------------------

FbTransaction::FbTransaction(FbDatabase* database)
{
    // Registers with the database, and becomes its default transaction if it has none yet.
    SetDefaultDatabase(database);
}

// An unfinished transaction is rolled back, not committed. If that fails, the handle is released
// instead, since a destructor must not throw.
FbTransaction::~FbTransaction()
{
    if (m_handle) {
        try {
            Rollback();
        } catch (const Exception&) {
            release();
        }
    }
    // Without this the database would keep a pointer to a destroyed object and use it in Close.
    if (m_database) m_database->unregisterTransaction(this);
}

// Null detaches the transaction from its database. A change is refused while a handle exists,
// because that handle belongs to the old attachment.
void FbTransaction::SetDefaultDatabase(FbDatabase* database)
{
    if (database == m_database) return;
    if (m_handle) throw EDatabaseError(QStringLiteral("Cannot change the database of an active transaction"));
    if (m_database) m_database->unregisterTransaction(this);
    m_database = database;
    if (m_database) {
        m_database->registerTransaction(this);
        // The first transaction to arrive becomes the default; later ones leave that choice alone.
        if (!m_database->DefaultTransaction()) m_database->SetDefaultTransaction(this);
    }
}

// Turns the parameter names into a transaction block in the order given and starts. An unknown
// name throws before the engine is involved, and an empty list leaves the isolation to the
// engine's defaults.
void FbTransaction::StartTransaction()
{
    if (m_handle) throw EDatabaseError(QStringLiteral("Transaction is active"));
    if (!m_database || !m_database->Connected())
        throw EDatabaseError(QStringLiteral("Database not connected"));
    guarded([&] {
        Status st;
        IXpbBuilder* tpb = util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
        struct Release
        {
            IXpbBuilder* b;
            ~Release() { b->dispose(); }
        } release{tpb};
        // Apart from lock_timeout the names are plain flags: a value after "=" is ignored, so
        // "nowait=0" still means nowait.
        for (const QString& line : m_params) {
            const auto [name, value] = splitParam(line);
            if (name.isEmpty()) continue;
            if (name == u"read_committed")
                tpb->insertTag(&st, isc_tpb_read_committed);
            else if (name == u"rec_version")
                tpb->insertTag(&st, isc_tpb_rec_version);
            else if (name == u"no_rec_version")
                tpb->insertTag(&st, isc_tpb_no_rec_version);
            else if (name == u"concurrency")
                tpb->insertTag(&st, isc_tpb_concurrency);
            else if (name == u"consistency")
                tpb->insertTag(&st, isc_tpb_consistency);
            else if (name == u"nowait")
                tpb->insertTag(&st, isc_tpb_nowait);
            else if (name == u"wait")
                tpb->insertTag(&st, isc_tpb_wait);
            else if (name == u"read")
                tpb->insertTag(&st, isc_tpb_read);
            else if (name == u"write")
                tpb->insertTag(&st, isc_tpb_write);
            else if (name == u"lock_timeout")
                tpb->insertInt(&st, isc_tpb_lock_timeout, value.trimmed().toInt());
            else
                throw EDatabaseError(QStringLiteral("Unknown transaction parameter: %1").arg(name));
        }
        // Stays null if the start fails, so InTransaction() does not report a transaction that
        // never began.
        m_handle = m_database->impl()->attachment->startTransaction(&st, tpb->getBufferLength(&st),
                                                                    tpb->getBuffer(&st));
    });
}

// On success the engine's object releases itself, so the handle is only cleared. If the commit
// throws, the handle is kept and the caller can still roll back.
void FbTransaction::Commit()
{
    if (!m_handle) throw EDatabaseError(QStringLiteral("Transaction is not active"));
    guarded([&] {
        Status st;
        static_cast<ITransaction*>(m_handle)->commit(&st);
    });
    m_handle = nullptr;
}

// Follows the same rule as Commit: after a failure the handle is still there, and the destructor
// and FbDatabase::Close then have to drop it themselves.
void FbTransaction::Rollback()
{
    if (!m_handle) throw EDatabaseError(QStringLiteral("Transaction is not active"));
    guarded([&] {
        Status st;
        static_cast<ITransaction*>(m_handle)->rollback(&st);
    });
    m_handle = nullptr;
}

// Makes the changes permanent but keeps the handle, so the transaction stays active and no new
// StartTransaction is needed, or allowed.
void FbTransaction::CommitRetaining()
{
    if (!m_handle) throw EDatabaseError(QStringLiteral("Transaction is not active"));
    guarded([&] {
        Status st;
        static_cast<ITransaction*>(m_handle)->commitRetaining(&st);
    });
}

// Undoes the changes and, like CommitRetaining, leaves the transaction active under the same
// handle.
void FbTransaction::RollbackRetaining()
{
    if (!m_handle) throw EDatabaseError(QStringLiteral("Transaction is not active"));
    guarded([&] {
        Status st;
        static_cast<ITransaction*>(m_handle)->rollbackRetaining(&st);
    });
}

// Gives up our reference without asking for a commit or rollback. Meant for the case where a
// rollback has already failed; a null handle is accepted.
void FbTransaction::release()
{
    if (m_handle) static_cast<ITransaction*>(m_handle)->release();
    m_handle = nullptr;
}

// Called by FbDatabase::Close when the rollback failed, just before the attachment is detached.
void FbTransaction::databaseGone()
{
    release();
}

// --- FbParam ----------------------------------------------------------------

void FbParam::SetAsString(const QString& value)
{
    // The type tag says which member holds the value. The other members keep whatever an earlier
    // setter stored, so reading one without checking the tag can return a stale value.
    m_type = Type::String;
    m_text = value;
}

// m_int is shared by the Int64, Scaled and Boolean types.
void FbParam::SetAsInt64(std::int64_t value)
{
    m_type = Type::Int64;
    m_int = value;
}

// Holds an exact decimal as an integer plus its number of decimals: 12345 with scale 2 means
// 123.45.
void FbParam::SetAsScaled(std::int64_t unscaled, int scale)
{
    // 18 decimals is the most a 64-bit integer can carry, and also the limit of pow10(). The check
    // comes first, so a refused call leaves the old value intact.
    if (scale < 0 || scale > 18) throw EDatabaseError(QStringLiteral("Invalid scale %1").arg(scale));
    m_type = Type::Scaled;
    m_int = unscaled;
    m_scale = scale;
}

void FbParam::SetAsDouble(double value)
{
    m_type = Type::Double;
    m_double = value;
}

// The three date setters and SetAsDouble share m_double; only the tag tells ExecQuery which engine
// type to send.
void FbParam::SetAsDateTime(TDateTime value)
{
    m_type = Type::DateTime;
    m_double = value;
}

void FbParam::SetAsDate(TDateTime value)
{
    m_type = Type::Date;
    m_double = value;
}

void FbParam::SetAsTime(TDateTime value)
{
    m_type = Type::Time;
    m_double = value;
}

// Stored as 0 or 1 so that it can also be sent to a SMALLINT column, as databases without a
// BOOLEAN type use.
void FbParam::SetAsBoolean(bool value)
{
    m_type = Type::Boolean;
    m_int = value ? 1 : 0;
}

void FbParam::SetAsBytes(const QByteArray& value)
{
    m_type = Type::Bytes;
    m_bytes = value;
}

// Chooses the setter that keeps the value exact. Empty and Null both clear the parameter.
void FbParam::SetAsVariant(const Variant& value)
{
    switch (value.VarType()) {
    case varEmpty:
    case varNull:
        Clear();
        break;
    case varBoolean:
        SetAsBoolean(value.ToBoolean());
        break;
    // Every integer kind goes out as 64 bits; the engine narrows it to the column's type and
    // reports a value that does not fit.
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        SetAsInt64(value.ToInt64());
        break;
    case varSingle:
    case varDouble:
        SetAsDouble(value.ToDouble());
        break;
    case varCurrency:
        // Currency is an integer with four decimals, so 1.5 travels as 15000 with scale 4 and does
        // not touch floating point.
        SetAsScaled(value.ToCurrencyScaled(), 4);
        break;
    case varDate:
        SetAsDateTime(value.ToDate());
        break;
    case varByteArray:
        SetAsBytes(value.ToBytes());
        break;
    default:
        // Kinds without a case of their own are sent as their text, leaving the conversion to the
        // engine.
        SetAsString(value.ToString());
        break;
    }
}

// --- FbStatement ------------------------------------------------------------

struct FbStatement::Impl
{
    // How one parameter is sent; type 0 keeps the statement's own.
    struct InSlot
    {
        unsigned type = 0;
        unsigned length = 0;
        int scale = 0;
        unsigned charSet = 0;
        // Comparing whole slots is how ExecQuery finds out whether the cached message layout still
        // fits the new values.
        bool operator==(const InSlot&) const = default;
    };
    // Where one parameter's value and null flag sit in the input message, read once per layout so
    // that a repeated execution need not ask the metadata again.
    struct InLayout
    {
        unsigned type;
        unsigned offset;
        unsigned nullOffset;
    };

    IStatement* statement = nullptr;
    // The parameters as the engine described them at prepare time; it remains the starting point
    // for each adapted layout.
    IMessageMetadata* input = nullptr;
    IMessageMetadata* output = nullptr;
    // The adapted layout for the value types in cachedSignature; null until the first execution
    // with parameters. The signature, inLayout and inLength describe this object and must change
    // together with it.
    IMessageMetadata* cachedInput = nullptr;
    std::vector<InSlot> cachedSignature;
    std::vector<InLayout> inLayout;
    unsigned inLength = 0;
    unsigned type = 0;

    // Frees what Prepare and ExecQuery gathered. A successful free() also releases the statement
    // object, so release() is called only when it throws, for example when the connection is gone.
    // The pointers are cleared, so a second call does nothing.
    void releaseAll()
    {
        if (cachedInput) cachedInput->release();
        cachedInput = nullptr;
        cachedSignature.clear();
        if (input) input->release();
        if (output) output->release();
        if (statement) {
            try {
                Status st;
                statement->free(&st);
            } catch (const FbException&) {
                statement->release();
            }
        }
        input = output = nullptr;
        statement = nullptr;
    }
};

// Both pointers are borrowed. Nothing is sent to the engine before Prepare.
FbStatement::FbStatement(FbDatabase* database, FbTransaction* transaction)
    : m_impl(std::make_unique<Impl>()), m_database(database), m_transaction(transaction)
{
}

FbStatement::~FbStatement()
{
    try {
        Unprepare();
    } catch (const Exception&) {
        // Released with the attachment.
    }
}

// A prepared handle belongs to one attachment, so it has to go before the database changes.
void FbStatement::SetDatabase(FbDatabase* database)
{
    if (database == m_database) return;
    Unprepare();
    m_database = database;
}

// Only the cursor is tied to the transaction. The prepared statement belongs to the attachment and
// survives the switch.
void FbStatement::SetTransaction(FbTransaction* transaction)
{
    if (transaction == m_transaction) return;
    Close();
    m_transaction = transaction;
}

// Setting the same text again keeps the prepared handle, which makes repeated assignment in a loop
// cheap. For a new text the old parameters stay until parseSql takes over those whose names match.
void FbStatement::SetSQL(const QString& sql)
{
    if (sql == m_sql) return;
    Unprepare();
    m_sql = sql;
}

// The statement's own transaction comes first, then the database's default. It throws instead of
// starting one, so callers get a transaction that is already running.
FbTransaction* FbStatement::activeTransaction() const
{
    FbTransaction* t =
        m_transaction ? m_transaction : (m_database ? m_database->DefaultTransaction() : nullptr);
    if (!t) throw EDatabaseError(QStringLiteral("Transaction not assigned"));
    if (!t->InTransaction()) throw EDatabaseError(QStringLiteral("Transaction is not active"));
    return t;
}

// A statement prepared under generation 1 is no longer prepared once a reconnect has made it 2,
// even though its pointer is still set.
bool FbStatement::Prepared() const
{
    // A statement of an earlier connection is gone with it.
    return m_impl->statement != nullptr && m_database && m_database->Connected() &&
           m_database->generation() == m_generation;
}

// The cursor must be closed before the statement it came from is freed. Parameter values are kept
// so that they survive a new Prepare.
void FbStatement::Unprepare()
{
    Close();
    m_impl->releaseAll();
    m_columns.clear();
    m_row.clear();
}

// Replaces ":Name" and "?" by positional markers, outside literals, quoted
// names and comments; repeated names share one parameter.
void FbStatement::parseSql()
{
    // The old parameters are set aside so that values assigned before a re-prepare can be carried
    // over by name.
    std::vector<FbParam> old = std::move(m_params);
    m_params.clear();
    m_paramSlots.clear();
    QString out;
    out.reserve(m_sql.size());
    const QString& s = m_sql;
    const int n = static_cast<int>(s.size());
    // Emits one "?" and records which parameter feeds it. For "a = :X or b = :x or c = ?" there
    // are two parameters, X and an unnamed one, and m_paramSlots becomes 0, 0, 1.
    auto addSlot = [&](const QString& name) {
        int index = -1;
        // An unnamed marker skips the search, so each "?" gets a parameter of its own and starts
        // without a carried-over value.
        if (!name.isEmpty()) {
            for (int i = 0; i < static_cast<int>(m_params.size()); ++i)
                if (m_params[i].Name().compare(name, Qt::CaseInsensitive) == 0) index = i;
        }
        if (index < 0) {
            FbParam p;
            for (const FbParam& o : old)
                if (!name.isEmpty() && o.Name().compare(name, Qt::CaseInsensitive) == 0) p = o;
            p.setName(name);
            m_params.push_back(p);
            index = static_cast<int>(m_params.size()) - 1;
        }
        m_paramSlots.push_back(index);
        out += u'?';
    };
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c == u'\'' || c == u'"') {
            int j = i + 1;
            while (j < n) {
                if (s[j] == c) {
                    // A doubled quote is an escaped one and does not end the literal: in 'it''s
                    // :x' the colon stays text.
                    if (j + 1 < n && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // j stands on the closing quote, hence the + 1. In an unterminated literal j equals n;
            // mid() stops at the end of the text and the loop finishes, leaving the error to the
            // engine.
            out += s.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            // Stops in front of the line break, which the next round copies as an ordinary
            // character.
            const int j = s.indexOf(u'\n', i);
            const int end = j < 0 ? n : j;
            out += s.mid(i, end - i);
            i = end;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const int j = s.indexOf(QLatin1String("*/"), i + 2);
            const int end = j < 0 ? n : j + 2;
            out += s.mid(i, end - i);
            i = end;
        } else if (c == u'?') {
            // Question marks count as parameters even when m_paramCheck is off, because the engine
            // counts them too. The flag only switches off the colon forms below.
            addSlot(QString());
            ++i;
        } else if (m_paramCheck && c == u':' && i + 1 < n && isIdentStart(s[i + 1])) {
            int j = i + 1;
            while (j < n && isIdentChar(s[j]))
                ++j;
            addSlot(s.mid(i + 1, j - i - 1));
            i = j;
        } else if (m_paramCheck && c == u':' && i + 1 < n && s[i + 1] == u'"') {
            // The form :"Name" allows names with spaces or other signs. It ends at the next quote;
            // doubled quotes have no special meaning here.
            const int j = s.indexOf(u'"', i + 2);
            if (j < 0) throw EDatabaseError(QStringLiteral("Unterminated parameter name"));
            addSlot(s.mid(i + 2, j - i - 2));
            i = j + 1;
        } else {
            out += c;
            ++i;
        }
    }
    // m_sql keeps the caller's text, so SetSQL can compare against it; the engine sees only this
    // rewritten copy.
    m_preparedSql = out;
}

// Needs an open connection and a running transaction, which the engine requires even for
// preparing. Returns at once if the handle is still valid for this connection. After a failure in
// the engine's prepare, in the count comparison or in describe(), everything acquired is released.
void FbStatement::Prepare()
{
    if (Prepared()) return;
    // Clears a handle left over from an earlier connection, which Prepared() no longer counts but
    // which still has to be released.
    Unprepare();
    if (!m_database || !m_database->Connected())
        throw EDatabaseError(QStringLiteral("Database not connected"));
    if (m_sql.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("Empty query"));
    FbTransaction* tr = activeTransaction();
    parseSql();
    const QByteArray text = m_database->encodeText(m_preparedSql);
    m_generation = m_database->generation();
    try {
        guarded([&] {
            Status st;
            m_impl->statement = m_database->impl()->attachment->prepare(
                &st, static_cast<ITransaction*>(tr->handle()), 0, text.constData(), SQL_DIALECT_V6,
                IStatement::PREPARE_PREFETCH_METADATA);
            m_impl->type = m_impl->statement->getType(&st);
            m_impl->input = m_impl->statement->getInputMetadata(&st);
            m_impl->output = m_impl->statement->getOutputMetadata(&st);
        });
    } catch (...) {
        // Prepared() looks at the statement pointer alone, so a half-filled Impl must not be left
        // behind.
        Unprepare();
        throw;
    }
    const unsigned count = guarded([&] {
        Status st;
        return m_impl->input->getCount(&st);
    });
    // ExecQuery pairs engine parameter i with m_paramSlots[i]. If the parser and the engine
    // disagree on the number, values could reach the wrong place, so the statement is refused.
    if (count != m_paramSlots.size()) {
        Unprepare();
        throw EDatabaseError(QStringLiteral("The statement has %1 parameters, the text names %2")
                                 .arg(count)
                                 .arg(m_paramSlots.size()));
    }
    try {
        describe();
    } catch (...) {
        Unprepare();
        throw;
    }
}

// Copies the output metadata into m_columns, so the getters can decode rows without asking the
// engine, and sizes the row buffer to match the offsets.
void FbStatement::describe()
{
    m_columns.clear();
    guarded([&] {
        Status st;
        IMessageMetadata* meta = m_impl->output;
        const unsigned count = meta->getCount(&st);
        m_columns.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            FbColumn c;
            const auto name = [&](const char* s) {
                // Names come without a character set; passing NONE makes decodeText use the
                // connection's.
                return m_database->decodeText(s, static_cast<int>(std::strlen(s)), kCharSetNone);
            };
            c.Name = name(meta->getAlias(&st, i));
            c.FieldName = name(meta->getField(&st, i));
            c.RelationName = name(meta->getRelation(&st, i));
            // Columns without an alias are then still found by FieldIndex, which searches Name
            // only.
            if (c.Name.isEmpty()) c.Name = c.FieldName;
            // The lowest bit only says that the column may be null; with it cleared the code can
            // be compared with the SQL_ constants.
            c.SqlType = static_cast<int>(meta->getType(&st, i) & ~1u);
            c.Kind = kindOf(static_cast<unsigned>(c.SqlType));
            c.SubType = meta->getSubType(&st, i);
            // The engine states decimals as a negative exponent: NUMERIC(9,2) reports -2, kept
            // here as 2 for pow10 and exactText.
            c.Scale = -meta->getScale(&st, i);
            if (c.Kind == FbKind::Blob || c.Kind == FbKind::Array) c.Scale = 0;
            if (c.Kind == FbKind::Float || c.Kind == FbKind::Double) c.Scale = 0;
            c.Length = meta->getLength(&st, i);
            c.CharSet = meta->getCharSet(&st, i);
            c.Offset = meta->getOffset(&st, i);
            c.NullOffset = meta->getNullOffset(&st, i);
            c.Nullable = meta->isNullable(&st, i);
            m_columns.push_back(c);
        }
        // One message holds the whole row, null flags included; each fetch overwrites it.
        m_row.assign(meta->getMessageLength(&st), 0);
    });
}

// Prepares on demand, since the parameters are known only after parsing. The reference lasts until
// the next parse, which rebuilds m_params.
FbParam& FbStatement::Param(int index)
{
    if (!Prepared()) Prepare();
    if (index < 0 || index >= ParamCount())
        throw EDatabaseError(QStringLiteral("Parameter index out of range"));
    return m_params[index];
}

// Ignores case and returns null for an unknown name. As repeated names share one parameter,
// setting the result fills every place where the name occurs.
FbParam* FbStatement::FindParam(const QString& name)
{
    if (!Prepared()) Prepare();
    for (FbParam& p : m_params)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

// For callers that treat a missing parameter as an error; FindParam is the form to probe with.
FbParam& FbStatement::ParamByName(const QString& name)
{
    FbParam* p = FindParam(name);
    if (!p) throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
    return *p;
}

// The type is meaningful only while the statement is prepared, hence the first test. ExecQuery
// uses the answer to choose between a cursor and a plain execution.
bool FbStatement::IsSelect() const
{
    return Prepared() &&
           (m_impl->type == isc_info_sql_stmt_select || m_impl->type == isc_info_sql_stmt_select_for_upd);
}

// Prepares if needed, packs the parameters into one message, then opens a cursor or executes. On
// return the first row is already loaded, so a read loop tests Eof(), uses the row and then calls
// Next().
void FbStatement::ExecQuery()
{
    if (!Prepared()) Prepare();
    // A cursor from the previous run must be gone before the same statement is opened again.
    Close();
    // Checked here as well, because Prepare may have been skipped and the transaction may have
    // ended since.
    FbTransaction* tr = activeTransaction();
    auto* tra = static_cast<ITransaction*>(tr->handle());
    IAttachment* att = m_database->impl()->attachment;

    guarded([&] {
        Status st;
        IMessageMetadata* inMeta = nullptr;
        std::vector<unsigned char> inBuf;

        const unsigned inCount = m_impl->input->getCount(&st);
        if (inCount > 0) {
            // Each value goes in its own type and the engine converts it to the
            // column's; the message layout is kept while the types stay the same.
            std::vector<Impl::InSlot> sig(inCount);
            std::vector<QByteArray> texts(inCount);
            for (unsigned i = 0; i < inCount; ++i) {
                // Goes through the slot table, so a name used twice is written into both
                // positions.
                const FbParam& p = m_params[m_paramSlots[i]];
                const unsigned origType = m_impl->input->getType(&st, i) & ~1u;
                const bool isBlob = origType == SQL_BLOB;
                Impl::InSlot& slot = sig[i];
                switch (p.ValueType()) {
                case FbParam::Type::Null:
                    // A null needs no type of its own; the slot stays 0 and just the flag is set
                    // later.
                    break;
                case FbParam::Type::String:
                case FbParam::Type::Bytes: {
                    // Text for a blob column keeps the blob type; the content is stored as a
                    // separate blob below and the message carries its id.
                    if (isBlob) break;
                    const bool bytes = p.ValueType() == FbParam::Type::Bytes;
                    texts[i] = bytes ? p.bytes() : m_database->encodeText(p.text());
                    // A VARCHAR holds at most 32765 bytes. The limit applies after encoding, so in
                    // UTF-8 it can be reached with fewer characters.
                    if (texts[i].size() > 32765)
                        throw EDatabaseError(
                            QStringLiteral("Parameter value too long (%1 bytes)").arg(texts[i].size()));
                    const bool textColumn = origType == SQL_VARYING || origType == SQL_TEXT;
                    const unsigned declared = textColumn ? m_impl->input->getLength(&st, i) : 0;
                    // The length is at least the column's declared one, so that values of
                    // differing size share a layout: for a 20-byte column, 3 and 7 bytes both give
                    // 20 and the cache holds, while 25 bytes give 25 and a new layout. The minimum
                    // of 1 covers empty text for a target without a declared length. Bytes are
                    // marked OCTETS so that the engine does not convert them.
                    slot = {SQL_VARYING, std::max({1u, declared, static_cast<unsigned>(texts[i].size())}), 0,
                            bytes ? kCharSetOctets : m_database->connectionCharSetId()};
                    break;
                }
                case FbParam::Type::Int64:
                case FbParam::Type::Scaled:
                    // The sign of the scale is turned back to the engine's: 12345 with scale 2 is
                    // sent with -2.
                    slot = {SQL_INT64, sizeof(ISC_INT64),
                            p.ValueType() == FbParam::Type::Scaled ? -p.scale() : 0, 0};
                    break;
                case FbParam::Type::Double:
                    slot = {SQL_DOUBLE, sizeof(double), 0, 0};
                    break;
                case FbParam::Type::DateTime:
                case FbParam::Type::Date:
                case FbParam::Type::Time: {
                    // Starts from a full timestamp and narrows it when the value or the target is
                    // a pure date or time. A date-time value for a DATE column is thus sent as
                    // DATE, without its time part.
                    unsigned t = SQL_TIMESTAMP;
                    if (p.ValueType() == FbParam::Type::Date || origType == SQL_TYPE_DATE) t = SQL_TYPE_DATE;
                    if (p.ValueType() == FbParam::Type::Time || origType == SQL_TYPE_TIME) t = SQL_TYPE_TIME;
                    slot = {t, t == SQL_TIMESTAMP ? unsigned(sizeof(ISC_TIMESTAMP)) : 4u, 0, 0};
                    break;
                }
                case FbParam::Type::Boolean:
                    // A BOOLEAN target keeps its own type; elsewhere the value goes out as a
                    // SMALLINT 0 or 1.
                    if (origType == SQL_BOOLEAN) break;
                    slot = {SQL_SHORT, sizeof(short), 0, 0};
                    break;
                }
            }
            // A new layout is built only when a type, length, scale or character set differs from
            // the previous run, so a loop of similar inserts builds it once.
            if (!m_impl->cachedInput || sig != m_impl->cachedSignature) {
                // The builder starts as a copy of the statement's own description, so slots left
                // at 0 need no entry.
                IMetadataBuilder* b = m_impl->input->getBuilder(&st);
                struct ReleaseB
                {
                    IMetadataBuilder* b;
                    ~ReleaseB() { b->release(); }
                } releaseB{b};
                for (unsigned i = 0; i < inCount; ++i) {
                    const Impl::InSlot& slot = sig[i];
                    if (slot.type == 0) continue; // the statement's own type
                    // The added 1 is the nullable flag; with it the null indicator is honoured
                    // even where the column was described as not null.
                    b->setType(&st, i, slot.type + 1);
                    b->setLength(&st, i, slot.length);
                    b->setScale(&st, i, slot.scale);
                    if (slot.type == SQL_VARYING) b->setCharSet(&st, i, slot.charSet);
                }
                // Fetched before the old layout is released: if the engine throws here, the cache
                // still matches its signature.
                IMessageMetadata* meta = b->getMetadata(&st);
                if (m_impl->cachedInput) m_impl->cachedInput->release();
                m_impl->cachedInput = meta;
                m_impl->cachedSignature = sig;
                m_impl->inLength = meta->getMessageLength(&st);
                m_impl->inLayout.resize(inCount);
                for (unsigned i = 0; i < inCount; ++i)
                    m_impl->inLayout[i] = {meta->getType(&st, i) & ~1u, meta->getOffset(&st, i),
                                           meta->getNullOffset(&st, i)};
            }
            inMeta = m_impl->cachedInput;
            // Starts as zeros on each run, so nothing of an earlier value remains behind a null or
            // a short string.
            inBuf.assign(m_impl->inLength, 0);
            for (unsigned i = 0; i < inCount; ++i) {
                const FbParam& p = m_params[m_paramSlots[i]];
                const Impl::InLayout& layout = m_impl->inLayout[i];
                unsigned char* data = inBuf.data() + layout.offset;
                unsigned char* null = inBuf.data() + layout.nullOffset;
                const unsigned type = layout.type;
                if (p.IsNull()) {
                    // -1 in the two-byte indicator means null; the value bytes are then not looked
                    // at.
                    writeAt<short>(null, -1);
                    continue;
                }
                writeAt<short>(null, 0);
                // Decides by the layout's type and not by the value's, because the bytes must have
                // the form that the metadata announces.
                switch (type) {
                case SQL_BLOB: {
                    QByteArray content =
                        p.ValueType() == FbParam::Type::String  ? m_database->encodeText(p.text())
                        : p.ValueType() == FbParam::Type::Bytes ? p.bytes()
                                                                : Variant(p.intValue()).ToString().toUtf8();
                    ISC_QUAD id;
                    // The blob is created in the transaction that runs the statement, so its id is
                    // valid there. Empty content writes no segment and gives an empty blob, which
                    // is not the same as null.
                    IBlob* blob = att->createBlob(&st, tra, &id, 0, nullptr);
                    try {
                        // A segment's length has to fit 16 bits, so larger content is split: 70000
                        // bytes go out as 32768, 32768 and 4464.
                        for (qsizetype pos = 0; pos < content.size(); pos += 32768) {
                            const auto chunk =
                                static_cast<unsigned>(std::min<qsizetype>(32768, content.size() - pos));
                            blob->putSegment(&st, chunk, content.constData() + pos);
                        }
                        blob->close(&st);
                    } catch (...) {
                        // close() releases the blob when it succeeds; after an exception that has
                        // to be done by hand.
                        blob->release();
                        throw;
                    }
                    writeAt(data, id);
                    break;
                }
                case SQL_VARYING:
                    // A VARCHAR is a two-byte length followed by the bytes, without a terminator.
                    // The limit of 32765 above keeps the length in range.
                    writeAt<unsigned short>(data, static_cast<unsigned short>(texts[i].size()));
                    std::memcpy(data + 2, texts[i].constData(), static_cast<size_t>(texts[i].size()));
                    break;
                case SQL_INT64:
                    writeAt<ISC_INT64>(data, p.intValue());
                    break;
                case SQL_DOUBLE:
                    writeAt<double>(data, p.doubleValue());
                    break;
                case SQL_SHORT:
                    writeAt<short>(data, static_cast<short>(p.intValue()));
                    break;
                case SQL_BOOLEAN:
                    *data = p.intValue() ? 1 : 0;
                    break;
                case SQL_TIMESTAMP:
                case SQL_TYPE_DATE:
                case SQL_TYPE_TIME: {
                    ISC_DATE d;
                    ISC_TIME t;
                    // Computes both parts for each of the three types; the branches below store
                    // what the type has room for. A timestamp is the day number followed by the
                    // time at offset 4.
                    toIsc(p.doubleValue(), d, t);
                    if (type == SQL_TIMESTAMP) {
                        writeAt(data, d);
                        writeAt(data + 4, t);
                    } else if (type == SQL_TYPE_DATE) {
                        writeAt(data, d);
                    } else {
                        writeAt(data, t);
                    }
                    break;
                }
                default:
                    throw EDatabaseError(QStringLiteral("Unsupported parameter type"));
                }
            }
        }

        m_rowsAffected = 0;
        if (IsSelect()) {
            // Without parameters inMeta is null and the buffer empty. m_cursor owns the result set
            // until Close.
            IResultSet* rs = m_impl->statement->openCursor(&st, tra, inMeta, inBuf.data(), m_impl->output, 0);
            m_cursor = rs;
            m_eof = false;
        } else {
            // A statement that returns a single row without a cursor, such as a procedure call,
            // writes it straight into m_row.
            m_impl->statement->execute(&st, tra, inMeta, inBuf.data(), m_impl->output, m_row.data());
            const unsigned type = m_impl->type;
            const bool changesRows = type == isc_info_sql_stmt_insert || type == isc_info_sql_stmt_update ||
                                     type == isc_info_sql_stmt_delete || type == isc_info_sql_stmt_exec_procedure;
            // -1 tells "no count applies", as for a change of the schema, from 0 for "no row
            // matched".
            m_rowsAffected =
                changesRows ? static_cast<int>(m_impl->statement->getAffectedRecords(&st)) : -1;
            // With output columns the one row is already in m_row, so Eof() stays false until
            // Next() is called; without them there is nothing to read.
            m_eof = m_columns.empty();
        }
    });
    // Loads the first row, so Eof() is already right for an empty result.
    if (m_cursor) Next();
}

// Overwrites m_row, so pointers from RowData() show the new row afterwards. Without a cursor it
// only sets the end mark, which is how a loop over the single row of an executed statement ends.
bool FbStatement::Next()
{
    if (!m_cursor) {
        m_eof = true;
        return false;
    }
    const bool got = guarded([&] {
        Status st;
        return static_cast<IResultSet*>(m_cursor)->fetchNext(&st, m_row.data()) == IStatus::RESULT_OK;
    });
    m_eof = !got;
    return got;
}

// The member is cleared before the engine is called, so a failing close is not tried again. A
// successful close releases the result set; otherwise release() does. The statement stays
// prepared.
void FbStatement::Close()
{
    if (m_cursor) {
        auto* rs = static_cast<IResultSet*>(m_cursor);
        m_cursor = nullptr;
        try {
            Status st;
            rs->close(&st);
        } catch (const FbException&) {
            rs->release();
        }
    }
    m_eof = true;
}

// Compares the alias without regard to case; if two columns share a name, the first is found.
// Returns -1 for an unknown one.
int FbStatement::FieldIndex(const QString& name) const
{
    for (int i = 0; i < FieldCount(); ++i)
        if (m_columns[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Turns the -1 of FieldIndex into an exception, so the FieldAs methods cannot index with it.
int FbStatement::checkedIndex(const QString& name) const
{
    const int i = FieldIndex(name);
    if (i < 0) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

// The buffer belongs to the statement and changes with each fetch. A caller that wants to keep a
// row copies the bytes and hands the copy to the getters as row.
const unsigned char* FbStatement::RowData() const
{
    return m_row.data();
}

// Lets one set of getters serve both the current row and a saved copy of it.
const unsigned char* FbStatement::rowOrCurrent(const unsigned char* row) const
{
    return row ? row : m_row.data();
}

// The indicator is a two-byte number beside the value; anything but 0 means null.
bool FbStatement::IsNull(int index, const unsigned char* row) const
{
    const FbColumn& c = m_columns.at(index);
    return readAt<short>(rowOrCurrent(row) + c.NullOffset) != 0;
}

// The row holds only the blob's id, so the content is fetched here on each call. That needs a
// running transaction even when the row itself was saved earlier.
QByteArray FbStatement::readBlob(const unsigned char* idData) const
{
    const ISC_QUAD id = readAt<ISC_QUAD>(idData);
    FbTransaction* tr = activeTransaction();
    QByteArray out;
    guarded([&] {
        Status st;
        // openBlob takes a pointer to a modifiable id, and the one read from the row is const.
        ISC_QUAD copy = id;
        IBlob* blob = m_database->impl()->attachment->openBlob(&st, static_cast<ITransaction*>(tr->handle()),
                                                               &copy, 0, nullptr);
        try {
            // The largest size a segment request can state in 16 bits.
            char buf[65535];
            for (;;) {
                unsigned got = 0;
                const int r = blob->getSegment(&st, sizeof buf, buf, &got);
                // RESULT_SEGMENT means that the segment was longer than the buffer and continues
                // with the next call; the bytes received count in both cases.
                if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT) {
                    out.append(buf, got);
                } else {
                    break;
                }
            }
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
    });
    return out;
}

// Hands out stored bytes without decoding. CHAR comes in its full declared length with its
// padding, and kinds that are neither text nor blob give an empty array, as null does.
QByteArray FbStatement::AsBytes(int index, const unsigned char* row) const
{
    const FbColumn& c = m_columns.at(index);
    const unsigned char* r = rowOrCurrent(row);
    if (IsNull(index, r)) return QByteArray();
    const unsigned char* p = r + c.Offset;
    switch (c.Kind) {
    case FbKind::Blob:
        return readBlob(p);
    case FbKind::Char:
        return QByteArray(reinterpret_cast<const char*>(p), c.Length);
    case FbKind::VarChar:
        return QByteArray(reinterpret_cast<const char*>(p + 2), readAt<unsigned short>(p));
    default:
        return QByteArray();
    }
}

// Returns the stored integer without applying the scale: 123.45 in a NUMERIC(9,2) gives 12345.
// Callers combine it with the column's Scale.
std::int64_t FbStatement::AsScaled(int index, const unsigned char* row) const
{
    const FbColumn& c = m_columns.at(index);
    const unsigned char* r = rowOrCurrent(row);
    if (IsNull(index, r)) return 0;
    const unsigned char* p = r + c.Offset;
    switch (c.Kind) {
    case FbKind::Smallint:
        return readAt<short>(p);
    case FbKind::Integer:
        return readAt<ISC_LONG>(p);
    case FbKind::Bigint:
        return readAt<ISC_INT64>(p);
    case FbKind::Boolean:
        return *p ? 1 : 0;
    default:
        // AsInt64 calls back here only for the four kinds handled above, so the two methods cannot
        // call each other endlessly.
        return AsInt64(index, row);
    }
}

// Null reads as 0, so a caller who cares must ask IsNull first.
std::int64_t FbStatement::AsInt64(int index, const unsigned char* row) const
{
    const FbColumn& c = m_columns.at(index);
    const unsigned char* r = rowOrCurrent(row);
    if (IsNull(index, r)) return 0;
    switch (c.Kind) {
    case FbKind::Smallint:
    case FbKind::Integer:
    case FbKind::Bigint:
    case FbKind::Boolean: {
        const std::int64_t v = AsScaled(index, r);
        if (c.Scale <= 0) return v;
        // Rounded half away from zero, as the old components did.
        const std::int64_t f = pow10(c.Scale);
        const std::int64_t q = v / f;
        const std::int64_t rem = v % f;
        // Doubling the remainder avoids fractions. With scale 2, 250 gives q 2 and rem 50, and as
        // 100 >= 100 the result is 3; -250 gives -3 and 249 gives 2. rem stays below 10^18, so the
        // doubling cannot overflow.
        if (2 * (rem < 0 ? -rem : rem) >= f) return q + (v < 0 ? -1 : 1);
        return q;
    }
    case FbKind::Float:
    case FbKind::Double:
    case FbKind::Date:
    case FbKind::Time:
    case FbKind::Timestamp:
        // A timestamp becomes the nearest whole day, not the day it lies in: 2.75 gives 3.
        return static_cast<std::int64_t>(std::llround(AsDouble(index, r)));
    default:
        return AsVariant(index, r).ToInt64();
    }
}

// Exact numbers are divided by their power of ten here, 12345 with scale 2 becoming 123.45, so
// large values may lose digits that AsScaled and AsString keep.
double FbStatement::AsDouble(int index, const unsigned char* row) const
{
    const FbColumn& c = m_columns.at(index);
    const unsigned char* r = rowOrCurrent(row);
    if (IsNull(index, r)) return 0;
    const unsigned char* p = r + c.Offset;
    switch (c.Kind) {
    case FbKind::Smallint:
    case FbKind::Integer:
    case FbKind::Bigint:
    case FbKind::Boolean:
        return static_cast<double>(AsScaled(index, r)) / static_cast<double>(pow10(c.Scale));
    case FbKind::Float:
        return readAt<float>(p);
    case FbKind::Double:
        return readAt<double>(p);
    case FbKind::Date:
    case FbKind::Time:
    case FbKind::Timestamp:
        return AsDateTime(index, r);
    default:
        return AsVariant(index, r).ToDouble();
    }
}

// Null reads as 0, which as a TDateTime is also the date 1899-12-30.
TDateTime FbStatement::AsDateTime(int index, const unsigned char* row) const
{
    const FbColumn& c = m_columns.at(index);
    const unsigned char* r = rowOrCurrent(row);
    if (IsNull(index, r)) return 0;
    const unsigned char* p = r + c.Offset;
    switch (c.Kind) {
    case FbKind::Date:
        return fromIscDate(readAt<ISC_DATE>(p));
    case FbKind::Time:
        return fromIscTime(readAt<ISC_TIME>(p));
    case FbKind::Timestamp: {
        const TDateTime d = fromIscDate(readAt<ISC_DATE>(p));
        const TDateTime t = fromIscTime(readAt<ISC_TIME>(p + 4));
        // Mirrors toIsc: before day 0 the time is subtracted, so engine day 15017 at 06:00 gives
        // -1 - 0.25 = -1.25.
        return d < 0 ? d - t : d + t;
    }
    default:
        return AsVariant(index, r).ToDate();
    }
}

// Tests the unscaled integer, so 0.01 in a NUMERIC column is true, where rounding through AsInt64
// would have made it 0.
bool FbStatement::AsBoolean(int index, const unsigned char* row) const
{
    const FbColumn& c = m_columns.at(index);
    const unsigned char* r = rowOrCurrent(row);
    if (IsNull(index, r)) return false;
    switch (c.Kind) {
    case FbKind::Boolean:
    case FbKind::Smallint:
    case FbKind::Integer:
    case FbKind::Bigint:
        return AsScaled(index, r) != 0;
    default:
        return AsVariant(index, r).ToBoolean();
    }
}

// Null gives a null string. Exact numbers use a decimal comma from exactText; kinds without a case
// here take the Variant's own format.
QString FbStatement::AsString(int index, const unsigned char* row) const
{
    const FbColumn& c = m_columns.at(index);
    const unsigned char* r = rowOrCurrent(row);
    if (IsNull(index, r)) return QString();
    const unsigned char* p = r + c.Offset;
    switch (c.Kind) {
    case FbKind::Char: {
        int len = static_cast<int>(c.Length);
        const char* s = reinterpret_cast<const char*>(p);
        // CHAR values are padded with blanks to the declared length. The padding is cut from the
        // bytes before decoding, and blanks that were stored on purpose go with it.
        while (len > 0 && s[len - 1] == ' ')
            --len;
        return m_database->decodeText(s, len, c.CharSet);
    }
    case FbKind::VarChar:
        return m_database->decodeText(reinterpret_cast<const char*>(p + 2), readAt<unsigned short>(p),
                                      c.CharSet);
    case FbKind::Blob: {
        const QByteArray bytes = readBlob(p);
        // Subtype 1 is text and has a character set. Other blobs are mapped byte by byte to the
        // characters 0 to 255, so no byte is lost.
        if (c.SubType == 1)
            return m_database->decodeText(bytes.constData(), static_cast<int>(bytes.size()), c.CharSet);
        return QString::fromLatin1(bytes);
    }
    case FbKind::Smallint:
    case FbKind::Integer:
    case FbKind::Bigint:
        return exactText(AsScaled(index, r), c.Scale);
    default:
        return AsVariant(index, r).ToString();
    }
}

// Picks the Variant kind closest to the column type. Other getters fall back on it for kinds they
// do not treat themselves, so it must not call them for those kinds.
Variant FbStatement::AsVariant(int index, const unsigned char* row) const
{
    const FbColumn& c = m_columns.at(index);
    const unsigned char* r = rowOrCurrent(row);
    if (IsNull(index, r)) return Variant::Null();
    const unsigned char* p = r + c.Offset;
    switch (c.Kind) {
    case FbKind::Char:
    case FbKind::VarChar:
        return Variant(AsString(index, r));
    case FbKind::Smallint:
    case FbKind::Integer:
    case FbKind::Bigint: {
        const std::int64_t v = AsScaled(index, r);
        if (c.Scale == 0) {
            if (c.Kind == FbKind::Smallint) return Variant::FromSmallint(static_cast<std::int16_t>(v));
            if (c.Kind == FbKind::Integer) return Variant(static_cast<int>(v));
            return Variant::FromInt64(v);
        }
        // Up to four decimals fit Currency exactly: 12345 with scale 2 is multiplied by 100 and
        // stored as 1234500. Finer scales have to go through double.
        if (c.Scale <= 4) return Variant::FromCurrencyScaled(v * pow10(4 - c.Scale));
        return Variant(static_cast<double>(v) / static_cast<double>(pow10(c.Scale)));
    }
    case FbKind::Float:
        return Variant::FromSingle(readAt<float>(p));
    case FbKind::Double:
        return Variant(readAt<double>(p));
    case FbKind::Date:
    case FbKind::Time:
    case FbKind::Timestamp:
        return Variant::FromDate(AsDateTime(index, r));
    case FbKind::Boolean:
        return Variant(*p != 0);
    case FbKind::Blob:
        if (c.SubType == 1) return Variant(AsString(index, r));
        return Variant::FromBytes(readBlob(p));
    default:
        // Reached for arrays and unknown types, also from the getters that fall back on AsVariant.
        throw EDatabaseError(QStringLiteral("Unsupported field type of '%1'").arg(c.Name));
    }
}

// The FieldAs group reads the current row by name and throws for a name that is not there. Each
// call searches the columns again, so a long loop does better with FieldIndex once and the
// index-based getters.
bool FbStatement::FieldIsNull(const QString& name) const
{
    return IsNull(checkedIndex(name));
}

QString FbStatement::FieldAsString(const QString& name) const
{
    return AsString(checkedIndex(name));
}

std::int64_t FbStatement::FieldAsInt64(const QString& name) const
{
    return AsInt64(checkedIndex(name));
}

Variant FbStatement::FieldAsVariant(const QString& name) const
{
    return AsVariant(checkedIndex(name));
}

// --- FbService --------------------------------------------------------------

namespace
{

// Service replies carry numbers with the low byte first, whatever the machine's own order: the
// bytes 39 30 (hex) give 12345.
int readLE(const unsigned char* p, int bytes)
{
    return static_cast<int>(isc_portable_integer(p, static_cast<short>(bytes)));
}

} // namespace

FbService::FbService() = default;

// Detach keeps engine errors to itself, so it can be called here without a guard.
FbService::~FbService()
{
    Detach();
}

// An existing attachment is dropped first, so a failure leaves the object detached. Only user_name
// and password are accepted as parameters.
void FbService::Attach()
{
    if (m_handle) Detach();
    QString name = QStringLiteral("service_mgr");
    if (m_protocol == FbProtocol::Tcp) {
        const QString server = m_serverName.trimmed();
        // The host goes in front of the service name, for instance "server:service_mgr"; an empty
        // server name means this machine, still over TCP.
        name = (server.isEmpty() ? QStringLiteral("localhost") : server) + QStringLiteral(":service_mgr");
    }
    guarded([&] {
        Status st;
        IXpbBuilder* spb = util()->getXpbBuilder(&st, IXpbBuilder::SPB_ATTACH, nullptr, 0);
        struct Release
        {
            IXpbBuilder* b;
            ~Release() { b->dispose(); }
        } release{spb};
        for (const QString& line : m_params) {
            const auto [key, value] = splitParam(line);
            if (key.isEmpty()) continue;
            const QByteArray v = value.toUtf8();
            if (key == u"user_name")
                spb->insertString(&st, isc_spb_user_name, v.constData());
            else if (key == u"password")
                spb->insertString(&st, isc_spb_password, v.constData());
            else
                throw EDatabaseError(QStringLiteral("Unknown service parameter: %1").arg(key));
        }
        // Like local databases in FbDatabase::attach, a local service is taken from the embedded
        // engine.
        if (m_protocol == FbProtocol::Local) spb->insertString(&st, isc_spb_config, "Providers=Engine12");
        // Every text we send is UTF-8; without this tag the client would read
        // it in the process locale's character set.
        spb->insertTag(&st, isc_spb_utf8_filename);
        IProvider* provider = master()->getDispatcher();
        const QByteArray n = name.toUtf8();
        try {
            // Set only on success, so requireActive() stays a valid test after a failed attach.
            m_handle = provider->attachServiceManager(&st, n.constData(), spb->getBufferLength(&st),
                                                      spb->getBuffer(&st));
        } catch (...) {
            provider->release();
            throw;
        }
        provider->release();
    });
}

// Clears the handle first, so the object counts as detached even if the engine refuses; the
// reference is then released by hand.
void FbService::Detach()
{
    if (!m_handle) return;
    auto* svc = static_cast<IService*>(m_handle);
    m_handle = nullptr;
    try {
        Status st;
        svc->detach(&st);
    } catch (const FbException&) {
        svc->release();
    }
}

// Gives a clear error where the calls below would otherwise go through a null pointer.
void FbService::requireActive() const
{
    if (!m_handle) throw EDatabaseError(QStringLiteral("Service not attached"));
}

// Returns once the service has accepted the action, not when the work is done. The callers
// therefore follow up with queryAll.
void FbService::start(const QByteArray& spb)
{
    requireActive();
    guarded([&] {
        Status st;
        static_cast<IService*>(m_handle)->start(&st, static_cast<unsigned>(spb.size()),
                                                reinterpret_cast<const unsigned char*>(spb.constData()));
    });
}

// Collects the output of a started service for one item that answers with
// length-prefixed chunks (a line, or user data) until the service has no more.
QByteArray FbService::queryAll(unsigned char item)
{
    requireActive();
    QByteArray all;
    // The wire protocol carries the buffer size in 16 bits.
    std::vector<unsigned char> buf(32768);
    // The bound ends the loop even if the service keeps answering "not ready" without sending
    // data.
    for (int round = 0; round < 1000000; ++round) {
        guarded([&] {
            Status st;
            static_cast<IService*>(m_handle)->query(&st, 0, nullptr, 1, &item,
                                                    static_cast<unsigned>(buf.size()), buf.data());
        });
        const unsigned char* p = buf.data();
        const unsigned char* end = p + buf.size();
        bool more = false;
        bool gotData = false;
        // One answer may hold several tagged items; isc_info_end closes the list, and what lies
        // behind it in the buffer is not part of it.
        while (p < end && *p != isc_info_end) {
            const unsigned char tag = *p++;
            if (tag == item) {
                // An item cut off at the end of the buffer ends this round; nothing is read beyond
                // the buffer.
                if (end - p < 2) break;
                const int len = readLE(p, 2);
                p += 2;
                if (len > end - p) break;
                all.append(reinterpret_cast<const char*>(p), len);
                p += len;
                // A chunk of length 0 carries no output, so it does not count as data and lets the
                // loop come to its end.
                if (len > 0) {
                    gotData = true;
                    // Lines arrive without a line break, so one is added. Other data is joined as
                    // it comes, because a record may continue in the next chunk.
                    if (item == isc_info_svc_line) all.append('\n');
                }
            } else if (tag == isc_info_truncated || tag == isc_info_data_not_ready ||
                       tag == isc_info_svc_timeout) {
                // These tags mean that there may be more although this round brought nothing; they
                // start another query.
                more = true;
                break;
            } else {
                throw EDatabaseError(QStringLiteral("Unexpected service answer (%1)").arg(tag));
            }
        }
        // The output is complete when a round brings neither data nor a sign that more will
        // follow.
        if (!gotData && !more) break;
    }
    return all;
}

// A plain query that starts no action, so it needs just the attachment. Fields the server does not
// answer keep their initial values.
FbServerVersion FbService::FetchVersionInfo()
{
    requireActive();
    FbServerVersion info;
    const unsigned char items[] = {isc_info_svc_server_version, isc_info_svc_implementation,
                                   isc_info_svc_version};
    std::vector<unsigned char> buf(4096);
    guarded([&] {
        Status st;
        static_cast<IService*>(m_handle)->query(&st, 0, nullptr, sizeof items, items,
                                                static_cast<unsigned>(buf.size()), buf.data());
    });
    const unsigned char* p = buf.data();
    const unsigned char* end = p + buf.size();
    while (p < end && *p != isc_info_end) {
        const unsigned char tag = *p++;
        if (tag == isc_info_svc_version) {
            // The service version is a bare four-byte number, while the two texts below have a
            // two-byte length in front. An item cut short ends the parsing and keeps what was read
            // before.
            if (end - p < 4) break;
            info.ServiceVersion = readLE(p, 4);
            p += 4;
        } else if (tag == isc_info_svc_server_version || tag == isc_info_svc_implementation) {
            if (end - p < 2) break;
            const int len = readLE(p, 2);
            p += 2;
            if (len > end - p) break;
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(p), len);
            p += len;
            (tag == isc_info_svc_server_version ? info.ServerVersion : info.ServerImplementation) = text;
        } else {
            throw EDatabaseError(QStringLiteral("Unexpected service answer (%1)").arg(tag));
        }
    }
    return info;
}

namespace
{

// A service parameter buffer for starting an action.
class StartBuffer
{
public:
    // The action code has to be the first byte; the parameters follow in the order of the add
    // calls.
    explicit StartBuffer(unsigned char action) { m_bytes.append(static_cast<char>(action)); }
    // Writes the tag, a two-byte length with the low byte first, then the bytes: "AB" becomes tag,
    // 02, 00, 41, 42 (hex).
    void addString(unsigned char tag, const QByteArray& value)
    {
        // A longer value would not fit the two length bytes, and the service would take the
        // remainder for further tags.
        if (value.size() > 65535) throw EDatabaseError(QStringLiteral("Service parameter too long"));
        m_bytes.append(static_cast<char>(tag));
        m_bytes.append(static_cast<char>(value.size() & 0xff));
        m_bytes.append(static_cast<char>((value.size() >> 8) & 0xff));
        m_bytes.append(value);
    }
    // Integers have no length, just four bytes with the low one first: 1 becomes 01 00 00 00.
    void addInt(unsigned char tag, std::uint32_t value)
    {
        m_bytes.append(static_cast<char>(tag));
        for (int i = 0; i < 4; ++i)
            m_bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
    }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

} // namespace

// Returns the service's messages, one per entry, without blank lines. An empty list means that it
// had nothing to say.
QStringList FbService::SweepDatabase(const QString& databaseName)
{
    StartBuffer spb(isc_action_svc_repair);
    spb.addString(isc_spb_dbname, databaseName.trimmed().toUtf8());
    spb.addInt(isc_spb_options, isc_spb_rpr_sweep_db);
    start(spb.bytes());
    // Reading the output to its end also waits for the sweep to finish.
    const QString out = QString::fromUtf8(queryAll(isc_info_svc_line));
    return out.split(u'\n', Qt::SkipEmptyParts);
}

// An empty name asks for all users. The reply is collected completely before parsing, since an
// entry may be spread over several chunks.
std::vector<FbUserInfo> FbService::DisplayUsers(const QString& userName)
{
    StartBuffer spb(isc_action_svc_display_user);
    if (!userName.isEmpty()) spb.addString(isc_spb_sec_username, userName.toUtf8());
    start(spb.bytes());
    const QByteArray data = queryAll(isc_info_svc_get_users);
    std::vector<FbUserInfo> users;
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const unsigned char* end = p + data.size();
    while (p < end) {
        const unsigned char tag = *p++;
        switch (tag) {
        case isc_spb_sec_username:
        case isc_spb_sec_firstname:
        case isc_spb_sec_middlename:
        case isc_spb_sec_lastname:
        case isc_spb_sec_password: {
            if (end - p < 2) throw EDatabaseError(QStringLiteral("Malformed user list"));
            const int len = readLE(p, 2);
            p += 2;
            // A length beyond the data means that the reply cannot be interpreted, so the whole
            // call fails instead of returning a partial list.
            if (len > end - p) throw EDatabaseError(QStringLiteral("Malformed user list"));
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(p), len);
            p += len;
            // The name opens a new entry, and the fields after it belong to that entry until the
            // next name. A password item is stepped over and not stored.
            if (tag == isc_spb_sec_username) {
                users.emplace_back();
                users.back().UserName = text;
            } else if (!users.empty()) {
                if (tag == isc_spb_sec_firstname)
                    users.back().FirstName = text;
                else if (tag == isc_spb_sec_middlename)
                    users.back().MiddleName = text;
                else if (tag == isc_spb_sec_lastname)
                    users.back().LastName = text;
            }
            break;
        }
        case isc_spb_sec_userid:
        case isc_spb_sec_groupid:
        case isc_spb_sec_admin: {
            if (end - p < 4) throw EDatabaseError(QStringLiteral("Malformed user list"));
            const int v = readLE(p, 4);
            p += 4;
            // Numbers that come before any name have no entry to go to and are dropped.
            if (!users.empty()) {
                if (tag == isc_spb_sec_userid)
                    users.back().UserId = v;
                else if (tag == isc_spb_sec_groupid)
                    users.back().GroupId = v;
                else
                    users.back().Admin = v != 0;
            }
            break;
        }
        default:
            // The length of an unknown item is not known, so it cannot be skipped to reach the
            // next one.
            throw EDatabaseError(QStringLiteral("Unexpected user list item (%1)").arg(tag));
        }
    }
    // Makes sure that a request for one user returns just that one, ignoring case, whatever the
    // service sent.
    if (!userName.isEmpty()) {
        std::erase_if(users, [&](const FbUserInfo& u) {
            return u.UserName.compare(userName, Qt::CaseInsensitive) != 0;
        });
    }
    return users;
}

namespace
{

// Shared by AddUser and ModifyUser. Empty name parts are left out, so a modification keeps the
// stored ones and cannot blank them.
void addUserFields(StartBuffer& spb, const FbUserInfo& user, bool withPassword)
{
    spb.addString(isc_spb_sec_username, user.UserName.toUtf8());
    if (withPassword) spb.addString(isc_spb_sec_password, user.Password.toUtf8());
    if (!user.FirstName.isEmpty()) spb.addString(isc_spb_sec_firstname, user.FirstName.toUtf8());
    if (!user.MiddleName.isEmpty()) spb.addString(isc_spb_sec_middlename, user.MiddleName.toUtf8());
    if (!user.LastName.isEmpty()) spb.addString(isc_spb_sec_lastname, user.LastName.toUtf8());
}

} // namespace

// The password is sent even when empty, unlike in ModifyUser.
void FbService::AddUser(const FbUserInfo& user)
{
    StartBuffer spb(isc_action_svc_add_user);
    addUserFields(spb, user, true);
    start(spb.bytes());
    // The text is discarded; reading it to the end waits until the action is done, so the service
    // is free for the next one.
    queryAll(isc_info_svc_line);
}

void FbService::ModifyUser(const FbUserInfo& user)
{
    StartBuffer spb(isc_action_svc_modify_user);
    // An empty password means "do not change it" and is not sent.
    addUserFields(spb, user, !user.Password.isEmpty());
    start(spb.bytes());
    queryAll(isc_info_svc_line);
}

// Sends just the name and, like the other two, returns after the service has finished.
void FbService::DeleteUser(const QString& userName)
{
    StartBuffer spb(isc_action_svc_delete_user);
    spb.addString(isc_spb_sec_username, userName.toUtf8());
    start(spb.bytes());
    queryAll(isc_info_svc_line);
}

} // namespace platform
