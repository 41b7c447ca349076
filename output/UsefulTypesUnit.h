#pragma once

// Output layer (namespace output): the tax-return program's unit of this name.
// Not to be confused with library/UsefulTypesUnit.h, the common class
// library's unit of the same name; include either by its folder.

#include "platform/StringList.h"

#include <QString>

#include <memory>
#include <vector>

// The tax-return program's page geometry and page lists.
namespace output
{

// Page margins in whole millimetres.
struct TMargins
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

void ClearMargins(TMargins& margins);

// Paper kinds of TTalvexPageInfo.
enum : unsigned char
{
    pkA4 = 0,
    pkA5 = 1,
    pkA3 = 2,
    pkNormalLeporello = 3,
    pkSzelesLeporello = 4,
    pkCustom = 5,
};

// The geometry of one output page in millimetres.
class TTalvexPageInfo
{
public:
    TTalvexPageInfo();
    virtual ~TTalvexPageInfo();
    TTalvexPageInfo(const TTalvexPageInfo& other);
    TTalvexPageInfo& operator=(const TTalvexPageInfo& other);

    void Reset();
    void SetPaperKind(unsigned char kind);
    void SetCustomSize(unsigned width, unsigned height);
    void SetSizeIfCustom(unsigned width, unsigned height);
    void SetOrientation(bool landscape);
    // Copies into Dest through its setters, so the result equals this one.
    virtual void AssignTo(TTalvexPageInfo& dest) const;
    void Assign(const TTalvexPageInfo& source) { source.AssignTo(*this); }

    unsigned char PaperKind() const { return m_paperKind; }
    unsigned Width() const { return m_width; }
    unsigned Height() const { return m_height; }
    bool Landscape() const { return m_landscape; }
    TMargins& Margins() { return m_margins; }
    const TMargins& Margins() const { return m_margins; }

private:
    unsigned char m_paperKind = pkA4;
    unsigned m_width = 210;
    unsigned m_height = 297;
    TMargins m_margins;
    bool m_landscape = false;
};

// An ordered list of pages, each a list of page-description lines; owns them.
class TTalvexStringPageList
{
public:
    TTalvexStringPageList();
    virtual ~TTalvexStringPageList();
    TTalvexStringPageList(const TTalvexStringPageList&) = delete;
    TTalvexStringPageList& operator=(const TTalvexStringPageList&) = delete;

    int Count() const { return static_cast<int>(m_pages.size()); }
    // nullptr outside 0..Count-1.
    platform::TStringList* Pages(int index) const;
    int NewPage();
    int AddPage(const platform::TStringList& page);
    void AppendPages(const TTalvexStringPageList& source);
    void DeletePage(int index);
    virtual void Clear();
    // Replaces Dest's pages and title with copies of these.
    virtual void AssignTo(TTalvexStringPageList& dest) const;

    QString Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }

private:
    std::vector<std::unique_ptr<platform::TStringList>> m_pages;
    QString m_title;
};

// A list of page lists; owns the lists it creates.
class TTalvexStringPageLists
{
public:
    int Count() const { return static_cast<int>(m_lists.size()); }
    TTalvexStringPageList* Items(int index) const;
    int Add();
    TTalvexStringPageList* AddNew();

private:
    std::vector<std::unique_ptr<TTalvexStringPageList>> m_lists;
};

} // namespace output
