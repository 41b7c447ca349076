/*
 * Converts between the job record and the XML description kept in an archive's header block, for
 * backups and for update packages. Writing fills the document's value lists and flushes them block
 * by block; reading moves the document's cursor to a block, loads the lists and copies them into
 * the job. Both directions share that one cursor and those lists, so the order of steps matters
 * and helpers put the cursor back or clear the lists. The file readers open an archive's first
 * volume and pass on its header stream. Exceptions in the readers end in the last-error record and
 * a false result.
 */
#include "maintenance/BackupInfo.h"

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "library/XMLEasyHandlerUnit.h"
#include "library/XMLEasyHandlerUnitMappings.h"
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/ServicesUnit.h"
#include "platform/Exceptions.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace maintenance
{

using library::TLightXMLDocument;

namespace
{

// Reads from the element values loaded last, so the block wanted has to be loaded first by
// readBlock or ReadElementValues.
QString text(TLightXMLDocument& d, const char* name)
{
    return d.ElementValues().GetByName(QLatin1String(name))->GetAsString();
}

// The counterpart of text for record values; ReadRecordValues must have run on the node in
// question, or the values still belong to the node before it.
QString attr(TLightXMLDocument& d, const char* name)
{
    return d.RecordValues().GetByName(QLatin1String(name))->GetAsString();
}

// Empty text counts as 0, so a missing number does no harm, while text that is no 32-bit integer
// throws: " 12 " gives 12, "12x" and "3000000000" end the reading. The name serves the error
// message only.
qint32 number(const QString& t, const char* name)
{
    const QString s = t.trimmed();
    if (s.isEmpty()) return 0;
    bool ok = false;
    const qint32 v = s.toInt(&ok);
    if (!ok)
        throw platform::EConvertError(
            QStringLiteral("'%1' is not a valid integer value (%2)").arg(s, QLatin1String(name)));
    return v;
}

// Accepts 1, -1 and TRUE in any letter case, with blanks around them; everything else, empty text
// included, is false.
bool flag(const QString& t)
{
    const QString s = t.trimmed().toUpper();
    return s == u"1" || s == u"-1" || s == u"TRUE";
}

// Enters Name under the current node; false (cursor unchanged) when absent.
bool enter(TLightXMLDocument& d, const QString& name)
{
    // EnterChild may move the cursor and set the end mark even when it finds nothing. Both are put
    // back, so that a caller can try another name from the same place, as readCompanies does with
    // a missing number.
    const pugi::xml_node here = d.CurrentNode();
    if (d.EnterChild(name)) return true;
    d.SetCurrentNode(here);
    d.SetEof(false);
    return false;
}

// Reads the text elements of the block Name under the current node into the
// element values (empty when the block is missing).
bool readBlock(TLightXMLDocument& d, const QString& name)
{
    // Cleared before the search, because values of the block read before would otherwise pass for
    // values of a missing one. The cursor ends where it began in both cases.
    d.ElementValues().Clear();
    if (!enter(d, name)) return false;
    library::ReadElementValues(d, false);
    d.GoParent();
    return true;
}

// Clearing after the write lets the next block start with an empty list; without it the values of
// one block would turn up in the following ones.
void writeBlock(TLightXMLDocument& d, const QString& name)
{
    library::WriteElementValues(d, name, true, false, false);
    d.ElementValues().Clear();
}

// Non-empty, non-comment lines of the server's configuration.
QString firebirdConfiguration()
{
    // A missing folder or an unreadable file gives an empty text, not an error, and
    // WriteBackupInfo then leaves the element out. Trimming also removes the carriage return of
    // Windows line ends. Of "# note", an empty line and " Port = 1 " only "Port = 1" remains.
    const QString folder = FindFirebirdConfDir(QString());
    if (folder.isEmpty()) return QString();
    QFile f(folder + QLatin1String(FirebirdConfFileName));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    QStringList lines;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u'#')) continue;
        lines << line.trimmed();
    }
    return lines.join(u'\n').trimmed().isEmpty() ? QString() : lines.join(u'\n');
}

// Replaces control characters in the content of the first element of that name by blanks, because
// an XML parser may refuse them. UpperName must be in capitals, as it is searched in a capitalised
// copy. One byte replaces one byte, so positions found in the copy also fit the original.
void cleanFirst(QByteArray& bytes, const QByteArray& upperName)
{
    const QByteArray upper = bytes.toUpper();
    qsizetype from = 0;
    while (true) {
        const qsizetype open = upper.indexOf("<" + upperName, from);
        if (open < 0) return;
        const qsizetype after = open + 1 + upperName.size();
        // The character after the name must end it. For USERNAME a tag such as <UserNames> is
        // passed over and the search goes on behind it, while <UserName> and <UserName type="a">
        // match.
        if (after < upper.size() && upper[after] != '>' && upper[after] != ' ' && upper[after] != '\t' &&
            upper[after] != '\r' && upper[after] != '\n' && upper[after] != '/') {
            from = after;
            continue;
        }
        const qsizetype start = upper.indexOf('>', after);
        if (start < 0) return;
        const qsizetype close = upper.indexOf("</" + upperName, start);
        if (close < 0) return;
        // The cast matters: where char is signed, the bytes of accented UTF-8 letters are negative
        // and would be blanked too. Tabs and line breaks are below 32 and become blanks as well,
        // so "AB", a tab and "C" turn into "AB C".
        for (qsizetype i = start + 1; i < close; ++i)
            if (static_cast<unsigned char>(bytes[i]) < 32) bytes[i] = ' ';
        return;
    }
}

void readCompanies(TLightXMLDocument& d, TKarbantartasAdatok& Job)
{
    // The old list goes first, so an archive without the Cegek block leaves an empty list and not
    // the companies of an earlier read.
    Job.Cegek.clear();
    d.GoRoot();
    if (!enter(d, QStringLiteral("Cegek"))) return;
    // CegekSzama is a text element of the block.
    library::ReadElementValues(d, false);
    const qint32 count = number(text(d, "CegekSzama"), "CegekSzama");
    // The position in this table is the bit number in MeglevoAdatok, so changing the order would
    // change the meaning of the stored bits. Eight names fill the eight bits.
    static const char* const optional[] = {"UtolsoSzerkesztes",     "UtolsoMentes",   "BizonylatokSzama",
                                           "BizonylatTetelekSzama", "PartnerekSzama", "BizonylattombokSzama",
                                           "BerLetszam",            "BerSzamfejtesekSzama"};
    for (qint32 i = 1; i <= count; ++i) {
        // Companies are found by number, Ceg1 up to the stored count. A number that is missing is
        // skipped and the cursor stays in Cegek, so the list can end up shorter than the count.
        if (!enter(d, QStringLiteral("Ceg") + QString::number(i))) continue;
        library::ReadRecordValues(d);
        TKarbantartasCegInfo c;
        c.Kod = number(attr(d, "Kod"), "Kod");
        c.Ev = number(attr(d, "Ev"), "Ev");
        c.ArchivKod = number(attr(d, "ArchivKod"), "ArchivKod");
        c.FileKod = number(attr(d, "FileKod"), "FileKod");
        // Longer text is cut to the given number of characters without an error.
        c.Cegnev = attr(d, "Cegnev").left(100);
        c.Adoszam = attr(d, "Adoszam").left(20);
        c.EUAdoszam = attr(d, "EUAdoszam").left(20);
        c.DBFileNev = attr(d, "DBFileNev").left(255);
        c.AliasName = attr(d, "AliasName").left(50);
        c.Cim = attr(d, "Cim").left(100);
        c.UtolsoSzerkesztes = XmlRecordDateTime(attr(d, "UtolsoSzerkesztes"));
        c.UtolsoMentes = attr(d, "UtolsoMentes");
        c.BizonylatokSzama = number(attr(d, "BizonylatokSzama"), "BizonylatokSzama");
        c.BizonylatTetelekSzama = number(attr(d, "BizonylatTetelekSzama"), "BizonylatTetelekSzama");
        c.PartnerekSzama = number(attr(d, "PartnerekSzama"), "PartnerekSzama");
        c.BizonylattombokSzama = number(attr(d, "BizonylattombokSzama"), "BizonylattombokSzama");
        c.BerLetszam = number(attr(d, "BerLetszam"), "BerLetszam");
        c.BerSzamfejtesekSzama = number(attr(d, "BerSzamfejtesekSzama"), "BerSzamfejtesekSzama");
        // Notes which optional values the archive really holds, since a missing number is read as
        // 0 and could not be told from a stored 0. If only UtolsoMentes and PartnerekSzama are
        // present, bits 1 and 4 are set, which makes 18.
        for (int bit = 0; bit < 8; ++bit)
            if (d.RecordValues().Exists(QLatin1String(optional[bit]))) c.MeglevoAdatok |= std::uint8_t(1u << bit);
        Job.Cegek.append(c);
        d.GoParent();
    }
}

void readCommonTables(TLightXMLDocument& d, TKarbantartasAdatok& Job)
{
    Job.KozosAdatok.clear();
    d.GoRoot();
    if (!enter(d, QStringLiteral("KozosAdatok"))) return;
    // Taken from the job, so the Program block has to be read before this one; ReadBackupInfo
    // keeps that order.
    const std::uint8_t kind = Job.Program.ProgramKod;
    // The entries share one name, so they cannot be entered by name like the companies. The loop
    // holds its own node and steps through the siblings, which leaves it unaffected when the
    // document's cursor is moved to the entry being read.
    for (pugi::xml_node child = d.CurrentNode().first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (QString::fromUtf8(child.name()).toUpper() != u"KOZOSADAT") continue;
        d.SetCurrentNode(child);
        library::ReadRecordValues(d);
        TKozosDBAdatok t;
        t.Megnevezes = attr(d, "Megnevezes");
        t.TableName = attr(d, "TableName");
        t.FileName = attr(d, "FileName");
        const QString table = t.TableName.toUpper();
        // Not stored in the archive but worked out from the table name on reading.
        // SZURESPARAMETEREK counts for kinds 3 to 5 only: kind 4 gives true, kind 9 false. An
        // entry without a table name, such as the local INI, gives false.
        t.Visszatoltendo = table == u"VFSMENTETT" || table == u"LISTAK" ||
                           (table == u"SZURESPARAMETEREK" && kind >= 3 && kind <= 5);
        Job.KozosAdatok.append(t);
    }
    d.GoRoot();
}

// Looks for Name inside DBMS, where the writer puts it, then under the
// document element, where older readers looked.
bool enterServerBlock(TLightXMLDocument& d, const QString& name)
{
    d.GoRoot();
    if (enter(d, QStringLiteral("DBMS"))) {
        if (enter(d, name)) return true;
        // The first enter has moved the cursor into DBMS, so it must return to the root before the
        // second place is tried.
        d.GoRoot();
    }
    return enter(d, name);
}

} // namespace

// One buffer for the whole process, created at the first call. ReadUpdatePackageInfo points the
// job's update record at it, so two jobs read that way refer to the same data, and neither may
// delete it.
QBuffer& ModuleDataStream()
{
    static QBuffer stream;
    return stream;
}

QByteArray CleanUserAndComputerNames(const QByteArray& Text)
{
    // Works on a copy and handles one element of each name; ReadBackupInfo compares the result
    // with the original to see whether anything was changed.
    QByteArray bytes = Text;
    cleanFirst(bytes, "USERNAME");
    cleanFirst(bytes, "COMPUTERNAME");
    return bytes;
}

void WriteBackupInfo(QBuffer& Stream)
{
    // Describes the program-wide job record; BackupCompanies uses the other form, to pass a job
    // reduced to the companies really saved.
    WriteBackupInfo(Stream, KarbantartasAdatok());
}

void WriteBackupInfo(QBuffer& Stream, const TKarbantartasAdatok& Job)
{
    // Builds the document from the root down: information header, the maintenance program, the
    // program, the server with its nested blocks, the job's settings, the companies and the common
    // data. AddChild leaves the cursor inside the new node, so it is paired with a GoParent once
    // the node is complete.
    TLightXMLDocument d;
    d.Clear();
    d.CreateRoot(QStringLiteral("Root"));
    auto& v = d.ElementValues();

    TInformationHeader header;
    InitInformationHeader(header, true);
    header.Tipus = itBackup;
    header.TipusSzoveg = QStringLiteral("Mentés");
    // The information header carries no program kind; the real one goes into the Program block
    // below, and that is where ReadBackupInfo takes it from.
    header.ProgramKod = 0;
    WriteInformationHeader(d, header);

    v.Clear();
    v.SetAsString(QStringLiteral("ProgramPath"), Job.Karbantarto.ProgramPath);
    v.SetAsString(QStringLiteral("FileVersionString"), Job.Karbantarto.FileVersionString);
    v.SetAsString(QStringLiteral("Verzioszam"), Job.Karbantarto.Verzioszam);
    writeBlock(d, QStringLiteral("Karbantarto"));

    v.SetAsInteger(QStringLiteral("Program"), Job.Program.ProgramKod);
    v.SetAsString(QStringLiteral("ProgramNev"), Job.Program.ProgramNev);
    v.SetAsString(QStringLiteral("ProgramAzonosito"), Job.Program.ProgramAzonosito);
    v.SetAsString(QStringLiteral("ProgramPath"), Job.Program.ProgramPath);
    v.SetAsString(QStringLiteral("DatabasePath"), Job.Program.DatabasePath);
    v.SetAsString(QStringLiteral("FileVersionString"), Job.Program.FileVersionString);
    v.SetAsString(QStringLiteral("Verzioszam"), Job.Program.Verzioszam);
    writeBlock(d, QStringLiteral("Program"));

    // The blocks up to the matching GoParent become children of DBMS, the place where
    // enterServerBlock looks first.
    d.AddChild(QStringLiteral("DBMS"));
    v.Clear();
    v.SetAsString(QStringLiteral("ServerName"), Job.Connection.ServerName);
    v.SetAsString(QStringLiteral("DBPath"), Job.Connection.DatabasePath);
    writeBlock(d, QStringLiteral("Connection"));

    v.SetAsString(QStringLiteral("DBMS_Name"), QStringLiteral("Firebird"));
    v.SetAsString(QStringLiteral("ServerImplementation"), Job.ServerVersionInfo.ServerImplementation);
    v.SetAsString(QStringLiteral("ServerVersion"), Job.ServerVersionInfo.ServerVersion);
    v.SetAsInteger(QStringLiteral("ServiceVersion"), Job.ServerVersionInfo.ServiceVersion);
    writeBlock(d, QStringLiteral("ServerVersionInfo"));

    const QString configuration = firebirdConfiguration();
    // Written as CDATA because a configuration line may contain characters such as < or &, which
    // plain XML text would need escaped.
    if (!configuration.isEmpty()) d.AddCDataElement(QStringLiteral("Configuration"), configuration);

    // Describes the Firebird and InterBase installation found when the backup is made.
    // ReadBackupInfo does not load this block, nor ClientInfo or Configuration, so they serve as
    // information for a reader of the archive.
    v.SetAsBoolean(QStringLiteral("FBServerInstalled"), IsFirebirdServerInstalled());
    v.SetAsBoolean(QStringLiteral("FB1ServerInstalled"), IsFirebird1ServerInstalled());
    v.SetAsBoolean(QStringLiteral("FBClientInstalled"), CheckFirebirdClient(Job.Karbantarto.ProgramPath));
    v.SetAsBoolean(QStringLiteral("IBServerInstalled"), IsInterBaseServerInstalled());
    v.SetAsBoolean(QStringLiteral("FBServerRunning"), IsFirebirdServerRunning(FirebirdServerServiceName));
    v.SetAsBoolean(QStringLiteral("FBGuardianRunning"), IsFirebirdGuardianRunning(FirebirdGuardianServiceName));
    v.SetAsBoolean(QStringLiteral("AutoStartFBServer"), IsFirebirdServiceAutoStart());
    v.SetAsString(QStringLiteral("FBServerPath"), FindFirebirdServerDir(QString()));
    v.SetAsString(QStringLiteral("IBServerPath"), FindInterBaseServerDir(QString()));
    v.SetAsString(QStringLiteral("FBServerVersion"), GetFirebirdServerVersion());
    v.SetAsString(QStringLiteral("FB1ServerVersion"), GetFirebird1ServerVersion());
    v.SetAsString(QStringLiteral("IBServerVersion"), GetInterBaseServerVersion());
    v.SetAsInteger(QStringLiteral("FBPortNumber"), GetFirebirdPort());
    v.SetAsInteger(QStringLiteral("IBPortNumber"), GetGdsDbPort());
    writeBlock(d, QStringLiteral("ServerInfo"));

    const QString gbak = Job.KarbantartasInfo.GBakPath;
    const QFileInfo gbakInfo(gbak);
    // Splits the path: "C:/fb/bin/gbak.exe" gives "C:/fb/bin/" and "gbak.exe". The tests for an
    // empty path are needed because the added slash would otherwise make an unset path look like a
    // folder.
    v.SetAsString(QStringLiteral("GBakPath"), gbak.isEmpty() ? QString() : gbakInfo.path() + u'/');
    v.SetAsString(QStringLiteral("GBakFileName"), gbak.isEmpty() ? QString() : gbakInfo.fileName());
    v.SetAsString(QStringLiteral("GBakFileVersion"),
                  gbak.isEmpty() ? QString() : GetExecutableVersionValue(gbak, QStringLiteral("FILEVERSION")));
    v.SetAsString(QStringLiteral("GBakProductVersion"),
                  gbak.isEmpty() ? QString() : GetExecutableVersionValue(gbak, QStringLiteral("PRODUCTVERSION")));
    writeBlock(d, QStringLiteral("ClientInfo"));
    d.GoParent();

    const TKarbantartasInfo& k = Job.KarbantartasInfo;
    v.SetAsInteger(QStringLiteral("Karbantartas"), k.Karbantartas);
    v.SetAsString(QStringLiteral("FileName"), k.FileName);
    v.SetAsString(QStringLiteral("GBakPath"), k.GBakPath);
    v.SetAsBoolean(QStringLiteral("Automatikus"), k.Automatikus);
    v.SetAsBoolean(QStringLiteral("Silent"), k.Silent);
    v.SetAsBoolean(QStringLiteral("DontExecuteDeleteProcedure"), k.DontExecuteDeleteProcedure);
    v.SetAsBoolean(QStringLiteral("DontSweepDatabase"), k.DontSweepDatabase);
    v.SetAsDateTime(QStringLiteral("Idopont"), k.Idopont);
    // User and computer name come from the information header made above and not from the job's
    // own fields, so both places in the document agree.
    v.SetAsString(QStringLiteral("UserName"), header.UserName);
    v.SetAsString(QStringLiteral("ComputerName"), header.ComputerName);
    v.SetAsString(QStringLiteral("MentesTipus"), QStringLiteral("Data"));
    writeBlock(d, QStringLiteral("KarbantartasInfo"));

    d.AddChild(QStringLiteral("Cegek"));
    // The count has to match the numbered elements that follow, since readCompanies uses it as the
    // end of its loop. Two companies give a count of 2, Ceg1 and Ceg2.
    d.AddTextElement(QStringLiteral("CegekSzama"), QString::number(Job.Cegek.size()));
    int position = 0;
    for (const TKarbantartasCegInfo& c : Job.Cegek) {
        auto& r = d.RecordValues();
        r.Clear();
        r.SetAsInteger(QStringLiteral("Kod"), c.Kod);
        r.SetAsInteger(QStringLiteral("Ev"), c.Ev);
        r.SetAsInteger(QStringLiteral("ArchivKod"), c.ArchivKod);
        r.SetAsString(QStringLiteral("Cegnev"), c.Cegnev);
        r.SetAsString(QStringLiteral("Adoszam"), c.Adoszam);
        r.SetAsString(QStringLiteral("EUAdoszam"), c.EUAdoszam);
        r.SetAsString(QStringLiteral("DBFileNev"), c.DBFileNev);
        r.SetAsString(QStringLiteral("AliasName"), c.AliasName);
        r.SetAsString(QStringLiteral("Cim"), c.Cim);
        r.SetAsDateTime(QStringLiteral("UtolsoSzerkesztes"), c.UtolsoSzerkesztes);
        r.SetAsString(QStringLiteral("UtolsoMentes"), c.UtolsoMentes);
        r.SetAsInteger(QStringLiteral("BizonylatokSzama"), c.BizonylatokSzama);
        r.SetAsInteger(QStringLiteral("BizonylatTetelekSzama"), c.BizonylatTetelekSzama);
        r.SetAsInteger(QStringLiteral("PartnerekSzama"), c.PartnerekSzama);
        r.SetAsInteger(QStringLiteral("BizonylattombokSzama"), c.BizonylattombokSzama);
        r.SetAsInteger(QStringLiteral("BerLetszam"), c.BerLetszam);
        r.SetAsInteger(QStringLiteral("BerSzamfejtesekSzama"), c.BerSzamfejtesekSzama);
        const QString name = QStringLiteral("Ceg") + QString::number(++position);
        library::WriteRecordValues(d, name);
        // Only kind 3 stores these sub-records, and only when there are some. WriteRecordValues
        // leaves the cursor beside the company's element, so it must be entered first and left
        // again before the next company is written.
        if (Job.Program.ProgramKod == 3 && !c.Bizonylattombok.isEmpty()) {
            d.EnterChild(name);
            // The new element is the last child; EnterChild finds the first
            // of the name, which is the same one (names are numbered).
            for (const auto& pad : c.Bizonylattombok) {
                // This is the same list the company's values were in; it can be reused because
                // they have already been written.
                r.Clear();
                r.SetAsInteger(QStringLiteral("RID"), pad.RID);
                r.SetAsInteger(QStringLiteral("BizonylatCount"), pad.BizonylatCount);
                r.SetAsInteger(QStringLiteral("MaxBizonylatSorszam"), pad.MaxBizonylatSorszam);
                library::WriteRecordValues(d, QStringLiteral("Bizonylattomb"));
            }
            d.GoParent();
        }
    }
    d.GoParent();

    // The block is left out when there is nothing to list; readCommonTables then returns an empty
    // list. Visszatoltendo is not written, as the reader works it out again.
    if (!Job.KozosAdatok.isEmpty()) {
        d.AddChild(QStringLiteral("KozosAdatok"));
        for (const TKozosDBAdatok& t : Job.KozosAdatok) {
            auto& r = d.RecordValues();
            r.Clear();
            r.SetAsString(QStringLiteral("Megnevezes"), t.Megnevezes);
            r.SetAsString(QStringLiteral("TableName"), t.TableName);
            r.SetAsString(QStringLiteral("FileName"), t.FileName);
            library::WriteRecordValues(d, QStringLiteral("KozosAdat"));
        }
        d.GoParent();
    }
    d.SaveToMemoryStream(Stream, false);
}

bool ReadBackupInfo(QBuffer& Stream, TKarbantartasAdatok& Job, bool Reset, TBackupInfoParts Parts)
{
    try {
        // With Reset the whole job is set to its initial state first; without it, parts that are
        // not asked for keep their values. A failure further on returns false and leaves the job
        // partly filled.
        if (Reset) InitKarbantartasAdatok(Job);
        const QByteArray cleaned = CleanUserAndComputerNames(Stream.data());
        if (cleaned != Stream.data()) {
            const bool wasOpen = Stream.isOpen();
            const QIODevice::OpenMode mode = Stream.openMode();
            // QBuffer ignores setData while it is open, so the buffer is closed, refilled and
            // opened again in its former mode. The mode must be saved before close, which resets
            // it. The caller's stream holds the cleaned text afterwards, and a reopened one starts
            // at its beginning.
            if (wasOpen) Stream.close();
            Stream.setData(cleaned);
            if (wasOpen) Stream.open(mode);
        }
        // Parsing from a buffer of its own does not depend on whether the caller's stream is open
        // or where its position stands.
        QBuffer source;
        source.setData(cleaned);
        source.open(QIODevice::ReadOnly);
        TLightXMLDocument d;
        if (!d.LoadFromMemoryStream(source))
            throw platform::Exception(QStringLiteral("The archive holds no backup information"));
        ReadInformationHeader(d, Job.KarbantartasInfo.Info, true);

        if (HasPart(Parts, TBackupInfoPart::Karbantarto)) {
            d.GoRoot();
            // The result is not tested: a missing block leaves the value list empty, and the
            // fields are then overwritten from that empty list.
            readBlock(d, QStringLiteral("Karbantarto"));
            Job.Karbantarto.ProgramPath = text(d, "ProgramPath").left(250);
            Job.Karbantarto.FileVersionString = text(d, "FileVersionString").left(12);
            Job.Karbantarto.Verzioszam = text(d, "Verzioszam").left(12);
        }
        if (HasPart(Parts, TBackupInfoPart::Program)) {
            d.GoRoot();
            readBlock(d, QStringLiteral("Program"));
            // Cut to the low byte to fit the field, so a stored 259 would be read as 3.
            Job.Program.ProgramKod = static_cast<std::uint8_t>(number(text(d, "Program"), "Program") & 0xFF);
            Job.Program.ProgramNev = text(d, "ProgramNev").left(100);
            Job.Program.ProgramAzonosito = text(d, "ProgramAzonosito").left(30);
            Job.Program.ProgramPath = text(d, "ProgramPath").left(250);
            Job.Program.DatabasePath = text(d, "DatabasePath").left(250);
            Job.Program.FileVersionString = text(d, "FileVersionString").left(12);
            Job.Program.Verzioszam = text(d, "Verzioszam").left(12);
        }
        if (HasPart(Parts, TBackupInfoPart::Connection)) {
            // enterServerBlock, unlike readBlock, does not clear the list, so it is done here;
            // otherwise a missing block would pick up the values of the one before.
            d.ElementValues().Clear();
            if (enterServerBlock(d, QStringLiteral("Connection"))) library::ReadElementValues(d, false);
            Job.Connection.ServerName = text(d, "ServerName").left(250);
            Job.Connection.DatabasePath = text(d, "DBPath").left(250);
        }
        if (HasPart(Parts, TBackupInfoPart::ServerVersionInfo)) {
            d.ElementValues().Clear();
            if (enterServerBlock(d, QStringLiteral("ServerVersionInfo"))) library::ReadElementValues(d, false);
            Job.ServerVersionInfo.ServerImplementation = text(d, "ServerImplementation");
            Job.ServerVersionInfo.ServerVersion = text(d, "ServerVersion");
            Job.ServerVersionInfo.ServiceVersion = number(text(d, "ServiceVersion"), "ServiceVersion");
        }
        if (HasPart(Parts, TBackupInfoPart::KarbantartasInfo)) {
            d.GoRoot();
            readBlock(d, QStringLiteral("KarbantartasInfo"));
            // Overwrites the job's own settings, among them FileName, GBakPath and Silent, with
            // those of the run that made the backup. A caller that still needs its own must save
            // them or leave this part out. The copy made at the end keeps the stored state when
            // the job's fields are changed later.
            TKarbantartasInfo& k = Job.KarbantartasInfo;
            k.FileName = text(d, "FileName").left(250);
            k.GBakPath = text(d, "GBakPath").left(250);
            k.Automatikus = flag(text(d, "Automatikus"));
            k.Silent = flag(text(d, "Silent"));
            k.DontExecuteDeleteProcedure = flag(text(d, "DontExecuteDeleteProcedure"));
            k.DontSweepDatabase = flag(text(d, "DontSweepDatabase"));
            k.Idopont = XmlRecordDateTime(text(d, "Idopont"));
            k.UserName = text(d, "UserName");
            k.ComputerName = text(d, "ComputerName");
            k.MentesTipus = text(d, "MentesTipus");
            Job.MentettKarbantartasInfo = k;
        }
        if (HasPart(Parts, TBackupInfoPart::Cegek)) readCompanies(d, Job);
        if (HasPart(Parts, TBackupInfoPart::KozosAdatok)) readCommonTables(d, Job);
        return true;
    } catch (...) {
        library::SaveLastErrorEx();
        return false;
    }
}

bool ReadBackupInfoFromFile(const QString& FileName, TKarbantartasAdatok& Job, bool Reset, TBackupInfoParts Parts)
{
    // A missing file returns false without recording an error, unlike the failures caught below.
    if (!QFileInfo(FileName).isFile()) return false;
    try {
        TAdvancedMediaStream archive;
        archive.SetFileName(FileName);
        archive.SetOpenMode(QIODevice::ReadOnly);
        // The description lies in the header, so opening the first volume is enough and the other
        // volumes need not be at hand. A volume count of 0 stands for an archive in one piece and
        // is reported as 1.
        archive.OpenFirstVolume(false);
        Job.KarbantartasInfo.KotetekSzama = archive.Header().VolumeCount == 0 ? 1 : archive.Header().VolumeCount;
        QBuffer* header = archive.HeaderStream();
        if (!header) throw platform::Exception(QStringLiteral("The archive has no header block"));
        const bool ok = ReadBackupInfo(*header, Job, Reset, Parts);
        archive.Close();
        return ok;
    } catch (...) {
        library::SaveLastErrorEx();
        return false;
    }
}

bool ReadUpdatePackageInfo(const QString& FileName, QBuffer* Stream, TKarbantartasAdatok& Job)
{
    // Set before the first possible return, so the pointer is valid even when no package could be
    // read. A given Stream takes the place of the file, and then the file's existence is not
    // tested.
    Job.FrissitesInfo.Stream = &ModuleDataStream();
    if (!Stream && !QFileInfo(FileName).isFile()) return false;
    try {
        TAdvancedMediaStream archive;
        archive.SetFileName(FileName);
        archive.SetOpenMode(QIODevice::ReadOnly);
        if (Stream) archive.SetSourceStream(Stream);
        archive.OpenFirstVolume(false);
        Job.KarbantartasInfo.ArchivumMeret = archive.Header().TotalSize;
        Job.KarbantartasInfo.Idopont = archive.Header().CreatedAt;
        Job.KarbantartasInfo.KotetekSzama = archive.Header().VolumeCount == 0 ? 1 : archive.Header().VolumeCount;
        QBuffer* header = archive.HeaderStream();
        if (!header) throw platform::Exception(QStringLiteral("The package has no header block"));
        // Cleared only after the archive was opened and its header found, so up to that point a
        // failure leaves the package details of an earlier read in place.
        ClearUpdatePackageInfo(Job.FrissitesInfo, false);
        QBuffer source;
        source.setData(header->data());
        source.open(QIODevice::ReadOnly);
        TLightXMLDocument d;
        if (!d.LoadFromMemoryStream(source))
            throw platform::Exception(QStringLiteral("The package holds no information"));
        ReadInformationHeader(d, Job.FrissitesInfo.Header, true);
        bool result = false;
        // An archive of another type is no error: the function returns false with nothing thrown,
        // and the header just read tells the caller what it is. Descriptor and data are loaded for
        // update packages only.
        if (Job.FrissitesInfo.Header.Tipus == itUpdatePackage) {
            ReadUpdateDescriptor(d, Job.FrissitesInfo.Descriptor);
            ReadInformationData(d, Job.FrissitesInfo.Stream);
            result = true;
        }
        archive.Close();
        return result;
    } catch (...) {
        library::SaveLastErrorEx();
        return false;
    }
}

void WriteUpdatePackageInfo(QBuffer& Stream, const TInformationHeader& Header, const TUpdateDescriptor& Descriptor,
                            const QByteArray& Data)
{
    // The counterpart of ReadUpdatePackageInfo, writing header, descriptor and data in the order
    // they are read. The type is taken from Header as given, so the caller must set it to
    // itUpdatePackage, or the reader will turn the result down.
    TLightXMLDocument d;
    d.Clear();
    d.CreateRoot(QStringLiteral("Root"));
    WriteInformationHeader(d, Header);
    WriteUpdateDescriptor(d, Descriptor);
    WriteInformationData(d, Data);
    d.SaveToMemoryStream(Stream, false);
}

} // namespace maintenance
