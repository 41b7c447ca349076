// amstool: the .ams archive from the command line, for tests and outside checks.
//
//   amstool create ARCHIVE [--volume-size BYTES] [--comment TEXT] [--header-file FILE] FILE...
//   amstool list ARCHIVE
//   amstool extract ARCHIVE NAME OUTFILE
//   amstool header ARCHIVE
//
// Exit status 0 on success, otherwise the absolute value of the archive's
// error code (1 when there is none, 74 when the output cannot be written),
// with a message on stderr. An archive whose directory is damaged lists the
// entries before the damage and ends with status 9; an entry found among them
// is still extracted, with a warning.
//
// create builds the archive under a temporary name: an older archive of the
// name stays as it was until the new one is whole.

#include "maintenance/AdvancedMediaStream.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

using maintenance::TAdvancedMediaStream;

namespace
{

int usage()
{
    std::fputs(
        "usage: amstool create ARCHIVE [--volume-size BYTES] [--comment TEXT] [--header-file FILE] FILE...\n"
        "       amstool list ARCHIVE\n"
        "       amstool extract ARCHIVE NAME OUTFILE\n"
        "       amstool header ARCHIVE\n",
        stderr);
    return 64;
}

int failWith(int code, const QString& message)
{
    std::fprintf(stderr, "amstool: %s\n", message.toUtf8().constData());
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

int create(const QStringList& args)
{
    if (args.isEmpty()) return usage();
    const QString archive = args[0];
    qint64 volumeSize = 0;
    QString comment;
    QString headerFile;
    QStringList files;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == QLatin1String("--volume-size") || a == QLatin1String("--comment") ||
             a == QLatin1String("--header-file")) &&
            i + 1 >= args.size())
            return usage();
        if (a == QLatin1String("--volume-size")) {
            bool ok = false;
            volumeSize = args[++i].toLongLong(&ok);
            if (!ok || volumeSize < 0 || volumeSize > 0x7FFFFFFF)
                return failWith(1, QStringLiteral("bad volume size"));
        } else if (a == QLatin1String("--comment")) {
            comment = args[++i];
        } else if (a == QLatin1String("--header-file")) {
            headerFile = args[++i];
        } else {
            files << a;
        }
    }

    TAdvancedMediaStream ams;
    ams.SetFileName(archive);
    ams.SetCreateUnderTemporaryName(true);
    ams.SetVolumeSize(static_cast<int32_t>(volumeSize));
    ams.SetHeaderMegjegyzes(comment);
    if (!headerFile.isEmpty()) {
        QFile f(headerFile);
        if (!f.open(QIODevice::ReadOnly))
            return failWith(2, QStringLiteral("cannot read %1: %2").arg(headerFile, f.errorString()));
        ams.HeaderStream()->write(f.readAll());
    }
    ams.Open();
    if (!ams.Active()) return archiveFailure(ams, QStringLiteral("cannot create %1").arg(archive));
    for (const QString& file : files) {
        const QFileInfo info(file);
        const QString tag = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        try {
            ams.AddFile(file, info.fileName(), tag, 0);
        } catch (const platform::Exception& e) {
            return failWith(2, e.Message());
        }
        if (ams.AMSErrorCode() != 0) return archiveFailure(ams, QStringLiteral("cannot add %1").arg(file));
    }
    ams.Close();
    if (ams.AMSErrorCode() != 0) return archiveFailure(ams, QStringLiteral("cannot finish %1").arg(archive));
    return 0;
}

int list(const QStringList& args)
{
    if (args.size() != 1) return usage();
    TAdvancedMediaStream ams;
    if (!openForReading(ams, args[0], true))
        return archiveFailure(ams, QStringLiteral("cannot open %1").arg(args[0]));
    QTextStream out(stdout);
    for (int i = 0; i < ams.EntryCount(); ++i) {
        maintenance::TAMSEntry e;
        ams.GetEntry(i, e);
        out << e.Kind << '\t' << e.FolderId << '\t' << e.StoredSize << '\t' << e.OriginalSize << '\t'
            << e.PartNo << '\t' << e.Volume << '\t' << (e.Continued ? 1 : 0) << '\t' << e.Name() << '\n';
    }
    const int written = finishOutput(out);
    if (written != 0) return written;
    if (ams.DirectoryDamaged()) return failWith(maintenance::amsErrDirectory, damageMessage(ams, args[0]));
    return 0;
}

int extract(const QStringList& args)
{
    if (args.size() != 3) return usage();
    TAdvancedMediaStream ams;
    if (!openForReading(ams, args[0], true))
        return archiveFailure(ams, QStringLiteral("cannot open %1").arg(args[0]));
    int index = -1;
    for (int i = 0; i < ams.EntryCount() && index < 0; ++i) {
        maintenance::TAMSEntry e;
        ams.GetEntry(i, e);
        if (e.PartNo <= 1 && e.Name().compare(args[1], Qt::CaseInsensitive) == 0) index = i;
    }
    if (index < 0) {
        if (ams.DirectoryDamaged())
            return failWith(maintenance::amsErrDirectory, QStringLiteral("no entry named %1 before the damage; %2")
                                                              .arg(args[1], damageMessage(ams, args[0])));
        return failWith(1, QStringLiteral("no entry named %1").arg(args[1]));
    }
    try {
        ams.ExtractToFile(args[2], index);
    } catch (const platform::Exception& e) {
        return failWith(2, e.Message());
    }
    if (ams.AMSErrorCode() != 0) return archiveFailure(ams, QStringLiteral("cannot extract %1").arg(args[1]));
    if (ams.DirectoryDamaged())
        std::fprintf(stderr, "amstool: warning: %s\n", damageMessage(ams, args[0]).toUtf8().constData());
    return 0;
}

int header(const QStringList& args)
{
    if (args.size() != 1) return usage();
    TAdvancedMediaStream ams;
    if (!openForReading(ams, args[0], false))
        return archiveFailure(ams, QStringLiteral("cannot open %1").arg(args[0]));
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
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage();
    const QString command = args.takeFirst();
    if (command == QLatin1String("create")) return create(args);
    if (command == QLatin1String("list")) return list(args);
    if (command == QLatin1String("extract")) return extract(args);
    if (command == QLatin1String("header")) return header(args);
    return usage();
}
