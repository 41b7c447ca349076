/*
 * Checks the little-endian field helpers and the exact read, write and copy functions, mostly at
 * their limits: the last offset that fits, one byte too many, a closed device and devices that
 * fail part way.
 */
#include "platform/BinaryIO.h"
#include "testsupport/FailDevice.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace platform;

TEST(BinaryIO, LittleEndianFieldsRoundTripAndStayInsideTheBuffer)
{
    QByteArray b(16, '\0');
    putLE(b, 0, 0x01020304u, 4);
    putLE(b, 4, 0xFFFEu, 2);
    putLEDouble(b, 8, -1.5);
    // The length is given explicitly, and the bytes show the order: lowest first, so 0x01020304 is
    // stored as 04 03 02 01.
    EXPECT_EQ(b.left(6), QByteArray("\x04\x03\x02\x01\xFE\xFF", 6));
    EXPECT_EQ(getLE(b, 0, 4), 0x01020304u);
    EXPECT_EQ(getLEInt16(b, 4), -2);
    // Reads across both fields: bytes 2 to 5 are 02 01 FE FF, which gives 0xFFFE0102.
    EXPECT_EQ(getLEInt32(b, 2), static_cast<int32_t>(0xFFFE0102u));
    EXPECT_EQ(getLEDouble(b, 8), -1.5);

    // In a 16-byte buffer, 13 + 4 runs one byte over, while 12 + 4 ends exactly at the limit and
    // must pass.
    EXPECT_THROW(getLE(b, 13, 4), EReadError);
    EXPECT_THROW(getLE(b, -1, 1), EReadError);
    EXPECT_THROW(putLE(b, 15, 1, 2), EWriteError);
    EXPECT_NO_THROW(getLE(b, 12, 4));
}

TEST(BinaryIO, ShortReadsAndWritesRaise)
{
    QByteArray data("abcdef");
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    EXPECT_EQ(readExact(&in, 4), QByteArray("abcd"));
    // Two bytes are left: asking for more fails before allocating anything.
    EXPECT_THROW(readExact(&in, qint64(1) << 40), EReadError);
    char tail[3];
    // Puts the position back to a known place, with two bytes left for a read of three.
    in.seek(4);
    EXPECT_THROW(readExact(&in, tail, 3), EReadError);

    QBuffer closed;
    EXPECT_THROW(writeExact(&closed, QByteArray("x")), EWriteError);

    QByteArray target;
    QBuffer out(&target);
    out.open(QIODevice::WriteOnly);
    in.seek(1);
    copyBytes(&in, &out, 5);
    EXPECT_EQ(target, QByteArray("bcdef"));
    // From offset 1 only five of the six bytes remain, so asking for six must fail where five
    // succeeded.
    in.seek(1);
    EXPECT_THROW(copyBytes(&in, &out, 6), EReadError);
}

TEST(BinaryIO, ADeviceThatFillsUpMidWriteOrBreaksMidReadRaisesWithItsReason)
{
    // The device takes 5 of 8 bytes, then refuses: the write keeps going after
    // the short part and then fails with the device's reason.
    testsupport::FailDevice full(5);
    full.open(QIODevice::WriteOnly);
    // Caught by hand because EXPECT_THROW would not give access to the message.
    try {
        writeExact(&full, QByteArray("abcdefgh"));
        ADD_FAILURE() << "a full device was written";
    } catch (const EWriteError& e) {
        EXPECT_TRUE(e.Message().contains("No space left on device")) << e.Message().toStdString();
    }
    EXPECT_EQ(full.data(), QByteArray("abcde"));

    // The data holds all ten bytes asked for, so a failure here comes from the device and not from
    // the data being too short.
    testsupport::FailDevice broken(QByteArray("0123456789"), 4);
    broken.open(QIODevice::ReadOnly);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    EXPECT_THROW(copyBytes(&broken, &sink, 10), EReadError);
}
