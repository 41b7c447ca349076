// The workbook interpreters (output modes 6 and 7; only mode 6 writes): rows
// of the active sheet, columns collected by DRAWHEADER, typed cells, sums and
// balances in blue.

#include "library/Common.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "output/ExcelClassUnit.h"
#include "output/TalvexReportUnit.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

namespace output
{

namespace
{

// Sums and balances are written in this colour ($BBGGRR: blue).
constexpr int SumColor = 16711680;

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A blank size counts as one row. A size that resolves to 30 gives three rows, and one outside the
// listed values gives 0, which leaves the row cursor where it is.
int lineFeedRows(const QString& size)
{
    if (size.trimmed().isEmpty()) return 1;
    switch (ResolveSizeKeyword(size, 10)) {
    case 7:
    case 9:
    case 10:
        return 1;
    case 20:
        return 2;
    case 30:
        return 3;
    case 40:
        return 4;
    default:
        return 0;
    }
}

// Rows and columns count from 1 here, so lastColumn 3 and row 5 cover the first three cells of row
// 5.
QString rowRange(int lastColumn, int row)
{
    return RangeName({1, row}, {lastColumn, row});
}

} // namespace

// Raises instead of returning null, so callers use the reference without a test. Commands that
// find nothing to write mostly return before they get here and then need no workbook.
TSimpleExcelApplication& TTalvexReport::excel() const
{
    if (!ExcelApplication) throw platform::Exception(QStringLiteral("Nincs munkafüzet a táblázatos kimenethez"));
    return *ExcelApplication;
}

// Gives the zero-based place of a field among the collected header columns; the sheet column is
// this index plus 1. An empty name gives -1, and callers treat a negative index as "no such
// column".
int TTalvexReport::excelHeaderIndex(const QString& fieldName) const
{
    if (fieldName.isEmpty()) return -1;
    return m_excelHeaderFields.IndexOf(fieldName);
}

// A colour of -1 means that the caller chose none. Style belongs to the application object and
// outlives the call, so the last argument of ApplyRangeStyle says whether this call set the
// colour.
void TTalvexReport::applyExcelFont(const QString& rangeText, int color)
{
    TSimpleExcelApplication& app = excel();
    TSimpleExcelApplication::SetStyle(app.Style, CurrentFontName, CurrentFontStyle, CurrentFontSize);
    if (color != -1) app.Style.FontColor = color;
    app.ApplyRangeStyle(rangeText, app.Style, color != -1);
}

// Takes a sheet column counted from 1, not a header index. The amount goes in as a number with a
// number format beside it, so the cell keeps a numeric value rather than formatted text.
void TTalvexReport::writeExcelSumCell(int column, const QString& preparedFormat, platform::Currency amount)
{
    TSimpleExcelApplication& app = excel();
    app.SetCellNumberFormat(column, app.ExcelRow, ToExcelNumberFormat(preparedFormat));
    app.SetCellValue(column, app.ExcelRow, TExcelValue::OfNumber(amount.toDouble()));
    applyExcelFont(CellName({column, app.ExcelRow}), SumColor);
}

// Fills the current row from the provider's current record, walking the collected header columns
// and not the block's own field list. A column takes part if DRAWHEADER stamped it with this
// block's name; start narrows that to the columns of one field, and valueField makes the chosen
// columns read another provider field.
void TTalvexReport::excelDrawData(const QString& providerName, const QString& blockName, const QString& start,
                                  const QString& valueField)
{
    library::TCustomTalvexDataProvider* provider = m_providers->ByName(providerName);
    TListaFormatumBlock* block = m_activeLayout.Blocks.ByName(blockName);
    if (!provider || !block) return;
    TSimpleExcelApplication& app = excel();
    const int row = app.ExcelRow;
    for (int n = 0; n < m_excelHeaderFields.Count(); ++n) {
        const TListaFormatumField& f = *m_excelHeaderFields.FieldPtr(n);
        if (!sameName(f.BlockName, block->Name)) continue;
        if (!start.isEmpty() && !sameName(f.FieldName, start)) continue;
        library::TCustomVirtualField* vf = provider->FieldByName(valueField.isEmpty() ? f.FieldName : valueField);
        // With option 16384 a null value leaves the cell untouched; without it the null goes
        // through the normal conversion below.
        if (!vf || (vf->IsNull() && (f.Options & 16384))) continue;
        const int column = n + 1;
        const unsigned char type = vf->FieldType();
        const bool integer = type == library::vftInteger || type == library::vftInt64;
        const bool amount = type == library::vftFloat || type == library::vftCurrency;
        const bool date = type == library::vftDateTime;
        // Remembers whether the cell ends up as text, because the alignment test after the
        // branches depends on it.
        bool writtenAsText = true;
        if (!f.DisplayFormat.isEmpty()) {
            if (type == library::vftCurrency) {
                QString format;
                PrepareFormat(provider, f.DisplayFormat, format, true, QString());
                app.SetCellNumberFormat(column, row, ToExcelNumberFormat(format));
                app.SetCellValue(column, row, TExcelValue::OfNumber(vf->AsCurrency().toDouble()));
                writtenAsText = false;
            } else if (date) {
                app.SetCellValue(column, row, TExcelValue::OfDate(vf->AsDateTime()));
                writtenAsText = false;
            } else {
                // Types other than currency and date are turned into finished text by the pattern,
                // so even an integer with a display format becomes a text cell.
                app.SetCellTextFormat(column, row);
                app.SetCellValue(column, row, TExcelValue::OfText(patternText(vf, f.DisplayFormat)));
            }
        } else {
            QString text = vf->DisplayText();
            bool asText = type == library::vftString;
            if ((f.Options & 64) && OnGetText) {
                // GetTextContext is 1 only around the host's handler and goes back to 0
                // afterwards. The handler may replace the text, so the cell is written as text
                // whatever the field type is.
                GetTextContext = 1;
                OnGetText(*this, f, vf, text);
                GetTextContext = 0;
                asText = true;
            }
            if (f.Options & 4) {
                // Runs after the host's handler and receives the text that the handler left.
                text = yesNo(vf, text);
                asText = true;
            }
            if (f.Options & 512) asText = true;
            if (asText) {
                // Puts one space fewer than the text has characters in front of it: "abcd" gets
                // three spaces and becomes seven characters long. A single character stays as it
                // is.
                if ((f.Options & 2) && text.size() > 1) text = QString(text.size() - 1, QLatin1Char(' ')) + text;
                app.SetCellTextFormat(column, row);
                app.SetCellValue(column, row, TExcelValue::OfText(text));
            } else if (integer || type == library::vftBoolean) {
                app.SetCellValue(column, row, TExcelValue::OfNumber(static_cast<double>(vf->AsInt64())));
                writtenAsText = type == library::vftBoolean; // Booleans sit on the left like texts
            } else if (amount) {
                app.SetCellNumberFormat(column, row, ToExcelNumberFormat(CurrencyFormat));
                app.SetCellValue(column, row,
                                 TExcelValue::OfNumber(type == library::vftCurrency ? vf->AsCurrency().toDouble()
                                                                                    : vf->AsFloat()));
                writtenAsText = false;
            } else if (date) {
                app.SetCellValue(column, row, TExcelValue::OfDate(vf->AsDateTime()));
            } else {
                app.SetCellTextFormat(column, row);
                app.SetCellValue(column, row, TExcelValue::OfText(text));
            }
            if (integer && !asText) writtenAsText = false;
        }
        // Numbers sit on the right, texts, Booleans and dates on the left:
        // only a different alignment is set.
        const int natural = writtenAsText || date ? 0 : 1;
        // A currency cell has the natural alignment 1, so a column with Alignment 1 needs no call,
        // while Alignment 0 is set explicitly.
        if (f.Alignment != natural) app.SetCellAlignment(column, row, f.Alignment);
    }
    // The font goes over all header columns of the row, including those that this block did not
    // fill.
    if (m_excelHeaderFields.Count() > 0) applyExcelFont(rowRange(m_excelHeaderFields.Count(), row), -1);
}

// Writes one text into the column that matches both block and field. If several match, the first
// one wins, because the search stops as soon as index is set.
void TTalvexReport::excelDrawText(const QString& blockName, const QString& fieldName, const QString& text)
{
    if (blockName.isEmpty() || fieldName.isEmpty() || text.isEmpty()) return;
    int index = -1;
    for (int n = 0; n < m_excelHeaderFields.Count() && index < 0; ++n) {
        const TListaFormatumField& f = *m_excelHeaderFields.FieldPtr(n);
        if (sameName(f.BlockName, blockName) && sameName(f.FieldName, fieldName)) index = n;
    }
    if (index < 0) return;
    const TListaFormatumField& f = *m_excelHeaderFields.FieldPtr(index);
    TSimpleExcelApplication& app = excel();
    const int column = index + 1, row = app.ExcelRow;
    // Spaces are dropped only for the number test, so "1 234" is read as 1234. When the text is
    // not a whole number or does not fit into 64 bits, the original text is written with its
    // spaces.
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    bool whole = false;
    const qint64 number = digits.toLongLong(&whole);
    // Both conditions are needed: without option 131072 even "1234" stays a text cell.
    if ((f.Options & 131072) && whole) {
        app.SetCellNumberFormat(column, row, ToExcelNumberFormat(f.DisplayFormat));
        app.SetCellValue(column, row, TExcelValue::OfNumber(static_cast<double>(number)));
    } else {
        app.SetCellTextFormat(column, row);
        app.SetCellValue(column, row, TExcelValue::OfText(text));
    }
    // Set even when it equals the natural alignment, unlike in excelDrawData.
    app.SetCellAlignment(column, row, f.Alignment);
    applyExcelFont(CellName({column, row}), -1);
}

// Writes one row of a summation into the header columns whose field names the summation also has.
// Columns without a matching summation field are passed over.
void TTalvexReport::excelDrawSum(const QString& sumName, const QString& blockName, const QString& fieldName)
{
    TTalvexReportDataSummation* sum = m_summations.ByName(sumName);
    TListaFormatumBlock* block = m_activeLayout.Blocks.ByName(blockName);
    if (!sum || !block) return;
    int only = -1;
    if (!fieldName.isEmpty()) {
        const int index = excelHeaderIndex(fieldName);
        // A field name that is not among the header columns draws nothing, rather than falling
        // back to all columns.
        if (index < 0) return;
        if (index > 0) {
            if (!sameName(m_excelHeaderFields.FieldPtr(index)->BlockName, block->Name)) return;
            only = index;
        }
    }
    const int row = sumRow(*sum);
    for (int n = 0; n < m_excelHeaderFields.Count(); ++n) {
        if (only >= 0 && n != only) continue;
        const TListaFormatumField& f = *m_excelHeaderFields.FieldPtr(n);
        // Option 1 keeps a column out of the sums altogether, and option 1024 lets it in only for
        // a developer report.
        if ((f.Options & 1) || ((f.Options & 1024) && !m_developerReport)) continue;
        TTalvexReportDataSummationField* sf = sum->FieldByName(f.FieldName);
        // Each summation field keeps its own list of keys, so the lists can differ in length. Row
        // 2 exists in a field with three keys but lies past the end of one with two, and that
        // column is then left alone.
        if (!sf || row < 0 || row >= sf->Count()) continue;
        const platform::Currency amount = sf->ValueAt(row);
        // With option 16384 a zero total leaves the cell untouched. The test is on the raw
        // currency value, so no rounding is involved.
        if ((f.Options & 16384) && amount.raw() == 0) continue;
        QString format;
        // The format is prepared with the provider behind the total, reached even through a
        // summation of summations, and with the key of this row. A column without a display format
        // uses the default marker instead.
        PrepareFormat(sf->SourceProvider(),
                      f.DisplayFormat.isEmpty() ? QStringLiteral("#DEFAULTFORMAT#") : f.DisplayFormat, format, true,
                      sf->KeyAt(row));
        writeExcelSumCell(n + 1, format, amount);
    }
}

void TTalvexReport::excelDrawBalances(const QStringList& a, bool withPos)
{
    // a: summation, block, then the field names of the command.
    TTalvexReportDataSummation* sum = m_summations.ByName(a.value(0));
    TListaFormatumBlock* block = m_activeLayout.Blocks.ByName(a.value(1));
    // A summation without any values writes no balance, not even a zero.
    if (!sum || !block || sum->MaxCount() == 0) return;
    const int row = sumRow(*sum);
    // Writes Amount into the header column of Target, formatted as the column of FormatFrom.
    auto write = [&](const QString& target, const QString& formatFrom, platform::Currency amount,
                     const QString& leftField, const QString& unit) {
        // Each call of write has already checked that the target is a header column; with -1 here
        // the sheet column would be 0.
        const int column = excelHeaderIndex(target);
        const int formatColumn = excelHeaderIndex(formatFrom);
        QString format = formatColumn >= 0 ? m_excelHeaderFields.FieldPtr(formatColumn)->DisplayFormat : QString();
        if (format.isEmpty()) format = QStringLiteral("#DEFAULTFORMAT#");
        // Provider and unit come from the left field even when the balance lands on the right
        // side, so both sides are formatted for the same unit.
        TTalvexReportDataSummationField* sf = sum->FieldByName(leftField);
        QString prepared;
        PrepareFormat(sf ? sf->SourceProvider() : nullptr, format, prepared, true, unit);
        writeExcelSumCell(column + 1, prepared, amount);
    };
    // A, B, C and D take a balance only from the second header column on.
    auto takes = [&](const QString& name) { return excelHeaderIndex(name) > 0; };
    // Computes left minus right and picks one column for it. With 500 and 300 the positive column
    // gets 200; with 300 and 500 the negative column gets 200, its sign turned. If signedColumn is
    // in the header, it takes the balance with its sign and the other two stay untouched.
    auto pair = [&](const QString& left, const QString& right, const QString& positive, const QString& negative,
                    const QString& signedColumn) {
        QString unit;
        const platform::Currency b =
            sumAmount(*sum, left, row, &unit) - sumAmount(*sum, right, row, nullptr);
        if (!signedColumn.isEmpty() && excelHeaderIndex(signedColumn) >= 0)
            write(signedColumn, signedColumn, b, left, unit);
        else if (b.raw() >= 0 && takes(left) && excelHeaderIndex(positive) >= 0)
            write(positive, left, b, left, unit);
        else if (b.raw() < 0 && takes(right) && excelHeaderIndex(negative) >= 0)
            write(negative, right, -b, left, unit);
    };
    if (withPos) {
        // The two fields to subtract come first, followed by the separate columns that receive a
        // positive or a negative balance.
        pair(a.value(2), a.value(3), a.value(4), a.value(5), QString());
    } else {
        // Here the fields are their own targets, so a balance lands in the column of the larger
        // side. The arguments at 6 and 7 name the optional signed columns of the two pairs.
        pair(a.value(2), a.value(3), a.value(2), a.value(3), a.value(6));
        pair(a.value(4), a.value(5), a.value(4), a.value(5), a.value(7));
    }
}

void TTalvexReport::ExcelFunction(const QString& name, const QString& argsIn, QString& result)
{
    result.clear();
    if (m_outputMode != 6) return;
    if (name == QLatin1String("VARIABLE") || name == QLatin1String("TRANSLATE") ||
        name == QLatin1String("UPDATESUM") || name == QLatin1String("ADDFLAG") ||
        name == QLatin1String("SETFONT") || name == QLatin1String("SETFONTSTYLE") ||
        name == QLatin1String("SETFONTSIZE") || name == QLatin1String("SETFONTNAME")) {
        // Passed on with the untouched argument text, before anything is taken from it.
        GraphicFunction(name, argsIn, result);
        return;
    }
    QString args = argsIn;
    // Each call cuts the next argument off the front of args, so the order of the calls below is
    // the order of the arguments in the script.
    auto rawArg = [&args] {
        QString a;
        TakeNextArgument(args, a);
        return a;
    };
    auto nameArg = [&] { return RemoveQuotes(rawArg()).trimmed(); };
    auto textArg = [&] { return textArgument(rawArg()); };
    if (name == QLatin1String("TEXTCENTER")) {
        const QString text = textArg();
        if (text.isEmpty()) return;
        TSimpleExcelApplication& app = excel();
        const int row = app.ExcelRow;
        // HeaderFieldCount is the number kept by STOREHEADERFIELDCOUNT, so that keyword has to run
        // before a title can span the table.
        if (HeaderFieldCount > 1) app.MergeRange({1, row}, {HeaderFieldCount, row});
        app.SetCellValue(1, row, TExcelValue::OfText(text));
        app.SetCellAlignment(1, row, 2);
        if (HeaderFieldCount > 1) applyExcelFont(rowRange(HeaderFieldCount, row), -1);
    } else if (name == QLatin1String("TEXTINFO")) {
        const QString label = textArg();
        const QString value = textArg();
        // The third and fourth arguments are taken only to step over them; the alignments are the
        // fifth and sixth.
        rawArg();
        rawArg();
        const int labelAlignment = platform::StrToIntDef(nameArg(), 0);
        const int valueAlignment = platform::StrToIntDef(nameArg(), 0);
        TSimpleExcelApplication& app = excel();
        if (!label.isEmpty()) {
            app.SetCellValue(1, app.ExcelRow, TExcelValue::OfText(label));
            if (labelAlignment != 0) app.SetCellAlignment(1, app.ExcelRow, labelAlignment);
        }
        if (!value.isEmpty()) {
            app.SetCellTextFormat(2, app.ExcelRow);
            app.SetCellValue(2, app.ExcelRow, TExcelValue::OfText(value));
            if (valueAlignment != 0) app.SetCellAlignment(2, app.ExcelRow, valueAlignment);
        }
    } else if (name == QLatin1String("LINEFEED")) {
        excel().ExcelRow += lineFeedRows(nameArg());
    } else if (name == QLatin1String("DRAWHEADER")) {
        // Only collects columns and writes no cell; WRITEOUTHEADER prints the captions later. The
        // order of collection decides the sheet columns.
        TListaFormatumBlock* block = m_activeLayout.Blocks.ByName(nameArg());
        if (!block) return;
        for (int i = 0; i < block->Fields.Count(); ++i) {
            // A copy, so that setting BlockName does not change the layout. The block name lets
            // columns from several blocks share one header and still be told apart.
            TListaFormatumField f = *block->Fields.FieldPtr(i);
            if (!f.Visible) continue;
            f.BlockName = block->Name.left(50);
            m_excelHeaderFields.AddField(f);
        }
    } else if (name == QLatin1String("DRAWDATA")) {
        // The first arguments are taken in statements of their own because C++ does not fix the
        // order in which the arguments of a call are evaluated.
        const QString provider = nameArg();
        const QString block = nameArg();
        const QString start = nameArg();
        excelDrawData(provider, block, start, nameArg());
    } else if (name == QLatin1String("DRAWTEXT")) {
        const QString block = nameArg();
        const QString field = nameArg();
        excelDrawText(block, field, textArg());
    } else if (name == QLatin1String("DRAWSUM")) {
        const QString sum = nameArg();
        const QString block = nameArg();
        excelDrawSum(sum, block, nameArg());
    } else if (name == QLatin1String("DRAWBALANCE") || name == QLatin1String("DRAWBALANCEWITHPOS")) {
        QStringList a;
        for (int i = 0; i < 9; ++i)
            a << nameArg();
        excelDrawBalances(a, name == QLatin1String("DRAWBALANCEWITHPOS"));
    } else if (name == QLatin1String("ADDNEWWORKSHEET")) {
        const QString sheet = textArg();
        if (sheet.isEmpty()) return;
        TSimpleExcelApplication& app = excel();
        TSimpleExcelWorkbook* book = app.Workbooks(0);
        if (!book) throw platform::Exception(QStringLiteral("Nincs megnyitott munkafüzet"));
        book->AddWorksheet(sheet, false);
        app.MoveActiveSheet(0);
        // The cursor goes back to the first cell for the new sheet. The collected header columns
        // are kept until CLEARHEADER.
        app.ExcelRow = 1;
        app.ExcelColumn = 1;
    } else if (name == QLatin1String("RENAMEWORKSHEET")) {
        // Sheets count from 1 here, and a missing or unreadable index means the first one. An
        // index below 1 or an empty name changes nothing.
        const int index = platform::StrToIntDef(nameArg(), 1);
        const QString sheet = textArg();
        if (!sheet.isEmpty() && index > 0) excel().RenameSheet(index, sheet);
    }
}

void TTalvexReport::ExcelKeyword(const QString& name, QString& result)
{
    result.clear();
    // Shared keywords are tried first, then the sheet commands of mode 6, and whatever is left
    // goes to flagKeyword.
    if (sharedKeyword(name, result)) return;
    if (m_outputMode == 6) {
        if (name == QLatin1String("LINEFEED") || name == QLatin1String("PAGEEND")) {
            ++excel().ExcelRow;
            return;
        }
        if (name == QLatin1String("CLEARHEADER")) {
            m_excelHeaderFields.Clear();
            return;
        }
        if (name == QLatin1String("STOREHEADERFIELDCOUNT")) {
            // Stored apart from the list, so TEXTCENTER still knows the width after CLEARHEADER
            // has emptied it.
            HeaderFieldCount = m_excelHeaderFields.Count();
            return;
        }
        if (name == QLatin1String("WRITEOUTHEADER")) {
            TSimpleExcelApplication& app = excel();
            app.ExcelColumn = 1;
            for (int n = 0; n < m_excelHeaderFields.Count(); ++n)
                app.SetCellValue(app.ExcelColumn++, app.ExcelRow,
                                 TExcelValue::OfText(m_excelHeaderFields.FieldPtr(n)->Caption));
            // The loop leaves ExcelColumn one past the last caption: three captions end at 4, and
            // the font covers columns 1 to 3. LINEHFULL relies on this value.
            if (app.ExcelColumn > 1) applyExcelFont(rowRange(app.ExcelColumn - 1, app.ExcelRow), -1);
            return;
        }
        if (name == QLatin1String("LINEHFULL")) {
            TSimpleExcelApplication& app = excel();
            // At 1, as after ADDNEWWORKSHEET, there is no written header to measure by and no line
            // is drawn.
            if (app.ExcelColumn > 1) app.SetRangeBorders(rowRange(app.ExcelColumn - 1, app.ExcelRow), 8, 1, -4138);
            return;
        }
        if (name == QLatin1String("AUTOFITCOLUMNS")) {
            // Works from the collected columns, so after CLEARHEADER there is nothing left to fit.
            for (int n = 1; n <= m_excelHeaderFields.Count(); ++n)
                excel().AutoFitColumn(n);
            return;
        }
    }
    flagKeyword(name, result);
}

} // namespace output
