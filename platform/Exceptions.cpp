/*
 * Stores each message as text and as UTF-8 bytes, since what() returns a pointer into memory the
 * exception must own, and turns errno codes into a thrown EOSError.
 */
#include "platform/Exceptions.h"

#include <cstring>

namespace platform
{

Exception::Exception(const QString& message)
    : m_message(message), m_utf8(message.toUtf8())
{
}

Exception::~Exception() = default;

// Both copies must change together, or what() and Message() would disagree.
void Exception::SetMessage(const QString& message)
{
    m_message = message;
    m_utf8 = message.toUtf8();
}

void RaiseOSError(int errorCode, const QString& context)
{
    QString text = QString::fromLocal8Bit(std::strerror(errorCode));
    if (!context.isEmpty())
        text = context + ": " + text;
    throw EOSError(text, errorCode);
}

} // namespace platform
