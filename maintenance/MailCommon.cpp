/*
 * Opens a mail by running an external compose program and turns its exit code into a bool and a
 * last-error text. SendMapiMail finds the program, builds the options, copies the attachments into
 * a temporary folder, puts the recipient last and waits for the program to return. The program
 * name and the temporary folder are statics that outlive a call, so later mails reuse the folder
 * made by the first one.
 */
#include "maintenance/MailCommon.h"

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "platform/Processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace maintenance
{

namespace
{

QString& programSlot()
{
    static QString program;
    return program;
}

// Lives until the program ends; its destructor removes the folder.
std::unique_ptr<QTemporaryDir>& attachmentRoot()
{
    static std::unique_ptr<QTemporaryDir> root;
    return root;
}

// The reasons of xdg-email's exit codes.
QString exitReason(int code)
{
    // SendMapiMail also passes fixed codes here for failures it finds itself, before the mail
    // program has run.
    switch (code) {
    case 2:
        return QStringLiteral("a csatolmány nem található");
    case 3:
        return QStringLiteral("nincs telepített levelezőprogram");
    case 5:
        return QStringLiteral("a csatolmány nem megnyitható");
    default:
        return QStringLiteral("ismeretlen hiba");
    }
}

} // namespace

QString MailProgram()
{
    return programSlot().isEmpty() ? QStringLiteral("xdg-email") : programSlot();
}

void SetMailProgram(const QString& Program)
{
    // An empty string restores the default, because MailProgram reads empty as not set.
    programSlot() = Program;
}

QString MailAttachmentFolder()
{
    auto& root = attachmentRoot();
    if (!root) {
        const QString base = library::GetUserTempFolder();
        // QTemporaryDir replaces the XXXXXX with random characters, so two running copies of the
        // program do not share a folder.
        root = std::make_unique<QTemporaryDir>((base.isEmpty() ? QDir::tempPath() + u'/' : base) +
                                               QStringLiteral("OstrelMail-XXXXXX"));
        if (!root->isValid()) {
            // Dropping the failed object lets the next call try again.
            root.reset();
            return QString();
        }
        QFile::setPermissions(root->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return root->path() + u'/';
}

bool SendMapiMail(QWidget* Handle, const QString& Subject, const QString& Text, const QString& ToAddress,
                  const QStringList& Attachments, const QString& CcAddress, const QString& BccAddress)
{
    Q_UNUSED(Handle);
    library::ClearLastError();
    QString program = MailProgram();
    // A name with a slash is used as a path; a bare name is looked up on PATH and becomes empty
    // when it is not found.
    if (!program.contains(u'/')) program = QStandardPaths::findExecutable(program);
    if (program.isEmpty() || !platform::IsExecutableFile(program)) {
        library::SetLastError(QStringLiteral("EOSError"), exitReason(3));
        return false;
    }

    QStringList args{QStringLiteral("--utf8")};
    if (!Subject.isEmpty()) args << QStringLiteral("--subject") << Subject;
    if (!Text.isEmpty()) args << QStringLiteral("--body") << Text;
    if (!CcAddress.trimmed().isEmpty()) args << QStringLiteral("--cc") << CcAddress.trimmed();
    if (!BccAddress.trimmed().isEmpty()) args << QStringLiteral("--bcc") << BccAddress.trimmed();

    // mid clips the list: of 130 attachments the first 128 are kept, and a shorter list is taken
    // whole.
    const QStringList files = Attachments.mid(0, MaxMailAttachments);
    if (!files.isEmpty()) {
        const QString root = MailAttachmentFolder();
        const QString folder = root.isEmpty() ? QString() : library::CreateUniqueSubfolder(root);
        if (folder.isEmpty()) {
            library::SetLastError(QStringLiteral("EOSError"),
                                  QStringLiteral("a csatolmányok ideiglenes mappája nem hozható létre"));
            return false;
        }
        for (int i = 0; i < files.size(); ++i) {
            const QFileInfo source(files[i]);
            // One missing file ends the call before the mail program is started; copies already
            // made stay until the temporary folder is removed.
            if (!source.isFile()) {
                library::SetLastError(QStringLiteral("EOSError"), exitReason(2));
                return false;
            }
            // Each file in a folder of its own keeps its name even when two
            // attachments share one.
            const QString own = folder + QString::number(i + 1) + u'/';
            const QString copy = own + source.fileName();
            if (!QDir().mkpath(own) || !QFile::copy(source.absoluteFilePath(), copy)) {
                library::SetLastError(QStringLiteral("EOSError"), exitReason(5));
                return false;
            }
            QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            args << QStringLiteral("--attach") << copy;
        }
    }
    // An address never reads as an option of the mail program.
    const QString to = ToAddress.trimmed();
    if (!to.isEmpty()) {
        if (to.startsWith(u'-')) {
            library::SetLastError(QStringLiteral("EOSError"), QStringLiteral("a címzett nem található"));
            return false;
        }
        args << to;
    }
    // The callback lets the window handle events during the wait, and is guarded for use without
    // an application object.
    const int code = platform::RunAndWait(program, args, QString(), 50, [] {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    });
    if (code == 0) return true;
    // A negative code is not one of the program's own exit codes, so it is reported with the text
    // for a missing mail program.
    library::SetLastError(QStringLiteral("EOSError"), code < 0 ? exitReason(3) : exitReason(code));
    return false;
}

} // namespace maintenance
