#pragma once

#include "library/GeneralCommon.h"
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QIODevice;
class QListWidget;
class QWidget;

namespace platform
{
class TStringList;
}

// Files and folders, file-name stamps, text padding and filtering, version
// texts, key=value parameters, users, the autostart list, the services file
// and the starting of other programs. Routines that report failure by their
// result fill the last-error record (GeneralCommon.h).
namespace library
{

// Á É Í Ó Ő Ö Ú Ű Ü á é í ó ő ö ú ű ü
extern const QString HungarianAccentedLetters;

// --- Files and folders ----------------------------------------------------

// Called with the source file: once before the copy and after every block.
using TCopyProgressEvent = std::function<void(QIODevice* Sender)>;

// Copies through a temporary file renamed into place, keeping the source's
// permissions; a failed copy leaves no partial destination. An existing Dest
// without Overwrite is a documented skip: nothing is copied, the result is
// true. False with the last-error record filled on failure.
bool CopyFileWithProgress(const QString& Source, const QString& Dest, bool Overwrite,
                          const TCopyProgressEvent& OnProgress = {});

// Size of an existing file in bytes; -1 when there is none.
qint64 GetFileSize64(const QString& FileName);

// Free bytes of the file system holding the path (a mount point takes the
// place of a drive letter); -1 when the path does not exist.
qint64 GetDiskFreeSpace(const QString& Drive);

// A new folder with a random five-digit name under BaseDir (made with missing
// parents), created atomically with mode 0700 so no existing folder is ever
// taken over; returned with a trailing "/". '' (and the last-error record)
// when no folder can be made.
QString CreateUniqueSubfolder(const QString& BaseDir);
QString CreateUniqueTempFolder();

// The user's temporary folder: a private TMPDIR as it is; under a shared,
// world-writable one a folder of the user made 0700 and checked to be ours
// (the user's cache folder when that name is taken). '' when none can be had.
QString GetUserTempFolder();

// The user's temporary folder + SubDir + "/", made when missing; with Clear an
// existing one is first emptied of its files and removed. '' when there is no
// private temporary folder.
QString GetTempSubfolder(const QString& SubDir, bool Clear);

// Deletes the files of Path (hidden ones, the dot-files, stay) and, with
// Recursive, every subfolder's whole tree. A symbolic link is removed itself
// and never followed. With KeepFolder Path stays and the result is true unless
// a file that should have gone could not be deleted; else the result is
// whether Path itself is gone. '' and "/" give false.
bool DeleteFolder(const QString& Path, bool Recursive, bool KeepFolder);

// Clear Strings and add the mount point + "/" of every optical (removable)
// drive. The mount point takes the place of the drive letter + ":\", so the
// old Suffix is not added.
void ListCDRomDrives(platform::TStringList* Strings, const QString& Suffix = QString());
void ListRemovableDrives(platform::TStringList* Strings, const QString& Suffix = QString());

// The file system holding the trimmed path is a network (removable) one.
bool IsNetworkDrivePath(const QString& Path);
bool IsRemovableDrivePath(const QString& Path);

// Fixed-width text fields of binary records (Windows-1250 bytes): Size bytes
// of FillChar with the first min(length, Size) bytes of S at the start.
void StrToCharBuffer(const QString& S, char* Buffer, int Size, char FillChar);
QString CharBufferToStr(const char* Buffer, int Count);

// Deletes " ? * = ; : , \ / % + ~ < > and '.
QString RemoveInvalidFileNameChars(const QString& S);
// The text after the last "/" (at most 255 characters); all of S without one.
QString TextAfterLastSlash(const QString& S);

// --- Text helpers ---------------------------------------------------------

QString StripSingleQuotes(const QString& S);
// Only when S starts with a double quote: that one and one trailing double quote go.
QString StripDoubleQuotes(const QString& S);
inline QString StripEnclosingQuotes(const QString& S)
{
    return StripDoubleQuotes(S);
}

// Exclude and Include are sets of characters given as texts.
QString FilterChars(const QString& S, const QString& Exclude, const QString& Include);
// Align 0 left, 1 right, 2 centred; Factor blanks per missing character; a
// result longer than Width is cut on the side(s) the alignment pads.
QString PadText(const QString& S, int Width, int Align, int Factor = 1);
QChar RemoveAccent(QChar Ch);
QString RemoveAccents(const QString& S);
// The value of Name in a text of name=value pairs separated by ";"; a value
// in double quotes may hold ";". '' when there is none.
QString GetParamValue(const QString& Text, const QString& Name);

// --- File-name stamps (Date 0 is now) ------------------------------------

QString MakeFileNameStamp(const QString& S, int Mode, platform::TDateTime Date = 0);
QString MakeFileNameTimeStamp(const QString& S, int Mode, platform::TDateTime Date = 0);
QString MakeFileNameWithStamp(const QString& S, bool AddDate, bool AddTime, int Mode,
                              platform::TDateTime Date = 0);

// --- Version numbers (major.minor.release.build) -------------------------

qint64 VersionStrToInt64(const QString& S);
int GetVersionMajor(const QString& S);
int GetVersionMinor(const QString& S);
int GetVersionRelease(const QString& S);
int GetVersionBuild(const QString& S);
// 2.5.2 gives "2.05b".
QString FormatVersionShort(const QString& S);
// "2.05b" with Build 7 gives "2.5.2.7"; '' without "." or for 0.0.
QString ShortVersionToFull(const QString& S, int Build);
// FILEVERSION, PRODUCTVERSION or PRODUCTNAME of one of our binaries; '' for
// any other file.
QString GetFileVersionInfoValue(const QString& FileName, const QString& Key);

// --- Dates with chosen separators -----------------------------------------
// The program's (Hungarian) format settings with the given separators, for
// this call only; nothing global changes.

QString FormatDateTimeDateSep(QChar DateSep, const QString& Format, platform::TDateTime Date);
// '' for the date 0.
QString FormatDateDateSepNonZero(QChar DateSep, const QString& Format, platform::TDateTime Date);
QString FormatDateTimeTimeSep(QChar TimeSep, const QString& Format, platform::TDateTime Date);
// DateFormat + ". " + TimeFormat when DateSep is ".", else DateFormat + " " + TimeFormat.
QString FormatDateTimeSeps(QChar DateSep, QChar TimeSep, const QString& DateFormat, platform::TDateTime Date,
                           const QString& TimeFormat);
QString FormatDateTimeSepsNonZero(QChar DateSep, QChar TimeSep, const QString& DateFormat,
                                  platform::TDateTime Date, const QString& TimeFormat);
// Reads S with DateSep and Format as the date format; raises EConvertError.
platform::TDateTime StrToDateFmt(const QString& S, QChar DateSep, const QString& Format);
// FormatFloat with the given decimal and thousand separators.
QString FormatFloatSeps(const QString& Format, QChar DecimalSep, QChar ThousandSep, double Value);

// --- Windows, users and programs -----------------------------------------

// Checked items of a check-list box; with OnlyEnabled disabled ones do not count.
int CountCheckedItems(const QListWidget* Box, bool OnlyEnabled);
// Checked items (first column) of a list view.
int CountCheckedListItems(const QAbstractItemView* ListView);
// The "Tag" property of the last checked radio button among the panel's
// direct children; Default when none is checked.
int GetCheckedRadioTag(const QWidget* Panel, int Default);

QString GetComputerNameText(bool RecordError);
QString GetUserNameText();
// The superuser.
bool IsUserAdmin();

// The old show-window codes; windows are not shown or hidden through them here.
enum : int
{
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
};

// A successful start as the shell reported it (above 32).
inline constexpr int ShellStartOk = 42;

// One-string parameters are split into arguments by platform::SplitArguments:
// blanks separate, double quotes group. Nothing goes through a shell.
//
// -1 when the file does not exist or cannot be started; else a positive
// number. Programs are started, other files opened with the desktop's program.
int ShellOpenFile(const QString& FileName, const QString& Params, bool NoOwner);
// ShellStartOk, or 2 (file not found) or 31 (no program to open it) on failure.
int ShellExecuteOpen(QWidget* Wnd, const QString& FileName, const QString& Params, int ShowCmd);
// Runs the program in its own folder and waits in Interval ms slices, letting
// the application process events between them when ProcessMessages. -1 when it
// cannot be started; with ReturnExitCode its exit code (128 + signal when it
// was killed), else ShellStartOk.
int ExecuteAndWait(QWidget* Wnd, const QString& FileName, const QString& Params, int ShowCmd, int Interval,
                   bool ProcessMessages, bool ReturnExitCode);

// --- Autostart and the services file -------------------------------------

// Autostart entries are desktop files in the user's autostart folder: the
// program (quoted) followed by the trimmed parameters. Written only when
// ExeFile exists; a failed write is recorded in the last-error record.
void AddAutoStart(const QString& Name, const QString& ExeFile, const QString& Params);
void RemoveAutoStart(const QString& Name);
bool IsAutoStart(const QString& Name);
// The program and its arguments of an entry; empty when there is none.
QStringList GetAutoStartCommand(const QString& Name);

// "/etc/services"; '' when it does not exist.
QString GetServicesFilePath();
// The first line whose trimmed start equals the trimmed Prefix, ignoring case;
// the line as it stands; '' when none or no file.
QString FindLineStartingWith(const QString& FileName, const QString& Prefix);
// The line defining the TCP service Name by its name or an alias; '' when none.
QString FindServiceLine(const QString& FileName, const QString& Name);
// The TCP port of the service in the services file; -1 when none.
int GetServicePort(const QString& Name);

// --- The tax-return program's additions ---------------------------------

// "-" before the 9th and then before the 11th character (appended when short).
QString InsertTaxNumberDashes(const QString& S);
// Ten digits whose tenth is the sum of i x digit i (i = 1..9) modulo 11.
bool IsValidTaxIdentifier(const QString& S);
// The file exists and cannot be opened for writing without sharing: another
// program holds it (a running program's file is never writable), or it is
// not writable at all.
bool IsFileLocked(const QString& FileName);
// "center" 2, "right" 1, anything else 0.
int AlignmentFromText(const QString& S);

} // namespace library
