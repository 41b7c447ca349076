#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The text of a report script: named procedures, blocks and events whose lines
// are statements of the report engine, and the initialisation section whose
// declarations (data providers, blocks and their columns, flags, summations,
// languages, settings) run against the report while the text is parsed.
namespace output
{

class TTalvexReport;

class TCustomTalvexReportScriptSubroutine
{
public:
    explicit TCustomTalvexReportScriptSubroutine(const QString& name);
    virtual ~TCustomTalvexReportScriptSubroutine();
    TCustomTalvexReportScriptSubroutine(const TCustomTalvexReportScriptSubroutine&) = delete;
    TCustomTalvexReportScriptSubroutine& operator=(const TCustomTalvexReportScriptSubroutine&) = delete;

    QString Name;      // at most 50 characters, as written
    QString UpperName; // Name in upper case
    QStringList Lines;
    // "procedure", "block" or "event".
    virtual const char* KindName() const = 0;
};

class TTalvexReportScriptProcedure : public TCustomTalvexReportScriptSubroutine
{
public:
    using TCustomTalvexReportScriptSubroutine::TCustomTalvexReportScriptSubroutine;
    const char* KindName() const override { return "procedure"; }
};

class TTalvexReportScriptBlock : public TCustomTalvexReportScriptSubroutine
{
public:
    using TCustomTalvexReportScriptSubroutine::TCustomTalvexReportScriptSubroutine;
    const char* KindName() const override { return "block"; }
};

class TTalvexReportScriptEvent : public TCustomTalvexReportScriptSubroutine
{
public:
    using TCustomTalvexReportScriptSubroutine::TCustomTalvexReportScriptSubroutine;
    const char* KindName() const override { return "event"; }
};

// The first of ".", "=", "(" and a blank in Line (positions 1 to 999 count),
// as its index; -1 when there is none.
int FindStatementSeparator(const QString& line);
// The simple argument reader of declarations: names and numbers.
QString TakeSimpleArgument(QString& args);
// TakeNextArgument with one enclosing quote at each end removed.
QString TakeRawArgument(QString& args);
// The text without its leading blanks.
QString TrimLeftText(const QString& text);
// One leading and one trailing single quote removed.
QString RemoveQuotes(const QString& text);

class TTalvexReportScript
{
public:
    explicit TTalvexReportScript(TTalvexReport& report);
    virtual ~TTalvexReportScript();
    TTalvexReportScript(const TTalvexReportScript&) = delete;
    TTalvexReportScript& operator=(const TTalvexReportScript&) = delete;

    QStringList Lines;
    QStringList Groups;
    QStringList DataProviderNames;
    bool Valid = false;

    void Clear();
    // Cuts Lines into subroutines and runs the initialisation section;
    // a duplicate name of one kind raises "Procedure exists", "Block exists"
    // or "Event exists". Returns 0.
    virtual int Parse();
    // Object.method lines naming a provider, block, summation or flag become
    // DPn., DBn., DSn. or Fn. Returns 0.
    virtual int ResolveNames();

    TTalvexReportScriptProcedure* AddProcedure(const QString& name);
    TTalvexReportScriptBlock* AddBlock(const QString& name);
    TTalvexReportScriptEvent* AddEvent(const QString& name);
    TTalvexReportScriptBlock* FindBlock(const QString& name) const;
    TTalvexReportScriptEvent* FindEvent(const QString& name) const;
    int IndexOfProcedure(const QString& name) const;
    int IndexOfBlock(const QString& name) const;
    int IndexOfEvent(const QString& name) const;
    int ProcedureCount() const { return static_cast<int>(m_procedures.size()); }
    int BlockCount() const { return static_cast<int>(m_blocks.size()); }
    int EventCount() const { return static_cast<int>(m_events.size()); }
    TTalvexReportScriptProcedure* Procedures(int index) const { return m_procedures.at(index).get(); }
    TTalvexReportScriptBlock* Blocks(int index) const { return m_blocks.at(index).get(); }
    TTalvexReportScriptEvent* Events(int index) const { return m_events.at(index).get(); }
    void ClearProcedures() { m_procedures.clear(); }
    void ClearBlocks() { m_blocks.clear(); }
    void ClearEvents() { m_events.clear(); }
    void ClearGroups() { Groups.clear(); }

private:
    void declare(const QString& line);
    void addColumn(const QString& block, QString args);
    void resolveLines(QStringList& lines);

    TTalvexReport& m_report;
    std::vector<std::unique_ptr<TTalvexReportScriptProcedure>> m_procedures;
    std::vector<std::unique_ptr<TTalvexReportScriptBlock>> m_blocks;
    std::vector<std::unique_ptr<TTalvexReportScriptEvent>> m_events;
};

} // namespace output
