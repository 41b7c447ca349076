/*
 * Builds the items of a database update in memory for tests. Each helper adds one item to the
 * caller's update, sets the named values its kind needs and returns a reference, so that a test
 * can alter the item further. List scripts and file contents are attached as data, while the SQL
 * of queries and procedures is stored as a string value, the hex form of its Windows-1250 bytes.
 */
#pragma once

// Database update files of the maintenance tests: one helper per item kind.

#include "library/GeneralCommon.h"
#include "maintenance/TalvexUpdates.h"
#include "platform/Codecs.h"

#include <QByteArray>
#include <QString>

namespace maintenance_tests
{

using maintenance::TCustomTalvexUpdate;
using maintenance::TTalvexUpdateItem;

// The Azonosito value is derived from the name: "X" becomes "X lista". An empty script adds no
// Script data at all.
inline TTalvexUpdateItem& addLista(TCustomTalvexUpdate& u, const QString& name, int dest, int tipus, int altipus, int ev,
                            int info, const QByteArray& script)
{
    TTalvexUpdateItem& i = u.AddItem(name);
    i.Values().SetAsInteger(QStringLiteral("ItemType"), maintenance::utLista);
    i.Values().SetAsInteger(QStringLiteral("ItemDestination"), dest);
    i.Values().SetAsInteger(QStringLiteral("Tipus"), tipus);
    i.Values().SetAsInteger(QStringLiteral("AlTipus"), altipus);
    i.Values().SetAsInteger(QStringLiteral("Ev"), ev);
    i.Values().SetAsString(QStringLiteral("Azonosito"), name + QStringLiteral(" lista"));
    i.Values().SetAsInteger(QStringLiteral("ListaInfo"), info);
    if (!script.isEmpty()) i.AddData(script, QStringLiteral("Script"), true);
    return i;
}

// Tests for null, not for empty: QByteArray() leaves FileData out, while QByteArray("") still
// attaches data of zero length.
inline TTalvexUpdateItem& addVfs(TCustomTalvexUpdate& u, const QString& name, int dest, const QString& file, int purpose,
                          const QByteArray& data)
{
    TTalvexUpdateItem& i = u.AddItem(name);
    i.Values().SetAsInteger(QStringLiteral("ItemType"), maintenance::utVFS);
    i.Values().SetAsInteger(QStringLiteral("ItemDestination"), dest);
    i.Values().SetAsInteger(QStringLiteral("ItemPurpose"), purpose);
    i.Values().SetAsString(QStringLiteral("FileName"), file);
    if (!data.isNull()) i.AddData(data, QStringLiteral("FileData"), true);
    return i;
}

// A negative conditionType leaves out both condition values; 0 counts as a type and is written.
inline TTalvexUpdateItem& addQuery(TCustomTalvexUpdate& u, const QString& name, int dest, const QString& script,
                            int conditionType = -1, const QString& condition = QString())
{
    TTalvexUpdateItem& i = u.AddItem(name);
    i.Values().SetAsInteger(QStringLiteral("ItemType"), maintenance::utQuery);
    i.Values().SetAsInteger(QStringLiteral("ItemDestination"), dest);
    i.Values().SetAsString(QStringLiteral("QueryName"), name);
    if (conditionType >= 0) {
        i.Values().SetAsInteger(QStringLiteral("ConditionType"), conditionType);
        i.Values().SetAsString(QStringLiteral("Condition"), condition);
    }
    // In Windows-1250 the letter ő is the single byte F5, so it takes two hex digits here, where
    // UTF-8 would need four.
    i.Values().SetAsString(QStringLiteral("QueryData"), library::BinToHex(platform::ToWin1250(script)));
    return i;
}

// The item name and the procedure name are independent, whereas addQuery uses the item name as its
// QueryName too.
inline TTalvexUpdateItem& addProcedure(TCustomTalvexUpdate& u, const QString& name, int dest, const QString& procedure,
                                const QString& sql)
{
    TTalvexUpdateItem& i = u.AddItem(name);
    i.Values().SetAsInteger(QStringLiteral("ItemType"), maintenance::utStoredProc);
    i.Values().SetAsInteger(QStringLiteral("ItemDestination"), dest);
    i.Values().SetAsString(QStringLiteral("ProcedureName"), procedure);
    i.Values().SetAsString(QStringLiteral("SQL"), library::BinToHex(platform::ToWin1250(sql)));
    return i;
}

} // namespace maintenance_tests
