#pragma once

#include <QByteArray>
#include <QString>

// The one place where text meets bytes. Windows-1250 is the code page of the
// programs' files, INI files, archives and ABEV XML; DOS 852 is the code page
// of old payroll exports (read through the library's own letter tables where
// the exports need them, not through these generic tables).
namespace platform
{

enum class CodePage
{
    Windows1250,
    Dos852,
    Utf8,
};

// Bytes to text; every byte maps to one character.
QString Decode(const QByteArray& bytes, CodePage codePage);
// Text to bytes; a character the code page cannot hold becomes "?".
QByteArray Encode(const QString& text, CodePage codePage);

inline QString FromWin1250(const QByteArray& bytes)
{
    return Decode(bytes, CodePage::Windows1250);
}
inline QByteArray ToWin1250(const QString& text)
{
    return Encode(text, CodePage::Windows1250);
}
inline QString FromDos852(const QByteArray& bytes)
{
    return Decode(bytes, CodePage::Dos852);
}
inline QByteArray ToDos852(const QString& text)
{
    return Encode(text, CodePage::Dos852);
}

// One character through the code page (unmappable gives '?').
unsigned char CharToWin1250(QChar c);
QChar Win1250ToChar(unsigned char b);

// Orders two texts by their Windows-1250 bytes (the "byte by byte" order of the
// old programs: Ő sorts before Ö). Negative, zero or positive.
int CompareWin1250(const QString& a, const QString& b);

// Finds a file of the given name in a folder ignoring case ("06BerCeg.dat"
// finds "06berceg.dat"). Returns the full path of an exact match first, else of
// the first match in any case, else an empty text.
QString FindFileCaseInsensitive(const QString& folder, const QString& fileName);

// A path as the old programs wrote it ("C:\x\y.dat" style separators) with "/".
QString ToNativeSeparators(const QString& windowsPath);

} // namespace platform
