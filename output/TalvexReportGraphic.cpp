// The page commands of the graphic output modes (0 graphic page, 1 text page
// for character printers, 8): texts at computed positions, fonts, line
// feeds, rules, page ends, and the column commands that lay list-layout
// blocks out and fill them from providers and summations.

#include "library/Common.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "output/TalvexReportUnit.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <algorithm>
#include <cmath>

namespace output
{

namespace
{

// The order is the alignment number used throughout: 0, 1, 2. textInfo indexes the array directly,
// so reordering it changes the page commands.
const char* const AlignmentWords[] = {"Left", "Right", "Center"};

// "Left;", "Right;", "Center;" of the column commands.
QString columnTag(int alignment)
{
    // Numbers other than 1 and 2 fall back to Left, so a bad alignment cannot index outside the
    // array.
    return QLatin1String(AlignmentWords[alignment == 1 ? 1 : alignment == 2 ? 2 : 0]) + QLatin1Char(';');
}

// "Left; " ... of the text commands and balances.
QString textTag(int alignment)
{
    return columnTag(alignment) + QLatin1Char(' ');
}

// Script arguments use "-1" as well as an empty text for "not given".
bool emptyOrNone(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t == QLatin1String("-1");
}

// Makes the keys of PreviousValues, so that names differing only in case or outer blanks share one
// entry.
QString upperKey(const QString& text)
{
    return text.trimmed().toUpper();
}

// "text=X; Y; " of a column's line, without the formatting passes of arg().
QString textPrefix(const char* command, int x, int y)
{
    QString line;
    line.reserve(48);
    line += QLatin1String(command);
    line += QString::number(x);
    line += QLatin1String("; ");
    line += QString::number(y);
    line += QLatin1String("; ");
    return line;
}

} // namespace

// Each page command is one line, so a line break inside a text would split it in two. Control
// characters are dropped without a replacement: a tab between A and B leaves "AB".
QString CleanPageText(const QString& text)
{
    // Most texts hold no control character: they are handed back shared.
    const bool clean = std::all_of(text.cbegin(), text.cend(),
                                   [](QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7F; });
    if (clean) return text;
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F) out += c;
    return out;
}

// Without a current page the line is dropped silently, while callers go on moving YPos and field
// positions as usual.
void TTalvexReport::addLine(const QString& line)
{
    if (m_currentPage) m_currentPage->Add(line);
}

// With StrictNames off this returns normally, so the find methods hand back null and their callers
// must test for it.
void TTalvexReport::strictMissing(const char* what, const QString& name)
{
    if (StrictNames) throw platform::Exception(QLatin1String(what) + QStringLiteral(" nem létezik: '") + name + QLatin1Char('\''));
}

TListaFormatumBlock* TTalvexReport::findBlock(const QString& name)
{
    TListaFormatumBlock* block = m_activeLayout.Blocks.ByName(name);
    if (!block) strictMissing("DataBlock", name);
    return block;
}

library::TCustomTalvexDataProvider* TTalvexReport::findProvider(const QString& name)
{
    library::TCustomTalvexDataProvider* provider = m_providers->ByName(name);
    if (!provider) strictMissing("DataProvider", name);
    return provider;
}

TTalvexReportDataSummation* TTalvexReport::findSummation(const QString& name)
{
    TTalvexReportDataSummation* sum = m_summations.ByName(name);
    if (!sum) strictMissing("DataSum", name);
    return sum;
}

// Bit 1 hides a field and bit 1024 keeps it for developer reports. walkColumns skips such a field
// before moving x, so it takes up no width either.
bool TTalvexReport::takesPart(const TListaFormatumField& f) const
{
    return f.Visible && !(f.Options & 1) && (!(f.Options & 1024) || m_developerReport);
}

// Goes through the rows in turn and hands draw the anchor of each field: its left edge, right edge
// or middle, by alignment. Positions are in whole units, which callers multiply by ten for the
// page. With left margin 10 and gap 2, a left field of width 20 is drawn at 10, the next one,
// right aligned with width 30, at 62, and a third starts from 64.
void TTalvexReport::walkColumns(TListaFormatumBlock& block, bool dataAlignment,
                                const std::function<bool(TListaFormatumField&)>& partOf,
                                const std::function<void(TListaFormatumField&, int x, int alignment)>& draw,
                                const std::function<void()>& lineDone)
{
    // Only rows 1 to 9 are visited, so a field with any other Row is never drawn.
    for (int w = 1; w <= 9; ++w) {
        int x = ReportMargins.Left;
        bool any = false;
        for (int i = 0; i < block.Fields.Count(); ++i) {
            TListaFormatumField& f = *block.Fields.FieldPtr(i);
            // A field refused by partOf leaves no room and those after it move left. To skip a
            // field but keep its room, return early from draw instead, as drawData does for its
            // start field.
            if (f.Row != w || !takesPart(f) || (partOf && !partOf(f))) continue;
            any = true;
            const int alignment = dataAlignment ? f.DataAlignment : f.Alignment;
            int after = f.Width;
            if (alignment == 1) {
                // The width is spent before drawing, so x is the right edge and nothing but the
                // gap follows.
                x += f.Width;
                after = 0;
            } else if (alignment == 2) {
                after = f.Width / 2;
                x += after;
            }
            // OffsetX is added to the running x, so it shifts the later fields of the row along
            // with this one.
            x += f.OffsetX;
            draw(f, x, alignment);
            x = x + block.ColumnGap + after;
        }
        // A row in which no field took part causes no line feed.
        if (any && lineDone) lineDone();
    }
}

// Turns the part line left by lineFeed into a whole line or nothing. With LineHeight 40, a
// remainder of 25 moves down one line, while 20 is dropped.
void TTalvexReport::settleRemainder()
{
    if (PendingRemainder != 0) {
        if (PendingRemainder > LineHeight / 2) YPos += LineHeight;
        PendingRemainder = 0;
    }
}

void TTalvexReport::lineFeed(const QString& size)
{
    int t = size.trimmed().isEmpty() ? LineHeight : ResolveSizeKeyword(size, LineHeight);
    // The remainder carries over between calls. With LineHeight 40, a feed of 60 moves 40 and
    // keeps 20, and a second feed of 60 then moves 80 and keeps nothing. The LineHeight test also
    // prevents a division by zero.
    if (m_outputMode == 1 && LineHeight > 0) {
        // Character printers move by whole lines; the rest waits.
        const int w = PendingRemainder + t;
        t = w / LineHeight * LineHeight;
        PendingRemainder = w % LineHeight;
    }
    YPos += t;
}

void TTalvexReport::textLeft(const QString& text, const QString& offset)
{
    if (text.isEmpty()) return;
    // The offset is resolved against the width in tenths, so only the margin still has to be
    // multiplied by ten.
    const int x = ResolveSizeKeyword(offset, UsableWidth * 10) + ReportMargins.Left * 10;
    addLine(QStringLiteral("text=%1; %2; Left; ").arg(x).arg(YPos) + CleanPageText(text));
}

void TTalvexReport::textInfo(const QString& label, const QString& value, const QString& labelOffset,
                             const QString& valueOffset, const QString& labelAlignment,
                             const QString& valueAlignment, const QString& valueWidth)
{
    // The label offset is resolved in whole units and scaled together with the margin below, while
    // the value offset and value width are resolved in tenths straight away. Mixing the two scales
    // would misplace the text tenfold.
    const int t = emptyOrNone(labelOffset) ? 0 : ResolveSizeKeyword(labelOffset, UsableWidth);
    const int u = ResolveSizeKeyword(emptyOrNone(valueOffset) ? TextInfoTabWidth : valueOffset, UsableWidth * 10);
    auto word = [](const QString& index) {
        const int i = platform::StrToIntDef(index.trimmed(), 0);
        // An index that is missing, not a number or out of range gives Left.
        return QLatin1String(AlignmentWords[i >= 0 && i <= 2 ? i : 0]);
    };
    const int v = emptyOrNone(valueWidth) ? 0 : ResolveSizeKeyword(valueWidth, UsableWidth * 10);
    const int labelX = (ReportMargins.Left + t) * 10;
    if (!label.isEmpty())
        addLine(QStringLiteral("text=%1; %2; ").arg(labelX).arg(YPos) + word(labelAlignment) + QStringLiteral("; ") +
                CleanPageText(label));
    if (value.isEmpty()) return;
    // The value offset counts from the label's x and not from the margin, so moving the label
    // moves the value too.
    const int x = labelX + u;
    // A width other than zero selects the mtext command, which carries it as an extra argument.
    if (v != 0)
        addLine(QStringLiteral("mtext=%1; %2; %3; ").arg(x).arg(YPos).arg(v) + word(valueAlignment) +
                QStringLiteral("; ") + CleanPageText(value));
    else
        addLine(QStringLiteral("text=%1; %2; ").arg(x).arg(YPos) + word(valueAlignment) + QStringLiteral("; ") +
                CleanPageText(value));
}

bool TTalvexReport::pageEndDue(const QString& size) const
{
    const int t = ResolveSizeKeyword(size.trimmed().isEmpty() ? QStringLiteral("single") : size, LineHeight);
    // Asks whether a feed of this size would pass the bottom limit. With height 297, bottom margin
    // 10, FooterHeight 100 and a size of 40, the limit is 2870 - 100 - 40 = 2730: YPos 2730 still
    // fits and 2731 does not.
    return (static_cast<int>(m_pageInfo.Height()) - ReportMargins.Bottom) * 10 - FooterHeight - t < YPos;
}

void TTalvexReport::breakPage()
{
    // The flag is raised, and inside a nested page the footer measured again, before EndPage runs.
    // Keep this order, since pageEndDue on the new page relies on FooterHeight.
    PageBreakPending = true;
    if (PageNesting > 0) FooterHeight = MeasureFooter();
    EndPage();
    BeginPage();
}

void TTalvexReport::drawSzuroAdatok(const QString& feedSize, const QString& lastFeed, bool keyword)
{
    // Names and values go in as texts: a quote in them stays a quote.
    const int n = m_parameters.Count();
    for (int i = 0; i < n; ++i) {
        const QString name = m_parameters.Names(i).trimmed();
        const QString value = m_parameters.ValueAt(i).trimmed();
        // Each name starts on a whole line, so a part line left by the previous feed is settled
        // first.
        settleRemainder();
        if (!value.isEmpty())
            textInfo(name, value, QString(), QString(), QString(), QString(), QString());
        else
            textLeft(name, QString());
        // The last row gets its feed only when lastFeed is empty or "1". With three parameters and
        // lastFeed "0", two feeds are made and YPos stays on the third row. The keyword form feeds
        // after every row.
        const bool last = i == n - 1;
        if (keyword || !last || lastFeed.trimmed().isEmpty() || lastFeed.trimmed() == QLatin1String("1"))
            executeIn(keyword ? QStringLiteral("LineFeed") : QStringLiteral("LineFeed(%1)").arg(feedSize));
    }
}

QString TTalvexReport::dataText(library::TCustomTalvexDataProvider* provider, library::TCustomVirtualField* vf,
                                const TListaFormatumField& f, bool& draw)
{
    draw = true;
    // With bit 16384 a null value is not drawn at all. The draw flag tells drawData this apart
    // from an empty text, which still goes to the page.
    if (vf->IsNull() && (f.Options & 16384)) {
        draw = false;
        return QString();
    }
    if (f.DisplayFormat.isEmpty()) return vf->DisplayText();
    const platform::TFormatSettings& fs = platform::HungarianFormatSettings();
    switch (vf->FieldType()) {
    case library::vftCurrency: {
        QString format;
        PrepareFormat(provider, f.DisplayFormat, format, true, QString());
        // Currency uses the report's own separators, while the other numeric types take those of
        // the Hungarian settings.
        return library::FormatFloatSeps(format, DecimalSeparator, ThousandSeparator, vf->AsCurrency().toDouble());
    }
    case library::vftInteger:
    case library::vftInt64:
        return platform::FormatFloat(f.DisplayFormat, static_cast<double>(vf->AsInt64()), fs);
    case library::vftFloat:
        return platform::FormatFloat(f.DisplayFormat, vf->AsFloat(), fs);
    case library::vftDateTime:
        return platform::FormatDateTime(f.DisplayFormat, vf->AsDateTime(), fs);
    case library::vftString:
    case library::vftBoolean:
        // The value is always passed as text, even for a boolean, so a pattern such as "%d" does
        // not fit and the display text comes back.
        return FormatReportPattern(f.DisplayFormat, TPatternValue{TPatternValue::KindText, vf->AsString()}, vf->DisplayText());
    default:
        // A field type not listed above gives an empty text once a display format is set. Without
        // a format it would have shown its DisplayText.
        return QString();
    }
}

QString TTalvexReport::yesNo(library::TCustomVirtualField* vf, const QString& text) const
{
    // Numbers below 1 count as no, negative ones included. Types other than integer and boolean
    // keep the text they came with.
    if (vf->FieldType() == library::vftInteger || vf->FieldType() == library::vftInt64)
        return vf->AsInt64() < 1 ? QStringLiteral("Nem") : QStringLiteral("Igen");
    if (vf->FieldType() == library::vftBoolean) return vf->AsBoolean() ? QStringLiteral("Igen") : QStringLiteral("Nem");
    return text;
}

// Draws the provider's current values across the block. For each field the text passes through
// formatting, yes/no words, the OnGetText handler and the raw value option in that order, and each
// step may replace the result of the one before.
void TTalvexReport::drawData(const QString& providerName, const QString& blockName, const QString& startName,
                             const QString& valueField)
{
    library::TCustomTalvexDataProvider* provider = findProvider(providerName);
    TListaFormatumBlock* block = findBlock(blockName);
    if (!provider || !block) return;
    // A start name that the block does not have is ignored, and the whole block is drawn.
    const bool hasStart = !startName.isEmpty() && block->Fields.IndexOf(startName) >= 0;
    const QString blockKey = upperKey(block->Name);
    walkColumns(
        *block, true, nullptr,
        [&](TListaFormatumField& f, int x, int alignment) {
            // With valueField given, every column reads that one provider field instead of its
            // own.
            library::TCustomVirtualField* vf = provider->FieldByName(valueField.isEmpty() ? f.FieldName : valueField);
            if (!vf) return;
            // Stored in tenths before the start test, so fields that are skipped below still get a
            // position. drawText, drawBalances and LINEHFIELD read it later.
            f.Position = x * 10;
            if (hasStart && f.FieldName.compare(startName, Qt::CaseInsensitive) != 0) return;
            bool draw = true;
            QString text = dataText(provider, vf, f, draw);
            if (!draw) return;
            int shift = 0;
            // The shift follows the length of the formatted text, before yes/no words or the
            // handler change it. Two characters with TextWidthFactor 1 give 25.5, cut to 25.
            if (f.Options & 2)
                shift = static_cast<int>(std::floor((text.size() - 1) * 2.55 * 10 * TextWidthFactor));
            if (f.Options & 4) text = yesNo(vf, text);
            if ((f.Options & 64) && OnGetText) {
                // Tells the handler where it was called from: 1 for data, 2 for a sum in drawSum,
                // and 0 outside a call.
                GetTextContext = 1;
                OnGetText(*this, f, vf, text);
                GetTextContext = 0;
            }
            // Comes last, so it discards what the yes/no words and the handler made of the text.
            if (f.Options & 512)
                text = dynamic_cast<library::TTalvexDataSetProvider*>(provider) ? vf->AsString() : vf->DisplayText();
            // Remembers whether a PushFontInfo was written, so that exactly one PopFontInfo
            // follows. Do not return early between here and the pop, or the style stays on for the
            // following texts.
            bool pushed = false;
            // -1 means the field has no style of its own, and only bit 16 can then make it bold.
            // Otherwise 0 is Normal, bit 1 Bold and bit 2 Underline, so 3 gives "Bold Underline".
            if (f.FontStyle == -1) {
                if (f.Options & 16) {
                    addLine(QStringLiteral("PushFontInfo"));
                    addLine(QStringLiteral("SetFontStyle=Bold"));
                    pushed = true;
                }
            } else {
                QString style = f.FontStyle == 0 ? QStringLiteral("Normal") : QString();
                if (f.FontStyle != 0) {
                    if (f.FontStyle & 1) style += QStringLiteral("Bold ");
                    if (f.FontStyle & 2) style += QStringLiteral("Underline ");
                }
                if (f.Options & 16) {
                    // Normal and Bold would contradict each other in one command, so style 0 with
                    // bit 16 ends up as "Bold".
                    style.remove(QStringLiteral("normal"), Qt::CaseInsensitive);
                    style += QStringLiteral("Bold ");
                }
                addLine(QStringLiteral("PushFontInfo"));
                addLine(QStringLiteral("SetFontStyle=") + style.trimmed());
                pushed = true;
            }
            bool drawn = true;
            const QString fieldKey = upperKey(f.FieldName);
            // Bit 32768 blanks repeated values: A, A, B in successive rows prints A, nothing, B.
            // The comparison is per block and field, with the text before control characters are
            // removed.
            if (f.Options & 32768) {
                const auto blockValues = PreviousValues.constFind(blockKey);
                if (blockValues != PreviousValues.constEnd()) {
                    const auto previous = blockValues->constFind(fieldKey);
                    if (previous != blockValues->constEnd() && *previous == text) drawn = false;
                }
            }
            // Stored for every field, whether or not it has bit 32768, and also when bit 262144
            // keeps the text off the page.
            if (drawn) PreviousValues[blockKey][fieldKey] = text;
            if (drawn && !(f.Options & 262144)) {
                const QString clean = CleanPageText(text);
                // Bit 128 selects mtext, which takes the field width in tenths as a third number.
                QString line = (f.Options & 128)
                                   ? QStringLiteral("mtext=%1; %2; %3; ").arg(x * 10 + shift).arg(YPos).arg(f.Width * 10)
                                   : textPrefix("text=", x * 10 + shift, YPos);
                line += columnTag(alignment) + clean;
                if (f.Options & 2048) {
                    QString target;
                    if (OnGenerateLink) OnGenerateLink(*this, f, vf, target);
                    // A target that would end the link or the line gives none.
                    const bool usable = !target.isEmpty() && !target.contains(QLatin1Char('>')) &&
                                        CleanPageText(target) == target;
                    // The handler is asked in every output mode, but the link is wrapped around
                    // the command in modes 0 and 1 only.
                    if (usable && m_outputMode <= 1)
                        line = QStringLiteral("<link=") + target + QLatin1Char('>') + line + QStringLiteral("</link>");
                }
                addLine(line);
            }
            if (pushed) addLine(QStringLiteral("PopFontInfo"));
        },
        [&] {
            // With a start field only one column is printed, so the line is left open for further
            // commands.
            if (!hasStart && AutoLineFeed) executeIn(QStringLiteral("LineFeed"));
        });
}

// Draws the captions by their own alignment and records each field's Position, which lets later
// texts and rules line up with the columns.
void TTalvexReport::drawHeader(const QString& blockName, const QString& startArg, const QString& memoArg,
                               const QString& noCaptionArg)
{
    TListaFormatumBlock* block = findBlock(blockName);
    if (!block) return;
    // The start field keeps its quotes: a quoted one matches no field.
    const QString start = startArg.toUpper();
    const bool hasStart = !start.isEmpty() && block->Fields.IndexOf(start) >= 0;
    const int memoLines = platform::StrToIntDef(memoArg.trimmed(), 0);
    const bool noCaptions = platform::StrToIntDef(noCaptionArg.trimmed(), 0) == 1;
    bool memo = false, emitted = false;
    walkColumns(
        *block, false,
        [&](TListaFormatumField& f) { return !hasStart || f.FieldName.compare(start, Qt::CaseInsensitive) == 0; },
        [&](TListaFormatumField& f, int x, int alignment) {
            f.Position = x * 10;
            // A memo caption is written even when captions are switched off, because that test
            // belongs to the other branch.
            if (f.Options & 65536) {
                addLine(QStringLiteral("memo=%1; %2; %3; %4; %5; 4; ")
                            .arg(x * 10)
                            .arg(YPos)
                            .arg(f.Width * 10)
                            .arg(memoLines)
                            .arg(LineHeight) +
                        columnTag(alignment) + CleanPageText(f.Caption));
                memo = emitted = true;
            } else if (!(f.Options & 524288) && !noCaptions) {
                addLine(QStringLiteral("text=%1; %2; ").arg(x * 10).arg(YPos) + columnTag(alignment) +
                        CleanPageText(f.Caption));
                emitted = true;
            }
        },
        [&] {
            // Rows whose captions were all suppressed make no feed. The flag is cleared for each
            // row, so one row's caption does not feed for the next.
            if (hasStart || !emitted) return;
            emitted = false;
            // The feed covers the height of the memo. With three memo lines it is LineCount3, or
            // LineCount2 without AutoLineFeed, which leaves the last line to the caller.
            if (memo)
                executeIn(QStringLiteral("LineFeed(LineCount%1)").arg(AutoLineFeed ? memoLines : memoLines - 1));
            else if (AutoLineFeed)
                executeIn(QStringLiteral("LineFeed"));
        });
}

// Prints a text in the column of a field. It needs a Position from an earlier drawHeader or
// drawData, so calling it before them prints nothing for a visible field.
void TTalvexReport::drawText(const QString& blockName, const QString& fieldName, const QString& textArg,
                             const QString& alignmentArg)
{
    TListaFormatumBlock* block = findBlock(blockName);
    if (!block) return;
    TListaFormatumField* f = block->Fields.FieldPtrByName(fieldName);
    // The argument is evaluated before the field is tested, so any effect of evaluating it happens
    // even when nothing is printed.
    const QString text = textArgument(textArg);
    if (!f || text.isEmpty()) return;
    const bool hidden = f->Options & 1;
    if (!hidden && f->Position <= 0) return;
    int alignment = f->DataAlignment;
    if (!emptyOrNone(alignmentArg)) {
        bool ok = false;
        const int a = alignmentArg.trimmed().toInt(&ok);
        // Numbers other than 1 and 2 mean Left, while an argument that is not a number keeps the
        // field's own alignment.
        if (ok) alignment = a == 1 || a == 2 ? a : 0;
    }
    int pos = f->Position;
    // walkColumns never gives a hidden field a position, so the text goes to that of the block's
    // first field.
    if (hidden && pos <= 0 && block->Fields.Count() > 0) pos = block->Fields.FieldPtr(0)->Position;
    const QString line = (f->Options & 128)
                             ? QStringLiteral("mtext=%1; %2; %3; ").arg(pos).arg(YPos).arg(f->Width * 10)
                             : QStringLiteral("text=%1; %2; ").arg(pos).arg(YPos);
    addLine(line + columnTag(alignment) + CleanPageText(text));
}

int TTalvexReport::sumRow(const TTalvexReportDataSummation& sum)
{
    const int max = sum.MaxCount();
    // A RowIndex past the end stays on the last row. An empty summation gives -1, which callers
    // must reject before reading a value.
    return sum.RowIndex >= max ? max - 1 : sum.RowIndex;
}

QString TTalvexReport::sumText(const TListaFormatumField& f, TTalvexReportDataSummationField* sf,
                               platform::Currency amount, const QString& unit)
{
    QString format;
    // sf may be null when the column has no summation field, and the format is then prepared
    // without a provider. An empty display format falls back to the report's default one.
    PrepareFormat(sf ? sf->SourceProvider() : nullptr,
                  f.DisplayFormat.isEmpty() ? QStringLiteral("#DEFAULTFORMAT#") : f.DisplayFormat, format, true, unit);
    return library::FormatFloatSeps(format, DecimalSeparator, ThousandSeparator, amount.toDouble());
}

// Prints one row of a summation under the block's columns. It aligns by the caption alignment, not
// the data alignment, and leaves Position as earlier commands set it.
void TTalvexReport::drawSum(const QString& sumName, const QString& blockName, const QString& startName)
{
    TTalvexReportDataSummation* sum = findSummation(sumName);
    TListaFormatumBlock* block = findBlock(blockName);
    if (!sum || !block) return;
    const bool hasStart = !startName.isEmpty() && block->Fields.IndexOf(startName) >= 0;
    const int row = sumRow(*sum);
    bool anyLine = false;
    walkColumns(
        *block, false, nullptr,
        [&](TListaFormatumField& f, int x, int alignment) {
            if (hasStart && f.FieldName.compare(startName, Qt::CaseInsensitive) != 0) return;
            TTalvexReportDataSummationField* sf = sum->FieldByName(f.FieldName);
            // The row comes from the longest field, so a shorter one may not reach it and then
            // prints nothing.
            if (!sf || row < 0 || row >= sf->Count()) return;
            const platform::Currency amount = sf->ValueAt(row);
            const QString unit = sf->KeyAt(row);
            QString text = sumText(f, sf, amount, unit);
            if ((f.Options & 64) && OnGetText) {
                library::TCustomTalvexDataProvider* provider = sf->SourceProvider();
                library::TCustomVirtualField* vf = nullptr;
                // For a virtual table the handler runs only if the provider has the field. For
                // other providers it runs with a null field, so handlers must check GetTextContext
                // or the pointer before using it.
                bool call = true;
                if (dynamic_cast<library::TTalvexVirtualTableProvider*>(provider)) {
                    vf = provider->FieldByName(f.FieldName);
                    call = vf != nullptr;
                }
                if (call) {
                    GetTextContext = 2;
                    // Gives the handler the unformatted amount and its key, since the text
                    // argument holds only the formatted form.
                    CurrentSumValue = amount;
                    CurrentSumText = unit;
                    OnGetText(*this, f, vf, text);
                    GetTextContext = 0;
                }
            }
            // Tested after the handler, so a zero amount stays blank whatever the handler wrote.
            if ((f.Options & 16384) && amount.raw() == 0) text.clear();
            addLine(QStringLiteral("text=%1; %2; ").arg(x * 10).arg(YPos) + columnTag(alignment) + CleanPageText(text));
        },
        [&] {
            anyLine = true;
            if (!hasStart && AutoLineFeed) executeIn(QStringLiteral("LineFeed"));
        });
    // A block without any row taking part still moves down one line, so the layout does not depend
    // on which fields are visible.
    if (!anyLine && !hasStart && AutoLineFeed) executeIn(QStringLiteral("LineFeed"));
}

platform::Currency TTalvexReport::sumAmount(TTalvexReportDataSummation& sum, const QString& field, int row,
                                            QString* unit)
{
    TTalvexReportDataSummationField* sf = sum.FieldByName(field);
    // An unknown field or missing row counts as zero and leaves unit untouched, so a balance with
    // one absent side is simply the other side.
    if (!sf || row < 0 || row >= sf->Count()) return platform::Currency();
    if (unit) *unit = sf->KeyAt(row);
    return sf->ValueAt(row);
}

// Each balance is the difference of two summation fields. The list of balances with their target
// columns is built first, and then walkColumns prints those whose column it meets.
void TTalvexReport::drawBalances(const QStringList& a, bool withPos)
{
    // a: summation, block, then the field names of the command.
    TTalvexReportDataSummation* sum = findSummation(a.value(0));
    TListaFormatumBlock* block = findBlock(a.value(1));
    if (!sum || !block || sum->MaxCount() == 0) return;
    const int row = sumRow(*sum);
    struct Balance
    {
        QString column;
        platform::Currency amount;
        QString unit;
    };
    QList<Balance> balances;
    auto balanceOf = [&](const QString& left, const QString& right, QString& unit) {
        // The unit comes from the left field only. If that field is missing, it stays empty.
        return sumAmount(*sum, left, row, &unit) - sumAmount(*sum, right, row, nullptr);
    };
    bool onlyPQ = false, withP = false;
    if (withPos) {
        QString unit;
        const platform::Currency b = balanceOf(a.value(2), a.value(3), unit);
        const QString x = a.value(4), y = a.value(5);
        // A balance that is not negative goes to the first column and a negative one to the second
        // without its sign. 100 - 250 prints 150 in the second column, but -150 if both names are
        // the same, since the column could not show the side.
        if (b.raw() >= 0)
            balances.append({x, b, unit});
        else
            balances.append({y, x.compare(y, Qt::CaseInsensitive) == 0 ? b : -b, unit});
    } else {
        const QString p = a.value(6), q = a.value(7);
        withP = !p.isEmpty();
        onlyPQ = !p.isEmpty() && !q.isEmpty();
        // Pair 0 takes arguments 2 and 3, pair 1 takes 4 and 5. A signed column from argument 6 or
        // 7 receives its pair's balance with the sign. Without one, the amount goes unsigned under
        // whichever field is larger, the left one on a tie.
        for (int pair = 0; pair < 2; ++pair) {
            const QString left = a.value(2 + pair * 2), right = a.value(3 + pair * 2);
            const QString signedColumn = pair == 0 ? p : q;
            QString unit;
            const platform::Currency b = balanceOf(left, right, unit);
            if (!signedColumn.isEmpty())
                balances.append({signedColumn, b, unit});
            else if (b.raw() >= 0)
                balances.append({left, b, unit});
            else
                balances.append({right, -b, unit});
        }
    }
    bool anyLine = false;
    walkColumns(
        *block, false,
        [&](TListaFormatumField& f) {
            return !onlyPQ || f.FieldName.compare(a.value(6), Qt::CaseInsensitive) == 0 ||
                   f.FieldName.compare(a.value(7), Qt::CaseInsensitive) == 0;
        },
        [&](TListaFormatumField& f, int x, int alignment) {
            for (const Balance& b : balances) {
                if (b.column.isEmpty() || f.FieldName.compare(b.column, Qt::CaseInsensitive) != 0) continue;
                // A recorded Position wins over x, because the filter above drops columns and so
                // shifts the x of those that remain.
                const int at = f.Position > 0 ? f.Position / 10 : x;
                addLine(QStringLiteral("text=%1; %2; ").arg(at * 10).arg(YPos) + textTag(alignment) +
                        CleanPageText(sumText(f, sum->FieldByName(f.FieldName), b.amount, b.unit)));
            }
        },
        [&] {
            anyLine = true;
            // The form with positions, and the one with a first signed column, stay on the line so
            // that more can be printed beside them.
            if (!withPos && !withP && AutoLineFeed) executeIn(QStringLiteral("LineFeed"));
        });
    if (!withPos && !withP && !anyLine && AutoLineFeed) executeIn(QStringLiteral("LineFeed"));
}

// Runs one command given in function form. The name must arrive in capitals. True means the name
// was known, even if nothing was drawn, and false leaves it to the caller.
bool TTalvexReport::graphicFunction(const QString& name, const QString& argsIn, QString& result)
{
    QString args = argsIn;
    // Every call takes the next argument off the front of args, so the order of calls is the order
    // of the script's arguments. Read them in separate statements: C++ does not fix the order in
    // which the arguments of one call are evaluated.
    auto rawArg = [&args] {
        QString a;
        TakeNextArgument(args, a);
        return a;
    };
    auto nameArg = [&] { return RemoveQuotes(rawArg()); };
    auto textArg = [&] { return textArgument(rawArg()); };
    if (name == QLatin1String("LINEFEED")) {
        lineFeed(nameArg());
    } else if (name == QLatin1String("SETFONT")) {
        const QString font = nameArg();
        const QString size = nameArg();
        const QString style = nameArg();
        addLine(QStringLiteral("setfont=%1; %2; %3").arg(font, size, style));
        CurrentFontName = font;
        // The page command carries the size as written, while the tracked size falls back to 10 if
        // it is not a number.
        CurrentFontSize = platform::StrToIntDef(size, 10);
        CurrentFontStyle = ParseFontStyle(style.toUpper());
    } else if (name == QLatin1String("SETFONTSTYLE")) {
        const QString style = nameArg();
        addLine(QStringLiteral("setfontstyle=") + style);
        CurrentFontStyle = ParseFontStyle(style.toUpper());
    } else if (name == QLatin1String("SETFONTSIZE")) {
        const QString size = nameArg();
        addLine(QStringLiteral("setfontsize=") + size);
        CurrentFontSize = platform::StrToIntDef(size, 10);
    } else if (name == QLatin1String("SETFONTNAME")) {
        const QString font = nameArg();
        addLine(QStringLiteral("setfontname=") + font);
        CurrentFontName = font;
    } else if (name == QLatin1String("SETFONTCOLOR")) {
        addLine(QStringLiteral("fontcolor=") + nameArg());
    } else if (name == QLatin1String("TEXTLEFT")) {
        const QString text = textArg();
        textLeft(text, nameArg());
    } else if (name == QLatin1String("TEXTCENTER")) {
        const QString text = textArg();
        // Returns true, since the command was recognised and an empty text just prints nothing.
        if (text.isEmpty()) return true;
        int x = ReportMargins.Left * 10 + (UsableWidth / 2) * 10;
        if (TextModeMarginFix && m_outputMode == 1) x -= m_pageInfo.Margins().Right * 10;
        addLine(QStringLiteral("text=%1; %2; Center; ").arg(x).arg(YPos) + CleanPageText(text));
    } else if (name == QLatin1String("TEXTRIGHT")) {
        const QString text = textArg();
        const QString offset = nameArg();
        if (text.isEmpty()) return true;
        // The offset counts inwards from the right margin: page width 210, margin 10 and offset 0
        // give 2000.
        int x = (static_cast<int>(m_pageInfo.Width()) - ReportMargins.Right) * 10 -
                ResolveSizeKeyword(offset, UsableWidth * 10);
        if (TextModeMarginFix && m_outputMode == 1)
            x -= (m_pageInfo.Margins().Left + m_pageInfo.Margins().Right) * 10;
        addLine(QStringLiteral("text=%1; %2; Right; ").arg(x).arg(YPos) + CleanPageText(text));
    } else if (name == QLatin1String("TEXTINFO")) {
        const QString label = textArg();
        const QString value = textArg();
        QStringList rest;
        for (int i = 0; i < 5; ++i)
            rest << nameArg().trimmed();
        textInfo(label, value, rest[0], rest[1], rest[2], rest[3], rest[4]);
    } else if (name == QLatin1String("LINEHFULL")) {
        const int pen = platform::StrToIntDef(nameArg().trimmed(), 1);
        // Runs from the middle of the left margin to the middle of the right one. With width 210
        // and margins of 20 that is 100 to 2000. YPos is used for both ends, so the line is level.
        addLine(QStringLiteral("line=%1; %2; %3; %2; %4")
                    .arg((ReportMargins.Left / 2) * 10)
                    .arg(YPos)
                    .arg((static_cast<int>(m_pageInfo.Width()) - ReportMargins.Right / 2) * 10)
                    .arg(pen));
    } else if (name == QLatin1String("LINEHFIELD")) {
        const QString blockName = nameArg();
        const QString fieldName = nameArg();
        const QString withGap = nameArg();
        // Looks the block up directly and not through findBlock, so an unknown name is passed over
        // even with StrictNames on.
        TListaFormatumBlock* block = m_activeLayout.Blocks.ByName(blockName);
        if (!block) return true;
        const int index = block->Fields.IndexOf(fieldName);
        if (index < 0 || !block->Fields.FieldPtr(index)->Visible) return true;
        const TListaFormatumField& f = *block->Fields.FieldPtr(index);
        // The gap closes the space to the next column, so the last field gets none.
        const int g = withGap == QLatin1String("1") && index != block->Fields.Count() - 1 ? block->ColumnGap : 0;
        // Position is the anchor set by alignment, so the ends are worked out from it. With
        // Position 500, width 20 and gap 2, a left field spans 500 to 720, a right one 300 to 520
        // and a centred one 400 to 610.
        int x1 = f.Position, x2 = f.Position + (f.Width + g) * 10;
        if (f.Alignment == 1) {
            x1 = f.Position - f.Width * 10;
            x2 = f.Position + g * 10;
        } else if (f.Alignment == 2) {
            x1 = f.Position - f.Width * 5;
            x2 = f.Position + f.Width * 5 + g * 5;
        }
        addLine(QStringLiteral("line=%1; %2; %3; %2; 0").arg(x1).arg(YPos).arg(x2));
    } else if (name == QLatin1String("ISPAGEEND")) {
        result = pageEndDue(nameArg()) ? QStringLiteral("1") : QStringLiteral("0");
    } else if (name == QLatin1String("PAGEEND")) {
        const QString size = nameArg();
        // Without a size the page always ends. With one it ends only if that much no longer fits.
        if (size.trimmed().isEmpty() || pageEndDue(size)) breakPage();
    } else if (name == QLatin1String("DRAWHEADER")) {
        const QString block = nameArg();
        const QString start = rawArg();
        const QString memo = nameArg();
        drawHeader(block, start, memo, nameArg());
    } else if (name == QLatin1String("DRAWDATA")) {
        const QString provider = nameArg();
        const QString block = nameArg();
        const QString start = nameArg();
        drawData(provider, block, start, nameArg());
    } else if (name == QLatin1String("DRAWTEXT")) {
        const QString first = nameArg();
        bool ok = false;
        const int x = first.trimmed().toInt(&ok);
        // A first argument that is a whole number from zero up is an x position, used as it stands
        // without the margin. Anything else is a block name, so a block named with digits only
        // cannot be reached here.
        if (ok && x >= 0) {
            const QString alignment = nameArg();
            const QString text = textArg();
            addLine(QStringLiteral("text=%1; %2; %3; ").arg(first.trimmed()).arg(YPos).arg(alignment) +
                    CleanPageText(text));
        } else {
            const QString field = nameArg();
            // Passed on unevaluated, because drawText evaluates it itself and doing so here would
            // evaluate it twice.
            const QString text = rawArg();
            drawText(first, field, text, nameArg());
        }
    } else if (name == QLatin1String("DRAWSUM")) {
        const QString sum = nameArg();
        const QString block = nameArg();
        drawSum(sum, block, nameArg());
    } else if (name == QLatin1String("DRAWBALANCE") || name == QLatin1String("DRAWBALANCEWITHPOS")) {
        QStringList a;
        // Fills a fixed number of places, so that the meaning of each index in drawBalances does
        // not depend on how many the script wrote.
        for (int i = 0; i < 9; ++i)
            a << nameArg().trimmed();
        drawBalances(a, name == QLatin1String("DRAWBALANCEWITHPOS"));
    } else if (name == QLatin1String("DRAWSZUROADATOK")) {
        const QString feed = nameArg();
        drawSzuroAdatok(feed, nameArg(), false);
    } else {
        return false;
    }
    return true;
}

// Runs the commands written without arguments. Most hand their function form with default
// arguments to executeIn, so a change to the function form reaches the keyword too. As in
// graphicFunction, false means the name is unknown.
bool TTalvexReport::graphicKeyword(const QString& name, QString& result)
{
    if (name == QLatin1String("LINEFEED")) {
        executeIn(QStringLiteral("LineFeed(Single)"));
    } else if (name == QLatin1String("DRAWPAGENUMBERRESERVEDWORD")) {
        executeIn(QStringLiteral("TextRight('##PAGENUMBERTEXT##')"));
    } else if (name == QLatin1String("LINEHFULL")) {
        executeIn(QStringLiteral("LineHFull(1)"));
    } else if (name == QLatin1String("WRITECOPYRIGHT")) {
        executeIn(QStringLiteral("TextLeft(Variable('CopyrightSzoveg'))"));
    } else if (name == QLatin1String("WRITEKESZULT")) {
        executeIn(QStringLiteral("TextRight(Variable('KeszultSzoveg'))"));
    } else if (name == QLatin1String("DRAWSZUROADATOK")) {
        drawSzuroAdatok(QString(), QString(), true);
    } else if (name == QLatin1String("PAGEEND")) {
        // Breaks unconditionally, like the function form without a size.
        breakPage();
    } else if (name == QLatin1String("ISPAGEEND")) {
        result = pageEndDue(QStringLiteral("single")) ? QStringLiteral("1") : QStringLiteral("0");
    } else {
        return false;
    }
    return true;
}

} // namespace output
