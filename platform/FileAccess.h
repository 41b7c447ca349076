#pragma once

// Reading a whole file with a message that gives the real reason. QFile reports
// a folder, a missing file and a refused one alike as an open error; these look
// again with the system calls.

#include <QByteArray>
#include <QString>

namespace platform
{

// errno for opening `fileName` to read it (EISDIR for a folder); 0 when it opens.
int ReadOpenFailure(const QString& fileName);

// The whole file; raises EOSError "Cannot open file "NAME": reason" (or
// "Cannot read file ...") with the errno.
QByteArray ReadWholeFile(const QString& fileName);

} // namespace platform
