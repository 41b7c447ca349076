/*
 * Checks how maintenance records travel to and from their XML form: information headers, update
 * descriptors, embedded data, and the backup information kept in the header block of an archive.
 * The tests either write a record and read it into a fresh one, or feed hand-written XML to a
 * reader to pin down what it tolerates and refuses. The two layers fail differently:
 * XmlRecordDateTime and ReadUpdateDescriptor throw platform::EConvertError, while ReadBackupInfo
 * returns false and leaves its text in library::LastErrorMessage(). Package data lands in
 * ModuleDataStream(), which the module shares between calls, so it holds the result of the latest
 * read.
 */
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/BackupInfo.h"
#include "maintenance/InformationRecords.h"

#include "library/GeneralCommon.h"
#include "library/XMLEasyHandlerUnit.h"
#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace maintenance;
using library::TLightXMLDocument;

namespace
{

// Adds the day value and the time value into one double, the form in which the records keep
// date-times. Omitted time parts mean midnight, so at(2026, 12, 17) is the bare date. Milliseconds
// stay 0 because the texts compared here carry whole seconds only.
double at(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return platform::EncodeDate(y, m, d) + platform::EncodeTime(h, n, s, 0);
}

// ASSERT_TRUE needs a function that returns void, and on failure it leaves this helper only: the
// calling test is marked as failed but continues with the document it has.
void loadText(TLightXMLDocument& d, const QString& xml)
{
    ASSERT_TRUE(d.LoadFromBytes(xml.toUtf8()));
}

// Sample job for the tests that write a backup document. The first company is filled in richly,
// the second with little more than a code and names, so defaults are written too. Program kind 3
// matters: the round trip expects the document pads to be in the XML for it.
TKarbantartasAdatok twoCompanyJob()
{
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.Program.ProgramKod = 3;
    job.Program.ProgramNev = QStringLiteral("Számlázó");
    job.Program.ProgramAzonosito = QStringLiteral("TalvexSzamla");
    job.Program.DatabasePath = QStringLiteral("/srv/talvex/");
    job.Connection.ServerName = QStringLiteral("dbhost");
    job.Connection.DatabasePath = QStringLiteral("/srv/talvex/db/");
    job.ServerVersionInfo.ServerVersion = QStringLiteral("LI-V3.0.11.33703 Firebird 3.0");
    job.ServerVersionInfo.ServiceVersion = 2;
    job.KarbantartasInfo.Karbantartas = kmBackup;
    job.KarbantartasInfo.FileName = QStringLiteral("/backup/ment.ams");
    job.KarbantartasInfo.Silent = true;
    job.KarbantartasInfo.Idopont = at(2026, 12, 17, 14, 5, 9);
    TKarbantartasCegInfo a;
    a.Kod = 7;
    a.Ev = 2025;
    a.ArchivKod = 0;
    a.Cegnev = QStringLiteral("Szőlőskerti Borház Kft.");
    a.Adoszam = QStringLiteral("12345678-2-13");
    a.DBFileNev = QStringLiteral("C0007.FDB");
    a.UtolsoSzerkesztes = at(2026, 11, 30, 9, 0, 0);
    a.BizonylatokSzama = 120;
    a.Bizonylattombok.append({5, 10, 99});
    TKarbantartasCegInfo b;
    // The codes 7 and 9 differ from the positions 1 and 2 on purpose of the checks: the elements
    // are expected as Ceg1 and Ceg2, numbered by place in the list and not by Kod.
    b.Kod = 9;
    b.Cegnev = QStringLiteral("Második Bt.");
    b.DBFileNev = QStringLiteral("C0009.FDB");
    job.Cegek = {a, b};
    return job;
}

} // namespace

// Altipus and UserName are never assigned, so their elements must be absent from the text, and
// reading that text back must still give a complete header.
TEST(InformationRecords, HeaderLeavesOutEmptyOptionalElementsAndReadsBack)
{
    TInformationHeader h;
    h.Tipus = itBackup;
    h.TipusSzoveg = QStringLiteral("Mentés");
    h.Idopont = at(2026, 1, 2, 17, 4, 5);
    h.ProgramKod = 10;
    TLightXMLDocument d;
    d.CreateRoot(QStringLiteral("Root"));
    WriteInformationHeader(d, h);
    const QString xml = QString::fromUtf8(d.SaveToBytes(false));
    EXPECT_FALSE(xml.contains(QStringLiteral("Altipus")));
    EXPECT_FALSE(xml.contains(QStringLiteral("UserName")));
    // 24-hour times.
    EXPECT_TRUE(xml.contains(QStringLiteral("<Idopont>01/02/2026 17:04:05</Idopont>"))) << xml.toStdString();

    TLightXMLDocument r;
    loadText(r, xml);
    TInformationHeader back;
    // Set to a wrong value beforehand, so that the 0 expected below proves the reader resets a
    // field whose element is missing instead of leaving the old value.
    back.Altipus = 5;
    ReadInformationHeader(r, back, true);
    EXPECT_EQ(back.Tipus, itBackup);
    EXPECT_EQ(back.TipusSzoveg, h.TipusSzoveg);
    EXPECT_EQ(back.Altipus, 0);
    EXPECT_EQ(back.AltipusSzoveg, QString());
    EXPECT_DOUBLE_EQ(back.Idopont, h.Idopont);
    EXPECT_EQ(back.ProgramKod, 10);
}

TEST(InformationRecords, DateTimeForms)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    // The month comes first, and an AM or PM suffix in either case switches to the 12-hour clock:
    // 5 PM gives 17, 12 AM gives 0 and 12 PM stays 12. A date alone means midnight, and empty text
    // gives 0 without an exception.
    const Case cases[] = {
        {"12/17/2026 17:04:05", at(2026, 12, 17, 17, 4, 5)},
        {"12/17/2026 5:04:05 PM", at(2026, 12, 17, 17, 4, 5)},
        {"12/17/2026 12:00:01 AM", at(2026, 12, 17, 0, 0, 1)},
        {"12/17/2026 12:30:00 PM", at(2026, 12, 17, 12, 30, 0)},
        {"1/5/2026 9:07:00 am", at(2026, 1, 5, 9, 7, 0)},
        {"12/17/2026", at(2026, 12, 17)},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(XmlRecordDateTime(QString::fromLatin1(c.text)), c.expected) << c.text;
    // Refused texts: month 13 with day 45, an hour of 13 together with PM, no date at all, and
    // hour 0 with AM, since a 12-hour clock runs from 1 to 12.
    for (const char* bad : {"13/45/2026 10:00:00", "12/17/2026 13:00:00 PM", "tomorrow", "12/17/2026 0:00:00 AM"})
        EXPECT_THROW(XmlRecordDateTime(QString::fromLatin1(bad)), platform::EConvertError) << bad;
}

TEST(InformationRecords, DescriptorWithAMissingEntryAndItsLimits)
{
    TLightXMLDocument d;
    // File1 goes to Files[0], as elements count from 1 and the array from 0. File2 is left out
    // although the count says 2, which makes File3 unreachable for a reader that stops at the
    // first gap.
    loadText(d, QStringLiteral("<Root><Frissites><ProgramNev>Bevallás</ProgramNev><ProgramKod>266</ProgramKod>"
                               "<KiadasIdopont>03/04/2026 10:11:12</KiadasIdopont><UpdateFileCount>2</UpdateFileCount>"
                               "</Frissites><Files><File1 FileNev=\"a.bin\" FileSize=\"12\" "
                               "FileDatum=\"03/04/2026 1:02:03 PM\"/><File3 FileNev=\"c.bin\"/></Files></Root>"));
    TUpdateDescriptor u;
    ReadUpdateDescriptor(d, u);
    EXPECT_EQ(u.ProgramNev, QStringLiteral("Bevallás"));
    EXPECT_EQ(u.ProgramKod, 10); // the low byte of 266
    EXPECT_EQ(u.UpdateFileCount, 2);
    EXPECT_EQ(u.Files[0].FileNev, QStringLiteral("a.bin"));
    EXPECT_EQ(u.Files[0].FileSize, 12);
    EXPECT_DOUBLE_EQ(u.Files[0].FileDatum, at(2026, 3, 4, 13, 2, 3));
    EXPECT_EQ(u.Files[1].FileNev, QString());
    EXPECT_EQ(u.Files[2].FileNev, QString()); // after a gap nothing more is read

    TLightXMLDocument big;
    // 65536 is one more than 16 bits can hold. Unlike ProgramKod, which is cut to 266 - 256 = 10,
    // this count must be refused and not wrapped round to 0.
    loadText(big, QStringLiteral("<Root><Frissites><UpdateFileCount>65536</UpdateFileCount></Frissites></Root>"));
    EXPECT_THROW(ReadUpdateDescriptor(big, u), platform::EConvertError);
    QString files;
    // Numbers run from 1 to 257 without a gap, because a gap would end the reading before the
    // excess entry. One arg() call replaces both markers, so i = 3 gives File3 with the name f3.
    for (int i = 1; i <= 257; ++i)
        files += QStringLiteral("<File%1 FileNev=\"f%1\"/>").arg(i);
    TLightXMLDocument many;
    loadText(many, QStringLiteral("<Root><Frissites><UpdateFileCount>257</UpdateFileCount></Frissites><Files>") +
                       files + QStringLiteral("</Files></Root>"));
    // A count of 257 fits easily in 16 bits, so this case is about the number of entries and not
    // about the range of the number itself.
    EXPECT_THROW(ReadUpdateDescriptor(many, u), platform::EConvertError);
}

TEST(InformationRecords, EmbeddedDataHexOrText)
{
    struct Case
    {
        QString fileData;
        QByteArray expected;
    };
    // Text made up wholly of hexadecimal pairs is decoded, so 41 42 becomes the bytes of "AB".
    // Anything else is kept as text in Windows-1250: "Változások: 41" ends in two hexadecimal
    // digits, but the whole of it does not qualify.
    const Case cases[] = {
        {QStringLiteral("4142"), QByteArray("AB")},
        {QStringLiteral("4a6b"), QByteArray("Jk")}, // lower-case hexadecimal too
        {QStringLiteral("414"), QByteArray("414")}, // odd length: text
        {QStringLiteral("Változások: 41"), platform::ToWin1250(QStringLiteral("Változások: 41"))},
        {QString(), QByteArray()},
    };
    for (const Case& c : cases) {
        TLightXMLDocument d;
        loadText(d, QStringLiteral("<Root><Information><FileData>%1</FileData></Information></Root>").arg(c.fileData));
        QBuffer stream;
        // Longer than each expected result, so leftovers would show if the reader wrote over the
        // buffer without clearing it first. The case with empty FileData must leave nothing here.
        // The test itself does not open the buffer.
        stream.setData("old contents");
        ReadInformationData(d, &stream);
        EXPECT_EQ(stream.data(), c.expected) << c.fileData.toStdString();
        // The position must be back at the start, so that a caller can read the data straight
        // away.
        EXPECT_EQ(stream.pos(), 0);
    }
}

// Looks at the written document twice: first as raw bytes and XML nodes, to pin down the layout
// other programs read, then through ReadBackupInfo, to compare the values with the job.
TEST(BackupInfo, RoundTripOfTwoCompanies)
{
    const TKarbantartasAdatok job = twoCompanyJob();
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    WriteBackupInfo(stream, job);
    ASSERT_TRUE(stream.data().startsWith("<?talvexxml"));
    // Windows-1250 text: "ő" is one byte 0xF5.
    EXPECT_TRUE(stream.data().contains(platform::ToWin1250(QStringLiteral("Szőlőskerti Borház Kft."))));

    TLightXMLDocument d;
    // The stream is read from its beginning here; the later ReadBackupInfo call gets it without
    // another seek and has to cope with wherever this load left the position.
    stream.seek(0);
    ASSERT_TRUE(d.LoadFromMemoryStream(stream));
    d.GoRoot();
    ASSERT_TRUE(d.EnterChild(QStringLiteral("Cegek")));
    QStringList children;
    // Walks the nodes directly instead of asking for them by name, so that both the order and the
    // absence of further elements are checked: the count first, then one element for each company.
    for (pugi::xml_node n = d.CurrentNode().first_child(); n; n = n.next_sibling())
        children << QString::fromUtf8(n.name());
    EXPECT_EQ(children, QStringList({"CegekSzama", "Ceg1", "Ceg2"}));
    // Program kind 3: the document pads travel with the company.
    EXPECT_TRUE(d.CurrentNode().child("Ceg1").child("Bizonylattomb"));

    TKarbantartasAdatok back;
    InitKarbantartasAdatok(back);
    // A leftover entry, put in so that the check at the end shows the reader clearing the list
    // when the document has no common tables.
    back.KozosAdatok.append({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), true});
    ASSERT_TRUE(ReadBackupInfo(stream, back, false)) << library::LastErrorMessage().toStdString();
    // twoCompanyJob() assigns neither this type nor its text; it only sets Karbantartas to
    // kmBackup. The same goes for MentesTipus below, which is expected to be "Data".
    EXPECT_EQ(back.KarbantartasInfo.Info.Tipus, itBackup);
    EXPECT_EQ(back.KarbantartasInfo.Info.TipusSzoveg, QStringLiteral("Mentés"));
    EXPECT_EQ(back.Program.ProgramKod, 3);
    EXPECT_EQ(back.Program.ProgramNev, job.Program.ProgramNev);
    // Read from inside DBMS, where they are written.
    EXPECT_EQ(back.Connection.ServerName, QStringLiteral("dbhost"));
    EXPECT_EQ(back.Connection.DatabasePath, QStringLiteral("/srv/talvex/db/"));
    EXPECT_EQ(back.ServerVersionInfo.ServerVersion, job.ServerVersionInfo.ServerVersion);
    EXPECT_EQ(back.ServerVersionInfo.ServiceVersion, 2);
    EXPECT_EQ(back.KarbantartasInfo.FileName, job.KarbantartasInfo.FileName);
    EXPECT_TRUE(back.KarbantartasInfo.Silent);
    EXPECT_DOUBLE_EQ(back.KarbantartasInfo.Idopont, job.KarbantartasInfo.Idopont);
    EXPECT_EQ(back.KarbantartasInfo.MentesTipus, QStringLiteral("Data"));
    // Reading fills a second record with the information of the saved job, next to
    // KarbantartasInfo, so the file name has to turn up in both.
    EXPECT_EQ(back.MentettKarbantartasInfo.FileName, job.KarbantartasInfo.FileName);
    ASSERT_EQ(back.Cegek.size(), 2);
    EXPECT_EQ(back.Cegek[0].Kod, 7);
    EXPECT_EQ(back.Cegek[0].Ev, 2025);
    EXPECT_EQ(back.Cegek[0].Cegnev, QStringLiteral("Szőlőskerti Borház Kft."));
    EXPECT_EQ(back.Cegek[0].BizonylatokSzama, 120);
    EXPECT_DOUBLE_EQ(back.Cegek[0].UtolsoSzerkesztes, job.Cegek[0].UtolsoSzerkesztes);
    // All eight bits are set although the job assigns only some of this company's figures. In
    // ReaderRules, a company element with BerLetszam but few other attributes gives just 1 << 6.
    EXPECT_EQ(back.Cegek[0].MeglevoAdatok, 0xFF);
    // The pads are written, as the node check above shows, but this reader does not bring them
    // back into the company record.
    EXPECT_TRUE(back.Cegek[0].Bizonylattombok.isEmpty());
    EXPECT_EQ(back.Cegek[1].Cegnev, QStringLiteral("Második Bt."));
    // No common tables in the document: the list is emptied.
    EXPECT_TRUE(back.KozosAdatok.isEmpty());
}

TEST(BackupInfo, ReaderRules)
{
    // Written by an older program: names with line breaks, blocks at the
    // root, a missing company, common tables, attributes missing.
    const QString xml = QStringLiteral(
        "<?talvexxml version=\"1.0\"?>\r\n<Root><TalvexInfo><Tipus>1</Tipus><Idopont>12/01/2025 3:15:00 PM</Idopont>"
        "<UserName>kovacs\tanna\r\nx</UserName><ComputerName>gep\n1</ComputerName></TalvexInfo>"
        "<Program><Program>4</Program></Program>"
        "<Connection><ServerName>root-server</ServerName></Connection>"
        "<KarbantartasInfo><UserName>b\tc</UserName><Automatikus>1</Automatikus></KarbantartasInfo>"
        "<Cegek><CegekSzama>3</CegekSzama><Ceg1 Kod=\"1\" Cegnev=\"A\"/><Ceg3 Kod=\"3\" FileKod=\"8\" "
        "BerLetszam=\"4\"/></Cegek>"
        "<KozosAdatok><KozosAdat Megnevezes=\"Listák\" TableName=\"listak\" FileName=\"l.gbk\"/>"
        "<KOZOSADAT TableName=\"SzuresParameterek\"/><kozosadat TableName=\"PARTNER\"/><Egyeb TableName=\"VFSMENTETT\"/>"
        "</KozosAdatok></Root>");
    QBuffer stream;
    // The data has to be set before open(), because QBuffer ignores setData() on an open buffer.
    stream.setData(platform::ToWin1250(xml));
    stream.open(QIODevice::ReadOnly);
    TKarbantartasAdatok job;
    // Preset so that the later check shows the value from the document replacing it, here from a
    // Connection block at the root and not inside DBMS.
    job.Connection.ServerName = QStringLiteral("kept?");
    ASSERT_TRUE(ReadBackupInfo(stream, job, true)) << library::LastErrorMessage().toStdString();
    // Each control character becomes one space and runs are not merged: the tab gives one space,
    // the carriage return and line feed give two.
    EXPECT_EQ(job.KarbantartasInfo.Info.UserName, QStringLiteral("kovacs anna  x"));
    EXPECT_EQ(job.KarbantartasInfo.Info.ComputerName, QStringLiteral("gep 1"));
    // Only the first UserName element is cleaned.
    EXPECT_EQ(job.KarbantartasInfo.UserName, QStringLiteral("b\tc"));
    EXPECT_DOUBLE_EQ(job.KarbantartasInfo.Info.Idopont, at(2025, 12, 1, 15, 15, 0));
    EXPECT_TRUE(job.KarbantartasInfo.Automatikus);
    EXPECT_EQ(job.Connection.ServerName, QStringLiteral("root-server"));
    // CegekSzama says 3 but Ceg2 is missing. The reader skips the gap and goes on to Ceg3, unlike
    // the file list of an update descriptor, which ends at its first gap.
    ASSERT_EQ(job.Cegek.size(), 2);
    EXPECT_EQ(job.Cegek[1].Kod, 3);
    EXPECT_EQ(job.Cegek[1].FileKod, 8);
    // Only BerLetszam leaves a mark here, as bit 6; the Kod and FileKod attributes of the same
    // element set no bit.
    EXPECT_EQ(job.Cegek[1].MeglevoAdatok, 1 << 6);
    // Element names are matched without regard to case, so KozosAdat, KOZOSADAT and kozosadat all
    // count, while Egyeb is passed over whatever its TableName says.
    ASSERT_EQ(job.KozosAdatok.size(), 3);
    EXPECT_TRUE(job.KozosAdatok[0].Visszatoltendo);
    EXPECT_EQ(job.KozosAdatok[0].Megnevezes, QStringLiteral("Listák"));
    EXPECT_TRUE(job.KozosAdatok[1].Visszatoltendo); // program kind 4
    EXPECT_FALSE(job.KozosAdatok[2].Visszatoltendo);

    // Only the parts asked for are read.
    TKarbantartasAdatok part;
    InitKarbantartasAdatok(part);
    // The stream was read once already and is not rewound, so repeated reads of one stream have to
    // work. Companies and connection are in the document but must stay as InitKarbantartasAdatok
    // left them.
    ASSERT_TRUE(ReadBackupInfo(stream, part, false, static_cast<TBackupInfoParts>(TBackupInfoPart::Program)));
    EXPECT_EQ(part.Program.ProgramKod, 4);
    EXPECT_TRUE(part.Cegek.isEmpty());
    EXPECT_EQ(part.Connection.ServerName, QString());

    QBuffer broken;
    // Tipus is not a number. The conversion failure must come out as false with a message, not as
    // an exception reaching the caller.
    broken.setData("<?talvexxml version=\"1.0\"?><Root><TalvexInfo><Tipus>x</Tipus></TalvexInfo></Root>");
    EXPECT_FALSE(ReadBackupInfo(broken, part, false));
    EXPECT_FALSE(library::LastErrorMessage().isEmpty());
    QBuffer empty;
    EXPECT_FALSE(ReadBackupInfo(empty, part, false));
}

TEST(BackupInfo, ArchiveFileAndUpdatePackage)
{
    const QString dir = testsupport::NewTempFolder();
    const QString backup = dir + "/ment.ams";
    {
        // The information goes into HeaderStream() before Open(), and the values follow after it.
        // The inner block ends the life of the writer before the same path is read.
        TAdvancedMediaStream ams;
        ams.SetFileName(backup);
        WriteBackupInfo(*ams.HeaderStream(), twoCompanyJob());
        ams.Open();
        ams.AddValue(QStringLiteral("x"), QStringLiteral("x.txt"), QString(), 0);
        ams.Close();
    }
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    ASSERT_TRUE(ReadBackupInfoFromFile(backup, job, false)) << library::LastErrorMessage().toStdString();
    EXPECT_EQ(job.Cegek.size(), 2);
    // The job sets no number of volumes, so the 1 expected here does not come from
    // twoCompanyJob().
    EXPECT_EQ(job.KarbantartasInfo.KotetekSzama, 1);
    EXPECT_FALSE(ReadBackupInfoFromFile(dir + "/none.ams", job, false));
    // A backup is no update package.
    EXPECT_FALSE(ReadUpdatePackageInfo(backup, nullptr, job));
    // Although the read was refused, the record already points to the module's own stream, as no
    // other stream was passed in.
    EXPECT_EQ(job.FrissitesInfo.Stream, &ModuleDataStream());

    const QString package = dir + "/frissites.ams";
    TInformationHeader h;
    InitInformationHeader(h, false);
    h.Tipus = itUpdatePackage;
    h.TipusSzoveg = QStringLiteral("Frissítés");
    h.ProgramKod = 10;
    TUpdateDescriptor u;
    u.ProgramNev = QStringLiteral("Bevallás");
    u.KiadasiVerzio = QStringLiteral("2026.12");
    u.UpdateFileCount = 2;
    u.Files[0].FileNev = QStringLiteral("Duvedoredi");
    u.Files[0].FileSize = 1234;
    u.Files[1].FileNev = QStringLiteral("sablon.xml");
    {
        TAdvancedMediaStream ams;
        ams.SetFileName(package);
        // The length is given explicitly because the data starts with a zero byte, at which a
        // plain C string would end. It also checks that binary data passes through the XML
        // unharmed.
        WriteUpdatePackageInfo(*ams.HeaderStream(), h, u, QByteArray("\x00\x01Változás", 11));
        ams.Open();
        ams.AddValue(QStringLiteral("x"), QStringLiteral("x.txt"), QString(), 0);
        ams.Close();
    }
    TKarbantartasAdatok upd;
    InitKarbantartasAdatok(upd);
    ASSERT_TRUE(ReadUpdatePackageInfo(package, nullptr, upd)) << library::LastErrorMessage().toStdString();
    EXPECT_EQ(upd.FrissitesInfo.Header.TipusSzoveg, QStringLiteral("Frissítés"));
    EXPECT_EQ(upd.FrissitesInfo.Descriptor.KiadasiVerzio, QStringLiteral("2026.12"));
    EXPECT_EQ(upd.FrissitesInfo.Descriptor.Files[1].FileNev, QStringLiteral("sablon.xml"));
    EXPECT_EQ(upd.FrissitesInfo.Descriptor.Files[0].FileSize, 1234);
    EXPECT_EQ(ModuleDataStream().data(), QByteArray("\x00\x01Változás", 11));
    EXPECT_GT(upd.KarbantartasInfo.ArchivumMeret, 0);

    // From the first bytes alone, without the file.
    QBuffer first;
    first.setData(testsupport::ReadFile(package));
    first.open(QIODevice::ReadOnly);
    TKarbantartasAdatok fromStream;
    InitKarbantartasAdatok(fromStream);
    // No archive exists under this path, so success can only come from the bytes in the buffer.
    EXPECT_TRUE(ReadUpdatePackageInfo(dir + "/gone.ams", &first, fromStream))
        << library::LastErrorMessage().toStdString();
    EXPECT_EQ(fromStream.FrissitesInfo.Descriptor.UpdateFileCount, 2);
}
