// Statement execution of the report engine: classification by the first
// separator, pass-through, assignments, system values, object methods,
// keywords, and the interpreters' commands that every output mode shares.

#include "library/CommonMessages.h"
#include "library/FormattedLabelUnit.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "output/TalvexReportUnit.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

namespace output
{

namespace
{

// Letters, digits and the underscore continue a word; findWord accepts a hit only when neither
// neighbour is one of them.
bool wordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Position of Word (upper case letters) in Text as a whole word outside
// quotes, in any case; -1 when absent. Compared letter by letter, so no upper
// case copy of the statement is made.
int findWord(const QString& text, QLatin1StringView word)
{
    bool quoted = false;
    const qsizetype size = text.size(), length = word.size();
    // Word must not be empty, since its first letter is read before the loop.
    const QChar first = QLatin1Char(word.front());
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        // The length test keeps the comparison below from reading behind the end of the text.
        if (quoted || c.toUpper() != first || i + length > size) continue;
        bool same = true;
        for (qsizetype k = 1; k < length && same; ++k)
            same = text.at(i + k).toUpper() == QLatin1Char(word.at(k));
        if (!same) continue;
        // Turns away hits inside longer words, such as the THEN at the end of STRENGTHEN.
        if (i > 0 && wordChar(text.at(i - 1))) continue;
        if (i + length < size && wordChar(text.at(i + length))) continue;
        return static_cast<int>(i);
    }
    return -1;
}

// The index written after a prefix: all digits, none missing; -1 otherwise.
int digitsIndex(const QString& text)
{
    if (text.isEmpty()) return -1;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : -1;
}

bool inModes(unsigned char mode, std::initializer_list<int> modes)
{
    for (int m : modes)
        if (m == mode) return true;
    return false;
}

// The script's two truth values. IF compares with exactly "1", so another number or text does not
// count as true there.
const QString One = QStringLiteral("1");
const QString Zero = QStringLiteral("0");

const QString& truth(bool value)
{
    return value ? One : Zero;
}

} // namespace

// Runs one statement and leaves its value in result, or an empty string when it has none.
// asCondition opens the system values to a bare name. result is emptied before line is read, so
// the two must not be the same string.
void TTalvexReport::ExecuteStatement(const QString& line, bool asCondition, QString& result)
{
    result.clear();
    TNestingGuard depth(m_statementDepth);
    // Statements call each other through RESULT=, IF, the EXPORT words and text arguments. A
    // script that keeps nesting ends in this exception, which quotes the first 100 characters of
    // the line, instead of exhausting the stack.
    if (m_statementDepth > MaxStatementDepth)
        throw platform::Exception(
            QStringLiteral("A jelentés utasításai %1 szintnél mélyebben ágyazódnak egymásba: %2")
                .arg(MaxStatementDepth)
                .arg(line.left(100)));
    // The handler is called before the pass-through test, so it also sees lines that are merely
    // copied to the page.
    if (OnParseString) OnParseString(*this, CurrentSubroutine, CurrentLineIndex);
    // While pass-through is on, nothing but its own end is interpreted. Modes 0, 1 and 8 copy the
    // line to the current page as it stands; the other modes drop it.
    if (PassThrough) {
        if (line.trimmed().toUpper() == QLatin1String("DISABLEPASSTHROUGH"))
            PassThrough = false;
        else if (inModes(m_outputMode, {0, 1, 8}) && m_currentPage)
            m_currentPage->Add(line);
        return;
    }
    const TStatementParts& parts = statementParts(line);
    if (parts.Blank) return;
    const int sep = parts.Separator;
    if (sep < 0) {
        const QString name = parts.Name; // a copy, as below
        // Outside a condition a bare name such as ORIENTATION goes straight to the interpreter of
        // the output mode.
        if (asCondition && systemValue(name, result)) return;
        const unsigned char m = m_outputMode;
        // Modes 0, 1 and 8 share the graphic interpreter. Because 0 and 1 are gone by then, the
        // next tests mean 2 to 5 and 6 to 7. A mode above 9 runs no bare keyword.
        if (m <= 1 || m == 8)
            GraphicKeyword(name, result);
        else if (m <= 5)
            TableExportKeyword(name, result);
        else if (m <= 7)
            ExcelKeyword(name, result);
        else if (m == 9)
            Mode9Keyword(name, result);
        return;
    }
    // Copies: a statement run from here may cut new texts into the caches.
    const QString name = parts.Name;
    const QString rest = parts.Rest;
    const QString method = parts.Method;
    switch (line.at(sep).unicode()) {
    case '=': {
        if (name == QLatin1String("RESULT")) {
            // The right side is itself a statement and its value becomes the result, so
            // "RESULT=TRUE" answers "1" in the graphic modes. The other assignments leave result
            // empty.
            ExecuteStatement(rest, false, result);
        } else if (name == QLatin1String("LISTAVERZIO")) {
            ListVersion = rest;
        } else if (name == QLatin1String("ORIENTATION")) {
            m_pageInfo.SetOrientation(platform::StrToIntDef(rest, 0) != 0);
        } else if (name == QLatin1String("PAGETYPE")) {
            m_pageInfo.SetPaperKind(static_cast<unsigned char>(platform::StrToIntDef(rest, 0)));
        } else if (name == QLatin1String("CANCHANGEORIENTATION")) {
            CanChangeOrientation = rest == One;
        } else if (name == QLatin1String("CANCHANGEVISIBLEFIELDS")) {
            CanChangeVisibleFields = rest == One;
        } else if (name == QLatin1String("REPORTIDENTIFIER")) {
            ReportIdentifier = rest;
        } else if (name == QLatin1String("TEXTINFOTABDEFAULTWIDTH")) {
            TextInfoTabWidth = rest;
        } else if (name == QLatin1String("STARTYPOS")) {
            StartYPos = rest;
        } else if (name == QLatin1String("DEFAULTFORMATUMBLOCKINDEX")) {
            DefaultLayoutBlockIndex = platform::StrToIntDef(rest, 0);
        } else if (name == QLatin1String("DEFAULTEXPORTFILENAME")) {
            DefaultExportFileName = RemoveQuotes(rest);
        } else if (name == QLatin1String("LINEHEIGHT")) {
            // Text that is not a number gives a line height of 40, where the other numeric
            // settings fall back to 0.
            LineHeight = platform::StrToIntDef(rest, 40);
        } else {
            QString ignored;
            AssignHook(name, rest, ignored);
        }
        return;
    }
    case '.':
        // method holds everything behind the dot in upper case, its arguments included, so quoted
        // names inside it arrive in upper case too.
        objectMethod(name, method, result);
        return;
    case '(': {
        const unsigned char m = m_outputMode;
        if (m <= 1 || m == 8)
            GraphicFunction(name, rest, result);
        else if (m <= 5)
            TableExportFunction(name, rest, result);
        else if (m <= 7)
            ExcelFunction(name, rest, result);
        else if (m == 9)
            Mode9Function(name, rest, result);
        return;
    }
    default:
        // The separator search stops at four characters, so what remains here is the blank: a
        // keyword followed by its text.
        keyword(name, rest, result);
        return;
    }
}

// Answers names that read the report's state. On false, result is untouched and the caller goes on
// to the interpreter of the mode.
bool TTalvexReport::systemValue(const QString& name, QString& result)
{
    const unsigned char m = m_outputMode;
    if (name == QLatin1String("LISTAVERZIO"))
        result = ListVersion;
    else if (name == QLatin1String("REPORTIDENTIFIER"))
        result = ReportIdentifier;
    else if (name == QLatin1String("TEXTINFOTABDEFAULTWIDTH"))
        result = TextInfoTabWidth;
    else if (name == QLatin1String("STARTYPOS"))
        result = StartYPos;
    else if (name == QLatin1String("ORIENTATION"))
        result = truth(m_pageInfo.Landscape());
    else if (name == QLatin1String("PAGETYPE"))
        result = QString::number(m_pageInfo.PaperKind());
    else if (name == QLatin1String("CANCHANGEORIENTATION"))
        result = truth(CanChangeOrientation);
    else if (name == QLatin1String("CANCHANGEVISIBLEFIELDS"))
        result = truth(CanChangeVisibleFields);
    else if (name == QLatin1String("DEFAULTFORMATUMBLOCKINDEX"))
        result = QString::number(DefaultLayoutBlockIndex);
    else if (name == QLatin1String("ISTITLEGENERATING"))
        result = truth(CurrentBand == 1);
    else if (name == QLatin1String("ISHEADERGENERATING"))
        result = truth(CurrentBand == 2);
    else if (name == QLatin1String("ISDETAILGENERATING"))
        result = truth(CurrentBand == 3);
    else if (name == QLatin1String("ISFOOTERGENERATING"))
        result = truth(CurrentBand == 5);
    else if (name == QLatin1String("ISSUMMARYGENERATING"))
        result = truth(CurrentBand == 4);
    else if (name == QLatin1String("ISSZURESADAT"))
        result = truth(m_parameters.Count() > 0);
    else if (name == QLatin1String("ISCSVEXPORT"))
        result = truth(m == 3);
    else if (name == QLatin1String("ISXLSEXPORT") || name == QLatin1String("ISEXCELEXPORT"))
        result = truth(m == 6);
    else if (name == QLatin1String("ISEXPORT"))
        result = truth(m > 1);
    else if (name == QLatin1String("ISDEVELOPERMODE"))
        result = truth(m_developerReport);
    else if (name == QLatin1String("ISTEXTPRINTING"))
        result = truth(m == 1);
    else if (name == QLatin1String("ISGRAPHICPRINTING"))
        result = truth(m == 0);
    else
        return false;
    return true;
}

void TTalvexReport::objectMethod(const QString& name, const QString& method, QString& result)
{
    // The questions a provider answers by name; its index form (which the
    // name resolution writes) answers them as well.
    auto providerQuestion = [&](library::TCustomTalvexDataProvider* provider) {
        if (method == QLatin1String("EOF")) {
            result = truth(provider->Eof());
        } else if (method == QLatin1String("ISLAST")) {
            // RecNo counts from zero: with 5 records the last one has RecNo 4, and 4 + 1 equals
            // the count.
            result = truth(provider->RecordCount() == provider->RecNo() + 1);
        } else if (method.startsWith(QLatin1String("FIELDBYNAME"))) {
            // Skips the eleven letters of FIELDBYNAME and the parenthesis: from
            // "FIELDBYNAME('QTY')" the remainder is "'QTY')", and the steps below reduce it to
            // QTY.
            QString args = method.trimmed().mid(12);
            if (args.endsWith(QLatin1Char(')'))) args.chop(1);
            args = args.trimmed();
            QString fieldName;
            TakeNextArgument(args, fieldName);
            fieldName = RemoveQuotes(fieldName);
            if (library::TCustomVirtualField* field = provider->FieldByName(fieldName)) {
                // A field answers as a truth value, not with its content: an integer must be above
                // zero, a text must not be empty. Other field types and unknown fields leave
                // result empty, which IFNOT takes as not true.
                switch (field->FieldType()) {
                case library::vftInteger:
                    result = truth(field->AsInteger() > 0);
                    break;
                case library::vftString:
                    result = truth(!field->AsString().isEmpty());
                    break;
                case library::vftBoolean:
                    result = truth(field->AsBoolean());
                    break;
                default:
                    break;
                }
            }
        }
    };
    // Returns true when the method was a question, so that callers try the moving methods only for
    // the rest.
    auto summationQuestion = [&](TTalvexReportDataSummation* sum) {
        if (method == QLatin1String("EOF")) {
            result = truth(sum->Eof());
            return true;
        }
        if (method == QLatin1String("ISLAST")) {
            result = truth(sum->IsLast());
            return true;
        }
        return false;
    };
    // A name that starts with DP is settled here. Without a valid index nothing happens, and the
    // name is not looked up in the lists further down.
    if (name.startsWith(QLatin1String("DP"))) {
        const int index = digitsIndex(name.mid(2));
        if (index < 0 || index >= m_providers->Count()) return;
        library::TCustomTalvexDataProvider* provider = m_providers->Items(index);
        if (method == QLatin1String("FIRST"))
            provider->First();
        else if (method == QLatin1String("NEXT"))
            provider->Next();
        else if (method == QLatin1String("PRIOR"))
            provider->Prior();
        else if (method == QLatin1String("LAST"))
            provider->Last();
        else
            providerQuestion(provider);
        return;
    }
    // NEXT names the block whose fields receive the step; when the active layout has no such
    // block, the summation does not move. FIRST works only through the index form, which passes
    // withFirst as true.
    auto summationMethod = [&](TTalvexReportDataSummation* sum, bool withFirst) {
        if (method.startsWith(QLatin1String("NEXT"))) {
            QString args = method.mid(5);
            QString blockName;
            TakeNextArgument(args, blockName);
            if (TListaFormatumBlock* block = m_activeLayout.Blocks.ByName(RemoveQuotes(blockName)))
                sum->Next(&block->Fields);
        } else if (method == QLatin1String("CLEAR")) {
            sum->ClearValues();
        } else if (withFirst && method.startsWith(QLatin1String("FIRST"))) {
            sum->First();
        }
    };
    if (name.startsWith(QLatin1String("DS"))) {
        const int index = digitsIndex(name.mid(2));
        if (index < 0 || index >= m_summations.Count()) return;
        TTalvexReportDataSummation* sum = m_summations.Items(index);
        if (!summationQuestion(sum)) summationMethod(sum, true);
        return;
    }
    auto flagMethod = [&](int index) {
        if (method == QLatin1String("SET"))
            m_flags.SetFlag(index, true);
        else if (method == QLatin1String("RESET") || method == QLatin1String("CLEAR"))
            m_flags.SetFlag(index, false);
    };
    // F is also an ordinary first letter, so a name counts as an index form only when digits alone
    // follow: F12 means flag 12, while FIRSTPAGE goes on to the lookups by name. An index out of
    // range ends quietly.
    if (name.startsWith(QLatin1Char('F'))) {
        const int index = digitsIndex(name.mid(1));
        if (index >= 0) {
            if (index < m_flags.Count()) flagMethod(index);
            return;
        }
    }
    // Lookup by name follows the order of resolveLines: providers, summations, flags. Here a
    // provider answers questions but is not moved; FIRST, NEXT, PRIOR and LAST need the index
    // form.
    if (library::TCustomTalvexDataProvider* provider = m_providers->ByName(name)) {
        providerQuestion(provider);
        return;
    }
    if (TTalvexReportDataSummation* sum = m_summations.ByName(name)) {
        if (!summationQuestion(sum)) summationMethod(sum, false);
        return;
    }
    const int flag = m_flags.IndexOf(name);
    if (flag >= 0) {
        flagMethod(flag);
        return;
    }
    QString ignored;
    ObjectMethodHook(name, method, ignored);
}

// Runs a statement whose value nobody needs, such as the branch of an IF or the text behind an
// EXPORT word.
void TTalvexReport::executeIn(const QString& line)
{
    QString ignored;
    ExecuteStatement(line, false, ignored);
}

// Handles statements whose first separator is a blank. rest is often a complete statement, so
// these keywords can be nested, as in "EXPORT IF ...".
void TTalvexReport::keyword(const QString& name, const QString& rest, QString& result)
{
    const unsigned char m = m_outputMode;
    if (name == QLatin1String("EXECEXTERNPROC")) {
        if (!OnExecuteExternalProcedure) return;
        QStringList lines;
        // The handler is given the text behind the keyword and fills lines with script text, which
        // then runs like a part of this script.
        OnExecuteExternalProcedure(*this, rest, lines);
        if (!lines.isEmpty()) ExecuteLines(lines);
    } else if (name == QLatin1String("EXECEXTERNFUNCTION")) {
        if (OnExecuteExternalFunction) result = OnExecuteExternalFunction(*this, rest);
    } else if (name == QLatin1String("EXECBLOCK")) {
        QString ignored;
        RunBlock(rest.trimmed(), ignored);
    } else if (name == QLatin1String("EXECBAND")) {
        RunEvent(rest.trimmed());
    } else if (name == QLatin1String("REPEATBLOCK")) {
        // A missing block runs nothing; one that never answers "1" is stopped.
        const QString blockName = rest.trimmed();
        if (!m_script->FindBlock(blockName)) return;
        // The limit is tested before a run, so the block runs at most MaxRepeatBlockRuns times
        // before the exception.
        for (int run = 0;; ++run) {
            if (run >= MaxRepeatBlockRuns)
                throw platform::Exception(
                    QStringLiteral("A(z) %1 blokk %2 ismétlés után sem adott 1 eredményt (REPEATBLOCK)")
                        .arg(blockName)
                        .arg(MaxRepeatBlockRuns));
            // A new string for each run, so an earlier answer cannot end the loop.
            QString r;
            RunBlock(blockName, r);
            if (r == One) break;
        }
    } else if (name == QLatin1String("PASSTHROUGH")) {
        // Writes one line to the current page without switching pass-through on, whatever the
        // output mode.
        if (m_currentPage) m_currentPage->Add(rest);
    } else if (name == QLatin1String("IF") || name == QLatin1String("IFNOT") || name == QLatin1String("IF2") ||
               name == QLatin1String("IFNOT2")) {
        conditional(name, rest);
    } else if (name == QLatin1String("EXPORT")) {
        // Mode 8 is left out. Mode 10 is let through, but ExecuteStatement has no function or bare
        // keyword interpreter for it, so assignments, object methods and blank-separated keywords
        // are what can take effect there.
        if ((m >= 2 && m <= 7) || m == 9 || m == 10) executeIn(rest);
    } else if (name == QLatin1String("EXPORTLINE")) {
        if (m >= 2 && m <= 5) executeIn(rest);
    } else if (name == QLatin1String("EXPORTOFFICE")) {
        if (m == 6 || m == 7 || m == 10) executeIn(rest);
    } else if (name == QLatin1String("EXPORTCSV")) {
        if (m == 3) executeIn(rest);
    } else if (name == QLatin1String("EXPORTXML")) {
        if (m == 5) executeIn(rest);
    } else if (name == QLatin1String("EXPORTXLS")) {
        if (m == 6) executeIn(rest);
    } else {
        QString ignored;
        KeywordHook(name, rest, ignored);
    }
}

// Cuts a line once and remembers the parts under its exact text. The reference may become invalid
// with the next call, which can clear or enlarge the cache, so callers copy what they need before
// running another statement.
const TTalvexReport::TStatementParts& TTalvexReport::statementParts(const QString& line)
{
    auto found = m_statementParts.constFind(line);
    if (found != m_statementParts.constEnd()) return *found;
    // Texts built while running (arguments, external lines) come and go: the
    // cache is bounded.
    if (m_statementParts.size() >= 4096) m_statementParts.clear();
    TStatementParts parts;
    if (line.trimmed().isEmpty()) {
        parts.Blank = true;
    } else {
        parts.Separator = FindStatementSeparator(line);
        if (parts.Separator < 0) {
            parts.Name = line.trimmed().toUpper();
        } else {
            // "Orders.Next" gives separator 6, name ORDERS, rest Next and method NEXT. Rest keeps
            // its case because it may hold texts.
            parts.Name = line.left(parts.Separator).trimmed().toUpper();
            parts.Rest = TrimLeftText(line.mid(parts.Separator + 1));
            if (line.at(parts.Separator) == QLatin1Char('.')) parts.Method = parts.Rest.toUpper();
        }
    }
    return *m_statementParts.insert(line, parts);
}

const TTalvexReport::TConditionParts& TTalvexReport::conditionParts(const QString& rest)
{
    auto found = m_conditionParts.constFind(rest);
    if (found != m_conditionParts.constEnd()) return *found;
    if (m_conditionParts.size() >= 4096) m_conditionParts.clear();
    TConditionParts parts;
    // THEN and ELSE count only as whole words outside quotes.
    const int then = findWord(rest, QLatin1StringView("THEN"));
    if (then >= 0) {
        parts.HasThen = true;
        parts.Condition = rest.left(then).trimmed();
        // Skips THEN and the blank behind it. With "ISCSVEXPORT THEN A=1 ELSE A=2", THEN stands at
        // 12 and the remainder is "A=1 ELSE A=2"; ELSE at 4 splits that into "A=1" and "A=2".
        const QString remainder = rest.mid(then + 5);
        // The first ELSE belongs to the outer IF. In "a THEN IF b THEN x ELSE y" the inner IF gets
        // no ELSE, and y runs when a is not true.
        const int otherwise = findWord(remainder, QLatin1StringView("ELSE"));
        parts.ThenPart = remainder;
        // At least two characters must stand before ELSE; otherwise the whole remainder stays the
        // THEN part.
        if (otherwise >= 2) {
            parts.ThenPart = remainder.left(otherwise).trimmed();
            parts.ElsePart = remainder.mid(otherwise + 5);
            parts.HasElse = true;
        }
    }
    return *m_conditionParts.insert(rest, parts);
}

void TTalvexReport::conditional(const QString& keyword, const QString& rest)
{
    const TConditionParts& parts = conditionParts(rest);
    // Without THEN not even the condition is executed.
    if (!parts.HasThen) return;
    // Copies: the statements below may cut new texts into the cache.
    const QString condition = parts.Condition, thenPart = parts.ThenPart, elsePart = parts.ElsePart;
    const bool hasElse = parts.HasElse;
    QString value;
    ExecuteStatement(condition, true, value);
    // IF and IFNOT compare the value with "1", IF2 and IFNOT2 ask whether there is a value. For
    // "0", IF does not take the branch but IF2 does. The last else stands for IFNOT2, since
    // keyword sends no other word here.
    bool take = false;
    if (keyword == QLatin1String("IF"))
        take = value == One;
    else if (keyword == QLatin1String("IFNOT"))
        take = value != One;
    else if (keyword == QLatin1String("IF2"))
        take = !value.isEmpty();
    else
        take = value.isEmpty();
    if (take)
        executeIn(thenPart);
    else if (hasElse)
        executeIn(elsePart);
}

// A leading quote marks a literal text. Everything else runs as a statement and its value is used,
// so an unquoted number is a statement too and not a text.
QString TTalvexReport::textArgument(const QString& arg)
{
    if (arg.startsWith(QLatin1Char('\''))) return RemoveQuotes(arg);
    QString value;
    ExecuteStatement(arg, false, value);
    return value;
}

void TTalvexReport::unknownName(const QString& text)
{
    library::ShowInfoMessage(library::PlainTextToMarkup(text), library::CaptionInformation);
}

// Functions that compute or store without drawing. True means the name was recognised, even when
// there was nothing to do, so that the caller does not report it as unknown.
bool TTalvexReport::computingFunction(const QString& name, const QString& argsIn, QString& result)
{
    QString args = argsIn;
    // Both helpers take from the front of the same args, so they must be called in the order of
    // the arguments. nameArg uses the text as written, textArg evaluates it.
    auto nameArg = [&args] {
        QString a;
        TakeNextArgument(args, a);
        return RemoveQuotes(a);
    };
    auto textArg = [&args, this] {
        QString a;
        TakeNextArgument(args, a);
        return textArgument(a);
    };
    if (name == QLatin1String("VARIABLE")) {
        result = m_variables.GetValue(nameArg());
    } else if (name == QLatin1String("TRANSLATE")) {
        const QString text = textArg().trimmed();
        bool ok = false;
        const int n = text.toInt(&ok);
        // A number of zero or more picks a text by index and "#" starts a key. The rest, negative
        // numbers included, is translated as text.
        if (ok && n >= 0)
            result = m_languages.TextAt(n);
        else if (text.startsWith(QLatin1Char('#')))
            result = m_languages.TranslateKey(text);
        else
            result = m_languages.Translate(text);
    } else if (name == QLatin1String("ADDFLAG")) {
        const QString flag = nameArg().trimmed();
        if (!flag.isEmpty() && m_flags.IndexOf(flag) < 0) m_flags.Add(flag);
    } else if (name == QLatin1String("UPDATESUM")) {
        const QString sumName = nameArg();
        const QString providerName = nameArg();
        if (TTalvexReportDataSummation* sum = m_summations.ByName(sumName))
            sum->Accumulate(m_providers->ByName(providerName));
    } else if (name == QLatin1String("SETPREVIOUSDATA")) {
        const QString blockName = nameArg();
        const QString fieldName = nameArg();
        // Evaluated before the block and field are checked, so a statement in this argument runs
        // even if its value is not stored.
        const QString text = textArg();
        TListaFormatumBlock* block = m_activeLayout.Blocks.ByName(blockName);
        if (block && block->Fields.IndexOf(fieldName) >= 0)
            PreviousValues[blockName.toUpper()][fieldName.toUpper()] = text;
    } else {
        return false;
    }
    return true;
}

// A flag's bare name is its value. False means there is no such flag, which lets GraphicKeyword
// report the name.
bool TTalvexReport::flagKeyword(const QString& name, QString& result)
{
    const int flag = m_flags.IndexOf(name);
    if (flag < 0) return false;
    result = truth(m_flags.GetFlag(flag));
    return true;
}

bool TTalvexReport::sharedKeyword(const QString& name, QString& result)
{
    if (name == QLatin1String("ENABLEPASSTHROUGH"))
        PassThrough = true;
    else if (name == QLatin1String("DISABLEPASSTHROUGH"))
        PassThrough = false;
    else if (name == QLatin1String("TRUE"))
        result = One;
    else if (name == QLatin1String("FALSE"))
        result = Zero;
    else
        return false;
    return true;
}

void TTalvexReport::GraphicFunction(const QString& name, const QString& args, QString& result)
{
    result.clear();
    // This comes before the computing functions too, so even VARIABLE triggers it; LINEFEED alone
    // is excepted.
    if (name != QLatin1String("LINEFEED")) settleRemainder();
    // The computing functions are asked first, so a graphic function of the same name would not be
    // reached. A name neither side knows is shown in a message, and the script goes on.
    if (computingFunction(name, args, result)) return;
    if (graphicFunction(name, args, result)) return;
    unknownName(name + QStringLiteral("   ") + args);
}

void TTalvexReport::GraphicKeyword(const QString& name, QString& result)
{
    result.clear();
    if (sharedKeyword(name, result)) return;
    if (name == QLatin1String("ISSZURESADAT")) {
        result = truth(m_parameters.Count() > 0);
    } else if (name == QLatin1String("TURNOFFAUTOLINEFEED")) {
        AutoLineFeed = false;
    } else if (name == QLatin1String("TURNONAUTOLINEFEED")) {
        AutoLineFeed = true;
    } else if (name == QLatin1String("CLEARPREVIOUSDATA")) {
        // A flag is looked up last, so one named like a keyword above cannot be read by its bare
        // name.
        PreviousValues.clear();
    } else if (!graphicKeyword(name, result) && !flagKeyword(name, result)) {
        unknownName(name);
    }
}

// Mode 9 has no functions or bare keywords of its own here: both interpreters just empty the
// result, and unknown names are not reported.
void TTalvexReport::Mode9Function(const QString&, const QString&, QString& result)
{
    result.clear();
}

void TTalvexReport::Mode9Keyword(const QString&, QString& result)
{
    result.clear();
}

} // namespace output
