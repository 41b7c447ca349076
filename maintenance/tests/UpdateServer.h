#pragma once

// The local update server of the download tests (update_server.py) on
// 127.0.0.1: it serves the files put into its folder and logs each request
// as "METHOD PATH RANGE".

#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace maintenance_tests
{

class UpdateServer
{
public:
    UpdateServer()
    {
        m_root = testsupport::NewTempFolder() + QStringLiteral("/served");
        QDir().mkpath(m_root);
        m_log = testsupport::NewTempFolder() + QStringLiteral("/requests.log");
        m_process.setProgram(QStringLiteral("python3"));
        m_process.setArguments(
            {QStringLiteral(TALVEX_SOURCE_DIR "/maintenance/tests/update_server.py"), m_root, m_log});
        m_process.start();
        // A loaded machine can take long to start Python: wait for the port line.
        if (!m_process.waitForStarted(60000)) return;
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && timer.elapsed() < 60000 && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(1000);
        if (m_process.canReadLine()) m_port = m_process.readLine().trimmed().toInt();
    }
    ~UpdateServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    int Port() const { return m_port; }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString Url(const QString& path) const { return Base() + path; }
    QString Root() const { return m_root; }
    void Serve(const QString& name, const QByteArray& bytes) const
    {
        testsupport::WriteFile(m_root + '/' + name, bytes);
    }
    void Remove(const QString& name) const { QFile::remove(m_root + '/' + name); }
    QStringList Requests() const
    {
        return QString::fromUtf8(testsupport::ReadFile(m_log)).split('\n', Qt::SkipEmptyParts);
    }
    void ClearLog() const { QFile::remove(m_log); }

private:
    QProcess m_process;
    QString m_root;
    QString m_log;
    int m_port = 0;
};

} // namespace maintenance_tests
