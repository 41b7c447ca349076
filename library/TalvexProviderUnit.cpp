/*
 * Puts virtual tables and datasets behind one provider interface and keeps the providers in a list
 * searched by name. A provider forwards each move to its source and counts its own record number
 * beside it. Sources are only referred to, not deleted here, while the list owns its providers. A
 * provider without a source still answers: it counts as empty, and at both its beginning and its
 * end.
 */
#include "library/TalvexProviderUnit.h"

#include "library/VirtualTableUnit.h"
#include "library/VirtualTableWrapperUnit.h"
#include "platform/Exceptions.h"

#include <typeinfo>

namespace library
{

TCustomTalvexDataProvider::TCustomTalvexDataProvider(const QString& name, std::uint8_t kind)
    : m_name(name), m_kind(kind)
{
}

TCustomTalvexDataProvider::~TCustomTalvexDataProvider() = default;

// ---------------------------------------------------------------------------
// TTalvexVirtualTableProvider

TTalvexVirtualTableProvider::TTalvexVirtualTableProvider(const QString& name, TVirtualTable* table)
    : TTalvexDataProvider(name, pkVirtualTable), m_table(table)
{
}

// Points into the table itself, so the result is valid only as long as the table is.
TCustomVirtualFields* TTalvexVirtualTableProvider::Fields() const
{
    return m_table ? &m_table->Fields() : nullptr;
}

// m_recNo is zero-based and counted here from the calls made, not read back from the table; it
// moves even when there is no table.
void TTalvexVirtualTableProvider::First()
{
    m_recNo = 0;
    if (m_table) m_table->First();
}

void TTalvexVirtualTableProvider::Next()
{
    ++m_recNo;
    if (m_table) m_table->Next();
}

void TTalvexVirtualTableProvider::Prior()
{
    --m_recNo;
    if (m_table) m_table->Prior();
}

// The last record number is the count less one: 5 records give 4. Having no table gives -1, the
// same as an empty table.
void TTalvexVirtualTableProvider::Last()
{
    if (!m_table) {
        m_recNo = -1;
        return;
    }
    m_table->Last();
    m_recNo = m_table->RecordCount() - 1;
}

// True without a table, so a loop that runs until Eof ends at once.
bool TTalvexVirtualTableProvider::Eof() const
{
    return m_table ? m_table->Eof(true) : true;
}

bool TTalvexVirtualTableProvider::Bof() const
{
    return m_table ? m_table->Bof(true) : true;
}

TCustomVirtualField* TTalvexVirtualTableProvider::FieldByName(const QString& name) const
{
    return m_table ? m_table->FieldByName(name) : nullptr;
}

void TTalvexVirtualTableProvider::Append()
{
    if (m_table) m_table->Append();
}

// Saving and restoring share one slot, so a provider has a single bookmark rather than a stack of
// them.
void TTalvexVirtualTableProvider::SaveBookmark()
{
    if (m_table) m_table->SaveBookmark(BookmarkSlot);
}

void TTalvexVirtualTableProvider::RestoreBookmark()
{
    if (m_table) m_table->RestoreBookmark(BookmarkSlot);
}

void TTalvexVirtualTableProvider::DisableControls()
{
    if (!m_table) return;
    // Must be read before BeginUpdate, or it would report this call's own update. Just the latest
    // state is kept, so a nested call overwrites it.
    m_wasDisabled = m_table->IsUpdating();
    m_table->BeginUpdate();
}

// With onlyIfWasEnabled, EndUpdate is left out when the table was already updating at the last
// DisableControls; otherwise it is called regardless of that state.
void TTalvexVirtualTableProvider::EnableControls(bool onlyIfWasEnabled)
{
    if (!m_table) return;
    if (!(onlyIfWasEnabled && m_wasDisabled)) m_table->EndUpdate();
}

int TTalvexVirtualTableProvider::RecordCount() const
{
    return m_table ? m_table->RecordCount() : 0;
}

// Rebuilds the table's fields from the command's dataset or table. The result says only whether
// there is a table to work on: -1 without one, otherwise 0, also for a kind that neither branch
// handles.
int TTalvexVirtualTableProvider::Execute(const TTalvexProviderCommand& command)
{
    if (!m_table) return -1;
    if (command.Kind == pkDataSet)
        m_table->Fields().CreateFromDataSet(command.DataSet, false, 0);
    else if (command.Kind == pkVirtualTable)
        m_table->Fields().CreateFromTable(command.Table);
    return 0;
}

// ---------------------------------------------------------------------------
// TTalvexDataSetProvider

TTalvexDataSetProvider::TTalvexDataSetProvider(const QString& name, TDataSet* dataSet)
    : TTalvexDataProvider(name, pkDataSet), m_dataSet(dataSet),
      m_fields(std::make_unique<TDataSetVirtualFields>(dataSet))
{
}

// A bookmark still held is released through the dataset, so the dataset must outlive a provider
// that holds one.
TTalvexDataSetProvider::~TTalvexDataSetProvider()
{
    if (m_hasBookmark && m_dataSet) m_dataSet->FreeBookmark(m_bookmark);
}

// Not null even without a dataset, unlike in the table provider, because the constructor creates
// the field list in every case.
TCustomVirtualFields* TTalvexDataSetProvider::Fields() const
{
    return m_fields.get();
}

void TTalvexDataSetProvider::First()
{
    m_recNo = 0;
    if (m_dataSet) m_dataSet->First();
}

void TTalvexDataSetProvider::Next()
{
    ++m_recNo;
    if (m_dataSet) m_dataSet->Next();
}

void TTalvexDataSetProvider::Prior()
{
    --m_recNo;
    if (m_dataSet) m_dataSet->Prior();
}

void TTalvexDataSetProvider::Last()
{
    // Without a dataset m_recNo keeps its value.
    if (!m_dataSet) return;
    m_dataSet->Last();
    m_recNo = m_dataSet->RecordCount() - 1;
}

bool TTalvexDataSetProvider::Eof() const
{
    return m_dataSet ? m_dataSet->Eof() : true;
}

bool TTalvexDataSetProvider::Bof() const
{
    return m_dataSet ? m_dataSet->Bof() : true;
}

TCustomVirtualField* TTalvexDataSetProvider::FieldByName(const QString& name) const
{
    return m_fields->FindField(name);
}

void TTalvexDataSetProvider::SaveBookmark()
{
    if (!m_dataSet) return;
    // The earlier bookmark has to go back to the dataset before its handle is overwritten, as
    // nothing else refers to it.
    if (m_hasBookmark) m_dataSet->FreeBookmark(m_bookmark);
    m_bookmark = m_dataSet->GetBookmark();
    m_hasBookmark = true;
}

void TTalvexDataSetProvider::FreeBookmark()
{
    if (m_hasBookmark && m_dataSet) m_dataSet->FreeBookmark(m_bookmark);
    // Keeps the destructor and the next SaveBookmark from freeing the same bookmark again.
    m_hasBookmark = false;
}

// The bookmark stays held afterwards, so it can be returned to repeatedly until FreeBookmark or
// another SaveBookmark. Without a saved one nothing happens.
void TTalvexDataSetProvider::RestoreBookmark()
{
    if (m_hasBookmark && m_dataSet) m_dataSet->GotoBookmark(m_bookmark);
}

void TTalvexDataSetProvider::DisableControls()
{
    if (!m_dataSet) return;
    // Read before disabling, for the same reason as in the table provider: afterwards it would
    // reflect this call.
    m_wasDisabled = m_dataSet->ControlsDisabled();
    m_dataSet->DisableControls();
}

void TTalvexDataSetProvider::EnableControls(bool onlyIfWasEnabled)
{
    if (!m_dataSet) return;
    if (!(onlyIfWasEnabled && m_wasDisabled)) m_dataSet->EnableControls();
}

int TTalvexDataSetProvider::RecordCount() const
{
    return m_dataSet ? m_dataSet->RecordCount() : 0;
}

// ---------------------------------------------------------------------------
// TTalvexDataProviders

TTalvexDataProviders::TTalvexDataProviders() = default;

TTalvexDataProviders::~TTalvexDataProviders()
{
    Clear();
}

TCustomTalvexDataProvider* TTalvexDataProviders::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw platform::Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[index].get();
}

// Ignores case and returns the first match. Adding does not check for duplicates, so a later
// provider whose name differs only in case is reachable by index but not by name.
int TTalvexDataProviders::IndexOf(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[i]->Name().compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// The list keeps ownership; the pointer is valid until the provider is removed by Delete or Clear.
TCustomTalvexDataProvider* TTalvexDataProviders::ByName(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : m_items[i].get();
}

TTalvexDataSetProvider* TTalvexDataProviders::AddDataSet(const QString& name, TDataSet* dataSet)
{
    auto provider = std::make_unique<TTalvexDataSetProvider>(name, dataSet);
    // Taken before the move, which leaves the local pointer null. The address stays good while the
    // list grows, since only the owning pointers move.
    TTalvexDataSetProvider* result = provider.get();
    m_items.push_back(std::move(provider));
    return result;
}

TTalvexVirtualTableProvider* TTalvexDataProviders::AddVirtualTable(const QString& name, TVirtualTable* table)
{
    auto provider = std::make_unique<TTalvexVirtualTableProvider>(name, table);
    TTalvexVirtualTableProvider* result = provider.get();
    m_items.push_back(std::move(provider));
    return result;
}

void TTalvexDataProviders::Delete(int index)
{
    // Called just for its range check, which raises before erase could get an invalid position.
    Items(index);
    m_items.erase(m_items.begin() + index);
}

void TTalvexDataProviders::Clear()
{
    // Destroys the providers one at a time from the end, so in the reverse order of adding.
    while (!m_items.empty())
        m_items.pop_back();
}

// Replaces the contents of dest with new providers on the same tables and datasets. Names and
// sources carry over; record numbers, bookmarks and the remembered disabled state start afresh.
void TTalvexDataProviders::AssignTo(TTalvexDataProviders& dest) const
{
    // Without this check, Clear would empty the very list that is about to be copied.
    if (&dest == this) return;
    dest.Clear();
    for (const auto& item : m_items) {
        const TCustomTalvexDataProvider& p = *item;
        // Compares the exact run-time type, which makes the static_cast valid; a provider of
        // another class, even one derived from these two, is not copied.
        if (typeid(p) == typeid(TTalvexVirtualTableProvider))
            dest.AddVirtualTable(p.Name(), static_cast<const TTalvexVirtualTableProvider&>(p).Table());
        else if (typeid(p) == typeid(TTalvexDataSetProvider))
            dest.AddDataSet(p.Name(), static_cast<const TTalvexDataSetProvider&>(p).DataSet());
    }
}

} // namespace library
