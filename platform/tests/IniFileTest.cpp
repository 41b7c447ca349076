/*
 * Runs the INI classes against real files in temporary folders and compares raw bytes as well as
 * the values read back. TIniFile puts a change on disk at once, ChangeTogether gathers several
 * into one write, and TMemIniFile holds its changes until UpdateFile. kMixed is the shared input;
 * tests copy it into files of their own, so none sees another's changes. Inode and mode are asked
 * from the file system itself, to tell a skipped write from one that stored equal bytes. The last
 * test changes limits of the whole process and must put them back before its checks.
 */
#include "platform/IniFile.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "platform/StringList.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <thread>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace platform;

namespace
{

// An INI file with `bytes` in a fresh folder.
QString iniFixture(const QByteArray& bytes, const QString& name = QStringLiteral("test.ini"))
{
    const QString path = testsupport::NewTempFolder() + QLatin1Char('/') + name;
    testsupport::WriteFile(path, bytes);
    return path;
}

// Keeps the permission bits and drops the file type, so results compare directly with octal values
// such as 0600. A failed stat gives -1, which no real mode equals.
int modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Changes whenever the file is replaced: every write puts a new file in place.
quint64 inodeOf(const QString& path)
{
    struct stat st;
    // The inode number tells a file replaced by an identical copy from one that was never written,
    // which its bytes cannot show.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<quint64>(st.st_ino) : 0;
}

QStringList lines(const TStringList& l)
{
    return l.ToQStringList();
}

// A file as people and other programs leave them: mixed line ends, blanks
// around names, quotes, comments, a key before any section, a repeated section
// and key, Windows-1250 letters, no line end at the very end.
const QByteArray kMixed = QByteArray("stray=before\r\n"
                                     "; leading comment\r\n"
                                     "[Program]\r\n"
                                     "  Path = C:\\Talvex\\Bev  \r\n"
                                     "Name=\xD5rs\xE9g Kft.\n"
                                     "Quoted=\"  spaced  \"\r\n"
                                     "Single='x'\r"
                                     "Half=\"open\r\n"
                                     "Empty=\r\n"
                                     ";Hidden=1\r\n"
                                     "no equals sign\r\n"
                                     "path=second copy\r\n"
                                     "\r\n"
                                     "[ Spaced Section ]\r\n"
                                     "A=1\r\n"
                                     "[program]\r\n"
                                     "Late=never seen\r\n"
                                     "[Last]\r\n"
                                     "k=v");

} // namespace

TEST(IniFile, ReadsFollowWindowsProfileRules)
{
    // kMixed ends its lines with CRLF, LF and a lone CR. The lone CR after Single must end that
    // line too, or Half would become part of its value.
    TIniFile ini(iniFixture(kMixed));
    struct Case
    {
        const char* section;
        const char* key;
        // "<default>" marks a key that is not found. Empty expects "" instead, because a key with
        // nothing after its equals sign does exist. Quotes are taken off only as a pair, so Half
        // keeps its single one.
        QString expected;
    } cases[] = {
        {"Program", "Path", "C:\\Talvex\\Bev"},
        {"PROGRAM", "path", "C:\\Talvex\\Bev"}, // the first copy of a key counts
        {" program ", " PATH ", "C:\\Talvex\\Bev"},
        {"Program", "Name", QString::fromUtf8("Őrség Kft.")},
        {"Program", "Quoted", "  spaced  "},
        {"Program", "Single", "x"},
        {"Program", "Half", "\"open"},
        {"Program", "Empty", ""},
        {"Program", "Hidden", "<default>"},
        {"Program", ";Hidden", "<default>"},
        {"Program", "no equals sign", "<default>"},
        {"Program", "Late", "<default>"}, // in the second [program]: never read
        {"Program", "stray", "<default>"},
        {"Spaced Section", "a", "1"},
        {"Last", "K", "v"},
        {"Missing", "k", "<default>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected) << c.section << "/" << c.key;

    EXPECT_TRUE(ini.SectionExists("SPACED SECTION"));
    EXPECT_FALSE(ini.SectionExists("Spaced"));
    EXPECT_TRUE(ini.ValueExists("program", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("program", "Late"));

    TStringList l;
    ini.ReadSections(l);
    // The repeated [program] is listed once, and names come in the file's spelling without the
    // blanks inside the brackets.
    EXPECT_EQ(lines(l), QStringList({"Program", "Spaced Section", "Last"}));
    ini.ReadSection("program", l);
    // Comment lines, the line without an equals sign and the second path are left out, which
    // leaves six keys.
    EXPECT_EQ(lines(l), QStringList({"Path", "Name", "Quoted", "Single", "Half", "Empty"}));
    ini.ReadSectionValues("PROGRAM", l);
    EXPECT_EQ(l.Strings(0), "Path=C:\\Talvex\\Bev");
    EXPECT_EQ(l.Values("quoted"), "  spaced  ");
    // Still six although the list already held the six key names: each of these calls replaces the
    // list's content.
    EXPECT_EQ(l.Count(), 6);
    ini.ReadSection("none", l);
    EXPECT_EQ(l.Count(), 0);
}

TEST(IniFile, MissingFileReadsEmptyAndReadsDoNotCreateIt)
{
    const QString path = testsupport::NewTempFolder() + "/absent.ini";
    TIniFile ini(path);
    EXPECT_EQ(ini.FileName(), path);
    EXPECT_EQ(ini.ReadString("a", "b", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("a", "b", 7), 7);
    EXPECT_FALSE(ini.SectionExists("a"));
    TStringList l;
    // The old entry proves that the list is emptied even when there is no file to read.
    l.Add("old");
    ini.ReadSections(l);
    EXPECT_EQ(l.Count(), 0);
    // Removing something that is not there changes nothing, so it must not create the file either.
    ini.EraseSection("a");
    ini.DeleteKey("a", "b");
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(IniFile, WritesChangeOnlyTheirLineAndKeepEveryOtherByte)
{
    const QString path = iniFixture(kMixed);
    TIniFile ini(path);
    // The blanks before Path and around its equals sign stay, while the two that closed the old
    // value go with it. Only the first copy of the key changes; "path=second copy" remains below.
    ini.WriteString("PROGRAM", "path", "D:\\Uj");                 // existing key: spelling kept
    // The new line goes above the blank line that ends the section, and ű is stored as the single
    // Windows-1250 byte FB.
    ini.WriteString("program", "NewKey", QString::fromUtf8("ű")); // after the last key of the first [Program]
    // A CRLF has to be added after k=v first, or both keys would run together on one line.
    ini.WriteString("last", "k2", "v2");                          // the last line had no line end
    ini.WriteString("Fresh", "x", "1");                           // new section at the end
    // The whole file is compared, so a lost comment or a line end turned from LF into CRLF shows
    // up as well.
    const QByteArray expected = QByteArray("stray=before\r\n"
                                           "; leading comment\r\n"
                                           "[Program]\r\n"
                                           "  Path = D:\\Uj\r\n"
                                           "Name=\xD5rs\xE9g Kft.\n"
                                           "Quoted=\"  spaced  \"\r\n"
                                           "Single='x'\r"
                                           "Half=\"open\r\n"
                                           "Empty=\r\n"
                                           ";Hidden=1\r\n"
                                           "no equals sign\r\n"
                                           "path=second copy\r\n"
                                           "NewKey=\xFB\r\n"
                                           "\r\n"
                                           "[ Spaced Section ]\r\n"
                                           "A=1\r\n"
                                           "[program]\r\n"
                                           "Late=never seen\r\n"
                                           "[Last]\r\n"
                                           "k=v\r\n"
                                           "k2=v2\r\n"
                                           "\r\n"
                                           "[Fresh]\r\n"
                                           "x=1\r\n");
    EXPECT_EQ(testsupport::ReadFile(path), expected);
}

// Changes made together reach the disk once, at the end, with the bytes the
// same changes made one by one leave; an error inside keeps what came before
// it, and a write that fails forgets them all.
TEST(IniFile, ChangesMadeTogetherAreWrittenOnceWithTheSameBytes)
{
    // Takes the base class and covers a replaced value, new keys, a deleted key and a new section,
    // so one list of changes serves both ways of writing.
    auto changes = [](TCustomIniFile& ini) {
        ini.WriteString("PROGRAM", "path", "D:\\Uj");
        ini.WriteInteger("program", "NewKey", 7);
        ini.WriteBool("last", "k2", true);
        ini.DeleteKey("Last", "k");
        ini.WriteString("Fresh", "x", QString::fromUtf8("ű"));
    };
    const QString oneByOne = iniFixture(kMixed);
    {
        TIniFile ini(oneByOne);
        changes(ini);
    }
    const QString together = iniFixture(kMixed);
    TIniFile ini(together);
    // Inside the call the disk still holds the old bytes, but reads through the same object
    // already see the pending changes.
    ini.ChangeTogether([&] {
        changes(ini);
        EXPECT_EQ(testsupport::ReadFile(together), kMixed);
        EXPECT_EQ(ini.ReadInteger("PROGRAM", "newkey", 0), 7);
    });
    // Makes sure the model file did change; otherwise the comparison below would also pass if
    // nothing had been written at all.
    EXPECT_NE(testsupport::ReadFile(oneByOne), kMixed);
    EXPECT_EQ(testsupport::ReadFile(together), testsupport::ReadFile(oneByOne));

    const QString failing = iniFixture(kMixed);
    TIniFile f(failing);
    // The key with an equals sign raises inside the callback. The exception reaches the caller,
    // but the change made before it is still written.
    EXPECT_THROW(f.ChangeTogether([&] {
        f.WriteString("Fresh", "x", "first");
        f.WriteString("Fresh", "bad=key", "never");
    }),
                 Exception);
    // A new object is used so that the value comes from the disk and not from what f holds in
    // memory.
    EXPECT_EQ(TIniFile(failing).ReadString("Fresh", "x", "none"), "first");
    EXPECT_FALSE(TIniFile(failing).ValueExists("Fresh", "bad"));

    const QString folder = testsupport::NewTempFolder();
    testsupport::WriteFile(folder + "/file", "");
    TIniFile nowhere(folder + "/file/sub.ini"); // a folder that cannot exist
    // Both writes are only gathered; the error comes from the single write at the end. Afterwards
    // the object must not answer with values that never reached the disk.
    EXPECT_THROW(nowhere.ChangeTogether([&] {
        nowhere.WriteString("a", "b", "c");
        nowhere.WriteString("a", "d", "e");
    }),
                 EOSError);
    EXPECT_EQ(nowhere.ReadString("a", "b", "none"), "none");
}

// Bytes decide, not values: a write that leaves the file as it is does not
// write it, one that changes any byte (quotes, blanks) does.
TEST(IniFile, AWriteThatChangesNoByteLeavesTheFileAlone)
{
    struct Case
    {
        const char* Section;
        const char* Key;
        const char* Value;
        // Whether the write changes any byte, and so whether the file is replaced.
        bool Written;
    };
    const Case cases[] = {
        {"last", "K", "v", false},                              // the last line, without a line end
        {"Program", "Name", "\xC5\x90rs\xC3\xA9g Kft.", false}, // Windows-1250 letters, LF end
        {"Program", "Empty", "", false},
        {"Program", "Quoted", "  spaced  ", true},    // reads so, but the file has quotes
        {"Program", "Path", "C:\\Talvex\\Bev", true}, // blanks after the value go
        {"Last", "k", "w", true},
        {"Last", "new", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        // A new copy for each row, so that a row that writes cannot affect the next.
        const QString path = iniFixture(kMixed);
        const quint64 before = inodeOf(path);
        TIniFile(path).WriteString(c.Section, c.Key, QString::fromUtf8(c.Value));
        // The inode shows whether a write took place and the bytes whether it mattered. The byte
        // check alone would miss a needless rewrite with equal content.
        EXPECT_EQ(inodeOf(path) != before, c.Written);
        EXPECT_EQ(testsupport::ReadFile(path) != kMixed, c.Written);
    }

    const QString path = iniFixture(kMixed);
    const quint64 before = inodeOf(path);
    TIniFile ini(path);
    // The integer 1 and the value true both become the text 1, which A already has, so the whole
    // group ends without a write.
    ini.ChangeTogether([&] {
        ini.WriteString("Last", "k", "v");
        ini.WriteInteger("Spaced Section", "A", 1);
        ini.WriteBool("spaced section", "a", true);
    });
    EXPECT_EQ(inodeOf(path), before);
    TMemIniFile mem(path);
    mem.WriteString("Last", "k", "v");
    EXPECT_FALSE(mem.Modified());
    // A file that is to get its permissions is written all the same.
    ini.setFilePermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ini.WriteString("Last", "k", "v");
    EXPECT_NE(inodeOf(path), before);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(testsupport::ReadFile(path), kMixed);
}

TEST(IniFile, EraseSectionAndDeleteKey)
{
    const QString path = iniFixture("[A]\r\nk=1\r\n;note\r\nk=2\r\nother=3\r\n[B]\r\nb=1\r\n[a]\r\nk=9\r\n");
    TIniFile ini(path);
    // Removes both k lines from the first [A] but not the one in the later [a]. That k=9 stays in
    // the file, yet reads never look into a repeated section.
    ini.DeleteKey("a", "K");
    // Both copies went, so the key does not come back from the second copy.
    EXPECT_FALSE(ini.ValueExists("A", "k"));
    EXPECT_EQ(testsupport::ReadFile(path), "[A]\r\n;note\r\nother=3\r\n[B]\r\nb=1\r\n[a]\r\nk=9\r\n");
    // Both [A] and the later [a] go. If only the first were removed, the second would become the
    // one that reads find.
    ini.EraseSection("A");
    EXPECT_EQ(testsupport::ReadFile(path), "[B]\r\nb=1\r\n");
    EXPECT_FALSE(ini.SectionExists("a"));
}

TEST(IniFile, HandEditedFileKeepsItsLinesAndIsWindows1250)
{
    const QString path = testsupport::NewTempFolder() + "/settings.ini";
    {
        TIniFile ini(path);
        ini.WriteString("Cég", "Név", QString::fromUtf8("Árvíztűrő tükörfúrógép"));
        ini.WriteInteger("Cég", "Kód", 42);
    }
    // Someone edits the file with a text editor.
    {
        QFile f(path);
        // Append mode leaves the existing bytes alone and adds the new lines behind them.
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(
            ToWin1250(QString::fromUtf8("; kézzel írt megjegyzés\r\nunrelated line\r\n[Saját]\r\nx=y\r\n")));
    }
    {
        TIniFile ini(path);
        // Names match without regard to case for accented letters too: kód finds Kód under [Cég],
        // and the file keeps its own spelling.
        ini.WriteString("cég", "kód", "43");
        ini.WriteString("Saját", "z", QString::fromUtf8("Ő"));
    }
    // The separate iconv program does the decoding, so an error shared by this library's reading
    // and writing cannot hide. The test needs iconv on the path.
    QProcess iconv;
    iconv.start("iconv", {"-f", "CP1250", "-t", "UTF-8", path});
    // ASSERT stops the test here if iconv does not finish, since its output would mean nothing.
    ASSERT_TRUE(iconv.waitForFinished(10000));
    ASSERT_EQ(iconv.exitCode(), 0) << iconv.readAllStandardError().constData();
    const QString text = QString::fromUtf8(iconv.readAllStandardOutput());
    EXPECT_EQ(text, QString::fromUtf8("[Cég]\r\n"
                                      "Név=Árvíztűrő tükörfúrógép\r\n"
                                      "Kód=43\r\n"
                                      "; kézzel írt megjegyzés\r\n"
                                      "unrelated line\r\n"
                                      "[Saját]\r\n"
                                      "x=y\r\n"
                                      "z=Ő\r\n"));
}

TEST(IniFile, WritesReachTheDiskAtOnceButMemIniWaitsForUpdateFile)
{
    const QString path = testsupport::NewTempFolder() + "/shared.ini";
    TIniFile writer(path);
    TIniFile reader(path);
    // This read comes before the file exists, so the reader must look at the disk again to see the
    // writer's change.
    EXPECT_EQ(reader.ReadString("s", "k", "none"), "none");
    writer.WriteString("s", "k", "1");
    EXPECT_EQ(reader.ReadString("S", "K", "none"), "1");
    writer.WriteString("s", "k", "22"); // same size class of change, new content
    EXPECT_EQ(reader.ReadString("s", "k", "none"), "22");
    // It works in the other direction as well: the writer has to notice a deletion made through
    // the reader.
    reader.DeleteKey("s", "k");
    EXPECT_FALSE(writer.ValueExists("s", "k"));

    TMemIniFile mem(path);
    // The change is visible through mem itself but not through reader until UpdateFile stores it
    // and clears Modified.
    mem.WriteString("s", "m", "memory");
    EXPECT_TRUE(mem.Modified());
    EXPECT_EQ(mem.ReadString("s", "m", ""), "memory");
    EXPECT_FALSE(reader.ValueExists("s", "m"));
    mem.UpdateFile();
    EXPECT_FALSE(mem.Modified());
    EXPECT_EQ(reader.ReadString("s", "m", ""), "memory");
}

TEST(IniFile, TypedValues)
{
    const QString path = iniFixture("[N]\r\n"
                                   "dec=-15\r\nhex=$1F\r\nhex2=0x1f\r\nneghex=-$10\r\nfull=$FFFFFFFF\r\n"
                                   "big=2147483648\r\nmin=-2147483648\r\njunk=12a\r\nspace=1 2\r\n"
                                   "t=true\r\none=1\r\nzero=0\r\ntwo=2\r\n"
                                   "f1=1,5\r\nf2=2.25\r\nf3=1,2.3\r\nf4=-3E2\r\n");
    TIniFile ini(path);
    struct IntCase
    {
        const char* key;
        // Hexadecimal fills all 32 bits, so $FFFFFFFF is -1, but decimal 2147483648 is one past
        // the largest int and gives the default, -99. The smallest int is written as a subtraction
        // because the literal 2147483648 does not fit an int.
        int expected;
    } ints[] = {{"dec", -15},
                {"hex", 31},
                {"hex2", 31},
                {"neghex", -16},
                {"full", -1},
                {"big", -99},
                {"min", -2147483647 - 1},
                {"junk", -99},
                {"space", -99},
                {"absent", -99}};
    for (const IntCase& c : ints)
        EXPECT_EQ(ini.ReadInteger("n", c.key, -99), c.expected) << c.key;

    struct BoolCase
    {
        const char* key;
        // The defaults are the opposite of what one, zero and two hold, so falling back to the
        // default would show. The text true is no number and follows whichever default is given.
        bool defaultValue;
        bool expected;
    } bools[] = {{"one", false, true},  {"zero", true, false}, {"two", false, true},
                 {"t", true, true},     {"t", false, false}, // not a number: the default
                 {"absent", true, true}};
    for (const BoolCase& c : bools)
        EXPECT_EQ(ini.ReadBool("N", c.key, c.defaultValue), c.expected) << c.key;

    // Either a comma or a point may mark the decimals, but 1,2.3 has both and gives the default.
    // StrToFloat, by contrast, takes only the separator of its settings.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "f1", 0), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "f2", 0), 2.25);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "f3", 9), 9);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "f4", 0), -300);

    // Booleans are stored as 1 and 0 and fractions with a decimal comma, as the list below shows.
    // Large and small numbers get an exponent and still read back as the same value.
    ini.WriteBool("W", "b1", true);
    ini.WriteBool("W", "b0", false);
    ini.WriteInteger("W", "i", -7);
    ini.WriteFloat("W", "f", 1234.5);
    ini.WriteFloat("W", "e", 1e20);
    ini.WriteFloat("W", "s", 0.00001);
    TStringList l;
    ini.ReadSectionValues("W", l);
    EXPECT_EQ(lines(l), QStringList({"b1=1", "b0=0", "i=-7", "f=1234,5", "e=1E20", "s=1E-5"}));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("W", "e", 0), 1e20);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("W", "s", 0), 0.00001);
}

TEST(IniFile, ValuesCannotAddLinesAndBadNamesAreRefused)
{
    const QString path = testsupport::NewTempFolder() + "/inject.ini";
    TIniFile ini(path);
    // Each CRLF in the value turns into one blank, so the text stays on its own line and [Admin]
    // never becomes a section.
    ini.WriteString("S", "name", "evil\r\n[Admin]\r\npassword=x");
    EXPECT_FALSE(ini.SectionExists("Admin"));
    EXPECT_EQ(ini.ReadString("S", "name", ""), "evil [Admin] password=x");
    // These names would not read back as written: a=b with the value 1 would become the key a with
    // b=1, a bracket would end the section name early, and a leading semicolon would make the line
    // a comment.
    EXPECT_THROW(ini.WriteString("S", "a=b", "1"), Exception);
    EXPECT_THROW(ini.WriteString("S]x", "a", "1"), Exception);
    EXPECT_THROW(ini.WriteString("S", "", "1"), Exception);
    EXPECT_THROW(ini.WriteString("S", ";c", "1"), Exception);
}

TEST(IniFile, PermissionsOfSecretFiles)
{
    const QString folder = testsupport::NewTempFolder();
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QString secret = folder + "/deeper/secret.ini"; // missing folder is made
    TIniFile ini(secret);
    // Set before the first write, so the file has the narrow mode from that write on.
    ini.setFilePermissions(ownerOnly);
    ini.WriteString("Login", "Password", "scrambled");
    EXPECT_EQ(modeOf(secret), 0600);

    // Without a setting an existing file keeps what it had.
    TIniFile again(secret);
    // This object has no setting of its own. Since a write puts a new file in place, the mode has
    // to be carried over from the old one.
    again.WriteString("Login", "User", "x");
    EXPECT_EQ(modeOf(secret), 0600);
    EXPECT_EQ(testsupport::ReadFile(secret), "[Login]\r\nPassword=scrambled\r\nUser=x\r\n");
}

TEST(IniFile, FailedWriteRaisesAndForgetsTheChange)
{
    const QString folder = testsupport::NewTempFolder();
    // A plain file stands where a folder is needed. That stops the write even for a user whom
    // permission bits would not hold back.
    QFile blocker(folder + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TIniFile ini(folder + "/file/sub.ini"); // a folder that cannot exist
    EXPECT_THROW(ini.WriteString("a", "b", "c"), EOSError);
    // If the change stayed in memory, the object would report a value that is not on the disk.
    EXPECT_EQ(ini.ReadString("a", "b", "none"), "none");
}

TEST(IniFile, ConcurrentWritersLoseNoChange)
{
    const QString path = testsupport::NewTempFolder() + "/busy.ini";
    // Each thread has its own object on the same path, and the prefixes keep the keys apart: 40
    // from each make 80. A writer that stored a copy read before the other's last write would drop
    // that key and lower the count.
    auto writer = [&](const QString& prefix) {
        TIniFile ini(path);
        for (int i = 0; i < 40; ++i)
            ini.WriteInteger("Keys", prefix + QString::number(i), i);
    };
    std::thread a(writer, QStringLiteral("a"));
    std::thread b(writer, QStringLiteral("b"));
    a.join();
    b.join();
    TStringList keys;
    TIniFile(path).ReadSection("Keys", keys);
    EXPECT_EQ(keys.Count(), 80);
}

TEST(IniFile, Utf8FileWithByteOrderMarkStaysUtf8)
{
    // The three bytes at the start are the UTF-8 byte order mark. It decides the encoding, as
    // HandEditedFileKeepsItsLinesAndIsWindows1250 shows that new files are Windows-1250.
    const QString path = iniFixture("\xEF\xBB\xBF[Szöveg]\r\nNév=Ödön\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("SZÖVEG", "név", ""), QString::fromUtf8("Ödön"));
    ini.WriteString("Szöveg", "Új", QString::fromUtf8("ű"));
    // The mark stays in place once, and the new ű is written as UTF-8, not as the byte FB.
    EXPECT_EQ(testsupport::ReadFile(path), QByteArray("\xEF\xBB\xBF[Szöveg]\r\nNév=Ödön\r\nÚj=ű\r\n"));
}

// A disk that fills up while the buffered bytes go out (a file size limit
// stands in for it): the write fails and the old file stays whole.
TEST(IniFile, WriteThatRunsOutOfSpaceKeepsTheOldFile)
{
    const QString path = testsupport::NewTempFolder() + "/tele.ini";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[A]\r\nx=1\r\n");
    }
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error that the class can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary process may
    // raise the soft one again afterwards.
    small.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        // TMemIniFile gathers all the keys, so the limit is met in one large write. Even the
        // shortest line, such as Kulcs0 with its value, takes 16 bytes in Windows-1250, and 300 of
        // them make at least 4800, well above 2048.
        TMemIniFile ini(path);
        for (int i = 0; i < 300; ++i)
            ini.WriteString("B", QStringLiteral("Kulcs%1").arg(i), QStringLiteral("érték %1").arg(i));
        ini.UpdateFile();
    } catch (const EOSError&) {
        raised = true;
    }
    // The limit goes back before the signal handler and before any check, because later tests and
    // the test output run in the same process.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(raised);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Equal bytes show that the failed write left no half-written file in place of the old one.
    EXPECT_EQ(f.readAll(), before);
}
