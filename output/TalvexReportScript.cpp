/*
 * Cuts the text of a report script into procedures, blocks and events, and runs its initialisation
 * section against the report while reading. Parse goes through Lines once, carrying quote, comment
 * and pass-through state along, and hands a line to the open subroutine, to declare, or to the
 * test for a new header. declare fills the report's defined layout, summations, flags and
 * languages; the active layout is built once the text is read. ResolveNames comes after Parse: it
 * replaces object names by their position in the report's lists, which must keep their order from
 * then on.
 */
#include "output/TalvexReportScript.h"

#include "library/TalvexProviderUnit.h"
#include "output/TalvexReportUnit.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

namespace output
{

namespace
{

// Stored and searched names go through the same cut, so two names that differ only after the 50th
// character are the same name.
QString cutName(const QString& name)
{
    return name.left(50);
}

template <class T>
int indexOfName(const std::vector<std::unique_ptr<T>>& items, const QString& name)
{
    const QString upper = cutName(name).toUpper();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->UpperName == upper) return static_cast<int>(i);
    return -1;
}

// Names are unique within one list, so a block and an event may share one. The list owns the new
// object; the returned pointer survives growth of the vector and dies when the list is cleared.
template <class T>
T* addNamed(std::vector<std::unique_ptr<T>>& items, const QString& name, const char* exists)
{
    if (indexOfName(items, name) >= 0) throw platform::Exception(QString::fromLatin1(exists));
    items.push_back(std::make_unique<T>(name));
    return items.back().get();
}

int findCommentClose(const QString& s, int from)
{
    for (int i = from; i + 1 < s.size(); ++i)
        if (s.at(i) == QLatin1Char('*') && (s.at(i + 1) == QLatin1Char(')') || s.at(i + 1) == QLatin1Char('/')))
            return i;
    return -1;
}

// Comment and quote handling of one trimmed line. Returns false when nothing
// of the line counts; Quoted and InComment carry over to the next line.
bool stripComments(QString& s, bool& quoted, bool& inComment)
{
    // Inside a comment the line is dropped up to the closing mark. What follows is scanned as
    // fresh text outside quotes.
    if (inComment) {
        const int close = findCommentClose(s, 0);
        if (close < 0) return false;
        s = s.mid(close + 2);
        inComment = false;
        quoted = false;
    }
    // Removing a comment restarts the scan at the first character, so the quote state at that
    // point has to be kept.
    const bool quotedAtStart = quoted;
    bool q = quotedAtStart;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A doubled quote flips the state twice and so leaves it unchanged.
        if (c == QLatin1Char('\'')) {
            q = !q;
            continue;
        }
        if (q) continue;
        // The last character never starts a comment or a cut: a closing ";" stays.
        if (i == s.size() - 1) break;
        const QChar n = s.at(i + 1);
        if ((c == QLatin1Char('(') || c == QLatin1Char('/')) && n == QLatin1Char('*')) {
            // The search starts behind the opening mark, so the star in "(*)" does not open and
            // close the comment at once.
            const int close = findCommentClose(s, i + 2);
            if (close >= 0) {
                // Nothing is put in the comment's place: "A(*x*)B" becomes "AB".
                s = s.left(i) + s.mid(close + 2);
                q = quotedAtStart;
                i = -1; // the scan starts again from the line's beginning
                continue;
            }
            inComment = true;
            quoted = false;
            return false;
        }
        // "A=1; note" is cut to "A=1", while "END;" keeps its semicolon, which Parse needs to
        // recognise the end of a section.
        if (c == QLatin1Char(';') || (c == QLatin1Char('/') && n == QLatin1Char('/'))) {
            s = s.left(i);
            break;
        }
    }
    quoted = q;
    // A line that ends in a quote leaves the next line outside quotes, even when its quotes do not
    // pair up.
    if (s.endsWith(QLatin1Char('\''))) quoted = false;
    return true;
}



} // namespace

TCustomTalvexReportScriptSubroutine::TCustomTalvexReportScriptSubroutine(const QString& name)
    : Name(cutName(name)), UpperName(cutName(name).toUpper())
{
}

TCustomTalvexReportScriptSubroutine::~TCustomTalvexReportScriptSubroutine() = default;

QString TrimLeftText(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

int FindStatementSeparator(const QString& line)
{
    // Quotes are not looked at, and the first hit decides the kind of statement: "A.B(1)" gives
    // the dot at 1, "X=1" the equals sign at 1, but "X = 1" the blank at 1.
    const int n = std::min<int>(static_cast<int>(line.size()), 999);
    for (int i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('.') || c == QLatin1Char('=') || c == QLatin1Char('(') || c == QLatin1Char(' '))
            return i;
    }
    return -1;
}

// Takes one argument off the front of args, so the order of calls is the order of the arguments.
// From "'AB', 12)" it returns AB and leaves "12)"; the next call returns 12 and leaves nothing.
// Exhausted args give an empty string, which lets addColumn fall back to its defaults.
QString TakeSimpleArgument(QString& args)
{
    auto ends = [](QChar c) {
        return c == QLatin1Char('\'') || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',');
    };
    int i = 0;
    while (i < args.size() &&
           (args.at(i) == QLatin1Char('\'') || args.at(i) == QLatin1Char(')') || args.at(i) == QLatin1Char(',')))
        ++i;
    QString arg;
    while (i < args.size()) {
        const QChar c = args.at(i);
        if (ends(c)) break;
        // A character followed by two quotes keeps one of them: "a''b" is read as "a'b". Without
        // this step the first quote would end the argument.
        if (i + 2 < args.size() && args.at(i + 1) == QLatin1Char('\'') && args.at(i + 2) == QLatin1Char('\'')) {
            arg += c;
            arg += QLatin1Char('\'');
            i += 3;
            continue;
        }
        arg += c;
        ++i;
    }
    // The argument's end is consumed in this order: closing quote, closing parenthesis, then one
    // more character, normally the comma.
    if (i < args.size() && args.at(i) == QLatin1Char('\'')) ++i;
    if (i < args.size() && args.at(i) == QLatin1Char(')')) ++i;
    if (i < args.size()) ++i;
    args = TrimLeftText(args.mid(i));
    return arg.trimmed();
}

QString RemoveQuotes(const QString& text)
{
    QString s = text;
    if (s.startsWith(QLatin1Char('\''))) s.remove(0, 1);
    if (s.endsWith(QLatin1Char('\''))) s.chop(1);
    return s;
}

QString TakeRawArgument(QString& args)
{
    QString arg;
    TakeNextArgument(args, arg);
    return RemoveQuotes(arg);
}

// The script keeps a reference and does not own the report, which must outlive it.
TTalvexReportScript::TTalvexReportScript(TTalvexReport& report) : m_report(report) {}

TTalvexReportScript::~TTalvexReportScript() = default;

// Unlike Parse, this also drops the text itself and the provider names. Pointers obtained from the
// Add and Find methods are dangling afterwards.
void TTalvexReportScript::Clear()
{
    Lines.clear();
    Groups.clear();
    DataProviderNames.clear();
    m_procedures.clear();
    m_blocks.clear();
    m_events.clear();
    Valid = false;
}

TTalvexReportScriptProcedure* TTalvexReportScript::AddProcedure(const QString& name)
{
    return addNamed(m_procedures, name, "Procedure exists");
}

TTalvexReportScriptBlock* TTalvexReportScript::AddBlock(const QString& name)
{
    return addNamed(m_blocks, name, "Block exists");
}

TTalvexReportScriptEvent* TTalvexReportScript::AddEvent(const QString& name)
{
    return addNamed(m_events, name, "Event exists");
}

// The block stays owned by the script, and the pointer ends with ClearBlocks, Clear or the next
// Parse. An unknown name gives a null pointer.
TTalvexReportScriptBlock* TTalvexReportScript::FindBlock(const QString& name) const
{
    const int i = IndexOfBlock(name);
    return i < 0 ? nullptr : m_blocks[static_cast<size_t>(i)].get();
}

TTalvexReportScriptEvent* TTalvexReportScript::FindEvent(const QString& name) const
{
    const int i = IndexOfEvent(name);
    return i < 0 ? nullptr : m_events[static_cast<size_t>(i)].get();
}

int TTalvexReportScript::IndexOfProcedure(const QString& name) const
{
    return indexOfName(m_procedures, name);
}

int TTalvexReportScript::IndexOfBlock(const QString& name) const
{
    return indexOfName(m_blocks, name);
}

int TTalvexReportScript::IndexOfEvent(const QString& name) const
{
    return indexOfName(m_events, name);
}

int TTalvexReportScript::Parse()
{
    // Set again only at the very end, so an exception for a duplicate name leaves the script
    // marked as not valid.
    Valid = false;
    m_procedures.clear();
    m_blocks.clear();
    m_events.clear();
    Groups.clear();
    bool quoted = false, inComment = false, passThrough = false;
    bool inInit = false, initComplete = false;
    TCustomTalvexReportScriptSubroutine* current = nullptr;

    // Summations and layouts are rebuilt from the declarations. Flags, languages and
    // DataProviderNames are not cleared here; declare adds a name to them only when it is not
    // there yet.
    m_report.Summations().Clear();
    m_report.DefinedLayout().Clear();
    m_report.ActiveLayout().Clear();
    const TTalvexPageInfo& info = m_report.PageInfo();
    // Computed from the page's own margin, so parsing twice does not add the 10 twice: a page
    // margin of 20 gives 30 both times. It has to come before UsableHeight, which subtracts it.
    if (m_report.OutputMode() == 1) m_report.ReportMargins.Bottom = info.Margins().Bottom + 10;
    m_report.UsableWidth = static_cast<int>(info.Width()) - m_report.ReportMargins.Left - m_report.ReportMargins.Right;
    m_report.UsableHeight = static_cast<int>(info.Height()) - m_report.ReportMargins.Top - m_report.ReportMargins.Bottom;

    for (const QString& raw : Lines) {
        QString line = raw.trimmed();
        // These lines go before the pass-through test, so they are left out of pass-through text
        // as well.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1String("//"))) continue;
        const QString upper = line.toUpper();
        if (upper == QLatin1String("ENABLEPASSTHROUGH"))
            passThrough = true;
        else if (upper == QLatin1String("DISABLEPASSTHROUGH"))
            passThrough = false;
        // Pass-through lines skip the comment scan and keep their semicolons and slashes. The
        // switch lines themselves stay in the subroutine, because ExecuteStatement needs them at
        // run time.
        if (!passThrough && !stripComments(line, quoted, inComment)) continue;
        line = TrimLeftText(line);
        if (line.isEmpty()) continue;

        if (inInit) {
            if (line.toUpper() == QLatin1String("END;")) {
                inInit = false;
                initComplete = true;
                continue;
            }
            declare(line);
            continue;
        }
        // "END;" on a line of its own closes the subroutine even while pass-through is on.
        if (current) {
            if (line.toUpper() == QLatin1String("END;"))
                current = nullptr;
            else
                current->Lines << line;
            continue;
        }
        const int blank = line.indexOf(QLatin1Char(' '));
        const QString word = (blank < 0 ? line : line.left(blank)).toUpper();
        // Everything behind the first blank is the name: "PROCEDURE Print Page" gives "Print
        // Page".
        const QString name = blank < 0 ? QString() : line.mid(blank + 1).trimmed().left(255).left(50);
        if (word == QLatin1String("PROC") || word == QLatin1String("PROCEDURE")) {
            current = AddProcedure(name);
        } else if (word == QLatin1String("BLOCK")) {
            current = AddBlock(name);
        } else if (word == QLatin1String("EVENT")) {
            // The initialisation section is executed line by line and not stored, so it does not
            // count among the events that Valid asks for.
            if (name.toUpper() == QLatin1String("INITREPORT"))
                inInit = true;
            else
                current = AddEvent(name);
        }
    }

    // The declarations have filled the defined layout by now and may have changed orientation or
    // paper, so building and storing wait until the loop is over.
    m_report.BuildActiveLayout(false);
    m_report.StoreDefinedLayoutPageInfo();
    m_report.StoreActiveLayoutPageInfo();
    Valid = !m_events.empty() && initComplete;
    return 0;
}

void TTalvexReportScript::declare(const QString& line)
{
    const int sep = FindStatementSeparator(line);
    if (sep < 0) return;
    const QChar c = line.at(sep);
    const QString ident = line.left(sep).trimmed().toUpper();
    QString rest = TrimLeftText(line.mid(sep + 1));
    if (c == QLatin1Char('=')) {
        QString ignored;
        // The statement goes to the engine without blanks behind the sign: "LineHeight= 35" is
        // passed on as "LINEHEIGHT=35".
        m_report.ExecuteStatement(ident + QLatin1Char('=') + rest, false, ignored);
        return;
    }
    if (c == QLatin1Char('.')) {
        if (rest.left(3).toUpper() != QLatin1String("ADD")) return;
        const QString object = line.left(sep).trimmed();
        QString args = rest.mid(4);
        // The object must have been declared further up in the section. Blocks are asked first,
        // then summations, then languages, so a shared name goes to the first of these.
        if (m_report.DefinedLayout().Blocks.ByName(object)) {
            addColumn(object, args);
        } else if (TTalvexReportDataSummation* sum = m_report.Summations().ByName(object)) {
            const QString field = TakeSimpleArgument(args);
            const QString key = TakeSimpleArgument(args);
            sum->AddField(field, key);
        } else {
            TTalvexLanguages& languages = m_report.Languages();
            const int index = languages.IndexOfIdent(object);
            if (index < 0) return;
            const QString text = TakeRawArgument(args);
            const QString key = TakeRawArgument(args);
            languages.SetCurrentIndex(index);
            languages.Items(index)->AddText(text, key);
        }
        return;
    }
    if (c != QLatin1Char('(')) return;
    if (ident == QLatin1String("REGISTERDATAPROVIDER")) {
        const QString name = TakeSimpleArgument(rest);
        // The first declaration of a name wins and a repeated one is ignored. This comparison is
        // case-sensitive.
        if (!name.isEmpty() && !DataProviderNames.contains(name)) DataProviderNames << name;
    } else if (ident == QLatin1String("ADDDATABLOCK")) {
        const QString name = TakeSimpleArgument(rest);
        const QString caption = TakeRawArgument(rest);
        TListaFormatumBlocks& blocks = m_report.DefinedLayout().Blocks;
        if (!name.isEmpty() && blocks.IndexOf(name) < 0) blocks.Add(name, caption);
    } else if (ident == QLatin1String("ADDFLAG")) {
        const QString name = TakeSimpleArgument(rest);
        if (!name.isEmpty() && m_report.Flags().IndexOf(name) < 0) m_report.Flags().Add(name);
    } else if (ident == QLatin1String("ADDDATASUM")) {
        const QString name = TakeSimpleArgument(rest);
        const QString source = TakeSimpleArgument(rest);
        if (!name.isEmpty() && m_report.Summations().IndexOf(name) < 0) m_report.Summations().Add(name, source);
    } else if (ident == QLatin1String("ADDREPORTLANGUAGE")) {
        const QString id = TakeSimpleArgument(rest);
        const QString name = TakeSimpleArgument(rest);
        TTalvexLanguages& languages = m_report.Languages();
        if (!id.isEmpty() && languages.IndexOfIdent(id) < 0 && !name.isEmpty() && languages.IndexOfName(name) < 0)
            languages.Add(id, name);
    } else if (ident == QLatin1String("DECLAREGROUP")) {
        const QString name = TakeSimpleArgument(rest);
        if (!Groups.contains(name)) Groups << name;
    }
}

// Arguments are read strictly by position, so a new one belongs at the end. Absent trailing ones
// give Row 1, an invisible column and font style -1. The caller has already checked that the block
// exists.
void TTalvexReportScript::addColumn(const QString& blockName, QString args)
{
    TListaFormatumBlock* block = m_report.DefinedLayout().Blocks.ByName(blockName);
    TListaFormatumField& f = block->Fields.NewField();
    f.FieldId = platform::StrToIntDef(TakeSimpleArgument(args), 0);
    f.FieldName = TakeSimpleArgument(args).left(50);
    f.Caption = TakeRawArgument(args).left(255);
    f.Width = ResolveSizeKeyword(TakeSimpleArgument(args), m_report.UsableWidth);
    f.Alignment = platform::StrToIntDef(TakeSimpleArgument(args), 0);
    f.Row = platform::StrToIntDef(TakeSimpleArgument(args), 1);
    f.Visible = TakeSimpleArgument(args) == QLatin1String("1");
    f.Options = platform::StrToIntDef(TakeSimpleArgument(args), 0);
    f.OffsetX = platform::StrToIntDef(TakeSimpleArgument(args), 0);
    f.DisplayFormat = TakeRawArgument(args).left(50);
    // Alignment serves as the default, so it must be read before this line.
    f.DataAlignment = platform::StrToIntDef(TakeSimpleArgument(args), f.Alignment);
    f.FontStyle = platform::StrToIntDef(TakeSimpleArgument(args), -1);
}

// "Orders.Next" becomes "DP2.Next" when Orders is the provider at index 2. Only an object at the
// start of a line is found; in "IF Orders.Eof THEN" the blank comes first, and objectMethod looks
// the name up at run time.
void TTalvexReportScript::resolveLines(QStringList& lines)
{
    bool passThrough = false;
    for (QString& line : lines) {
        const QString upper = line.trimmed().toUpper();
        if (upper == QLatin1String("ENABLEPASSTHROUGH")) {
            passThrough = true;
            continue;
        }
        if (upper == QLatin1String("DISABLEPASSTHROUGH")) {
            passThrough = false;
            continue;
        }
        if (passThrough) continue;
        const int sep = FindStatementSeparator(line);
        if (sep < 0 || line.at(sep) != QLatin1Char('.')) continue;
        const QString object = line.left(sep).trimmed();
        const QString rest = line.mid(sep + 1).trimmed();
        // The first list that knows the name decides: providers, then blocks, summations and
        // flags.
        int index = m_report.Providers().IndexOf(object);
        QString prefix = QStringLiteral("DP");
        if (index < 0) {
            index = m_report.DefinedLayout().Blocks.IndexOf(object);
            prefix = QStringLiteral("DB");
        }
        if (index < 0) {
            index = m_report.Summations().IndexOf(object);
            prefix = QStringLiteral("DS");
        }
        if (index < 0) {
            index = m_report.Flags().IndexOf(object);
            prefix = QStringLiteral("F");
        }
        if (index >= 0) line = prefix + QString::number(index) + QLatin1Char('.') + rest;
    }
}

int TTalvexReportScript::ResolveNames()
{
    for (auto& p : m_procedures)
        resolveLines(p->Lines);
    for (auto& e : m_events)
        resolveLines(e->Lines);
    for (auto& b : m_blocks)
        resolveLines(b->Lines);
    return 0;
}

} // namespace output
