/*
 * Scrambles bytes and text, directly or as hex, reads them back and checks which input is refused.
 * Code characters from the alphabet are mixed with random filler that unscrambling skips, so the
 * tests compare sizes, character sets and round trips instead of fixed output. A bad alphabet
 * gives an empty result when scrambling and ScrambleFailure() when unscrambling, while malformed
 * hex throws.
 */
#include "library/TalvexCrypt.h"
#include "platform/Exceptions.h"

#include <QSet>

#include <algorithm>
#include <gtest/gtest.h>

using namespace library;

namespace
{
const QByteArray kAlphabet("QWERTZUIOPasdfgh");

QByteArray allBytes()
{
    QByteArray all;
    // Zero is left out. The counter is an int because an unsigned char could never exceed 255 and
    // the loop would not end.
    for (int b = 1; b <= 255; ++b)
        all.append(static_cast<char>(b));
    return all;
}
} // namespace

TEST(TalvexCrypt, EveryByteValueRoundTripsThroughHex)
{
    const QString hex = ScrambleToHex(allBytes(), kAlphabet, 1, 2);
    // With filler settings 1 and 2 an empty text takes 2 characters and each byte adds 4. Hex
    // doubles both, so 255 bytes give 4 + 2040 = 2044.
    EXPECT_EQ(hex.size(), 4 + 8 * 255);
    EXPECT_EQ(hex, hex.toUpper());
    EXPECT_EQ(UnscrambleFromHexBytes(hex, kAlphabet), allBytes());

    // Longer alphabets and wider fillers too.
    const QByteArray longAlphabet("0123456789ABCDEFGHIJ");
    EXPECT_EQ(UnscrambleText(ScrambleText(allBytes(), longAlphabet, ScramblerPool(), 0, 5), longAlphabet,
                             ScramblerPool()),
              allBytes());
}

TEST(TalvexCrypt, TextsRoundTripAndScrambleDifferentlyEachTime)
{
    const QString password = QString::fromUtf8("Jelszó-ŐŰ 123");
    const QString a = ScrambleToHex(password, QString::fromLatin1(kAlphabet), 1, 2);
    const QString b = ScrambleToHex(password, QString::fromLatin1(kAlphabet), 1, 2);
    EXPECT_NE(a, b);
    EXPECT_EQ(UnscrambleFromHex(a, QString::fromLatin1(kAlphabet)), password);
    EXPECT_EQ(UnscrambleFromHex(b, QString::fromLatin1(kAlphabet)), password);
    // The 13 letters must take one byte each, giving 108; as UTF-8 the three accented ones would
    // take two and give 132.
    EXPECT_EQ(a.size(), 4 + 8 * password.size());
}

TEST(TalvexCrypt, EmptyTextIsFillerOnly)
{
    const QByteArray s = ScrambleText("", kAlphabet, ScramblerPool(), 1, 2);
    EXPECT_EQ(s.size(), 2);
    EXPECT_EQ(UnscrambleText(s, kAlphabet, ScramblerPool()), QByteArray());
    EXPECT_EQ(ScrambleText("", kAlphabet, ScramblerPool(), 0, 0), QByteArray());
}

TEST(TalvexCrypt, FillerNeverUsesAlphabetCharactersNorRepeatsWithinARun)
{
    for (int round = 0; round < 20; ++round) {
        const QByteArray s = ScrambleText("secret", kAlphabet, ScramblerPool(), 3, 6);
        QByteArray run;
        // An alphabet character ends a run. The set drops repeats, so it is smaller than the run
        // if a filler character came twice.
        auto checkRun = [&] {
            EXPECT_EQ(QSet<char>(run.begin(), run.end()).size(), run.size()) << run.toHex().constData();
            run.clear();
        };
        for (char c : s) {
            if (kAlphabet.contains(c))
                checkRun();
            else
                run.append(c);
        }
        // The last run has no alphabet character after it to close it.
        checkRun();
    }
}

TEST(TalvexCrypt, RejectedAlphabetsAndDamagedInput)
{
    // Fifteen characters are one too few. The next two alphabets have 16, but one repeats Q and
    // the other holds a zero byte.
    const QByteArray short15("QWERTZUIOPasdfg");
    EXPECT_EQ(ScrambleText("x", short15, ScramblerPool(), 1, 2), QByteArray());
    EXPECT_EQ(UnscrambleText("x", short15, ScramblerPool()), ScrambleFailure());
    const QByteArray twice("QWERTZUIOPasdfgQ");
    EXPECT_EQ(ScrambleText("x", twice, ScramblerPool(), 1, 2), QByteArray());
    QByteArray withZero = kAlphabet;
    withZero[3] = '\0';
    EXPECT_EQ(ScrambleText("x", withZero, ScramblerPool(), 1, 2), QByteArray());

    // Dropping one code character makes the count odd.
    QByteArray s = ScrambleText("abc", kAlphabet, ScramblerPool(), 1, 2);
    for (qsizetype i = 0; i < s.size(); ++i)
        if (kAlphabet.contains(s.at(i))) {
            s.remove(i, 1);
            break;
        }
    EXPECT_EQ(UnscrambleText(s, kAlphabet, ScramblerPool()), ScrambleFailure());
}

TEST(TalvexCrypt, HexInputMustBeUpperCaseAndEven)
{
    EXPECT_THROW(UnscrambleFromHexBytes("0a", kAlphabet), platform::EConvertError);
    EXPECT_THROW(UnscrambleFromHexBytes("ABC", kAlphabet), platform::EConvertError);
}

TEST(TalvexCrypt, RandomFillerDrawsWithoutRepetition)
{
    const QByteArray pool("abcdef");
    const QByteArray f = RandomFiller(pool, 6);
    QByteArray sorted = f;
    std::sort(sorted.begin(), sorted.end());
    // Six draws from six characters take each one once in some order, so sorting restores the
    // pool. Asking for 10 stops at the 6 there are.
    EXPECT_EQ(sorted, pool);
    EXPECT_EQ(RandomFiller(pool, 10).size(), 6);
    EXPECT_EQ(RandomFiller(pool, 0), QByteArray());
}
