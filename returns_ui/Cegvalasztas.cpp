/*
 * Finds the companies that three source programs keep for the year of a return kind and opens the
 * chosen one in the return workspace. ListCompanySources walks the configured folders, reads one
 * fixed-size record per company and answers the records with their display rows. The form turns
 * these into list items and keeps the rows in m_rows, index for index with the view. Company items
 * point into the form's Companies, so ListCompanies replaces records, rows and items together.
 * ChooseCompany calls Prepare first, which sets the kind and the correction mode, then
 * ListCompanies, then exec.
 */
#include "returns_ui/Cegvalasztas.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"
#include "library/ProgressUnit.h"
#include "library/TalvexApplication.h"
#include "output/TalvexControls.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "returns/APEHBevallasXMLReader.h"
#include "returns/convert/ExportRecord.h"
#include "returns_ui/Beallitasok.h"
#include "returns_ui/Embervalasztas.h"
#include "returns_ui/FormActions.h"
#include "returns_ui/Korabbiak.h"
#include "returns_ui/Main.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace returns_ui
{

using returns::TDuvedorediINISettings;

namespace
{

struct TSourceLayout
{
    int RecordSize;
    int NameSlot; // bytes from the name's length byte to the next field
    int TaxOffset;
    int TaxSlot;
    bool FlagIsText; // a short string whose first character counts, else one character
};

// Program 1 has its own record layout, the other programs share the second one. Traced for program
// 1: the name takes bytes 0 to 129, the tax number slot 130 to 150, and the flag text starts at
// 151, which is 130 + 21. In the other layout the name ends at byte 150, the flag character is
// byte 151, and the tax slot runs from 189 to the record's end, 268 - 189 = 79 bytes.
TSourceLayout sourceLayout(int program)
{
    if (program == 1) return {162, 130, 130, 21, true};
    return {268, 151, 189, 268 - 189, false};
}

// Gives a folder to which a name can be appended: C:\Ber becomes C:/Ber/. An empty path stays
// empty, and ListCompanySources relies on that to recognise a program without a folder.
QString withSlash(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

// Blanks and control characters off both ends, as the old Trim did.
QString trimControls(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

// "datok.ini" names the program's real data folder; a relative name is taken
// from the program's folder.
QString redirectedPath(const QString& path)
{
    // Each problem below falls back to path itself: no file, a file that cannot be opened, an
    // empty name, or a folder that does not exist. A wrong redirection is therefore ignored and
    // not reported.
    const QString ini = platform::FindFileCaseInsensitive(path, QStringLiteral("datok.ini"));
    if (ini.isEmpty()) return path;
    QFile f(ini);
    if (!f.open(QIODevice::ReadOnly)) return path;
    // Trimming takes off the line end that would otherwise become part of the folder name. With
    // path C:/ber/ and the content ..\adat the result is C:/ber/../adat/. An absolute name is also
    // accepted, because QDir::filePath returns it unchanged.
    QString d = library::RemoveTrailingBackslash(trimControls(platform::FromWin1250(f.read(64 * 1024))));
    d.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (d.isEmpty()) return path;
    const QString folder = QDir(path).filePath(d);
    return QFileInfo(folder).isDir() ? withSlash(folder) : path;
}

// Shows the message and then throws, so the listing ends at the first unreadable company file and
// the companies found before it are not returned. Reason and file name are plain text inside a
// markup message, hence the conversion of both.
[[noreturn]] void scanFailed(const QString& reason, const QString& companyFile)
{
    const QString text = QStringLiteral("Ismeretlen hiba történt a cégek beolvasása során: ") +
                         library::PlainTextToMarkup(reason) + QStringLiteral("<CR><LF>Útvonal: ") +
                         library::PlainTextToMarkup(companyFile);
    library::ShowErrorMessage(text);
    throw platform::Exception(reason);
}

// Appends one program's companies to out, so the calls for the three programs build one listing.
// path is the folder searched, after a datok.ini redirection if there is one, while configured is
// the folder setting itself and is what the record keeps as ProgramFolder.
void scanProgram(int program, int kind, const QString& path, const QString& configured, TCompanyListing& out)
{
    const QString display = SourceProgramName(program, kind);
    const QString fileName = CompanyFileName(program, kind);
    DeveloperLog(QStringLiteral("Cégek listázása: ") + display + QStringLiteral(" cégek (") + path +
                 QStringLiteral("Dat*.*)"));
    const TSourceLayout layout = sourceLayout(program);
    QDir dir(path);
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    bool titled = false;
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().startsWith(QLatin1String("dat"), Qt::CaseInsensitive)) continue;
        const QString folder = withSlash(entry.absoluteFilePath());
        const QString file = platform::FindFileCaseInsensitive(folder, fileName);
        if (file.isEmpty() || !QFileInfo(file).isFile()) continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) scanFailed(f.errorString(), fileName);
        const QByteArray bytes = f.read(layout.RecordSize);
        if (bytes.size() < layout.RecordSize)
            scanFailed(QStringLiteral("A fájl rövidebb egy rekordnál (%1 bájt)").arg(bytes.size()), fileName);
        const returns::TExportRecord record(bytes);
        TCegRecord c;
        // The number runs on through the programs because out is shared: after three companies of
        // program 1, the first of program 2 gets 4.
        c.Number = static_cast<int>(out.Companies.size()) + 1;
        c.Name = trimControls(record.Text(0, layout.NameSlot));
        c.TaxNumber = record.Text(layout.TaxOffset, layout.TaxSlot);
        // For program 1 byte 151 holds the length of the flag text, so byte 152 counts only when
        // that length is above zero; otherwise a leftover 1 behind an empty text would set the
        // flag. In the other layout byte 151 is the flag character itself.
        c.Flag = layout.FlagIsText ? (record.Byte(151) > 0 && record.Char(152) == QLatin1String("1"))
                                   : record.Char(151) == QLatin1String("1");
        c.Folder = folder;
        c.ProgramFolder = configured;
        c.SourceProgram = static_cast<quint8>(program);
        out.Companies.push_back(c);
        // The title is added with the first company found, so a program without companies gets no
        // heading. Its two rows keep Record at -1, which marks them as titles for the sort, the
        // list building and the selection.
        if (!titled) {
            for (int line = 1; line <= 2; ++line) {
                TCompanyListRow title;
                title.Caption = display + QStringLiteral(" cégek");
                title.TitleLine = line;
                out.Rows.push_back(title);
            }
            titled = true;
        }
        TCompanyListRow row;
        row.Caption = c.Name;
        if (!c.TaxNumber.isEmpty()) row.TaxNumber = library::InsertTaxNumberDashes(c.TaxNumber);
        row.FolderName = entry.fileName();
        // Index of the record just added. It stays right while Companies grows and after the rows
        // are sorted, which an address taken here might not.
        row.Record = static_cast<int>(out.Companies.size()) - 1;
        out.Rows.push_back(row);
    }
}

const QColor kCorrectionColor(0xFB, 0xD0, 0xD0);

} // namespace

QString SourceProgramPath(int program, int kind, const TDuvedorediINISettings& s)
{
    const bool y2007 = KindYear(kind) == 2007;
    switch (program) {
    case 1:
        return y2007 ? s.Vad2007Path : s.BerPath;
    case 2:
        return y2007 ? s.Vordan2007Path : s.VordanPath;
    default:
        return y2007 ? s.Kelvar2007Path : s.KelvarPath;
    }
}

QString SourceProgramName(int program, int kind)
{
    const bool y2007 = KindYear(kind) == 2007;
    switch (program) {
    case 1:
        return y2007 ? QStringLiteral("Zor2007") : QStringLiteral("Rov2006");
    case 2:
        return y2007 ? QStringLiteral("Vordan2007") : QStringLiteral("Vordan2006");
    default:
        return y2007 ? QStringLiteral("Kelvar2007") : QStringLiteral("Kelvar2006");
    }
}

// Program 1 with a 2007 kind gives 07berceg.dat, program 2 or 3 with a 2006 kind gives 06ceg.dat.
QString CompanyFileName(int program, int kind)
{
    const QString year = KindYear(kind) == 2007 ? QStringLiteral("07") : QStringLiteral("06");
    return year + (program == 1 ? QStringLiteral("berceg.dat") : QStringLiteral("ceg.dat"));
}

QString ProgramWord(int program)
{
    switch (program) {
    case 1:
        return QStringLiteral("bérszámfejtő");
    case 2:
        return QStringLiteral("vordan");
    default:
        return QStringLiteral("kelvar");
    }
}

TCompanyListing ListCompanySources(int kind, const TDuvedorediINISettings& settings)
{
    static const char* const logNames[] = {"bér", "vordan", "kelvar"};
    TCompanyListing out;
    for (int program = 1; program <= 3; ++program) {
        const QString configured = SourceProgramPath(program, kind, settings);
        QString path = withSlash(configured);
        DeveloperLog(
            QStringLiteral("Cégek listázása: %1 datok.ini").arg(QString::fromUtf8(logNames[program - 1])));
        // An unset folder has to be skipped: QDir takes an empty path as the current directory,
        // and the scan would list whatever lies there.
        if (!path.isEmpty()) path = redirectedPath(path);
        if (!path.isEmpty()) scanProgram(program, kind, path, configured, out);
    }
    DeveloperLog(QStringLiteral("Cégek listázása: indexelés"));
    DeveloperLog(QStringLiteral("Cégek listázása: sorrendezés"));
    // Each group on its own, by the upper-cased caption in Windows-1250 byte
    // order; equal captions keep the order found.
    auto begin = out.Rows.begin();
    // Alternates between skipping title rows and sorting the run of company rows behind them. With
    // the rows title, title, B, A, title, title, C the sorted runs are rows 2 to 3 and row 6, so
    // titles keep their places and companies stay in their group. A listing without rows ends at
    // once.
    while (begin != out.Rows.end()) {
        while (begin != out.Rows.end() && begin->Record < 0)
            ++begin;
        auto end = begin;
        while (end != out.Rows.end() && end->Record >= 0)
            ++end;
        std::stable_sort(begin, end, [](const TCompanyListRow& a, const TCompanyListRow& b) {
            return platform::CompareWin1250(a.Caption.toUpper(), b.Caption.toUpper()) < 0;
        });
        begin = end;
    }
    return out;
}

TCegvalasztasForm::TCegvalasztasForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CegvalasztasForm"));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("  Kérem válassza ki a kezelni kívánt céget, és kattintson a kívánt "
                                       "funkciónak megfelelő gombra!"),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1);
    CegekLV = new output::TTalvexListView(this);
    CegekLV->setObjectName(QStringLiteral("CegekLV"));
    CegekLV->AddColumn(QStringLiteral("Cégnév"), 300);
    CegekLV->AddColumn(QStringLiteral("Adószám"), 90);
    CegekLV->AddColumn(QStringLiteral("Adatkönyvtár"), 79);
    CegekLV->SetOwnerDraw(true);
    CegekLV->SetCanResizeColumns(false);
    CegekLV->SetCanMoveColumns(false);
    // A click on a header must not reorder the view, because its row numbers are also the indexes
    // into m_rows.
    CegekLV->header()->setSectionsClickable(false);
    CegekLV->setMinimumSize(490, 300);
    CegekLV->installEventFilter(this);
    CegekLV->OnDblClick = [this](output::TCustomTalvexListView*) { UjActionExecute(); };
    CegekLV->OnDrawItem = [this](output::TCustomTalvexListView* sender, QPainter* canvas, int item,
                                 const QRect& rect, unsigned state) {
        if (sender->ItemEnabled(item) || item < 0 || item >= static_cast<int>(m_rows.size())) {
            sender->DrawListItem(canvas, item, rect, state);
            return;
        }
        // The two title rows of a group show one large centred title.
        QRect r = rect;
        if (m_rows[static_cast<size_t>(item)].TitleLine == 2) r.translate(0, -rect.height());
        r.setHeight(rect.height() * 2);
        r.setTop(r.top() + 3);
        canvas->save();
        canvas->setClipping(false);
        canvas->fillRect(rect, sender->palette().base());
        canvas->setFont(QFont(QStringLiteral("Times New Roman"), 12, QFont::Bold));
        canvas->drawText(r, Qt::AlignCenter, m_rows[static_cast<size_t>(item)].Caption);
        canvas->restore();
    };
    layout->addWidget(CegekLV);

    UjAction =
        AddFormAction(this, QStringLiteral("UjAction"), QStringLiteral("Új bevallás [F3]"), Qt::Key_F3);
    KorabbiakAction = AddFormAction(this, QStringLiteral("KorabbiakAction"),
                                    QStringLiteral("Korábbi bevallások [F4]"), Qt::Key_F4);
    KorabbibolAction = AddFormAction(this, QStringLiteral("KorabbibolAction"),
                                     QStringLiteral("Eredeti bevallásból [F6]"), Qt::Key_F6);
    ListCegekAction = AddFormAction(this, QStringLiteral("ListCegekAction"), QString(), Qt::Key_F5);
    // No shortcut is given because QDialog itself answers Esc with reject, the slot this action is
    // connected to.
    BezarAction =
        AddFormAction(this, QStringLiteral("BezarAction"), QStringLiteral("Bezár [Esc]"), QKeySequence());
    connect(UjAction, &QAction::triggered, this, [this] { UjActionExecute(); });
    connect(KorabbiakAction, &QAction::triggered, this, [this] { KorabbiakActionExecute(); });
    connect(KorabbibolAction, &QAction::triggered, this, [this] { KorabbibolActionExecute(); });
    connect(ListCegekAction, &QAction::triggered, this, [this] { ListCegekActionExecute(); });
    connect(BezarAction, &QAction::triggered, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    KorabbibolButton = AddActionButton(this, buttons, QStringLiteral("KorabbibolButton"), KorabbibolAction);
    KorabbiButton = AddActionButton(this, buttons, QStringLiteral("KorabbiButton"), KorabbiakAction);
    UjButton = AddActionButton(this, buttons, QStringLiteral("UjButton"), UjAction);
    buttons->addStretch();
    BezarButton = AddActionButton(this, buttons, QStringLiteral("BezarButton"), BezarAction);
    layout->addLayout(buttons);
}

TCegvalasztasForm::~TCegvalasztasForm() = default;

// Has to run before ListCompanies, which picks folders and file names by Kind. The correction
// texts, widths and colour are set here but not taken back for an ordinary return, which fits
// ChooseCompany making a new form for each call.
void TCegvalasztasForm::Prepare(quint8 kind, bool correction)
{
    Kind = kind;
    Correction = correction;
    KorabbibolAction->setEnabled(correction);
    KorabbibolAction->setVisible(correction);
    KorabbibolButton->setVisible(correction);
    if (correction) {
        UjAction->setText(kind == 2 ? QStringLiteral("Új helyesbítés [F3]")
                                    : QStringLiteral("Új helyesb./önellenőrz. [F3]"));
        KorabbiakAction->setText(kind == 2 ? QStringLiteral("Korábbi helyesbítés [F4]")
                                           : QStringLiteral("Korábbi helyesb./önell. [F4]"));
        KorabbiButton->setFixedWidth(160);
        UjButton->setFixedWidth(162);
        QPalette p = CegekLV->palette();
        p.setColor(QPalette::Base, kCorrectionColor);
        CegekLV->setPalette(p);
    }
}

int TCegvalasztasForm::ListCompanies()
{
    DeveloperLog(QStringLiteral("Cégek listázása: start"));
    library::ShowProgress(QStringLiteral("Cégek listázása..."), QStringLiteral("Folyamat"), false, false,
                          library::aviNone, true, 100);
    if (MainForm) MainForm->setEnabled(false);
    struct Restore
    {
        ~Restore()
        {
            if (MainForm) MainForm->setEnabled(true);
            library::CloseProgress();
        }
    } restore;
    Companies.clear();
    m_rows.clear();
    // Repainting is held back while items and m_rows do not match, because OnDrawItem looks rows
    // up by item number.
    CegekLV->setUpdatesEnabled(false);
    CegekLV->Items()->Clear();
    TCompanyListing listing;
    try {
        listing = ListCompanySources(Kind, Settings());
    } catch (...) {
        CegekLV->setUpdatesEnabled(true);
        throw;
    }
    // The moves come before the items are added, because the items store addresses inside the
    // form's Companies and not inside the local listing.
    Companies = std::move(listing.Companies);
    m_rows = std::move(listing.Rows);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const TCompanyListRow& row = m_rows[i];
        // A title item carries its line number, 1 or 2, in place of an address, so Data may be
        // used as a record only after Record has been checked, as selectedCompany does.
        const int item = row.Record < 0
                             ? CegekLV->AddItem(row.Caption, {},
                                                reinterpret_cast<void*>(static_cast<quintptr>(row.TitleLine)))
                             : CegekLV->AddItem(row.Caption, {row.TaxNumber, row.FolderName},
                                                &Companies[static_cast<size_t>(row.Record)]);
        if (row.Record < 0) CegekLV->SetItemEnabled(item, false);
    }
    DeveloperLog(QStringLiteral("Cégek listázása: fókuszálás"));
    // Rows 0 and 1 are the first group's title, so row 2 is the first company. An empty listing
    // selects nothing.
    if (CegekLV->ItemCount() > 2) {
        CegekLV->SetItemIndex(2);
        CegekLV->setFocus();
    }
    DeveloperLog(QStringLiteral("Cégek listázása: vége"));
    CegekLV->setUpdatesEnabled(true);
    return static_cast<int>(Companies.size());
}

QString TCegvalasztasForm::Caption() const
{
    QString text = QStringLiteral("Cég kiválasztása (%1 db. cég)  -  ").arg(Companies.size());
    const QString code = returns::FormCodeOf(Kind);
    if (!Correction)
        text += code + QLatin1Char(' ') + returns::KindWordOf(Kind);
    else if (Kind == 2)
        text += code + QStringLiteral(" helyesbítés");
    else
        text += code + QStringLiteral(" helyesbítés / önellenőrzés");
    return text;
}

// The title is composed at showing time because it contains the number of companies, which the
// listing has to find first. Spontaneous events come from the window system, for instance when a
// minimised window is restored, and must not centre the form again.
void TCegvalasztasForm::showEvent(QShowEvent* event)
{
    setWindowTitle(Caption());
    QDialog::showEvent(event);
    if (!event->spontaneous()) library::CenterFormOnWorkArea(this);
}

bool TCegvalasztasForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CegekLV && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            UjAction->trigger();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The pointer leads into Companies and is good until the next ListCompanies. The action methods
// take nullptr as nothing to do.
TCegRecord* TCegvalasztasForm::selectedCompany()
{
    const int item = CegekLV->ItemIndex();
    if (item < 0 || item >= static_cast<int>(m_rows.size())) return nullptr;
    const int record = m_rows[static_cast<size_t>(item)].Record;
    // The list's rows are sorted; the record index travels with the row.
    if (record < 0) return nullptr;
    return static_cast<TCegRecord*>(CegekLV->Items()->Item(item).Data);
}

// Serial 0 asks LoadReturn for a new correction, which gets its number there; -1 means an ordinary
// return. Both file names are empty because no earlier return is to be loaded.
void TCegvalasztasForm::UjActionExecute()
{
    TCegRecord* company = selectedCompany();
    if (!company) return;
    OpenReturnWorkspace(Kind, *company, QString(), Correction ? 0 : -1, QString());
    CegekLV->setFocus();
}

void TCegvalasztasForm::KorabbiakActionExecute()
{
    TCegRecord* company = selectedCompany();
    if (!company) return;
    ShowEarlierReturns(Kind, *company, Correction);
    CegekLV->setFocus();
}

// Reads the file into a temporary return and compares its tax number with the selected company's.
// An unreadable file counts as a mismatch, so both cases give the same message, and the caller's
// loop then offers the dialog again.
bool TCegvalasztasForm::KorabbiOpenDialogCanClose(const QString& fileName)
{
    TCegRecord* company = selectedCompany();
    if (!company) return false;
    returns::TAPEHBevallasXMLReader reader;
    returns::TDokumentumok docs;
    bool same = false;
    try {
        same = reader.LoadFromFile(fileName) && reader.ReadReturn(docs, true, true) &&
               docs.TaxNumber() == company->TaxNumber;
    } catch (const platform::Exception&) {
        same = false;
    }
    if (!same)
        library::ShowInfoMessage(QStringLiteral("A kiválasztott állomány nem felel meg a kijelölt cégnek!"));
    return same;
}

void TCegvalasztasForm::KorabbibolActionExecute()
{
    if (!Correction) return;
    TCegRecord* company = selectedCompany();
    if (!company) return;
    library::TOpenDialog dialog(this);
    dialog.SetTitle(QStringLiteral("Korábbi bevallás kiválasztása (") + company->Name + QLatin1Char(' ') +
                    company->TaxNumber + QLatin1Char(')'));
    dialog.SetFilter(QStringLiteral("Bevallás fájlok (*.xml)|*.xml"));
    dialog.SetPathMustExist(true);
    // The dialog stays open until a return of this company is chosen.
    while (dialog.Execute(this)) {
        if (!QFileInfo(dialog.FileName()).isFile()) continue;
        if (KorabbiOpenDialogCanClose(dialog.FileName())) {
            OpenReturnWorkspace(Kind, *company, QString(), 0, dialog.FileName());
            break;
        }
    }
    CegekLV->setFocus();
}

int ChooseCompany(quint8 kind, bool correction)
{
    if (DeveloperMode) QFile::remove(ProgramFolder + QStringLiteral("Duvedoredi.log"));
    TCegvalasztasForm form(MainForm);
    form.Prepare(kind, correction);
    try {
        int n = form.ListCompanies();
        // With companies found, the answer is the modal result. With none, the settings dialog
        // gets one chance: a save, answered by 1, leads to a second scan, and if that is empty too
        // the count of 0 is returned.
        if (n > 0) return form.exec();
        const QString none =
            QStringLiteral("A beállított útvonalon nem létezik cégadat. Kérem ellenőrizze az "
                           "útvonalak beállításait!");
        library::ShowInfoMessage(none);
        if (EditSettings() != 1) return n;
        n = form.ListCompanies();
        if (n > 0) return form.exec();
        library::ShowInfoMessage(none);
        return n;
    } catch (...) {
        // The scan has shown its own error; the general handler reports it once more.
        library::TTalvexApplication::ShowException(std::current_exception());
        return -1;
    }
}

} // namespace returns_ui
