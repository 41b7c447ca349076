#pragma once

#include <QString>

// The setup program's message box: the caption "Pelrand Kft.  Telvora" and
// no owner window; a "\r" in Text breaks the line. Goes through the library's
// message sink, so tests and runs without a display answer it.
namespace installer
{

int SetupMessage(const QString& Text, quint32 Flags);

} // namespace installer
