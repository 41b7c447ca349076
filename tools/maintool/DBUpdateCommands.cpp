// maintool's database-update subcommands:
//
//   maintool dbupdate list FILE --dest 1|2
//       one line per item the page lists: name<TAB>kind<TAB>key
//   maintool dbupdate apply FILE DATABASE --dest 1|2 [--item NAME]... [--password-file FILE]
//       the page's four passes over the items (all listed ones without --item);
//       one line per item: applied|skipped|failed<TAB>name<TAB>reason; exit 1
//       when any failed
//
//   maintool plugin-check [FOLDER]
//       status=<n> path=<file> of the login plug-in the program would load
//       (FOLDER, an absolute folder, is looked in first)
//
// The database user comes from ISC_USER; the password from ISC_PASSWORD or
// from --password-file, a file only its owner may read (mode 0600).

#include "tools/maintool/DBUpdateCommands.h"

#include "maintenance/CommonSecurity.h"
#include "maintenance/ProgramDatabases.h"
#include "maintenance/TalvexUpdates.h"
#include "platform/Exceptions.h"
#include "tools/toolsupport/ToolCommandLine.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace maintenance;

namespace
{

int finish(const tools::TTool& tool, QTextStream& out, int status)
{
    out.flush();
    if (out.status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout))
        return tool.Fail(QStringLiteral("cannot write the output"));
    return status;
}

int destination(const tools::TToolArgs& args)
{
    if (!args.Has(QStringLiteral("--dest"))) throw tools::TUsageError{QStringLiteral("--dest 1|2 is required")};
    return static_cast<int>(args.Number(QStringLiteral("--dest"), 1, 1, 2));
}

// The password of the environment or of a file that only its owner can read.
QString readPassword(const tools::TToolArgs& args)
{
    if (!args.Has(QStringLiteral("--password-file"))) return qEnvironmentVariable("ISC_PASSWORD");
    const QString name = args.Value(QStringLiteral("--password-file"));
    const QFileInfo info(name);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (!info.isFile()) throw platform::Exception(QStringLiteral("no password file: %1").arg(name));
    if (info.permissions() & others)
        throw platform::Exception(QStringLiteral("the password file may be readable by others (mode must be 0600): %1")
                                      .arg(name));
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) throw platform::Exception(file.errorString());
    QString password = QString::fromUtf8(file.readAll());
    while (password.endsWith(u'\n') || password.endsWith(u'\r'))
        password.chop(1);
    return password;
}

const char* statusWord(TDBUpdateStatus status)
{
    switch (status) {
    case TDBUpdateStatus::Applied:
        return "applied";
    case TDBUpdateStatus::Failed:
        return "failed";
    case TDBUpdateStatus::Skipped:
        break;
    }
    return "skipped";
}

QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\t', u' ');
    return text;
}

QList<TDBUpdateLine> readLines(const QString& fileName, int dest)
{
    TCommonTalvexUpdate update(0);
    update.LoadFromFile(fileName);
    return ListDatabaseUpdates(update, dest);
}

int list(const tools::TTool& tool, const QStringList& rest, QTextStream& out)
{
    const tools::TToolArgs args(rest, 0, {QStringLiteral("--dest")});
    args.ExpectPositional(1, 1);
    for (const TDBUpdateLine& line : readLines(args.At(0), destination(args)))
        out << oneLine(line.Name) << '\t' << line.ItemType << '\t' << oneLine(line.KeyText) << '\n';
    return finish(tool, out, 0);
}

int apply(const tools::TTool& tool, const QStringList& rest, QTextStream& out)
{
    // --item may be given many times; the shared parser keeps one value per name.
    QStringList others;
    QStringList items;
    for (int i = 0; i < rest.size(); ++i) {
        if (rest[i] == QStringLiteral("--item")) {
            if (i + 1 >= rest.size()) throw tools::TUsageError{QStringLiteral("--item needs a name")};
            items << rest[++i];
        } else {
            others << rest[i];
        }
    }
    const tools::TToolArgs args(others, 0, {QStringLiteral("--dest"), QStringLiteral("--password-file")});
    args.ExpectPositional(2, 2);
    const int dest = destination(args);
    const QString password = readPassword(args);
    QList<TDBUpdateLine> lines = readLines(args.At(0), dest);
    if (!items.isEmpty()) {
        for (const QString& name : items) {
            bool found = false;
            for (const TDBUpdateLine& line : lines)
                found = found || line.Name == name;
            if (!found) throw tools::TUsageError{QStringLiteral("no such item for this database: %1").arg(name)};
        }
        lines.removeIf([&](const TDBUpdateLine& line) { return !items.contains(line.Name); });
    }

    platform::FbDatabase db;
    platform::FbTransaction transaction(&db);
    transaction.SetParams(platform::FbStandardTransactionParams());
    db.SetDefaultTransaction(&transaction);
    db.SetDatabaseName(args.At(1));
    SetProgramDatabaseParams(db, qEnvironmentVariable("ISC_USER"), password);
    db.Open();
    const TDBUpdateRun run = ApplyDatabaseUpdates(args.At(0), 0, lines, db);
    db.Close();
    for (const TDBUpdateResult& r : run.Results)
        out << statusWord(r.Status) << '\t' << oneLine(r.Line.Name) << '\t' << oneLine(r.Reason) << '\n';
    return finish(tool, out, run.AnyFailed() ? tools::ExitFailure : tools::ExitOk);
}

} // namespace

bool RunDBUpdateCommand(const tools::TTool& Tool, const QString& Command, const QStringList& Args, QTextStream& Out,
                        int& Status)
{
    if (Command == QStringLiteral("plugin-check")) {
        const tools::TToolArgs args(Args, 0, {});
        args.ExpectPositional(0, 1);
        const TTalvexSecurity security(nullptr, args.At(0));
        Out << "status=" << int(security.LoadStatus()) << " path=" << security.LibraryPath() << '\n';
        Status = finish(Tool, Out, 0);
        return true;
    }
    if (Command != QStringLiteral("dbupdate")) return false;
    const QString sub = Args.value(0);
    if (sub == QStringLiteral("list")) {
        Status = list(Tool, Args.mid(1), Out);
    } else if (sub == QStringLiteral("apply")) {
        Status = apply(Tool, Args.mid(1), Out);
    } else {
        throw tools::TUsageError{QStringLiteral("dbupdate list|apply")};
    }
    return true;
}
