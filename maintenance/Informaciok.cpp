/*
 * Gathers the versions of the operating system, the libraries in use and the Firebird parts as a
 * list of rows, and shows, prints, saves or mails that list. ShowVersionInformation fills a window
 * on the stack through FillVersionInformation, which reads the rows and hands them to SetRows.
 * From then on the window's m_rows is the one source for printing, for the XML file and for the
 * mail attachment; the tree only displays it. The filling and the mailing return false and leave
 * their reason in the library's last-error record, while the XML writer raises exceptions.
 */
#include "maintenance/Informaciok.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "library/GeneralCommon.h"
#include "library/ProgressUnit.h"
#include "library/XMLEasyHandlerUnit.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/InformationRecords.h"
#include "maintenance/MailCommon.h"
#include "maintenance/TalvexProgramUnit.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QLocale>
#include <QPrinter>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <dlfcn.h>
#include <link.h>
#include <sys/utsname.h>
#include <zlib.h>

namespace maintenance
{

namespace
{

// The values of /etc/os-release (quotes removed).
QString osRelease(const QString& key)
{
    QFile f(QStringLiteral("/etc/os-release"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        // The "=" belongs to the comparison, so asking for VERSION does not stop at a VERSION_ID
        // line.
        if (!line.startsWith(key + u'=')) continue;
        QString v = line.mid(key.size() + 1).trimmed();
        // Only a matching pair around the whole value goes: "Debian" in quotes has 8 characters
        // and mid(1, 6) keeps the inner 6. The size test keeps a lone quote character from
        // counting as both ends of a pair.
        if (v.size() >= 2 && (v.startsWith(u'"') || v.startsWith(u'\'')) && v.endsWith(v.front()))
            v = v.mid(1, v.size() - 2);
        return v;
    }
    return QString();
}

// The client library the loader finds, as a full path; '' when it finds none.
QString clientLibraryPath()
{
    // RTLD_NOLOAD asks first for a copy this process already has, so the path shown is that of the
    // library really in use; only without one is the library loaded for the query. Either way a
    // handle obtained here is closed again below.
    void* handle = ::dlopen(FirebirdClientFileName, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) handle = ::dlopen(FirebirdClientFileName, RTLD_LAZY);
    if (!handle) return QString();
    QString path;
    link_map* map = nullptr;
    // The name belongs to the loader's record, which may vanish with the last dlclose, so it is
    // copied into the QString before the handle is closed.
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = QString::fromLocal8Bit(map->l_name);
    ::dlclose(handle);
    return path;
}

// Column widths of the printed report, in characters. With the two blanks after the size, a full
// line of texts that fit takes 20 + 30 + 12 + 2 + 30 = 94 characters.
constexpr int kCaptionWidth = 20;
constexpr int kVersionWidth = 30;
constexpr int kSizeWidth = 12;
constexpr int kTimeWidth = 30;

// Builds one line that ends with its last filled column. An empty column before a filled one is
// still padded, so the later ones stay in place: a row with only a caption and a time keeps blank
// space for version and size, while the Qt row ends after its version, at 50 characters. With full
// set every column is written, which the header line uses.
QString reportLine(const QString& caption, const QString& version, const QString& size, const QString& time,
                   bool full)
{
    QString line = library::PadText(caption, kCaptionWidth, 0);
    if (full || !version.isEmpty() || !size.isEmpty() || !time.isEmpty())
        line += library::PadText(version, kVersionWidth, 0);
    if (full || !size.isEmpty() || !time.isEmpty()) line += library::PadText(size, kSizeWidth, 1) + QStringLiteral("  ");
    if (full || !time.isEmpty()) line += library::PadText(time, kTimeWidth, 0);
    return line;
}

} // namespace

TVersionRow FileVersionRow(const QString& Caption, const QString& FileName)
{
    TVersionRow row;
    row.Caption = Caption;
    row.FileName = FileName;
    const QFileInfo info(FileName);
    // The row returns here with its caption and path alone, so a component that is not installed
    // still shows up in the list.
    if (FileName.isEmpty() || !info.isFile()) return row;
    row.Version = GetExecutableVersionValue(FileName, QStringLiteral("FILEVERSION"));
    // The size is in bytes, with the digit grouping of the default locale.
    row.Size = QLocale().toString(info.size());
    const QDateTime modified = info.lastModified();
    // The stamp is put together from the local date and time parts; milliseconds are dropped.
    const platform::TDateTime stamp = platform::EncodeDate(modified.date().year(), modified.date().month(),
                                                           modified.date().day()) +
                                      platform::EncodeTime(modified.time().hour(), modified.time().minute(),
                                                           modified.time().second(), 0);
    row.TimeStamp =
        library::FormatDateTimeSeps(u'.', u':', QStringLiteral("yyyy/ mm/ dd"), stamp, QStringLiteral("hh:nn:ss"));
    // Trimming removes the joining blank when the name, the version or both are empty, so a file
    // without product data gives an empty text.
    row.ProductVersion = (GetExecutableVersionValue(FileName, QStringLiteral("PRODUCTNAME")) + u' ' +
                          GetExecutableVersionValue(FileName, QStringLiteral("PRODUCTVERSION")))
                             .trimmed();
    return row;
}

// Appends straight to the caller's list, so the rows finished before an exception remain usable.
// The last error is cleared first, so a reason found after a false result comes from this run.
bool FillVersionRows(QList<TVersionRow>& Rows)
{
    library::ClearLastError();
    Rows.clear();
    try {
        TVersionRow system;
        system.Caption = osRelease(QStringLiteral("PRETTY_NAME"));
        if (system.Caption.isEmpty()) system.Caption = QStringLiteral("Linux");
        system.Version = osRelease(QStringLiteral("VERSION_ID"));
        Rows << system;
        utsname names{};
        TVersionRow kernel;
        kernel.Caption = QStringLiteral("Linux kernel");
        // When uname fails the kernel row stays, with its name only.
        if (::uname(&names) == 0)
            kernel.Version = QString::fromLocal8Bit(names.release) + u' ' + QString::fromLocal8Bit(names.machine);
        Rows << kernel;
        // qVersion and zlibVersion report the libraries loaded at run time, which can differ from
        // the headers the program was built with.
        Rows << TVersionRow{QStringLiteral("Qt"), QString::fromLatin1(qVersion()), {}, {}, {}, {}};
        Rows << TVersionRow{QStringLiteral("zlib"), QString::fromLatin1(zlibVersion()), {}, {}, {}, {}};
        // The row without a caption separates the system part from the Firebird part; the XML
        // writer skips it.
        Rows << TVersionRow();
        Rows << TVersionRow{QStringLiteral("Firebird"), GetFirebirdServerVersion(), {}, {}, {}, {}};
        const QString serverDir = FindFirebirdServerDir(QString());
        // Without a server folder an empty path is passed on. The bare file name would be looked
        // up in the current folder and could describe an unrelated file.
        Rows << FileVersionRow(QLatin1String(FirebirdServerFileName),
                               serverDir.isEmpty() ? QString() : serverDir + QLatin1String(FirebirdServerFileName));
        Rows << FileVersionRow(QLatin1String(GBakFileName), FindGBakPath(QString()));
        Rows << FileVersionRow(QLatin1String(FirebirdClientFileName), clientLibraryPath());
        return true;
    } catch (...) {
        library::SaveLastErrorEx();
        return false;
    }
}

// Replaces FileName with a new document. The old file is deleted before anything is built, so a
// failure further on leaves no earlier version behind.
void SaveVersionRowsXml(const QList<TVersionRow>& Rows, const QString& FileName)
{
    if (QFile::exists(FileName) && !QFile::remove(FileName))
        throw platform::Exception(QStringLiteral("Cannot delete %1").arg(FileName));
    library::TLightXMLDocument d;
    d.Clear();
    d.CreateRoot(QStringLiteral("Root"));
    TInformationHeader header;
    // This resets the whole header before it sets time, user and computer, so the type and its
    // text have to be assigned afterwards.
    InitInformationHeader(header, true);
    header.Tipus = itVersionInformation;
    header.TipusSzoveg = QStringLiteral("Verzió információk");
    header.ProgramKod = 0;
    WriteInformationHeader(d, header);
    d.AddChild(QStringLiteral("VersionItems"));
    int number = 0;
    for (const TVersionRow& row : Rows) {
        // Separators take no number: in the list FillVersionRows makes, zlib is item 4 and
        // Firebird, after the empty row, is item 5.
        if (row.Caption.isEmpty()) continue;
        d.AddChild(QStringLiteral("VersionItem"));
        d.SetAttribute(QStringLiteral("ItemNo"), QString::number(++number));
        d.SetAttribute(QStringLiteral("ItemName"), row.Caption);
        const std::pair<const char*, QString> optional[] = {{"Version", row.Version},
                                                            {"Size", row.Size},
                                                            {"TimeStamp", row.TimeStamp},
                                                            {"ProductVersion", row.ProductVersion},
                                                            {"FileName", row.FileName}};
        // An empty value is left out altogether, so a missing attribute means that nothing was
        // found for it.
        for (const auto& [name, value] : optional)
            if (!value.isEmpty()) d.SetAttribute(QLatin1String(name), value);
        // Back to VersionItems; otherwise the next item would be nested inside this one.
        d.GoParent();
    }
    d.GoParent();
    d.SaveToFile(FileName, true);
}

// The header line is always there, even for an empty list, and PrintReport relies on it when it
// takes the first line.
QStringList VersionReportLines(const QList<TVersionRow>& Rows)
{
    QStringList lines;
    lines << reportLine(QStringLiteral("Összetevő"), QStringLiteral("Verziószám"), QStringLiteral("Méret"),
                        QStringLiteral("Időpont"), true);
    for (const TVersionRow& row : Rows)
        lines << reportLine(row.Caption, row.Version, row.Size, row.TimeStamp, false);
    return lines;
}

// --- The window ---------------------------------------------------------------

TInformaciokForm::TInformaciokForm(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Verzió információk"));
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    VerzioLV = new QTreeWidget(this);
    VerzioLV->setObjectName(QStringLiteral("VerzioLV"));
    VerzioLV->setRootIsDecorated(false);
    VerzioLV->setSelectionBehavior(QAbstractItemView::SelectRows);
    VerzioLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VerzioLV->setHeaderLabels({QStringLiteral("Fájlnév/összetevő"), QStringLiteral("Verziószám"),
                               QStringLiteral("Méret"), QStringLiteral("Időpont"),
                               QStringLiteral("Termék verziószám"), QStringLiteral("Útvonal")});
    VerzioLV->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(VerzioLV);
    // The report printed comes from a rich-text control the window keeps hidden.
    m_report = new QTextEdit(this);
    m_report->setVisible(false);

    // Makes one command: stores it in the given member, ties it to its shortcut and slot, and adds
    // it to both the window and the tool bar. The window is its parent and deletes it.
    const auto action = [&](QAction*& target, const QString& text, const QKeySequence& key, void (TInformaciokForm::*slot)()) {
        target = new QAction(text, this);
        target->setShortcut(key);
        connect(target, &QAction::triggered, this, slot);
        addAction(target);
        bar->addAction(target);
    };
    action(MentesAction, QStringLiteral("Mentés [F11]"), QKeySequence(Qt::Key_F11), &TInformaciokForm::save);
    action(NyomtatasAction, QStringLiteral("Nyomtatás [F2]"), QKeySequence(Qt::Key_F2), &TInformaciokForm::print);
    action(EMailAction, QStringLiteral("Küldés e-mailben [F9]"), QKeySequence(Qt::Key_F9), &TInformaciokForm::email);
    BezarAction = new QAction(QStringLiteral("Bezár [Esc]"), this);
    BezarAction->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(BezarAction, &QAction::triggered, this, &QDialog::reject);
    addAction(BezarAction);
    bar->addAction(BezarAction);
}

// Replaces the list as a whole. The copy in m_rows serves the report, the file and the mail, so
// rows must come in here and not through the tree.
void TInformaciokForm::SetRows(const QList<TVersionRow>& Rows)
{
    m_rows = Rows;
    VerzioLV->clear();
    for (const TVersionRow& row : Rows) {
        // The tree given as parent takes the new item in and owns it; clear() above deleted the
        // earlier ones.
        auto* item = new QTreeWidgetItem(VerzioLV, {row.Caption, row.Version, row.Size, row.TimeStamp,
                                                    row.ProductVersion, row.FileName});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Widths are taken from the contents, so this has to follow the filling.
    for (int c = 0; c < VerzioLV->columnCount(); ++c)
        VerzioLV->resizeColumnToContents(c);
}

// Turns the report lines into HTML, loads it into the hidden text control and prints that. The
// preformatted block with a fixed-pitch font keeps the padded columns aligned, and each line is
// escaped so that "<" or "&" in a version text is not read as markup.
void TInformaciokForm::PrintReport(QPrinter& Printer)
{
    QString html = QStringLiteral("<p align=\"center\" style=\"font-family:'Times New Roman'; font-size:16pt; "
                                  "font-weight:bold\">Verzió információk</p><p><br/><br/><br/></p>");
    const QStringList lines = VersionReportLines(m_rows);
    html += QStringLiteral("<pre style=\"font-family:'Courier New'; font-size:10pt\"><b>") +
            lines.first().toHtmlEscaped() + QStringLiteral("</b>\n");
    for (qsizetype i = 1; i < lines.size(); ++i)
        html += lines[i].toHtmlEscaped() + u'\n';
    html += QStringLiteral("</pre>");
    m_report->setHtml(html);
    // Set after setHtml, which replaces the document's contents.
    m_report->document()->setMetaInformation(QTextDocument::DocumentTitle,
                                             QStringLiteral("TalvexKarbantartó - Verzió információk"));
    Printer.setDocName(QStringLiteral("TalvexKarbantartó - Verzió információk"));
    m_report->print(&Printer);
}

void TInformaciokForm::save()
{
    library::TSaveDialog dialog(this);
    dialog.SetDefaultExt(QStringLiteral("xml"));
    dialog.SetFilter(QStringLiteral("XML fájlok (*.xml)|*.xml"));
    dialog.SetTitle(QStringLiteral("Verzióinformációk mentése"));
    // The user agrees to overwriting here; SaveVersionRowsXml deletes an existing file without
    // asking.
    dialog.SetOverwritePrompt(true);
    dialog.SetPathMustExist(true);
    if (dialog.Execute(this)) {
        // The writer reports failure by exception, which must not leave a slot called by Qt's
        // event loop.
        try {
            SaveVersionInformationXml(*this, dialog.FileName());
        } catch (const std::exception& e) {
            library::ShowWarningMessage(QString::fromUtf8(e.what()));
        }
    }
    VerzioLV->setFocus();
}

void TInformaciokForm::print()
{
    library::TPrintDialog dialog(this);
    QPrinter printer;
    // The dialog sets up the printer; when it is cancelled nothing is printed.
    if (dialog.Execute(printer, this)) PrintReport(printer);
    VerzioLV->setFocus();
}

void TInformaciokForm::email()
{
    if (!SendVersionInformation(*this))
        library::ShowWarningMessage(QStringLiteral("Az e-mail küldése nem sikerült (") + library::LastErrorMessage() +
                                    u')');
    VerzioLV->setFocus();
}

// The rows go to the window even after a failure, so the user sees what was read until then.
bool FillVersionInformation(TInformaciokForm& Form)
{
    QList<TVersionRow> rows;
    const bool ok = FillVersionRows(rows);
    Form.SetRows(rows);
    return ok;
}

void SaveVersionInformationXml(TInformaciokForm& Form, const QString& FileName)
{
    SaveVersionRowsXml(Form.Rows(), FileName);
}

// Writes the list into a fresh temporary folder, mails the file and removes the folder on success
// and failure alike. Exceptions end here: they become a false result with the reason in the
// last-error record.
bool SendVersionInformation(TInformaciokForm& Form)
{
    const QString folder = library::CreateUniqueTempFolder();
    // Nothing has been created or disabled yet, so there is nothing to undo.
    if (folder.isEmpty()) return false;
    bool ok = false;
    try {
        const QString file = folder + QStringLiteral("VerzioInformaciok.xml");
        SaveVersionInformationXml(Form, file);
        library::ShowProgress(QStringLiteral("E-mail küldése folyamatban..."), QStringLiteral("E-mail"), false, false);
        // The window takes no input during the sending, so no second command can be started on it.
        // Both the normal path and the handler must enable it again.
        Form.setEnabled(false);
        ok = SendMapiMail(&Form, QStringLiteral("Verzió információk"), QString(), BuiltInSettings().SupportEMail,
                          {file});
        Form.setEnabled(true);
        library::CloseProgress();
        // Brings the window back to the front after the sending.
        Form.raise();
        Form.activateWindow();
    } catch (...) {
        library::SaveLastErrorEx();
        // The exception may have come while the window was disabled; without this it would stay
        // unusable.
        Form.setEnabled(true);
        library::CloseProgress();
        ok = false;
    }
    // The mail program got its own copy of the file.
    library::DeleteFolder(folder, false, false);
    return ok;
}

void ShowVersionInformation()
{
    TInformaciokForm form;
    library::ShowProgress(QStringLiteral("Verzió-információk lekérdezése..."), QStringLiteral("Folyamat"), false,
                          false);
    const bool ok = FillVersionInformation(form);
    // The progress display is closed before the warning and the modal window appear.
    library::CloseProgress();
    if (!ok)
        library::ShowWarningMessage(
            QStringLiteral("A verzió-információk lekérdezése során hiba történt, így a megjelenített adatok hiányosak "
                           "lehetnek (") +
            library::LastErrorMessage() + u')');
    form.exec();
}

} // namespace maintenance
