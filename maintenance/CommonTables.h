#pragma once

// The common tables of a program's system database in a backup: which
// tables a backup exports (and in which order), which of them a restore may
// load back, their export as table XML and their load from an archive,
// merged by key or replacing the table.

#include "maintenance/TalvexFBKarbantartas.h"
#include "platform/Firebird.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace library
{
class TVirtualTable;
}

namespace maintenance
{

class TAdvancedMediaStream;

struct TCommonTableInfo
{
    QString TableName;
    QString Megnevezes;
    QString FileName;
};

// The tables a backup exports, in their order (SZURESPARAMETEREK last, only
// for program kinds 3, 4 and 5).
const QList<TCommonTableInfo>& CommonTables();
bool ExportsCommonTable(const QString& TableName, std::uint8_t ProgramKind);

// The sixteen tables a restore may load back; an archive naming any other
// table is not trusted with it.
const QStringList& RestorableCommonTables();
bool IsRestorableCommonTable(const QString& TableName);

// The table's generator: the first 27 characters of its name + "_GEN".
QString CommonTableGeneratorName(const QString& TableName);

// Exports every row of the table into Folder + FileName as table XML
// ("Table" with its field definitions, one "Record" per row), appends the
// file name to FileList and {Megnevezes, TableName, FileName} to KozosAdatok.
// Raises on failure.
void ExportCommonTable(platform::FbDatabase& Database, const QString& Folder, const QString& TableName,
                       const QString& Megnevezes, const QString& FileName, QStringList& FileList,
                       QList<TKozosDBAdatok>& KozosAdatok);

// Loads one common table back from the archive's folder 6 entry FileName:
// VFSMENTETT merged by FILENAME, SZURESPARAMETEREK (kinds 3-5) by GUID and
// AZONOSITO, LISTAK by LISTAGUID among the rows of ALTIPUS 1000; any other
// table replaced, its generator set to its highest RID. One transaction of
// its own; false (the reason in the last-error record, everything rolled
// back) for a table that is not one of the sixteen, a table XML that does not
// read, names that are no plain identifiers, or an export without rows for a
// table that has rows.
bool RestoreCommonTable(TAdvancedMediaStream& Archive, platform::FbDatabase& Database,
                        const QString& FileName, const QString& TableName, std::uint8_t ProgramKind);

// Updates (by RID, every field but RID) or inserts (every field but RID) each
// row of Table whose KeyField value is not empty, matching the first
// database row with the same key (and KeyField2, and Filter, when given).
// Values go in as parameters. Raises on failure.
void MergeRowsByKey(platform::FbDatabase& Database, platform::FbTransaction& Transaction,
                    library::TVirtualTable& Table, const QString& TableName, const QString& KeyField,
                    const QString& Filter, const QString& KeyField2);

} // namespace maintenance
