#pragma once

// PDF export of recorded pages, with the field splitting both PDF outputs share.

#include "output/PagePreview.h"
#include "output/SimplePDFUnit.h"
#include "output/UsefulTypesUnit.h"

#include <QDateTime>
#include <QString>

#include <memory>

class QIODevice;

namespace output
{

// Field splitting shared by the PDF outputs: every field but the last is the
// text up to the next ";" (empty, with all later fields, once no ";" is
// left); the last field is everything after the preceding ";".
QStringList SplitPageFields(const QString& args, int count);
// A field read as an integer (leading blanks allowed); anything else gives Default.
int PageFieldInt(const QString& field, int defaultValue = 0);
// 0.1 mm to points.
double TenthMMToPoint(int value);
// The line without its link wrapper, when it has one.
QString StripPageLink(const QString& line);
// Style words: 1 bold, 2 italic, 4 underline, as the text holds "BOLD",
// "ITALIC", "UNDERLINE" (anywhere); 0 when it holds "NORMAL".
unsigned char ParseFontStyle(const QString& text);
// The standard PDF font kind of a family name (upper case): Arial 0, Courier
// and Courier New 4, Times New Roman 8, plus 1 for bold and 2 for italic; any
// other name keeps Kind. ArialNarrow: "ARIAL NARROW" counts as Arial.
int StandardFontKind(const QString& upperName, int kind, bool bold, bool italic, bool arialNarrow);
// The family name of a standard font kind, as StandardFontKind reads it.
QString StandardFontFamily(int kind);

// The font commands that both PDF outputs read ("setfont", "setfontsize",
// "setfontname", "setfontstyle") with the style flags they keep; kind and
// size go to the writer's current font.
class TPDFFontState
{
public:
    explicit TPDFFontState(bool arialNarrow) : m_arialNarrow(arialNarrow) {}
    // Cmd in lower case; false when it is none of the font commands.
    bool Apply(const QString& cmd, const QString& args, TSimplePDFClass& pdf);
    bool Bold = false, Italic = false, Underline = false;

private:
    void applyStyle(const QString& words);
    int kindFor(const QString& upperName, const TSimplePDFClass& pdf) const;
    bool m_arialNarrow;
};

// Turns recorded pages (the primitive form of the page interpreter) into one
// PDF file through the PDF writer, with the standard fonts named after the
// system's Arial, Courier New and Times New Roman families.
class TPagePreviewPDFExport
{
public:
    TPagePreviewPDFExport();
    virtual ~TPagePreviewPDFExport();
    TPagePreviewPDFExport(const TPagePreviewPDFExport&) = delete;
    TPagePreviewPDFExport& operator=(const TPagePreviewPDFExport&) = delete;

    // An invalid CreationDate means the present moment.
    void SetInfo(const QString& producer, const QString& author, const QString& creator,
                 const QString& keywords, const QString& subject, const QString& title,
                 const QDateTime& creationDate = QDateTime());
    // The number of pages written, or -1 with the reason in the last-error
    // record. The file is written beside its target and renamed into place,
    // so a failed export leaves an existing file as it was.
    int Export(const TTalvexStringPageList& pages, const QString& fileName);
    // The document reaches Stream only when it is whole.
    int ExportToStream(const TTalvexStringPageList& pages, QIODevice& stream);

    TTalvexPageInfo& PageInfo() { return m_pageInfo; }
    TPagePreviewStreams& Streams() { return m_streams; }
    TSimplePDFClass& PDF() { return *m_pdf; }

private:
    struct State;
    void exportLine(const QString& line, State& state);

    std::unique_ptr<TSimplePDFClass> m_pdf;
    TTalvexPageInfo m_pageInfo;
    TPagePreviewStreams m_streams;
};

} // namespace output
