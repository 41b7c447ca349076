#pragma once

// INI fixtures of the maintenance tests.

#include "platform/Codecs.h"
#include "testsupport/TestFiles.h"

#include <QString>

namespace maintenance_tests
{

// An INI file or job script as the old programs write it: Windows-1250, CR LF.
inline void writeIni(const QString& path, const QString& text)
{
    QString crlf = text;
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\n', QStringLiteral("\r\n"));
    testsupport::WriteFile(path, platform::ToWin1250(crlf));
}

} // namespace maintenance_tests
