/*
 * Reads an XML update file into items, writes it back, and applies chosen items to a Firebird
 * database as virtual files, list definitions, SQL scripts or stored procedures. Loading turns
 * each child element into an item and lets the class of its kind reshape the payload, so an item
 * must be applied by the class that loaded it. Lookups go through a key index built on first use.
 * Once its item is found, an apply method restarts the default transaction and ends it itself, so
 * callers must hold no pending work there. ApplyDatabaseUpdates finds items again by the keys that
 * ListDatabaseUpdates put in its lines.
 */
#include "maintenance/TalvexUpdates.h"

#include "library/GeneralCommon.h"
#include "library/ProgramCatalogue.h"
#include "library/XMLEasyHandlerUnit.h"
#include "library/XMLEasyHandlerUnitMappings.h"
#include "maintenance/FireBirdUnit.h"
#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>

namespace maintenance
{

using platform::EDatabaseError;
using platform::FbDatabase;
using platform::FbStatement;
using platform::FbTransaction;

namespace
{

// Firebird's "no permission" error.
constexpr int NoPermissionSqlCode = -551;
// The same refusal as the engine's own status code; ApplyProcedure accepts either number as proof
// of missing rights.
constexpr int NoPermissionEngineCode = 335544352;

// Two steps: hex digits to bytes, then bytes read as Windows-1250. "53454C" becomes the bytes 53
// 45 4C and so "SEL".
QString hexToText(const QString& hex)
{
    return platform::FromWin1250(library::HexToBin(hex));
}

// Gives the caller a fresh transaction by rolling back whatever the default one still held.
// Uncommitted work of earlier code is lost here, and a database without a default transaction
// raises.
FbTransaction& restartDefaultTransaction(FbDatabase& Database)
{
    FbTransaction* t = Database.DefaultTransaction();
    if (!t) throw EDatabaseError(QStringLiteral("Transaction not assigned"));
    if (t->InTransaction()) t->Rollback();
    t->StartTransaction();
    return *t;
}

// Meant for catch blocks: an error of the rollback itself is swallowed, so that a following
// "throw;" still passes on the first error. Does nothing when no transaction is open.
void rollbackQuietly(FbDatabase& Database)
{
    FbTransaction* t = Database.DefaultTransaction();
    if (!t || !t->InTransaction()) return;
    try {
        t->Rollback();
    } catch (...) {
    }
}

// Index key of a list definition: Tipus 3, AlTipus 0, Ev 2012 give the fields 1, 3, 0 and 2012
// with tabs between them.
QString listaKey(int Tipus, int AlTipus, int Ev)
{
    return QStringLiteral("1\t%1\t%2\t%3").arg(Tipus).arg(AlTipus).arg(Ev);
}

// The kind in front keeps a procedure and a query of the same name apart; upper case makes the
// lookup ignore case. Blanks around the name are kept and count.
QString namedKey(int Kind, const QString& Key)
{
    return QString::number(Kind) + u'\t' + Key.toUpper();
}

// The major number of the engine the database runs on; 0 when unknown.
int engineMajorVersion(FbDatabase& Database)
{
    // Any failure, such as an engine that does not know ENGINE_VERSION, ends as 0, which
    // installProcedure treats like an engine older than 3.
    try {
        FbStatement q(&Database);
        q.SetSQL(QStringLiteral("Select rdb$get_context('SYSTEM', 'ENGINE_VERSION') As V From RDB$DATABASE"));
        q.ExecQuery();
        const QString v = q.Eof() ? QString() : q.FieldAsString(QStringLiteral("V"));
        q.Close();
        // Takes the text before the first dot: "3.0.7" gives 3, while an empty or non-numeric text
        // gives 0.
        return v.section(u'.', 0, 0).toInt();
    } catch (...) {
        return 0;
    }
}

// "$" and "_" count because Firebird names may hold them: the "end" in "end$x" or "week_end" is
// then part of a name and not a keyword.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Whether the whole word Word starts at Position of the lower-cased Text.
bool wordAt(const QString& Text, qsizetype Position, QLatin1StringView Word)
{
    // The comparison is case-sensitive, so Word must be lower case as well. Close to the end of
    // the text mid returns a shorter piece, which simply does not match.
    if (QStringView(Text).mid(Position, Word.size()).compare(Word) != 0) return false;
    if (Position > 0 && isWordChar(Text[Position - 1])) return false;
    const qsizetype after = Position + Word.size();
    return after >= Text.size() || !isWordChar(Text[after]);
}

} // namespace

// --- TTalvexUpdateItem ------------------------------------------------------

TTalvexUpdateItem::TTalvexUpdateItem(const QString& Name) : m_name(Name)
{
    // Both AddItem and read start from these defaults. ItemType has to be set before KeyText, the
    // key index or ListDatabaseUpdates can place the item by its kind.
    m_values.SetAsString(QStringLiteral("Verzioszam"), QString());
    m_values.SetAsInteger(QStringLiteral("Version"), 0);
    m_values.SetAsString(QStringLiteral("ProgramVerzioszam"), QString());
    m_values.SetAsInteger(QStringLiteral("ProgramVersion"), 0);
    m_values.SetAsDateTime(QStringLiteral("Idopont"), platform::Now());
    m_values.SetAsInteger(QStringLiteral("ItemType"), 0);
    m_values.SetAsInteger(QStringLiteral("ItemPurpose"), 0);
    m_values.SetAsInteger(QStringLiteral("ItemDestination"), 0);
}

// Payloads are held as hex text. With Encode the bytes are converted here; without it Data must
// already be hex, because GetData and DataBytes decode whatever is stored.
void TTalvexUpdateItem::AddData(const QByteArray& Data, const QString& Name, bool Encode)
{
    m_data.emplace_back(Name, Encode ? library::BinToHex(Data) : QString::fromLatin1(Data));
}

// Names are compared with case, and the first of several equal names is found; -1 means there is
// none.
int TTalvexUpdateItem::IndexOfData(const QString& Name) const
{
    for (size_t i = 0; i < m_data.size(); ++i)
        if (m_data[i].first == Name) return static_cast<int>(i);
    return -1;
}

// Returns false, with the stream untouched, when there is no such payload; a write that falls
// short raises.
bool TTalvexUpdateItem::GetData(QIODevice& Stream, const QString& Name) const
{
    const int i = IndexOfData(Name);
    if (i < 0) return false;
    const QByteArray bytes = library::HexToBin(m_data[static_cast<size_t>(i)].second);
    // A buffer or file is emptied first, so a shorter payload leaves no tail of the old content.
    // Any other device is written from its current position.
    if (auto* buffer = qobject_cast<QBuffer*>(&Stream)) {
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (auto* file = qobject_cast<QFile*>(&Stream)) {
        file->resize(0);
        file->seek(0);
    }
    // A failed write returns -1, so even an empty payload raises on a device that cannot be
    // written.
    if (Stream.write(bytes) != bytes.size()) throw platform::Exception(Stream.errorString());
    return true;
}

// A missing payload and an empty one both give an empty array. Callers that must tell them apart
// ask IndexOfData first, as writeListaRow and ApplyVFS do.
QByteArray TTalvexUpdateItem::DataBytes(const QString& Name) const
{
    const int i = IndexOfData(Name);
    return i < 0 ? QByteArray() : library::HexToBin(m_data[static_cast<size_t>(i)].second);
}

QString TTalvexUpdateItem::GetDataName(int Index) const
{
    return Index >= 0 && Index < DataCount() ? m_data[static_cast<size_t>(Index)].first : QString();
}

// Returns the stored text without decoding it, which is the form fillDocument writes to the file.
QString TTalvexUpdateItem::GetDataText(int Index) const
{
    return Index >= 0 && Index < DataCount() ? m_data[static_cast<size_t>(Index)].second : QString();
}

// Moves a value among the payloads with its text unchanged, so it must be hex already. A missing
// value adds no payload, and IndexOfData then reports -1.
void TTalvexUpdateItem::MoveValueToData(const QString& Name)
{
    const int i = m_values.IndexOf(Name);
    if (i < 0) return;
    // The text is copied before the deletion, since the value object goes away with its entry.
    const QString text = m_values.GetItem(i)->GetAsString();
    m_values.Delete(i);
    m_data.emplace_back(Name, text);
}

// Blanks around the number are ignored: " 12 " gives 12. An empty, non-numeric or too large text
// gives 0 instead of an error.
int TTalvexUpdateItem::IntegerValue(const QString& Name) const
{
    bool ok = false;
    const int value = m_values.GetByName(Name)->GetAsString().trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString TTalvexUpdateItem::StringValue(const QString& Name) const
{
    return m_values.GetByName(Name)->GetAsString();
}

int TTalvexUpdateItem::ItemType() const
{
    return IntegerValue(QStringLiteral("ItemType"));
}

int TTalvexUpdateItem::ItemDestination() const
{
    return IntegerValue(QStringLiteral("ItemDestination"));
}

int TTalvexUpdateItem::ItemPurpose() const
{
    return IntegerValue(QStringLiteral("ItemPurpose"));
}

// The name shown for the item, taken from the field its kind uses. For a list definition it is
// only a label; the lookup needs KeyValue.
QString TTalvexUpdateItem::KeyText() const
{
    switch (ItemType()) {
    case utLista:
        return StringValue(QStringLiteral("Azonosito"));
    case utStoredProc:
        return StringValue(QStringLiteral("ProcedureName"));
    case utVFS:
        return StringValue(QStringLiteral("FileName"));
    case utQuery:
        return StringValue(QStringLiteral("QueryName"));
    default:
        return QString();
    }
}

// For a list definition joins Tipus, AlTipus and Ev with tabs, in the order in which
// ApplyDatabaseUpdates splits them again. The other kinds are looked up by their name.
QString TTalvexUpdateItem::KeyValue() const
{
    if (ItemType() != utLista) return KeyText();
    return StringValue(QStringLiteral("Tipus")) + u'\t' + StringValue(QStringLiteral("AlTipus")) + u'\t' +
           StringValue(QStringLiteral("Ev"));
}

// --- TCustomTalvexUpdate ----------------------------------------------------

TCustomTalvexUpdate::TCustomTalvexUpdate(std::uint8_t ProgramKind) : m_programKind(ProgramKind)
{
    // Clear is virtual, but no derived class overrides it during construction.
    TCustomTalvexUpdate::Clear();
}

TCustomTalvexUpdate::~TCustomTalvexUpdate() = default;

// Destroys the items, so pointers and references obtained from Items, AddItem or a lookup end
// here. The key index holds such pointers too and is emptied along with them.
void TCustomTalvexUpdate::Clear()
{
    m_items.clear();
    m_keyIndex.clear();
    m_keyIndexBuilt = false;
    m_header.Clear();
    m_header.SetAsInteger(QStringLiteral("Program"), m_programKind);
    m_header.SetAsString(QStringLiteral("ProgramAzonosito"), library::ProgramKindShortName(m_programKind));
    m_header.SetAsString(QStringLiteral("Verzioszam"), QString());
    m_header.SetAsInteger(QStringLiteral("Version"), 0);
    m_header.SetAsDateTime(QStringLiteral("Idopont"), platform::Now());
    m_header.SetAsString(QStringLiteral("FileType"), DBUpdateFileType);
}

// The object keeps ownership; the pointer is good until the next Clear or load. An index out of
// range gives null.
TTalvexUpdateItem* TCustomTalvexUpdate::Items(int Index) const
{
    return Index >= 0 && Index < Count() ? m_items[static_cast<size_t>(Index)].get() : nullptr;
}

// Each item has its own allocation, so the returned reference survives later additions. The index
// is marked stale because the new item is not in it yet.
TTalvexUpdateItem& TCustomTalvexUpdate::AddItem(const QString& Name)
{
    m_items.push_back(std::make_unique<TTalvexUpdateItem>(Name));
    m_keyIndexBuilt = false;
    return *m_items.back();
}

// Hook that read calls once an item's values are filled and before it joins the list. The base
// class leaves the item as read.
void TCustomTalvexUpdate::AfterItemRead(TTalvexUpdateItem&) {}

void TCustomTalvexUpdate::LoadFromFile(const QString& FileName)
{
    // The old content is dropped before the file is opened, so after a failed load it is gone.
    Clear();
    library::TLightXMLDocument document;
    document.LoadFromFile(FileName);
    read(document);
}

void TCustomTalvexUpdate::LoadFromStream(QIODevice& Stream)
{
    Clear();
    library::TLightXMLDocument document;
    if (!document.LoadFromStream(Stream)) throw platform::Exception(QStringLiteral("Üres XML dokumentum."));
    read(document);
}

void TCustomTalvexUpdate::read(library::TLightXMLDocument& Document)
{
    const pugi::xml_node root = Document.RootNode();
    // Only the direct children of the root become items; comments and blank text between the
    // elements are skipped.
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const QString name = QString::fromUtf8(child.name());
        Document.SetCurrentNode(child);
        library::ReadElementValues(Document, false);
        // The header element is recognised in any letter case and fills m_header instead of
        // becoming an item.
        if (name.toUpper() == QLatin1String("UPDATEINFO")) {
            Document.ElementValues().AssignTo(m_header);
            continue;
        }
        auto item = std::make_unique<TTalvexUpdateItem>(name);
        Document.ElementValues().AssignTo(item->Values());
        // The item is added only after the hook succeeds. If the hook raises, the items read
        // before it remain in the list.
        AfterItemRead(*item);
        m_items.push_back(std::move(item));
    }
    m_keyIndexBuilt = false;
}

void TCustomTalvexUpdate::fillDocument(library::TLightXMLDocument& Document) const
{
    // Every name is checked before anything is written.
    for (const auto& item : m_items)
        library::CheckXmlName(item->Name());
    Document.SetRootName(QStringLiteral("Updates"));
    Document.CreateRoot(QStringLiteral("Updates"));
    // WriteElementValues takes its values from the document, so they must be assigned before each
    // element is written, here for the header and below for every item.
    m_header.AssignTo(Document.ElementValues());
    library::WriteElementValues(Document, QStringLiteral("UpdateInfo"), true, false, false);
    for (const auto& item : m_items) {
        item->Values().AssignTo(Document.ElementValues());
        library::WriteElementValues(Document, item->Name(), false, false, false);
        // An empty payload is left out of the file, so after a reload it counts as missing and not
        // as empty.
        for (int i = 0; i < item->DataCount(); ++i)
            if (!item->GetDataText(i).isEmpty()) Document.AddCDataElement(item->GetDataName(i), item->GetDataText(i));
        // The item's element stayed current so that its payloads became its children; this step
        // returns to the root before the next item.
        Document.GoParent();
    }
}

void TCustomTalvexUpdate::SaveToFile(const QString& FileName) const
{
    library::TLightXMLDocument document;
    fillDocument(document);
    document.SaveToFile(FileName, true);
}

QByteArray TCustomTalvexUpdate::SaveToBytes() const
{
    library::TLightXMLDocument document;
    fillDocument(document);
    return document.SaveToBytes(true);
}

// The first lookup after a change builds the index for all four kinds, although the method is
// const, so threads sharing an object need their own locking. A key field changed directly in an
// item does not mark the index stale.
TTalvexUpdateItem* TCustomTalvexUpdate::findListaItem(int Tipus, int AlTipus, int Ev) const
{
    if (!m_keyIndexBuilt) {
        m_keyIndex.clear();
        // Filled backwards, so the first item of a key wins.
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
            TTalvexUpdateItem& item = **it;
            switch (item.ItemType()) {
            case utLista:
                // The key is made from numbers, so "03" and "3" in the file are the same Tipus,
                // and a missing year text counts as 0.
                m_keyIndex.insert(listaKey(item.IntegerValue(QStringLiteral("Tipus")),
                                           item.IntegerValue(QStringLiteral("AlTipus")),
                                           item.IntegerValue(QStringLiteral("Ev"))),
                                  &item);
                break;
            case utStoredProc:
                m_keyIndex.insert(namedKey(utStoredProc, item.StringValue(QStringLiteral("ProcedureName"))), &item);
                break;
            case utVFS:
                m_keyIndex.insert(namedKey(utVFS, item.StringValue(QStringLiteral("FileName"))), &item);
                break;
            case utQuery:
                m_keyIndex.insert(namedKey(utQuery, item.StringValue(QStringLiteral("QueryName"))), &item);
                break;
            default:
                break;
            }
        }
        m_keyIndexBuilt = true;
    }
    return m_keyIndex.value(listaKey(Tipus, AlTipus, Ev), nullptr);
}

TTalvexUpdateItem* TCustomTalvexUpdate::findNamedItem(int Kind, const QString&, const QString& Key) const
{
    // The zeros are only filler: the result is ignored, and the call matters because it fills the
    // index when that is stale.
    findListaItem(0, 0, 0); // builds the index
    return m_keyIndex.value(namedKey(Kind, Key), nullptr);
}

// --- Reading per kind -------------------------------------------------------

void TListaUpdate::AfterItemRead(TTalvexUpdateItem& Item)
{
    // The script stays hex text among the payloads until writeListaRow asks DataBytes for its
    // bytes.
    Item.MoveValueToData(QStringLiteral("Script"));
}

void TVFSUpdate::AfterItemRead(TTalvexUpdateItem& Item)
{
    Item.MoveValueToData(QStringLiteral("FileData"));
}

void TStoredProcUpdate::AfterItemRead(TTalvexUpdateItem& Item)
{
    // The procedure text is decoded once here, so installProcedure can run the value as it stands.
    // It stays among the values, unlike the payloads of lists and virtual files.
    const int i = Item.Values().IndexOf(QStringLiteral("SQL"));
    if (i >= 0) Item.Values().GetItem(i)->SetAsString(hexToText(Item.Values().GetItem(i)->GetAsString()));
}

void TQueryUpdate::AfterItemRead(TTalvexUpdateItem& Item)
{
    // Same decoding for the script text, which ApplyQuery later splits into statements.
    const int i = Item.Values().IndexOf(QStringLiteral("QueryData"));
    if (i >= 0) Item.Values().GetItem(i)->SetAsString(hexToText(Item.Values().GetItem(i)->GetAsString()));
}

// --- List definitions -------------------------------------------------------

namespace
{

// A RID above 0 updates that row, otherwise a new one is inserted. The transaction belongs to
// ApplyLista, which commits after the return.
void writeListaRow(qint64 RID, const TTalvexUpdateItem& Item, FbDatabase& Database)
{
    library::ClearLastError();
    const bool hasScript = Item.IndexOfData(QStringLiteral("Script")) >= 0;
    FbStatement q(&Database);
    if (RID > 0) {
        // An update changes only the info number and the script; the identifying columns,
        // AZONOSITO included, keep what the database has.
        q.SetSQL(QStringLiteral("Update LISTAK Set LISTAINTINFO=:LISTAINTINFO, SCRIPT=:SCRIPT Where RID=:RID"));
        q.ParamByName(QStringLiteral("RID")).SetAsInt64(RID);
    } else {
        q.SetSQL(QStringLiteral("Insert Into LISTAK(TIPUS, ALTIPUS, EV, AZONOSITO, LISTAINTINFO, SCRIPT) Values "
                                "(:TIPUS, :ALTIPUS, :EV, :AZONOSITO, :LISTAINTINFO, :SCRIPT)"));
        q.ParamByName(QStringLiteral("TIPUS")).SetAsInteger(Item.IntegerValue(QStringLiteral("Tipus")));
        q.ParamByName(QStringLiteral("ALTIPUS")).SetAsInteger(Item.IntegerValue(QStringLiteral("AlTipus")));
        q.ParamByName(QStringLiteral("EV")).SetAsInteger(Item.IntegerValue(QStringLiteral("Ev")));
        q.ParamByName(QStringLiteral("AZONOSITO")).SetAsString(Item.StringValue(QStringLiteral("Azonosito")));
    }
    q.ParamByName(QStringLiteral("LISTAINTINFO")).SetAsInteger(Item.IntegerValue(QStringLiteral("ListaInfo")));
    if (hasScript) q.ParamByName(QStringLiteral("SCRIPT")).SetAsBytes(Item.DataBytes(QStringLiteral("Script")));
    q.ExecQuery();
    // An item without a script must not leave the old one in an existing row. An error here is
    // only saved as the last error, and ApplyLista still commits the rest.
    if (!hasScript && RID > 0) {
        try {
            FbStatement clear(&Database);
            clear.SetSQL(QStringLiteral("Update LISTAK Set SCRIPT=NULL Where RID=:RID"));
            clear.ParamByName(QStringLiteral("RID")).SetAsInt64(RID);
            clear.ExecQuery();
        } catch (...) {
            library::SaveLastErrorEx();
        }
    }
}

} // namespace

// Returns true only when the row was written. False means that the item is unknown or that the
// rules below kept the database row; errors raise after a rollback.
bool TListaUpdate::ApplyLista(int Tipus, int AlTipus, int Ev, FbDatabase& Database, bool Force, bool Protect)
{
    TTalvexUpdateItem* item = findListaItem(Tipus, AlTipus, Ev);
    if (!item) return false;
    FbTransaction& t = restartDefaultTransaction(Database);
    try {
        QString sql = QStringLiteral("Select RID, TIPUS, ALTIPUS, EV, LISTAINTINFO From LISTAK Where TIPUS=:TIPUS");
        // Sub-type and year may be stored as 0 or as NULL when they do not apply. Both must match,
        // or an existing row would be missed and a second one inserted.
        sql += AlTipus > 0 ? QStringLiteral(" AND ALTIPUS=:ALTIPUS") : QStringLiteral(" AND (ALTIPUS=0 OR (ALTIPUS Is NULL))");
        sql += Ev > 0 ? QStringLiteral(" AND EV=:EV") : QStringLiteral(" AND (EV=0 OR (EV Is NULL))");
        FbStatement q(&Database);
        q.SetSQL(sql);
        q.ParamByName(QStringLiteral("TIPUS")).SetAsInteger(Tipus);
        if (AlTipus > 0) q.ParamByName(QStringLiteral("ALTIPUS")).SetAsInteger(AlTipus);
        if (Ev > 0) q.ParamByName(QStringLiteral("EV")).SetAsInteger(Ev);
        q.ExecQuery();
        const bool exists = !q.Eof();
        // Stays 0 when no row is found, which makes writeListaRow insert.
        qint64 rid = 0;
        int dbInfo = 0;
        bool dbProtected = false;
        if (exists) {
            rid = q.FieldAsInt64(QStringLiteral("RID"));
            const qint64 info = q.FieldIsNull(QStringLiteral("LISTAINTINFO"))
                                    ? 0
                                    : q.FieldAsInt64(QStringLiteral("LISTAINTINFO"));
            // The low byte is the number to compare and the sign is the protection mark: -251
            // gives 5 and protected, 5 gives 5 and not protected.
            dbInfo = static_cast<int>(info & 0xFF);
            dbProtected = info < 0;
        }
        q.Close();
        // Without Force an equal or higher number replaces the row: against 5 in the database an
        // item with 5 is written, one with 4 is not.
        bool write = !exists || Force || (item->IntegerValue(QStringLiteral("ListaInfo")) & 0xFF) >= dbInfo;
        // Comes after the line above so that protection wins over Force as well. It cannot block a
        // row that does not exist yet.
        if (exists && Protect && dbProtected) write = false;
        if (write) {
            writeListaRow(rid, *item, Database);
            t.Commit();
        } else {
            t.Rollback();
        }
        return write;
    } catch (...) {
        rollbackQuietly(Database);
        throw;
    }
}

// --- Stored procedures ------------------------------------------------------

namespace
{

// Name is spliced into statement text, so it must arrive trimmed, in upper case and checked as a
// plain identifier; ApplyProcedure does this. Commit and rollback are left to the caller.
void installProcedure(const QString& Name, const TTalvexUpdateItem& Item, FbDatabase& Database)
{
    const QString user = Database.ParamValue(QStringLiteral("user_name")).trimmed().toUpper();
    bool existed = false;
    // A failed lookup counts as "not there"; the creation below then succeeds or raises the error
    // that the caller reports.
    try {
        FbStatement q(&Database);
        q.SetSQL(QStringLiteral("Select RDB$PROCEDURE_NAME From RDB$PROCEDURES Where Upper(RDB$PROCEDURE_NAME)=:NAME"));
        q.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
        q.ExecQuery();
        existed = !q.Eof();
        q.Close();
    } catch (...) {
        existed = false;
    }
    // An empty procedure is created first, so the item's SQL always meets an existing one. That
    // text must therefore alter the procedure; a plain Create would collide with this stub.
    if (!existed) ExecuteImmediateText(Database, QStringLiteral("Create Procedure ") + Name + QStringLiteral(" As Begin End"), true, false);
    ExecuteImmediateText(Database, Item.StringValue(QStringLiteral("SQL")), true, false);
    // A user name that is no plain identifier is never spliced into a grant;
    // the creator owns the procedure anyway.
    if (existed || user.isEmpty() || !IsValidFirebirdIdentifier(user) || user.startsWith(u'"')) return;
    ExecuteImmediateText(Database, QStringLiteral("Revoke Execute On Procedure %1 From %2").arg(Name, user), true, false);
    ExecuteImmediateText(Database,
                         QStringLiteral("Grant Execute On Procedure %1 To %2 With Grant Option").arg(Name, user), true,
                         false);
    // From Firebird 3 the system tables are read-only and the creator already
    // owns the procedure: the older engines' owner update would only fail.
    if (engineMajorVersion(Database) >= 3) return;
    // Reached for a new procedure on an engine below 3, and also when the version could not be
    // read.
    FbStatement owner(&Database);
    owner.SetSQL(QStringLiteral("Update RDB$PROCEDURES Set RDB$OWNER_NAME=:OWNER Where RDB$PROCEDURE_NAME=:NAME"));
    owner.ParamByName(QStringLiteral("OWNER")).SetAsString(user);
    owner.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
    owner.ExecQuery();
}

} // namespace

// Failure is reported in two ways: the error is saved as the last error and then raised again or
// turned into false, as RaiseOnError asks. An unknown procedure gives false without raising.
bool TStoredProcUpdate::ApplyProcedure(const QString& ProcedureName, FbDatabase& Database, bool RaiseOnError)
{
    library::ClearLastError();
    TTalvexUpdateItem* item = findNamedItem(utStoredProc, QStringLiteral("ProcedureName"), ProcedureName);
    if (!item) return false;
    // The statements use the trimmed upper-case name, while the lookup above used the name as
    // given, so blanks around it must match those in the file.
    const QString name = ProcedureName.trimmed().toUpper();
    try {
        // The name goes into statement text: only a plain identifier is taken.
        if (!IsValidFirebirdIdentifier(name) || name.startsWith(u'"'))
            throw EDatabaseError(QStringLiteral("Érvénytelen tárolt eljárásnév: \"%1\"").arg(ProcedureName));
        FbTransaction& t = restartDefaultTransaction(Database);
        try {
            installProcedure(name, *item, Database);
        } catch (const EDatabaseError& e) {
            // Missing rights get a message that tells the user which login to use. Both codes are
            // passed on, so a caller can still test for them.
            if (e.SQLCode() == NoPermissionSqlCode || e.IBErrorCode() == NoPermissionEngineCode)
                throw EDatabaseError(QStringLiteral("A(z) %1 tárolt eljárás létrehozásához vagy módosításához nincs "
                                                    "jogosultság: kapcsolódjon az adatbázis tulajdonosaként vagy "
                                                    "SYSDBA-ként (connect as the owner or SYSDBA).\r\n%2")
                                         .arg(name, e.Message()),
                                     e.SQLCode(), e.IBErrorCode());
            throw;
        }
        t.Commit();
        return true;
    } catch (...) {
        // Runs for the name check as well as for database errors; the error being handled stays
        // current, so the next lines save and rethrow that one.
        rollbackQuietly(Database);
        library::SaveLastErrorEx();
        if (RaiseOnError) throw;
        return false;
    }
}

// --- Virtual files ----------------------------------------------------------

bool TVFSUpdate::ApplyVFS(const QString& FileName, FbDatabase& Database, const QString& TargetName)
{
    TTalvexUpdateItem* item = findNamedItem(utVFS, QStringLiteral("FileName"), FileName);
    if (!item) return false;
    const QString target = TargetName.isEmpty() ? FileName : TargetName;
    FbTransaction& t = restartDefaultTransaction(Database);
    try {
        // 0 stands for "no such row" and decides below between deletion, update and insertion.
        qint64 rid = 0;
        {
            FbStatement q(&Database);
            q.SetSQL(QStringLiteral("Select RID From VFS Where Upper(FILENAME)=:FILENAME"));
            // Both sides are upper-cased, so the stored name is found whatever its letter case.
            q.ParamByName(QStringLiteral("FILENAME")).SetAsString(target.toUpper());
            q.ExecQuery();
            if (!q.Eof()) rid = q.FieldAsInt64(QStringLiteral("RID"));
            q.Close();
        }
        bool written = false;
        const int purpose = item->ItemPurpose();
        // A deletion counts as written only if a row really went; a file that is already absent
        // gives false.
        if (purpose == upDelete) {
            if (rid > 0) {
                FbStatement d(&Database);
                d.SetSQL(QStringLiteral("Delete From VFS Where RID=:RID"));
                d.ParamByName(QStringLiteral("RID")).SetAsInt64(rid);
                d.ExecQuery();
                written = d.RowsAffected() > 0;
            }
        } else if (purpose == upWriteAlways || (purpose == upOverwriteOnly && rid > 0) ||
                   (purpose == upAddOnly && rid == 0)) {
            // The purpose has been checked by now: overwrite-only needs a row, add-only needs
            // none. An item without FileData changes nothing and gives false, while an empty
            // payload would be written.
            if (item->IndexOfData(QStringLiteral("FileData")) >= 0) {
                FbStatement w(&Database);
                if (rid > 0) {
                    w.SetSQL(QStringLiteral("Update VFS Set FILEDATA=:FILEDATA Where RID=:RID"));
                    w.ParamByName(QStringLiteral("RID")).SetAsInt64(rid);
                } else {
                    w.SetSQL(QStringLiteral("Insert Into VFS(FILENAME, FILEDATA) Values (:FILENAME, :FILEDATA)"));
                    w.ParamByName(QStringLiteral("FILENAME")).SetAsString(item->StringValue(QStringLiteral("FileName")));
                }
                w.ParamByName(QStringLiteral("FILEDATA")).SetAsBytes(item->DataBytes(QStringLiteral("FileData")));
                w.ExecQuery();
                written = true;
            }
        }
        t.Commit();
        return written;
    } catch (...) {
        rollbackQuietly(Database);
        throw;
    }
}

// --- SQL scripts ------------------------------------------------------------

QString FirstBeginEndBlock(const QString& Text)
{
    // Keywords are searched in a lower-cased copy, but the result is cut from Text, so the
    // original letter case is kept.
    const QString lower = Text.toLower();
    int depth = 0;
    bool seen = false;
    qsizetype i = 0;
    while (i < lower.size()) {
        if (wordAt(lower, i, QLatin1StringView("begin"))) {
            ++depth;
            seen = true;
            i += 5;
        } else if (wordAt(lower, i, QLatin1StringView("end"))) {
            --depth;
            i += 3;
        } else {
            ++i;
        }
        // Inner blocks are counted: "begin if (a) then begin b; end end;" goes through depths 1,
        // 2, 1, 0 and stops after the second "end".
        if (seen && depth == 0) break;
    }
    // Without a balanced block the whole text is returned, and SplitUpdateScript then takes all
    // the rest as one statement.
    if (!seen || depth != 0) return Text;
    // Up to and including the character just after the closing "end".
    return Text.left(i + 1);
}

// Cuts a script into statements in their order, each with its own semicolon. "A; B;" gives "A;"
// and "B;". A trigger stays whole and is marked, because its body has semicolons of its own.
QList<TScriptStatement> SplitUpdateScript(const QString& Script)
{
    QList<TScriptStatement> result;
    QString rest = Script;
    while (!rest.isEmpty()) {
        const qsizetype semicolon = rest.indexOf(u';');
        // A semicolon in the last place, or none at all, means that a single statement is left;
        // the other branch takes it and ends the loop.
        if (semicolon >= 0 && semicolon != rest.size() - 1) {
            const QString head = rest.left(semicolon + 1);
            if (!head.toLower().contains(QLatin1String("create trigger"))) {
                const QString statement = head.trimmed();
                if (!statement.isEmpty()) result.append({statement, false});
                rest = rest.mid(semicolon + 1).trimmed();
            } else {
                // The search starts at the beginning of the rest, not at the semicolon, since that
                // first semicolon usually lies inside the trigger's body.
                const QString block = FirstBeginEndBlock(rest);
                result.append({block, true});
                rest = rest.mid(block.size()).trimmed();
            }
        } else {
            const QString statement = rest.trimmed();
            if (!statement.isEmpty()) result.append({statement, false});
            rest.clear();
        }
    }
    return result;
}

// True with Ran false means that the condition ruled the script out, which is no error. False
// means an unknown name or a failure; with RaiseOnError a failure raises instead.
bool TQueryUpdate::ApplyQuery(const QString& QueryName, FbDatabase& Database, bool RaiseOnError, bool* Ran)
{
    if (Ran) *Ran = false;
    TTalvexUpdateItem* item = findNamedItem(utQuery, QStringLiteral("QueryName"), QueryName);
    if (!item) return false;
    try {
        FbTransaction& t = restartDefaultTransaction(Database);
        bool run = true;
        const library::TTalvexVariants& values = item->Values();
        // Both fields must be present for a condition to apply; otherwise the script runs
        // unconditionally.
        if (values.Exists(QStringLiteral("ConditionType")) && values.Exists(QStringLiteral("Condition"))) {
            const int conditionType = item->IntegerValue(QStringLiteral("ConditionType"));
            const QString condition = item->StringValue(QStringLiteral("Condition"));
            bool failed = false;
            try {
                FbStatement c(&Database);
                // Parameter checking is off, so a colon in the condition's text is not taken for a
                // parameter.
                c.SetParamCheck(false);
                c.SetSQL(condition);
                // Only success or failure of the execution counts: a select that finds no row
                // still succeeds.
                c.ExecQuery();
                if (condition.toLower().contains(QLatin1String("select"))) c.Close();
            } catch (const platform::Exception&) {
                failed = true;
            }
            // Type 0 runs the script when the condition failed, type 1 when it succeeded, any
            // other type never. With type 0, selecting a column that does not exist yet lets a
            // script that adds it run.
            run = conditionType == 0 ? failed : conditionType == 1 ? !failed : false;
        }
        if (!run) {
            // Nothing to do: the transaction is not left open.
            t.Rollback();
            return true;
        }
        // Commit comes only after the last statement; an error on the way goes to the handler
        // below, which rolls back the open transaction.
        for (const TScriptStatement& statement : SplitUpdateScript(item->StringValue(QStringLiteral("QueryData")))) {
            if (statement.Trigger) {
                ExecuteImmediateText(Database, statement.Text, true, false);
                continue;
            }
            FbStatement s(&Database);
            s.SetParamCheck(false);
            s.SetSQL(statement.Text);
            s.ExecQuery();
            s.Close();
        }
        t.Commit();
        if (Ran) *Ran = true;
        return true;
    } catch (...) {
        // The error is saved before the rollback, so the caller that gets false can read its
        // message with LastErrorMessage.
        library::SaveLastErrorEx();
        rollbackQuietly(Database);
        if (RaiseOnError) throw;
        return false;
    }
}

// --- The page's list and run --------------------------------------------------

QList<TDBUpdateLine> ListDatabaseUpdates(const TCustomTalvexUpdate& Update, int Destination)
{
    QList<TDBUpdateLine> lines;
    for (int i = 0; i < Update.Count(); ++i) {
        const TTalvexUpdateItem& item = *Update.Items(i);
        const int kind = item.ItemType();
        // The range test relies on utLista being the lowest and utQuery the highest of the handled
        // kinds. Items of another destination or kind are left out, but the index in each line
        // still counts them.
        if (item.ItemDestination() != Destination || kind < utLista || kind > utQuery) continue;
        lines.append({item.Name(), kind, item.KeyText(), item.KeyValue(), i});
    }
    return lines;
}

bool TDBUpdateRun::AnyFailed() const
{
    // A stopped run counts as failed in itself, whatever its results say.
    if (Stopped) return true;
    for (const TDBUpdateResult& r : Results)
        if (r.Status == TDBUpdateStatus::Failed) return true;
    return false;
}

QStringList TDBUpdateRun::FailureLines() const
{
    QStringList lines;
    for (const TDBUpdateResult& r : Results)
        if (r.Status == TDBUpdateStatus::Failed) lines.append(r.Line.Name + QStringLiteral(": ") + r.Reason);
    return lines;
}

namespace
{

QString currentErrorText()
{
    // Rethrows the exception being handled to learn its type, so it may be called only inside a
    // catch block; elsewhere the bare throw ends the program.
    try {
        throw;
    } catch (const platform::Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Ismeretlen hiba");
    }
}

} // namespace

TDBUpdateRun ApplyDatabaseUpdates(const QString& FileName, std::uint8_t ProgramKind, const QList<TDBUpdateLine>& Lines,
                                  FbDatabase& Database)
{
    TDBUpdateRun run;
    const QString notReached = QStringLiteral("egy korábbi hiba miatt nem futott");
    // Handles the lines of one kind in their given order and adds one result for each. A line
    // starts as Skipped, and Apply changes that or gives a reason for it.
    auto pass = [&](int Kind, auto& Update, auto Apply) {
        bool loaded = false;
        for (const TDBUpdateLine& line : Lines) {
            if (line.ItemType != Kind) continue;
            TDBUpdateResult result{line, TDBUpdateStatus::Skipped, QString()};
            // Once stopped, the remaining lines of this pass and of the later ones are only
            // reported as not reached.
            if (run.Stopped) {
                result.Reason = notReached;
                run.Results.append(result);
                continue;
            }
            try {
                // The file is read at the first line of the kind, so a kind without lines costs
                // nothing. Each pass loads it anew because every class prepares its payloads
                // differently. After a failed load the flag stays false and the next line tries
                // again.
                if (!loaded) {
                    Update.LoadFromFile(FileName);
                    loaded = true;
                }
                Apply(line, result);
            } catch (...) {
                result.Status = TDBUpdateStatus::Failed;
                result.Reason = currentErrorText();
                // An error with a virtual file or a list definition ends the whole run. In the
                // query and procedure passes it fails only its own line.
                if (Kind == utVFS || Kind == utLista) {
                    run.Stopped = true;
                    run.StopError = result.Reason;
                }
            }
            run.Results.append(result);
        }
    };

    // The order of the passes is fixed: virtual files, list definitions, queries, procedures.
    // Results follow this order, not that of Lines.
    TVFSUpdate vfs(ProgramKind);
    pass(utVFS, vfs, [&](const TDBUpdateLine& line, TDBUpdateResult& result) {
        if (vfs.ApplyVFS(line.Key, Database, QString())) {
            result.Status = TDBUpdateStatus::Applied;
        } else {
            result.Reason = QStringLiteral("a fájl célja szerint nincs teendő");
        }
    });
    TListaUpdate lista(ProgramKind);
    pass(utLista, lista, [&](const TDBUpdateLine& line, TDBUpdateResult& result) {
        const QStringList parts = line.Key.split(u'\t');
        // A part that is missing or no number reads as 0, the same rule as IntegerValue, so the
        // key meets the one in the index: "3", "0", "2012" give 3, 0 and 2012.
        auto number = [&](int i) { return i < parts.size() ? parts[i].trimmed().toInt() : 0; };
        if (number(0) <= 0) {
            result.Reason = QStringLiteral("Tipus 0");
            return;
        }
        // Force is on and Protect off, so a line chosen by the user overwrites a newer or
        // protected row too.
        if (lista.ApplyLista(number(0), number(1), number(2), Database, true, false)) {
            result.Status = TDBUpdateStatus::Applied;
        } else {
            result.Reason = QStringLiteral("nem írandó");
        }
    });
    TQueryUpdate query(ProgramKind);
    pass(utQuery, query, [&](const TDBUpdateLine& line, TDBUpdateResult& result) {
        bool ran = false;
        // Errors come back as false instead of an exception, so a failed query does not stop the
        // lines after it.
        if (!query.ApplyQuery(line.Key, Database, false, &ran)) {
            result.Status = TDBUpdateStatus::Failed;
            result.Reason = library::LastErrorMessage();
        } else if (ran) {
            result.Status = TDBUpdateStatus::Applied;
        } else {
            result.Reason = QStringLiteral("a feltétel szerint nem futtatandó");
        }
    });
    TStoredProcUpdate procedure(ProgramKind);
    pass(utStoredProc, procedure, [&](const TDBUpdateLine& line, TDBUpdateResult& result) {
        // As with queries, a failure is recorded for this line only and the next procedure is
        // still tried.
        if (procedure.ApplyProcedure(line.Key, Database, false)) {
            result.Status = TDBUpdateStatus::Applied;
        } else {
            result.Status = TDBUpdateStatus::Failed;
            result.Reason = library::LastErrorMessage();
        }
    });
    return run;
}

} // namespace maintenance
