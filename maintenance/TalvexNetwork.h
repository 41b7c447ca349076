#pragma once

// HTTP download and the search for program updates: the small blocking HTTP
// client (HEAD, GET into a stream, byte ranges, an inactivity time-out, a
// proxy with basic authentication), the update server's list, the ranged
// reads that examine a remote package by its header alone, the download of a
// package into the program's Temp folder, the search of a folder or mount
// point, and the change notes of a package.
//
// Transfers run on the calling thread in a local event loop; the work events
// let a progress window repaint and read Esc.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QBuffer;
class QWidget;

namespace maintenance
{

struct TKarbantartasAdatok;

// LastErrorOSCode of a transfer that stalled longer than the read time-out.
inline constexpr int HttpTimeoutCode = 2147483647;

struct TDownloadSettings
{
    int ReadTimeout = 20000; // ms without a byte before the transfer fails
    bool UseProxy = false;
    bool BasicAuthentication = false;
    QString ProxyServer;
    int ProxyPort = 0;
    QString ProxyUserName;
    QString ProxyPassword; // clear text in memory only
};

// Work events: bytes so far, the expected total (0 when unknown), the end.
using TWorkEvent = std::function<void(qint64 WorkCount)>;
using TWorkBeginEvent = std::function<void(qint64 WorkCountMax)>;
using TWorkEndEvent = std::function<void()>;

// A blocking HTTP client. Failures raise platform::EOSError whose code is
// the HTTP status of an error reply, HttpTimeoutCode for a stall, or the
// system's error number of a network failure. Disconnect() (from a work
// handler) cancels the transfer in progress; Cancelled() tells it apart from
// a connection the server closed.
class THttpClient
{
public:
    explicit THttpClient(const TDownloadSettings& Settings = TDownloadSettings());
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    TWorkEvent OnWork;
    TWorkBeginEvent OnWorkBegin;
    TWorkEndEvent OnWorkEnd;

    // The Content-Length of the answer to HEAD; -1 when it names none.
    qint64 Head(const QUrl& Url);
    // Writes the body into Dest (appending at its position) and returns the
    // bytes written. With RangeFrom >= 0 asks for bytes RangeFrom..RangeTo
    // and keeps no more than that many even from a server that ignores the
    // range. A body shorter than the length the server announced fails. A
    // cancelled transfer returns what arrived, with Cancelled() set.
    qint64 Get(const QUrl& Url, QIODevice* Dest, qint64 RangeFrom = -1, qint64 RangeTo = -1);
    void Disconnect();
    bool Cancelled() const;
    // The Content-Length of the last answer; -1 when none was given.
    qint64 LastContentLength() const;
    int LastStatus() const;

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};

// Downloads URL into Stream (emptied first): HEAD for the length, then GET.
// Bytes received; -1 on error (the last-error record says why, its OS code
// being the HTTP status, HttpTimeoutCode or the network error number); -2
// when the transfer was cancelled. ShowProgress shows the progress window
// with a bar and asks before a cancel on Esc when no work handler is given.
qint64 DownloadToStream(const QString& URL, QIODevice* Stream, const TDownloadSettings* Settings = nullptr,
                        bool ShowProgress = false, TWorkEvent OnWork = {}, TWorkBeginEvent OnWorkBegin = {},
                        TWorkEndEvent OnWorkEnd = {});

// --- Settings of the maintenance program ("Ostrel.ini" beside it, [Frissites]) ---
// UpdateServer (base address, "http://" or "https://"), ReadTimeout, UseProxy,
// ProxyBasicAuth, ProxyServer, ProxyPort, ProxyUser and ProxyPassword (both
// scrambled under the built-in key), CommonFilesFolder.

// The update server's base address without a trailing "/".
QString UpdateServerURL();
// Overrides the setting for this run (the tool's --url, tests); '' returns to it.
void SetUpdateServerURL(const QString& Url);
TDownloadSettings UpdateDownloadSettings();
// Where "{cf}" destinations go, with a trailing "/".
QString UpdateCommonFilesFolder();
void SetUpdateCommonFilesFolder(const QString& Folder);

// --- Update search and download (the job's KarbantartasInfo) -------------------

inline const QString UpdateListPath = QStringLiteral("/update/update_new.php");
inline const QString UpdateFallbackListPath = QStringLiteral("/updates.xml");

// LINK of the first record of the list whose PROGRAMKOD is Kind; '' when none.
// Raises platform::EConvertError when the text is no list or a PROGRAMKOD is
// no number.
QString FindUpdateLink(const QByteArray& List, int Kind);

// The package's file name from its link: the last path segment, which must
// end in ".ams" (any case) and be a plain name. '' when the link gives none.
QString PackageFileNameFromLink(const QString& Link);

// The update list, its fallback, HEAD and the two ranged reads of the first
// matching package. True when a package of the job's program kind was found
// and its header checks: the job's FrissitesURL, FileName (the link's file
// name), ArchivumMeret and update information are then set.
bool SearchUpdateOnInternet(TKarbantartasAdatok& Job);

// Reads the package information of the job's FileName, or of Stream (the
// package's first bytes) when given; true only for an update package.
bool CheckUpdatePackageHeader(TKarbantartasAdatok& Job, QBuffer* Stream = nullptr);

// The first update package of the job's program kind in Folder (a mount
// point or any folder), in listing order, skipping hidden files (dot-files),
// folders and anything but regular files; '' when none.
QString FindUpdateInFolder(TKarbantartasAdatok& Job, const QString& Folder);

// Downloads the job's FrissitesURL into ProgramPath + "Temp/" + FileName with
// progress and Esc. The job's FileName becomes the local path and the file
// and its folder are added to DownloadedFiles in every case. True only when
// the whole body arrived and matches the size found by the search.
bool DownloadUpdate(TKarbantartasAdatok& Job, QStringList& DownloadedFiles);

// Deletes the downloaded files and (when empty) their folders.
void DeleteDownloadedFiles(QStringList& DownloadedFiles);

// The update file chosen in the open dialog: '' when it may be taken, else
// the message that keeps the dialog open (already shown).
QString CheckChosenUpdateFile(TKarbantartasAdatok& Job, const QString& FileName);

// --- Change notes -------------------------------------------------------------

enum class TChangeNotesKind
{
    Pdf,
    Rvf,
    Mht,
    Rtf,
};
TChangeNotesKind ChangeNotesKind(const QByteArray& Notes);
// Shows the notes in the library's viewer for their kind, modally; a PDF is
// not shown. Web archives are shown without scripts or remote content.
void ShowChangeNotes(const QByteArray& Notes, QWidget* Owner = nullptr);

} // namespace maintenance
