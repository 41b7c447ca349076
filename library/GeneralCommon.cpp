/*
 * Collects stateless helpers for text, hexadecimal data, window placement and focus, version
 * lookup and letter tables, together with one program-wide error record. The search helpers take
 * 1-based offsets, turn them into 0-based indexes and hand back the caller's default when nothing
 * is found. Version lookup goes through a table whose row 0 doubles as the "not found" answer. The
 * error record lives in one function-local object: the save functions pass an exception to a
 * common routine that clears the record, rethrows the exception to learn its type and fills the
 * fields, which the getters then return as copies.
 */
#include "library/GeneralCommon.h"

#include "library/StringUtils.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QWidget>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace library
{

// --- Text and paths -------------------------------------------------------

QString RemoveTrailingBackslash(const QString& Path)
{
    QString result = trimBlanks(Path);
    // Trimming comes first so that a separator followed by blanks is still found at the end. One
    // separator goes at most: "dir//" becomes "dir/".
    if (result.endsWith(QLatin1Char('\\')) || result.endsWith(QLatin1Char('/'))) result.chop(1);
    return result;
}

QString ExtractFileNameNoExt(const QString& FileName)
{
    // Without a separator both searches give -1, so the cut at slash + 1 keeps the whole name.
    const qsizetype slash =
        std::max(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
    const QString name = FileName.mid(slash + 1);
    // The dot is looked for in the name part, not the path, so "a.b/c" gives "c". The last dot
    // counts: "x.tar.gz" gives "x.tar", and ".profile" gives an empty text.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

namespace
{

// Takes a 1-based Offset but returns a 0-based index, or -1 when Ch is not found. An Offset below
// 1 searches from the start.
qsizetype findChar(const QString& S, QChar Ch, int Offset)
{
    const qsizetype from = Offset < 1 ? 0 : Offset - 1;
    if (from >= S.size()) return -1;
    return S.indexOf(Ch, from);
}

} // namespace

// For "a=b=c" and "=", Offset 1 gives "b=c" and Offset 3 gives "c".
QString TextAfterChar(const QString& S, QChar Ch, const QString& Default, int Offset)
{
    const qsizetype at = findChar(S, Ch, Offset);
    return at < 0 ? Default : S.mid(at + 1);
}

// Offset moves only the start of the search; the result still begins at the start of S. For
// "a=b=c" and "=", Offset 3 gives "a=b".
QString TextBeforeChar(const QString& S, QChar Ch, const QString& Default, int Offset)
{
    const qsizetype at = findChar(S, Ch, Offset);
    return at < 0 ? Default : S.left(at);
}

QString TextAfterText(const QString& S, const QString& SubStr, const QString& Default, int Offset,
                      bool FromEnd)
{
    // An empty search text would match at any position, so it counts as not found.
    if (SubStr.isEmpty()) return Default;
    // A position found in the upper-cased copy is used to cut S itself, so both must have the same
    // length. Ordinary upper-casing can turn one letter into two (ß into SS) and would shift the
    // cut.
    const QString upperS = upperSameLength(S);
    const QString upperSub = upperSameLength(SubStr);
    // Holds a 1-based position, with 0 for not found, in both search directions.
    int pos = 0;
    if (FromEnd) {
        pos = LastPos(upperSub, upperS, Offset);
    } else {
        const qsizetype from = Offset < 1 ? 0 : Offset - 1;
        pos = from < upperS.size() ? static_cast<int>(upperS.indexOf(upperSub, from) + 1) : 0;
    }
    // "Name: X" searched for "name:" gives pos 1, so the cut is at 1 - 1 + 5 and returns " X" with
    // its blank.
    return pos == 0 ? Default : S.mid(pos - 1 + SubStr.size());
}

QString TrimControlChars(const QString& S)
{
    qsizetype begin = 0, end = S.size();
    while (begin < end && S.at(begin).unicode() < 32)
        ++begin;
    // Stopping at begin keeps the range valid when S holds nothing but control characters; the
    // result is then empty.
    while (end > begin && S.at(end - 1).unicode() < 32)
        --end;
    return S.mid(begin, end - begin);
}

QChar FirstChar(const QString& S, QChar Default)
{
    return S.isEmpty() ? Default : S.front();
}

QChar LastChar(const QString& S, QChar Default)
{
    return S.isEmpty() ? Default : S.back();
}

QString IntToStrPad(int Value, int Width, QChar FillChar)
{
    const QString digits = QString::number(Value);
    if (digits.size() >= Width) return digits;
    // The size check above keeps this count positive: 7 at width 3 gets two fill characters and
    // becomes "007".
    return QString(Width - digits.size(), FillChar) + digits;
}

QString BoolToStr01(bool B)
{
    return B ? QStringLiteral("1") : QStringLiteral("0");
}

bool StrToBool01(const QString& S)
{
    return S == QLatin1String("1");
}

QByteArray HexToBin(const QString& Hex)
{
    // With an even length, the loop below can read index 2 * i + 1 without passing the end of Hex.
    if (Hex.size() % 2 != 0)
        throw platform::EConvertError(
            QStringLiteral("Érvénytelen hexadecimális szöveg (páratlan hossz): %1").arg(Hex.size()));
    // Gives the value 0 to 15 of the digit at a 0-based index. The error text counts from 1, so
    // "1G" reports position 2.
    auto nibble = [&](qsizetype i) {
        const char16_t c = Hex.at(i).unicode();
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        throw platform::EConvertError(
            QStringLiteral("Érvénytelen hexadecimális számjegy a(z) %1. helyen: '%2'")
                .arg(i + 1)
                .arg(Hex.at(i)));
    };
    QByteArray result(Hex.size() / 2, Qt::Uninitialized);
    // "4F" gives 4 shifted left by four bits, or 15, which is 0x4F. A bad digit throws out of the
    // loop, so no partly filled result reaches the caller.
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i] = static_cast<char>(nibble(2 * i) << 4 | nibble(2 * i + 1));
    return result;
}

QString BinToHex(const QByteArray& S)
{
    QString result(S.size() * 2, Qt::Uninitialized);
    QChar* out = result.data();
    for (const char byte : S) {
        // Where char is signed, bytes from 0x80 up are negative and would index before the digit
        // table; 0xE9 would be -23. As unsigned it gives 14 and 9, "E9".
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QLatin1Char(HexDigits[b >> 4]);
        *out++ = QLatin1Char(HexDigits[b & 0x0F]);
    }
    return result;
}

// --- Forms and windows ----------------------------------------------------

namespace detail
{

// The form is the receiver of the connection, so Qt drops the connection when the form is
// destroyed earlier and no second deletion follows. Without an application object nothing is
// connected and the form stays with its creator.
void adoptByApplication(QWidget* form)
{
    // The object that deletes deferred objects after the loop still runs at
    // aboutToQuit; later the widgets would outlive the application.
    if (form && QCoreApplication::instance())
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, form,
                         &QObject::deleteLater);
}

} // namespace detail

void CenterFormOnWorkArea(QWidget* Form)
{
    if (!Form) return;
    QScreen* screen = Form->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The size includes the window frame, matching move(), which places a top-level window by its
    // frame corner.
    const QSize size = Form->frameGeometry().size();
    // Start 0, extent 1920 and form 800 give 560. A larger form would get a negative shift and
    // lose its top or left edge, so it goes to the start of the area. Start need not be 0 on a
    // second screen or beside a panel.
    auto place = [](int start, int extent, int formExtent) {
        return formExtent > extent ? start : start + (extent - formExtent) / 2;
    };
    Form->move(place(area.left(), area.width(), size.width()),
               place(area.top(), area.height(), size.height()));
}

namespace
{

// Every widget from the control up to its window is shown (or will be with
// the window) and enabled; the window itself need not be shown yet.
bool canFocus(QWidget* control)
{
    QWidget* window = control->window();
    // A window has no ancestor to be judged against, so its own state decides, and here it must
    // already be shown.
    if (control == window) return control->isVisible() && control->isEnabled();
    return control->isVisibleTo(window) && control->isEnabledTo(window);
}

} // namespace

void SafeSetFocus(QWidget* Control)
{
    if (Control && canFocus(Control)) Control->setFocus(Qt::OtherFocusReason);
}

void SafeSetActiveControl(QWidget* Control)
{
    // A window is turned away because it cannot be the focus widget inside itself; SafeSetFocus
    // does accept one.
    if (!Control || Control->isWindow() || !canFocus(Control)) return;
    // Qt keeps this as the window's focus widget until the window is active.
    Control->setFocus(Qt::OtherFocusReason);
}

void BringWindowToFront(QWidget* Wnd, bool /*AltTab*/)
{
    if (!Wnd) return;
    QWidget* window = Wnd->window();
    // Clears only the minimized bit, so a maximized window comes back maximized.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    // Lets the restore and raise take effect before activation is requested. Pending events of
    // other widgets are handled here too, so their handlers may run before this function returns.
    QCoreApplication::processEvents();
    window->activateWindow();
    QCoreApplication::processEvents();
}

// --- Operating-system version --------------------------------------------

const std::array<TWindowsVersion, 10> WindowsVersionTable = {{
    {0, 0, 0, "Ismeretlen"},
    {1, 4, 0, "Windows 95"},
    {1, 4, 10, "Windows 98"},
    {1, 4, 90, "Windows Me"},
    {2, 3, 0, "Windows NT 3.51"},
    {2, 4, 0, "Windows NT4"},
    {2, 5, 0, "Windows 2000"},
    {2, 5, 1, "Windows XP"},
    {2, 5, 2, "Windows 2003"},
    {2, 6, 0, "Windows Vista"},
}};

// Returns an index into WindowsVersionTable; 2, 5, 1 gives 7. Since 0 means no match, the unknown
// entry has to stay the first row.
int FindWindowsVersionIndex(int PlatformId, int Major, int Minor)
{
    for (std::size_t i = 0; i < WindowsVersionTable.size(); ++i) {
        const TWindowsVersion& row = WindowsVersionTable[i];
        if (row.PlatformId == PlatformId && row.Major == Major && row.Minor == Minor)
            return static_cast<int>(i);
    }
    return 0;
}

QString OSVersionTextFromRelease(const QString& Release)
{
    // "6.1.0-13-amd64", "5.15.90.1-microsoft-standard-WSL2", "6.8": the
    // leading dotted numbers of the release.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = pattern.match(Release.trimmed());
    if (!m.hasMatch()) return QString();
    bool okMajor = false, okMinor = false;
    const qulonglong major = m.captured(1).toULongLong(&okMajor);
    const qulonglong minor = m.captured(2).toULongLong(&okMinor);
    // Digits alone do not guarantee a usable number: one too large for 64 bits fails the
    // conversion and gives an empty result.
    if (!okMajor || !okMinor) return QString();
    const QString build =
        m.captured(3).isEmpty() ? QStringLiteral("0") : QString::number(m.captured(3).toULongLong());
    // The minor number is padded to two digits but never cut: "6.8" becomes "6.08.0", while
    // 5.15.90 stays "5.15.90".
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor, 2, 10, QLatin1Char('0')).arg(build);
}

QString GetOSVersionText()
{
    // The kernel release as uname reports it.
    return OSVersionTextFromRelease(QSysInfo::kernelVersion());
}

int GetWindowsVersionIndex()
{
    // No Windows platform id applies, so only the first row can match.
    return FindWindowsVersionIndex(-1, -1, -1);
}

QString GetServicePackText()
{
    return QString();
}

QString GetWindowsVersionName()
{
    const QString name = QString::fromLatin1(WindowsVersionTable[GetWindowsVersionIndex()].Name);
    // The outer trim removes the joining blank when there is no service pack text.
    return trimBlanks(name + QLatin1Char(' ') + trimBlanks(GetServicePackText()));
}

// --- Code-page letter tables ---------------------------------------------

const std::array<TCodePageTable, 5> CodePageTables = {{
    {0xA0, 0x82, 0x94, 0x81, 0xA2, 0x93, 0x8B, 0xA3, 0x96, 0xFB, 0xA1, 0x8F, 0xB5,
     0x90, 0x99, 0x9A, 0x95, 0xE0, 0xA7, 0x8A, 0x97, 0xE9, 0x98, 0xEB, 0x8D, 0xD6},
    {0xA0, 0x82, 0x94, 0x81, 0xA2, 0x8B, 0x93, 0xA3, 0xFB, 0x96, 0xA1, 0xB5, 0x8F,
     0x90, 0x99, 0x9A, 0xE0, 0x95, 0x8A, 0xA7, 0xE9, 0x97, 0xEB, 0x98, 0xD6, 0x8D},
    {0xE1, 0xE9, 0xF6, 0xFC, 0xF3, 0xF5, 0xF5, 0xFA, 0xFB, 0xFB, 0xED, 0xC1, 0xC1,
     0xC9, 0xD6, 0xDC, 0xD3, 0xD3, 0xD5, 0xD5, 0xDA, 0xDA, 0xDB, 0xDB, 0xCD, 0xCD},
    {'a', 'e', 'o', 'u', 'o', 'o', 'o', 'u', 'u', 'u', 'i', 'A', 'A',
     'E', 'O', 'U', 'O', 'O', 'O', 'O', 'U', 'U', 'U', 'U', 'I', 'I'},
    {0xE1, 0xE9, 0xF6, 0xFC, 0xF3, 0xF5, 0xF5, 0xFA, 0xFB, 0xFB, 0xED, 0xC1, 0xC1,
     0xC9, 0xD6, 0xDC, 0xD3, 0xD3, 0xD5, 0xD5, 0xDA, 0xDA, 0xDB, 0xDB, 0xCD, 0xCD},
}};

QByteArray CodePageTableBytes(int Table)
{
    // Valid indexes are 0 to 4. The check must precede the cast to an unsigned index, where a
    // negative value would become huge.
    if (Table < 0 || Table >= static_cast<int>(CodePageTables.size())) return QByteArray();
    const TCodePageTable& t = CodePageTables[static_cast<std::size_t>(Table)];
    return QByteArray(reinterpret_cast<const char*>(t.data()), static_cast<qsizetype>(t.size()));
}

QString CodePageTableText(int Table)
{
    return platform::FromWin1250(CodePageTableBytes(Table));
}

// --- Last-error record ----------------------------------------------------

namespace
{

struct LastErrorRecord
{
    QString className;
    QString message;
    int osCode = 0;
    int sqlCode = 0;
    int ibCode = 0;
};

// The record is created on first use, so it is ready even for calls made while other static
// objects are being initialised. The reference is writable, and the getters and setters work on
// this same object.
LastErrorRecord& lastError()
{
    static LastErrorRecord record;
    return record;
}

QString demangledTypeName(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. On failure
    // the raw type name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

void record(const std::exception_ptr& error, bool withDatabaseCodes)
{
    // Clearing comes before the null check, so a call with no exception still empties the record,
    // and codes from an earlier failure cannot mix with the new one.
    ClearLastError();
    if (!error) return;
    LastErrorRecord& r = lastError();
    try {
        // An exception_ptr cannot be inspected directly; throwing it again lets the handlers below
        // sort it by type. They are tried in order, and none lets the exception out.
        std::rethrow_exception(error);
    } catch (const platform::Exception& e) {
        r.className = QString::fromLatin1(e.ClassName());
        r.message = e.Message();
        if (const auto* os = dynamic_cast<const platform::EOSError*>(&e)) r.osCode = os->ErrorCode();
        // Without withDatabaseCodes a database error still records its class and message, but
        // sqlCode and ibCode stay 0.
        if (const auto* db = dynamic_cast<const platform::EDatabaseError*>(&e); db && withDatabaseCodes) {
            r.sqlCode = db->SQLCode();
            r.ibCode = db->IBErrorCode();
        }
    } catch (const std::exception& e) {
        r.className = demangledTypeName(typeid(e));
        r.message = QString::fromUtf8(e.what());
    } catch (...) {
        // A thrown value outside both families offers no common way to read a name or message, so
        // fixed texts stand in.
        r.className = QStringLiteral("Exception");
        r.message = QStringLiteral("Ismeretlen hiba");
    }
}

} // namespace

QString LastErrorClassName()
{
    return lastError().className;
}

QString LastErrorMessage()
{
    return lastError().message;
}

int LastErrorOSCode()
{
    return lastError().osCode;
}

int LastErrorSQLCode()
{
    return lastError().sqlCode;
}

int LastErrorIBCode()
{
    return lastError().ibCode;
}

// Changes one field and leaves the rest of the record as it was, as do the four setters that
// follow.
void SetLastErrorClassName(const QString& Value)
{
    lastError().className = Value;
}

void SetLastErrorMessage(const QString& Value)
{
    lastError().message = Value;
}

void SetLastErrorOSCode(int Value)
{
    lastError().osCode = Value;
}

void SetLastErrorSQLCode(int Value)
{
    lastError().sqlCode = Value;
}

void SetLastErrorIBCode(int Value)
{
    lastError().ibCode = Value;
}

void SetLastError(const QString& ClassName, const QString& Message, int OSCode)
{
    // Resets the database codes, which this function does not take. The getters return copies, so
    // their results can be passed in here and survive the clearing.
    ClearLastError();
    LastErrorRecord& r = lastError();
    r.className = ClassName;
    r.message = Message;
    r.osCode = OSCode;
}

void ClearLastError()
{
    lastError() = LastErrorRecord();
}

void SaveLastError()
{
    // Outside a handler current_exception gives a null pointer, which record treats as a plain
    // clear.
    record(std::current_exception(), false);
}

void SaveLastErrorEx()
{
    record(std::current_exception(), true);
}

void SaveLastError(const std::exception_ptr& Error)
{
    record(Error, false);
}

void SaveLastErrorEx(const std::exception_ptr& Error)
{
    record(Error, true);
}

} // namespace library
