/*
 * Keeps a report's column layout in memory, with fields stored by value in a vector and blocks
 * held behind unique_ptr. A search by name yields an index, ignoring case, which then passes the
 * same range check as a direct index, so -1 for an unknown name ends as a null pointer or an
 * emptied field name. Copying runs from the layout down through blocks to fields, replacing what
 * the target held.
 */
#include "output/ListaFormatumUnit.h"

namespace output
{

// The reference points into the vector, so a later NewField or AddField can reallocate and leave
// it dangling; fill the field before adding another.
TListaFormatumField& TListaFormatumFields::NewField()
{
    m_fields.emplace_back();
    return m_fields.back();
}

TListaFormatumField& TListaFormatumFields::AddField(const TListaFormatumField& field)
{
    m_fields.push_back(field);
    return m_fields.back();
}

void TListaFormatumFields::GetField(int index, TListaFormatumField& field) const
{
    if (index < 0 || index >= Count()) {
        field.FieldName.clear();
        return;
    }
    field = m_fields[index];
}

TListaFormatumField* TListaFormatumFields::FieldPtr(int index)
{
    return index < 0 || index >= Count() ? nullptr : &m_fields[index];
}

int TListaFormatumFields::IndexOf(const QString& name) const
{
    // Names are not kept unique when fields are added, so the first match wins.
    for (int i = 0; i < Count(); ++i)
        if (m_fields[i].FieldName.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool TListaFormatumFields::GetFieldByName(const QString& name, TListaFormatumField& field) const
{
    const int i = IndexOf(name);
    GetField(i, field);
    return i >= 0;
}

TListaFormatumField* TListaFormatumFields::FieldPtrByName(const QString& name)
{
    return FieldPtr(IndexOf(name));
}

TListaFormatumBlock::TListaFormatumBlock(const QString& name, const QString& caption)
    : Name(name), Caption(caption)
{
}

void TListaFormatumBlock::Assign(const TListaFormatumBlock& source)
{
    if (&source == this) return;
    Name = source.Name;
    ColumnGap = source.ColumnGap;
    PageInfo.Assign(source.PageInfo);
    Fields.Assign(source.Fields);
}

TListaFormatumBlock* TListaFormatumBlocks::Items(int index) const
{
    return index < 0 || index >= Count() ? nullptr : m_blocks[index].get();
}

int TListaFormatumBlocks::IndexOf(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_blocks[i]->Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

TListaFormatumBlock* TListaFormatumBlocks::Add(const QString& name, const QString& caption)
{
    // The vector owns pointers, so a returned block stays at its address while others are added,
    // until Delete, Clear or Assign destroys it.
    m_blocks.push_back(std::make_unique<TListaFormatumBlock>(name, caption));
    return m_blocks.back().get();
}

void TListaFormatumBlocks::Delete(int index)
{
    if (index >= 0 && index < Count()) m_blocks.erase(m_blocks.begin() + index);
}

void TListaFormatumBlocks::Clear()
{
    while (!m_blocks.empty())
        m_blocks.pop_back();
}

void TListaFormatumBlocks::Assign(const TListaFormatumBlocks& source)
{
    // Without this check, Clear would empty the source before it is copied.
    if (&source == this) return;
    Clear();
    // The block's Assign leaves the caption alone, so it has to be passed to Add here.
    for (const auto& b : source.m_blocks)
        Add(b->Name, b->Caption)->Assign(*b);
}

TListaFormatum::TListaFormatum() : DefaultBlock(QStringLiteral("Alap"), QString()) {}

void TListaFormatum::Clear()
{
    Blocks.Clear();
    DefaultBlock.ClearFields();
}

void TListaFormatum::Assign(const TListaFormatum& source)
{
    if (&source == this) return;
    PageInfo.Assign(source.PageInfo);
    DefaultBlock.Assign(source.DefaultBlock);
    Blocks.Assign(source.Blocks);
}

} // namespace output
