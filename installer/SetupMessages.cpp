/*
 * Builds a message request from plain text and returns what the library's message function
 * answers.
 */
#include "installer/SetupMessages.h"

#include "installer/InstallProcess.h"
#include "library/CommonMessages.h"
#include "library/FormattedLabelUnit.h"

#include <QStringList>

namespace installer
{

int SetupMessage(const QString& Text, quint32 Flags)
{
    QStringList lines;
    // Lines are converted before joining, so the conversion never touches the break markup added
    // afterwards.
    for (const QString& line : Text.split(QLatin1Char('\r')))
        lines << library::PlainTextToMarkup(line);
    library::TMessageRequest request;
    request.Text = lines.join(QStringLiteral("<CR><LF>"));
    request.Caption = SetupCaption;
    request.Flags = Flags;
    return library::ShowMessageRequest(request);
}

} // namespace installer
