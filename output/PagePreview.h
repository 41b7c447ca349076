#pragma once

// The page language: pagination, regions and variables, page images and their recorded form.

#include "platform/Colors.h"
#include "platform/StringList.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPicture>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QRect;
class QRectF;

namespace output
{

enum class TPageLayouts
{
    plA5,
    plA4,
    plA3,
    plA5L,
    plA4L,
    plA3L,
    plWAC,
    plCustom,
    plNormalLeporello,
    plSzelesLeporello,
    plNormalLeporelloL,
    plSzelesLeporelloL,
};

// Font style bits of the page language.
enum TPageFontStyle
{
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

// The prefix that wraps a page line into a link.
inline constexpr char kPageLinkPrefix[] = "<link=talvexlink://";

// Text that reaches a page line from data: control characters (a line break
// above all) are removed so that the text can never start a command line.
QString PageText(const QString& text);

// MEMO's paragraph and line breaking with the given text measure.
QStringList MemoLines(const QString& text, int width, int maxLines, bool ellipsis,
                      const std::function<int(const QString&)>& measure);

class TPagePreviewObject
{
public:
    explicit TPagePreviewObject(const QString& name) : Name(name) {}
    virtual ~TPagePreviewObject();
    virtual std::unique_ptr<TPagePreviewObject> Clone() const;
    QString Name;
};

class TPagePreviewVariable : public TPagePreviewObject
{
public:
    using TPagePreviewObject::TPagePreviewObject;
    std::unique_ptr<TPagePreviewObject> Clone() const override;
    int Value = 0;
};

// Owns its objects; names are found ignoring case and a leading "$".
class TPagePreviewObjectsList
{
public:
    virtual ~TPagePreviewObjectsList();
    int Count() const { return static_cast<int>(m_items.size()); }
    void Clear();
    int IndexOf(const QString& name) const;
    TPagePreviewObject* Items(int index) const;
    TPagePreviewObject* Find(const QString& name) const { return Items(IndexOf(name)); }
    void Add(std::unique_ptr<TPagePreviewObject> object) { m_items.push_back(std::move(object)); }
    void Delete(int index);
    // Clears Dest and appends a copy of every object.
    virtual void CopyTo(TPagePreviewObjectsList& dest) const;

protected:
    std::vector<std::unique_ptr<TPagePreviewObject>> m_items;
};

class TPagePreviewVariablesList : public TPagePreviewObjectsList
{
public:
    TPagePreviewVariable* SetValue(const QString& name, int value);
    TPagePreviewVariable* Variable(int index) const
    {
        return static_cast<TPagePreviewVariable*>(Items(index));
    }
};

// A region of the page.
class TPagePreviewVisibleObject : public TPagePreviewObject
{
public:
    using TPagePreviewObject::TPagePreviewObject;
    std::unique_ptr<TPagePreviewObject> Clone() const override;
    int DeclaredLeft = 0, DeclaredTop = 0, DeclaredRight = 0, DeclaredBottom = 0;
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int F5 = 0, MinHeight = 0, F7 = 0, F8 = 0;
    TPagePreviewVariablesList Variables; // "_YPos" and "_NextYPos" from before the region
    QString DefiningLine;
};

class TPagePreviewVisibleObjectsList : public TPagePreviewObjectsList
{
public:
    TPagePreviewVisibleObject* Region(int index) const
    {
        return static_cast<TPagePreviewVisibleObject*>(Items(index));
    }
};

class TPagePreviewPictures
{
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    const QImage* Items(int index) const;
    QImage& Add();
    void Clear() { m_items.clear(); }
    void AssignTo(TPagePreviewPictures& dest) const { dest.m_items = m_items; }

private:
    std::vector<QImage> m_items;
};

class TPagePreviewStreams
{
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    QByteArray* Items(int index);
    QByteArray& Add();
    void Clear() { m_items.clear(); }
    void AssignTo(TPagePreviewStreams& dest) const { dest.m_items = m_items; }

private:
    std::vector<QByteArray> m_items;
};

class TPagePreviewPageList
{
public:
    TPagePreviewPageList();
    ~TPagePreviewPageList();
    TPagePreviewPageList(const TPagePreviewPageList&) = delete;
    TPagePreviewPageList& operator=(const TPagePreviewPageList&) = delete;
    int Count() const { return static_cast<int>(m_pages.size()); }
    platform::TStringList* Pages(int index) const;
    platform::TStringList* Last() const { return Pages(Count() - 1); }
    int Add();
    int AddCopy(const platform::TStringList& strings);
    void Delete(int index);
    void Clear();
    void AssignTo(TPagePreviewPageList& dest) const;

private:
    std::vector<std::unique_ptr<platform::TStringList>> m_pages;
};

struct TPagePreviewFontInfoRecord
{
    QString Name;
    int Size = 10;
    int Style = 0;
};

class TPagePreview;
using TPagePreviewOnPageCreateEvent =
    std::function<void(TPagePreview* sender, int height, int width, QPainter* canvas)>;
using TPagePreviewOnClosePage =
    std::function<void(TPagePreview* sender, platform::TStringList& pageSL, int pageIndex)>;
using TPagePreviewOnNewPage = TPagePreviewOnClosePage;

// The interpreter of the page-description language: draws one page into a
// page image (a QPicture in 0.1 mm units), lets pages flow into a page list
// at page ends, and records pages as drawing primitives. Fonts are realised
// at 254 pixels per inch by pixel size, so that one unit is 0.1 mm and the
// metrics do not depend on any screen or printer.
//
// The recorded form (absolute coordinates, lower-case commands) holds
// "setfont=", "setfontstyle=", "setfontname=", "setfontsize=", "text=",
// "rect=", "ellipse=", "shape=" and "line=" lines, and also what a PDF needs
// to look like the page: "fontcolor=", "brushcolor=", "brushstyle=",
// "pencolor=" and "penstyle=" lines whenever these differ from what was last
// recorded (black, clear brush, solid pen at the start), and a "setfont="
// line after POPFONTINFO. Text aligned on its decimal separator, justified
// text and text spaced character by character are recorded where they are
// drawn, left-aligned, so that a reader places them exactly.
class TPagePreview : public QObject
{
public:
    explicit TPagePreview(QObject* owner = nullptr);
    ~TPagePreview() override;

    TPageLayouts PageLayout() const { return m_pageLayout; }
    void SetPageLayout(TPageLayouts layout);
    virtual void SetPageSize(int width, int height);
    int PageWidth() const { return m_pageWidth; }
    int PageHeight() const { return m_pageHeight; }
    bool isShowable() const { return m_hasImage; }
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value) { m_transparent = value; }
    platform::TColor Color() const { return m_color; }
    void SetColor(platform::TColor color) { m_color = color; }
    // Kept for the callers that choose the reference device; page images are
    // always measured on the fixed 254 dpi device.
    bool AltalanosMod() const { return m_altalanosMod; }
    void SetAltalanosMod(bool value) { m_altalanosMod = value; }
    int CharSpacing() const { return m_charSpacing; }

    std::function<void(TPagePreview*)> OnCreate;
    TPagePreviewOnPageCreateEvent OnPageCreate;
    std::function<void(TPagePreview*)> OnPaint;
    TPagePreviewOnClosePage OnBeforeClosePage;
    TPagePreviewOnClosePage OnClosePage;
    TPagePreviewOnNewPage OnNewPage;
    TPagePreviewOnNewPage OnAfterNewPage;

    TPagePreviewPictures& Pictures() { return m_pictures; }
    TPagePreviewStreams& Streams() { return m_streams; }
    TPagePreviewVariablesList& Variables() { return m_variables; }
    TPagePreviewVisibleObjectsList& Regions() { return m_regions; }
    const QPicture& PageImage() const { return m_image; }

    virtual void RenderPage(const platform::TStringList& lines);
    void Draw(QPainter& canvas, int x, int y) const;
    void StretchDraw(QPainter& canvas, const QRectF& rect) const;
    // A Windows-1250 text file of page lines.
    virtual void LoadFromFile(const QString& fileName);
    // The page image in Qt's picture format; nothing without one. Raises on failure.
    virtual void SaveToFile(const QString& fileName) const;
    virtual int Paginate(const platform::TStringList& source, TPagePreviewPageList& pages);
    int Repaginate(const TPagePreviewPageList& source, TPagePreviewPageList& pages);
    virtual void RecordPage(const platform::TStringList& lines, platform::TStringList& dest);
    void SetRecording(bool value);
    bool Recording() const { return m_recording; }
    virtual QString EvaluatePosition(const QString& expression);
    // Hook for commands the interpreter does not know: Line is NAME=arguments
    // with the name upper-cased; true means handled.
    virtual bool ExecuteUnknownCommand(QString& line, QPainter* canvas);

    virtual void NewPage();
    virtual void ClosePage();
    virtual void SaveRegions();
    virtual void RestoreRegions(platform::TStringList& lines);

    void AssignTo(TPagePreview& dest) const;
    void Loaded();

    // Text measures in the current font of the page being interpreted (0.1 mm).
    int TextWidth(const QString& text) const;
    int TextHeight() const;

    struct Canvas;

private:
    void runLines(const QStringList& lines, Canvas& canvas, bool appendToPage);
    void runLine(QStringList& work, int index, Canvas& canvas, bool appendToPage);
    void dispatch(const QString& line, QStringList& work, int index, Canvas& canvas, bool& keepLine);
    void resetVariables();
    int var(const QString& name) const;
    void setVar(const QString& name, int value);
    int evalInt(const QString& expression);
    TPagePreviewVisibleObject* currentRegion() const;
    int offsetX() const;
    int offsetY() const;
    void runEventLines(const TPagePreviewOnClosePage& handler);
    int paginate(const std::vector<const platform::TStringList*>& sources, TPagePreviewPageList& pages);

    // commands
    void cmdSetFont(const QString& args, Canvas& c);
    void cmdText(const QString& cmd, const QString& args, Canvas& c);
    void cmdMemo(const QString& args, Canvas& c);
    void cmdDrawing(const QString& cmd, const QString& args, Canvas& c);
    void cmdRegion(const QString& label, const QString& args);
    void cmdRegionEnd();
    void cmdLineFeed(const QString& args, bool region);
    bool cmdPageEnd(const QString& args, bool region);
    void cmdReplace(const QString& args, QStringList& work, int index);

    // drawing and recording
    // angle: ROTATEDTEXT's turn in degrees counter-clockwise; none for the other text commands.
    void placeText(Canvas& c, int x, int y, const QString& align, const QString& text, bool mtext,
                   int mtextWidth, bool commandLine, std::optional<int> angle = std::nullopt);
    void drawTextPiece(Canvas& c, int recX, int recY, const char* recAlign, int x, int y,
                       const QString& text, std::optional<int> angle = std::nullopt);
    void drawLine(Canvas& c, int x1, int y1, int x2, int y2);
    void drawRect(Canvas& c, int x1, int y1, int x2, int y2);
    void drawEllipse(Canvas& c, int x1, int y1, int x2, int y2);
    void drawRoundRect(Canvas& c, int x1, int y1, int x2, int y2, int cw, int ch);
    void record(const QString& line);
    void recordFont(const Canvas& c, const char* which);
    void recordState(Canvas& c, bool text, bool fill, bool stroke);
    void growRegion(int absRight, int absBottom);

    TPageLayouts m_pageLayout = TPageLayouts::plA4;
    int m_pageWidth = 2100;
    int m_pageHeight = 2970;
    bool m_transparent = true;
    platform::TColor m_color = platform::clWhite;
    bool m_altalanosMod = true;
    int m_charSpacing = 0;

    QPicture m_image;
    bool m_hasImage = false;
    std::unique_ptr<QPainter> m_painter;
    Canvas* m_canvas = nullptr;

    TPagePreviewPictures m_pictures;
    TPagePreviewStreams m_streams;
    TPagePreviewVariablesList m_variables;
    TPagePreviewVisibleObjectsList m_regions;
    std::vector<int> m_regionStack;
    int m_currentRegion = -1;
    QStringList m_savedRegionLines;
    std::vector<TPagePreviewFontInfoRecord> m_fontStack;

    TPagePreviewPageList* m_pages = nullptr;
    bool m_paginating = false;
    bool m_lastPageClosed = false; // the last page of m_pages has been closed already
    bool m_nested = false;
    bool m_recording = false;
    std::unique_ptr<platform::TStringList> m_recorded;
    int m_penX = 0;
    int m_evalDepth = 0;
    qint64 m_replaceGrowth = 0; // characters that REPLACE lines added to the page
    // The page line that the running command was appended to while paginating.
    platform::TStringList* m_appendedPage = nullptr;
    int m_appendedIndex = -1;
    // Colours and styles last written to the recorded form.
    struct RecordedState
    {
        platform::TColor font = platform::clBlack, brush = platform::clBlack, pen = platform::clBlack;
        int brushStyle = 1, penStyle = 0;
    } m_recState;
};

} // namespace output
