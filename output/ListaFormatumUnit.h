#pragma once

#include "output/UsefulTypesUnit.h"

#include <QString>

#include <memory>
#include <vector>

// The column layout of a tabular report: named blocks of column definitions,
// each with a column gap and a page info.
namespace output
{

struct TListaFormatumField
{
    int FieldId = 0;
    QString FieldName; // at most 50 characters
    QString BlockName; // at most 50 characters
    QString Caption;   // at most 255 characters
    int Width = 30;
    int Alignment = 0;
    int Row = 1;
    int Position = 0;
    QString DisplayFormat; // at most 50 characters
    int Options = 0;
    bool Visible = false;
    int OffsetX = 0;
    int DataAlignment = 0;
    int FontStyle = -1;
};

class TListaFormatumFields
{
public:
    int Count() const { return static_cast<int>(m_fields.size()); }
    void Clear() { m_fields.clear(); }
    TListaFormatumField& NewField();
    TListaFormatumField& AddField(const TListaFormatumField& field);
    // Outside the list only Field's FieldName is emptied.
    void GetField(int index, TListaFormatumField& field) const;
    TListaFormatumField* FieldPtr(int index);
    int IndexOf(const QString& name) const;
    bool GetFieldByName(const QString& name, TListaFormatumField& field) const;
    TListaFormatumField* FieldPtrByName(const QString& name);
    void Assign(const TListaFormatumFields& source) { m_fields = source.m_fields; }

private:
    std::vector<TListaFormatumField> m_fields;
};

class TListaFormatumBlock
{
public:
    TListaFormatumBlock(const QString& name, const QString& caption);
    QString Name;
    QString Caption;
    TListaFormatumFields Fields;
    int ColumnGap = 3;
    TTalvexPageInfo PageInfo;
    void ClearFields() { Fields.Clear(); }
    // Name, column gap, page info and fields; the caption stays.
    void Assign(const TListaFormatumBlock& source);
};

class TListaFormatumBlocks
{
public:
    int Count() const { return static_cast<int>(m_blocks.size()); }
    TListaFormatumBlock* Items(int index) const;
    int IndexOf(const QString& name) const;
    TListaFormatumBlock* ByName(const QString& name) const { return Items(IndexOf(name)); }
    TListaFormatumBlock* Add(const QString& name, const QString& caption);
    void Delete(int index);
    void Clear();
    void Assign(const TListaFormatumBlocks& source);

private:
    std::vector<std::unique_ptr<TListaFormatumBlock>> m_blocks;
};

class TListaFormatum
{
public:
    TListaFormatum();
    TTalvexPageInfo PageInfo;
    TListaFormatumBlock DefaultBlock;
    TListaFormatumBlocks Blocks;
    // The blocks and the default block's fields; the page info stays.
    void Clear();
    TListaFormatumFields& DefaultFields() { return DefaultBlock.Fields; }
    void Assign(const TListaFormatum& source);
};

} // namespace output
