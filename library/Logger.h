#pragma once

// Log files written one whole line at a time.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QFile;

namespace library
{

enum TLogTimeStamp
{
    ltNone,
    ltBefore,
    ltAfter,
};

// Appends lines to a log file, opening and closing it around every line so
// the file is whole after each call. Lines are Windows-1250 with CR LF.
// No exception leaves it: each failed step calls OnLogError.
class TLogger : public QObject
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TLogger*)>;

    explicit TLogger(QObject* Owner = nullptr);
    ~TLogger() override;

    bool Active() const { return m_active; }
    void SetActive(bool Value) { m_active = Value; }
    bool OverWrite() const { return m_overWrite; }
    void SetOverWrite(bool Value) { m_overWrite = Value; }
    TLogTimeStamp StampTime() const { return m_stampTime; }
    void SetStampTime(TLogTimeStamp Value) { m_stampTime = Value; }
    TLogTimeStamp StampDate() const { return m_stampDate; }
    void SetStampDate(TLogTimeStamp Value) { m_stampDate = Value; }
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(quint8 Value) { m_maxLength = Value; }
    QString FileName() const { return m_fileName; }
    QString Prefix() const { return m_prefix; }
    QString LastLine() const { return m_lastLine; }

    TNotifyEvent OnLogError;
    TNotifyEvent OnLogCreate;
    TNotifyEvent OnLogging;

    // An empty name means the executable's path with the extension ".LOG".
    virtual void SetFileName(const QString& Name);
    // Creates the folder; the file is the executable's name with ".LOG" in it.
    virtual void SetFolder(const QString& Folder);
    // The prefix becomes Text and one blank.
    virtual void SetPrefix(const QString& Text);
    virtual void Log(const QString& Text);

    // "[hhnn]" and "[yyyymmdd]" of the current time.
    virtual QString TimeStamp();
    virtual QString DateStamp();

protected:
    virtual int OpenLogFile();
    virtual int CloseLogFile();

private:
    void error();

    bool m_active = false;
    bool m_overWrite = false;
    TLogTimeStamp m_stampTime = ltNone;
    TLogTimeStamp m_stampDate = ltNone;
    quint8 m_maxLength = 0;
    QString m_fileName;
    QString m_prefix;
    QString m_lastLine;
    std::unique_ptr<QFile> m_file;
};

// The executable's path with its extension (the part of the file name from
// its last ".") replaced by Extension; appended when the name has none.
QString ChangeFileExt(const QString& FileName, const QString& Extension);

} // namespace library
