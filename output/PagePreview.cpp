/*
 * Interprets pages written as text lines of the form label:COMMAND=arguments and turns them into a
 * QPicture, a recorded list of simpler lines, or a list of paginated pages. RenderPage prepares a
 * Canvas with the drawing state and passes the lines in order through runLine and dispatch to the
 * command methods. These share named variables such as _YPos, the pen position and the stack of
 * open regions, so earlier lines decide where later ones land. Pagination runs the same
 * interpreter without a painter, copies the lines onto the last page of m_pages and starts a new
 * page at page-end lines. Coordinates are tenths of a millimetre.
 */
#include "output/PagePreview.h"

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/SafeSave.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPen>
#include <QRectF>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace output
{

using platform::TStringList;

namespace
{

// The values are indexes into kPenStyleNames: the PENSTYLE command stores the position of the
// matching word, so both lists must keep the same order.
enum PenStyle
{
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame,
    psProba,
};

// Indexes both kBrushStyleNames and the table of Qt brush styles in applyBrush; a new value needs
// an entry at the same position in each.
enum BrushStyle
{
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross,
};

// Searched by position: "DOT" stands at index 2 and therefore selects psDot.
const char* const kPenStyleNames[] = {"SOLID",      "DASH",  "DOT",         "DASHDOT",
                                      "DASHDOTDOT", "CLEAR", "INSIDEFRAME", "PROBA"};
// Used in both directions: BRUSHSTYLE searches it for a word, and recordState writes the word back
// in lower case.
const char* const kBrushStyleNames[] = {"SOLID",     "CLEAR",     "HORIZONTAL", "VERTICAL",
                                        "FDIAGONAL", "BDIAGONAL", "CROSS",      "DIAGCROSS"};
// The index found here is stored as the pen mode and picks the entry in the composition mode table
// of applyPen, which has the same sixteen positions.
const char* const kPenModeNames[] = {
    "BLACK",       "WHITE",      "NOP",   "NOT",      "COPY", "NOTCOPY", "MERGEPENNOT", "MASKPENNOT",
    "MERGENOTPEN", "MASKNOTPEN", "MERGE", "NOTMERGE", "MASK", "NOTMASK", "XOR",         "NOTXOR"};
// Position of "COPY" in kPenModeNames, the mode a fresh Canvas starts with.
constexpr int kPenModeCopy = 4;
// Position of "NOP"; a pen in this mode leaves no outline and is recorded as a clear pen.
constexpr int kPenModeNop = 2;

// Callers set their own fallback (0 or -1) after a false result instead of relying on what value
// then holds.
bool wholeInt(const QString& text, int& value)
{
    return platform::TryStrToInt(text, value);
}

// Positions, lengths, widths and spacings beyond 10 km mean nothing on a
// page; keeping them there keeps the arithmetic on them inside the integer
// range.
constexpr int kPositionLimit = 100000000;

// Takes 64 bits so that callers can widen a sum or product before it is cut back: 2000000000
// becomes 100000000. Two limited values added together stay well inside an int.
int limited(qint64 v)
{
    return static_cast<int>(std::clamp<qint64>(v, -kPositionLimit, kPositionLimit));
}

// What REPLACE lines may add to the lines of one page, in characters.
constexpr qint64 kReplaceGrowthLimit = qint64(1) << 24;

// Rounds to the nearest integer, halves to the even neighbour.
int roundEven(double v)
{
    // Relies on the default floating-point rounding mode: 22.5 gives 22 and 23.5 gives 24, where
    // lround would give 23 for the first. The caller must keep v inside the int range.
    return static_cast<int>(std::nearbyint(v));
}

// Strips spaces alone; tabs and trailing blanks stay, since they may belong to the text to be
// printed.
QString removeLeadingBlanks(const QString& s)
{
    int i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    return s.mid(i);
}

// Takes the text up to the next ";" into field; false (args untouched) when
// no ";" is left.
bool takeField(QString& args, QString& field)
{
    const int p = args.indexOf(QLatin1Char(';'));
    if (p < 0) return false;
    // What follows the last wanted field stays in args, separators included. Three calls on "10;
    // 20; left; a;b" leave " a;b", which is how printed text can contain semicolons.
    field = args.left(p);
    args = args.mid(p + 1);
    return true;
}

// The words are those addStyleWords looks for, so a recorded style can be read back; bold and
// italic together give "bold italic". No style at all is written as "normal", the word that clears
// the style when read.
QString styleWords(int style)
{
    QStringList words;
    if (style & fsBold) words << QStringLiteral("bold");
    if (style & fsItalic) words << QStringLiteral("italic");
    if (style & fsUnderline) words << QStringLiteral("underline");
    if (style & fsStrikeOut) words << QStringLiteral("strikeout");
    return words.isEmpty() ? QStringLiteral("normal") : words.join(QLatin1Char(' '));
}

// Expects text already in capitals and looks for the words anywhere in it, so their order and
// separators do not matter. It can add styles but not remove them; callers pass 0 as style when
// the old ones must go.
int addStyleWords(const QString& upper, int style)
{
    if (upper.contains(QLatin1String("BOLD"))) style |= fsBold;
    if (upper.contains(QLatin1String("ITALIC"))) style |= fsItalic;
    if (upper.contains(QLatin1String("UNDERLINE"))) style |= fsUnderline;
    if (upper.contains(QLatin1String("STRIKEOUT"))) style |= fsStrikeOut;
    return style;
}

// The cast to uint keeps a minus sign out of the text, and the width of 8 pads with zeros: 255
// becomes "$000000FF".
QString colorText(platform::TColor c)
{
    return QStringLiteral("$%1").arg(static_cast<uint>(c), 8, 16, QLatin1Char('0')).toUpper();
}

// Colour arguments: one quote character at each end is dropped.
platform::TColor parseColour(const QString& args)
{
    // The quotes at the two ends need not match, and blanks are trimmed both outside and inside
    // them: " 'x ' " yields "x".
    QString s = args.trimmed();
    if (!s.isEmpty() && (s.endsWith(QLatin1Char('\'')) || s.endsWith(QLatin1Char('"')))) s.chop(1);
    // Tested for emptiness again because a text of one single quote character has already been
    // used up by the line before.
    if (!s.isEmpty() && (s.startsWith(QLatin1Char('\'')) || s.startsWith(QLatin1Char('"')))) s.remove(0, 1);
    return platform::StringToColor(s.trimmed());
}

// Font metrics are bound to this device so that widths, and with them line breaks and page breaks,
// do not depend on the screen or printer in use.
const QImage& measuringDevice()
{
    // 254 dots per inch: one pixel is 0.1 mm.
    static const QImage device = [] {
        // One pixel is enough, because the image lends its resolution and is not drawn on. 10000
        // dots per metre are 10 per millimetre.
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(10000);
        image.setDotsPerMeterY(10000);
        return image;
    }();
    return device;
}

} // namespace

// Drops control characters, line breaks and tabs among them, so that data put into a page line
// cannot split it into two. Semicolons are kept, so the text belongs in the last field of a
// command.
QString PageText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 32 && c.unicode() != 127) out.append(c);
    return out;
}

// ---- objects and lists --------------------------------------------------

TPagePreviewObject::~TPagePreviewObject() = default;

// Lists copy their entries through this virtual method; copying through the base type would cut
// off the fields of a derived object.
std::unique_ptr<TPagePreviewObject> TPagePreviewObject::Clone() const
{
    return std::make_unique<TPagePreviewObject>(*this);
}

std::unique_ptr<TPagePreviewObject> TPagePreviewVariable::Clone() const
{
    return std::make_unique<TPagePreviewVariable>(*this);
}

// Copies field by field because the object owns a list of variables, whose entries have to be
// cloned through CopyTo. A field added to the type has to be added here as well, or copies of a
// region will lack it.
std::unique_ptr<TPagePreviewObject> TPagePreviewVisibleObject::Clone() const
{
    auto copy = std::make_unique<TPagePreviewVisibleObject>(Name);
    copy->DeclaredLeft = DeclaredLeft;
    copy->DeclaredTop = DeclaredTop;
    copy->DeclaredRight = DeclaredRight;
    copy->DeclaredBottom = DeclaredBottom;
    copy->Left = Left;
    copy->Top = Top;
    copy->Right = Right;
    copy->Bottom = Bottom;
    copy->F5 = F5;
    copy->MinHeight = MinHeight;
    copy->F7 = F7;
    copy->F8 = F8;
    copy->DefiningLine = DefiningLine;
    Variables.CopyTo(copy->Variables);
    return copy;
}

TPagePreviewObjectsList::~TPagePreviewObjectsList()
{
    Clear();
}

void TPagePreviewObjectsList::Clear()
{
    // Entries are destroyed from the last to the first, the reverse of the order in which they
    // were added.
    while (!m_items.empty())
        m_items.pop_back();
}

// One leading "$" is dropped and case is ignored, so "$_YPos" and "_ypos" find the same entry.
// With duplicate names the first one wins; an unknown name gives -1.
int TPagePreviewObjectsList::IndexOf(const QString& name) const
{
    QString n = name;
    if (n.startsWith(QLatin1Char('$'))) n.remove(0, 1);
    for (int i = 0; i < Count(); ++i)
        if (m_items[i]->Name.compare(n, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// The list keeps ownership of the object. An index outside the list gives null, so a result of
// IndexOf can be passed on without a check and the pointer tested instead.
TPagePreviewObject* TPagePreviewObjectsList::Items(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return m_items[index].get();
}

// An index outside the list is ignored. Later entries move down by one, so indexes kept elsewhere
// no longer fit after a removal.
void TPagePreviewObjectsList::Delete(int index)
{
    if (index >= 0 && index < Count()) m_items.erase(m_items.begin() + index);
}

// Makes deep copies, so the two lists share no objects afterwards.
void TPagePreviewObjectsList::CopyTo(TPagePreviewObjectsList& dest) const
{
    // Copying onto itself must stop here: the Clear below would destroy the source.
    if (&dest == this) return;
    dest.Clear();
    for (const auto& item : m_items)
        dest.m_items.push_back(item->Clone());
}

// Changes the variable in place when the name exists, in any case or with a leading "$", and
// appends it otherwise. The list owns the returned object, so the pointer is good until the entry
// is deleted or the list cleared.
TPagePreviewVariable* TPagePreviewVariablesList::SetValue(const QString& name, int value)
{
    const int i = IndexOf(name);
    TPagePreviewVariable* v = nullptr;
    if (i >= 0) {
        v = static_cast<TPagePreviewVariable*>(m_items[i].get());
    } else {
        auto created = std::make_unique<TPagePreviewVariable>(name);
        // The plain pointer is taken before the move, which leaves created empty.
        v = created.get();
        m_items.push_back(std::move(created));
    }
    v->Value = value;
    return v;
}

// The index is the picture number a PICTURE or STRETCHPICTURE line names; a number outside the
// list gives null, and such a line draws nothing.
const QImage* TPagePreviewPictures::Items(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return &m_items[index];
}

// Appends an empty image for the caller to fill in through the reference.
QImage& TPagePreviewPictures::Add()
{
    m_items.emplace_back();
    return m_items.back();
}

// Returns a pointer into the list, so changes made through it change the stored bytes; null for an
// index outside the list.
QByteArray* TPagePreviewStreams::Items(int index)
{
    if (index < 0 || index >= Count()) return nullptr;
    return &m_items[index];
}

// Appends an empty byte array that the caller fills through the reference.
QByteArray& TPagePreviewStreams::Add()
{
    m_items.emplace_back();
    return m_items.back();
}

TPagePreviewPageList::TPagePreviewPageList() = default;
TPagePreviewPageList::~TPagePreviewPageList()
{
    Clear();
}

// The page stays owned by the list, and deleting it or clearing the list ends the life of the
// pointer. An index outside the list gives null.
TStringList* TPagePreviewPageList::Pages(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return m_pages[index].get();
}

// Returns the index of the new, empty page. During pagination this page at once becomes the one
// that runLine appends to.
int TPagePreviewPageList::Add()
{
    m_pages.push_back(std::make_unique<TStringList>());
    return Count() - 1;
}

// The page gets its own copy of the strings, so later changes to the argument do not reach it.
int TPagePreviewPageList::AddCopy(const TStringList& strings)
{
    m_pages.push_back(std::make_unique<TStringList>(strings));
    return Count() - 1;
}

void TPagePreviewPageList::Delete(int index)
{
    if (index >= 0 && index < Count()) m_pages.erase(m_pages.begin() + index);
}

void TPagePreviewPageList::Clear()
{
    while (!m_pages.empty())
        m_pages.pop_back();
}

// Every page is copied, and a list assigned to itself is left alone because Clear would empty the
// source first.
void TPagePreviewPageList::AssignTo(TPagePreviewPageList& dest) const
{
    if (&dest == this) return;
    dest.Clear();
    for (const auto& p : m_pages)
        dest.AddCopy(*p);
}

// ---- drawing state ------------------------------------------------------

struct TPagePreview::Canvas
{
    QPainter* painter = nullptr; // none: a scratch canvas that draws nothing
    // Set on the canvases that pagination makes for its event and region lines.
    bool scratch = false;
    // These font defaults are repeated in resetFont; the two have to agree, so that DEFAULT brings
    // back the font a page starts with.
    QString fontName = QStringLiteral("Courier");
    int fontSize = 10;
    int fontStyle = 0;
    int pitch = 0; // 0 default, 1 fixed, 2 variable
    platform::TColor fontColor = platform::clBlack;
    int penStyle = psSolid;
    int penMode = kPenModeCopy;
    int penWidth = 1;
    platform::TColor penColor = platform::clBlack;
    // Clear by default, so text gets no background and shapes no filling until a line sets a
    // brush.
    int brushStyle = bsClear;
    platform::TColor brushColor = platform::clBlack;

    // Whoever changes the name, size, style or pitch has to set this, or measuring and drawing go
    // on with the previous font. The colour is not part of the QFont and needs no such mark. The
    // members are mutable because even a const Canvas builds its font when it is first asked for a
    // width.
    mutable bool fontDirty = true;
    mutable QFont font;
    mutable std::unique_ptr<QFontMetricsF> metrics;

    // Pen and brush are left as they are; the font colour goes back to black together with the
    // font.
    void resetFont()
    {
        fontName = QStringLiteral("Courier");
        fontSize = 10;
        fontStyle = 0;
        pitch = 0;
        fontColor = platform::clBlack;
        fontDirty = true;
    }

    // Builds the QFont, its metrics and its table of advances on first use after a change, and
    // returns the kept one otherwise. Sizes become pixels of 0.1 mm: 10 points are 10 * 254 / 72 =
    // 35.28, thus 35 pixels. Extreme sizes end at 1 or 10000 pixels.
    const QFont& realised() const
    {
        if (fontDirty) {
            // An empty name would leave the font engine without a family to
            // fall back on; the page's default font stands in.
            font = QFont(fontName.trimmed().isEmpty() ? QStringLiteral("Courier") : fontName);
            // Point sizes realised at 254 pixels per inch, rounded as the
            // old drawing layer did (MulDiv).
            font.setPixelSize(static_cast<int>(std::clamp(std::lround(fontSize * 254.0 / 72.0), 1L, 10000L)));
            font.setBold(fontStyle & fsBold);
            font.setItalic(fontStyle & fsItalic);
            font.setUnderline(fontStyle & fsUnderline);
            font.setStrikeOut(fontStyle & fsStrikeOut);
            // Hinting would fit the glyphs to a pixel grid and change their widths from one device
            // to another.
            font.setHintingPreference(QFont::PreferNoHinting);
            // Widths are added up character by character, so the drawn text must not be kerned
            // either, or it would end somewhere other than measured.
            font.setKerning(false);
            if (pitch == 1) font.setFixedPitch(true);
            // The style hint guides Qt to a similar family when the named one is not installed:
            // typewriter for Courier or a fixed pitch, serif for Times, sans serif for the rest.
            const QString upper = fontName.toUpper();
            if (pitch == 1 || upper.startsWith(QLatin1String("COURIER")))
                font.setStyleHint(QFont::TypeWriter);
            else if (upper.startsWith(QLatin1String("TIMES")))
                font.setStyleHint(QFont::Serif);
            else
                font.setStyleHint(QFont::SansSerif);
            metrics = std::make_unique<QFontMetricsF>(font, &measuringDevice());
            // Shared by all canvases and kept until the program ends, so a page that switches
            // between a few fonts measures each character of each font once.
            static QHash<QString, std::shared_ptr<Advances>> caches;
            auto& slot = caches[font.key() + QString::number(pitch)];
            if (!slot) slot = std::make_shared<Advances>();
            // Holding a share of the table keeps it valid for this canvas even when the hash grows
            // and moves its entries.
            advances = slot;
            fontDirty = false;
        }
        return font;
    }

    // The way to reach the metrics: it rebuilds the font first if needed, while the member itself
    // may be empty or belong to the previous font.
    const QFontMetricsF& fm() const
    {
        realised();
        return *metrics;
    }

    // Text widths are the sum of the characters' advances, as the old
    // drawing layer measured them (no kerning, no shaping across
    // characters); the advances are kept per realised font.
    struct Advances
    {
        std::array<double, 0x180> latin; // Latin-1 and Latin Extended-A; negative: not measured yet
        QHash<char16_t, double> other;
        Advances() { latin.fill(-1); }
    };
    mutable std::shared_ptr<Advances> advances;

    // Fractions are added up and rounded once at the end. Three characters of 17.4 give 52.2, thus
    // 52; rounding each of them would give 51.
    int width(const QString& text) const
    {
        // Called for its effect: it makes sure that metrics and advances exist and match the
        // current font before advance uses them.
        fm();
        double total = 0;
        for (QChar ch : text)
            total += advance(ch);
        return limited(std::llround(total));
    }

    // Requires that fm() or realised() has run since the last font change. It works on single
    // UTF-16 units and measures each one the first time it is met.
    double advance(QChar ch) const
    {
        Advances& cache = *advances;
        const char16_t u = ch.unicode();
        if (u < cache.latin.size()) {
            double& a = cache.latin[u];
            if (a < 0) a = metrics->horizontalAdvance(ch);
            return a;
        }
        // Characters beyond the array, from U+0180 upwards, are kept in a hash instead of a much
        // larger array.
        auto it = cache.other.constFind(u);
        if (it == cache.other.constEnd()) it = cache.other.insert(u, metrics->horizontalAdvance(ch));
        return it.value();
    }

    // The longest prefix of text that, followed by suffix, is no wider than width.
    int fitPrefix(const QString& text, const QString& suffix, int width) const
    {
        fm();
        double suffixWidth = 0;
        for (QChar ch : suffix)
            suffixWidth += advance(ch);
        double total = suffixWidth;
        // -1 marks that not even the suffix fits; the result is then still 0, an empty prefix.
        int fits = std::lround(total) <= width ? 0 : -1;
        for (int i = 0; i < text.size(); ++i) {
            total += advance(text.at(i));
            // The last length that fits is kept. With a suffix of 30, letters of 20 and a width of
            // 75 the totals are 50, 70 and 90, so two letters remain.
            if (std::lround(total) <= width) fits = i + 1;
        }
        return std::max(fits, 0);
    }

    int height() const { return static_cast<int>(std::lround(fm().height())); }
    int ascent() const { return static_cast<int>(std::lround(fm().ascent())); }

    // Moves the pen settings onto the painter just before an outline is drawn; without a painter,
    // as in pagination, there is nothing to set.
    void applyPen() const
    {
        if (!painter) return;
        // Neither case draws an outline, but a shape can still be filled by its brush.
        if (penStyle == psClear || penMode == kPenModeNop) {
            painter->setPen(Qt::NoPen);
            return;
        }
        QColor color = platform::ToQColor(penColor);
        // Modes 0 and 1, BLACK and WHITE, are done by replacing the colour, which is why their
        // entries in the table are plain SourceOver.
        if (penMode == 0)
            color = Qt::black;
        else if (penMode == 1)
            color = Qt::white;
        // The raster operations of a pen, in the order of the PENMODE keywords;
        // they take effect when the page image is replayed onto a raster device.
        static const QPainter::CompositionMode modes[16] = {
            QPainter::CompositionMode_SourceOver,      QPainter::CompositionMode_SourceOver,
            QPainter::CompositionMode_SourceOver,      QPainter::RasterOp_NotDestination,
            QPainter::CompositionMode_SourceOver,      QPainter::RasterOp_NotSource,
            QPainter::RasterOp_SourceOrNotDestination, QPainter::RasterOp_SourceAndNotDestination,
            QPainter::RasterOp_NotSourceOrDestination, QPainter::RasterOp_NotSourceAndDestination,
            QPainter::RasterOp_SourceOrDestination,    QPainter::RasterOp_NotSourceAndNotDestination,
            QPainter::RasterOp_SourceAndDestination,   QPainter::RasterOp_NotSourceOrNotDestination,
            QPainter::RasterOp_SourceXorDestination,   QPainter::RasterOp_NotSourceXorDestination,
        };
        // The mode stays set on the painter after the outline; drawTextPiece sets SourceOver again
        // for this reason. penMode comes from a search in kPenModeNames and so stays between 0 and
        // 15.
        painter->setCompositionMode(modes[penMode]);
        QPen pen(color);
        pen.setWidthF(std::max(penWidth, 1));
        // Flat caps end a line exactly at its coordinates instead of half a pen width beyond, and
        // mitred joins keep the corners of rectangles sharp.
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        // A LINE in dash, dot or inside-frame style arrives here as solid, since cmdDrawing splits
        // it into pieces. These cases therefore serve the outlines of shapes, and LINE in the
        // remaining styles.
        switch (penStyle) {
        case psDash:
            pen.setStyle(Qt::DashLine);
            break;
        case psDot:
            pen.setStyle(Qt::DotLine);
            break;
        case psDashDot:
            pen.setStyle(Qt::DashDotLine);
            break;
        case psDashDotDot:
            pen.setStyle(Qt::DashDotDotLine);
            break;
        case psProba:
            // Dash patterns are counted in pen widths, so the width is set to 1 first; dashes and
            // gaps are then 100 units, 10 mm each.
            pen.setWidthF(1);
            pen.setDashPattern({100, 100});
            break;
        default:
            break;
        }
        painter->setPen(pen);
    }

    void applyBrush() const
    {
        if (!painter) return;
        // Ordered like BrushStyle: bsClear is 1 and therefore finds Qt::NoBrush.
        static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush,         Qt::HorPattern,
                                                Qt::VerPattern,   Qt::FDiagPattern,    Qt::BDiagPattern,
                                                Qt::CrossPattern, Qt::DiagCrossPattern};
        painter->setBrush(QBrush(platform::ToQColor(brushColor), styles[brushStyle]));
    }
};

// ---- TPagePreview -------------------------------------------------------

TPagePreview::TPagePreview(QObject* owner) : QObject(owner)
{
    // Gives the page a size from the start, so that a page can be rendered before any layout is
    // chosen.
    SetPageLayout(TPageLayouts::plA4);
}

TPagePreview::~TPagePreview()
{
    SetRecording(false);
}

// Switching to plCustom keeps the present width and height; the other layouts overwrite both.
void TPagePreview::SetPageLayout(TPageLayouts layout)
{
    // Width and height in tenths of a millimetre, looked up by the numeric value of the layout, so
    // the rows must follow the order of TPageLayouts. A4 is 2100 by 2970.
    static const int sizes[][2] = {{1485, 2100}, {2100, 2970}, {2970, 4200}, {2100, 1485},
                                   {2970, 2100}, {4200, 2970}, {2000, 2850}, {0, 0},
                                   {2100, 3040}, {3040, 3480}, {3040, 2100}, {3480, 3040}};
    m_pageLayout = layout;
    if (layout == TPageLayouts::plCustom) return;
    m_pageWidth = sizes[static_cast<int>(layout)][0];
    m_pageHeight = sizes[static_cast<int>(layout)][1];
}

// Marks the layout as custom, so that AssignTo knows it has to carry over the size itself.
void TPagePreview::SetPageSize(int width, int height)
{
    m_pageLayout = TPageLayouts::plCustom;
    m_pageWidth = width;
    m_pageHeight = height;
}

// Switching on starts with an empty list, switching off throws the recorded lines away, so they
// have to be copied out first. Setting the value it already has changes nothing and keeps the
// lines.
void TPagePreview::SetRecording(bool value)
{
    if (value == m_recording) return;
    m_recording = value;
    if (value)
        m_recorded = std::make_unique<TStringList>();
    else
        m_recorded.reset();
}

// Removes the variables that page lines defined themselves, then creates the built-in ones. The
// page size is read at this moment, so a size set later does not show up in _PageWidth and
// _PageHeight until the next reset. The line height starts at 40, which is 4 mm.
void TPagePreview::resetVariables()
{
    m_variables.Clear();
    const struct
    {
        const char* name;
        int value;
    } initial[] = {{"_YPos", 0},
                   {"_XPos", 0},
                   {"_NextYPos", 0},
                   {"_NextXPos", 0},
                   {"_LineHeight", 40},
                   {"_CharSpacing", 0},
                   {"_PageWidth", m_pageWidth},
                   {"_PageHeight", m_pageHeight},
                   {"_LeftMargin", 0},
                   {"_TopMargin", 0},
                   {"_RightMargin", 0},
                   {"_BottomMargin", 0}};
    for (const auto& v : initial)
        m_variables.SetValue(QString::fromLatin1(v.name), v.value);
}

// An unknown variable reads as 0 and is not created by reading it.
int TPagePreview::var(const QString& name) const
{
    const auto* v = static_cast<TPagePreviewVariable*>(m_variables.Find(name));
    return v ? v->Value : 0;
}

// Creates the variable when the name is new, which is how "$NAME=" lines define their own.
void TPagePreview::setVar(const QString& name, int value)
{
    m_variables.SetValue(name, value);
}

// m_currentRegion is -1 while no region is open, and callers have to be ready for null.
TPagePreviewVisibleObject* TPagePreview::currentRegion() const
{
    return m_regions.Region(m_currentRegion);
}

// Text and drawing positions in page lines count from the left edge of the innermost open region;
// this is what is added to get a page coordinate. Without a region it is 0. The edges of a region
// itself are page coordinates, so nested regions do not add up.
int TPagePreview::offsetX() const
{
    const auto* r = currentRegion();
    return r ? r->Left : 0;
}

// The vertical counterpart of offsetX, taken from the top edge of the region.
int TPagePreview::offsetY() const
{
    const auto* r = currentRegion();
    return r ? r->Top : 0;
}

// Within a running page this measures with the font that the lines so far have set; outside one,
// with the default Courier 10 of a fresh Canvas.
int TPagePreview::TextWidth(const QString& text) const
{
    if (m_canvas) return m_canvas->width(text);
    Canvas c;
    return c.width(text);
}

// Follows the same choice of font as TextWidth.
int TPagePreview::TextHeight() const
{
    if (m_canvas) return m_canvas->height();
    Canvas c;
    return c.height();
}

// ---- expressions --------------------------------------------------------

QString TPagePreview::EvaluatePosition(const QString& expression)
{
    // Every operator and variable nests one level; a page line cannot
    // sensibly need more, and a hostile one must not exhaust the stack.
    if (m_evalDepth >= 1000) throw platform::Exception(QStringLiteral("Túl összetett pozíciókifejezés"));
    // Raised after the check, so a call that is refused leaves the count unchanged; the guard
    // below lowers it on every other way out, exceptions included.
    ++m_evalDepth;
    struct Depth
    {
        int& depth;
        ~Depth() { --depth; }
    } depthGuard{m_evalDepth};
    QString s = removeLeadingBlanks(expression).toUpper();
    if (s.startsWith(QLatin1Char('('))) {
        // Cuts off the first and the last character, so the opening bracket is expected to close
        // at the very end: "(10+5)" becomes "10+5".
        s = s.mid(1, s.size() - 2);
        s = removeLeadingBlanks(s);
    }
    // AUTO is passed on as -1, the value by which a region's right or bottom edge is known to grow
    // with its content.
    if (s == QLatin1String("AUTO")) return QStringLiteral("-1");
    if (s.startsWith(QLatin1Char('$'))) {
        s.remove(0, 1);
        int end = 0;
        // The name ends at a blank, an operator or another "$".
        while (end < s.size() && !QStringLiteral(" $*+-/").contains(s.at(end)))
            ++end;
        const QString name = s.left(end);
        // The part after the operator is evaluated first and put back as a number. With _YPos at
        // 100, "$_YPOS+10*2" becomes "_YPOS+20", then "100+20", and the operator search below
        // makes it 120.
        if (end < s.size() && end + 1 < s.size()) s = name + s.at(end) + EvaluatePosition(s.mid(end + 1));
        // An unknown name is left standing as text. It is no number, so it counts as 0 further
        // down: "$FOO+5" gives 5.
        if (!name.isEmpty() && m_variables.IndexOf(name) >= 0)
            s = QString::number(var(name)) + s.mid(name.size());
    }
    int value;
    if (wholeInt(s, value) && !s.startsWith(QLatin1Char(' '))) return QString::number(value);
    const int dot = s.indexOf(QLatin1Char('.'));
    // A name with a dot asks for an edge or a size of a region: with BODY ending at 500,
    // "BODY.BOTTOM+20" turns into "500+20".
    if (dot >= 0) {
        const QString regionName = s.left(dot);
        const QString rest = s.mid(dot + 1);
        static const char* const keywords[] = {"LEFT", "TOP", "RIGHT", "BOTTOM", "HEIGHT", "WIDTH"};
        for (int k = 0; k < 6; ++k) {
            const QLatin1String kw(keywords[k]);
            if (!rest.startsWith(kw)) continue;
            const TPagePreviewVisibleObject* region = nullptr;
            // Closed regions stay in the list, so a line can still refer to a region that has
            // ended. When a name occurs twice, the first one is used.
            for (int i = 0; i < m_regions.Count() && !region; ++i)
                if (m_regions.Region(i)->Name.compare(regionName, Qt::CaseInsensitive) == 0)
                    region = m_regions.Region(i);
            // A name that matches no region means the current one; if none is open, the value is
            // 0.
            if (!region) region = currentRegion();
            int v = 0;
            if (region) {
                const int values[] = {region->Left,
                                      region->Top,
                                      region->Right,
                                      region->Bottom,
                                      region->Bottom - region->Top,
                                      region->Right - region->Left};
                v = values[k];
            }
            s = QString::number(v) + rest.mid(kw.size());
            break;
        }
    }
    // Tried again because the replacements above may have left a plain number.
    if (wholeInt(s, value) && !s.startsWith(QLatin1Char(' '))) return QString::number(value);
    int op = -1;
    // Starts at the second character, so a leading minus is the sign of the number and not an
    // operator.
    for (int i = 1; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*') ||
            c == QLatin1Char('/') || c == QLatin1Char('=')) {
            op = i;
            break;
        }
    }
    // Neither a number nor an operator: the expression counts as 0 instead of failing.
    if (op < 0) return QStringLiteral("0");
    int left = 0;
    const QString leftText = s.left(op);
    if (!wholeInt(leftText, left) || leftText.startsWith(QLatin1Char(' '))) left = 0;
    // The whole rest is evaluated before the operator is applied, so there is no precedence and
    // grouping runs from right to left: "10-5-2" is 10 - 3 = 7, and "2*3+4" is 2 * 7 = 14.
    const double right = EvaluatePosition(s.mid(op + 1)).toInt();
    double result = 0;
    switch (s.at(op).unicode()) {
    case '+':
        result = left + right;
        break;
    case '-':
        result = left - right;
        break;
    case '*':
        // Calculated as double because the product of two ints may not fit an int.
        result = double(left) * right;
        break;
    case '/':
        // Leaves through an exception, which ends the rendering of the page.
        if (right == 0) throw platform::Exception(QStringLiteral("Floating point division by zero"));
        result = left / right;
        break;
    default:
        result = right;
        break;
    }
    // Clamped before the conversion, as casting a double outside the int range is undefined.
    // Halves go to the even neighbour: 7/2 gives 4 and 5/2 gives 2.
    return QString::number(roundEven(std::clamp(result, double(INT_MIN), double(INT_MAX))));
}

// The form the commands use: the result is cut to the position limit, so a region offset can be
// added to it without overflow.
int TPagePreview::evalInt(const QString& expression)
{
    return limited(EvaluatePosition(expression).toInt());
}

// Called for commands that dispatch does not know. Returning true claims the line; false lets
// dispatch go on to treat it as a "$NAME=" assignment.
bool TPagePreview::ExecuteUnknownCommand(QString& /*line*/, QPainter* /*canvas*/)
{
    return false;
}

// ---- rendering ----------------------------------------------------------

void TPagePreview::RenderPage(const TStringList& lines)
{
    // Through the text, so a line break inside a line makes two lines.
    QString text = lines.Text();
    QStringList work;
    {
        TStringList split;
        split.SetText(text);
        work = split.ToQStringList();
    }

    // A call made while another RenderPage is running draws onto the page in progress: it keeps
    // the picture, the variables, the pen position and the font stack, but starts with default
    // font, pen and brush.
    const bool nested = m_nested;
    std::unique_ptr<QPainter> painter;
    // Pagination only needs the page lines; its page images are never used.
    if (!nested && !m_paginating) {
        // A painter has to be gone before the picture it paints on is replaced.
        m_painter.reset();
        m_image = QPicture();
        m_image.setBoundingRect(QRect(0, 0, m_pageWidth, m_pageHeight));
        m_hasImage = true;
        painter = std::make_unique<QPainter>(&m_image);
        painter->setRenderHint(QPainter::Antialiasing, false);
    }
    // For a nested call this is the painter of the outer page; while paginating it is null, and
    // the drawing methods then do nothing.
    QPainter* p = painter ? painter.get() : m_painter.get();
    if (OnPageCreate) {
        try {
            OnPageCreate(this, m_pageHeight, m_pageWidth, p);
        } catch (...) {
            // The handler only decorates the page (a watermark, a background);
            // a failure there must not cost the page itself, so it is dropped.
        }
    }
    Canvas canvas;
    canvas.painter = p;
    // The background is left out of the recorded form, which consists of lines and not of a
    // painted picture.
    if (p && !m_transparent && !m_recording) {
        p->setPen(Qt::NoPen);
        p->fillRect(QRect(0, 0, m_pageWidth, m_pageHeight), platform::ToQColor(m_color));
    }
    if (!nested) {
        // The limit on growth through REPLACE counts for one page, so each outermost call starts
        // from zero.
        m_replaceGrowth = 0;
        // Forgets which colours and styles were last written, so the recorded form of each page
        // names what it needs by itself.
        m_recState = RecordedState();
        m_currentRegion = -1;
        resetVariables();
        m_penX = 0;
        m_fontStack.clear();
    }
    // While paginating, paginate and NewPage clear the regions themselves.
    if (!m_paginating) {
        m_regions.Clear();
        m_regionStack.clear();
        m_currentRegion = -1;
    }
    Canvas* oldCanvas = m_canvas;
    m_canvas = &canvas;
    m_nested = true;
    // Moved into the member so that nested calls can find it. The object itself stays where it is,
    // so p and canvas.painter remain valid.
    if (!nested) m_painter = std::move(painter);
    struct Restore
    {
        TPagePreview* self;
        bool nested;
        Canvas* oldCanvas;
        ~Restore()
        {
            // Runs on exceptions too: a failed line must not leave the preview marked as nested or
            // pointing to a Canvas that is gone from the stack.
            self->m_nested = nested;
            self->m_canvas = oldCanvas;
            // Ending the painter completes the picture; if a line threw, the image holds what was
            // drawn up to it.
            if (!nested && self->m_painter) {
                self->m_painter->end();
                self->m_painter.reset();
            }
        }
    } restore{this, nested, oldCanvas};
    // The list is handed over as a whole because a REPLACE line changes the lines that come after
    // it.
    for (int i = 0; i < work.size(); ++i)
        runLine(work, i, canvas, m_paginating);
}

void TPagePreview::runLines(const QStringList& lines, Canvas& canvas, bool appendToPage)
{
    // An entry may hold several lines, so each one is split before it runs.
    QStringList work;
    for (const QString& l : lines) {
        TStringList split;
        split.SetText(l);
        work += split.ToQStringList();
    }
    // The canvas is swapped for the duration of these lines, so that TextWidth measures with their
    // font; the guard puts the earlier one back even after an exception.
    Canvas* old = m_canvas;
    m_canvas = &canvas;
    struct Restore
    {
        TPagePreview* self;
        Canvas* old;
        ~Restore() { self->m_canvas = old; }
    } restore{this, old};
    for (int i = 0; i < work.size(); ++i)
        runLine(work, i, canvas, appendToPage);
}

// Runs one line and, when asked to, first copies it to the last page of the pagination. dispatch
// may in turn start a new page, so the last page can be another one once this returns.
void TPagePreview::runLine(QStringList& work, int index, Canvas& canvas, bool appendToPage)
{
    const QString& raw = work.at(index);
    const QString trimmed = removeLeadingBlanks(raw);
    // Blank lines and those starting with ";" are neither executed nor copied to a page.
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) return;
    TStringList* page = (appendToPage && m_pages) ? m_pages->Last() : nullptr;
    // The place of the copy is remembered so that a page-end line can take itself off the page
    // again.
    m_appendedPage = page;
    // Copied with its indentation and before it is executed, because a command that breaks the
    // page has to find it on the page it belongs to.
    m_appendedIndex = page ? page->Add(raw) : -1;
    bool keep = true;
    if (trimmed.startsWith(QLatin1String(kPageLinkPrefix))) {
        // A link draws nothing; while recording, the primitive its command
        // records is wrapped in the same link.
        if (m_recording) {
            // Splits the line into the opening tag, up to and including ">", and the command
            // inside, which then runs like a line of its own.
            const int gt = trimmed.indexOf(QLatin1Char('>'));
            if (gt > 0) {
                const QString prefix = trimmed.left(gt + 1);
                QString inner = trimmed.mid(gt + 1);
                const int close = inner.indexOf(QLatin1String("</link>"));
                // 7 is the length of "</link>"; the closing tag would otherwise be printed as part
                // of the text.
                if (close >= 0) inner.remove(close, 7);
                // The count before and after shows whether the command recorded anything; a link
                // around a command that records nothing leaves no trace.
                const int before = m_recorded->Count();
                dispatch(inner, work, index, canvas, keep);
                if (m_recorded->Count() > before) {
                    // Colour and style lines are recorded ahead of the primitive, so the last line
                    // is the one to wrap.
                    const int last = m_recorded->Count() - 1;
                    m_recorded->SetStrings(last,
                                           prefix + m_recorded->Strings(last) + QStringLiteral("</link>"));
                }
            }
        }
    } else {
        dispatch(trimmed, work, index, canvas, keep);
    }
}

void TPagePreview::dispatch(const QString& lineIn, QStringList& work, int index, Canvas& c, bool& keepLine)
{
    QString line = lineIn;
    QString label;
    // The first of these separators decides: in "Body:REGION=0;0" the colon comes first and "Body"
    // is the label, while in "TEXT=10:20" the "=" ends the search and the colon belongs to the
    // arguments.
    for (int i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        if (ch == QLatin1Char(' ') || ch == QLatin1Char(',') || ch == QLatin1Char(':') ||
            ch == QLatin1Char(';') || ch == QLatin1Char('=')) {
            if (ch == QLatin1Char(':')) {
                label = line.left(i);
                line = line.mid(i + 1);
            }
            break;
        }
    }
    const int eq = line.indexOf(QLatin1Char('='));
    // The command ignores case and surrounding blanks; the arguments are passed on untouched,
    // since they may contain text to be printed.
    const QString cmd = (eq < 0 ? line : line.left(eq)).trimmed().toUpper();
    const QString args = eq < 0 ? QString() : line.mid(eq + 1);

    if (cmd == QLatin1String("SETFONT")) {
        cmdSetFont(args, c);
    } else if (cmd == QLatin1String("SETFONTSTYLE")) {
        const QString up = args.toUpper();
        // NORMAL clears the style before the other words are added, so "normal bold" leaves bold
        // alone; without it the words add to the style in force.
        int style = up.contains(QLatin1String("NORMAL")) ? 0 : c.fontStyle;
        c.fontStyle = addStyleWords(up, style);
        c.fontDirty = true;
        record(QStringLiteral("setfontstyle=") + styleWords(c.fontStyle));
    } else if (cmd == QLatin1String("SETFONTSIZE")) {
        int size;
        // A negative or unreadable size leaves the font as it was; the size recorded below is then
        // the unchanged one.
        if (wholeInt(args.trimmed(), size) && size >= 0) {
            c.fontSize = size;
            c.fontDirty = true;
        }
        record(QStringLiteral("setfontsize=") + QString::number(c.fontSize));
    } else if (cmd == QLatin1String("SETFONTNAME")) {
        // Taken as written, without trimming; a blank name falls back to Courier when the font is
        // built.
        c.fontName = args;
        c.fontDirty = true;
        record(QStringLiteral("setfontname=") + c.fontName);
    } else if (cmd == QLatin1String("FONTCOLOR")) {
        const platform::TColor color = parseColour(args);
        // A result of 1 leaves the font colour as it is.
        if (color != 1) c.fontColor = color;
    } else if (cmd == QLatin1String("PUSHFONTINFO")) {
        // Name, size and style are saved; pitch and colour are not part of the record and keep
        // their current values after a pop.
        m_fontStack.push_back({c.fontName, c.fontSize, c.fontStyle});
    } else if (cmd == QLatin1String("POPFONTINFO")) {
        // A pop without a matching push does nothing.
        if (!m_fontStack.empty()) {
            // Copied before the pop, which destroys the entry on the stack.
            const TPagePreviewFontInfoRecord r = m_fontStack.back();
            m_fontStack.pop_back();
            c.fontName = r.Name;
            c.fontSize = r.Size;
            c.fontStyle = r.Style;
            c.fontDirty = true;
            // A reader of the recorded form must see the restored font too.
            recordFont(c, "setfont=");
        }
    } else if (cmd == QLatin1String("TEXT") || cmd == QLatin1String("MTEXT") ||
               cmd == QLatin1String("ROTATEDTEXT") || cmd == QLatin1String("TEXTAFTER") ||
               cmd == QLatin1String("MOVEPENX")) {
        cmdText(cmd, args, c);
    } else if (cmd == QLatin1String("MEMO")) {
        cmdMemo(args, c);
    } else if (cmd == QLatin1String("LINE") || cmd == QLatin1String("RECT") ||
               cmd == QLatin1String("ELLIPSE") || cmd == QLatin1String("SHAPE") ||
               cmd == QLatin1String("PICTURE") || cmd == QLatin1String("STRETCHPICTURE") ||
               cmd == QLatin1String("PENSTYLE") || cmd == QLatin1String("PENMODE") ||
               cmd == QLatin1String("PENWIDTH") || cmd == QLatin1String("PENCOLOR") ||
               cmd == QLatin1String("BRUSHSTYLE") || cmd == QLatin1String("BRUSHCOLOR") ||
               cmd == QLatin1String("SETCHARSPACING")) {
        cmdDrawing(cmd, args, c);
    } else if (cmd == QLatin1String("LINEFEED")) {
        cmdLineFeed(args, false);
    } else if (cmd == QLatin1String("REGIONLINEFEED")) {
        cmdLineFeed(args, true);
    } else if (cmd == QLatin1String("REGION")) {
        cmdRegion(label, args);
    } else if (cmd == QLatin1String("REGIONEND")) {
        cmdRegionEnd();
    } else if (cmd == QLatin1String("PAGEEND") || cmd == QLatin1String("REGIONPAGEEND")) {
        // Page ends matter to pagination alone; on a page that is being drawn or recorded they
        // have no effect.
        if (m_paginating) {
            // The page-end line is kept on no page; it leaves the page before
            // a break appends the region-closing lines there.
            if (m_appendedPage && m_appendedIndex >= 0 && m_appendedIndex < m_appendedPage->Count())
                m_appendedPage->Delete(m_appendedIndex);
            m_appendedPage = nullptr;
            keepLine = false;
            // NewPage is called from within the running source page, which goes on with its next
            // line on the page just opened.
            if (cmdPageEnd(args, cmd == QLatin1String("REGIONPAGEEND"))) NewPage();
        }
    } else if (cmd == QLatin1String("REPLACE")) {
        cmdReplace(args, work, index);
    } else {
        // Subclasses get the command in capitals, without its label, and the arguments as written.
        QString hookLine = cmd + QLatin1Char('=') + args;
        if (ExecuteUnknownCommand(hookLine, c.painter)) return;
        // An assignment such as "$_LineHeight=50" may change a built-in variable or define a new
        // one. Other unknown commands are passed over silently.
        if (cmd.startsWith(QLatin1Char('$'))) setVar(cmd.mid(1), evalInt(args));
    }
}

// ---- fonts --------------------------------------------------------------

void TPagePreview::recordFont(const Canvas& c, const char* which)
{
    if (!m_recording) return;
    // Writes the layout cmdSetFont reads, for example "setfont=ARIAL; 12; bold".
    record(QString::fromLatin1(which) + c.fontName + QStringLiteral("; ") + QString::number(c.fontSize) +
           QStringLiteral("; ") + styleWords(c.fontStyle));
}

void TPagePreview::cmdSetFont(const QString& args, Canvas& c)
{
    // The name has to be closed by a semicolon; without one the whole command is ignored.
    if (!args.contains(QLatin1Char(';'))) return;
    QString rest = args;
    QString name;
    takeField(rest, name);
    name = name.trimmed().toUpper();
    // DEFAULT resets size, style, pitch and colour as well, so further fields are not read.
    if (name == QLatin1String("DEFAULT")) {
        c.resetFont();
        recordFont(c, "setfont=");
        return;
    }
    // FIXED and VARIABLE stand in the place of the name but change the pitch and keep the family;
    // a real name sets the pitch back to default.
    if (name == QLatin1String("FIXED")) {
        c.pitch = 1;
    } else if (name == QLatin1String("VARIABLE")) {
        c.pitch = 2;
    } else {
        c.pitch = 0;
        c.fontName = name;
    }
    QString size;
    // Size and style are read when the size too is closed by a semicolon: "Arial; 12; bold" sets
    // all three, "Arial; 12" the name alone.
    if (takeField(rest, size)) {
        int v;
        if (wholeInt(size.trimmed(), v)) c.fontSize = v;
        const QString style = rest.toUpper();
        // The style is replaced, not extended: words are added to 0, and NORMAL overrides any
        // other word in the field.
        c.fontStyle = style.contains(QLatin1String("NORMAL")) ? 0 : addStyleWords(style, 0);
    }
    c.fontDirty = true;
    recordFont(c, "setfont=");
}

// ---- text ---------------------------------------------------------------

void TPagePreview::record(const QString& line)
{
    if (m_recording && m_recorded) m_recorded->Add(line);
}

// Colour, brush and pen lines go into the recorded form when they differ
// from what was last recorded, so that a reader draws the same bands and
// coloured text as the page image shows.
void TPagePreview::recordState(Canvas& c, bool text, bool fill, bool stroke)
{
    // The three flags tell what the coming primitive uses, so a change that nothing visible
    // depends on is not recorded yet.
    if (!m_recording) return;
    RecordedState* last = &m_recState;
    if (text && c.fontColor != last->font) {
        record(QStringLiteral("fontcolor=") + colorText(c.fontColor));
        last->font = c.fontColor;
    }
    // Text depends on the brush too, because drawTextPiece fills the background behind it.
    if (fill || text) {
        const bool solid = c.brushStyle != bsClear;
        // The colour of a clear brush is not visible and is left out until the brush is used.
        if (solid && c.brushColor != last->brush) {
            record(QStringLiteral("brushcolor=") + colorText(c.brushColor));
            last->brush = c.brushColor;
        }
        if (c.brushStyle != last->brushStyle) {
            record(QStringLiteral("brushstyle=") +
                   QString::fromLatin1(kBrushStyleNames[c.brushStyle]).toLower());
            last->brushStyle = c.brushStyle;
        }
    }
    if (stroke) {
        if (c.penColor != last->pen) {
            record(QStringLiteral("pencolor=") + colorText(c.penColor));
            last->pen = c.penColor;
        }
        // The recorded form knows two pen styles. Dashed lines have already been split into solid
        // pieces, and a pen in NOP mode draws nothing, which equals a clear one.
        const int style = (c.penStyle == psClear || c.penMode == kPenModeNop) ? psClear : psSolid;
        if (style != last->penStyle) {
            record(QStringLiteral("penstyle=") +
                   (style == psClear ? QStringLiteral("clear") : QStringLiteral("solid")));
            last->penStyle = style;
        }
    }
}

// Takes two positions: recX and recY with recAlign go into the recorded line, while x and y are
// the upper left corner for the painter. Both are page coordinates that already contain the region
// offset.
void TPagePreview::drawTextPiece(Canvas& c, int recX, int recY, const char* recAlign, int x, int y,
                                 const QString& text, std::optional<int> angle)
{
    if (m_recording) {
        // The turn of rotated text is not part of the recorded form.
        recordState(c, true, false, false);
        // Alignment and text are filled in by one call as the last step, so a "%1" inside the
        // printed text is not taken for a placeholder.
        record(QStringLiteral("text=%1; %2; %3; %4").arg(recX).arg(recY).arg(QLatin1String(recAlign), text));
        return;
    }
    if (!c.painter) return;
    // An outline drawn earlier may have left a raster operation on the painter.
    c.painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    c.painter->setFont(c.realised());
    if (angle) {
        // Turned about the piece's starting point, counter-clockwise.
        c.painter->save();
        c.painter->translate(x, y);
        // Qt turns clockwise for positive angles, hence the minus sign.
        c.painter->rotate(-double(*angle));
        // The origin now lies at the starting point, so the code below works the same for straight
        // and turned text.
        x = 0;
        y = 0;
    }
    if (c.brushStyle != bsClear) {
        // Text over a solid brush is opaque, as the old drawing layer drew it.
        c.painter->fillRect(QRectF(x, y, c.width(text), c.height()), platform::ToQColor(c.brushColor));
    }
    c.painter->setPen(platform::ToQColor(c.fontColor));
    // Qt places text by its baseline while y is the top of the line, so the ascent is added.
    c.painter->drawText(QPointF(x, y + c.fm().ascent()), text);
    if (angle) c.painter->restore();
}

// Widens the current region to cover what was just placed, given in page coordinates. Edges
// declared as -1 move, and only outward; edges with a fixed position stay.
void TPagePreview::growRegion(int absRight, int absBottom)
{
    TPagePreviewVisibleObject* r = currentRegion();
    if (!r) return;
    if (r->DeclaredRight == -1 && absRight > r->Right) r->Right = absRight;
    if (r->DeclaredBottom == -1 && absBottom > r->Bottom) r->Bottom = absBottom;
}

void TPagePreview::placeText(Canvas& c, int x, int y, const QString& align, const QString& textIn, bool mtext,
                             int mtextWidth, bool commandLine, std::optional<int> angle)
{
    QString text = textIn;
    // A width that is not an integer counts as -1, so such an MTEXT shows only "...".
    const bool justify = mtext && align == QLatin1String("JUSTIFY");
    // Shortened until text and dots together fit. The width w is measured after this, so alignment
    // works with the text as printed.
    if (mtext && c.width(text) > mtextWidth) {
        const QString dots = QStringLiteral("...");
        text.truncate(c.fitPrefix(text, dots, mtextWidth));
        text += dots;
    }
    const int w = c.width(text);
    // The position from the command is kept beside the shifted one: the recorded line carries it
    // together with the alignment word and leaves the shifting to its reader.
    const int cmdX = x;
    const char* recAlign = "left";
    bool drawnPosition = false;
    if (align == QLatin1String("RIGHT")) {
        // For RIGHT the given position is the right edge of the text; for CENTER it is the middle.
        x -= w;
        recAlign = "right";
    } else if (align == QLatin1String("CENTER")) {
        x -= w / 2;
        recAlign = "center";
    } else if (align == QLatin1String("DPCENTER")) {
        // The search stops before the first character: a leading separator
        // is no decimal point, and such a text is right-aligned.
        int p = -1;
        // Searches from the end, so in "1.234,50" the comma is found; the text then moves left by
        // the width of "1.234" and the comma starts exactly at the given position. Columns of
        // numbers line up this way.
        for (int i = text.size() - 1; i > 0; --i)
            if (text.at(i) == QLatin1Char(',') || text.at(i) == QLatin1Char('.')) {
                p = i;
                break;
            }
        x -= p >= 0 ? c.width(text.left(p)) : w;
        drawnPosition = true;
    } else if (justify) {
        drawnPosition = true;
    }
    // Rotated text is recorded where it is drawn.
    if (angle) drawnPosition = true;
    const int ox = offsetX(), oy = offsetY();
    // False for the lines of a MEMO, which moves _YPos itself once for the whole block.
    if (commandLine) {
        setVar(QStringLiteral("_XPos"), x);
        setVar(QStringLiteral("_YPos"), y);
    }
    int recX = cmdX + ox, recY = y + oy;
    // Decimal alignment, justified and turned text cannot be expressed by an alignment word, so
    // these are recorded as left-aligned at the place where they are drawn.
    if (drawnPosition || recX < 0 || recY < 0) {
        recX = x + ox;
        recAlign = "left";
    }
    const int h = c.height();
    if (justify && !text.isEmpty()) {
        // Spreads the characters over the full width by stretching each advance. Two characters of
        // 90 in a width of 200 give a factor of 1.11, and the second starts at 100. An empty width
        // would divide by zero, hence the test.
        const double factor = w > 0 ? double(mtextWidth) / w : 1.0;
        double pos = 0;
        for (QChar ch : text) {
            // Rounded for drawing alone; pos keeps its fraction, so rounding errors do not pile up
            // along the line.
            const int px = cmdX + static_cast<int>(std::lround(pos));
            drawTextPiece(c, px + ox, y + oy, "left", px + ox, y + oy, QString(ch));
            pos += c.width(QString(ch)) * factor;
        }
    } else if (m_charSpacing != 0 && !text.isEmpty()) {
        // 64 bits, because a long text with a large spacing may run beyond the int range before
        // limited cuts each position.
        qint64 px = x;
        for (QChar ch : text) {
            const int at = limited(px) + ox;
            drawTextPiece(c, at, y + oy, "left", at, y + oy, QString(ch), angle);
            px += c.width(QString(ch)) + m_charSpacing;
        }
    } else {
        drawTextPiece(c, recX, recY, recAlign, x + ox, y + oy, text, angle);
    }
    if (commandLine) {
        // The point right of and below the text, relative to the region like _XPos and _YPos, so
        // the next line can continue from there.
        setVar(QStringLiteral("_NextXPos"), x + w);
        setVar(QStringLiteral("_NextYPos"), y + h);
    }
    growRegion(x + ox + w, y + oy + h);
    if (angle) return; // rotated text leaves the pen position
    // Text placed by TEXTAFTER begins two blanks behind this one, or at the right edge of the box
    // after justified text.
    m_penX = justify ? cmdX + mtextWidth : limited(qint64(x) + c.width(text + QStringLiteral("  ")));
}

// TEXT reads x; y; alignment; text. MTEXT has a width before the alignment and ROTATEDTEXT an
// angle. TEXTAFTER and MOVEPENX take their y from the first field, as x is the pen position.
void TPagePreview::cmdText(const QString& cmd, const QString& args, Canvas& c)
{
    QString rest = args;
    QString f1, f2, f3;
    const bool h1 = takeField(rest, f1);
    const bool h2 = takeField(rest, f2);
    const bool mtext = cmd == QLatin1String("MTEXT");
    const bool rotated = cmd == QLatin1String("ROTATEDTEXT");
    int third = -1;
    if (mtext || rotated) {
        if (takeField(rest, f3)) third = wholeInt(f3.trimmed(), third) ? limited(third) : -1;
    }
    QString align;
    QString alignField;
    if (takeField(rest, alignField)) align = alignField.trimmed().toUpper();
    // The remainder is the text, so semicolons in it survive; leading blanks are dropped, trailing
    // ones kept.
    const QString text = removeLeadingBlanks(rest);

    if (cmd == QLatin1String("TEXTAFTER") || cmd == QLatin1String("MOVEPENX")) {
        // A missing field gives -1, not 0.
        const int y = h1 ? evalInt(f1) : -1;
        if (h2) evalInt(f2); // read, not used
        const int w = c.width(text);
        if (cmd == QLatin1String("TEXTAFTER")) {
            const int ox = offsetX(), oy = offsetY();
            setVar(QStringLiteral("_XPos"), m_penX);
            setVar(QStringLiteral("_YPos"), y);
            drawTextPiece(c, m_penX + ox, y + oy, "left", m_penX + ox, y + oy, text);
            setVar(QStringLiteral("_NextXPos"), m_penX + w);
            setVar(QStringLiteral("_NextYPos"), y + c.height());
            growRegion(m_penX + ox + w, y + oy + c.height());
        }
        // Advances by the bare width, without the two blanks that placeText adds. MOVEPENX does
        // just this step and prints nothing.
        m_penX = limited(qint64(m_penX) + w);
        return;
    }
    const int x = h1 ? evalInt(f1) : -1;
    const int y = h2 ? evalInt(f2) : -1;
    if (rotated) {
        placeText(c, x, y, align, text, false, 0, true, third);
        return;
    }
    placeText(c, x, y, align, text, mtext, third, true);
}

namespace
{

// MEMO's paragraphs and lines, measured by the given width function.
QStringList breakMemo(const QString& text, int width, int maxLines, bool ellipsis,
                      const std::function<int(const QString&)>& measure)
{
    // Splits the text at the break markers into paragraphs, then fills lines word by word until
    // maxLines is reached. Whatever does not fit is noted in leftOver and not returned.
    QStringList lines;
    QString rest = text;
    bool leftOver = false;
    static const QString markers[] = {QStringLiteral("<LF><CR>"), QStringLiteral("<CR><LF>"),
                                      QStringLiteral("(:sortörés)")};
    while (true) {
        int best = -1, bestLen = 0;
        // The markers are tried one by one, and the one found earliest in the text ends the
        // paragraph.
        for (const QString& m : markers) {
            const int p = rest.indexOf(m);
            if (p >= 0 && (best < 0 || p < best)) {
                best = p;
                bestLen = m.size();
            }
        }
        const QString paragraph = best < 0 ? rest : rest.left(best);
        rest = best < 0 ? QString() : rest.mid(best + bestLen);
        // Reached when a further paragraph exists but no line is free, even if that paragraph is
        // empty.
        if (lines.size() >= maxLines) {
            leftOver = true;
            break;
        }
        // Two markers in a row give an empty line, and so does a marker at the end of the text.
        if (paragraph.isEmpty()) {
            lines << QString();
        } else {
            QStringList words;
            QString word;
            for (QChar ch : paragraph) {
                word += ch;
                // The separator stays at the end of its word: "a-b c" becomes "a-", "b " and "c".
                // Joining words again needs no added blanks, and a line can break after a hyphen
                // or comma.
                if (ch == QLatin1Char(' ') || ch == QLatin1Char(',') || ch == QLatin1Char('-')) {
                    words << word;
                    word.clear();
                }
            }
            if (!word.isEmpty()) words << word;
            QString line;
            bool lineOpen = false;
            for (int wi = 0; wi < words.size(); ++wi) {
                QString w = words.at(wi);
                if (lines.size() >= maxLines) {
                    leftOver = true;
                    break;
                }
                // A trailing blank counts in the measured width.
                if (measure(line + w) <= width) {
                    line += w;
                    lineOpen = true;
                    continue;
                }
                // The word does not fit behind the text already there, so that line is finished
                // and the word starts a new one.
                if (lineOpen) {
                    lines << line;
                    line.clear();
                    lineOpen = false;
                    if (lines.size() >= maxLines) {
                        leftOver = true;
                        break;
                    }
                }
                // A word wider than a whole line is cut between characters. With room for four,
                // "ABCDEFGHIJ" gives "ABCD" and "EFGH", and "IJ" stays open for the next word.
                while (measure(w) > width && w.size() > 1) {
                    // At least one character goes on each line, so the loop also ends when the
                    // width is too small for even one.
                    int n = 1;
                    while (n < w.size() && measure(w.left(n + 1)) <= width)
                        ++n;
                    lines << w.left(n);
                    w = w.mid(n);
                    if (lines.size() >= maxLines) {
                        leftOver = true;
                        break;
                    }
                }
                // The break above leaves just the inner loop; this one leaves the words of the
                // paragraph.
                if (leftOver) break;
                line = w;
                lineOpen = true;
            }
            if (lineOpen && !leftOver) {
                if (lines.size() >= maxLines)
                    leftOver = true;
                else
                    lines << line;
            }
        }
        if (leftOver || best < 0) break;
    }
    // Also catches text behind a later marker when the loop stopped in the middle of a paragraph.
    if (!rest.isEmpty()) leftOver = true;
    // Text left over: the last line ends in "..." and still fits.
    if (ellipsis && leftOver && !lines.isEmpty()) {
        QString last = lines.last();
        // Characters are removed until the dots fit. If the line becomes empty first, the dots are
        // written even though they are wider than the line.
        while (!last.isEmpty() && measure(last + QStringLiteral("...")) > width)
            last.chop(1);
        lines.last() = last + QStringLiteral("...");
    }
    return lines;
}

} // namespace

// Makes the line breaking of MEMO available elsewhere. The breaks agree with those on the page if
// measure returns the same widths as the page's font.
QStringList MemoLines(const QString& text, int width, int maxLines, bool ellipsis,
                      const std::function<int(const QString&)>& measure)
{
    return breakMemo(text, width, maxLines, ellipsis, measure);
}

void TPagePreview::cmdMemo(const QString& args, Canvas& c)
{
    QString rest = args;
    // The fields are x, y, width, number of lines, line height and flags; missing ones count as 0.
    int v[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        QString f;
        if (takeField(rest, f)) v[i] = evalInt(f);
    }
    QString align;
    QString alignField;
    if (takeField(rest, alignField)) {
        align = alignField.trimmed().toUpper();
        // Any other alignment word means left-aligned.
        if (align != QLatin1String("RIGHT") && align != QLatin1String("CENTER")) align.clear();
    }
    // Leading blanks are kept here, unlike in TEXT.
    const QString text = rest;
    const int x = v[0], y = v[1], width = v[2], maxLines = v[3], lineHeight = v[4], flags = v[5];
    // Bit 2 of the flags asks for the dots at the end of shortened text.
    const QStringList lines =
        breakMemo(text, width, maxLines, flags & 2, [&c](const QString& s) { return c.width(s); });
    // Bit 4 moves the block to the bottom of its space: with room for 5 lines and 3 in use, the
    // first is placed 2 line heights lower.
    const int shift = (flags & 4) ? maxLines - static_cast<int>(lines.size()) : 0;
    for (int i = 0; i < lines.size(); ++i)
        placeText(c, x, limited(y + qint64(i + shift) * lineHeight), align, lines.at(i), false, 0, false);
    // Moves _YPos relative to its old value, whatever y the memo was given. With bit 4 it passes
    // the whole space, otherwise it stops at the last printed line: 3 lines of 40 add 80, and a
    // following line feed leads below the block.
    const qint64 ypos = var(QStringLiteral("_YPos"));
    if (flags & 4)
        setVar(QStringLiteral("_YPos"), limited(ypos + qint64(maxLines) * lineHeight));
    else
        setVar(QStringLiteral("_YPos"), limited(ypos + (qint64(lines.size()) - 1) * lineHeight));
}

// ---- drawing ------------------------------------------------------------

void TPagePreview::drawLine(Canvas& c, int x1, int y1, int x2, int y2)
{
    // While recording, the primitive becomes a line of text and nothing is painted; the other
    // drawing helpers follow the same pattern. Coordinates arrive as page coordinates.
    if (m_recording) {
        recordState(c, false, false, true);
        record(QStringLiteral("line=%1; %2; %3; %4; %5").arg(x1).arg(y1).arg(x2).arg(y2).arg(c.penWidth));
        return;
    }
    if (!c.painter) return;
    c.applyPen();
    c.painter->drawLine(QLineF(x1, y1, x2, y2));
}

void TPagePreview::drawRect(Canvas& c, int x1, int y1, int x2, int y2)
{
    if (m_recording) {
        // Outline and filling are both visible on a rectangle, so pen and brush changes are
        // recorded first.
        recordState(c, false, true, true);
        record(QStringLiteral("rect=%1; %2;%3; %4; %5").arg(x1).arg(y1).arg(x2).arg(y2).arg(c.penWidth));
        return;
    }
    if (!c.painter) return;
    c.applyPen();
    c.applyBrush();
    // Qt expects a width and height, whereas the parameters are two opposite corners.
    c.painter->drawRect(QRectF(x1, y1, x2 - x1, y2 - y1));
}

void TPagePreview::drawEllipse(Canvas& c, int x1, int y1, int x2, int y2)
{
    if (m_recording) {
        recordState(c, false, true, true);
        record(QStringLiteral("ellipse=%1; %2;%3; %4; %5").arg(x1).arg(y1).arg(x2).arg(y2).arg(c.penWidth));
        return;
    }
    if (!c.painter) return;
    c.applyPen();
    c.applyBrush();
    // The corners describe the box around the ellipse.
    c.painter->drawEllipse(QRectF(x1, y1, x2 - x1, y2 - y1));
}

void TPagePreview::drawRoundRect(Canvas& c, int x1, int y1, int x2, int y2, int cw, int ch)
{
    if (m_recording) {
        recordState(c, false, true, true);
        record(QStringLiteral("shape=%1; %2;%3; %4; roundrect; %5;%6;%7")
                   .arg(x1)
                   .arg(y1)
                   .arg(x2)
                   .arg(y2)
                   .arg(c.penWidth)
                   .arg(cw)
                   .arg(ch));
        return;
    }
    if (!c.painter) return;
    c.applyPen();
    c.applyBrush();
    // cw and ch are the full width and height of the corner curve; Qt takes radii, hence the
    // halves. The division is done in floating point, so odd values keep their half.
    c.painter->drawRoundedRect(QRectF(x1, y1, x2 - x1, y2 - y1), cw / 2.0, ch / 2.0, Qt::AbsoluteSize);
}

void TPagePreview::cmdDrawing(const QString& cmd, const QString& args, Canvas& c)
{
    const QStringList raw = args.split(QLatin1Char(';'));
    QString f[8];
    int n[8];
    // In these commands the first four fields may be expressions with variables and region edges;
    // all other fields have to be plain integers.
    const bool exprFields = cmd == QLatin1String("LINE") || cmd == QLatin1String("RECT") ||
                            cmd == QLatin1String("ELLIPSE") || cmd == QLatin1String("SHAPE") ||
                            cmd == QLatin1String("PICTURE") || cmd == QLatin1String("STRETCHPICTURE");
    for (int i = 0; i < 8; ++i) {
        // -1 stands for a field that is missing or not an integer.
        n[i] = -1;
        if (i >= raw.size()) continue;
        f[i] = raw.at(i).trimmed().toUpper();
        if (exprFields && i < 4)
            n[i] = evalInt(f[i]);
        else if (!wholeInt(f[i], n[i]))
            n[i] = -1;
    }
    // For LINE, RECT and ELLIPSE the fifth field is the pen width. It stays in force for the lines
    // that follow.
    if (n[4] > 0 && raw.size() > 4) c.penWidth = limited(n[4]);
    const int ox = offsetX(), oy = offsetY();

    if (cmd == QLatin1String("LINE")) {
        const int x1 = n[0] + ox, y1 = n[1] + oy, x2 = n[2] + ox, y2 = n[3] + oy;
        int dash = 0, period = 0;
        // Lengths in tenths of a millimetre: DASH draws 1 mm in every 2 mm. The pieces are
        // separate solid horizontal lines at y1, so they look the same in the picture and in the
        // recorded form.
        if (c.penStyle == psDash) {
            dash = 10;
            period = 20;
        } else if (c.penStyle == psDot) {
            dash = 5;
            period = 10;
        } else if (c.penStyle == psInsideFrame) {
            dash = 30;
            period = 130;
        }
        if (period > 0) {
            const int saved = c.penStyle;
            // Solid while the pieces are drawn, or applyPen would break each of them up again.
            c.penStyle = psSolid;
            // Dashes off the page are not drawn, so a huge length cannot stall the page.
            qint64 x = x1;
            // Skips whole periods, so the pattern keeps its rhythm: from -1000 with a period of 20
            // it moves ahead by 980 and starts at -20.
            if (x < -period) x += (-period - x) / period * period;
            const qint64 end = std::min<qint64>(x2, qint64(m_pageWidth) + period);
            for (; x < end; x += period)
                drawLine(c, int(x), y1, int(x + dash), y1);
            c.penStyle = saved;
        } else if (c.penStyle != psClear) {
            drawLine(c, x1, y1, x2, y2);
        }
    } else if (cmd == QLatin1String("RECT")) {
        drawRect(c, n[0] + ox, n[1] + oy, n[2] + ox, n[3] + oy);
    } else if (cmd == QLatin1String("ELLIPSE")) {
        drawEllipse(c, n[0] + ox, n[1] + oy, n[2] + ox, n[3] + oy);
    } else if (cmd == QLatin1String("SHAPE")) {
        const QString kind = f[4];
        // The fields are x, y, width, height, kind, pen width and the two corner sizes; an unknown
        // kind draws nothing.
        static const QStringList kinds = {"RECTANGLE",   "SQUARE",  "ROUNDRECT",
                                          "ROUNDSQUARE", "ELLIPSE", "CIRCLE"};
        if (!kinds.contains(kind)) return;
        // Unlike in RECT, the pen width of a SHAPE applies to this shape alone and is put back at
        // the end.
        const int savedWidth = c.penWidth;
        if (raw.size() > 5 && n[5] >= 0) c.penWidth = limited(n[5]);
        const int p = c.penWidth;
        // The outline is drawn centred on its path, so the path moves inward by half the pen: x
        // 100, width 200 and pen 10 give a left edge of 105 and a width of 191.
        int x = n[0] + p / 2 + ox, y = n[1] + p / 2 + oy;
        int w = n[2] - p + 1, h = n[3] - p + 1;
        // Takes back the added 1, so a pen of width 0 leaves the given width and height unchanged.
        if (p == 0) {
            --w;
            --h;
        }
        const int s = std::min(w, h);
        if (kind == QLatin1String("SQUARE") || kind == QLatin1String("ROUNDSQUARE") ||
            kind == QLatin1String("CIRCLE")) {
            // Square kinds use the shorter side and are centred in the box: in 300 by 200 the side
            // is 200 and the shape moves 50 to the right.
            x += (w - s) / 2;
            y += (h - s) / 2;
            w = h = s;
        }
        if (kind == QLatin1String("RECTANGLE") || kind == QLatin1String("SQUARE")) {
            drawRect(c, x, y, x + w, y + h);
        } else if (kind == QLatin1String("ROUNDRECT") || kind == QLatin1String("ROUNDSQUARE")) {
            // Without a corner size the curve measures a fifth of the shorter side.
            const int cw = n[6] == -1 ? s / 5 : n[6];
            const int ch = n[7] == -1 ? s / 5 : n[7];
            drawRoundRect(c, x, y, x + w, y + h, cw, ch);
        } else {
            drawEllipse(c, x, y, x + w, y + h);
        }
        c.penWidth = savedWidth;
    } else if (cmd == QLatin1String("PICTURE") || cmd == QLatin1String("STRETCHPICTURE")) {
        const bool stretch = cmd == QLatin1String("STRETCHPICTURE");
        // STRETCHPICTURE gives two corners before the picture number, PICTURE a single point.
        const QImage* image = m_pictures.Items(stretch ? n[4] : n[2]);
        // Pictures are not part of the recorded form.
        if (!image || !c.painter || m_recording) return;
        if (stretch)
            c.painter->drawImage(QRectF(n[0] + ox, n[1] + oy, n[2] - n[0], n[3] - n[1]), *image);
        else
            c.painter->drawImage(QPointF(n[0] + ox, n[1] + oy), *image);
    } else if (cmd == QLatin1String("PENSTYLE")) {
        // A word that is not in the table leaves the style unchanged; the same holds for PENMODE
        // and BRUSHSTYLE.
        for (int i = 0; i < 8; ++i)
            if (f[0] == QLatin1String(kPenStyleNames[i])) c.penStyle = i;
    } else if (cmd == QLatin1String("PENMODE")) {
        for (int i = 0; i < 16; ++i)
            if (f[0] == QLatin1String(kPenModeNames[i])) c.penMode = i;
    } else if (cmd == QLatin1String("PENWIDTH")) {
        // -1 doubles as the mark for an unreadable field, so the text is checked to tell a real
        // "-1" from a missing number, which means a width of 1.
        c.penWidth = n[0] == -1 && f[0] != QLatin1String("-1") ? 1 : limited(n[0]);
    } else if (cmd == QLatin1String("PENCOLOR")) {
        c.penColor = parseColour(args);
    } else if (cmd == QLatin1String("BRUSHSTYLE")) {
        for (int i = 0; i < 8; ++i)
            if (f[0] == QLatin1String(kBrushStyleNames[i])) c.brushStyle = i;
    } else if (cmd == QLatin1String("BRUSHCOLOR")) {
        const platform::TColor color = parseColour(args);
        if (color != 1) {
            c.brushColor = color;
            // A colour given to a clear brush makes it solid.
            if (c.brushStyle == bsClear) c.brushStyle = bsSolid;
        }
    } else if (cmd == QLatin1String("SETCHARSPACING")) {
        int v;
        // Anything that is not an integer switches the spacing off.
        m_charSpacing = wholeInt(f[0], v) ? limited(v) : 0;
    }
}

// ---- flow ---------------------------------------------------------------

void TPagePreview::cmdLineFeed(const QString& args, bool region)
{
    const QString a = args.trimmed().toUpper();
    // Held as double so that the fractions are exact until they are rounded once: with 40, THIRD
    // gives 13 and SEVENEIGHTH 35.
    const double lh = var(QStringLiteral("_LineHeight"));
    int amount;
    if (a.isEmpty())
        amount = roundEven(lh);
    else if (a == QLatin1String("DOUBLE"))
        amount = roundEven(lh * 2);
    else if (a == QLatin1String("TRIPLE"))
        amount = roundEven(lh * 3);
    else if (a == QLatin1String("HALF"))
        amount = roundEven(lh / 2);
    else if (a == QLatin1String("THIRD"))
        amount = roundEven(lh / 3);
    else if (a == QLatin1String("QUARTER"))
        amount = roundEven(lh / 4);
    else if (a == QLatin1String("TWOTHIRD"))
        amount = roundEven(lh * 2 / 3);
    else if (a == QLatin1String("THREEFOURTH"))
        amount = roundEven(lh * 3 / 4);
    else if (a == QLatin1String("SEVENEIGHTH"))
        amount = roundEven(lh * 7 / 8);
    else if (a == QLatin1String("ONEEIGHTH"))
        amount = roundEven(lh / 8);
    else
        amount = evalInt(args);
    // Moves on from the current _YPos; a negative amount moves back up.
    setVar(QStringLiteral("_YPos"), limited(qint64(var(QStringLiteral("_YPos"))) + amount));
    if (region) {
        TPagePreviewVisibleObject* r = currentRegion();
        // REGIONLINEFEED also lengthens a region whose bottom is AUTO, so that empty lines count
        // towards its height.
        if (r && r->DeclaredBottom == -1) r->Bottom = limited(qint64(r->Bottom) + amount);
    }
}

void TPagePreview::cmdRegion(const QString& label, const QString& args)
{
    QString rest = args;
    // Left, top, right and bottom come first, all in page coordinates. They are evaluated before
    // the new region becomes current, so expressions in them still see the surrounding region and
    // its _YPos.
    int v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        QString f;
        if (takeField(rest, f)) {
            v[i] = evalInt(f);
        } else {
            // The last field needs no closing semicolon; what follows it counts as 0.
            v[i] = evalInt(rest);
            for (int j = i + 1; j < 8; ++j)
                v[j] = 0;
            break;
        }
    }
    auto region = std::make_unique<TPagePreviewVisibleObject>(label);
    region->DeclaredLeft = region->Left = v[0];
    region->DeclaredTop = region->Top = v[1];
    region->DeclaredRight = region->Right = v[2];
    region->DeclaredBottom = region->Bottom = v[3];
    // With an AUTO bottom the region starts without height and grows as text is placed in it.
    if (v[3] == -1) region->Bottom = v[1];
    region->F5 = v[4];
    region->MinHeight = v[5];
    region->F7 = v[6];
    region->F8 = v[7];
    // A minimum height sets the first bottom edge: top 500 and minimum 80 give 580.
    if (v[5] > 0) region->Bottom = v[1] + v[5];
    // Kept in its original wording, so that a region re-opened on the next page evaluates its
    // expressions anew there.
    region->DefiningLine = label + QStringLiteral(":REGION=") + args;
    // Remembers where the surrounding text stood; cmdRegionEnd needs it to go on below the region.
    region->Variables.SetValue(QStringLiteral("_YPos"), var(QStringLiteral("_YPos")));
    region->Variables.SetValue(QStringLiteral("_NextYPos"), var(QStringLiteral("_NextYPos")));
    m_regions.Add(std::move(region));
    m_currentRegion = m_regions.Count() - 1;
    m_regionStack.push_back(m_currentRegion);
    // Positions inside count from the region's corner, so they start at zero. This has to come
    // after the values are saved above.
    for (const char* name : {"_XPos", "_YPos", "_NextXPos", "_NextYPos"})
        setVar(QString::fromLatin1(name), 0);
}

void TPagePreview::cmdRegionEnd()
{
    // An end without an open region is ignored.
    if (m_regionStack.empty()) return;
    TPagePreviewVisibleObject* closed = m_regions.Region(m_regionStack.back());
    const auto* storedY = static_cast<TPagePreviewVariable*>(closed->Variables.Find(QStringLiteral("_YPos")));
    const auto* storedNext =
        static_cast<TPagePreviewVariable*>(closed->Variables.Find(QStringLiteral("_NextYPos")));
    // The height used inside is added to the position before the region: 300 before and 120 inside
    // give 420.
    setVar(QStringLiteral("_YPos"),
           limited(qint64(storedY ? storedY->Value : 0) + var(QStringLiteral("_YPos"))));
    setVar(QStringLiteral("_NextYPos"), storedNext ? storedNext->Value : 0);
    // The region leaves the stack but stays in m_regions, so later expressions can still ask for
    // its edges.
    m_regionStack.pop_back();
    m_currentRegion = m_regionStack.empty() ? -1 : m_regionStack.back();
    TPagePreviewVisibleObject* outer = currentRegion();
    // An enclosing region with an AUTO bottom has to cover the one that just ended. Both edges are
    // page coordinates and can be compared directly.
    if (outer && outer->DeclaredBottom == -1 && closed->Bottom > outer->Bottom)
        outer->Bottom = closed->Bottom;
}

bool TPagePreview::cmdPageEnd(const QString& args, bool region)
{
    // The argument is the number of lines that must still fit below the current position.
    const QString a = args.trimmed();
    int n = 0;
    if (!a.isEmpty() && !wholeInt(a, n)) n = 0;
    const int lh = var(QStringLiteral("_LineHeight"));
    const int ypos = var(QStringLiteral("_YPos"));
    TPagePreviewVisibleObject* current = currentRegion();
    if (!region) {
        // Without a number the page ends here in any case.
        if (a.isEmpty()) return true;
        // With 3 lines of 40, _YPos at 2700 and a region starting at 200 the sum is 3020, beyond
        // the 2970 of an A4 page, so the page breaks.
        const qint64 v = qint64(n) * lh + ypos + (current ? current->Top : 0);
        return v >= m_pageHeight;
    }
    // REGIONPAGEEND has no meaning outside a region.
    if (!current) return false;
    if (a.isEmpty()) return true;
    const qint64 v = qint64(n) * lh + current->Top + ypos;
    int limit = current->DeclaredBottom;
    // Searches from the innermost region outward for a fixed bottom edge, because an AUTO edge
    // just follows its content and sets no limit.
    for (auto it = m_regionStack.rbegin(); it != m_regionStack.rend(); ++it) {
        const auto* r = m_regions.Region(*it);
        if (r->DeclaredBottom != -1) {
            limit = r->DeclaredBottom;
            break;
        }
    }
    return v >= limit;
}

void TPagePreview::cmdReplace(const QString& args, QStringList& work, int index)
{
    QString rest = args;
    QString scope, search;
    if (!takeField(rest, scope) || !takeField(rest, search)) return;
    // The search word is put into capitals while the page lines are compared as they stand, so a
    // placeholder has to be written in capitals there. The replacement is used as written, blanks
    // and semicolons included.
    search = search.trimmed().toUpper();
    if (search.isEmpty()) return;
    const bool all = scope.trimmed().toUpper() == QLatin1String("ALL");
    // Lines above and the REPLACE line itself are not touched. Without ALL, the work ends after
    // the first line that contains the word, where every occurrence is replaced.
    for (int i = index + 1; i < work.size(); ++i) {
        qsizetype hits = 0;
        // Steps over each hit in full, so overlapping hits are not counted; this matches what
        // replace does.
        for (qsizetype at = work.at(i).indexOf(search); at >= 0;
             at = work.at(i).indexOf(search, at + search.size()))
            ++hits;
        if (hits == 0) continue;
        // A replacement may hit later REPLACE lines too, so a few lines could
        // otherwise double the page again and again until memory runs out.
        m_replaceGrowth += hits * (rest.size() - search.size());
        if (m_replaceGrowth > kReplaceGrowthLimit)
            throw platform::Exception(QStringLiteral("A REPLACE sorok túl hosszúra növelnék a lapot"));
        work[i].replace(search, rest);
        if (!all) break;
    }
}

// ---- pagination ---------------------------------------------------------

void TPagePreview::runEventLines(const TPagePreviewOnClosePage& handler)
{
    // A missing handler is skipped, and outside pagination there is no page to add lines to.
    if (!handler || !m_pages) return;
    TStringList lines;
    // The number of pages so far is passed along, which is also the number of the page being
    // worked on, counted from 1.
    handler(this, lines, m_pages->Count());
    // A canvas of their own keeps fonts set by the handler's lines away from the page; variables
    // and regions are shared with it.
    Canvas scratch;
    scratch.scratch = true;
    runLines(lines.ToQStringList(), scratch, true);
}

void TPagePreview::SaveRegions()
{
    // Replaces what an earlier page saved.
    m_savedRegionLines.clear();
    for (auto it = m_regionStack.rbegin(); it != m_regionStack.rend(); ++it)
        m_savedRegionLines << m_regions.Region(*it)->DefiningLine;
}

void TPagePreview::RestoreRegions(TStringList& lines)
{
    // Saved innermost first; re-opened outermost first.
    const int n = static_cast<int>(m_savedRegionLines.size());
    // With two regions the outer one is added first without indentation, then the inner one
    // indented by 2. The blanks are for readers; runLine skips them.
    for (int i = n - 1; i >= 0; --i)
        lines.Add(QString(2 * (n - 1 - i), QLatin1Char(' ')) + m_savedRegionLines.at(i));
}

void TPagePreview::ClosePage()
{
    // Done before anything else, since the end lines below empty the stack. Regions that the
    // handler's lines open afterwards are not carried to the next page.
    SaveRegions();
    runEventLines(OnBeforeClosePage);
    TStringList ends;
    // Counted after the handler has run, so regions its lines left open are closed as well.
    const int depth = static_cast<int>(m_regionStack.size());
    for (int level = depth - 1; level >= 0; --level)
        ends.Add(QString(2 * level, QLatin1Char(' ')) + QStringLiteral("RegionEnd"));
    Canvas scratch;
    scratch.scratch = true;
    // Executed and not merely copied, so the region stack and _YPos match the closed page when the
    // lines of OnClosePage run, now outside all regions.
    runLines(ends.ToQStringList(), scratch, true);
    runEventLines(OnClosePage);
}

void TPagePreview::NewPage()
{
    if (!m_pages) return;
    // The page before is closed once: a new source page follows a page that
    // its own source already closed.
    if (m_pages->Count() > 0 && !m_lastPageClosed) ClosePage();
    m_lastPageClosed = false;
    // From here on appended lines go to the new page; the closing lines had to be run before.
    m_pages->Add();
    m_regions.Clear();
    m_regionStack.clear();
    m_currentRegion = -1;
    // The position starts at the top again, while other variables, such as a line height set
    // earlier, carry over.
    setVar(QStringLiteral("_YPos"), 0);
    setVar(QStringLiteral("_XPos"), 0);
    // These lines run before the regions are re-opened, so their positions count from the page;
    // those of OnAfterNewPage run inside the re-opened regions.
    runEventLines(OnNewPage);
    TStringList restore;
    RestoreRegions(restore);
    Canvas scratch;
    scratch.scratch = true;
    // The region lines are executed and stored on the page, so each page can later be drawn by
    // itself.
    runLines(restore.ToQStringList(), scratch, true);
    runEventLines(OnAfterNewPage);
}

int TPagePreview::Paginate(const TStringList& source, TPagePreviewPageList& pages)
{
    return paginate({&source}, pages);
}

// Joins already separate pages into one run, each of them starting on a new page. The source must
// be another list than pages, which is emptied before the sources are read.
int TPagePreview::Repaginate(const TPagePreviewPageList& source, TPagePreviewPageList& pages)
{
    std::vector<const TStringList*> sources;
    for (int i = 0; i < source.Count(); ++i)
        sources.push_back(source.Pages(i));
    return paginate(sources, pages);
}

// Every source starts a page of its own; regions open at its end are closed
// there and do not continue with the next source.
int TPagePreview::paginate(const std::vector<const TStringList*>& sources, TPagePreviewPageList& pages)
{
    pages.Clear();
    // Tells RenderPage to create no picture and runLine to copy its lines to m_pages.
    m_paginating = true;
    m_pages = &pages;
    m_lastPageClosed = false;
    // Ends the pagination state after an exception as well, so that no pointer to the caller's
    // list remains.
    struct Restore
    {
        TPagePreview* self;
        ~Restore()
        {
            self->m_paginating = false;
            self->m_pages = nullptr;
        }
    } restore{this};
    resetVariables();
    for (const TStringList* source : sources) {
        m_regions.Clear();
        m_regionStack.clear();
        m_currentRegion = -1;
        // Empty saved lines keep the regions of the previous source from being opened again on
        // this source's first page.
        m_savedRegionLines.clear();
        // A page must exist before RenderPage runs, because its lines are appended to the last
        // one. Even an empty source therefore yields a page.
        NewPage();
        RenderPage(*source);
        ClosePage();
        // The next NewPage would otherwise close this page a second time and run the closing
        // handlers twice.
        m_lastPageClosed = true;
    }
    return pages.Count();
}

void TPagePreview::RecordPage(const TStringList& lines, TStringList& dest)
{
    // RenderPage starts a new picture here too, so the page image held before is replaced.
    SetRecording(true);
    struct Off
    {
        TPagePreview* self;
        ~Off() { self->SetRecording(false); }
    } off{this};
    RenderPage(lines);
    // Copied before the guard switches recording off and frees the lines.
    dest.Assign(*m_recorded);
}

// ---- page image ---------------------------------------------------------

void TPagePreview::Draw(QPainter& canvas, int x, int y) const
{
    if (!m_hasImage) return;
    canvas.drawPicture(QPoint(x, y), m_image);
}

void TPagePreview::StretchDraw(QPainter& canvas, const QRectF& rect) const
{
    // A page without width or height would lead to a division by zero below.
    if (!m_hasImage || m_pageWidth <= 0 || m_pageHeight <= 0) return;
    canvas.save();
    // Moved first and scaled afterwards, so the target position itself is not scaled. A page 2100
    // wide in a rectangle of 420 gets a factor of 0.2.
    canvas.translate(rect.topLeft());
    canvas.scale(rect.width() / m_pageWidth, rect.height() / m_pageHeight);
    // Qt plays a picture back scaled by the target's resolution against its own
    // (a printer at 1200 dpi would get the page twelve times too large).
    if (const QPaintDevice* device = canvas.device())
        canvas.scale(double(m_image.logicalDpiX()) / device->logicalDpiX(),
                     double(m_image.logicalDpiY()) / device->logicalDpiY());
    canvas.drawPicture(QPoint(0, 0), m_image);
    canvas.restore();
}

void TPagePreview::LoadFromFile(const QString& fileName)
{
    TStringList lines;
    // Reads page lines in the Windows-1250 code page and renders them at once; the lines
    // themselves are not kept.
    lines.LoadFromFile(fileName, platform::CodePage::Windows1250);
    RenderPage(lines);
}

void TPagePreview::SaveToFile(const QString& fileName) const
{
    if (!m_hasImage) return;
    // QPicture::save is not const, so a copy is saved; it shares its data with the original and
    // costs little.
    QPicture copy = m_image;
    // The file gets Qt's picture format, not the page lines that LoadFromFile reads.
    platform::SaveFileSafely(fileName, [&](QIODevice& file) {
        if (!copy.save(&file))
            throw platform::Exception(QStringLiteral("A lapkép nem menthető: %1").arg(fileName));
    });
}

void TPagePreview::AssignTo(TPagePreview& dest) const
{
    // Carries over the settings, pictures, variables, regions, streams and handlers. The page
    // image and the recorded lines are not copied, so dest has to render a page before it can draw
    // one.
    dest.SetPageLayout(m_pageLayout);
    if (m_pageLayout == TPageLayouts::plCustom) dest.SetPageSize(m_pageWidth, m_pageHeight);
    dest.m_transparent = m_transparent;
    dest.m_color = m_color;
    m_pictures.AssignTo(dest.m_pictures);
    dest.m_altalanosMod = m_altalanosMod;
    m_variables.CopyTo(dest.m_variables);
    m_regions.CopyTo(dest.m_regions);
    // The index fits because CopyTo keeps the order of the regions.
    dest.m_currentRegion = m_currentRegion;
    m_streams.AssignTo(dest.m_streams);
    dest.OnCreate = OnCreate;
    dest.OnPageCreate = OnPageCreate;
    dest.OnPaint = OnPaint;
}

void TPagePreview::Loaded()
{
    // Called here because no handler can be assigned yet while the constructor runs.
    if (OnCreate) OnCreate(this);
}

} // namespace output
