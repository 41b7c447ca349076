#pragma once

// A small PDF writer with the standard fonts built in, for the page and report exports.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <vector>

class QIODevice;

namespace output
{

// One of the twelve standard fonts: 0-3 sans-serif, 4-7 monospaced, 8-11
// serif, each as plain, bold, italic, bold italic. Size in whole points.
struct TSimplePDFFont
{
    int Kind = 0;
    int Size = 10;
};

// Font styles of a custom font entry (bit values).
enum TSimplePDFFontStyle
{
    pfsBold = 1,
    pfsItalic = 2,
    pfsUnderline = 4,
};

struct TSimplePDFCustomFont
{
    QString Name;
    int Style = 0;
    int Tag = 0;
    std::array<short, 224> Widths{};
};

double MMToPoint(double mm);
double PointToMM(double pt);
// Fixed point with exactly four decimals, rounded half away from zero.
QString FormatPDFNumber(double value);

// A PDF 1.4 writer of text and line art: the document is built in memory,
// streams are not compressed and fonts are not embedded, so the output is
// fully determined by the calls. Coordinates are points from the top-left
// corner of the page, y growing downward. Text is Windows-1250: the fonts
// declare WinAnsiEncoding with the Central European letters mapped through
// /Differences, and widths come from built-in tables of the published
// standard-font metrics, so a document is the same on every machine.
class TSimplePDFClass
{
public:
    TSimplePDFClass();
    virtual ~TSimplePDFClass();
    TSimplePDFClass(const TSimplePDFClass&) = delete;
    TSimplePDFClass& operator=(const TSimplePDFClass&) = delete;

    // Document information.
    QString Producer, Author, Creator, Keywords, Subject, Title;
    QDateTime CreationDate;

    int FontMode() const { return m_fontMode; }
    void SetFontMode(int mode) { m_fontMode = mode; }
    TSimplePDFFont& CurrentFont() { return m_currentFont; }
    const TSimplePDFFont& CurrentFont() const { return m_currentFont; }
    int CurrentCustomFont() const { return m_currentCustomFont; }
    void SetCurrentCustomFont(int index) { m_currentCustomFont = index; }
    bool Underline() const { return m_underline; }
    void SetUnderline(bool value) { m_underline = value; }
    double UnderlineOffset() const { return m_underlineOffset; }

    void SetPageSize(double widthMM, double heightMM);
    double PageWidth() const { return m_pageWidth; }
    double PageHeight() const { return m_pageHeight; }
    int PageCount() const { return m_pageCount; }

    void BeginDoc();
    void NewPage();
    void EndDoc();
    // The file is written beside its target and renamed into place; a failure raises.
    void SaveToFile(const QString& fileName) const;
    void SaveToStream(QIODevice& stream) const;
    const QByteArray& Document() const { return m_doc; }

    void SetLineWidth(double width);
    void MoveTo(double x, double y);
    void Line(bool stroke, double x1, double y1, double x2, double y2);
    void Rectangle(bool stroke, double x1, double y1, double x2, double y2);
    void CurveTo(bool stroke, double x1, double y1, double x2, double y2, double x3, double y3);
    void Ellipse(bool stroke, double centerX, double centerY, double width, double height);
    void QuarterArc(int quadrant, bool stroke, double centerX, double centerY, double width, double height);
    void RoundRect(double x1, double y1, double x2, double y2, double radiusX, double radiusY);
    void PaintPath(int kind);
    // Colours of filling (text included) and stroking, 0..255 per channel.
    void SetFillColor(int red, int green, int blue);
    void SetStrokeColor(int red, int green, int blue);
    // Align 0 left, 1 right, 2 centre. TopBased: Y is the top of the text, else its baseline.
    void TextOut(const QString& text, int align, bool topBased, double x, double y);

    virtual double TextWidth(const QString& text) const;
    virtual int TextWidthTenthMM(const QString& text) const;
    int FitCharCount(const QString& text, double maxWidth) const;
    double Ascent() const { return m_currentFont.Size * 0.85; }

    virtual int AddCustomFont(const QString& name, int style, int tag);
    const std::vector<TSimplePDFCustomFont>& CustomFonts() const { return m_customFonts; }

    // Images: an RGB picture drawn into the rectangle (points, top-left based).
    virtual int AddImage(const class QImage& image);
    void DrawImage(int index, double x, double y, double width, double height);

    // Widths (thousandths of the size) of the byte codes 32..255 for a font kind.
    const std::array<short, 224>* WidthTable(int kind) const;

protected:
    virtual void WriteLine(const QByteArray& line);
    virtual void WriteLines(std::initializer_list<const char*> lines);
    virtual int MarkObjectStart();
    virtual void EndObject();
    virtual void MarkStreamStart();
    virtual void MarkStreamEnd();
    virtual void WriteHeader();
    virtual void WriteFont(int index);
    virtual void WriteFontDescriptor(int index);
    virtual void WriteInfo();
    virtual void WriteFonts();
    virtual void WritePages();
    virtual void WritePage(int index);
    virtual void WriteCatalog();
    virtual void WriteXRefAndTrailer();
    virtual void WriteOutlines();
    virtual void WriteResources();
    virtual void WriteImage(int index);
    virtual void BeginContent();
    virtual void EndContent();

private:
    void appendNumber(double value);
    void appendPoint(double x, double y);
    void appendInt(qint64 value);
    void endLine();
    void appendEscapedText(const QByteArray& bytes);
    double bytesWidth(const QByteArray& bytes) const;
    const std::array<short, 224>* currentWidths() const;
    QByteArray customBaseFont(int index) const;

    QByteArray m_doc;
    std::vector<qint64> m_objectOffsets;
    std::vector<int> m_contentObjects;
    std::vector<int> m_fontObjects;
    std::vector<int> m_imageObjects;
    int m_lastObject = 0;
    int m_pageCount = 0;
    int m_pagesObject = 0;
    int m_catalogObject = 0;
    int m_outlinesObject = 0;
    int m_resourcesObject = 0;
    int m_firstPageObject = 0;
    qint64 m_streamStart = 0;
    bool m_contentOpen = false;

    TSimplePDFFont m_currentFont;
    int m_fontMode = 0;
    double m_pageWidth = 0;
    double m_pageHeight = 0;
    bool m_underline = false;
    double m_underlineOffset = 2.0;

    std::vector<TSimplePDFCustomFont> m_customFonts;
    int m_currentCustomFont = -1;

    struct Image
    {
        int width = 0;
        int height = 0;
        QByteArray rgb;
    };
    std::vector<Image> m_images;
};

} // namespace output
