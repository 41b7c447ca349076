/*
 * Moves the shared tables of a system database out to XML files and back in again. An export reads
 * a table into an in-memory table inside one short transaction and writes the XML from that copy.
 * A restore runs the other way: it unpacks the XML from the archive into an in-memory table,
 * checks it, and only then changes the database, either merging rows by key or replacing the whole
 * table. Table and field names are spliced into SQL text, so they must pass the plain-name check
 * first, while values travel as parameters. A restore works in one transaction and reports failure
 * through the last-error record.
 */
#include "maintenance/CommonTables.h"

#include "library/GeneralCommon.h"
#include "library/IBQuery.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/XMLEasyHandlerUnit.h"
#include "library/XMLEasyHandlerUnitMappings.h"
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/FireBirdUnit.h"
#include "platform/Exceptions.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

#include <memory>

namespace maintenance
{

using platform::FbDatabase;
using platform::FbStatement;
using platform::FbTransaction;

const QList<TCommonTableInfo>& CommonTables()
{
    // Twenty-one entries; five of them (CEGEK, BEALLITASOK, USERS, PERMISSIONS, LOGTABLE) are
    // exported but are absent from the restorable list further down. A new table has to be
    // considered for both lists.
    static const QList<TCommonTableInfo> tables{
        {"CEGEK", "Cégek", "Cegek.xml"},
        {"BEALLITASOK", "Beállítások", "Beallitasok.xml"},
        {"USERS", "Felhasználók", "Users.xml"},
        {"PERMISSIONS", "Közös jogosultságok", "Permissions.xml"},
        {"VFSMENTETT", "Sablonok, egyéb közös adatok", "VFSMentett.xml"},
        {"LISTAK", "Listák, definíciók", "Listak.xml"},
        {"LOGTABLE", "Eseménynapló", "LogTable.xml"},
        {"LISTAFORMATUMOK", "Lista formátumok", "ListaFormatumok.xml"},
        {"LISTAPARAMETEREK", "Lista paraméterek", "ListaParameterek.xml"},
        {"HELYSEGEK", "Helységek", "Helysegek.xml"},
        {"ALAPKAMATOK", "Alapkamatok", "Alapkamatok.xml"},
        {"FIZETESMODOK", "Fizetési módok", "FizetesModok.xml"},
        {"ORSZAGOK", "Országok", "Orszagok.xml"},
        {"ORSZAGKODOK", "Országkódok", "Orszagkodok.xml"},
        {"BANKOK", "Bankok", "Bankok.xml"},
        {"EJKODOK", "ÉJ kódok", "EJKodok.xml"},
        {"SZJKODOK", "SzJ kódok", "SzJKodok.xml"},
        {"VTSZKODOK", "VTSZ kódok", "VTSZKodok.xml"},
        {"NYELVEK", "Nyelvek", "Nyelvek.xml"},
        {"SZOVEGEK", "Közös szövegek", "Szovegek.xml"},
        {"SZURESPARAMETEREK", "Szűrés paraméterek", "SzuresParameterek.xml"},
    };
    return tables;
}

bool ExportsCommonTable(const QString& TableName, std::uint8_t ProgramKind)
{
    // Tested before the list, because the list contains this table too and would accept it for
    // every program kind: kind 4 gives true, kind 2 gives false. The comparison is case-sensitive,
    // so callers pass the upper-case name.
    if (TableName == QLatin1String("SZURESPARAMETEREK")) return ProgramKind >= 3 && ProgramKind <= 5;
    for (const TCommonTableInfo& t : CommonTables())
        if (t.TableName == TableName) return true;
    return false;
}

const QStringList& RestorableCommonTables()
{
    static const QStringList tables{
        "LISTAFORMATUMOK", "LISTAPARAMETEREK", "HELYSEGEK",   "VFSMENTETT",       "LISTAK",  "ALAPKAMATOK",
        "FIZETESMODOK",    "ORSZAGOK",         "ORSZAGKODOK", "BANKOK",           "EJKODOK", "SZJKODOK",
        "VTSZKODOK",       "NYELVEK",          "SZOVEGEK",    "SZURESPARAMETEREK"};
    return tables;
}

bool IsRestorableCommonTable(const QString& TableName)
{
    // The list holds upper-case names, so a name in any letter case is accepted here.
    // RestoreCommonTable likewise works with the upper-case form afterwards.
    return RestorableCommonTables().contains(TableName.toUpper());
}

QString CommonTableGeneratorName(const QString& TableName)
{
    // 27 characters plus the 4 of "_GEN" make 31 at most, the same length isPlainName allows.
    // SZURESPARAMETEREK has 17 characters, so nothing is cut and the result is
    // SZURESPARAMETEREK_GEN.
    return TableName.left(27) + QStringLiteral("_GEN");
}

namespace
{

// Names from an archive reach statements only when they are plain
// identifiers: letters, digits and underscores.
bool isPlainName(const QString& Name)
{
    // An empty name fails as well, since at least one character is needed. The pattern is static,
    // so it is built once and reused for every field name.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,31}$"));
    return re.match(Name).hasMatch();
}

// Must run before a name is joined into SQL text, because identifiers cannot be passed as
// statement parameters. It raises, so the callers' error paths undo the work.
void requirePlainName(const QString& Name)
{
    if (!isPlainName(Name))
        throw platform::Exception(QStringLiteral("Érvénytelen tábla- vagy mezőnév: \"%1\"").arg(Name));
}

// Sets a statement parameter from the current row's field by the field's type.
void setParamFromField(platform::FbParam& Param, const library::TCustomVirtualField& Field)
{
    // Null is handled before the type switch: the typed getters return plain values, which would
    // turn a missing value into something like 0 or an empty text. Clearing also removes what the
    // previous row left in a reused statement.
    if (Field.IsNull()) {
        Param.Clear();
        return;
    }
    switch (Field.FieldType()) {
    case library::vftInteger:
        Param.SetAsInteger(Field.AsInteger());
        break;
    case library::vftInt64:
        Param.SetAsInt64(Field.AsInt64());
        break;
    case library::vftBoolean:
        Param.SetAsBoolean(Field.AsBoolean());
        break;
    case library::vftFloat:
        Param.SetAsDouble(Field.AsFloat());
        break;
    case library::vftCurrency:
        // The currency goes over as its raw integer with four decimals instead of through a
        // double, so no binary rounding creeps in; 12.5 travels as 125000.
        Param.SetAsScaled(Field.AsCurrency().raw(), 4);
        break;
    case library::vftDateTime:
        Param.SetAsDateTime(Field.AsDateTime());
        break;
    case library::vftBlob:
        Param.SetAsBytes(Field.AsBlob());
        break;
    case library::vftMemo:
        Param.SetAsString(Field.AsMemo());
        break;
    default:
        Param.SetAsString(Field.AsString());
        break;
    }
}

bool generatorExists(FbDatabase& Database, FbTransaction& Transaction, const QString& Name)
{
    FbStatement q(&Database, &Transaction);
    // The comparison is case-sensitive and Firebird stores unquoted names in upper case, so Name
    // must be upper case. RestoreCommonTable builds it from the upper-cased table name.
    q.SetSQL(QStringLiteral("Select Count(*) From RDB$GENERATORS Where RDB$GENERATOR_NAME = :N"));
    q.ParamByName(QStringLiteral("N")).SetAsString(Name);
    q.ExecQuery();
    const bool exists = !q.Eof() && q.AsInt64(0) > 0;
    q.Close();
    return exists;
}

// TableName goes into the SQL text unchecked here; the caller must have passed it through
// requirePlainName. The count is taken within the given transaction, so it sees that transaction's
// own changes.
qint64 countRows(FbDatabase& Database, FbTransaction& Transaction, const QString& TableName)
{
    FbStatement q(&Database, &Transaction);
    q.SetSQL(QStringLiteral("Select Count(*) From ") + TableName);
    q.ExecQuery();
    const qint64 n = q.Eof() ? 0 : q.AsInt64(0);
    q.Close();
    return n;
}

// Builds one Insert from the table's field list and executes it once for each row. The names and
// fields lists grow together, so column i, parameter P<i> and fields[i] always belong to each
// other; an entry skipped in one must be skipped in both.
void insertRows(FbDatabase& Database, FbTransaction& Transaction, library::TVirtualTable& Table,
                const QString& TableName, bool WithRID)
{
    QStringList names;
    QList<library::TCustomVirtualField*> fields;
    for (int i = 0; i < Table.Fields().Count(); ++i) {
        library::TCustomVirtualField* f = Table.Fields().Items(i);
        if (!WithRID && f->FieldName().toUpper() == QLatin1String("RID")) continue;
        requirePlainName(f->FieldName());
        names << f->FieldName();
        fields << f;
    }
    // Without this an empty field list would give "Insert Into T () Values ()", which is not valid
    // SQL.
    if (names.isEmpty()) return;
    QStringList params;
    for (int i = 0; i < names.size(); ++i)
        params << QStringLiteral(":P%1").arg(i);
    FbStatement ins(&Database, &Transaction);
    ins.SetSQL(QStringLiteral("Insert Into ") + TableName + QStringLiteral(" (") + names.join(u',') +
               QStringLiteral(") Values (") + params.join(u',') + u')');
    for (Table.First(); !Table.Eof(); Table.Next()) {
        // Parameters are filled by position, which works because the placeholders :P0, :P1 and so
        // on stand in the statement in the same order as the fields.
        for (int i = 0; i < fields.size(); ++i)
            setParamFromField(ins.Param(i), *fields[i]);
        ins.ExecQuery();
    }
}

} // namespace

void ExportCommonTable(FbDatabase& Database, const QString& Folder, const QString& TableName,
                       const QString& Megnevezes, const QString& FileName, QStringList& FileList,
                       QList<TKozosDBAdatok>& KozosAdatok)
{
    requirePlainName(TableName);
    // An earlier export under the same name is removed first, so a failure further on cannot leave
    // old data looking like a fresh result. The name enters FileList before the work starts and
    // stays there even when the export raises.
    QFile::remove(Folder + FileName);
    FileList << FileName;
    FbTransaction tr(&Database);
    tr.SetParams(FBTransactionParams());
    tr.StartTransaction();
    try {
        library::TIBQuery query(&Database, &tr);
        query.SetSQL(QStringLiteral("Select * From ") + TableName);
        query.Open();
        library::TVirtualTable table;
        table.Fields().CreateFromDataSet(&query, false, 0);
        table.LoadFromQuery(&query, true);
        query.Close();
        // The rows are in memory by now, so the transaction ends before the XML is built and
        // saved. That is why the handler below asks InTransaction: a failed save arrives there
        // with nothing left to roll back.
        tr.Commit();
        library::TTalvexVirtualTableProvider provider(QStringLiteral("RendszerDP"), &table);
        library::TLightXMLDocument document;
        library::WriteDataProvider(document, provider, QStringLiteral("Table"), QStringLiteral("Record"),
                                   true);
        document.SaveToFile(Folder + FileName, false);
    } catch (...) {
        if (tr.InTransaction()) tr.Rollback();
        throw;
    }
    // Reached only after the file has been saved, so KozosAdatok describes successful exports
    // only, unlike FileList.
    KozosAdatok.append(TKozosDBAdatok{Megnevezes, TableName, FileName, false});
}

// For each row of the backup it looks up the RID of the matching database row, then updates that
// row or inserts a new one. Database rows without a counterpart in the backup stay as they are. It
// neither starts nor ends the transaction; the caller does both.
void MergeRowsByKey(FbDatabase& Database, FbTransaction& Transaction, library::TVirtualTable& Table,
                    const QString& TableName, const QString& KeyField, const QString& Filter,
                    const QString& KeyField2)
{
    requirePlainName(TableName);
    requirePlainName(KeyField);
    if (!KeyField2.isEmpty()) requirePlainName(KeyField2);
    library::TCustomVirtualField* key = Table.Fields().FindField(KeyField);
    library::TCustomVirtualField* key2 = KeyField2.isEmpty() ? nullptr : Table.Fields().FindField(KeyField2);
    if (!key) throw platform::Exception(QStringLiteral("Hiányzó kulcsmező: %1").arg(KeyField));
    if (!KeyField2.isEmpty() && !key2)
        throw platform::Exception(QStringLiteral("Hiányzó kulcsmező: %1").arg(KeyField2));

    QStringList names;
    QList<library::TCustomVirtualField*> fields;
    for (int i = 0; i < Table.Fields().Count(); ++i) {
        library::TCustomVirtualField* f = Table.Fields().Items(i);
        // The RID in the backup is left out of both statements. A matched row keeps the RID it has
        // in this database, where the backup's number may belong to a different row.
        if (f->FieldName().toUpper() == QLatin1String("RID")) continue;
        requirePlainName(f->FieldName());
        names << f->FieldName();
        fields << f;
    }
    QString where = KeyField + QStringLiteral(" = :K1");
    if (key2) where += QStringLiteral(" And ") + KeyField2 + QStringLiteral(" = :K2");
    // The filter is one of our own fixed conditions, never archive text.
    if (!Filter.isEmpty()) where += QStringLiteral(" And ") + Filter;
    // For LISTAK the lookup becomes "Select First 1 RID From LISTAK Where LISTAGUID = :K1 And
    // ALTIPUS=1000 Order By RID". With several matches the lowest RID is the one updated, so the
    // choice does not depend on the order the server reads rows in.
    FbStatement find(&Database, &Transaction);
    find.SetSQL(QStringLiteral("Select First 1 RID From ") + TableName + QStringLiteral(" Where ") + where +
                QStringLiteral(" Order By RID"));
    QStringList sets, params;
    for (int i = 0; i < names.size(); ++i) {
        sets << names[i] + QStringLiteral(" = :P%1").arg(i);
        params << QStringLiteral(":P%1").arg(i);
    }
    FbStatement update(&Database, &Transaction);
    update.SetSQL(QStringLiteral("Update ") + TableName + QStringLiteral(" Set ") + sets.join(u',') +
                  QStringLiteral(" Where RID = :RID"));
    FbStatement insert(&Database, &Transaction);
    insert.SetSQL(QStringLiteral("Insert Into ") + TableName + QStringLiteral(" (") + names.join(u',') +
                  QStringLiteral(") Values (") + params.join(u',') + u')');

    // The filter ("FIELD=value", one of our own) also chooses the rows of the
    // backup that take part: a row of another kind must neither overwrite a
    // matching row nor be added again at every restore.
    library::TCustomVirtualField* filterField = nullptr;
    QString filterValue;
    if (!Filter.isEmpty()) {
        // "ALTIPUS=1000" has its "=" at index 7, so the field name is the first 7 characters and
        // the value is the text "1000". A filter without "=", or one naming a field the backup
        // lacks, raises instead of letting every row through.
        const qsizetype eq = Filter.indexOf(u'=');
        filterField = eq > 0 ? Table.Fields().FindField(Filter.left(eq).trimmed()) : nullptr;
        filterValue = Filter.mid(eq + 1).trimmed();
        if (!filterField) throw platform::Exception(QStringLiteral("Hiányzó szűrőmező: %1").arg(Filter));
    }
    for (Table.First(); !Table.Eof(); Table.Next()) {
        // A row without a key cannot be matched, so it is skipped rather than inserted anew at
        // each restore.
        if (key->IsNull() || key->AsString().isEmpty()) continue;
        if (filterField && (filterField->IsNull() || filterField->AsString() != filterValue)) continue;
        setParamFromField(find.ParamByName(QStringLiteral("K1")), *key);
        if (key2) setParamFromField(find.ParamByName(QStringLiteral("K2")), *key2);
        // The lookup runs in the same transaction as the writes, so it also sees rows inserted
        // earlier in this loop. If two backup rows carry the same key, the second updates the row
        // the first one added, and the later values win.
        find.ExecQuery();
        const bool found = !find.Eof();
        const qint64 rid = found ? find.AsInt64(0) : 0;
        // The RID has been copied out by now; the cursor is closed so that the same statement can
        // run again for the next row.
        find.Close();
        if (found) {
            for (int i = 0; i < fields.size(); ++i)
                setParamFromField(update.ParamByName(QStringLiteral("P%1").arg(i)), *fields[i]);
            update.ParamByName(QStringLiteral("RID")).SetAsInt64(rid);
            update.ExecQuery();
        } else {
            for (int i = 0; i < fields.size(); ++i)
                setParamFromField(insert.Param(i), *fields[i]);
            insert.ExecQuery();
        }
    }
}

bool RestoreCommonTable(TAdvancedMediaStream& Archive, FbDatabase& Database, const QString& FileName,
                        const QString& TableName, std::uint8_t ProgramKind)
{
    // The record has to be empty at the start, because the result of GetMaxFieldValue is judged
    // further down by whether an error message has appeared. A leftover message would make a good
    // restore fail there.
    library::ClearLastError();
    const QString table = TableName.toUpper();
    // Declared outside the try block so that the handler can still roll it back.
    FbTransaction tr(&Database);
    tr.SetParams(FBTransactionParams());
    try {
        if (!IsRestorableCommonTable(table))
            throw platform::Exception(
                QStringLiteral("A(z) %1 tábla nem tölthető vissza mentésből.").arg(TableName));
        requirePlainName(table);
        const int index = Archive.FindEntry(3, FileName, QStringLiteral(".xml"), 6);
        if (index < 0)
            throw platform::Exception(QStringLiteral("A mentés nem tartalmazza: %1").arg(FileName));
        QBuffer data;
        data.open(QIODevice::ReadWrite);
        // The extraction result is read from AMSErrorCode, so the code is checked before the
        // buffer is used.
        Archive.ExtractToStream(&data, index);
        if (Archive.AMSErrorCode() != 0)
            throw platform::Exception(
                QStringLiteral("A(z) %1 nem bontható ki (%2).").arg(FileName).arg(Archive.AMSErrorCode()));
        // Writing the entry leaves the buffer positioned after the last byte; the XML reader has
        // to start from the beginning.
        data.seek(0);
        library::TLightXMLDocument document;
        if (!document.LoadFromStream(data))
            throw platform::Exception(QStringLiteral("A(z) %1 nem olvasható.").arg(FileName));
        library::TVirtualTable loaded;
        library::TTalvexVirtualTableProvider provider(table, &loaded);
        const int records = library::ReadDataProvider(document, provider, QStringLiteral("Table"),
                                                      QStringLiteral("Record"), true);
        if (records < 0 || loaded.Fields().Count() == 0)
            throw platform::Exception(QStringLiteral("A(z) %1 nem olvasható tábla.").arg(FileName));
        // All field names are checked before the database is opened, so an archive with an
        // unusable name is refused without any statement being run.
        for (int i = 0; i < loaded.Fields().Count(); ++i)
            requirePlainName(loaded.Fields().Items(i)->FieldName());

        if (!Database.Connected()) Database.Open();
        tr.StartTransaction();
        // Replacing would delete the existing rows and put nothing in their place. When the
        // database table is empty too, the restore goes on and has no rows to write.
        if (records == 0 && countRows(Database, tr, table) > 0)
            throw platform::Exception(
                QStringLiteral("A(z) %1 nem tartalmaz sorokat, a meglévő tábla megmarad.").arg(FileName));
        const QString generator = CommonTableGeneratorName(table);
        const bool hasGenerator = generatorExists(Database, tr, generator);
        if (table == QLatin1String("VFSMENTETT")) {
            MergeRowsByKey(Database, tr, loaded, table, QStringLiteral("FILENAME"), QString(), QString());
        } else if (table == QLatin1String("SZURESPARAMETEREK") && ProgramKind >= 3 && ProgramKind <= 5) {
            // For other program kinds this table takes the last branch and is replaced as a whole.
            MergeRowsByKey(Database, tr, loaded, table, QStringLiteral("GUID"), QString(),
                           QStringLiteral("AZONOSITO"));
        } else if (table == QLatin1String("LISTAK")) {
            MergeRowsByKey(Database, tr, loaded, table, QStringLiteral("LISTAGUID"),
                           QStringLiteral("ALTIPUS=1000"), QString());
        } else {
            FbStatement del(&Database, &tr);
            del.SetSQL(QStringLiteral("Delete From ") + table);
            del.ExecQuery();
            if (hasGenerator && !SetGenerator(generator, 0, Database, &tr))
                throw platform::Exception(library::LastErrorMessage());
            // The rows keep the RIDs of the backup, which the preceding delete makes possible
            // without clashes. The generator therefore has to be raised afterwards.
            insertRows(Database, tr, loaded, table, true);
        }
        // Runs after a merge as well as after a replacement. With a highest RID of 57 the
        // generator is set to 57, so the next step of one yields 58 and does not collide with a
        // restored row.
        if (hasGenerator) {
            const std::int64_t maxRid = GetMaxFieldValue(table, Database, tr);
            if (!library::LastErrorMessage().isEmpty())
                throw platform::Exception(library::LastErrorMessage());
            if (!SetGenerator(generator, maxRid, Database, &tr))
                throw platform::Exception(library::LastErrorMessage());
        }
        tr.Commit();
        return true;
    } catch (...) {
        // The reason is stored before the rollback, whose own failure is swallowed so that the
        // caller still gets false and the first error.
        library::SaveLastErrorEx();
        try {
            if (tr.InTransaction()) tr.Rollback();
        } catch (...) {
        }
        return false;
    }
}

} // namespace maintenance
