/*
 * Writes log lines to a text file that is opened and closed again for each one, so no file stays
 * open between calls to Log. Log pads or cuts the text, adds the stamps and the prefix, and writes
 * the line as Windows-1250 bytes. File errors are reported through the OnLogError callback.
 * Without a set name the log lies beside the executable, under its name with the extension .LOG.
 */
#include "library/Logger.h"

#include "platform/Codecs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace library
{

namespace
{
QString executablePath()
{
    // applicationFilePath needs an application object; a logger made before there is one takes the
    // path from the Linux /proc link.
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}
} // namespace

QString ChangeFileExt(const QString& FileName, const QString& Extension)
{
    const int slash = FileName.lastIndexOf(QLatin1Char('/'));
    const int dot = FileName.lastIndexOf(QLatin1Char('.'));
    // A dot counts when it is in the file name, not in a folder: /opt/app.d/tool becomes
    // /opt/app.d/tool.LOG, not /opt/app.LOG.
    if (dot > slash) return FileName.left(dot) + Extension;
    return FileName + Extension;
}

TLogger::TLogger(QObject* Owner) : QObject(Owner)
{
    SetFileName(QString());
}

TLogger::~TLogger() = default;

void TLogger::SetFileName(const QString& Name)
{
    const QString trimmed = Name.trimmed();
    if (trimmed == m_fileName && !m_fileName.isEmpty()) return;
    m_fileName = trimmed.isEmpty() ? ChangeFileExt(executablePath(), QStringLiteral(".LOG")) : trimmed;
}

void TLogger::SetFolder(const QString& Folder)
{
    QString folder = Folder.trimmed();
    QDir().mkpath(folder);
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    m_fileName = folder + ChangeFileExt(QFileInfo(executablePath()).fileName(), QStringLiteral(".LOG"));
}

void TLogger::SetPrefix(const QString& Text)
{
    m_prefix = Text + QLatin1Char(' ');
}

QString TLogger::TimeStamp()
{
    return QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("HHmm")) + QLatin1Char(']');
}

QString TLogger::DateStamp()
{
    const QDate d = QDate::currentDate();
    return QStringLiteral("[%1%2%3]")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

void TLogger::error()
{
    if (OnLogError) OnLogError(this);
}

int TLogger::OpenLogFile()
{
    m_file = std::make_unique<QFile>(m_fileName);
    bool ok = false;
    // A missing file is not opened for appending but falls through to the next branch, so that
    // OnLogCreate is called for it.
    if (!m_overWrite) ok = m_file->exists() && m_file->open(QIODevice::WriteOnly | QIODevice::Append);
    if (!ok) {
        ok = m_file->open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (ok && OnLogCreate) OnLogCreate(this);
    }
    if (!ok) {
        error();
        return m_file->error() == QFileDevice::NoError ? 1 : static_cast<int>(m_file->error());
    }
    return 0;
}

int TLogger::CloseLogFile()
{
    int result = 0;
    if (!m_file || !m_file->isOpen())
        result = 103; // the old "file not open" I/O result
    else {
        if (!m_file->flush()) result = static_cast<int>(m_file->error());
        m_file->close();
    }
    m_file.reset();
    if (result != 0) error();
    return result;
}

void TLogger::Log(const QString& Text)
{
    if (!m_active) return;
    OpenLogFile();
    QString line = Text;
    // The width covers the text alone, as stamps and prefix are added later: with 5, abcdefg
    // becomes abcde and ab gets three blanks.
    if (m_maxLength > 0) line = Text.left(m_maxLength).leftJustified(m_maxLength, QLatin1Char(' '));
    if (m_stampDate == ltBefore)
        line = DateStamp() + QLatin1Char(' ') + line;
    else if (m_stampDate == ltAfter)
        line = line + QLatin1Char(' ') + DateStamp();
    // The time is added after the date, so with both before the text it stands outermost: [HHmm]
    // [yyyyMMdd] text.
    if (m_stampTime == ltBefore)
        line = TimeStamp() + QLatin1Char(' ') + line;
    else if (m_stampTime == ltAfter)
        line = line + QLatin1Char(' ') + TimeStamp();
    m_lastLine = m_prefix + line;
    const QByteArray bytes = platform::ToWin1250(m_lastLine) + "\r\n";
    if (!m_file || !m_file->isOpen() || m_file->write(bytes) != bytes.size()) error();
    if (OnLogging) OnLogging(this);
    CloseLogFile();
}

} // namespace library
