#pragma once

// Database update files: XML documents that carry list definitions (rows of
// LISTAK), stored procedures, virtual files (rows of VFS) and SQL scripts for
// a program's system or company databases. The classes read such a file into
// update items, write the format back, and apply single items to a connected
// database.
//
// The SQL an update file carries is what applying it runs; everything else
// that reaches a statement (list numbers, file names, procedure names, the
// connected user) is bound as a parameter or checked as an identifier first.
// Script and procedure texts are hexadecimal Windows-1250 bytes.

#include "library/UsefulTypesUnitVariants.h"
#include "platform/Firebird.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace library
{
class TLightXMLDocument;
}

namespace maintenance
{

// Item kinds (ItemType).
enum : int
{
    utLista = 1,
    utStoredProc = 2,
    utVFS = 3,
    utQuery = 4,
};

// Destinations (ItemDestination).
enum : int
{
    udSystemDatabase = 1,
    udCompanyDatabase = 2,
};

// Purposes of a virtual file (ItemPurpose).
enum : int
{
    upWriteAlways = 0,
    upOverwriteOnly = 1,
    upAddOnly = 2,
    upDelete = 3,
};

inline const QString DBUpdateFileType = QStringLiteral("TalvexDBUpdate");

class TTalvexUpdateItem
{
public:
    explicit TTalvexUpdateItem(const QString& Name);
    TTalvexUpdateItem(const TTalvexUpdateItem&) = delete;
    TTalvexUpdateItem& operator=(const TTalvexUpdateItem&) = delete;

    const QString& Name() const { return m_name; }
    library::TTalvexVariants& Values() { return m_values; }
    const library::TTalvexVariants& Values() const { return m_values; }

    // Appends a data part; Encode turns the bytes into hexadecimal first,
    // otherwise Data is already the hexadecimal text.
    void AddData(const QByteArray& Data, const QString& Name, bool Encode);
    int IndexOfData(const QString& Name) const;
    // When the part exists the stream is emptied and receives its bytes;
    // false when it does not. A text that is no hexadecimal raises.
    bool GetData(QIODevice& Stream, const QString& Name) const;
    // The decoded bytes of a part; empty when it does not exist.
    QByteArray DataBytes(const QString& Name) const;
    int DataCount() const { return static_cast<int>(m_data.size()); }
    QString GetDataName(int Index) const;
    QString GetDataText(int Index) const;
    // Turns a value into a data part of the same name (kept as hexadecimal).
    void MoveValueToData(const QString& Name);

    int ItemType() const;
    int ItemDestination() const;
    int ItemPurpose() const;
    // The value as an integer: the trimmed text read as a decimal number, 0
    // for anything else (a missing value included).
    int IntegerValue(const QString& Name) const;
    QString StringValue(const QString& Name) const;

    // The key text the page shows: Azonosito for a list definition, else
    // ProcedureName, FileName or QueryName.
    QString KeyText() const;
    // The key the page keeps per line: "Tipus<TAB>AlTipus<TAB>Ev" for a list
    // definition, the key text otherwise.
    QString KeyValue() const;

private:
    QString m_name;
    // The setters replace a value; a file's repeated names are still read whole.
    library::TTalvexVariants m_values{false};
    std::vector<std::pair<QString, QString>> m_data;
};

// An update file in memory.
class TCustomTalvexUpdate
{
public:
    explicit TCustomTalvexUpdate(std::uint8_t ProgramKind);
    virtual ~TCustomTalvexUpdate();
    TCustomTalvexUpdate(const TCustomTalvexUpdate&) = delete;
    TCustomTalvexUpdate& operator=(const TCustomTalvexUpdate&) = delete;

    std::uint8_t ProgramKind() const { return m_programKind; }
    library::TTalvexVariants& Header() { return m_header; }
    const library::TTalvexVariants& Header() const { return m_header; }

    // Frees the items and sets the header of this program kind.
    virtual void Clear();
    // Clear, then read the document; a malformed document or hexadecimal
    // text raises.
    virtual void LoadFromFile(const QString& FileName);
    virtual void LoadFromStream(QIODevice& Stream);
    // The update format, indented, written through a temporary file. Raises
    // before writing anything when an item's name is no XML name.
    virtual void SaveToFile(const QString& FileName) const;
    QByteArray SaveToBytes() const;

    int Count() const { return static_cast<int>(m_items.size()); }
    // Null outside the list.
    TTalvexUpdateItem* Items(int Index) const;
    // A new item with the default values, appended.
    TTalvexUpdateItem& AddItem(const QString& Name);

protected:
    virtual void AfterItemRead(TTalvexUpdateItem& Item);
    // The first item of the kind whose key matches (see the Apply routines).
    TTalvexUpdateItem* findListaItem(int Tipus, int AlTipus, int Ev) const;
    TTalvexUpdateItem* findNamedItem(int Kind, const QString& KeyName, const QString& Key) const;

private:
    void read(library::TLightXMLDocument& Document);
    void fillDocument(library::TLightXMLDocument& Document) const;

    std::uint8_t m_programKind;
    library::TTalvexVariants m_header{false};
    std::vector<std::unique_ptr<TTalvexUpdateItem>> m_items;
    // Lookups by key, built on first use (a file may hold thousands of items).
    mutable QHash<QString, TTalvexUpdateItem*> m_keyIndex;
    mutable bool m_keyIndexBuilt = false;
};

// Reads every item as it stands.
class TCommonTalvexUpdate : public TCustomTalvexUpdate
{
public:
    using TCustomTalvexUpdate::TCustomTalvexUpdate;
};

class TListaUpdate : public TCustomTalvexUpdate
{
public:
    using TCustomTalvexUpdate::TCustomTalvexUpdate;
    // Applies one list definition in the database's default transaction;
    // true when the row was written. Raises on an error (rolled back).
    bool ApplyLista(int Tipus, int AlTipus, int Ev, platform::FbDatabase& Database, bool Force, bool Protect);

protected:
    void AfterItemRead(TTalvexUpdateItem& Item) override;
};

class TStoredProcUpdate : public TCustomTalvexUpdate
{
public:
    using TCustomTalvexUpdate::TCustomTalvexUpdate;
    // Creates (when missing) and defines one stored procedure; false with the
    // last error on a failure, which is raised again when RaiseOnError.
    bool ApplyProcedure(const QString& ProcedureName, platform::FbDatabase& Database, bool RaiseOnError);

protected:
    void AfterItemRead(TTalvexUpdateItem& Item) override;
};

class TVFSUpdate : public TCustomTalvexUpdate
{
public:
    using TCustomTalvexUpdate::TCustomTalvexUpdate;
    // Applies one virtual file under TargetName (its own name when empty);
    // true when a row was written or deleted. Raises on an error.
    bool ApplyVFS(const QString& FileName, platform::FbDatabase& Database, const QString& TargetName);

protected:
    void AfterItemRead(TTalvexUpdateItem& Item) override;
};

class TQueryUpdate : public TCustomTalvexUpdate
{
public:
    using TCustomTalvexUpdate::TCustomTalvexUpdate;
    // Runs one SQL script when its condition allows; Ran (when given) tells
    // whether it did. False with the last error on a failure, raised again
    // when RaiseOnError.
    bool ApplyQuery(const QString& QueryName, platform::FbDatabase& Database, bool RaiseOnError,
                    bool* Ran = nullptr);

protected:
    void AfterItemRead(TTalvexUpdateItem& Item) override;
};

// The text from its start up to the character after the "end" that closes
// its first "begin" (words matched whole, in any letter case); the whole text
// when it has no "begin" or the blocks do not close.
QString FirstBeginEndBlock(const QString& Text);

// Splits a script into the statements ApplyQuery runs, in order; Trigger
// marks a statement cut out as a begin/end block.
struct TScriptStatement
{
    QString Text;
    bool Trigger = false;
};
QList<TScriptStatement> SplitUpdateScript(const QString& Script);

// --- The page's list and run, without windows ------------------------------

// One line of the update list.
struct TDBUpdateLine
{
    QString Name;
    int ItemType = 0;
    QString KeyText;
    QString Key; // "Tipus<TAB>AlTipus<TAB>Ev" for a list definition
    int Index = 0; // the item's position in the file
};

// The items of kinds 1-4 meant for Destination, in file order.
QList<TDBUpdateLine> ListDatabaseUpdates(const TCustomTalvexUpdate& Update, int Destination);

enum class TDBUpdateStatus
{
    Applied,
    Skipped,
    Failed,
};

struct TDBUpdateResult
{
    TDBUpdateLine Line;
    TDBUpdateStatus Status = TDBUpdateStatus::Skipped;
    QString Reason;
};

struct TDBUpdateRun
{
    // One entry per line given, in pass order.
    QList<TDBUpdateResult> Results;
    // Set when a virtual-file or list-definition error stopped the run.
    bool Stopped = false;
    QString StopError;

    bool AnyFailed() const;
    // The failures of the script and procedure passes, one per line.
    QStringList FailureLines() const;
};

// The four passes over the chosen lines: virtual files, list definitions
// (Force on, Protect off; Tipus 0 is never applied), SQL scripts, stored
// procedures, each with an update object of its kind that reads the file
// anew. A virtual-file or list-definition error ends the run; the lines not
// reached are skipped.
TDBUpdateRun ApplyDatabaseUpdates(const QString& FileName, std::uint8_t ProgramKind,
                                  const QList<TDBUpdateLine>& Lines, platform::FbDatabase& Database);

} // namespace maintenance
