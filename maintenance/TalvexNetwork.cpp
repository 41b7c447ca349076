/*
 * Finds, checks and downloads program updates over HTTP, and recognises update packages in local
 * folders. THttpClient runs one request at a time in a local event loop, so a call blocks its
 * caller while timers and work handlers go on. SearchUpdateOnInternet reads the server's list,
 * fetches just the head of the package it names and leaves address, file name and size in the job,
 * which DownloadUpdate then depends on. Server, proxy and timeout come from an INI file in the
 * maintenance program's folder. The client reports failures by raising; the search and download
 * functions turn them into a result, the last error and a message.
 */
#include "maintenance/TalvexNetwork.h"

#include "library/Common.h"
#include "library/FormattedLabelUnit.h"
#include "library/CommonMessages.h"
#include "library/GeneralCommon.h"
#include "library/HTMLReader.h"
#include "library/ProgramCatalogue.h"
#include "library/ProgressUnit.h"
#include "library/RTFReader.h"
#include "library/RVFReader.h"
#include "library/ShellFoldersAPI.h"
#include "library/TalvexCrypt.h"
#include "library/XMLEasyHandlerUnit.h"
#include "library/XMLEasyHandlerUnitMappings.h"
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/BackupInfo.h"
#include "maintenance/TalvexFBKarbantartas.h"
#include "maintenance/TalvexProgramUnit.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/SafeSave.h"

#include <algorithm>

#include <QBuffer>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <optional>

namespace maintenance
{

namespace
{

// How often the work handler runs while nothing arrives, so that Esc is read
// during a stall too.
constexpr int WorkTickMs = 100;
// The most of a body held between the network thread and the file.
constexpr qint64 BodyBlockSize = 256 * 1024;
// No package header with its information block is this large; a bigger
// ExtraHeaderSize is damage, not a reason to download megabytes.
constexpr qint64 MaxPackageHeaderBytes = 16 * 1024 * 1024;

// Translates Qt's error into the number carried by EOSError. The proxy errors listed share one
// number, a timeout reported by Qt gets the same code as the client's own idle timer, and
// everything not listed becomes EIO.
int networkErrorNumber(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return ECONNREFUSED;
    case QNetworkReply::RemoteHostClosedError:
        return ECONNRESET;
    case QNetworkReply::HostNotFoundError:
        return EHOSTUNREACH;
    case QNetworkReply::TimeoutError:
        return HttpTimeoutCode;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return ENETUNREACH;
    case QNetworkReply::SslHandshakeFailedError:
        return EPROTO;
    default:
        return EIO;
    }
}

} // namespace

// The state of one client. Status and length stay readable after a request, successful or not,
// until the next one starts.
struct THttpClient::TPrivate
{
    TDownloadSettings settings;
    QNetworkAccessManager manager;
    // Set only while run() is waiting for the reply; Disconnect() aborts through it. run()
    // disposes of the object, not this pointer.
    QNetworkReply* reply = nullptr;
    bool cancelled = false;
    // -1 means that the server gave no length, which is different from an empty body of length 0.
    qint64 lastContentLength = -1;
    int lastStatus = 0;

    // Runs one request to its end. Body bytes go to Dest (at most Limit of
    // them when Limit >= 0). Raises on every failure but a cancel.
    qint64 run(const QByteArray& verb, const QUrl& url, QIODevice* dest, qint64 rangeFrom, qint64 rangeTo,
               THttpClient& owner)
    {
        // The network manager also handles other schemes, local files among them, so anything but
        // http and https is refused before a request is made.
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            throw platform::EOSError(QStringLiteral("Érvénytelen internetcím: %1").arg(url.toString()), EINVAL);
        // A cancel belongs to one request. Clearing it here lets the client be used again, but
        // also means that a Disconnect() made before the call has no effect on it.
        cancelled = false;
        lastContentLength = -1;
        lastStatus = 0;
        QNetworkRequest request(url);
        // The server's answers are files: no compression in between, so the
        // lengths it gives are the lengths received.
        request.setRawHeader("Accept-Encoding", "identity");
        // Redirects are followed, except those that lead from https to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // Both ends of a range are included: 0 to 1023 is 1024 bytes. A negative start asks for
        // the whole resource, and -1 then stands for no limit.
        const qint64 limit = rangeFrom >= 0 ? rangeTo - rangeFrom + 1 : -1;
        if (rangeFrom >= 0) request.setRawHeader("Range", QByteArray("bytes=") + QByteArray::number(rangeFrom) +
                                                              '-' + QByteArray::number(rangeTo));
        QNetworkReply* r = verb == "HEAD" ? manager.head(request) : manager.get(request);
        reply = r;
        // A bounded read buffer makes the network thread hand the body over
        // in blocks the heap reuses; unbounded, every arrival is a fresh
        // mapping paid for in page faults (about twice the CPU time).
        r->setReadBufferSize(BodyBlockSize);
        // The context object of all the connections below. They end with it when run() returns,
        // which matters because the reply lives on until its deferred deletion and the handlers
        // capture local variables by reference.
        QEventLoop loop;
        QTimer idle;
        // Restarted by arriving headers and data, so it limits the silence between arrivals and
        // not the length of the whole download.
        idle.setSingleShot(true);
        idle.setTimerType(Qt::PreciseTimer);
        // A timeout of 0 or less would end every request at once, so 20 seconds are used instead.
        idle.setInterval(settings.ReadTimeout > 0 ? settings.ReadTimeout : 20000);
        QTimer tick;
        tick.setInterval(WorkTickMs);
        bool timedOut = false;
        bool writeFailed = false;
        bool began = false;
        // Counts the bytes written to the target. Discarded bytes are not included, so it stays 0
        // without one.
        qint64 received = 0;
        // One buffer for the whole body: a fresh block per arrival would be
        // paid for in page faults on every chunk of a large download.
        QByteArray buffer;
        auto readBody = [&] {
            // With no target the body is still taken out of the bounded read buffer; left there,
            // it would fill up and stop the transfer.
            if (!dest) {
                r->skip(r->bytesAvailable());
                return;
            }
            if (buffer.isEmpty()) buffer.resize(BodyBlockSize);
            for (;;) {
                qint64 want = buffer.size();
                // Never reads past the range, even when a server ignores the Range header and
                // sends the whole file. With a limit of 1024 and 1000 bytes received, at most 24
                // more are taken.
                if (limit >= 0) want = std::min(want, limit - received);
                if (want <= 0) break;
                const qint64 n = r->read(buffer.data(), want);
                if (n <= 0) break;
                // A short write counts as a failure too. The abort ends the event loop, and the
                // error is raised after it.
                if (dest->write(buffer.constData(), n) != n) {
                    writeFailed = true;
                    r->abort();
                    return;
                }
                received += n;
            }
            // Once the range is complete the rest is not waited for. This abort shows up later as
            // a cancelled operation, which the check with reachedLimit lets through.
            if (limit >= 0 && received >= limit) r->abort();
        };
        QObject::connect(r, &QNetworkReply::metaDataChanged, &loop, [&] {
            idle.start();
            // The headers can change more than once in a request, for instance on a redirect, but
            // OnWorkBegin is called at the first change alone. An unknown length is passed as 0.
            if (!began) {
                began = true;
                const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
                if (owner.OnWorkBegin) owner.OnWorkBegin(length.isValid() ? length.toLongLong() : 0);
            }
        });
        QObject::connect(r, &QNetworkReply::readyRead, &loop, [&] {
            idle.start();
            readBody();
            if (owner.OnWork) owner.OnWork(received);
        });
        QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            r->abort();
        });
        // Does not restart the idle timer; if it did, a stalled transfer would never time out.
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (owner.OnWork) owner.OnWork(received);
        });
        // abort() leads to this signal as well, so a normal end, a cancel, a timeout and a failed
        // write all leave the loop the same way.
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        idle.start();
        tick.start();
        // If the reply had already finished, its signal would be gone and the loop would have
        // nothing to end it.
        if (!r->isFinished()) loop.exec();
        tick.stop();
        idle.stop();
        // Data can remain in the read buffer when the reply finishes. It is fetched here unless
        // the transfer was given up.
        if (!timedOut && !writeFailed && !cancelled && r->bytesAvailable() > 0) readBody();
        // From here on Disconnect() merely sets the flag and no longer reaches the reply.
        reply = nullptr;
        // Hands the reply to deferred deletion on every way out, including the throws below. Until
        // then it can still be asked for its headers and error.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> guard(r, [](QNetworkReply* p) { p->deleteLater(); });
        if (owner.OnWorkEnd) owner.OnWorkEnd();

        const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        lastStatus = status.isValid() ? status.toInt() : 0;
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        lastContentLength = length.isValid() ? length.toLongLong() : -1;
        // The order of these tests matters. A cancel, a timeout and a failed write each abort the
        // reply, which sets a network error on it too; tested later, they would be reported as
        // that error.
        if (cancelled) return received;
        if (timedOut)
            throw platform::EOSError(
                QStringLiteral("Időtúllépés: %1 ms alatt nem érkezett adat (%2).")
                    .arg(idle.interval())
                    .arg(url.toString(QUrl::RemoveUserInfo)),
                HttpTimeoutCode);
        if (writeFailed)
            throw platform::EOSError(QStringLiteral("A letöltött adat nem írható: %1").arg(dest->errorString()), EIO);
        // Tested before the reply's own error, which Qt also sets for such answers, so that the
        // exception carries the HTTP status as its code. The body of the error page may already
        // have been written to the target.
        if (lastStatus >= 400)
            throw platform::EOSError(QStringLiteral("A kiszolgáló válasza: %1 %2 (%3)")
                                         .arg(lastStatus)
                                         .arg(r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                                              url.toString(QUrl::RemoveUserInfo)),
                                     lastStatus);
        // A cancelled operation is accepted only together with a complete range, as it is then the
        // abort made in readBody.
        const bool reachedLimit = limit >= 0 && received >= limit;
        if (r->error() != QNetworkReply::NoError && !(reachedLimit && r->error() == QNetworkReply::OperationCanceledError))
            throw platform::EOSError(QStringLiteral("Hálózati hiba: %1 (%2)")
                                         .arg(r->errorString(), url.toString(QUrl::RemoveUserInfo)),
                                     networkErrorNumber(r->error()));
        if (lastStatus == 0)
            throw platform::EOSError(QStringLiteral("Nem érkezett HTTP válasz (%1)").arg(url.toString(QUrl::RemoveUserInfo)),
                                     EPROTO);
        // A body cut short is a failure even when the connection closed
        // cleanly; with a range, only a full range or the end of a shorter
        // resource counts.
        if (dest && lastContentLength >= 0 && !reachedLimit && received < lastContentLength)
            throw platform::EOSError(QStringLiteral("A válasz hiányos: %1 bájt érkezett a bejelentett %2 helyett (%3)")
                                         .arg(received)
                                         .arg(lastContentLength)
                                         .arg(url.toString(QUrl::RemoveUserInfo)),
                                     EPROTO);
        // Can be less than the requested range when the resource is shorter; a caller that needs
        // the full block has to compare the size itself.
        return received;
    }
};

THttpClient::THttpClient(const TDownloadSettings& Settings) : d(std::make_unique<TPrivate>())
{
    d->settings = Settings;
    if (Settings.UseProxy) {
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, Settings.ProxyServer, static_cast<quint16>(Settings.ProxyPort));
        // Without this flag the stored proxy user and password are not used.
        if (Settings.BasicAuthentication) {
            proxy.setUser(Settings.ProxyUserName);
            proxy.setPassword(Settings.ProxyPassword);
        }
        d->manager.setProxy(proxy);
    } else {
        // Only the settings decide: no proxy from the environment.
        d->manager.setProxy(QNetworkProxy::NoProxy);
    }
}

// Defined here, where TPrivate is a complete type, because the unique_ptr needs that to delete it.
THttpClient::~THttpClient() = default;

// Returns the length the server announces, or -1 when it announces none. A failed request raises.
qint64 THttpClient::Head(const QUrl& Url)
{
    d->run("HEAD", Url, nullptr, -1, -1, *this);
    return d->lastContentLength;
}

// Returns the number of bytes written to Dest. A cancelled request does not raise but returns the
// count so far, so callers have to ask Cancelled() before they treat the data as complete.
qint64 THttpClient::Get(const QUrl& Url, QIODevice* Dest, qint64 RangeFrom, qint64 RangeTo)
{
    return d->run("GET", Url, Dest, RangeFrom, RangeTo, *this);
}

void THttpClient::Disconnect()
{
    // Set before the abort, which ends the request: run() looks at the flag to tell a cancel from
    // a failure.
    d->cancelled = true;
    if (d->reply) d->reply->abort();
}

bool THttpClient::Cancelled() const
{
    return d->cancelled;
}

qint64 THttpClient::LastContentLength() const
{
    return d->lastContentLength;
}

int THttpClient::LastStatus() const
{
    return d->lastStatus;
}

namespace
{

const QString CancelQuestion = QStringLiteral("Valóban megszakítja a letöltést?");
constexpr quint32 NoIsDefault = 256; // the second button (No) has the focus

// The work handler of a transfer with the progress window: the bar follows
// the bytes, and Esc asks before cancelling.
void progressWork(THttpClient& client, qint64 count)
{
    // The bar works with int, so larger counts are held at INT_MAX, just as its maximum is. For a
    // transfer of unknown length the bar is hidden and stays untouched.
    if (library::ProgressForm && library::ProgressForm->isVisible() && library::ProgressForm->ProgressBar->isVisible())
        library::ProgressSetPosition(static_cast<int>(qMin<qint64>(count, INT_MAX)));
    // Pending key events have to be handled first, or an Esc would be noticed one call later.
    library::ProgressProcessMessages();
    if (library::ProgressCancelled) {
        // Answer 6 stops the transfer. Any other clears the flag, as the question would otherwise
        // return with the next work event.
        if (library::AskQuestion(CancelQuestion, NoIsDefault) == 6)
            client.Disconnect();
        else
            library::ProgressCancelled = false;
    }
}

} // namespace

// Returns the number of bytes received, -1 after a failure with the reason as the last error, or
// -2 after a cancel. The handlers are called for the length request as well as for the download
// itself. A null Settings means the defaults of TDownloadSettings.
qint64 DownloadToStream(const QString& URL, QIODevice* Stream, const TDownloadSettings* Settings, bool ShowProgress,
                        TWorkEvent OnWork, TWorkBeginEvent OnWorkBegin, TWorkEndEvent OnWorkEnd)
{
    library::ClearLastError();
    // A buffer is emptied, not just rewound: a shorter body would otherwise leave the tail of the
    // old one behind it. SearchUpdateOnInternet relies on this when it loads two lists into one
    // buffer. Other devices are only rewound.
    if (auto* buffer = qobject_cast<QBuffer*>(Stream)) {
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (Stream) {
        Stream->seek(0);
    }
    // Noted before the window is shown here, so that one opened by the caller stays open at the
    // end.
    const bool wasVisible = library::IsProgressVisible();
    if (ShowProgress)
        library::ShowProgress(QStringLiteral("Fájl keresése az interneten..."), QStringLiteral("Művelet"), false, false);
    qint64 result = -1;
    try {
        THttpClient client(Settings ? *Settings : TDownloadSettings());
        client.OnWorkBegin = OnWorkBegin;
        client.OnWorkEnd = OnWorkEnd;
        client.OnWork = OnWork;
        qint64 length = 0;
        // The length is needed for the progress bar alone. A server that refuses the HEAD request
        // may still deliver the file, and if it does not, the GET reports the failure.
        try {
            length = qMax<qint64>(0, client.Head(QUrl(URL)));
        } catch (...) {
            length = 0;
        }
        if (ShowProgress) {
            library::ShowProgress(QStringLiteral("Fájl letöltése az internetről..."), QStringLiteral("Művelet"), false,
                                  length != 0);
            if (length != 0) library::ProgressSetMax(static_cast<int>(qMin<qint64>(length, INT_MAX)));
            // The built-in handler with the Esc question steps in only when the caller supplied
            // none.
            if (!OnWork) client.OnWork = [&client](qint64 count) { progressWork(client, count); };
        }
        const qint64 received = client.Get(QUrl(URL), Stream);
        // Get returns normally after a cancel, so a partial count has to be replaced by -2 here.
        result = client.Cancelled() ? -2 : received;
    } catch (...) {
        library::SaveLastError();
        result = -1;
    }
    if (ShowProgress && !wasVisible) library::CloseProgress();
    return result;
}

// --- Settings ------------------------------------------------------------------

namespace
{

const QString SettingsSection = QStringLiteral("Frissites");
// The maker's update server; an installation points elsewhere through the setting.
const QString DefaultUpdateServer = QStringLiteral("http://frissites.pelrand.hu");

// Empty means not set, in which case the setting and then the default decide.
QString& urlOverride()
{
    static QString url;
    return url;
}

QString& commonFilesOverride()
{
    static QString folder;
    return folder;
}

// Gives nothing when the file does not exist, and the callers then use their defaults. The name is
// put together on each call, so a changed program folder takes effect at once.
std::optional<platform::TIniFile> settingsFile()
{
    const QString name = IncludeTrailingSlash(MaintenanceProgramFolder()) + BuiltInSettingsFileName();
    if (!QFileInfo(name).isFile()) return std::nullopt;
    return std::make_optional<platform::TIniFile>(name);
}

// Whatever the decoding raises is passed on. In this code UpdateDownloadSettings is called inside
// the try blocks of the search and the download, which report it.
QString unscrambled(const QString& hex)
{
    if (hex.isEmpty()) return QString();
    return library::UnscrambleFromHex(hex, ScramblerKey());
}

} // namespace

// The override comes first, then the setting, then the default. Trailing slashes are cut, "host//"
// becoming "host", because the list paths are appended directly.
QString UpdateServerURL()
{
    QString url = urlOverride();
    if (url.isEmpty()) {
        if (auto ini = settingsFile()) url = ini->ReadString(SettingsSection, QStringLiteral("UpdateServer"), QString());
        // A setting that is blank or made up of spaces counts as missing.
        if (url.trimmed().isEmpty()) url = DefaultUpdateServer;
    }
    url = url.trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

void SetUpdateServerURL(const QString& Url)
{
    urlOverride() = Url;
}

// Without a settings file the defaults of the record apply. The proxy user and password are stored
// scrambled, the other values as plain text.
TDownloadSettings UpdateDownloadSettings()
{
    TDownloadSettings s;
    if (auto ini = settingsFile()) {
        s.ReadTimeout = ini->ReadInteger(SettingsSection, QStringLiteral("ReadTimeout"), s.ReadTimeout);
        s.UseProxy = ini->ReadBool(SettingsSection, QStringLiteral("UseProxy"), false);
        s.BasicAuthentication = ini->ReadBool(SettingsSection, QStringLiteral("ProxyBasicAuth"), false);
        s.ProxyServer = ini->ReadString(SettingsSection, QStringLiteral("ProxyServer"), QString());
        s.ProxyPort = ini->ReadInteger(SettingsSection, QStringLiteral("ProxyPort"), 0);
        s.ProxyUserName = unscrambled(ini->ReadString(SettingsSection, QStringLiteral("ProxyUser"), QString()));
        s.ProxyPassword = unscrambled(ini->ReadString(SettingsSection, QStringLiteral("ProxyPassword"), QString()));
    }
    return s;
}

// Uses the same order as the server address: override, setting, built-in folder. The callers get
// the name with a trailing slash, ready for a file name to be added.
QString UpdateCommonFilesFolder()
{
    QString folder = commonFilesOverride();
    if (folder.isEmpty()) {
        if (auto ini = settingsFile())
            folder = ini->ReadString(SettingsSection, QStringLiteral("CommonFilesFolder"), QString());
        if (folder.trimmed().isEmpty()) folder = library::GetCommonFilesFolder();
    }
    return IncludeTrailingSlash(folder.trimmed());
}

void SetUpdateCommonFilesFolder(const QString& Folder)
{
    commonFilesOverride() = Folder;
}

// --- The update list -----------------------------------------------------------

QString FindUpdateLink(const QByteArray& List, int Kind)
{
    library::TLightXMLDocument doc;
    bool loaded = false;
    try {
        // An empty list, a parse failure and an exception all end in the one EConvertError below.
        // SearchUpdateOnInternet takes that as the sign to try the fallback list.
        loaded = !List.trimmed().isEmpty() && doc.LoadFromBytes(List);
    } catch (...) {
        loaded = false;
    }
    // An error page of the web server may well be well-formed: it is no list either.
    if (!loaded || QString::fromUtf8(doc.RootNode().name()).compare(QLatin1String("html"), Qt::CaseInsensitive) == 0)
        throw platform::EConvertError(QStringLiteral("A frissítések listája nem olvasható."));
    // The first record with the wanted code wins. A record without a code is skipped, but a code
    // that is no number condemns the whole list if it is met before the match.
    for (pugi::xml_node record = doc.RootNode().first_child(); record; record = record.next_sibling()) {
        // Text and comments between the records are nodes too and hold no values.
        if (record.type() != pugi::node_element) continue;
        doc.SetCurrentNode(record);
        library::ReadElementValues(doc, false);
        library::TTalvexVariants& values = doc.ElementValues();
        const QString code = values.GetByName(QStringLiteral("PROGRAMKOD"))->GetAsString().trimmed();
        if (code.isEmpty()) continue;
        bool ok = false;
        const int kind = code.toInt(&ok);
        if (!ok) throw platform::EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(code));
        if (kind == Kind) return values.GetByName(QStringLiteral("LINK"))->GetAsString().trimmed();
    }
    // Empty means that the list is readable but has nothing for this kind. That is a valid answer,
    // so no fallback is tried, unlike after the exception.
    return QString();
}

// Takes the last part of the link's path, without any query: "/p/x.ams" gives "x.ams", while
// "/p/x.zip" and "/p/" give an empty string, which callers treat as no package. path() resolves
// percent escapes, so the tests see the name in its decoded form.
QString PackageFileNameFromLink(const QString& Link)
{
    const QUrl url(Link);
    QString path = url.isValid() ? url.path() : Link;
    const QString name = path.section(QLatin1Char('/'), -1);
    // DownloadUpdate appends the name to a folder, so it has to be a single plain file name.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('\\')) || name.contains(QChar(0)) ||
        !name.endsWith(QLatin1String(".ams"), Qt::CaseInsensitive))
        return QString();
    return name;
}

} // namespace maintenance

// --- Download of a package -------------------------------------------------------

namespace maintenance
{

namespace
{

// A package link may not lower the transport of the update server's address.
void checkLinkTransport(const QUrl& link)
{
    // With an https server the link has to be https as well; with an http server either is
    // accepted.
    const QUrl server(UpdateServerURL());
    if (server.scheme() == QLatin1String("https") && link.scheme() != QLatin1String("https"))
        throw platform::EOSError(
            QStringLiteral("A frissítés címe nem titkosított kapcsolatot kér: %1").arg(link.toString(QUrl::RemoveUserInfo)),
            EACCES);
}

// Disables the active window for as long as the object lives. The destructor enables it on every
// way out of the scope, exceptions included.
class TWindowDisabler
{
public:
    TWindowDisabler()
    {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) m_window = QApplication::activeWindow();
        if (m_window) m_window->setEnabled(false);
    }
    ~TWindowDisabler()
    {
        if (m_window) m_window->setEnabled(true);
    }

private:
    // Messages are processed during a download, so the window may be destroyed meanwhile; the
    // guarded pointer then turns null and the destructor leaves it alone.
    QPointer<QWidget> m_window;
};

} // namespace

// Needs the address, file name and size that SearchUpdateOnInternet left in the job. On success
// FileName becomes the full path of the download. DownloadedFiles is filled after a failure or a
// cancel too, so the caller can pass it to DeleteDownloadedFiles in each case.
bool DownloadUpdate(TKarbantartasAdatok& Job, QStringList& DownloadedFiles)
{
    TKarbantartasInfo& k = Job.KarbantartasInfo;
    library::ShowProgress(QStringLiteral("Frissítés letöltése az Internetről..."), QStringLiteral("Frissítés"), false,
                          true, library::aviNone, true);
    library::ProgressSetPosition(0);
    library::ProgressSetMax(qMax(0, k.ArchivumMeret));
    bool result = false;
    QString folder;
    QString target;
    {
        // Its scope ends ahead of CloseProgress, so the window can take the focus again when the
        // progress window goes.
        TWindowDisabler disabled;
        try {
            const QUrl link(k.FrissitesURL);
            checkLinkTransport(link);
            // Only the last part of the name is used, so a full path left by an earlier download
            // works again. The comparison refuses names that change when read as a link:
            // "a%20b.ams" would become "a b.ams".
            const QString name = PackageFileNameFromLink(k.FileName);
            if (name.isEmpty() || name != QFileInfo(k.FileName).fileName())
                throw platform::EOSError(
                    QStringLiteral("A frissítés fájlneve nem elfogadható: \"%1\"").arg(k.FileName), EINVAL);
            folder = IncludeTrailingSlash(Job.Program.ProgramPath) + QStringLiteral("Temp/");
            if (!QDir().mkpath(folder))
                throw platform::EOSError(QStringLiteral("A mappa nem hozható létre: %1").arg(folder), EACCES);
            target = folder + name;
            // A file left from an earlier download has to go first, because NewOnly refuses to
            // open an existing one.
            if (QFileInfo::exists(target) && !QFile::remove(target))
                throw platform::EOSError(QStringLiteral("A fájl nem törölhető: %1").arg(target), EACCES);
            QFile file(target);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw platform::EOSError(QStringLiteral("A fájl nem hozható létre: %1 (%2)").arg(target, file.errorString()),
                                         EACCES);
            THttpClient client(UpdateDownloadSettings());
            client.OnWork = [&client](qint64 count) { progressWork(client, count); };
            // A leftover flag from an earlier operation would bring up the cancel question at the
            // first work event.
            library::ProgressCancelled = false;
            const qint64 received = client.Get(link, &file);
            // QFile buffers its writes, so a full disk may show up only here. The result must not
            // be judged before the flush.
            if (!file.flush() || file.error() != QFileDevice::NoError)
                throw platform::EOSError(QStringLiteral("A fájl nem írható: %1 (%2)").arg(target, file.errorString()), EIO);
            file.close();
            // A cancelled download is expected to be shorter, so its size is not compared; the
            // result stays false and no message appears. With an announced size of 0, meaning
            // unknown, the comparison is skipped as well.
            if (!client.Cancelled()) {
                // The search announced the size: anything else is no package of it.
                if (k.ArchivumMeret > 0 && received != k.ArchivumMeret)
                    throw platform::EOSError(
                        QStringLiteral("A letöltött frissítés mérete (%1 bájt) eltér a várttól (%2 bájt).")
                            .arg(received)
                            .arg(k.ArchivumMeret),
                        EPROTO);
                result = true;
            }
        } catch (...) {
            library::SaveLastError();
            result = false;
            library::ShowWarningMessage(QStringLiteral("A frissítés letöltése során hiba történt (") +
                                        library::PlainTextToMarkup(library::LastErrorMessage()) + QStringLiteral(")."));
        }
        // Still empty when the address or the name was refused, and then the job keeps its
        // FileName.
        if (!target.isEmpty()) {
            k.FileName = target;
            DownloadedFiles << target;
        }
        // Listed after the file, because DeleteDownloadedFiles works in list order and can remove
        // the folder only once it is empty.
        if (!folder.isEmpty()) DownloadedFiles << folder;
    }
    library::CloseProgress();
    return result;
}

// Deletes what DownloadUpdate listed and takes the handled entries out of the list. After a
// removal the index stays, as the next entry has moved into its place.
void DeleteDownloadedFiles(QStringList& DownloadedFiles)
{
    for (qsizetype i = 0; i < DownloadedFiles.size();) {
        const QString entry = DownloadedFiles.at(i);
        const QFileInfo info(entry);
        // The link test catches links whose target is gone, which isFile() does not report. The
        // link itself is removed, not its target.
        if (info.isFile() || info.isSymLink()) {
            QFile::remove(entry);
            DownloadedFiles.removeAt(i);
        } else if (info.isDir()) {
            // rmdir removes empty folders only, so a Temp folder holding other files survives,
            // though its entry leaves the list.
            QDir().rmdir(entry);
            DownloadedFiles.removeAt(i);
        } else {
            // An entry that is neither file, link nor folder stays in the list.
            ++i;
        }
    }
}

// --- Change notes ------------------------------------------------------------------

TChangeNotesKind ChangeNotesKind(const QByteArray& Notes)
{
    // The tests run from the most definite sign to the weakest, and the first hit decides.
    if (Notes.startsWith("%PDF")) return TChangeNotesKind::Pdf;
    const qsizetype rv = Notes.indexOf("RVStyle");
    // The word has to begin within the first 284 bytes; further on it is taken for ordinary text.
    if (rv >= 0 && rv <= 283) return TChangeNotesKind::Rvf;
    // Looks at every line for a content type. "Content-Type: multipart/related; boundary=x" is
    // lower-cased and cut to "multipart/related", which means Mht. Another type, such as
    // text/plain, does not end the search.
    for (const QByteArray& raw : Notes.split('\n')) {
        const QByteArray line = raw.trimmed().toLower();
        if (!line.startsWith("content-type")) continue;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        QByteArray value = line.mid(colon + 1);
        const qsizetype semi = value.indexOf(';');
        if (semi >= 0) value.truncate(semi);
        value = value.trimmed();
        if (value == "text/html" || value.contains("multipart")) return TChangeNotesKind::Mht;
    }
    // Also the answer for empty notes and for anything not recognised.
    return TChangeNotesKind::Rtf;
}

void ShowChangeNotes(const QByteArray& Notes, QWidget* Owner)
{
    const QString caption = QStringLiteral("Változások a frissítésben");
    const QString printTitle = QStringLiteral("Nyomtatás [F2]");
    QBuffer stream;
    stream.setData(Notes);
    stream.open(QIODevice::ReadOnly);
    switch (ChangeNotesKind(Notes)) {
    case TChangeNotesKind::Pdf:
        return;
    case TChangeNotesKind::Rvf: {
        library::TRVFReaderForm form(Owner);
        form.LoadDocument(&stream, caption, printTitle, QString(), true);
        form.exec();
        return;
    }
    case TChangeNotesKind::Mht: {
        // The viewer reads the archive's own parts only: no scripts run and
        // nothing is fetched from elsewhere.
        const QString folder = library::CreateUniqueTempFolder();
        // Without a temporary folder the notes are not shown, and no message is given.
        if (folder.isEmpty()) return;
        const QString file = folder + QStringLiteral("Valtozasok.mht");
        if (platform::TrySaveFileSafely(file, Notes, nullptr))
            library::ShowHTMLDocument(file, 0, QStringLiteral("Változások"));
        // Reached whether or not the file could be saved, so the folder does not stay behind.
        library::DeleteFolder(folder, false, false);
        return;
    }
    case TChangeNotesKind::Rtf: {
        library::TRTFReaderForm form(Owner);
        form.LoadDocument(&stream, caption, printTitle, QString());
        form.exec();
        return;
    }
    }
}

} // namespace maintenance

// --- Packages: header check, folder search, update search ----------------------

namespace maintenance
{

bool CheckUpdatePackageHeader(TKarbantartasAdatok& Job, QBuffer* Stream)
{
    return ReadUpdatePackageInfo(Job.KarbantartasInfo.FileName, Stream, Job);
}

namespace
{

// The file is an update package of the job's program kind.
bool isPackageOfKind(TKarbantartasAdatok& job, const QString& file)
{
    // Reading a package writes into the job it is given. The copy takes those changes, so a
    // damaged package or one for another program leaves the caller's job as it was; on a match
    // just the package data below are carried over.
    TKarbantartasAdatok probe = job;
    if (!ReadUpdatePackageInfo(file, nullptr, probe)) return false;
    if (probe.FrissitesInfo.Descriptor.ProgramKod != job.Program.ProgramKod) return false;
    job.FrissitesInfo = probe.FrissitesInfo;
    job.KarbantartasInfo.ArchivumMeret = probe.KarbantartasInfo.ArchivumMeret;
    job.KarbantartasInfo.Idopont = probe.KarbantartasInfo.Idopont;
    job.KarbantartasInfo.KotetekSzama = probe.KarbantartasInfo.KotetekSzama;
    return true;
}

// Prefers the name from the catalogue and falls back to the one in the job for a kind without a
// long name.
QString programName(const TKarbantartasAdatok& job)
{
    const QString name = library::ProgramKindLongName(job.Program.ProgramKod);
    return name.isEmpty() ? job.Program.ProgramNev : name;
}

} // namespace

// Returns the full path of the first matching package in listing order, which need not be the
// newest, or an empty string. On a match the job receives the package data but not the file name;
// that is left to the caller.
QString FindUpdateInFolder(TKarbantartasAdatok& Job, const QString& Folder)
{
    // True when no progress window was open before, so that only a window opened here is closed at
    // the end.
    const bool shown = !library::IsProgressVisible();
    library::ShowProgress(QStringLiteral("Frissítés keresése folyamatban..."), QStringLiteral("Frissítés"), false, false);
    QString found;
    QString folder = Folder;
    // The size test keeps "/" itself, which would otherwise become empty and stand for the current
    // folder.
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    // The file system's listing order; dot-files are the hidden ones, and
    // links and anything but regular files are skipped.
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted)) {
        if (name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1String(".ams"), Qt::CaseInsensitive)) continue;
        const QString full = dir.absoluteFilePath(name);
        if (!QFileInfo(full).isFile()) continue;
        if (isPackageOfKind(Job, full)) {
            found = full;
            break;
        }
    }
    if (shown) library::CloseProgress();
    return found;
}

// True when the server offers a package for the job's program kind. A false result is always
// accompanied by a message: a warning after an error, an information when there is simply no
// update.
bool SearchUpdateOnInternet(TKarbantartasAdatok& Job)
{
    library::ShowProgress(QStringLiteral("Frissítés keresése az Interneten..."), QStringLiteral("Frissítés"), false, false);
    bool result = false;
    bool failed = false;
    try {
        const QString server = UpdateServerURL();
        QBuffer list;
        list.open(QIODevice::ReadWrite);
        // An empty answer counts as a failure, just like -1. DownloadToStream has recorded the
        // reason as the last error, which is put into the exception here.
        auto fetchFallback = [&] {
            if (DownloadToStream(server + UpdateFallbackListPath, &list) <= 0)
                throw platform::EOSError(QStringLiteral("A frissítés keresése során hiba történt. Hibakód: %1, üzenet: %2")
                                             .arg(library::LastErrorOSCode())
                                             .arg(library::LastErrorMessage()),
                                         library::LastErrorOSCode());
        };
        QString link;
        bool fromList = false;
        if (DownloadToStream(server + UpdateListPath, &list) > 0) {
            try {
                link = FindUpdateLink(list.data(), Job.Program.ProgramKod);
                fromList = true;
            } catch (const platform::EConvertError&) {
                // Only an unreadable list leads to the fallback. Any other exception goes to the
                // outer catch and ends the search.
                fromList = false;
            }
        }
        if (!fromList) {
            fetchFallback();
            link = FindUpdateLink(list.data(), Job.Program.ProgramKod);
        }
        if (!link.isEmpty()) {
            Job.KarbantartasInfo.FrissitesURL = link.left(100);
            const QUrl url(link);
            // Checked before the first request goes to the link's address.
            checkLinkTransport(url);
            const QString name = PackageFileNameFromLink(link);
            if (name.isEmpty())
                throw platform::EOSError(QStringLiteral("A frissítés címe nem csomagot nevez meg: %1").arg(link), EINVAL);
            THttpClient client(UpdateDownloadSettings());
            // The size is stored below for DownloadUpdate to compare with. A server that gives
            // none returns -1, which is stored as 0 and switches that comparison off.
            const qint64 size = client.Head(url);
            // The first bytes tell the header's length; then header and information block alone.
            QBuffer head;
            head.open(QIODevice::ReadWrite);
            // Asks for 1024 bytes, of which the fixed header is needed. A smaller package gives
            // fewer, so the size is tested against the header alone.
            client.Get(url, &head, 0, 1023);
            if (head.size() < AMSHeaderSize)
                throw platform::EOSError(QStringLiteral("A frissítés fejléce hiányos: %1").arg(link), EPROTO);
            const TAMSHeader header = TAMSHeader::FromBytes(head.data().left(AMSHeaderSize));
            // Not an archive, or a header block no package has: no update there.
            if (header.HasMagic() && header.ExtraHeaderSize >= 0 &&
                header.ExtraHeaderSize <= MaxPackageHeaderBytes - AMSHeaderSize) {
                // Widened before the addition, so the sum is formed in 64 bits. With an extra
                // header of 5000 bytes, 5000 plus the fixed header are fetched, the last byte
                // being n - 1.
                const qint64 n = qint64(header.ExtraHeaderSize) + AMSHeaderSize;
                QBuffer whole;
                whole.open(QIODevice::ReadWrite);
                client.Get(url, &whole, 0, n - 1);
                // Get accepts a resource shorter than the range, so an incomplete block has to be
                // caught here.
                if (whole.size() != n)
                    throw platform::EOSError(QStringLiteral("A frissítés fejléce hiányos: %1").arg(link), EPROTO);
                // Writing left the position at the end; the reader has to start at the first byte.
                whole.seek(0);
                // Set before the check, which takes the name from the job.
                Job.KarbantartasInfo.FileName = name;
                // The list's word is not enough: the package's own descriptor has to name the same
                // program kind.
                result = CheckUpdatePackageHeader(Job, &whole) &&
                         Job.FrissitesInfo.Descriptor.ProgramKod == Job.Program.ProgramKod;
            }
            // The size the download must reach is the one the server gave.
            Job.KarbantartasInfo.ArchivumMeret = static_cast<qint32>(qBound<qint64>(0, size, qint64(INT_MAX)));
        }
    } catch (...) {
        library::SaveLastError();
        // Tells an error from the plain absence of an update, as the result is false in both
        // cases.
        failed = true;
        result = false;
    }
    // Closed before either message, so that the progress window does not stand beside it.
    library::CloseProgress();
    if (failed)
        library::ShowWarningMessage(QStringLiteral("A frissítés keresése során hiba történt (") +
                                    library::PlainTextToMarkup(library::LastErrorMessage()) + QStringLiteral(")."));
    else if (!result)
        library::ShowInfoMessage(QStringLiteral("Jelenleg nincs elérhető programfrissítés az Interneten a(z) ") +
                                 library::PlainTextToMarkup(programName(Job)) + QStringLiteral(" programhoz."));
    return result;
}

// Checks a file picked by the user. An empty result means that it fits; otherwise the text
// returned has also been shown. The package is read into a copy, so the job stays unchanged even
// when the file fits.
QString CheckChosenUpdateFile(TKarbantartasAdatok& Job, const QString& FileName)
{
    TKarbantartasAdatok probe = Job;
    QString message;
    if (!ReadUpdatePackageInfo(FileName, nullptr, probe))
        message = QStringLiteral("A kiválasztott állomány nem frissítés, vagy megsérült.");
    else if (probe.FrissitesInfo.Descriptor.ProgramKod != Job.Program.ProgramKod)
        message = QStringLiteral("A kiválasztott állomány nem ") + programName(Job) + QStringLiteral(" frissítés.");
    // The message box takes markup, so the text is converted for display, while the caller gets it
    // plain.
    if (!message.isEmpty()) library::ShowInfoMessage(library::PlainTextToMarkup(message));
    return message;
}

} // namespace maintenance
