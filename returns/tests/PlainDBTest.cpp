/*
 * Exercises a store of fixed-length records kept in memory, in a lasting file or in a temporary
 * file. A test sets the manifest and name first, because setting either closes the store, and then
 * opens it with the record length in bytes. Reads and writes work at a record pointer that counts
 * from 0, and the sticky setting decides whether it moves on afterwards. Failures show up as a
 * False result, and many also as an error bit and an error event. File contents are checked
 * through separate helpers, so the store is not tested against itself.
 */
#include "returns/PlainDB.h"
#include "platform/FileSharing.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace returns;

namespace
{

QByteArray record(int size, char fill)
{
    return QByteArray(size, fill);
}

// Counts the store's events. The handlers hold the address of this object, so a copy of the log
// would not see later events.
struct EventLog
{
    int created = 0, closing = 0, errors = 0;
    void attach(TPlainDB& db)
    {
        db.SetOnDataCreated([this](TPlainDB*) { ++created; });
        db.SetOnDataClosing([this](TPlainDB*) { ++closing; });
        db.SetOnError([this](TPlainDB*) { ++errors; });
    }
};

} // namespace

TEST(PlainDB, PartialTailCountsNoRecordAndAppendOverwritesIt)
{
    const QString path = testsupport::NewTempFolder() + "/data.dat";
    QByteArray bytes(1000, 'x');
    testsupport::WriteFile(path, bytes);

    TPlainDB db;
    db.SetDataManifest(pdbPersistentFile);
    db.SetDataName(path);
    ASSERT_TRUE(db.Open(48));
    // 1000 bytes hold 20 whole records of 48 bytes, 960 in all. The 40 bytes left over are not
    // counted as a record.
    EXPECT_EQ(db.RecordCount(), 20);
    // Last goes behind the last whole record, to 20, and not onto record 19. That is the place
    // where the next record is appended.
    db.Last();
    EXPECT_EQ(db.RecNo(), 20);
    EXPECT_TRUE(db.Eof());
    ASSERT_TRUE(db.Append(record(48, 'N')));
    EXPECT_EQ(db.RecNo(), 20) << "sticky pointer stays on the appended record";
    EXPECT_EQ(db.RecordCount(), 21);
    db.Close();

    const QByteArray after = testsupport::ReadFile(path);
    // The new record was written at byte 960 over the partial tail, so the file ends at 21 times
    // 48, which is 1008 bytes.
    ASSERT_EQ(after.size(), 1008);
    EXPECT_EQ(after.left(960), bytes.left(960));
    EXPECT_EQ(after.mid(960), record(48, 'N'));
}

TEST(PlainDB, LockHeldByAnotherDescriptorFailsOpenWithBitOne)
{
    const QString path = testsupport::NewTempFolder() + "/locked.dat";
    testsupport::WriteFile(path, record(10, 'a'));
    QFile holder(path);
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    // The lock is taken through a separate file object before the store opens, so Open meets a
    // file already in use.
    ASSERT_TRUE(platform::LockFileShare(holder, platform::TShareMode::DenyAll));

    TPlainDB db;
    EventLog log;
    log.attach(db);
    db.SetDataManifest(pdbPersistentFile);
    db.SetDataName(path);
    EXPECT_FALSE(db.Open(10));
    EXPECT_FALSE(db.Active());
    EXPECT_EQ(db.ErrorBits() & TPlainDB::ebOpen, TPlainDB::ebOpen);
    EXPECT_EQ(log.errors, 1);

    // A second store on the same file is kept out as well, and the lock goes
    // with the holder.
    holder.close();
    // The same store opens after its failed attempt without being set up again. While it is open
    // it holds a lock of its own, which keeps the other store out until Close.
    ASSERT_TRUE(db.Open(10));
    TPlainDB other;
    other.SetDataManifest(pdbPersistentFile);
    other.SetDataName(path);
    EXPECT_FALSE(other.Open(10));
    db.Close();
    EXPECT_TRUE(other.Open(10));
}

// Two readers can have the file open together, but a store that wants to write is refused while
// they do.
TEST(PlainDB, ReadOnlyStoresShareTheFileButKeepWritersOut)
{
    const QString path = testsupport::NewTempFolder() + "/shared.dat";
    testsupport::WriteFile(path, record(8, 'r'));
    TPlainDB a, b, writer;
    for (TPlainDB* db : {&a, &b, &writer}) {
        db->SetDataManifest(pdbPersistentFile);
        db->SetDataName(path);
    }
    a.SetReadOnly(true);
    b.SetReadOnly(true);
    ASSERT_TRUE(a.Open(4));
    ASSERT_TRUE(b.Open(4));
    EXPECT_FALSE(writer.Open(4));
    // Writing through a read-only store fails with the write bit set and leaves the bytes on disk
    // unchanged.
    EXPECT_FALSE(a.Write(record(4, 'w')));
    EXPECT_EQ(a.ErrorBits() & TPlainDB::ebWrite, TPlainDB::ebWrite);
    EXPECT_EQ(testsupport::ReadFile(path), record(8, 'r'));

    TPlainDB missing;
    missing.SetDataManifest(pdbPersistentFile);
    missing.SetReadOnly(true);
    missing.SetDataName(path + ".none");
    EXPECT_FALSE(missing.Open(4));
    EXPECT_FALSE(QFileInfo::exists(path + ".none")) << "a reader never creates the file";
}

TEST(PlainDB, MissingFileIsCreatedAndFoundInAnyCase)
{
    const QString dir = testsupport::NewTempFolder();
    TPlainDB db;
    EventLog log;
    log.attach(db);
    db.SetDataManifest(pdbPersistentFile);
    db.SetDataName(dir + "/06BerCeg.dat");
    ASSERT_TRUE(db.Open(4));
    EXPECT_EQ(log.created, 1);
    // An empty store is at its start and at its end at once.
    EXPECT_TRUE(db.Eof());
    EXPECT_TRUE(db.BOF());
    ASSERT_TRUE(db.Write(QByteArray("ABCD")));
    db.Close();
    EXPECT_EQ(log.closing, 1);

    // The store still has the mixed-case name. Open must find the renamed file, or a second, empty
    // file would be created and the record would seem lost.
    ASSERT_TRUE(QFile::rename(dir + "/06BerCeg.dat", dir + "/06berceg.dat"));
    ASSERT_TRUE(db.Open(4));
    EXPECT_EQ(log.created, 1) << "the lower-case file is the same export file";
    EXPECT_EQ(db.RecordCount(), 1);
    db.Close();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"06berceg.dat"});
}

TEST(PlainDB, StickyAndAdvancingReads)
{
    TPlainDB db;
    ASSERT_TRUE(db.Open(2));
    // Without the sticky pointer, each append leaves the pointer behind the new record.
    db.SetStickyPointer(false);
    for (const char* r : {"aa", "bb", "cc"})
        ASSERT_TRUE(db.Append(QByteArray(r)));
    EXPECT_EQ(db.RecordCount(), 3);

    QByteArray buf;
    db.First();
    // With the sticky pointer a read leaves the position alone, so "aa" comes twice and Next is
    // needed to go on.
    db.SetStickyPointer(true);
    ASSERT_TRUE(db.Read(buf));
    EXPECT_EQ(buf, "aa");
    ASSERT_TRUE(db.Read(buf));
    EXPECT_EQ(buf, "aa");
    db.Next();

    // The loop below ends only because each read now moves on by itself. With the sticky pointer
    // it would read "bb" forever.
    db.SetStickyPointer(false);
    QStringList seen;
    while (!db.Eof()) {
        ASSERT_TRUE(db.Read(buf));
        seen << QString::fromLatin1(buf);
    }
    EXPECT_EQ(seen, (QStringList{"bb", "cc"}));

    // Past the end: the Part's answer (True) but the buffer is zeroed.
    char raw[2] = {'q', 'q'};
    // The result alone does not tell that the data has ended, so callers must ask Eof before
    // reading. The pointer stays at 3.
    EXPECT_TRUE(db.Read(raw));
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[1], 0);
    EXPECT_EQ(db.RecNo(), 3);
}

TEST(PlainDB, PartialRecordAtTheEndReadsWithZeros)
{
    const QString path = testsupport::NewTempFolder() + "/tail.dat";
    testsupport::WriteFile(path, QByteArray("abcdefg"));
    TPlainDB db;
    db.SetDataManifest(pdbPersistentFile);
    db.SetDataName(path);
    db.SetStickyPointer(false);
    ASSERT_TRUE(db.Open(4));
    QByteArray buf;
    ASSERT_TRUE(db.Read(buf));
    ASSERT_TRUE(db.Read(buf));
    // Seven bytes make one whole record and a tail of three. The tail is read with its missing
    // byte as zero, but it is not counted and does not move the pointer on from 1.
    EXPECT_EQ(buf, QByteArray("efg\0", 4));
    EXPECT_EQ(db.RecNo(), 1);
    EXPECT_EQ(db.RecordCount(), 1);
}

TEST(PlainDB, MovesBeforeTheStartFailAndPastTheEndAreAllowed)
{
    TPlainDB db;
    EventLog log;
    log.attach(db);
    ASSERT_TRUE(db.Open(10));
    // Moving back from record 0 fails, sets the move bit, fires one error event and leaves the
    // pointer where it was.
    db.Prior();
    EXPECT_EQ(db.ErrorBits(), TPlainDB::ebMove);
    EXPECT_EQ(log.errors, 1);
    EXPECT_EQ(db.RecNo(), 0);

    db.GoTo(5);
    EXPECT_EQ(db.RecNo(), 5);
    EXPECT_EQ(db.RecordCount(), 0) << "moving does not grow the data";
    // Eof is True at position 0 of an empty store but False at position 5, so it does not detect a
    // pointer moved beyond the end.
    EXPECT_FALSE(db.Eof());
    // Writing at position 5 brings the count to 6. The skipped records 0 to 4 come into being
    // filled with zeros, as the read of record 2 shows.
    ASSERT_TRUE(db.Write(record(10, 'w')));
    EXPECT_EQ(db.RecordCount(), 6);
    db.GoTo(2);
    QByteArray buf;
    ASSERT_TRUE(db.Read(buf));
    EXPECT_EQ(buf, record(10, '\0'));
}

// Eof is True on a closed store so that a loop reading until the end stops at once, and GrowTo
// returns 0 instead of appending without success. None of these calls sets an error bit.
TEST(PlainDB, ClosedStoreAnswersFalseOrZeroAndNeverLoops)
{
    TPlainDB db;
    char buf[4] = {1, 2, 3, 4};
    EXPECT_FALSE(db.Read(buf));
    EXPECT_FALSE(db.Write(buf));
    EXPECT_FALSE(db.Append(buf));
    EXPECT_EQ(db.RecNo(), 0);
    EXPECT_EQ(db.RecordCount(), 0);
    EXPECT_TRUE(db.Eof());
    EXPECT_FALSE(db.BOF());
    EXPECT_EQ(db.GrowTo(100, buf), 0);
    db.Next();
    db.Close();
    EXPECT_EQ(db.ErrorBits(), 0);
}

TEST(PlainDB, GrowToAppendsUntilTheCount)
{
    TPlainDB db;
    ASSERT_TRUE(db.Open(3));
    EXPECT_EQ(db.GrowTo(4, QByteArray("xyz")), 4);
    // GrowTo never shrinks the data: asking for 2 when there are 4 records leaves 4.
    EXPECT_EQ(db.GrowTo(2, QByteArray("xyz")), 4);
    db.Close();
    ASSERT_TRUE(db.Open(3));
    EXPECT_EQ(db.RecordCount(), 0) << "a memory store starts empty";
}

TEST(PlainDB, TemporalFileStartsEmptyAndIsRemovedOnlyWhenItsOwn)
{
    const QString dir = testsupport::NewTempFolder();
    const QString path = dir + "/scratch.tmp";
    TPlainDB db;
    db.SetDataManifest(pdbTemporalFile);
    db.SetDataName(path);
    ASSERT_TRUE(db.Open(2));
    ASSERT_TRUE(db.Append(QByteArray("ab")));
    EXPECT_TRUE(QFileInfo::exists(path));
    // Closing deletes the temporary file, so the next Open under the same name starts with no
    // records.
    db.Close();
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_TRUE(db.Open(2));
    EXPECT_EQ(db.RecordCount(), 0);
    db.Close();

    // Somebody else's file of that name is left alone.
    testsupport::WriteFile(path, QByteArray("keep"));
    EventLog log;
    log.attach(db);
    // A file that exists before Open makes it fail, because the store would otherwise empty and
    // later delete data it did not create.
    EXPECT_FALSE(db.Open(2));
    EXPECT_EQ(db.ErrorBits() & TPlainDB::ebOpen, TPlainDB::ebOpen);
    EXPECT_EQ(log.errors, 1);
    EXPECT_EQ(testsupport::ReadFile(path), "keep");
}

TEST(PlainDB, SettingNameOrManifestClosesTheStore)
{
    TPlainDB db;
    EventLog log;
    log.attach(db);
    ASSERT_TRUE(db.Open(1));
    db.SetDataName("other.dat");
    EXPECT_FALSE(db.Active());
    EXPECT_EQ(log.closing, 1);
    ASSERT_TRUE(db.Open(1));
    // The store was in memory already. Setting the manifest closes it even when the value stays
    // the same.
    db.SetDataManifest(pdbMemory);
    EXPECT_FALSE(db.Active());
    EXPECT_EQ(log.closing, 2);
}
