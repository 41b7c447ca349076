#pragma once

#include "library/ListsUnitCurrency.h"
#include "output/ListaFormatumUnit.h"
#include "platform/Currency.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace library
{
class TCustomTalvexDataProvider;
class TCustomVirtualField;
} // namespace library

// What a report keeps next to its script: running totals of provider fields
// (optionally grouped by a key field), named on/off flags, and the name=value
// lists the host hands in as filter parameters and variables.
namespace output
{

class TTalvexReportDataSummation;

class TTalvexReportDataSummationField
{
public:
    TTalvexReportDataSummationField(const QString& fieldName, const QString& keyFieldName,
                                    const QString& sourceName);

    QString Name;
    QString ValueFieldName;
    QString KeyFieldName;
    QString SourceName;

    int Count() const { return m_values.Count(); }
    platform::Currency ValueAt(int index) const { return m_values.GetItem(index); }
    QString KeyAt(int index) const { return m_keys.at(index); }

    void ClearValues();
    void Unbind();
    void BindToProvider(library::TCustomTalvexDataProvider* provider);
    void BindToSummation(TTalvexReportDataSummation* summation);
    // Adds the provider's (or the bound provider's) current value under its
    // key; totals that would leave the currency range raise.
    void Accumulate(library::TCustomTalvexDataProvider* provider);

    library::TCustomTalvexDataProvider* BoundProvider() const { return m_provider; }
    // The provider reached through a summation of summations.
    library::TCustomTalvexDataProvider* SourceProvider() const;

private:
    int indexOfKey(const QString& key) const;
    void add(const QString& key, platform::Currency value);

    library::TCustomTalvexDataProvider* m_provider = nullptr;
    library::TCustomVirtualField* m_valueField = nullptr;
    library::TCustomVirtualField* m_keyField = nullptr;
    TTalvexReportDataSummationField* m_sourceValueField = nullptr;
    TTalvexReportDataSummationField* m_sourceKeyField = nullptr;
    QStringList m_keys;
    library::TCurrencyList m_values;
};

class TTalvexReportDataSummation
{
public:
    TTalvexReportDataSummation(const QString& name, const QString& sourceName);

    QString Name;      // at most 50 characters
    QString UpperName; // Name in upper case
    QString SourceName;
    int RowIndex = 0;

    TTalvexReportDataSummationField* AddField(const QString& fieldName, const QString& keyFieldName);
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    TTalvexReportDataSummationField* Fields(int index) const { return m_fields.at(index).get(); }
    int IndexOfField(const QString& name) const;
    TTalvexReportDataSummationField* FieldByName(const QString& name) const;

    void ClearFields();
    void ClearValues();
    void UnbindFields();
    void BindToProvider(library::TCustomTalvexDataProvider* provider);
    void BindToSummation(TTalvexReportDataSummation* summation);
    void Accumulate(library::TCustomTalvexDataProvider* provider);
    int MaxCount() const;
    void First() { RowIndex = 0; }
    // Advances the row cursor; LayoutFields (may be null) are the columns of
    // the block being printed.
    void Next(const TListaFormatumFields* layoutFields);
    bool IsLast() const { return MaxCount() == RowIndex + 1; }
    bool Eof() const { return MaxCount() == RowIndex; }

private:
    std::vector<std::unique_ptr<TTalvexReportDataSummationField>> m_fields;
};

class TTalvexReportDataSummations
{
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    // "Érvénytelen index" outside the list.
    TTalvexReportDataSummation* Items(int index) const;
    TTalvexReportDataSummation* ByName(const QString& name) const;
    int IndexOf(const QString& name) const;
    TTalvexReportDataSummation* Add(const QString& name, const QString& sourceName);
    void Delete(int index);
    void Clear();

private:
    std::vector<std::unique_ptr<TTalvexReportDataSummation>> m_items;
};

class TTalvexReportFlags
{
public:
    int Count() const { return static_cast<int>(m_names.size()); }
    QString Names(int index) const { return m_names.at(index); }
    void Add(const QString& name);
    int IndexOf(const QString& name) const;
    bool GetFlag(int index) const { return m_values.at(index) > 0; }
    void SetFlag(int index, bool value) { m_values[index] = value ? 1 : 0; }
    void Clear();

private:
    QStringList m_names;
    std::vector<int> m_values;
};

// Lines "name=value".
class TTalvexReportNameValues
{
public:
    QStringList Lines;
    int Count() const { return static_cast<int>(Lines.size()); }
    QString Names(int index) const;
    void Clear() { Lines.clear(); }
    void Add(const QString& name, const QString& value) { Lines << name + QLatin1Char('=') + value; }
};

class TTalvexReportParameterek : public TTalvexReportNameValues
{
public:
    // The value of the first line with that line's name.
    QString ValueAt(int index) const;
};

class TTalvexReportVariables : public TTalvexReportNameValues
{
public:
    // The value of the first line whose name equals Name ignoring case.
    QString GetValue(const QString& name) const;
};

} // namespace output
