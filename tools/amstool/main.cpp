// amstool: the .ams archive from the command line, for tests and outside checks.
//
//   amstool create ARCHIVE [--volume-size BYTES] [--comment TEXT] [--header-file FILE] FILE...
//   amstool list ARCHIVE
//   amstool extract ARCHIVE NAME OUTFILE
//   amstool header ARCHIVE
//
// Exit status 0 on success, 2 for a wrong command line, otherwise the absolute
// value of the archive's error code (1 when there is none, 74 when the output
// cannot be written), with a message on stderr. An archive whose directory is
// damaged lists the entries before the damage and ends with status 9; an entry
// found among them is still extracted, with a warning.
//
// create checks every input first and builds the archive under a temporary
// name: an older archive of the name stays as it was until the new one is
// whole, and an existing file that is not an archive is never replaced.
// extract writes only to a regular file (replacing it whole) in a folder that
// exists; devices, pipes, sockets and folders are refused, and a folder entry
// is not extracted.

#include "maintenance/AdvancedMediaStream.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FileAccess.h"
#include "tools/toolsupport/ToolCommandLine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>

using maintenance::TAdvancedMediaStream;
using tools::TToolArgs;
using tools::TUsageError;

// Folder entries (kind 0) carry no data to extract.
constexpr uint8_t kFolderKind = 0;

namespace
{

const tools::TTool tool("amstool",
                        "usage: amstool create ARCHIVE [--volume-size BYTES] [--comment TEXT] [--header-file FILE] FILE...\n"
                        "       amstool list ARCHIVE\n"
                        "       amstool extract ARCHIVE NAME OUTFILE\n"
                        "       amstool header ARCHIVE\n");

int failWith(int code, const QString& message)
{
    tool.Fail(message);
    return code == 0 ? 1 : std::abs(code);
}

int archiveFailure(const TAdvancedMediaStream& ams, const QString& what)
{
    QString message = what + QStringLiteral(" (error %1)").arg(ams.AMSErrorCode());
    if (!ams.errorMessage().isEmpty()) message += QStringLiteral(": ") + ams.errorMessage();
    return failWith(ams.AMSErrorCode(), message);
}

QString damageMessage(const TAdvancedMediaStream& ams, const QString& path)
{
    return QStringLiteral("the directory of %1 is damaged after %2 entries: %3")
        .arg(path)
        .arg(ams.EntryCount())
        .arg(ams.DirectoryError());
}

// Output lost on a full disk or a closed pipe must not end in success.
int finishOutput(QTextStream& out)
{
    out.flush();
    if (out.status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout))
        return failWith(74, QStringLiteral("cannot write the output"));
    return 0;
}

QString dateTimeText(double value)
{
    const QDateTime dt = platform::dateTimeToQDateTime(value);
    if (value == 0 || !dt.isValid()) return QString::number(value, 'g', 17);
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

bool openForReading(TAdvancedMediaStream& ams, const QString& path, bool directory)
{
    ams.SetOpenMode(QIODevice::ReadOnly);
    ams.SetCreateIfMissing(false);
    ams.SetFileName(path);
    if (directory)
        ams.Open();
    else
        ams.OpenFirstVolume(false);
    return ams.Active() && ams.AMSErrorCode() == 0;
}

// Why `path` cannot be read as an input file; '' when it can.
QString inputProblem(const QString& path)
{
    const int failure = platform::ReadOpenFailure(path);
    if (failure == EISDIR) return QStringLiteral("%1 is a folder, not a file").arg(path);
    if (failure != 0) return QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(failure)));
    if (!QFileInfo(path).isFile()) return QStringLiteral("%1 is not a regular file").arg(path);
    return QString();
}

// An existing file under the archive's name is replaced only when it is an archive itself.
QString archiveTargetProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) return QString();
    if (info.isDir()) return QStringLiteral("%1 is a folder").arg(path);
    if (!info.isFile()) return QStringLiteral("%1 is not a regular file").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    const QByteArray head = file.read(maintenance::AMSHeaderSize);
    if (head.size() < maintenance::AMSHeaderSize || !maintenance::TAMSHeader::FromBytes(head).HasMagic())
        return QStringLiteral("%1 exists and is not an archive; it is not replaced").arg(path);
    return QString();
}

int create(const QStringList& args)
{
    const TToolArgs a(args, 1, {"--volume-size", "--comment", "--header-file"});
    a.ExpectPositional(1, -1);
    const QString archive = a.At(0);
    const QStringList files = a.Positional().mid(1);
    const qint64 volumeSize = a.Number(QStringLiteral("--volume-size"), 0, 0, 0x7FFFFFFF);
    const QString comment = a.Value(QStringLiteral("--comment"));
    const QString headerFile = a.Value(QStringLiteral("--header-file"));

    // Everything is checked before the archive is touched.
    QByteArray headerBytes;
    if (a.Has(QStringLiteral("--header-file"))) headerBytes = platform::ReadWholeFile(headerFile);
    const QString archivePath = QFileInfo(archive).absoluteFilePath();
    for (const QString& file : files) {
        const QString problem = inputProblem(file);
        if (!problem.isEmpty()) return failWith(1, problem);
        if (QFileInfo(file).absoluteFilePath() == archivePath)
            return failWith(1, QStringLiteral("%1 is both the archive and an input").arg(file));
    }
    const QString targetProblem = archiveTargetProblem(archive);
    if (!targetProblem.isEmpty()) return failWith(1, targetProblem);

    TAdvancedMediaStream ams;
    ams.SetFileName(archive);
    ams.SetCreateUnderTemporaryName(true);
    ams.SetVolumeSize(static_cast<int32_t>(volumeSize));
    ams.SetHeaderMegjegyzes(comment);
    if (!headerBytes.isEmpty()) ams.HeaderStream()->write(headerBytes);
    ams.Open();
    if (!ams.Active()) return archiveFailure(ams, QStringLiteral("cannot create %1").arg(archive));
    for (const QString& file : files) {
        const QFileInfo info(file);
        const QString tag = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        try {
            ams.AddFile(file, info.fileName(), tag, 0);
        } catch (const platform::Exception& e) {
            return failWith(1, e.Message());
        }
        if (ams.AMSErrorCode() != 0) return archiveFailure(ams, QStringLiteral("cannot add %1").arg(file));
    }
    ams.Close();
    if (ams.AMSErrorCode() != 0) return archiveFailure(ams, QStringLiteral("cannot finish %1").arg(archive));
    return 0;
}

// A later volume holds no directory of its own start: the first one is needed.
int refuseLaterVolume(const TAdvancedMediaStream& ams, const QString& path)
{
    return failWith(1, QStringLiteral("%1 is volume %2 of an archive; open its first volume")
                           .arg(path)
                           .arg(ams.Header().VolumeIndex));
}

bool isLaterVolume(const TAdvancedMediaStream& ams)
{
    return ams.Header().VolumeIndex > 1;
}

int list(const QStringList& args)
{
    const TToolArgs a(args, 1, {});
    a.ExpectPositional(1, 1);
    const QString path = a.At(0);
    TAdvancedMediaStream ams;
    if (!openForReading(ams, path, true))
        return archiveFailure(ams, QStringLiteral("cannot open %1").arg(path));
    if (isLaterVolume(ams)) return refuseLaterVolume(ams, path);
    QTextStream out(stdout);
    for (int i = 0; i < ams.EntryCount(); ++i) {
        maintenance::TAMSEntry e;
        ams.GetEntry(i, e);
        out << e.Kind << '\t' << e.FolderId << '\t' << e.StoredSize << '\t' << e.OriginalSize << '\t'
            << e.PartNo << '\t' << e.Volume << '\t' << (e.Continued ? 1 : 0) << '\t' << e.Name() << '\n';
    }
    const int written = finishOutput(out);
    if (written != 0) return written;
    if (ams.DirectoryDamaged()) return failWith(maintenance::amsErrDirectory, damageMessage(ams, path));
    return 0;
}

int extract(const QStringList& args)
{
    const TToolArgs a(args, 1, {});
    a.ExpectPositional(3, 3);
    const QString path = a.At(0);
    const QString name = a.At(1);
    const QString target = a.At(2);
    const QString targetProblem = tools::OutputFileProblem(target);
    if (!targetProblem.isEmpty()) return failWith(1, targetProblem);
    TAdvancedMediaStream ams;
    if (!openForReading(ams, path, true))
        return archiveFailure(ams, QStringLiteral("cannot open %1").arg(path));
    if (isLaterVolume(ams)) return refuseLaterVolume(ams, path);
    int index = -1;
    for (int i = 0; i < ams.EntryCount() && index < 0; ++i) {
        maintenance::TAMSEntry e;
        ams.GetEntry(i, e);
        if (e.PartNo <= 1 && e.Name().compare(name, Qt::CaseInsensitive) == 0) index = i;
    }
    if (index < 0) {
        if (ams.DirectoryDamaged())
            return failWith(maintenance::amsErrDirectory, QStringLiteral("no entry named %1 before the damage; %2")
                                                              .arg(name, damageMessage(ams, path)));
        return failWith(1, QStringLiteral("no entry named %1").arg(name));
    }
    maintenance::TAMSEntry entry;
    ams.GetEntry(index, entry);
    if (entry.Kind == kFolderKind) return failWith(1, QStringLiteral("%1 is a folder entry").arg(name));
    try {
        ams.ExtractToFile(target, index);
    } catch (const platform::Exception& e) {
        return failWith(1, e.Message());
    }
    if (ams.AMSErrorCode() != 0) return archiveFailure(ams, QStringLiteral("cannot extract %1").arg(name));
    if (ams.DirectoryDamaged()) tool.Warn(damageMessage(ams, path));
    return 0;
}

int header(const QStringList& args)
{
    const TToolArgs a(args, 1, {});
    a.ExpectPositional(1, 1);
    TAdvancedMediaStream ams;
    if (!openForReading(ams, a.At(0), false))
        return archiveFailure(ams, QStringLiteral("cannot open %1").arg(a.At(0)));
    const maintenance::TAMSHeader& h = ams.Header();
    QTextStream out(stdout);
    QString magic;
    for (uint8_t b : h.Magic)
        magic += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    out << "Magic=" << magic << '\n';
    out << "Version=" << h.Version[0] << '.' << h.Version[1] << '.' << h.Version[2] << '.' << h.Version[3]
        << '\n';
    out << "HeaderFlag=" << h.HeaderFlag << '\n';
    out << "CreatedAt=" << dateTimeText(h.CreatedAt) << '\n';
    out << "UpdatedAt=" << dateTimeText(h.UpdatedAt) << '\n';
    out << "VolumeFileSize=" << h.VolumeFileSize << '\n';
    out << "VolumeCount=" << h.VolumeCount << '\n';
    out << "VolumeIndex=" << h.VolumeIndex << '\n';
    out << "Comment=" << ams.HeaderMegjegyzes() << '\n';
    out << "ExtraHeaderSize=" << h.ExtraHeaderSize << '\n';
    out << "TotalSize=" << h.TotalSize << '\n';
    return finishOutput(out);
}

} // namespace

int main(int argc, char** argv)
{
    tools::PrepareToolEnvironment(false);
    QCoreApplication app(argc, argv);
    return tool.Run(app.arguments().mid(1), [](const QStringList& args) {
        const QString& command = args.value(0);
        if (command == QLatin1String("create")) return create(args);
        if (command == QLatin1String("list")) return list(args);
        if (command == QLatin1String("extract")) return extract(args);
        if (command == QLatin1String("header")) return header(args);
        tools::UnknownCommand(args);
    });
}
