/*
 * Turns each byte into two characters of a caller's alphabet, mixes in random filler, and reverses
 * this. The filler comes from pool bytes outside the alphabet, so decoding simply drops whatever
 * the alphabet does not contain. Both directions rotate a working copy of the alphabet by one
 * place after each code character and must stay in step. The hexadecimal functions wrap the byte
 * functions with the fixed pool.
 */
#include "library/TalvexCrypt.h"

#include "library/GeneralCommon.h"
#include "platform/Codecs.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <utility>

namespace library
{

namespace
{

// 0 .. bound-1; 0 for an empty range.
int randomBelow(int bound)
{
    return bound > 0 ? static_cast<int>(QRandomGenerator::global()->bounded(bound)) : 0;
}

// Moves the last character to the front: ABCD becomes DABC.
void rotateRight(QByteArray& working)
{
    if (working.size() > 1) std::rotate(working.begin(), working.end() - 1, working.end());
}

} // namespace

const QByteArray& ScramblerPool()
{
    static const QByteArray pool = [] {
        QByteArray p;
        for (int c = 1; c <= 255; ++c)
            p.append(static_cast<char>(c));
        return p;
    }();
    return pool;
}

const QByteArray& ScrambleFailure()
{
    static const QByteArray failure(1, '\x01');
    return failure;
}

QString ScrambleFailureText()
{
    return QString(QChar(1));
}

// Sixteen characters cover the values of a nibble. They must differ, or indexOf in UnscrambleText
// could find the wrong position.
bool IsValidScramblerAlphabet(const QByteArray& Alphabet, const QByteArray& Pool)
{
    if (Alphabet.size() < 16) return false;
    std::array<bool, 256> seen{};
    for (char c : Alphabet) {
        const auto b = static_cast<unsigned char>(c);
        if (seen[b] || !Pool.contains(c)) return false;
        seen[b] = true;
    }
    return true;
}

// Draws from a private copy and removes each byte drawn, so none repeats within one call; it ends
// early when the copy runs out. For 5 bytes left, randomBelow gives 0 to 4, p is 5 to 1 and the
// index 4 to 0.
QByteArray RandomFiller(const QByteArray& Pool, int Count)
{
    QByteArray pool = Pool;
    QByteArray result;
    for (int i = 0; i < Count && !pool.isEmpty(); ++i) {
        const int p = static_cast<int>(pool.size()) - randomBelow(static_cast<int>(pool.size()));
        result.append(pool.at(p - 1));
        pool.remove(p - 1, 1);
    }
    return result;
}

QByteArray ScrambleText(const QByteArray& Text, const QByteArray& Alphabet, const QByteArray& Pool,
                        int MinFill, int MaxFill)
{
    // Accepts the limits in either order, then keeps them from going below 0 or above 100. A
    // rejected alphabet gives an empty result, not the failure byte.
    if (MaxFill < MinFill) std::swap(MinFill, MaxFill);
    MinFill = std::max(MinFill, 0);
    MaxFill = std::min(MaxFill, 100);
    if (!IsValidScramblerAlphabet(Alphabet, Pool)) return QByteArray();

    // Filler must share no byte with the alphabet, since that is how UnscrambleText tells the two
    // apart.
    QByteArray filler = Pool;
    for (char c : Alphabet)
        filler.replace(QByteArray(1, c), QByteArray());

    QByteArray working = Alphabet;
    QByteArray code;
    code.reserve(Text.size() * 2);
    for (char c : Text) {
        // Unsigned, so that bytes above 127 give indexes 0 to 15. The low nibble goes first: with
        // the alphabet A to P, byte 75 gives index 11 (L), then after the rotation index 4 (D).
        const auto b = static_cast<unsigned char>(c);
        code.append(working.at(b % 16));
        rotateRight(working);
        code.append(working.at(b / 16));
        rotateRight(working);
    }

    // The upper limit is exclusive: limits 2 and 5 give 2 to 4 filler bytes after each code
    // character, and 3 to 5 before the first one.
    const int range = MaxFill - MinFill;
    QByteArray result;
    if (MinFill > 0) result += RandomFiller(filler, MinFill + randomBelow(range) + 1);
    for (char c : code) {
        result.append(c);
        result += RandomFiller(filler, MinFill + randomBelow(range));
    }
    return result;
}

QByteArray UnscrambleText(const QByteArray& Text, const QByteArray& Alphabet, const QByteArray& Pool)
{
    if (!IsValidScramblerAlphabet(Alphabet, Pool)) return ScrambleFailure();
    QByteArray code;
    for (char c : Text)
        if (Alphabet.contains(c)) code.append(c);
    // Each byte has two code characters, so an odd number means that one was lost or added.
    if (code.size() % 2 != 0) return ScrambleFailure();
    QByteArray working = Alphabet;
    QByteArray result;
    for (qsizetype i = 0; i < code.size(); i += 2) {
        const int lo = static_cast<int>(working.indexOf(code.at(i)));
        rotateRight(working);
        const int hi = static_cast<int>(working.indexOf(code.at(i + 1)));
        rotateRight(working);
        // A character beyond the first 16 stands for no nibble: damaged input.
        if (lo > 15 || hi > 15) return ScrambleFailure();
        // Inverse of the split in ScrambleText: 11 + 16 * 4 = 75.
        result.append(static_cast<char>(lo + 16 * hi));
    }
    return result;
}

QString ScrambleToHex(const QByteArray& Text, const QByteArray& Alphabet, int MinFill, int MaxFill)
{
    return BinToHex(ScrambleText(Text, Alphabet, ScramblerPool(), MinFill, MaxFill));
}

QString ScrambleToHex(const QString& Text, const QString& Alphabet, int MinFill, int MaxFill)
{
    return ScrambleToHex(platform::ToWin1250(Text), platform::ToWin1250(Alphabet), MinFill, MaxFill);
}

QByteArray UnscrambleFromHexBytes(const QString& HexText, const QByteArray& Alphabet)
{
    return UnscrambleText(HexToBin(HexText), Alphabet, ScramblerPool());
}

QString UnscrambleFromHex(const QString& HexText, const QString& Alphabet)
{
    const QByteArray bytes = UnscrambleFromHexBytes(HexText, platform::ToWin1250(Alphabet));
    if (bytes == ScrambleFailure()) return ScrambleFailureText();
    return platform::FromWin1250(bytes);
}

} // namespace library
