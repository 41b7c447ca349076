#pragma once

// Hands a message with attachments to the user's mail program: the desktop's
// "xdg-email", whose compose window opens for the user to send it.

#include <QString>
#include <QStringList>

class QWidget;

namespace maintenance
{

// At most this many attachments are passed; the rest are ignored.
constexpr int MaxMailAttachments = 128;

// The program that opens the compose window ("xdg-email" on PATH unless set).
QString MailProgram();
void SetMailProgram(const QString& Program);

// The folder the attachments are handed over from: made 0700 on first use,
// removed when the program exits (a mail program may read the files after
// "xdg-email" returned). Each call copies its files (0600) into a new
// subfolder of it.
QString MailAttachmentFolder();

// False with the reason in LastErrorMessage: no mail program installed, an
// attachment missing or unreadable, or the mail program failing. Empty
// addresses are left out.
bool SendMapiMail(QWidget* Handle, const QString& Subject, const QString& Text, const QString& ToAddress,
                  const QStringList& Attachments, const QString& CcAddress = QString(),
                  const QString& BccAddress = QString());

} // namespace maintenance
