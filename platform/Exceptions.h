#pragma once

// The exception classes the library raises and records as the last error.

#include <QByteArray>
#include <QString>

#include <exception>

namespace platform
{

// The exception kinds the library raises and records in the last-error record.
class Exception : public std::exception
{
public:
    explicit Exception(const QString& message);
    ~Exception() override;

    const QString& Message() const { return m_message; }
    void SetMessage(const QString& message);
    // The class name as the last-error record shows it ("Exception", "EAbort", ...).
    virtual const char* ClassName() const { return "Exception"; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Silent: stops an operation without a message.
class EAbort : public Exception
{
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EAbort"; }
};

class EConvertError : public Exception
{
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EConvertError"; }
};

// Arithmetic out of range (a Currency beyond its 64-bit range and the like).
class EOverflow : public Exception
{
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EOverflow"; }
};

class EZeroDivide : public Exception
{
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EZeroDivide"; }
};

// An operating-system failure with its error code (errno on this platform).
class EOSError : public Exception
{
public:
    EOSError(const QString& message, int errorCode)
        : Exception(message), m_errorCode(errorCode)
    {
    }
    const char* ClassName() const override { return "EOSError"; }
    int ErrorCode() const { return m_errorCode; }

private:
    int m_errorCode;
};

// A database failure with the SQL code and the engine's error code.
class EDatabaseError : public Exception
{
public:
    explicit EDatabaseError(const QString& message, int sqlCode = 0, int engineCode = 0)
        : Exception(message), m_sqlCode(sqlCode), m_engineCode(engineCode)
    {
    }
    const char* ClassName() const override { return "EDatabaseError"; }
    int SQLCode() const { return m_sqlCode; }
    int IBErrorCode() const { return m_engineCode; }

private:
    int m_sqlCode;
    int m_engineCode;
};

// Raises EOSError with strerror(errorCode) (or the given text) as its message.
[[noreturn]] void RaiseOSError(int errorCode, const QString& context = QString());

} // namespace platform
