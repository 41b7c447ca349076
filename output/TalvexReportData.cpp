/*
 * Collects running totals for a report, along with its flags and name=value lists. A summation
 * owns fields, and each field keeps one total per key, or a single total without a key. Fields are
 * first bound to a data provider or to another summation, and then each Accumulate call adds the
 * current record's value or the source's totals. RowIndex and Next step through the collected
 * totals.
 */
#include "output/TalvexReportData.h"

#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "platform/Exceptions.h"

#include <algorithm>

namespace output
{

namespace
{

QString upperName(const QString& name)
{
    return name.left(50).toUpper();
}

} // namespace

TTalvexReportDataSummationField::TTalvexReportDataSummationField(const QString& fieldName,
                                                                 const QString& keyFieldName,
                                                                 const QString& sourceName)
    : Name(fieldName), ValueFieldName(fieldName), KeyFieldName(keyFieldName), SourceName(sourceName)
{
}

// Keys and values are parallel lists and must be emptied together. The bindings stay.
void TTalvexReportDataSummationField::ClearValues()
{
    m_keys.clear();
    m_values.Clear();
}

// Drops both kinds of binding but keeps the totals. The two Bind methods start here, so a field is
// never bound to a provider and a summation at once.
void TTalvexReportDataSummationField::Unbind()
{
    m_provider = nullptr;
    m_valueField = nullptr;
    m_keyField = nullptr;
    m_sourceValueField = nullptr;
    m_sourceKeyField = nullptr;
}

void TTalvexReportDataSummationField::BindToProvider(library::TCustomTalvexDataProvider* provider)
{
    Unbind();
    if (!provider) return;
    m_valueField = provider->FieldByName(ValueFieldName);
    if (!KeyFieldName.isEmpty()) m_keyField = provider->FieldByName(KeyFieldName);
    // A provider is remembered only together with a value field; a key field without one is
    // dropped. If just the key field is missing, the field stays bound and adds everything into
    // one total.
    if (m_valueField)
        m_provider = provider;
    else
        m_keyField = nullptr;
}

// The pointers kept here lead to fields owned by the other summation. Its ClearFields destroys
// them, so this field must be unbound or bound anew before it is used again.
void TTalvexReportDataSummationField::BindToSummation(TTalvexReportDataSummation* summation)
{
    Unbind();
    if (!summation) return;
    m_sourceValueField = summation->FieldByName(ValueFieldName);
    if (!KeyFieldName.isEmpty()) m_sourceKeyField = summation->FieldByName(KeyFieldName);
    if (!m_sourceValueField) m_sourceKeyField = nullptr;
}

library::TCustomTalvexDataProvider* TTalvexReportDataSummationField::SourceProvider() const
{
    // Summations of summations may chain (or, wrongly declared, loop).
    const TTalvexReportDataSummationField* f = this;
    // Follows the sources until a field with a provider turns up. If C sums B and B sums A, which
    // is bound, the third step returns A's provider. The limit makes a loop end in nullptr.
    for (int depth = 0; f && depth < 64; ++depth) {
        if (f->m_provider) return f->m_provider;
        f = f->m_sourceValueField;
    }
    return nullptr;
}

int TTalvexReportDataSummationField::indexOfKey(const QString& key) const
{
    for (int i = 0; i < m_keys.size(); ++i)
        if (m_keys.at(i).compare(key, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Keys are compared without case and the first spelling is kept: "A" 10, "b" 2, "a" 5 leave "A" 15
// and "b" 2. A new key is appended to both lists, which keeps their indexes in step.
void TTalvexReportDataSummationField::add(const QString& key, platform::Currency value)
{
    const int i = indexOfKey(key);
    if (i >= 0) {
        m_values.SetItem(i, m_values.GetItem(i) + value);
    } else {
        m_values.Add(value);
        m_keys << key;
    }
}

// A provider passed in is searched by field name for this call and takes the place of the bound
// fields; without one the bindings are used.
void TTalvexReportDataSummationField::Accumulate(library::TCustomTalvexDataProvider* provider)
{
    library::TCustomVirtualField* valueField = m_valueField;
    library::TCustomVirtualField* keyField = m_keyField;
    if (provider) {
        valueField = provider->FieldByName(ValueFieldName);
        keyField = KeyFieldName.isEmpty() ? nullptr : provider->FieldByName(KeyFieldName);
    }
    if (valueField && keyField) {
        add(keyField->AsString(), valueField->AsCurrency());
    } else if (valueField) {
        // Without a key the single total lives at index 0. The first value creates it under an
        // empty key, and later ones are added directly: 10 and then 5 give one entry of 15.
        if (m_values.Count() > 0)
            m_values.SetItem(0, m_values.GetItem(0) + valueField->AsCurrency());
        else
            add(QString(), valueField->AsCurrency());
    } else if (m_sourceValueField) {
        // The count is taken first: a summation that names itself as its
        // source must not walk the totals it is appending to.
        const TTalvexReportDataSummationField& source = *m_sourceValueField;
        // The source's totals are added as they stand, so a second call without clearing the
        // source counts them twice.
        const int n = source.Count();
        for (int i = 0; i < n; ++i)
            add(source.KeyAt(i), source.ValueAt(i));
    }
}

TTalvexReportDataSummation::TTalvexReportDataSummation(const QString& name, const QString& sourceName)
    : Name(name.left(50)), UpperName(upperName(name)), SourceName(sourceName)
{
}

// The summation owns the field; the returned pointer stays good until ClearFields.
TTalvexReportDataSummationField* TTalvexReportDataSummation::AddField(const QString& fieldName,
                                                                      const QString& keyFieldName)
{
    m_fields.push_back(std::make_unique<TTalvexReportDataSummationField>(fieldName, keyFieldName, SourceName));
    return m_fields.back().get();
}

int TTalvexReportDataSummation::IndexOfField(const QString& name) const
{
    for (int i = 0; i < FieldCount(); ++i)
        if (m_fields[static_cast<size_t>(i)]->ValueFieldName.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

TTalvexReportDataSummationField* TTalvexReportDataSummation::FieldByName(const QString& name) const
{
    const int i = IndexOfField(name);
    return i < 0 ? nullptr : m_fields[static_cast<size_t>(i)].get();
}

void TTalvexReportDataSummation::ClearFields()
{
    m_fields.clear();
    // Rows are counted over the fields' totals, so with no fields left the position starts again
    // at 0.
    RowIndex = 0;
}

void TTalvexReportDataSummation::ClearValues()
{
    for (auto& f : m_fields)
        f->ClearValues();
}

void TTalvexReportDataSummation::UnbindFields()
{
    for (auto& f : m_fields)
        f->Unbind();
}

void TTalvexReportDataSummation::BindToProvider(library::TCustomTalvexDataProvider* provider)
{
    for (auto& f : m_fields)
        f->BindToProvider(provider);
}

void TTalvexReportDataSummation::BindToSummation(TTalvexReportDataSummation* summation)
{
    for (auto& f : m_fields)
        f->BindToSummation(summation);
}

void TTalvexReportDataSummation::Accumulate(library::TCustomTalvexDataProvider* provider)
{
    for (auto& f : m_fields)
        f->Accumulate(provider);
}

// Fields can hold different numbers of keys, so the longest one sets the number of rows. Without
// fields this is 0.
int TTalvexReportDataSummation::MaxCount() const
{
    int n = 0;
    for (const auto& f : m_fields)
        n = std::max(n, f->Count());
    return n;
}

// RowIndex never passes the row count, and reaching it means that no row is left. Without a
// layout, three totals give 1, 2, 3 and then 3 again.
void TTalvexReportDataSummation::Next(const TListaFormatumFields* layoutFields)
{
    ++RowIndex;
    const int maxCount = MaxCount();
    int visibleCount = maxCount;
    if (layoutFields) {
        visibleCount = 0;
        for (int i = 0; i < layoutFields->Count(); ++i) {
            TListaFormatumField column;
            layoutFields->GetField(i, column);
            if (!column.Visible) continue;
            for (const auto& f : m_fields)
                if (f->Name.compare(column.FieldName, Qt::CaseInsensitive) == 0)
                    visibleCount = std::max(visibleCount, f->Count());
        }
    }
    if (visibleCount < maxCount) RowIndex = maxCount;
    if (RowIndex > maxCount) RowIndex = maxCount;
}

// Raises on a bad index, whereas ByName answers an unknown name with nullptr.
TTalvexReportDataSummation* TTalvexReportDataSummations::Items(int index) const
{
    if (index < 0 || index >= Count()) throw platform::Exception(QStringLiteral("Érvénytelen index"));
    return m_items[static_cast<size_t>(index)].get();
}

TTalvexReportDataSummation* TTalvexReportDataSummations::ByName(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : m_items[static_cast<size_t>(i)].get();
}

// The cut to 50 characters matches the one made when a summation is created, so a longer name
// still finds its entry.
int TTalvexReportDataSummations::IndexOf(const QString& name) const
{
    // Compared in place: no upper case copy per look-up.
    const QStringView cut = QStringView(name).left(50);
    for (int i = 0; i < Count(); ++i)
        if (m_items[static_cast<size_t>(i)]->UpperName.compare(cut, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Names are not checked for duplicates; a look-up by name finds the first.
TTalvexReportDataSummation* TTalvexReportDataSummations::Add(const QString& name, const QString& sourceName)
{
    m_items.push_back(std::make_unique<TTalvexReportDataSummation>(name, sourceName));
    return m_items.back().get();
}

void TTalvexReportDataSummations::Delete(int index)
{
    // Called for its range check, so a bad index raises before the erase.
    Items(index);
    m_items.erase(m_items.begin() + index);
}

void TTalvexReportDataSummations::Clear()
{
    while (!m_items.empty())
        m_items.pop_back();
}

// Names and values stay parallel, and a new flag starts at 0. A name added twice gets two entries,
// of which IndexOf finds the first.
void TTalvexReportFlags::Add(const QString& name)
{
    m_names << name.left(50);
    m_values.push_back(0);
}

int TTalvexReportFlags::IndexOf(const QString& name) const
{
    const QString cut = name.left(50);
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(cut, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TTalvexReportFlags::Clear()
{
    m_names.clear();
    m_values.clear();
}

QString TTalvexReportNameValues::Names(int index) const
{
    const QString& line = Lines.at(index);
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

QString TTalvexReportParameterek::ValueAt(int index) const
{
    const QString name = Names(index);
    // Including the "=" in the test keeps "A" from matching "AB=1". The search starts from the
    // first line, so for "A=1", "A=2" index 1 also gives "1". A name that has no "=" line gives an
    // empty string.
    for (const QString& line : Lines)
        if (line.startsWith(name + QLatin1Char('='))) return line.mid(name.size() + 1);
    return QString();
}

// Names match without case, unlike in ValueAt, and the first match decides. Only the first "="
// separates, so "x=a=b" gives "a=b". An empty result can mean an unknown name, a line without "="
// or an empty value.
QString TTalvexReportVariables::GetValue(const QString& name) const
{
    for (const QString& line : Lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        const QString n = eq < 0 ? line : line.left(eq);
        if (n.compare(name, Qt::CaseInsensitive) == 0) return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return QString();
}

} // namespace output
