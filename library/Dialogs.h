#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;

// The common dialogs of the old class library over Qt's, each with one seam:
// a handler set for tests and unattended runs answers instead of the dialog
// (it sees the dialog's settings and sets its result). Without a handler and
// without a GUI application the dialogs answer "cancelled".
namespace library
{

enum class TCommonDialogKind
{
    Open,
    Save,
    OpenPicture,
    SavePicture,
    // A folder chooser: FileName gets the chosen folder.
    Folder,
    Print,
    Other,
};

class TCommonDialog : public QObject
{
    Q_OBJECT
public:
    explicit TCommonDialog(TCommonDialogKind Kind, QObject* Owner = nullptr);
    ~TCommonDialog() override;

    TCommonDialogKind Kind() const { return m_kind; }
    bool IsFileDialog() const;

private:
    TCommonDialogKind m_kind;
};

// Open, save and the picture variants.
class TOpenDialog : public TCommonDialog
{
    Q_OBJECT
public:
    using THandler = std::function<bool(TOpenDialog& Dialog)>;

    explicit TOpenDialog(QObject* Owner = nullptr, TCommonDialogKind Kind = TCommonDialogKind::Open);
    ~TOpenDialog() override;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& Value) { m_fileName = Value; }
    QString InitialDir() const { return m_initialDir; }
    void SetInitialDir(const QString& Value) { m_initialDir = Value; }
    // "Text (*.txt)|*.txt|Minden fájl (*.*)|*.*" as the old dialogs took it.
    QString Filter() const { return m_filter; }
    void SetFilter(const QString& Value) { m_filter = Value; }
    QString DefaultExt() const { return m_defaultExt; }
    void SetDefaultExt(const QString& Value) { m_defaultExt = Value; }
    QString Title() const { return m_title; }
    void SetTitle(const QString& Value) { m_title = Value; }
    bool OverwritePrompt() const { return m_overwritePrompt; }
    void SetOverwritePrompt(bool Value) { m_overwritePrompt = Value; }
    bool PathMustExist() const { return m_pathMustExist; }
    void SetPathMustExist(bool Value) { m_pathMustExist = Value; }

    bool IsSaveDialog() const;
    // Runs when the user confirms a file, with FileName set to it; false
    // keeps the dialog open (the check shows its own message). The dialog is
    // then Qt's own widget dialog, so the check runs inside its accept().
    using TCanCloseEvent = std::function<bool(TOpenDialog& Dialog)>;
    TCanCloseEvent OnCanClose;

    // True when confirmed; FileName then holds the choice (with DefaultExt
    // added to a name without an extension). A handler refused by
    // OnCanClose is asked again, as the user would choose again; it answers
    // false to give up.
    virtual bool Execute(QWidget* Parent = nullptr);

    // The filter in Qt's form ("Text (*.txt);;Minden fájl (*.*)").
    static QString QtFilter(const QString& Filter);

    // nullptr (an empty function) returns to the real dialog.
    static void SetHandler(THandler Handler);
    static const THandler& Handler();

private:
    QString m_fileName;
    QString m_initialDir;
    QString m_filter;
    QString m_defaultExt;
    QString m_title;
    bool m_overwritePrompt = false;
    bool m_pathMustExist = false;
};

class TSaveDialog : public TOpenDialog
{
    Q_OBJECT
public:
    explicit TSaveDialog(QObject* Owner = nullptr, TCommonDialogKind Kind = TCommonDialogKind::Save)
        : TOpenDialog(Owner, Kind)
    {
    }
};

class TPrintDialog : public TCommonDialog
{
    Q_OBJECT
public:
    using THandler = std::function<bool(TPrintDialog& Dialog, QPrinter& Printer)>;

    explicit TPrintDialog(QObject* Owner = nullptr);
    ~TPrintDialog() override;

    bool PrintToFileEnabled() const { return m_printToFile; }
    void SetPrintToFileEnabled(bool Value) { m_printToFile = Value; }
    // Sets up Printer; true when printing should go ahead.
    bool Execute(QPrinter& Printer, QWidget* Parent = nullptr);

    static void SetHandler(THandler Handler);
    static const THandler& Handler();

private:
    bool m_printToFile = true;
};

// Whether printing to Printer can start: a valid printer, and a file name
// when it writes PDF (Qt falls back to that without any printer).
bool CanPrintTo(const QPrinter& Printer);

// Sets a dialog handler for its lifetime and puts the previous one back.
template <class TDialog> class TDialogHandlerScope
{
public:
    explicit TDialogHandlerScope(typename TDialog::THandler Handler) : m_previous(TDialog::Handler())
    {
        TDialog::SetHandler(std::move(Handler));
    }
    ~TDialogHandlerScope() { TDialog::SetHandler(m_previous); }
    TDialogHandlerScope(const TDialogHandlerScope&) = delete;
    TDialogHandlerScope& operator=(const TDialogHandlerScope&) = delete;

private:
    typename TDialog::THandler m_previous;
};

} // namespace library
