// The table-export interpreters (output modes 2 to 5; only mode 3 writes):
// columns "block$field" of the first export table, one record per exported
// line, page ends marked in "SYSTEMFIELD$PAGEEND".

#include "library/Common.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/VirtualTableUnitList.h"
#include "output/TalvexReportUnit.h"

namespace output
{

// Null when the list is empty, so the commands below test the result before they write.
library::TVirtualTable* TTalvexReport::exportTable() const
{
    return m_exportTables->Count() > 0 ? m_exportTables->Items(0) : nullptr;
}

// Hands the value to the pattern in the form that suits its type, together with the field's own
// display text. Currency has no case here and would come back as plain display text, which is why
// the callers format it themselves through PrepareFormat.
QString TTalvexReport::patternText(library::TCustomVirtualField* vf, const QString& pattern)
{
    switch (vf->FieldType()) {
    case library::vftInteger:
    case library::vftInt64:
        return FormatReportPattern(pattern, {TPatternValue::KindInteger, QString(), vf->AsInt64()}, vf->DisplayText());
    case library::vftString:
    case library::vftBoolean:
        return FormatReportPattern(pattern, {TPatternValue::KindText, vf->AsString()}, vf->DisplayText());
    case library::vftFloat:
        return FormatReportPattern(pattern, {TPatternValue::KindFloat, QString(), 0, vf->AsFloat()}, vf->DisplayText());
    case library::vftDateTime:
        // Dates travel as their floating-point value, under the same kind as floats.
        return FormatReportPattern(pattern, {TPatternValue::KindFloat, QString(), 0, vf->AsDateTime()},
                                   vf->DisplayText());
    default:
        return vf->DisplayText();
    }
}

// Builds the text of one exported cell in steps: display format or plain text, then padding, then
// the yes/no wording, then the host's handler. Each step works on the result of the one before.
QString TTalvexReport::exportText(library::TCustomTalvexDataProvider* provider, library::TCustomVirtualField* vf,
                                  const TListaFormatumField& f)
{
    QString text;
    if (!f.DisplayFormat.isEmpty()) {
        switch (vf->FieldType()) {
        case library::vftInteger:
        case library::vftInt64:
        case library::vftString:
        case library::vftBoolean:
        case library::vftFloat:
        case library::vftDateTime:
            text = patternText(vf, f.DisplayFormat);
            break;
        case library::vftCurrency: {
            QString format;
            PrepareFormat(provider, f.DisplayFormat, format, true, QString());
            text = library::FormatFloatSeps(format, DecimalSeparator, ThousandSeparator, vf->AsCurrency().toDouble());
            break;
        }
        default:
            break;
        }
    } else if (!(vf->IsNull() && (f.Options & 16384))) {
        // Reached without a display format only; a null value with option 16384 skips it and
        // leaves the text empty.
        text = vf->DisplayText();
    }
    // A text of 12 characters gets 11 spaces in front and becomes 23 long; one character or none
    // stays unchanged.
    if ((f.Options & 2) && text.size() > 1) text = QString(text.size() - 1, QLatin1Char(' ')) + text;
    if (f.Options & 4) text = yesNo(vf, text);
    if ((f.Options & 64) && OnGetText) {
        GetTextContext = 1;
        // Comes last, so the host's text is final, and it is also asked for fields that have a
        // display format.
        OnGetText(*this, f, vf, text);
        GetTextContext = 0;
    }
    return text;
}

void TTalvexReport::TableExportFunction(const QString& name, const QString& argsIn, QString& result)
{
    result.clear();
    if (m_outputMode != 3) return;
    if (name == QLatin1String("VARIABLE") || name == QLatin1String("TRANSLATE") || name == QLatin1String("LINEFEED") ||
        name == QLatin1String("UPDATESUM") || name == QLatin1String("ADDFLAG")) {
        GraphicFunction(name, argsIn, result);
        return;
    }
    library::TVirtualTable* table = exportTable();
    QString args = argsIn;
    auto rawArg = [&args] {
        QString a;
        TakeNextArgument(args, a);
        return a;
    };
    auto nameArg = [&] { return RemoveQuotes(rawArg()); };
    if (name == QLatin1String("DRAWHEADER")) {
        TListaFormatumBlock* block = m_activeLayout.Blocks.ByName(nameArg());
        if (!block || !table) return;
        for (int i = 0; i < block->Fields.Count(); ++i) {
            const TListaFormatumField& f = *block->Fields.FieldPtr(i);
            // Option 256 brings a field in even when takesPart would leave it out.
            if (!(f.Options & 256) && !takesPart(f)) continue;
            const QString column = block->Name + QLatin1Char('$') + f.FieldName;
            // An existing column is kept, so a header drawn again on a later page adds no
            // duplicates. Columns are strings because the draw commands store finished text in
            // them.
            if (!table->FieldByName(column)) table->Fields().AddField(column, library::vftString, -1, 64);
        }
    } else if (name == QLatin1String("DRAWDATA")) {
        library::TCustomTalvexDataProvider* provider = m_providers->ByName(nameArg());
        TListaFormatumBlock* block = m_activeLayout.Blocks.ByName(nameArg());
        const QString start = nameArg();
        // Values go into the table's current record, so WRITEOUTHEADER or APPENDNEWRECORD must
        // have created one first.
        if (!provider || !block || !table || table->RecordCount() == 0) return;
        if (!start.isEmpty() && block->Fields.IndexOf(start) < 0) return;
        for (int i = 0; i < block->Fields.Count(); ++i) {
            const TListaFormatumField& f = *block->Fields.FieldPtr(i);
            if (!start.isEmpty() && f.FieldName.compare(start, Qt::CaseInsensitive) != 0) continue;
            library::TCustomVirtualField* vf = provider->FieldByName(f.FieldName);
            library::TCustomVirtualField* column = table->FieldByName(block->Name + QLatin1Char('$') + f.FieldName);
            // A field without a column, for example one that DRAWHEADER left out, is skipped
            // without stopping the others.
            if (vf && column) column->SetAsString(exportText(provider, vf, f));
        }
    } else if (name == QLatin1String("DRAWTEXT")) {
        const QString blockName = nameArg();
        const QString fieldName = nameArg();
        const QString text = textArgument(rawArg());
        TListaFormatumBlock* block = m_activeLayout.Blocks.ByName(blockName);
        // The field must be in the active layout's block as well as in the table, and an empty
        // text never overwrites a value.
        if (!block || block->Fields.IndexOf(fieldName) < 0 || text.isEmpty() || !table || table->RecordCount() == 0)
            return;
        if (library::TCustomVirtualField* column = table->FieldByName(blockName + QLatin1Char('$') + fieldName))
            column->SetAsString(text);
    }
}

void TTalvexReport::TableExportKeyword(const QString& name, QString& result)
{
    result.clear();
    if (sharedKeyword(name, result)) return;
    library::TVirtualTable* table = exportTable();
    if (name == QLatin1String("WRITEOUTHEADER")) {
        // Captions go only into an empty table, so a header repeated on each page is exported
        // once.
        if (m_outputMode != 3 || !table || table->RecordCount() > 0) return;
        // The captions take up a record of their own; without an APPENDNEWRECORD before the first
        // DRAWDATA, the data would overwrite them.
        table->Append();
        for (int i = 0; i < table->Fields().Count(); ++i) {
            library::TCustomVirtualField* column = table->Fields().Items(i);
            const QString columnName = column->FieldName();
            // Splits at the first dollar sign: "A$B" gives block "A" and field "B". A column
            // without the sign belongs to no block and gets no caption.
            const int dollar = columnName.indexOf(QLatin1Char('$'));
            if (dollar < 0) continue;
            TListaFormatumBlock* block = m_activeLayout.Blocks.ByName(columnName.left(dollar));
            TListaFormatumField* f = block ? block->Fields.FieldPtrByName(columnName.mid(dollar + 1)) : nullptr;
            if (f) column->SetAsString(f->Caption);
        }
    } else if (name == QLatin1String("APPENDNEWRECORD")) {
        if (m_outputMode == 3 && table) table->Append();
    } else if (name == QLatin1String("PAGEEND")) {
        library::TCustomVirtualField* mark = table ? table->FieldByName(QStringLiteral("SYSTEMFIELD$PAGEEND")) : nullptr;
        // Marks the current record, the last line before the page end, and does nothing while the
        // table is empty or lacks the column.
        if (mark && table->RecordCount() > 0) mark->SetAsBoolean(true);
    } else {
        // A name that is none of the commands above is treated as a flag.
        flagKeyword(name, result);
    }
}

} // namespace output
