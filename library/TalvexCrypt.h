#pragma once

#include <QByteArray>
#include <QString>

// Reversible scrambling of short settings values (stored user names and
// passwords) keyed by a caller's alphabet, with random filler so the same
// value scrambles differently each time. Not encryption: it keeps values from
// showing at a glance. Nothing here logs or keeps what it handles.
//
// The scrambler works on bytes (the Windows-1250 bytes of a text); every byte
// value 1..255 round-trips. The text overloads convert through Windows-1250.
namespace library
{

// The 255 bytes 1..255 in ascending order.
const QByteArray& ScramblerPool();

// What UnscrambleText answers for a rejected alphabet or damaged input: the
// one byte 0x01.
const QByteArray& ScrambleFailure();

// The alphabet must have at least 16 distinct bytes, all in the pool.
bool IsValidScramblerAlphabet(const QByteArray& Alphabet, const QByteArray& Pool);

QByteArray ScrambleText(const QByteArray& Text, const QByteArray& Alphabet, const QByteArray& Pool,
                        int MinFill, int MaxFill);
QByteArray UnscrambleText(const QByteArray& Text, const QByteArray& Alphabet, const QByteArray& Pool);
// Count bytes drawn from Pool without repetition (at most the pool's size).
QByteArray RandomFiller(const QByteArray& Pool, int Count);

// ScrambleText with the pool, as upper-case hexadecimal.
QString ScrambleToHex(const QByteArray& Text, const QByteArray& Alphabet, int MinFill, int MaxFill);
QString ScrambleToHex(const QString& Text, const QString& Alphabet, int MinFill, int MaxFill);
// Raises EConvertError for a text that is not upper-case hexadecimal of even
// length; the failure result (byte 0x01) otherwise when it does not unscramble.
QByteArray UnscrambleFromHexBytes(const QString& HexText, const QByteArray& Alphabet);
QString UnscrambleFromHex(const QString& HexText, const QString& Alphabet);
// The text form of the failure result.
QString ScrambleFailureText();

} // namespace library
