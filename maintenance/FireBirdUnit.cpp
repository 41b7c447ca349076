/*
 * Finds Firebird and InterBase programs on the machine, checks and copies the client library, and
 * runs maintenance jobs such as counts, index switching, generators, script lines, sweeps and
 * password changes. Each finder builds a list of candidate places, the caller's hint first, and
 * hands it to a check function; the first non-empty answer wins. Functions such as SetIndexActive
 * and SetGenerator end a transaction only when they started it, so they can join a caller's larger
 * unit of work. Failures usually come back as false, 0 or -1, often with the reason kept as the
 * library's last error, which a later call may clear or replace.
 */
#include "maintenance/FireBirdUnit.h"

#include "library/GeneralCommon.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "platform/RegistryStore.h"
#include "platform/VersionInfo.h"
#include "platform/XdgFolders.h"
#include "platform/SafeSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QThread>

#include <memory>

using platform::EDatabaseError;
using platform::FbDatabase;
using platform::FbProtocol;
using platform::FbService;
using platform::FbStatement;
using platform::FbTransaction;

namespace maintenance
{

namespace
{

// Returned by reference, so SetFirebirdSystemRoot writes the same text that the finders read.
// There is no lock: set the root before other threads start searching.
QString& systemRoot()
{
    static QString root = QStringLiteral("/");
    return root;
}

// The folder part of a candidate (up to its last separator), without the
// trailing separator; a null text for an empty candidate.
QString candidateFolder(const QString& candidate)
{
    const QString c = platform::ToNativeSeparators(candidate.trimmed());
    if (c.isEmpty()) return QString();
    // Whatever follows the last separator counts as a file name, so "/opt/fb/bin/" keeps its "bin"
    // but "/opt/fb" is reduced to "/opt". Folders built for the finders therefore need their
    // closing slash.
    const int slash = c.lastIndexOf(u'/');
    if (slash < 0) return QString();
    return library::RemoveTrailingBackslash(c.left(slash + 1));
}

// Also false for a folder of that name, so a directory called like the program is not mistaken for
// it.
bool isFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

// The order of the candidates is their priority. The list is complete before the first check runs,
// so the registry reads in it happen even when the hint already matches.
QString firstFound(const QStringList& candidates, QString (*check)(const QString&))
{
    for (const QString& c : candidates) {
        const QString r = check(c);
        if (!r.isEmpty()) return r;
    }
    return QString();
}

// Folder and file names are joined by plain concatenation here, so the slash must be present
// exactly once. It also keeps candidateFolder from cutting off the last folder.
QString withSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// Empty when the system names no such folder. An empty text must stay empty rather than become
// "/", because the checks skip empty candidates but would search the root.
QString commonFilesFolder()
{
    const QString f = platform::SpecialFolderPath(platform::CSIDL_PROGRAM_FILES_COMMON);
    return f.isEmpty() ? QString() : withSlash(f);
}

QString programFilesFolder()
{
    const QString f = platform::ProgramFilesFolder();
    return f.isEmpty() ? QString() : withSlash(f);
}

QString programFolder()
{
    return withSlash(QCoreApplication::applicationDirPath());
}

// Drops whatever is not a digit or a dot and closes the gap: "V3.0.11" becomes "3.0.11".
QString digitsAndDots(const QString& s)
{
    QString out;
    for (QChar c : s)
        if (c.isDigit() || c == u'.') out += c;
    return out;
}

// True for an empty text as well, so callers that need a real version test for emptiness
// separately.
bool onlyDigitsAndDots(const QString& s)
{
    return digitsAndDots(s) == s;
}

// The first Firebird build text in a binary: two capital letters, "-", a
// build kind letter and a four-part version ("LI-V3.0.11.33637 Firebird 3.0").
QString findBuildText(const QString& fileName)
{
    QFile f(fileName);
    // The whole file is read into memory below, so anything above 256 MB is treated as having no
    // build text.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 256 * 1024 * 1024) return QString();
    const QByteArray data = f.readAll();
    const qsizetype n = data.size();
    // The index stands on the "-". Starting at 2 and stopping while two more bytes remain keeps
    // the looks at i - 2 and i + 2 inside the data.
    for (qsizetype i = 2; i + 2 < n; ++i) {
        if (data[i] != '-') continue;
        const auto up = [](char c) { return c >= 'A' && c <= 'Z'; };
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (!up(data[i - 2]) || !up(data[i - 1]) || !up(data[i + 1]) || !digit(data[i + 2])) continue;
        // The text runs to the next zero byte, but no further than 200 bytes from the dash, so a
        // chance match in binary data cannot drag in a large block.
        qsizetype end = i + 2;
        while (end < n && data[end] != '\0' && end - i < 200)
            ++end;
        const QString text = QString::fromLatin1(data.mid(i - 2, end - i + 2));
        // Four characters are skipped: two letters, the dash and the kind letter.
        // "LI-V3.0.11.33637 Firebird 3.0" leaves "3.0.11.33637" before the first space; its three
        // dots make it a four-part version. Anything else is taken for a chance match and the scan
        // goes on.
        const QString version = text.mid(4).section(u' ', 0, 0);
        if (version.count(u'.') == 3 && onlyDigitsAndDots(version)) return text;
    }
    return QString();
}

// Prefers FILEVERSION, but turns to PRODUCTVERSION when the first is missing or holds other
// characters. If the second is missing too, the first is kept and only its digits and dots are
// answered.
QString programVersion(const QString& fileName)
{
    QString v = GetExecutableVersionValue(fileName, QStringLiteral("FILEVERSION"));
    if (v.isEmpty() || !onlyDigitsAndDots(v)) {
        const QString p = GetExecutableVersionValue(fileName, QStringLiteral("PRODUCTVERSION"));
        if (!p.isEmpty()) v = p;
    }
    return digitsAndDots(v);
}

// The upper-case description of the server program that FindInterBaseServerDir locates, or an
// empty text. IsFirebird1ServerInstalled and IsInterBaseServerInstalled search it for capital
// words, so the case change is needed.
QString interBaseDescription()
{
    const QString dir = FindInterBaseServerDir(QString());
    if (dir.isEmpty()) return QString();
    const QString file = dir + QLatin1String(InterBaseServerFileName);
    if (!isFile(file)) return QString();
    return GetExecutableVersionValue(file, QStringLiteral("FILEDESCRIPTION")).toUpper();
}

[[noreturn]] void fail(const QString& message)
{
    throw platform::Exception(message);
}

// Names cannot be bound as statement parameters and are joined into the SQL text, so they are
// checked first. Call it inside the try block: the throw then takes the same path as a failed
// statement.
void requireIdentifier(const QString& name)
{
    if (!IsValidFirebirdIdentifier(name))
        throw EDatabaseError(QStringLiteral("Invalid name: \"%1\"").arg(name));
}

// A transaction of its own with the standard parameters.
std::unique_ptr<FbTransaction> ownTransaction(FbDatabase& db)
{
    // The transaction keeps a pointer to the database, so the database must outlive it.
    auto t = std::make_unique<FbTransaction>(&db);
    t->SetParams(FBTransactionParams());
    return t;
}

// Meant for catch blocks: it does nothing when no transaction is active, and a platform exception
// from the rollback itself is swallowed. Other kinds of exception still pass through.
void rollbackQuietly(FbTransaction& t)
{
    if (!t.InTransaction()) return;
    try {
        t.Rollback();
    } catch (const platform::Exception&) {
        // The original failure is the one worth reporting.
    }
}

// Compares the text only and resolves no names. An empty server name does not count as local here,
// though BuildConnectionString treats it so.
bool isLocalHostName(const QString& server)
{
    const QString s = server.trimmed().toLower();
    return s == u"127.0.0.1" || s == u"localhost";
}

// The service's server name: the server, and the port when one is named.
QString serviceServerName(const QString& server, const QString& port)
{
    const QString p = port.trimmed();
    // GDS_DB is the service name of the standard port, so it is left out like an empty one. "srv"
    // with "3051" gives "srv/3051"; "srv" with "gds_db" gives "srv".
    if (p.isEmpty() || p.toUpper() == u"GDS_DB") return server.trimmed();
    return server.trimmed() + u'/' + p;
}

void attachService(FbService& svc, const QString& server, std::uint8_t protocol, const QString& user,
                   const QString& password)
{
    // The service may be the caller's own and still attached elsewhere, as GetServerVersionInfo
    // allows, so it is released before the server, protocol and login are replaced.
    svc.Detach();
    svc.SetServerName(server);
    svc.SetProtocol(ProtocolToServiceProtocol(protocol));
    // No character set is passed: that setting belongs to database connections, not to the service
    // manager.
    svc.SetParams(FBConnectionParams(user, password, false));
    svc.Attach();
}

} // namespace

// --- Location ---------------------------------------------------------------

QString FirebirdSystemRoot()
{
    return systemRoot();
}

// An empty root goes back to "/". The closing slash is ensured here because the finders append
// "usr/bin/", "usr/sbin/" and "etc/firebird/3.0/" directly. Registry candidates are not moved by
// this root.
void SetFirebirdSystemRoot(const QString& root)
{
    systemRoot() = withSlash(root.isEmpty() ? QStringLiteral("/") : root);
}

// Any failure answers an empty text, which the finders skip, so an absent key simply leads on to
// the next candidate.
QString ReadLocalMachineString(const QString& Key, const QString& Name)
{
    try {
        platform::TRegistry reg;
        reg.SetRootKey(platform::RegistryHive::LocalMachine);
        QString key = Key.trimmed();
        // Key constants here are written both with a leading and with a trailing backslash; both
        // ends are stripped so that either form opens the same key.
        while (key.startsWith(u'\\'))
            key.remove(0, 1);
        while (key.endsWith(u'\\'))
            key.chop(1);
        if (!reg.OpenKeyReadOnly(key)) return QString();
        return reg.ReadString(Name);
    } catch (...) {
        return QString();
    }
}

// Answers the full path of the program file, unlike the server and configuration checks, which
// answer a folder. The folder itself is tried before its "bin" subfolder.
QString CheckGBakFolder(const QString& Candidate)
{
    const QString folder = candidateFolder(Candidate);
    if (folder.isNull()) return QString();
    for (const QString& f : {folder + u'/' + QLatin1String(GBakFileName),
                             folder + QLatin1String("/bin/") + QLatin1String(GBakFileName)})
        if (isFile(f)) return f;
    return QString();
}

// Answers the folder with its closing slash, so callers can append the file name directly. Here
// "bin" is tried first: for "/opt/fb/" that is "/opt/fb/bin/", then "/opt/fb/".
QString CheckFirebirdServerFolder(const QString& Candidate)
{
    const QString folder = candidateFolder(Candidate);
    if (folder.isNull()) return QString();
    for (const QString& d : {folder + QLatin1String("/bin/"), folder + u'/'})
        if (isFile(d + QLatin1String(FirebirdServerFileName))) return d;
    return QString();
}

// The configuration file is looked for in the folder itself first and in "bin" second, the reverse
// of the server check.
QString CheckFirebirdConfFolder(const QString& Candidate)
{
    const QString folder = candidateFolder(Candidate);
    if (folder.isNull()) return QString();
    for (const QString& d : {folder + u'/', folder + QLatin1String("/bin/")})
        if (isFile(d + QLatin1String(FirebirdConfFileName))) return d;
    return QString();
}

QString CheckInterBaseServerFolder(const QString& Candidate)
{
    const QString folder = candidateFolder(Candidate);
    if (folder.isNull()) return QString();
    for (const QString& d : {folder + QLatin1String("/bin/"), folder + u'/'})
        if (isFile(d + QLatin1String(InterBaseServerFileName))) return d;
    return QString();
}

namespace
{
const char* const kInstancesKey = "\\SOFTWARE\\Firebird Project\\Firebird Server\\Instances";
const char* const kRootDirectoryKey = "SOFTWARE\\FirebirdSQL\\Firebird\\CurrentVersion\\";
} // namespace

// An empty hint is allowed and simply passed over. A hint that holds no such program does not end
// the search; the answer may then come from a quite different place.
QString FindGBakPath(const QString& Hint)
{
    return firstFound(
        {Hint.trimmed(), commonFilesFolder(),
         ReadLocalMachineString(QStringLiteral("SOFTWARE\\Pelrand\\"), QStringLiteral("GBakUtvonal")),
         ReadLocalMachineString(kInstancesKey, QStringLiteral("DefaultInstance")),
         ReadLocalMachineString(kRootDirectoryKey, QStringLiteral("RootDirectory")),
         systemRoot() + QLatin1String("usr/bin/")},
        CheckGBakFolder);
}

QString FindFirebirdServerDir(const QString& Hint)
{
    // When this folder is unknown, its two candidates must be empty. Otherwise they would become
    // relative paths and be looked up in the current directory.
    const QString programFiles = programFilesFolder();
    return firstFound(
        {Hint.trimmed(), ReadLocalMachineString(kInstancesKey, QStringLiteral("DefaultInstance")),
         ReadLocalMachineString(kRootDirectoryKey, QStringLiteral("RootDirectory")),
         programFiles.isEmpty() ? QString() : programFiles + QLatin1String("Firebird/Firebird_1_5/"),
         programFiles.isEmpty() ? QString() : programFiles + QLatin1String("Firebird/Firebird_2/"),
         systemRoot() + QLatin1String("usr/sbin/")},
        CheckFirebirdServerFolder);
}

QString FindFirebirdConfDir(const QString& Hint)
{
    return firstFound({Hint.trimmed(),
                       ReadLocalMachineString(kInstancesKey, QStringLiteral("DefaultInstance")),
                       ReadLocalMachineString(kRootDirectoryKey, QStringLiteral("RootDirectory")),
                       systemRoot() + QLatin1String("etc/firebird/3.0/")},
                      CheckFirebirdConfFolder);
}

QString FindInterBaseServerDir(const QString& Hint)
{
    const QString key = QStringLiteral("\\SOFTWARE\\Borland\\InterBase\\CurrentVersion");
    return firstFound({Hint.trimmed(), ReadLocalMachineString(key, QStringLiteral("RootDirectory")),
                       ReadLocalMachineString(key, QStringLiteral("ServerDirectory"))},
                      CheckInterBaseServerFolder);
}

// Judges by the program file on disk alone; it does not tell whether a server is running.
bool IsFirebirdServerInstalled()
{
    const QString dir = FindFirebirdServerDir(QString());
    return !dir.isEmpty() && isFile(dir + QLatin1String(FirebirdServerFileName));
}

bool IsFirebird1ServerInstalled()
{
    return interBaseDescription().contains(QLatin1String("FIREBIRD"));
}

bool IsInterBaseServerInstalled()
{
    return interBaseDescription().contains(QLatin1String("INTERBASE"));
}

QString GetFirebirdServerVersion()
{
    const QString dir = FindFirebirdServerDir(QString());
    if (dir.isEmpty()) return QString();
    return programVersion(dir + QLatin1String(FirebirdServerFileName));
}

QString GetFirebird1ServerVersion()
{
    const QString dir = FindInterBaseServerDir(QString());
    if (dir.isEmpty()) return QString();
    const QString file = dir + QLatin1String(InterBaseServerFileName);
    if (!isFile(file)) return QString();
    return programVersion(file);
}

// Both products are found through the same server file name, so the version is read the same way.
// Which of the two is present is told by IsFirebird1ServerInstalled and
// IsInterBaseServerInstalled.
QString GetInterBaseServerVersion()
{
    return GetFirebird1ServerVersion();
}

// Uses the file's own version data when present, otherwise the build text found inside the binary.
// From "LI-V3.0.11.33637 Firebird 3.0" both version keys give "3.0.11.33637", while
// FILEDESCRIPTION gives the whole text, product name included. Other keys have no such substitute
// and answer empty.
QString GetExecutableVersionValue(const QString& FileName, const QString& Key)
{
    const QString own = platform::ReadVersionInfoValue(FileName, Key);
    if (!own.isEmpty()) return own;
    const QString key = Key.toUpper();
    if (key != u"FILEVERSION" && key != u"PRODUCTVERSION" && key != u"FILEDESCRIPTION") return QString();
    const QString build = findBuildText(FileName);
    if (build.isEmpty()) return QString();
    if (key == u"FILEDESCRIPTION") return build;
    return build.mid(4).section(u' ', 0, 0);
}

// Loads the client library and looks for one of its entry points, which tells a missing library
// from a damaged one in the last error.
bool CheckFirebirdClient(const QString& Folder)
{
    library::ClearLastError();
    try {
        std::unique_ptr<QLibrary> lib;
        if (!Folder.trimmed().isEmpty()) {
            lib = std::make_unique<QLibrary>(
                withSlash(library::RemoveTrailingBackslash(platform::ToNativeSeparators(Folder))) +
                QLatin1String(FirebirdClientFileName));
            // A failure in the given folder is not final: the pointer is cleared so that the
            // system search below gets its turn. A true result therefore does not prove that the
            // library is in Folder.
            if (!lib->load()) lib.reset();
        }
        if (!lib) {
            // The plain name goes through the system's library search path.
            lib = std::make_unique<QLibrary>(QLatin1String(FirebirdClientFileName));
            if (!lib->load()) fail(QStringLiteral("Firebird nincs telepítve!"));
        }
        const bool ok = lib->resolve("isc_attach_database") != nullptr;
        // Destroying a QLibrary does not unload it, so this is done by hand, and before the
        // failure is raised.
        lib->unload();
        if (!ok) fail(QStringLiteral("Firebird nincs telepítve, vagy megsérült!"));
        return true;
    } catch (...) {
        library::SaveLastErrorEx();
        return false;
    }
}

bool CopyFirebirdClient(const QString& Source, const QString& Dest)
{
    const QString name = QLatin1String(FirebirdClientFileName);
    // An empty folder must be refused here: the bare file name would otherwise be looked up in the
    // current directory.
    const auto holds = [&](const QString& folder) { return !folder.isEmpty() && isFile(folder + name); };
    const auto firstHolding = [&](const QStringList& folders) {
        for (const QString& f : folders)
            if (holds(f)) return f;
        return QString();
    };
    try {
        library::ClearLastError();
        QString source = Source.trimmed().isEmpty()
                             ? QString()
                             : withSlash(platform::ToNativeSeparators(Source.trimmed()));
        // A given source need not be the exact folder: if the library is not in it, the usual
        // subfolders of an installation set are tried.
        if (!source.isEmpty() && !holds(source))
            source = firstHolding({source + QLatin1String("Uninstall/Firebird/bin/"),
                                   source + QLatin1String("Firebird/bin/"), source + QLatin1String("bin/"),
                                   source + QLatin1String("Uninstall/")});
        // Reached when no source was given and also when the given one held nothing, so a wrong
        // Source still falls back to the program's own folders.
        if (source.isEmpty()) {
            const QString prog = programFolder();
            const QString common = commonFilesFolder();
            source = firstHolding({prog + QLatin1String("Uninstall/Firebird/bin/"),
                                   prog + QLatin1String("Firebird/bin/"), prog + QLatin1String("bin/"),
                                   prog + QLatin1String("Uninstall/"), common,
                                   common.isEmpty() ? QString() : common + QLatin1String("Talvex/")});
        }
        if (source.isEmpty()) fail(QStringLiteral("Firebird nincs telepítve!"));
        // The system's library folders belong to the package manager.
        if (Dest.trimmed().isEmpty()) fail(QStringLiteral("not available on this platform"));
        const QString target = withSlash(platform::ToNativeSeparators(Dest.trimmed())) + name;
        // An existing target counts as success and is left alone, without comparing versions. To
        // replace it, call RemoveFirebirdClientCopy first.
        if (QFileInfo::exists(target)) return true;
        QFile in(source + name);
        if (!in.open(QIODevice::ReadOnly)) fail(in.errorString());
        // The copy goes through the safe save in blocks of 64 KB, so the library is never held in
        // memory whole. A read error leaves by exception, and the source's permissions are handed
        // on for the new file.
        platform::SaveFileSafely(
            target,
            [&in](QIODevice& out) {
                while (!in.atEnd()) {
                    const QByteArray block = in.read(65536);
                    if (block.isEmpty() && in.error() != QFileDevice::NoError) fail(in.errorString());
                    if (out.write(block) != block.size()) return; // reported by the save
                }
            },
            in.permissions());
        return true;
    } catch (...) {
        library::SaveLastErrorEx();
        return false;
    }
}

// True only when a file was there and has been deleted; a missing copy answers false.
bool RemoveFirebirdClientCopy(const QString& Folder)
{
    const QString file =
        withSlash(platform::ToNativeSeparators(Folder.trimmed())) + QLatin1String(FirebirdClientFileName);
    return isFile(file) && QFile::remove(file);
}

void ClearConnectionSettings(TFBConnectionSettings& Settings)
{
    Settings = TFBConnectionSettings();
}

// --- Protocol and parameters ------------------------------------------------

FbProtocol ProtocolToServiceProtocol(std::uint8_t Protocol)
{
    // Protocol number 1 is TCP and any other number counts as local. ProtocolName follows the same
    // rule.
    return Protocol == 1 ? FbProtocol::Tcp : FbProtocol::Local;
}

QString ProtocolName(std::uint8_t Protocol)
{
    return Protocol == 1 ? QStringLiteral("TCP") : QStringLiteral("Local");
}

bool IsTCPProtocolName(const QString& Name)
{
    return Name.trimmed().toUpper() == u"TCP";
}

QStringList FBTransactionParams()
{
    return platform::FbStandardTransactionParams();
}

QStringList FBConnectionParams(const QString& User, const QString& Password, bool WithCharSet)
{
    QStringList p{QStringLiteral("user_name=") + User, QStringLiteral("password=") + Password};
    // Asks the server to exchange text in Latin-2 on this connection. Service logins pass false.
    if (WithCharSet) p << QStringLiteral("lc_ctype=ISO8859_2");
    return p;
}

// Gives the path alone unless TCP is used and the server is remote or ForceRemote is set. "srv",
// port "3051" and "/data/a.fdb" give "srv/3051:/data/a.fdb"; an empty server with ForceRemote
// gives "localhost:/data/a.fdb".
QString BuildConnectionString(const QString& Server, const QString& Path, const QString& Port,
                              bool ForceRemote, bool IsTCP)
{
    const bool remote = Server.trimmed().toLower() != u"localhost" && !Server.trimmed().isEmpty();
    if ((!remote && !ForceRemote) || !IsTCP) return Path;
    QString prefix = Server.isEmpty() ? QStringLiteral("localhost") : Server;
    if (!Port.isEmpty() && Port.toUpper() != u"GDS_DB") prefix += u'/' + Port;
    prefix += u':';
    // A path that already carries this prefix, in any letter case, is not given it twice.
    if (Path.left(prefix.size()).toUpper() == prefix.toUpper()) return Path;
    return prefix + Path;
}

// Accepts a plain name (a letter, then letters, digits, "_" or "$") or one in double quotes, each
// up to 31 characters. The functions that build SQL from names rely on this check.
bool IsValidFirebirdIdentifier(const QString& Name)
{
    if (Name.isEmpty()) return false;
    if (Name.startsWith(u'"')) {
        if (Name.size() < 3 || !Name.endsWith(u'"')) return false;
        const QString inner = Name.mid(1, Name.size() - 2);
        int length = 0;
        for (qsizetype i = 0; i < inner.size(); ++i) {
            const QChar c = inner[i];
            if (c.unicode() < 32) return false;
            // Inside quotes a quote mark must be doubled and the pair counts as one character:
            // A""B has length 3. A single one would end the name early, so it is refused.
            if (c == u'"') {
                if (i + 1 >= inner.size() || inner[i + 1] != u'"') return false;
                ++i;
            }
            ++length;
        }
        return length <= 31;
    }
    if (Name.size() > 31) return false;
    const auto letter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    if (!letter(Name[0])) return false;
    for (QChar c : Name)
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'_' && c != u'$') return false;
    return true;
}

// --- One-value queries ------------------------------------------------------

int CountRecords(const QString& Table, const QString& Condition, const QString& CountField,
                 FbStatement& Query)
{
    // The star is let through by hand because it is not an identifier. A refused name gives -1,
    // the same answer as a failed query, while 0 means that nothing matched.
    if (!IsValidFirebirdIdentifier(Table) || (CountField != u"*" && !IsValidFirebirdIdentifier(CountField)))
        return -1;
    // Condition is appended as it stands, so it must bring its own "Where". It is not checked, and
    // an empty one leaves just a space that the trim removes.
    const QString sql = (QStringLiteral("Select Count(") + CountField +
                         QStringLiteral(") As CountKOD From ") + Table.toUpper() + u' ' + Condition)
                            .trimmed();
    return QueryIntegerValue(sql, QStringLiteral("CountKOD"), Query);
}

// Answers -1 both when no row comes back and when the query fails, so it suits values that cannot
// be negative. The query is closed on either path and its previous SQL is replaced. The failure is
// not stored as the last error here.
int QueryIntegerValue(const QString& SQL, const QString& Field, FbStatement& Query)
{
    try {
        Query.Close();
        Query.SetSQL(SQL);
        Query.ExecQuery();
        const int v = Query.Eof() ? -1 : platform::Variant(Query.FieldAsVariant(Field)).ToInteger();
        Query.Close();
        return v;
    } catch (...) {
        Query.Close();
        return -1;
    }
}

platform::Variant QueryVariantValue(const QString& SQL, const QString& Field,
                                    const platform::Variant& Default, FbStatement& Query)
{
    try {
        Query.Close();
        Query.SetSQL(SQL);
        Query.ExecQuery();
        platform::Variant v = Default;
        // Default stands for a missing row or a failure. A row whose field is null is answered as
        // the field gives it, not as Default.
        if (!Query.Eof()) v = Query.FieldAsVariant(Field);
        Query.Close();
        return v;
    } catch (...) {
        Query.Close();
        return Default;
    }
}

int CountRecords(const QString& Table, const QString& Condition, const QString& CountField,
                 library::TIBQuery& Query)
{
    if (!IsValidFirebirdIdentifier(Table) || (CountField != u"*" && !IsValidFirebirdIdentifier(CountField)))
        return -1;
    const QString sql = (QStringLiteral("Select Count(") + CountField +
                         QStringLiteral(") As CountKOD From ") + Table.toUpper() + u' ' + Condition)
                            .trimmed();
    return QueryIntegerValue(sql, QStringLiteral("CountKOD"), Query);
}

// Same contract as the FbStatement overload, with the query opened as a dataset and read through
// its field object.
int QueryIntegerValue(const QString& SQL, const QString& Field, library::TIBQuery& Query)
{
    try {
        Query.Close();
        Query.SetSQL(SQL);
        Query.Open();
        const int v = Query.Eof() ? -1 : Query.FieldByName(Field)->AsInteger();
        Query.Close();
        return v;
    } catch (...) {
        Query.Close();
        return -1;
    }
}

platform::Variant QueryVariantValue(const QString& SQL, const QString& Field,
                                    const platform::Variant& Default, library::TIBQuery& Query)
{
    try {
        Query.Close();
        Query.SetSQL(SQL);
        Query.Open();
        platform::Variant v = Default;
        if (!Query.Eof()) v = Query.FieldByName(Field)->AsVariant();
        Query.Close();
        return v;
    } catch (...) {
        Query.Close();
        return Default;
    }
}

std::int64_t GetMaxFieldValue(const QString& Table, FbDatabase& Database, FbTransaction& Transaction,
                              const QString& Field)
{
    // A failure answers 0, which may also be a real maximum. Clearing the last error first lets
    // the caller tell the two apart.
    library::ClearLastError();
    // Remembered before anything runs: only a transaction started here is committed or rolled back
    // here. One that was already active stays open for the caller.
    const bool started = !Transaction.InTransaction();
    try {
        requireIdentifier(Table);
        requireIdentifier(Field);
        if (started) Transaction.StartTransaction();
        FbStatement q(&Database, &Transaction);
        q.SetSQL(QStringLiteral("Select Max(") + Field + QStringLiteral(") As MaxRID From ") + Table);
        q.ExecQuery();
        const std::int64_t v = q.Eof() ? 0 : q.FieldAsInt64(QStringLiteral("MaxRID"));
        q.Close();
        if (started) Transaction.Commit();
        return v;
    } catch (...) {
        library::SaveLastErrorEx();
        if (started) rollbackQuietly(Transaction);
        return 0;
    }
}

// --- Indexes ----------------------------------------------------------------

QStringList ListSwitchableIndexes(FbDatabase& Database, FbTransaction& Transaction, const QString& Table)
{
    // Indexes behind primary key, unique and foreign key constraints are left out, since Firebird
    // refuses to deactivate them. The system flag may be null for user objects, hence the
    // coalesce.
    QString sql = QStringLiteral("select i.rdb$index_name from rdb$indices i "
                                 "where coalesce(i.rdb$system_flag, 0) = 0 "
                                 "and not exists (select 1 from rdb$relation_constraints c where "
                                 "c.rdb$index_name = i.rdb$index_name)");
    if (!Table.isEmpty()) sql += QStringLiteral(" and i.rdb$relation_name = :TableName");
    sql += QStringLiteral(" order by i.rdb$relation_name, i.rdb$index_name");
    FbStatement q(&Database, &Transaction);
    q.SetSQL(sql);
    // The name is compared with the stored one, so it must have the catalogue's case: capitals for
    // a table created without quotes.
    if (!Table.isEmpty()) q.ParamByName(QStringLiteral("TableName")).SetAsString(Table);
    // No transaction is started here and errors are not caught; the caller must supply an active
    // transaction and handle exceptions.
    q.ExecQuery();
    QStringList names;
    while (!q.Eof()) {
        // Catalogue names come padded with blanks, which would otherwise end up inside the quotes
        // added below.
        QString name = q.AsString(0).trimmed().left(50);
        // Names made with quotes keep their case and characters only quoted.
        if (!IsValidFirebirdIdentifier(name) || name != name.toUpper())
            name = u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
        names << name;
        q.Next();
    }
    q.Close();
    return names;
}

bool SetIndexActive(const QString& IndexName, bool Active, FbDatabase& Database, FbTransaction& Transaction)
{
    // Inside a caller's active transaction the change waits for the caller's commit, which is how
    // a whole list of indexes is switched together.
    const bool started = !Transaction.InTransaction();
    try {
        requireIdentifier(IndexName);
        if (started) Transaction.StartTransaction();
        FbStatement s(&Database, &Transaction);
        // The statement has no parameters, but a quoted index name may contain a colon, which must
        // not be read as the start of one.
        s.SetParamCheck(false);
        s.SetSQL(QStringLiteral("Alter Index ") + IndexName +
                 (Active ? QStringLiteral(" ACTIVE") : QStringLiteral(" INACTIVE")));
        s.ExecQuery();
        if (started) Transaction.Commit();
        return true;
    } catch (...) {
        library::SaveLastErrorEx();
        if (started) rollbackQuietly(Transaction);
        return false;
    }
}

bool DeactivateIndexes(FbDatabase& Database, const QString& Table)
{
    library::ClearLastError();
    auto tr = ownTransaction(Database);
    try {
        tr->StartTransaction();
        const QStringList names = ListSwitchableIndexes(Database, *tr, Table);
        // The listing only read, so nothing is lost by rolling it back. The switching then begins
        // in a fresh transaction.
        tr->Rollback();
        tr->StartTransaction();
        bool ok = true;
        for (const QString& name : names)
            ok = SetIndexActive(name, false, Database, *tr) && ok;
        tr->Commit();
        return ok;
    } catch (...) {
        library::SaveLastErrorEx();
        rollbackQuietly(*tr);
        return false;
    }
}

// Transactions the caller holds open on this database are rolled back, so commit anything worth
// keeping before calling, and expect them to be inactive afterwards.
bool ActivateIndexes(FbDatabase& Database, const QString& Table)
{
    library::ClearLastError();
    auto tr = ownTransaction(Database);
    // An index cannot be switched while other work of ours holds its table;
    // that work is abandoned, never stored half done.
    const auto rollbackOthers = [&] {
        // Walks a copy of the list, so a change to the database's own list during a rollback
        // cannot upset the loop.
        for (FbTransaction* t : std::vector<FbTransaction*>(Database.Transactions()))
            if (t != tr.get() && t->InTransaction()) t->Rollback();
    };
    try {
        rollbackOthers();
        QStringList names;
        tr->StartTransaction();
        try {
            names = ListSwitchableIndexes(Database, *tr, Table);
            tr->Commit();
        } catch (const platform::Exception&) {
            library::SaveLastErrorEx();
            rollbackQuietly(*tr);
        }
        // The two pauses block the calling thread for about a second. The second rollback catches
        // transactions that became active again since the first.
        QThread::msleep(500);
        rollbackOthers();
        QThread::msleep(500);
        tr->StartTransaction();
        for (const QString& name : names)
            SetIndexActive(name, true, Database, *tr);
        tr->Commit();
        return true;
    } catch (...) {
        library::SaveLastErrorEx();
        rollbackQuietly(*tr);
        return false;
    }
}

// With a null Transaction it uses one of its own, which is committed before returning. The
// generator is set to Value itself, so after 100 the next step of one gives 101.
bool SetGenerator(const QString& Name, std::int64_t Value, FbDatabase& Database, FbTransaction* Transaction)
{
    std::unique_ptr<FbTransaction> own;
    if (!Transaction) {
        own = ownTransaction(Database);
        Transaction = own.get();
    }
    const bool started = !Transaction->InTransaction();
    try {
        requireIdentifier(Name);
        if (started) Transaction->StartTransaction();
        FbStatement s(&Database, Transaction);
        s.SetSQL(QStringLiteral("Set Generator ") + Name + QStringLiteral(" To ") + QString::number(Value));
        s.ExecQuery();
        if (started) Transaction->Commit();
        return true;
    } catch (...) {
        library::SaveLastErrorEx();
        if (started) rollbackQuietly(*Transaction);
        return false;
    }
}

// --- Statement execution ----------------------------------------------------

bool ExecuteImmediate(FbDatabase& Database, FbTransaction& Transaction, const QString& SQL, bool Reraise,
                      bool CommitFirst)
{
    library::ClearLastError();
    // Becomes true only once the start has succeeded, so a failure in the commit before it does
    // not roll back the caller's transaction.
    bool started = false;
    try {
        // Stores the caller's pending work before the statement runs, and that work stays stored
        // even if the statement then fails. Without CommitFirst an active transaction is used and
        // left uncommitted.
        if (CommitFirst && Transaction.InTransaction()) Transaction.Commit();
        if (!Transaction.InTransaction()) {
            Transaction.StartTransaction();
            started = true;
        }
        Database.ExecuteImmediate(Transaction, SQL);
        if (started) Transaction.Commit();
        return true;
    } catch (...) {
        if (started) rollbackQuietly(Transaction);
        library::SaveLastErrorEx();
        // The error is saved before it is raised again, so the last error is filled in whether or
        // not the caller asked for the exception.
        if (Reraise) throw;
        return false;
    }
}

// Runs in the database's default transaction. Without one it reports the failure in the same two
// ways as ExecuteImmediate: as the last error and, on request, as an exception.
bool ExecuteImmediateText(FbDatabase& Database, const QString& SQL, bool Reraise, bool CommitFirst)
{
    FbTransaction* t = Database.DefaultTransaction();
    if (!t) {
        library::SetLastError(QStringLiteral("EDatabaseError"), QStringLiteral("Transaction not assigned"));
        if (Reraise) throw EDatabaseError(QStringLiteral("Transaction not assigned"));
        return false;
    }
    return ExecuteImmediate(Database, *t, SQL, Reraise, CommitFirst);
}

bool ExecuteImmediateLines(FbDatabase& Database, const QStringList& Lines, bool Reraise, bool CommitFirst)
{
    // The lines are joined into a single statement; they are not executed one by one.
    return ExecuteImmediateText(Database, Lines.join(QStringLiteral("\r\n")), Reraise, CommitFirst);
}

int ExecuteScriptLine(const QString& SQL, FbDatabase& Database, bool OwnTransaction, bool Reraise)
{
    // Lines that begin as a comment or a bare terminator are skipped with 0, before the last error
    // is cleared.
    if (SQL.startsWith(u'/') || SQL.startsWith(u';')) return 0;
    library::ClearLastError();
    std::unique_ptr<FbTransaction> own;
    FbTransaction* tr = Database.DefaultTransaction();
    if (OwnTransaction) {
        own = ownTransaction(Database);
        tr = own.get();
    }
    // Noted before any start, so it is true only for a default transaction that the caller already
    // had running.
    const bool wasActive = tr && tr->InTransaction();
    bool started = false;
    try {
        if (!tr) throw EDatabaseError(QStringLiteral("Transaction not assigned"));
        if (!tr->InTransaction()) {
            tr->StartTransaction();
            started = true;
        }
        FbStatement q(&Database, tr);
        q.SetSQL(SQL);
        int result;
        // Only the first ten characters are searched, which leaves room for a leading blank or
        // bracket. A query is read to its end and its rows are counted: three rows answer 3.
        if (SQL.left(10).toUpper().contains(QLatin1String("SELECT"))) {
            q.ExecQuery();
            result = 0;
            while (!q.Eof()) {
                ++result;
                q.Next();
            }
            q.Close();
        } else {
            q.ExecQuery();
            result = q.RowsAffected();
        }
        // -1 is reserved for failure, so a statement that reports -1 affected rows is answered as
        // -2.
        if (result == -1) result = -2;
        if (started) tr->Commit();
        return result;
    } catch (...) {
        if (OwnTransaction && started) rollbackQuietly(*tr);
        library::SaveLastErrorEx();
        // In a transaction that was already active the error is raised even without Reraise, so
        // the caller learns that its unit of work has been disturbed.
        if (Reraise || wasActive) throw;
        return -1;
    }
}

bool ExecuteStoredProcedureIfExists(const QString& Server, const QString& Path, const QString& User,
                                    const QString& Password, std::uint8_t Protocol,
                                    const QString& ProcedureName)
{
    library::ClearLastError();
    // Declared before the transaction so that it is destroyed after it.
    FbDatabase db;
    auto tr = ownTransaction(db);
    try {
        db.SetDatabaseName(BuildConnectionString(Server, Path, QString(), true, Protocol == 1));
        db.SetParams(FBConnectionParams(User, Password, true));
        db.Open();
        bool ran = false;
        const QStringList names = db.StoredProcedureNames();
        // False means either that the procedure is absent or that something failed; the last
        // error, cleared at the start, tells which. The name goes into the statement as given, so
        // it is checked first.
        if (IsValidFirebirdIdentifier(ProcedureName) && names.contains(ProcedureName, Qt::CaseInsensitive)) {
            tr->StartTransaction();
            FbStatement s(&db, tr.get());
            s.SetSQL(QStringLiteral("Execute Procedure ") + ProcedureName);
            s.ExecQuery();
            tr->Commit();
            ran = true;
        }
        db.Close();
        return ran;
    } catch (...) {
        library::SaveLastErrorEx();
        rollbackQuietly(*tr);
        // Close may fail too after a broken connection. It has its own try block so that the
        // function still answers false instead of raising.
        try {
            db.Close();
        } catch (...) {
            // Already recorded the failure that matters.
        }
        return false;
    }
}

// --- Services ---------------------------------------------------------------

bool SweepDatabase(const QString& Server, const QString& Path, const QString& Port, const QString& User,
                   const QString& Password, std::uint8_t Protocol)
{
    FbService svc;
    try {
        const bool tcp = Protocol == 1;
        // The local test comes first because BuildConnectionString regards only "localhost" and an
        // empty name as local and would put a prefix before the path for 127.0.0.1.
        const QString dbName =
            (tcp && !isLocalHostName(Server)) ? BuildConnectionString(Server, Path, Port, false, true) : Path;
        attachService(svc, serviceServerName(Server, Port), Protocol, User, Password);
        svc.SweepDatabase(dbName);
        svc.Detach();
        return true;
    } catch (...) {
        library::SaveLastErrorEx();
        svc.Detach();
        return false;
    }
}

// Properties may be null, and then a temporary service is used. A service passed in remains the
// caller's, but its login settings are replaced and it ends up detached. Server is used as given,
// so a port must already be part of it, as in "srv/3051".
bool GetServerVersionInfo(FbService* Properties, TFirebirdServerVersionInfo& Info, const QString& Server,
                          std::uint8_t Protocol, const QString& User, const QString& Password)
{
    FbService own;
    FbService& svc = Properties ? *Properties : own;
    try {
        svc.SetParams({});
        attachService(svc, Server, Protocol, User, Password);
        const platform::FbServerVersion v = svc.FetchVersionInfo();
        // Info is filled only after the fetch has succeeded; a failed call leaves the caller's
        // earlier values in place.
        Info.ServerImplementation = v.ServerImplementation;
        Info.ServerVersion = v.ServerVersion;
        Info.ServiceVersion = v.ServiceVersion;
        svc.Detach();
        return true;
    } catch (...) {
        library::SaveLastErrorEx();
        svc.Detach();
        return false;
    }
}

bool ChangeServerUserPassword(const QString& Server, const QString& LoginUser, const QString& LoginPassword,
                              std::uint8_t Protocol, const QString& UserName, const QString& NewPassword)
{
    FbService svc;
    try {
        attachService(svc, Server, Protocol, LoginUser, LoginPassword);
        // The existing user is fetched first so that its other fields go back as they were and
        // only the password changes.
        const auto users = svc.DisplayUsers(UserName);
        // Caught by the handler below, so an unknown user is reported as false with this text as
        // the last error.
        if (users.empty()) throw EDatabaseError(QStringLiteral("User '%1' not found").arg(UserName));
        platform::FbUserInfo user = users.front();
        user.UserName = UserName;
        user.Password = NewPassword;
        svc.ModifyUser(user);
        svc.Detach();
        return true;
    } catch (...) {
        library::SaveLastErrorEx();
        svc.Detach();
        return false;
    }
}

// Both codes must agree. Ask right after the failed call, since functions such as ExecuteImmediate
// clear the last error when they begin.
bool LastErrorMatches(int SQLCode, int IBErrorCode)
{
    return library::LastErrorSQLCode() == SQLCode && library::LastErrorIBCode() == IBErrorCode;
}

} // namespace maintenance
