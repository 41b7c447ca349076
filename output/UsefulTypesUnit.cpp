/*
 * Keeps the paper size, orientation and margins of an output page, and ordered lists of pages made
 * of text lines. Standard sizes come from the table in SetPaperKind, and the copy constructor and
 * assignment both go through the virtual AssignTo. Page lists own their pages through unique
 * pointers, and copying between lists ends in AddPage, which fills a new page line by line, so two
 * lists never share a page object.
 */
#include "output/UsefulTypesUnit.h"

#include <utility>

namespace output
{

void ClearMargins(TMargins& margins)
{
    margins = TMargins();
}

TTalvexPageInfo::TTalvexPageInfo()
{
    Reset();
}

TTalvexPageInfo::~TTalvexPageInfo() = default;

TTalvexPageInfo::TTalvexPageInfo(const TTalvexPageInfo& other)
{
    Reset();
    other.AssignTo(*this);
}

TTalvexPageInfo& TTalvexPageInfo::operator=(const TTalvexPageInfo& other)
{
    if (this != &other) other.AssignTo(*this);
    return *this;
}

void TTalvexPageInfo::Reset()
{
    // Cleared first because SetPaperKind swaps the sides by this flag; a leftover true would give
    // A4 as 297 by 210.
    m_landscape = false;
    SetPaperKind(pkA4);
    ClearMargins(m_margins);
}

void TTalvexPageInfo::SetPaperKind(unsigned char kind)
{
    static const unsigned sizes[5][2] = {{210, 297}, {149, 210}, {297, 420}, {210, 304}, {304, 348}};
    m_paperKind = kind;
    // Kinds without a table row, such as pkCustom, keep the width and height already set.
    if (kind > 4) return;
    m_width = sizes[kind][0];
    m_height = sizes[kind][1];
    if (m_landscape) std::swap(m_width, m_height);
}

void TTalvexPageInfo::SetCustomSize(unsigned width, unsigned height)
{
    SetPaperKind(pkCustom);
    m_width = width;
    m_height = height;
}

void TTalvexPageInfo::SetSizeIfCustom(unsigned width, unsigned height)
{
    if (m_paperKind != pkCustom) return;
    m_width = width;
    m_height = height;
}

void TTalvexPageInfo::SetOrientation(bool landscape)
{
    m_landscape = landscape;
    if (m_paperKind != pkCustom) {
        // Reloading from the table starts from the unswapped size, so repeated calls do not swap
        // twice: A4 in landscape is 297 by 210 each time.
        SetPaperKind(m_paperKind);
        return;
    }
    if ((m_width > m_height && !landscape) || (m_height > m_width && landscape)) std::swap(m_width, m_height);
}

void TTalvexPageInfo::AssignTo(TTalvexPageInfo& dest) const
{
    dest.SetPaperKind(m_paperKind);
    dest.SetSizeIfCustom(m_width, m_height);
    dest.m_margins = m_margins;
    dest.SetOrientation(m_landscape);
}

TTalvexStringPageList::TTalvexStringPageList() = default;

TTalvexStringPageList::~TTalvexStringPageList()
{
    TTalvexStringPageList::Clear();
}

platform::TStringList* TTalvexStringPageList::Pages(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return m_pages[index].get();
}

int TTalvexStringPageList::NewPage()
{
    m_pages.push_back(std::make_unique<platform::TStringList>());
    return Count() - 1;
}

int TTalvexStringPageList::AddPage(const platform::TStringList& page)
{
    const int index = NewPage();
    platform::TStringList& dest = *m_pages[index];
    for (int i = 0; i < page.Count(); ++i)
        dest.AddObject(page.Strings(i), page.Objects(i));
    return index;
}

void TTalvexStringPageList::AppendPages(const TTalvexStringPageList& source)
{
    // Appending a list to itself needs the count taken beforehand and access by index, since
    // push_back can invalidate the iterators of a range loop. The page passed to AddPage stays in
    // place, as only the unique pointers move.
    if (&source == this) {
        const int n = Count();
        for (int i = 0; i < n; ++i)
            AddPage(*m_pages[i]);
        return;
    }
    for (const auto& page : source.m_pages)
        AddPage(*page);
}

void TTalvexStringPageList::DeletePage(int index)
{
    if (index < 0 || index >= Count()) return;
    m_pages.erase(m_pages.begin() + index);
}

void TTalvexStringPageList::Clear()
{
    while (!m_pages.empty())
        m_pages.pop_back();
}

void TTalvexStringPageList::AssignTo(TTalvexStringPageList& dest) const
{
    // Without this check Clear would empty the source before it is copied.
    if (&dest == this) return;
    dest.Clear();
    dest.AppendPages(*this);
    dest.m_title = m_title;
}

TTalvexStringPageList* TTalvexStringPageLists::Items(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return m_lists[index].get();
}

int TTalvexStringPageLists::Add()
{
    m_lists.push_back(std::make_unique<TTalvexStringPageList>());
    return Count() - 1;
}

TTalvexStringPageList* TTalvexStringPageLists::AddNew()
{
    return m_lists[Add()].get();
}

} // namespace output
