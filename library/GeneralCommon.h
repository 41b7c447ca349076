#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <array>
#include <exception>

class QWidget;

// Small text, path, window and conversion helpers, the Windows version table,
// the code-page letter tables and the last-error record shared by all programs.
namespace library
{

// --- Text and paths -------------------------------------------------------

// Trims blanks, then removes one trailing "\" (or "/", the separator of our
// paths).
QString RemoveTrailingBackslash(const QString& Path);

// The file-name part of a path without the part from its last "."; a name
// without "." comes back whole.
QString ExtractFileNameNoExt(const QString& FileName);

// The text after (before) the first Ch at or after the 1-based position
// Offset; Default when there is none.
QString TextAfterChar(const QString& S, QChar Ch, const QString& Default = QString(), int Offset = 1);
QString TextBeforeChar(const QString& S, QChar Ch, const QString& Default = QString(), int Offset = 1);

// The text after a case-insensitive SubStr: the first occurrence at or after
// Offset (0 counts as 1), or with FromEnd the last one that ends within the
// first Offset characters (0: the whole text). Default when not found.
QString TextAfterText(const QString& S, const QString& SubStr, const QString& Default = QString(),
                      int Offset = 1, bool FromEnd = false);

// Removes characters with codes 0 to 31 from both ends; blanks stay.
QString TrimControlChars(const QString& S);

QChar FirstChar(const QString& S, QChar Default = QChar());
QChar LastChar(const QString& S, QChar Default = QChar());

// Value in decimal, left-padded with FillChar to Width; never cut. The fill
// goes before a minus sign (-5 at width 3 with "0" is "0-5").
QString IntToStrPad(int Value, int Width, QChar FillChar = QLatin1Char('0'));

QString BoolToStr01(bool B);
// True only for exactly "1".
bool StrToBool01(const QString& S);

// Two upper-case hexadecimal digits per byte, the high nibble first. HexToBin
// accepts only "0"-"9" and "A"-"F" in pairs and raises EConvertError otherwise.
QByteArray HexToBin(const QString& Hex);
QString BinToHex(const QByteArray& S);

inline bool IsInRange(int Value, int Min, int Max)
{
    return Min <= Value && Value <= Max;
}

// The hexadecimal digit alphabet.
inline constexpr char HexDigits[] = "0123456789ABCDEF";

// --- Forms and windows ----------------------------------------------------

namespace detail
{
// Gives a form created on demand to the application: it is deleted when the
// application's event loop ends unless it was freed before.
void adoptByApplication(QWidget* form);
} // namespace detail

// Creates the form only when the variable is still empty.
template <class TForm> void CreateFormIfNil(TForm*& Form)
{
    if (!Form) {
        Form = new TForm();
        detail::adoptByApplication(Form);
    }
}

// The same with a factory for forms that need constructor arguments.
template <class TForm, class Factory> void CreateFormIfNil(TForm*& Form, Factory&& make)
{
    if (!Form) {
        Form = make();
        detail::adoptByApplication(Form);
    }
}

// Empties the variable, then frees what it held.
template <class T> void FreeAndNilObject(T*& Obj)
{
    T* old = Obj;
    Obj = nullptr;
    delete old;
}

template <class T> void FreeAndNilObject(QPointer<T>& Obj)
{
    T* old = Obj.data();
    Obj.clear();
    delete old;
}

// Per axis: centred in the available geometry of the form's screen, or at its
// left (top) edge when the form is larger than it.
void CenterFormOnWorkArea(QWidget* Form);

// Focuses the control when it exists and can take the focus.
void SafeSetFocus(QWidget* Control);

// Makes the control its window's focus widget when it exists, lies in a
// window and can take the focus; an inactive window gives it the focus when
// it is activated.
void SafeSetActiveControl(QWidget* Control);

// Raises and activates the window (restoring it when minimized). A window
// manager may refuse the focus; that is not an error. AltTab is kept for
// callers' sake and has no effect here.
void BringWindowToFront(QWidget* Wnd, bool AltTab = true);

// --- Operating-system version --------------------------------------------

struct TWindowsVersion
{
    int PlatformId;
    int Major;
    int Minor;
    const char* Name;
};

extern const std::array<TWindowsVersion, 10> WindowsVersionTable;

// The first row matching all three numbers; 0 when none does.
int FindWindowsVersionIndex(int PlatformId, int Major, int Minor);

// major.minor(two digits).build of the running kernel's release, for example
// "6.01.0" for "6.1.0-13-amd64"; '' when it cannot be read. The build is the
// release's third number (0 when it has none).
QString GetOSVersionText();
// The same mapping from a release text ("6.1.0-13-amd64"), for callers and tests.
QString OSVersionTextFromRelease(const QString& Release);

// This is not a Windows platform: every lookup gives row 0, "Ismeretlen".
int GetWindowsVersionIndex();
QString GetServicePackText();
QString GetWindowsVersionName();

// --- Code-page letter tables ---------------------------------------------

// Five tables of 26 bytes, position for position parallel: 0 and 1 DOS 852
// bytes (both bytes of each doubled letter, in opposite order), 2 and 4 the
// Windows-1250 accented letters, 3 their unaccented ASCII letters.
using TCodePageTable = std::array<unsigned char, 26>;
extern const std::array<TCodePageTable, 5> CodePageTables;

// A table as bytes, and as text read as Windows-1250 (tables 0 and 1 then hold
// the characters that their DOS bytes show as when a file is read as 1250).
QByteArray CodePageTableBytes(int Table);
QString CodePageTableText(int Table);

// --- Last-error record ----------------------------------------------------
// Filled by routines that report failure by their result instead of raising;
// callers read it to show the reason, and may also assign it. One per program,
// used from the GUI thread only.

QString LastErrorClassName();
QString LastErrorMessage();
int LastErrorOSCode();
int LastErrorSQLCode();
int LastErrorIBCode();
void SetLastErrorClassName(const QString& Value);
void SetLastErrorMessage(const QString& Value);
void SetLastErrorOSCode(int Value);
void SetLastErrorSQLCode(int Value);
void SetLastErrorIBCode(int Value);

// Clears the record, then records a failure directly (a stand-in that cannot
// act records why).
void SetLastError(const QString& ClassName, const QString& Message, int OSCode = 0);

void ClearLastError();

// Called inside a catch block: clears the record, then records the exception
// being handled (class name, message, EOSError's code). Outside a handler it
// only clears. SaveLastErrorEx also keeps EDatabaseError's SQL and engine
// codes. (SaveLastErrorEx belongs with the unit Common's routines, whose
// header includes this one.)
void SaveLastError();
void SaveLastErrorEx();

// The same for an exception held elsewhere; a null pointer only clears.
void SaveLastError(const std::exception_ptr& Error);
void SaveLastErrorEx(const std::exception_ptr& Error);

} // namespace library

// The tax-return program's additions to this unit.
#include "library/GeneralCommonTexts.h"
