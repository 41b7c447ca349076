/*
 * Turns one company's data into a return, lets the user edit, print and export it, and keeps a
 * stored copy in the company's folder. OpenReturnWorkspace calls LoadReturn, which converts the
 * source program's files into m_docs, may load an earlier return file after that, and fills the
 * list; a negative result keeps the form from being shown. The actions then work on the same
 * m_docs, and the list items point at its documents. PrepareReturn brings the main sheet up to
 * date before the whole return is printed or exported. In corrections the check boxes select the
 * persons.
 */
#include "returns_ui/Embervalasztas.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"
#include "library/MessageUnit.h"
#include "library/ProgressUnit.h"
#include "output/TalvexControls.h"
#include "platform/BinaryIO.h"
#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/Processes.h"
#include "platform/SafeSave.h"
#include "returns/APEHBevallasXMLReader.h"
#include "returns/APEHBevallasXMLWriter.h"
#include "returns/Form_A0708.h"
#include "returns/SummaryRules.h"
#include "returns/convert/ConvertReturn.h"
#include "returns/convert/k0608/Form_A0608.h"
#include "returns/convert/k06082/Form_A06082.h"
#include "returns/convert/k06084/Form_A06084.h"
#include "returns/convert/k0708/Form_A0708Konvert.h"
#include "returns_ui/Cegvalasztas.h"
#include "returns_ui/FormActions.h"
#include "returns_ui/Main.h"
#include "returns_ui/MezokodKereses.h"
#include "returns_ui/PrPreview.h"
#include "returns_ui/Utalandok.h"
#include "returns_ui/VerziokUtvonalak.h"
#include "returns_ui/editors/SheetEditors.h"

#include <QAction>
#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <future>
#include <numeric>

namespace returns_ui
{

using platform::TDateTime;

namespace
{

const QColor kCorrectionColor(0xFB, 0xD0, 0xD0);

// Pads with a zero to at least two digits: 7 gives 07 and 12 stays 12. A longer number is not cut.
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString folderOf(const QString& file)
{
    QString folder = QFileInfo(file).absolutePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// Reads a field of the document's first sheet, trimmed. A missing document or sheet reads as an
// empty field, so callers need no test of their own.
QString sheetValue(const TDokumentum* doc, const QString& field)
{
    if (!doc || !doc->Items(0)) return QString();
    return doc->Items(0)->Values(field).trimmed();
}

// A closing guard for the progress window, on every path.
struct TProgressScope
{
    TProgressScope(const QString& text, const QString& caption)
    {
        library::ShowProgress(text, caption, false, false, library::aviNone, true, 100);
    }
    ~TProgressScope() { library::CloseProgress(); }
};

} // namespace

// Answers field codes and the mark text by kind, in the order First, Second, Value, Count,
// Employee. First and Second are the main sheet's two boxes tested by CheckCorrectionExport, Count
// receives the number of ticked persons, and Employee is the person sheet's field written by
// setMark. Kind 2 has one box and leaves Second empty. A kind without a case gets empty codes,
// which both methods take as having no marks.
TCorrectionMarks CorrectionMarksOf(int kind)
{
    switch (kind) {
    case 1:
        return {QStringLiteral("0A0001C030A"), QStringLiteral("0A0001C032A"), QStringLiteral("H"),
                QStringLiteral("0A0001C034A"), QStringLiteral("0A0001C015A")};
    case 2:
        return {QStringLiteral("0A0001F003A"), QString(), QStringLiteral("H"), QStringLiteral("0A0001F006A"),
                QStringLiteral("0A0001D003A")};
    case 5:
        return {QStringLiteral("0A0001C030A"), QStringLiteral("0A0001C032A"), QStringLiteral("H"),
                QStringLiteral("0A0001C034A"), QStringLiteral("0A0001C018A")};
    case 6:
        return {QStringLiteral("0A0001E030A"), QStringLiteral("0A0001E032A"), QStringLiteral("H"),
                QStringLiteral("0A0001E035A"), QStringLiteral("0A0001D003A")};
    case 7:
        // This kind marks with X where the other cases use H, so comparisons have to go through
        // Value and not a fixed letter.
        return {QStringLiteral("0A0001C032A"), QStringLiteral("0A0001C033A"), QStringLiteral("X"),
                QStringLiteral("0A0001C037A"), QStringLiteral("0A0001C018A")};
    default:
        return {};
    }
}

// A negative serial names the ordinary return, zero or more a correction. For March, -1 gives the
// form code followed by 03.xml, and correction 2 gives the short code followed by 0302.xml.
QString BuildStoredFileName(int kind, int correctionSerial, TDateTime periodFrom)
{
    // A period that is not set is 0, which lies before the kind's year, and so counts as January.
    const int mm =
        periodFrom < platform::EncodeDate(KindYear(kind), 1, 1) ? 1 : platform::MonthOf(periodFrom);
    if (correctionSerial < 0) return returns::FormCodeOf(kind) + twoDigits(mm) + QStringLiteral(".xml");
    return returns::ShortCodeOf(kind) + twoDigits(mm) + twoDigits(correctionSerial) + QStringLiteral(".xml");
}

QString StoredReturnFileName(int kind, const TDokumentumok& docs)
{
    return BuildStoredFileName(kind, docs.CorrectionSerial(), docs.Main() ? docs.Main()->PeriodFrom() : 0);
}

// Builds the proposed export name. For March, an empty suffix and setting 2 it is the form code,
// _03_, the tax number, _ and the company name. Setting 1 leaves out the company name, and a value
// other than 1 or 2 leaves out the tax number. A correction ends in _onrev.xml. The suffix stands
// right behind the form code, where M and A tell the names of single sheets from that of the whole
// return.
QString ExportFileName(int kind, const TDokumentumok& docs, const TCegRecord& company, const QString& suffix,
                       int fajlnevKepzes)
{
    const TDateTime from = docs.Main() ? docs.Main()->PeriodFrom() : 0;
    const QString safeName = library::MakeFileNameWithStamp(company.Name, false, false, 2);
    QString part;
    if (fajlnevKepzes == 1)
        part = company.TaxNumber;
    else if (fajlnevKepzes == 2)
        part = company.TaxNumber + QLatin1Char('_') + safeName;
    else
        part = safeName;
    return returns::FormCodeOf(kind) + suffix + QLatin1Char('_') + twoDigits(platform::MonthOf(from)) +
           QLatin1Char('_') + part +
           (docs.IsCorrection() ? QStringLiteral("_onrev.xml") : QStringLiteral(".xml"));
}

QString ExportFileName(int kind, const TDokumentumok& docs, const TCegRecord& company, const QString& suffix)
{
    return ExportFileName(kind, docs, company, suffix, Settings().FajlnevKepzes);
}

// Cuts exactly four characters, so the name has to end in .xml, as both endings made by
// ExportFileName do: _onrev.xml becomes _onrev.pdf.
QString PdfFileNameOf(const QString& exportName)
{
    return exportName.left(exportName.size() - 4) + QStringLiteral(".pdf");
}

// Answers the warning to show, or an empty string when the export may go on. It also changes the
// return: a missing first sheet is added before the tests, and when they pass the number of ticked
// persons is written to the main sheet.
QString CheckCorrectionExport(int kind, TDokumentum& main, int tickedCount)
{
    const TCorrectionMarks marks = CorrectionMarksOf(kind);
    if (marks.First.isEmpty()) return QString();
    if (!main.Items(0)) main.Add(platform::TStringList());
    platform::TStringList& sheet = *main.Items(0);
    const QString first = sheet.Values(marks.First).trimmed();
    const QString second = marks.Second.isEmpty() ? QString() : sheet.Values(marks.Second).trimmed();
    if (kind == 2 && first.isEmpty())
        return QStringLiteral("Az \"A\" bevalláson be kell jelölnie a \"Helyesbítés\" jelölőnégyzetet!");
    if (kind != 2 && first.isEmpty() && second.isEmpty())
        return QStringLiteral(
            "Az \"A\" bevalláson be kell jelölnie a \"Helyesbítés\" és/vagy az \"Önellenőrzés\" "
            "jelölőnégyzetet!");
    // Box and ticks have to agree. In kind 1 an H in First with nobody ticked stops here, and
    // three ticked persons with Second filled but no H in First stop at the next test. Second
    // filled alone with nobody ticked passes both.
    if (tickedCount == 0 && first == marks.Value)
        return QStringLiteral("Helyesbítéshez legalább egy dolgozót ki kell jelölnie!");
    if (tickedCount > 0 && first != marks.Value)
        return QStringLiteral("Be kell jelölnie a \"Helyesbítés\" jelölőnégyzetet az \"A\" bevalláson!");
    // With First empty the count field is cleared and not set to 0. With H and three ticked
    // persons it becomes 3.
    sheet.SetValues(marks.Count, first.isEmpty() ? QString() : QString::number(tickedCount));
    return QString();
}

namespace
{

void showWriteFailure(const QString& fileName, const platform::Exception& e)
{
    library::ShowErrorMessage(QStringLiteral("A bevallás állomány írása nem sikerült: ") +
                              library::PlainTextToMarkup(fileName) + QStringLiteral("<CR><LF>") +
                              library::PlainTextToMarkup(e.Message()));
}

} // namespace

// Neither device is owned, and the open call below concerns the tee alone, so the caller opens
// both targets beforehand. second may be null, and the output then goes to first only.
TTeeDevice::TTeeDevice(QIODevice& first, QIODevice* second) : m_first(first), m_second(second)
{
    QIODevice::open(QIODevice::WriteOnly);
}

// A failed or short write drops the second device for the rest of the output without the writer
// noticing. The answer is the first device's result, so a failure there is the one the writer
// sees.
qint64 TTeeDevice::writeData(const char* data, qint64 size)
{
    if (m_second && m_second->write(data, size) != size) m_second = nullptr;
    return m_first.write(data, size);
}

// False comes about in two ways: without a message for a kind that has no writer, and after a
// message when the writer throws.
bool WriteReturnFile(int kind, const TCegRecord& company, TDokumentumok& docs, const QString& fileName)
{
    std::unique_ptr<returns::TAPEH_AMBevallasXMLWriter> writer = returns::CreateReturnWriter(kind);
    if (!writer) return false;
    try {
        // The writer replaces the file only once the new one is whole.
        writer->SaveReturn(company, docs, fileName);
    } catch (const platform::Exception& e) {
        showWriteFailure(fileName, e);
        return false;
    }
    return true;
}

// Formats the return once and sends it to both files. The answer concerns the export file;
// storedWritten tells separately whether the stored return was put in place, so the caller can
// save that one by itself when it was not.
bool WriteExportAndStoredFiles(int kind, const TCegRecord& company, TDokumentumok& docs,
                               const QString& exportFile, const QString& storedFile, bool& storedWritten)
{
    storedWritten = false;
    std::unique_ptr<returns::TAPEH_AMBevallasXMLWriter> writer = returns::CreateReturnWriter(kind);
    if (!writer) return false;
    platform::TSafeSaveFile stored(storedFile);
    // A stored file that cannot be opened does not stop the export. The tee then gets no second
    // device, no commit is started, and storedWritten ends as false.
    const bool storing = stored.open(QIODevice::WriteOnly);
    // Declared after the file it commits, so it is waited for before the file goes.
    std::future<bool> storedCommit;
    try {
        platform::SaveFileSafely(exportFile, [&](QIODevice& out) {
            TTeeDevice tee(out, storing ? &stored : nullptr);
            writer->WriteReturnTo(company, docs, tee);
            // The stored return is whole: it is synced and put in place while
            // the export is.
            if (tee.SecondWhole())
                storedCommit = std::async(std::launch::async, [&stored] { return stored.Commit(); });
        });
    } catch (const platform::Exception& e) {
        // The export may still fail after the commit has been started, so the result is fetched on
        // this path too. valid() is false when no commit was started, and get() must not be called
        // then. Until get() returns, stored is in use by the other thread.
        storedWritten = storedCommit.valid() && storedCommit.get();
        showWriteFailure(exportFile, e);
        return false;
    }
    storedWritten = storedCommit.valid() && storedCommit.get();
    return true;
}

// Reads a return file into docs, then sets page headers where the kind has them and takes over the
// tax identifier. False means that a warning has been shown. With clearFirst the old content is
// gone even if the reading then fails.
bool LoadReturnFile(const QString& fileName, TDokumentumok& docs, TCegRecord& company, bool clearFirst)
{
    TProgressScope progress(QStringLiteral("Bevallás betöltése..."), QStringLiteral("Művelet"));
    if (clearFirst) docs.Clear();
    returns::TAPEHBevallasXMLReader reader;
    bool read = false;
    QString reason;
    try {
        read = reader.LoadFromFile(fileName) && reader.ReadReturn(docs, docs.IsCorrection(), false);
    } catch (const platform::Exception& e) {
        reason = e.Message();
    }
    if (!read) {
        library::ShowWarningMessage(
            QStringLiteral("A bevallás állomány nem olvasható: ") + library::PlainTextToMarkup(fileName) +
            (reason.isEmpty() ? QString() : QStringLiteral("<CR><LF>") + library::PlainTextToMarkup(reason)));
        return false;
    }
    for (int i = 0; i < docs.Count(); ++i) {
        platform::TStringList* sheet = docs.Items(i)->Items(0);
        if (!sheet) continue;
        if (docs.Kind() == 1)
            returns::SetPageHeaders(*sheet);
        else if (docs.Kind() == 7)
            returns::Form_A0708::SetPageHeaders(*sheet);
    }
    const int kind = docs.Kind();
    // The identifier stands in 0A0001C004A for kinds 1, 5 and 7 and in 0A0001E002A for kind 6. For
    // other kinds company.TaxId stays as the caller passed it.
    if (kind == 1 || kind == 5 || kind == 7)
        company.TaxId = sheetValue(docs.Main(), QStringLiteral("0A0001C004A"));
    if (kind == 6) company.TaxId = sheetValue(docs.Main(), QStringLiteral("0A0001E002A"));
    if (kind == 2 && docs.Count() > 0 && docs.Items(0)->Items(0) && docs.Main()->Items(0))
        docs.Main()->Items(0)->SetValues(QStringLiteral("@0A0001C561A"),
                                         docs.Items(0)->Items(0)->Values(QStringLiteral("0A0001C561A")));
    return true;
}

// Passes the loading on to the form module of the kind. False says that the kind has no case here,
// not that a loader failed; LoadReturn ignores the answer and catches exceptions instead.
bool LoadYearlyDataOfKind(int kind, const QString& folder, TDokumentumok& docs, bool fromStoredReturn)
{
    switch (kind) {
    case 1:
        returns::Form_A0608::LoadYearlyData(folder, docs, fromStoredReturn);
        return true;
    case 5:
        returns::Form_A06082::LoadYearlyData(folder, docs, fromStoredReturn);
        return true;
    case 6:
        returns::Form_A06084::LoadYearlyData(folder, docs, fromStoredReturn);
        return true;
    case 7:
        returns::Form_A0708::LoadYearlyData(folder, docs, fromStoredReturn);
        return true;
    default:
        return false;
    }
}

// For each kind listed the summary rules run before the tax rows are computed. False means that
// nothing was done; kind 6 has no case here because PrepareReturn handles it directly.
bool PrepareMainSheetOfKind(int kind, TDokumentumok& docs)
{
    switch (kind) {
    case 1:
        returns::Form_A0608::ApplySummaryRules(docs);
        returns::Form_A0608::ComputeTaxRows(docs, false, true, nullptr);
        return true;
    case 5:
        returns::Form_A06082::ApplySummaryRules(docs);
        returns::Form_A06082::ComputeTaxRows(docs, false, true, nullptr);
        return true;
    case 7:
        returns::Form_A0708::ApplySummaryRules(docs);
        returns::Form_A0708::ComputeTaxRows(docs, false, true, nullptr);
        return true;
    default:
        return false;
    }
}

// Builds the controls before the return is known. The mark buttons start hidden and the two sheet
// editor actions disabled, and LoadReturn switches them once kind and correction mode are set.
TEmbervalasztasForm::TEmbervalasztasForm(QWidget* parent)
    : QDialog(parent), m_docs(std::make_unique<TDokumentumok>())
{
    setObjectName(QStringLiteral("EmbervalasztasForm"));
    setWindowTitle(QStringLiteral("Dolgozó kiválasztása"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* head = new QGridLayout;
    auto label = [this](const QString& name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        return l;
    };
    CegnevLabel = label(QStringLiteral("CegnevLabel"));
    AdoszamLabel = label(QStringLiteral("AdoszamLabel"));
    IdoszakLabel = label(QStringLiteral("IdoszakLabel"));
    head->addWidget(new QLabel(QStringLiteral("Cégnév:"), this), 0, 0);
    head->addWidget(CegnevLabel, 0, 1);
    head->addWidget(new QLabel(QStringLiteral("Adószám:"), this), 1, 0);
    head->addWidget(AdoszamLabel, 1, 1);
    head->addWidget(new QLabel(QStringLiteral("Időszak:"), this), 2, 0);
    head->addWidget(IdoszakLabel, 2, 1);
    left->addLayout(head);
    auto* listHead = new QHBoxLayout;
    Label1 = label(QStringLiteral("Label1"));
    listHead->addWidget(Label1);
    listHead->addStretch();
    // The tag tells sszeskijellse1Click what to do: 1 ticks all rows, 2 inverts them, 3 clears
    // them. The context menu below uses the same numbers. The button shows just the first letter
    // of its hint.
    auto speed = [this, listHead](const QString& name, const QString& hint, int tag) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(hint.left(1));
        b->setToolTip(hint);
        b->setVisible(false);
        connect(b, &QToolButton::clicked, this, [this, tag] { sszeskijellse1Click(tag); });
        listHead->addWidget(b);
        return b;
    };
    OsszeskijelolesSB = speed(QStringLiteral("OsszeskijelolesSB"), QStringLiteral("Összes kijelölése"), 1);
    KijelolesInvertSB =
        speed(QStringLiteral("KijelolesInvertSB"), QStringLiteral("Kijelölések megfordítása"), 2);
    KijelolesTorlesSB =
        speed(QStringLiteral("KijelolesTorlesSB"), QStringLiteral("Összes kijelölés törlése"), 3);
    left->addLayout(listHead);
    DolgozokLV = new output::TTalvexListView(this);
    DolgozokLV->setObjectName(QStringLiteral("DolgozokLV"));
    DolgozokLV->AddColumn(QStringLiteral("Dolgozó"), 300);
    DolgozokLV->AddColumn(QStringLiteral("Adójel"), 100);
    DolgozokLV->setMinimumSize(420, 360);
    DolgozokLV->OnCheckClick = [this](output::TCustomTalvexListView*, int item) {
        DolgozokLVCheckClick(item);
    };
    // Goes through the action and not the method, because a disabled QAction ignores trigger. A
    // double-click therefore does nothing for a kind without a person sheet editor.
    DolgozokLV->OnDblClick = [this](output::TCustomTalvexListView*) { ModositAction->trigger(); };
    left->addWidget(DolgozokLV);
    layout->addLayout(left);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    const QString menuTexts[] = {QStringLiteral("Összes kijelölése"),
                                 QStringLiteral("Kijelölések megfordítása"),
                                 QStringLiteral("Összes kijelölés törlése")};
    for (int tag = 1; tag <= 3; ++tag) {
        QAction* a = PopupMenu->addAction(menuTexts[tag - 1]);
        a->setProperty("Tag", tag);
        connect(a, &QAction::triggered, this, [this, tag] { sszeskijellse1Click(tag); });
    }
    DolgozokLV->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DolgozokLV, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Marks are for corrections, so an ordinary return gets no menu. The position arrives in
        // viewport coordinates, while popup wants screen coordinates.
        if (m_docs->IsCorrection()) PopupMenu->popup(DolgozokLV->viewport()->mapToGlobal(pos));
    });

    ModositAction = AddFormAction(this, QStringLiteral("ModositAction"),
                                  QStringLiteral("Dolgozó bevallás módosítása [F4]"), Qt::Key_F4);
    DolgozoNyomtatasAction = AddFormAction(this, QStringLiteral("DolgozoNyomtatasAction"),
                                           QStringLiteral("Dolgozó bevallás nyomtatása [F8]"), Qt::Key_F8);
    ABevallasAction =
        AddFormAction(this, QStringLiteral("ABevallasAction"), QStringLiteral("A bevallás [F6]"), Qt::Key_F6);
    NyomtatasAction =
        AddFormAction(this, QStringLiteral("NyomtatasAction"), QStringLiteral("Nyomtatás [F2]"), Qt::Key_F2);
    PDFExportAction =
        AddFormAction(this, QStringLiteral("PDFExportAction"), QStringLiteral("PDF Export [F7]"), Qt::Key_F7);
    UtalandokAction = AddFormAction(this, QStringLiteral("UtalandokAction"),
                                    QStringLiteral("Utalandók listája [F11]"), Qt::Key_F11);
    ExportAction =
        AddFormAction(this, QStringLiteral("ExportAction"), QStringLiteral("ABev export [F9]"), Qt::Key_F9);
    MezokodAction = AddFormAction(this, QStringLiteral("MezokodAction"),
                                  QStringLiteral("ABev sorazonosító [F12]"), Qt::Key_F12);
    BezarAction =
        AddFormAction(this, QStringLiteral("BezarAction"), QStringLiteral("Bezár [Esc]"), QKeySequence());
    // The sheet editors follow the kind (LoadReturn).
    ModositAction->setEnabled(false);
    ABevallasAction->setEnabled(false);
    connect(ModositAction, &QAction::triggered, this, [this] { ModositActionExecute(); });
    connect(ABevallasAction, &QAction::triggered, this, [this] { ABevallasActionExecute(); });
    connect(UtalandokAction, &QAction::triggered, this, [this] { UtalandokActionExecute(); });
    connect(MezokodAction, &QAction::triggered, this, [this] {
        ShowFieldCodeSearch(Kind, QString(), 1, nullptr);
        DolgozokLV->setFocus();
    });
    connect(DolgozoNyomtatasAction, &QAction::triggered, this, [this] { DolgozoNyomtatasActionExecute(); });
    connect(NyomtatasAction, &QAction::triggered, this, [this] { NyomtatasActionExecute(); });
    connect(PDFExportAction, &QAction::triggered, this, [this] { PDFExportActionExecute(); });
    connect(ExportAction, &QAction::triggered, this, [this] { ExportActionExecute(); });
    connect(BezarAction, &QAction::triggered, this, &QDialog::reject);

    auto* right = new QVBoxLayout;
    BitBtn2 = AddActionButton(this, right, QStringLiteral("BitBtn2"), ModositAction);
    BitBtn4 = AddActionButton(this, right, QStringLiteral("BitBtn4"), DolgozoNyomtatasAction);
    BevallasAButton = AddActionButton(this, right, QStringLiteral("BevallasAButton"), ABevallasAction);
    right->addSpacing(12);
    right->addWidget(new QLabel(QStringLiteral("Adatszolgáltatás készítése"), this));
    BitBtn1 = AddActionButton(this, right, QStringLiteral("BitBtn1"), NyomtatasAction);
    PDFExportButton = AddActionButton(this, right, QStringLiteral("PDFExportButton"), PDFExportAction);
    BitBtn7 = AddActionButton(this, right, QStringLiteral("BitBtn7"), UtalandokAction);
    ABevExportButton = AddActionButton(this, right, QStringLiteral("ABevExportButton"), ExportAction);
    BitBtn6 = AddActionButton(this, right, QStringLiteral("BitBtn6"), MezokodAction);
    right->addStretch();
    BezarButton = AddActionButton(this, right, QStringLiteral("BezarButton"), BezarAction);
    layout->addLayout(right);
}

TEmbervalasztasForm::~TEmbervalasztasForm() = default;

int TEmbervalasztasForm::TickedCount() const
{
    int n = 0;
    for (int i = 0; i < DolgozokLV->ItemCount(); ++i)
        if (DolgozokLV->ItemChecked(i)) ++n;
    return n;
}

TDokumentum* TEmbervalasztasForm::selectedDocument() const
{
    const int item = DolgozokLV->ItemIndex();
    if (item < 0 || item >= DolgozokLV->ItemCount()) return nullptr;
    return static_cast<TDokumentum*>(DolgozokLV->Items()->Item(item).Data);
}

// Fills the form and answers the number of persons, or a negative value that keeps it from being
// shown: -2 for data of an older program version, -1 for missing processing or a failed load, and
// the converter's own negative value when the return cannot be opened. correctionSerial is -1 for
// an ordinary return and 0 for a new correction that still needs its number. When both files are
// given, storedFile is used and sourceFile is not looked at.
int TEmbervalasztasForm::LoadReturn(quint8 kind, const TCegRecord& company, const QString& storedFile,
                                    int correctionSerial, const QString& sourceFile)
{
    // 1. Exports of an older payroll program lack what these forms need.
    if (!IsFormDataVersionAtLeast(company.Folder, QStringLiteral("15.12"))) {
        library::ShowWarningMessage(
            QStringLiteral("A kiválasztott cég bevallás adatai nem a legfrissebb Bér/Vordan verzióval "
                           "készültek! (") +
            library::PlainTextToMarkup(company.Name + QStringLiteral(", ") + company.TaxNumber) +
            QStringLiteral(").<CR><LF>Frissítse a Bér/Vordan programot, majd ismételje meg a bevallás "
                           "készítés lépéseit."));
        return -2;
    }
    // 2. The source program must have processed the month.
    static const char* const exportFiles[] = {"", "K0608_A.dat",  "K0681_3.dat",  "",
                                              "", "K06082_A.dat", "K06084_A.dat", "K0708_A.dat"};
    // Program 1 needs the processing file whatever the kind. Program 2 needs it when the folder
    // holds the kind's own export file, so for kind 5 K06082_A.dat is looked for; kinds 3 and 4
    // have an empty name and skip the check, as program 3 does. Testing kind <= 7 first keeps the
    // index inside the eight names.
    bool needsProcessing = company.SourceProgram == 1;
    if (company.SourceProgram == 2 && kind <= 7 && *exportFiles[kind])
        needsProcessing =
            !platform::FindFileCaseInsensitive(company.Folder, QString::fromLatin1(exportFiles[kind]))
                 .isEmpty();
    if (needsProcessing) {
        const QString kerek = platform::FindFileCaseInsensitive(
            company.Folder, kind == 7 ? QStringLiteral("KEREK07.dat") : QStringLiteral("KEREK06.dat"));
        // An empty processing file counts as a missing one.
        if (kerek.isEmpty() || QFileInfo(kerek).size() <= 0) {
            library::ShowWarningMessage(QStringLiteral("Figyelem!<CR><LF>Az adatok helyes betöltéséhez a ") +
                                        ProgramWord(company.SourceProgram) +
                                        QStringLiteral(" programban feldolgozás szükséges."));
            return -1;
        }
    }
    int n = 0;
    {
        TProgressScope progress(QStringLiteral("Adatok betöltése..."), QStringLiteral("Feldolgozás"));
        Company = company;
        Kind = kind;
        m_docs->SetCorrectionSerial(correctionSerial);
        const bool correction = m_docs->IsCorrection();
        DolgozokLV->SetCheckBoxes(correction);
        for (QToolButton* b : {OsszeskijelolesSB, KijelolesInvertSB, KijelolesTorlesSB}) {
            b->setVisible(correction);
            b->setEnabled(correction);
        }
        try {
            // The conversion also runs when a stored or source return is loaded afterwards. The
            // later steps build on it: the month for the correction number and for the stored
            // file's name comes from the converted documents.
            n = returns::ConvertReturn(Company.Folder, *m_docs, kind);
        } catch (const platform::Exception& e) {
            library::ShowErrorMessage(library::PlainTextToMarkup(e.Message()));
            return -1;
        }
        if (m_docs->Main() && m_docs->Main()->Items(0))
            Company.TaxId = sheetValue(m_docs->Main(), QStringLiteral("0A0001C004A"));
        if (n < 0) {
            const QString where = Company.SourceProgram == 2   ? QStringLiteral("a vordan programban")
                                  : Company.SourceProgram == 3 ? QStringLiteral("a kelvar programban")
                                                               : QStringLiteral("a bérszámfejtő programban");
            library::ShowWarningMessage(
                QStringLiteral("A kiválasztott cég bevallását nem lehet megnyitni. Készítsen "
                               "feladást ") +
                where + QStringLiteral(" az \"Elektronikus feladás\" funkcióval!"));
            return n;
        }
        // The earlier months' figures of a return read back, as its converter loads them.
        auto loadYearlyData = [this, kind](const QString& folder, bool fromStoredReturn) {
            try {
                LoadYearlyDataOfKind(kind, folder, *m_docs, fromStoredReturn);
            } catch (const platform::Exception& e) {
                library::ShowErrorMessage(library::PlainTextToMarkup(e.Message()));
                return false;
            }
            return true;
        };
        if (!storedFile.isEmpty()) {
            if (LoadReturnFile(storedFile, *m_docs, Company, false) &&
                !loadYearlyData(folderOf(storedFile), true))
                return -1;
            n = m_docs->Count();
        } else if (correction) {
            // 0 stands for a new correction without a number. The next number depends on the
            // month, so it can be asked for only after the conversion has filled m_docs.
            if (m_docs->CorrectionSerial() == 0)
                m_docs->SetCorrectionSerial(
                    returns::NextCorrectionNumber(Company.Folder, kind, m_docs->Month()));
            if (!sourceFile.isEmpty()) {
                // The source return takes the place of the converted data, hence the clearing. The
                // yearly figures come from the company's folder here, and not from the folder of
                // the file as for a stored return.
                if (LoadReturnFile(sourceFile, *m_docs, Company, true) &&
                    !loadYearlyData(Company.Folder, false))
                    return -1;
                const TCorrectionMarks marks = CorrectionMarksOf(kind);
                // The ticks are rebuilt from the person sheets: in kind 1 a person is marked when
                // 0A0001C015A holds H. For a kind without an Employee code nobody is marked.
                for (int i = 0; i < m_docs->Count(); ++i)
                    m_docs->Items(i)->SetMarked(!marks.Employee.isEmpty() &&
                                                sheetValue(m_docs->Items(i), marks.Employee) == marks.Value);
                n = m_docs->Count();
            }
        } else {
            const QString stored = Company.Folder + StoredReturnFileName(kind, *m_docs);
            // A return already stored under this name must not be lost unasked, because
            // StoreReturn near the end of this method writes to the same name.
            if (QFileInfo::exists(stored)) {
                const int month = platform::MonthOf(m_docs->Main() ? m_docs->Main()->PeriodFrom() : 0);
                const QString word = ProgramWord(Company.SourceProgram);
                const QString again = QStringLiteral("<CR><LF>Kéri a ") + word +
                                      QStringLiteral(" programból az adatok újragyűjtését?");
                QString text;
                if (kind == 2 && month < 4)
                    text = QStringLiteral("A cégnek az I. negyedévre már van letárolt bevallási adata.");
                else if (kind == 6)
                    text = QStringLiteral("A cégnek már van letárolt 06084-es bevallási adata.");
                else
                    text = QStringLiteral("A cégnek ") +
                           platform::HungarianFormatSettings()
                               .LongMonthNames[static_cast<size_t>(std::clamp(month, 1, 12) - 1)] +
                           QStringLiteral(" hónapra már van letárolt bevallási adata.");
                // Closed early so that the progress window does not stand over the question. The
                // scope object closes it once more at the end of the block, and LoadReturnFile
                // opens one of its own.
                library::CloseProgress();
                // No is the default button, and an answer other than Yes reads the stored return.
                // Yes keeps the freshly converted data, which then replaces the stored file.
                if (library::AskQuestion(text + again, library::MB_YESNO | library::MB_DEFBUTTON2) !=
                    library::IDYES) {
                    LoadReturnFile(stored, *m_docs, Company, false);
                    n = m_docs->Count();
                }
            }
        }
    }
    const bool correction = m_docs->IsCorrection();
    const QString code = returns::FormCodeOf(kind);
    if (!correction)
        setWindowTitle(QStringLiteral("APEH ") + code + QStringLiteral(" bevallás / adatszolgáltatás"));
    else if (kind == 2)
        setWindowTitle(QStringLiteral("APEH ") + code + QStringLiteral(" helyesbítés"));
    else
        setWindowTitle(QStringLiteral("APEH ") + code + QStringLiteral(" helyesbítés / önellenőrzés"));
    CegnevLabel->setText(Company.Name);
    AdoszamLabel->setText(library::InsertTaxNumberDashes(Company.TaxNumber));
    // A period not yet set is shown as 1 January of the kind's year, so 0 in a 2007 kind reads
    // 2007. 01. 01. This concerns the label alone: the documents keep their 0, and the export
    // still asks for a period.
    auto periodText = [kind](TDateTime d) {
        if (d == 0) d = platform::EncodeDate(KindYear(kind), 1, 1);
        return library::FormatDateTimeDateSep(QLatin1Char('.'), QStringLiteral("yyyy/ mm/ dd."), d);
    };
    IdoszakLabel->setText(periodText(m_docs->PeriodFrom()) + QStringLiteral(" - ") +
                          periodText(m_docs->PeriodTo()));
    Label1->setText(QStringLiteral("Dolgozók (%1 dolgozó):").arg(n));
    fillList();
    ABevallasAction->setText(code + QStringLiteral("A bevallás [F6]"));
    ModositAction->setEnabled(HasPersonSheetEditor(kind));
    ABevallasAction->setEnabled(HasMainSheetEditor(kind));
    // An ordinary return is stored at once, so the next opening for the same month finds the file
    // and asks about it. A correction is not stored at this point.
    if (!correction) {
        if (kind == 5 || kind == 6) {
            TProgressScope progress(QStringLiteral("Bevallás átmeneti letárolása"),
                                    QStringLiteral("Művelet"));
            StoreReturn();
        } else {
            StoreReturn();
        }
    }
    if (correction) {
        QPalette p = DolgozokLV->palette();
        p.setColor(QPalette::Base, kCorrectionColor);
        DolgozokLV->setPalette(p);
    }
    // The transfer list exists for the ordinary 0608, 06082 and 0708 returns.
    const bool transfers = !correction && (kind == 1 || kind == 5 || kind == 7);
    UtalandokAction->setVisible(transfers);
    UtalandokAction->setEnabled(transfers);
    return n;
}

// Rebuilds the rows from m_docs. Each name is turned into a sort key once, which spares collating
// the texts again in each comparison. A list of indexes is sorted, so the documents themselves
// keep their places.
void TEmbervalasztasForm::fillList()
{
    DolgozokLV->setUpdatesEnabled(false);
    DolgozokLV->Items()->Clear();
    const int count = m_docs->Count();
    // The list is ordered by name with one fixed Hungarian collation, so the
    // order does not depend on the user's locale.
    QCollator collator{QLocale(QLocale::Hungarian, QLocale::Hungary)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> names(static_cast<size_t>(count));
    std::vector<QCollatorSortKey> keys;
    keys.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        names[static_cast<size_t>(i)] = m_docs->Items(i)->Name().trimmed();
        keys.push_back(collator.sortKey(names[static_cast<size_t>(i)]));
    }
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // For the names Varga, Ács, Kis the order becomes 1, 2, 0. Equal names keep the order of their
    // documents because the sort is stable.
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        return keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]) < 0;
    });
    int firstRow = -1;
    for (int row = 0; row < count; ++row) {
        const int i = order[static_cast<size_t>(row)];
        TDokumentum* doc = m_docs->Items(i);
        output::TTalvexListItem item;
        item.Caption = names[static_cast<size_t>(i)];
        item.SubItems = QStringList{doc->TaxId()};
        item.Checked = doc->Marked();
        // The address ties the row to its document whatever the sorted position, and the handlers
        // reach the document through it. It does not own the document, so the list has to be
        // filled again when documents in m_docs are replaced.
        item.Data = doc;
        DolgozokLV->Items()->Add(item);
        // Notes where document 0 landed; with the three names above that is row 2. Without
        // documents firstRow stays -1 and nothing is selected.
        if (i == 0) firstRow = row;
    }
    DolgozokLV->setUpdatesEnabled(true);
    // The first document keeps the selection it had before the sort.
    if (firstRow >= 0) {
        DolgozokLV->SetItemIndex(firstRow);
        DolgozokLV->setFocus();
    }
}

// The name can be appended directly because Company.Folder ends in a slash, as scanProgram builds
// it.
bool TEmbervalasztasForm::StoreReturn()
{
    return WriteReturnFile(Kind, Company, *m_docs, Company.Folder + StoredReturnFileName(Kind, *m_docs));
}

// Brings the main sheet up to date before it is edited, printed or exported. countTicked matters
// for corrections of kind 6, whose count field is written here; the list has to be filled by then,
// because TickedCount reads its check boxes.
void TEmbervalasztasForm::PrepareReturn(bool countTicked, bool store)
{
    {
        TProgressScope progress(QStringLiteral("Összesítő adatok számolása..."), QStringLiteral("Művelet"));
        switch (Kind) {
        case 1:
        case 5:
        case 7:
            PrepareMainSheetOfKind(Kind, *m_docs);
            break;
        case 6:
            if (countTicked && m_docs->IsCorrection() && m_docs->Main()) {
                if (!m_docs->Main()->Items(0)) m_docs->Main()->Add(platform::TStringList());
                m_docs->Main()->Items(0)->SetValues(QStringLiteral("0A0001E035A"),
                                                    QString::number(TickedCount()));
            }
            break;
        default:
            break;
        }
    }
    // Stands outside the inner block, so the calculation's progress window is closed before a
    // write error can be shown.
    if (store) StoreReturn();
}

void TEmbervalasztasForm::NyomtatasActionExecute()
{
    PrepareReturn();
    const QString pdfName = PdfFileNameOf(ExportFileName(Kind, *m_docs, Company, QString()));
    // The 06084 return is checked against its person sheets first; the
    // suspicious rows have been shown in the preview when it does not pass.
    if (Kind == 6 && !returns::Form_A06084::CheckPlausibility(*m_docs, pdfName) &&
        library::AskQuestion(
            QStringLiteral("Az ellenőrzés feltehetően hibás adatokat talált! Kívánja mégis nyomtatni a bevallást?"),
            library::MB_YESNO) != library::IDYES) {
        DolgozokLV->setFocus();
        return;
    }
    PrintReturn(Kind, *m_docs, QString(), pdfName);
    DolgozokLV->setFocus();
}

void TEmbervalasztasForm::PDFExportActionExecute()
{
    // The file is chosen before PrepareReturn runs, so cancelling leaves the return and its stored
    // file as they were. The folder goes into the settings only after the PDF has been made.
    library::TSaveDialog dialog(this);
    dialog.SetTitle(QStringLiteral("PDF export állomány meghatározása"));
    dialog.SetDefaultExt(QStringLiteral(".pdf"));
    dialog.SetFilter(QStringLiteral("PDF fájlok (*.pdf)|*.pdf"));
    dialog.SetOverwritePrompt(true);
    dialog.SetInitialDir(Settings().PdfExportPath);
    dialog.SetFileName(PdfFileNameOf(ExportFileName(Kind, *m_docs, Company, QString())));
    if (!dialog.Execute(this)) {
        DolgozokLV->setFocus();
        return;
    }
    const QString file = dialog.FileName();
    PrepareReturn();
    // Nothing is deleted first: the PDF replaces the old file only once it is whole.
    if (!PrintReturn(Kind, *m_docs, file, QString())) {
        library::ShowErrorMessage(QStringLiteral("A PDF állomány nem készült el: ") +
                                  library::PlainTextToMarkup(file) + QStringLiteral("<CR><LF>") +
                                  library::PlainTextToMarkup(library::LastErrorMessage()));
        DolgozokLV->setFocus();
        return;
    }
    Settings().PdfExportPath = folderOf(file);
    WriteSettings();
    if (library::AskQuestion(QStringLiteral("Kívánja megtekinteni az elkészült PDF állományt?"),
                             library::MB_YESNO) == library::IDYES)
        platform::OpenDocument(file);
    DolgozokLV->setFocus();
}

void TEmbervalasztasForm::DolgozoNyomtatasActionExecute()
{
    // Prints one person's document, so the summary is not calculated first. The M behind the form
    // code sets its PDF name apart from that of the whole return.
    TDokumentum* doc = selectedDocument();
    if (!doc) return;
    PrintDocument(m_docs->Kind(), *doc, false, false,
                  PdfFileNameOf(ExportFileName(Kind, *m_docs, Company, QStringLiteral("M"))));
}

void TEmbervalasztasForm::ModositActionExecute()
{
    TDokumentum* doc = selectedDocument();
    if (!doc) return;
    // The row is noted before the editor runs. The editor works on the document itself and may
    // change its mark, so after a result of 1 the tick is taken from the document again. An
    // ordinary return is stored whatever the editor answered.
    const int item = DolgozokLV->ItemIndex();
    const int result = RunPersonSheetEditor(
        this, Kind, *doc, *m_docs, PdfFileNameOf(ExportFileName(Kind, *m_docs, Company, QStringLiteral("M"))));
    if (result == 1) DolgozokLV->SetItemChecked(item, doc->Marked());
    if (!m_docs->IsCorrection()) StoreReturn();
}

void TEmbervalasztasForm::ABevallasActionExecute()
{
    // The main sheet is calculated before the editor opens it, including the count of ticked
    // persons. Kind 2 has no such calculation in PrepareReturn.
    if (Kind != 2) PrepareReturn(true, true);
    const int result = RunMainSheetEditor(this, Kind, *m_docs,
                                          PdfFileNameOf(ExportFileName(Kind, *m_docs, Company, QStringLiteral("A"))));
    TDokumentum* main = m_docs->Main();
    if (result == 1 && main && main->Items(0)) {
        platform::TStringList& a = *main->Items(0);
        // The 06084 sheet holds the tax number in its own header group, as
        // the return's loading reads it.
        Company.TaxId = a.Values(Kind == 6 ? QStringLiteral("0A0001E002A") : QStringLiteral("0A0001C004A"));
        // Kind 2 repeats the company's data on each person sheet, so changes on the main sheet
        // have to be carried over: 0A0001E004A goes to 0A0001C002A, and 0A0001E002A to
        // 0A0001C001A. Without this the person sheets would keep the old values.
        if (Kind == 2) {
            m_docs->SetCompanyName(main->Name());
            m_docs->SetTaxNumber(main->TaxId());
            for (int i = 0; i < m_docs->Count(); ++i)
                if (platform::TStringList* person = m_docs->Items(i)->Items(0)) {
                    person->SetValues(QStringLiteral("0A0001C002A"), a.Values(QStringLiteral("0A0001E004A")));
                    person->SetValues(QStringLiteral("0A0001C001A"), a.Values(QStringLiteral("0A0001E002A")));
                }
        }
    }
    if (!m_docs->IsCorrection()) StoreReturn();
}

// Checks first, then asks for the file, and writes last. A correction has to pass
// CheckCorrectionExport and each return needs a period, while bad tax identifiers or implausible
// data of an ordinary kind 6 return lead to a question. The main sheet is calculated before the
// dialog appears.
void TEmbervalasztasForm::ExportActionExecute()
{
    // Gives the focus back to the list on the early returns as well as at the end.
    struct Refocus
    {
        output::TTalvexListView* list;
        ~Refocus() { list->setFocus(); }
    } refocus{DolgozokLV};
    if (m_docs->IsCorrection()) {
        if (!m_docs->Main()) return;
        const QString warning = CheckCorrectionExport(Kind, *m_docs->Main(), TickedCount());
        if (!warning.isEmpty()) {
            library::ShowWarningMessage(warning);
            return;
        }
    }
    if (m_docs->PeriodFrom() == 0 || m_docs->PeriodTo() == 0) {
        library::ShowWarningMessage(
            QStringLiteral("Kérem adja meg a bevallás időszakát az \"A\" bevalláson!"));
        return;
    }
    if (!CheckTaxIdentifiers(Kind, *m_docs) &&
        library::AskQuestion(QStringLiteral("A hibás adóazonosítól ellenére folytatja az exportálást?"),
                             library::MB_YESNO) != library::IDYES)
        return;
    // Differences are shown; the export goes on whatever they are.
    if (!m_docs->IsCorrection() && (Kind == 1 || Kind == 5)) ReconcilePayroll(true);
    if (!m_docs->IsCorrection() && Kind == 6) {
        // Declared outside the block so that the progress window closes before the question about
        // the result is asked.
        bool passed = true;
        {
            TProgressScope progress(QStringLiteral("Adatok gyűjtése folyamatban..."), QStringLiteral("Ellenőrzés"));
            passed = returns::Form_A06084::CheckPlausibility(
                *m_docs, PdfFileNameOf(ExportFileName(Kind, *m_docs, Company, QString())));
        }
        if (!passed &&
            library::AskQuestion(QStringLiteral("Az ellenőrzés feltehetően hibás adatokat talált! Kívánja mégis "
                                                "exportálni a bevallást?"),
                                 library::MB_YESNO) != library::IDYES)
            return;
    }
    library::TSaveDialog dialog(this);
    dialog.SetTitle(QStringLiteral("Export állomány meghatározása"));
    dialog.SetDefaultExt(QStringLiteral(".xml"));
    dialog.SetFilter(QStringLiteral("Export állományok (*.xml)|*.xml"));
    dialog.SetOverwritePrompt(true);
    dialog.SetInitialDir(Settings().ExportPath);
    dialog.SetFileName(ExportFileName(Kind, *m_docs, Company, QString()));
    {
        // The 0708 rules take a while; no key may reach the workspace meanwhile.
        struct TDisabled
        {
            // Null for kinds other than 7, and the form is then left alone. The surrounding block
            // ends before the file dialog opens, because a dialog's parent should be enabled again
            // by then.
            QWidget* w;
            ~TDisabled()
            {
                if (w) w->setEnabled(true);
            }
        } disabled{Kind == 7 ? this : nullptr};
        if (disabled.w) setEnabled(false);
        // Nothing is stored here: the export below fills the stored file as well, and a cancelled
        // dialog calls StoreReturn itself.
        PrepareReturn(false, false);
    }
    if (!m_docs->IsCorrection() && Kind == 7) ReconcilePayroll(true);
    if (!dialog.Execute(this)) {
        StoreReturn();
        return;
    }
    const QString file = dialog.FileName();
    bool written = false;
    {
        TProgressScope progress(QStringLiteral("Exportálás folyamatban..."), QStringLiteral("Művelet"));
        // The stored return is the same writer's output for the same return:
        // one formatting of a large return fills both files.
        bool stored = false;
        written = WriteExportAndStoredFiles(Kind, Company, *m_docs, file,
                                            Company.Folder + StoredReturnFileName(Kind, *m_docs), stored);
        // Covers a stored file that could not be opened, was cut short or failed to commit, and
        // also an export that ended before the commit was started. The return is then formatted a
        // second time for the stored file alone.
        if (!stored) StoreReturn();
    }
    // Tested after the storing, so the stored return is attended to even when the export has
    // failed.
    if (!written) return;
    // The file is written either way: an older ABEV only has to be updated to read it.
    if (!IsABevVersionAtLeast(QStringLiteral("6.4.45.1")) ||
        !IsABev0708AVersionAtLeast(QStringLiteral("3.5")) ||
        !IsABev0708MVersionAtLeast(QStringLiteral("4.0")))
        library::ShowWarningMessage(QStringLiteral(
            "Az ABev program (0708A, 0708M nyomtatványok) régebbi verziójú, mint amivel a most "
            "elkészült bevallás állományt hiba nélkül kezelni tudja!<CR><LF>Frissítse az ABev "
            "programot és a 0708A, 0708M nyomtatványokat! A bevallás állományt nem szükséges "
            "újra elkészítenie."));
    library::ShowInfoMessage(QStringLiteral("Exportálás elkészült, állomány: ") +
                             library::PlainTextToMarkup(file));
    Settings().ExportPath = folderOf(file);
    WriteSettings();
}

// Keeps the document's mark and the field on its sheet in step. In a kind 7 correction ticking
// writes X to 0A0001C018A and unticking empties it; outside corrections the field is emptied
// either way. For a kind without an Employee code just the mark is set.
void TEmbervalasztasForm::setMark(TDokumentum* doc, bool ticked)
{
    doc->SetMarked(ticked);
    const TCorrectionMarks marks = CorrectionMarksOf(Kind);
    if (marks.Employee.isEmpty()) return;
    if (!doc->Items(0)) doc->Add(platform::TStringList());
    doc->Items(0)->SetValues(marks.Employee, ticked && m_docs->IsCorrection() ? marks.Value : QString());
}

void TEmbervalasztasForm::DolgozokLVCheckClick(int item)
{
    if (item < 0 || item >= DolgozokLV->ItemCount()) return;
    auto* doc = static_cast<TDokumentum*>(DolgozokLV->Items()->Item(item).Data);
    if (doc) setMark(doc, DolgozokLV->ItemChecked(item));
}

// Applies one operation to the whole list. setMark is called here row by row, so the documents
// follow without depending on OnCheckClick. Inverting has to read the old state before
// SetItemChecked changes it.
void TEmbervalasztasForm::sszeskijellse1Click(int tag)
{
    DolgozokLV->setUpdatesEnabled(false);
    for (int i = 0; i < DolgozokLV->ItemCount(); ++i) {
        const bool ticked = tag == 1 ? true : tag == 2 ? !DolgozokLV->ItemChecked(i) : false;
        DolgozokLV->SetItemChecked(i, ticked);
        if (auto* doc = static_cast<TDokumentum*>(DolgozokLV->Items()->Item(i).Data)) setMark(doc, ticked);
    }
    DolgozokLV->setUpdatesEnabled(true);
}

// Answers LoadReturn's negative value without showing the form, otherwise the modal result. The
// form and its documents live for this call alone, so changes that were not stored or exported end
// with it.
int OpenReturnWorkspace(quint8 kind, const TCegRecord& company, const QString& storedFile,
                        int correctionSerial, const QString& sourceFile)
{
    TEmbervalasztasForm form(MainForm);
    const int n = form.LoadReturn(kind, company, storedFile, correctionSerial, sourceFile);
    if (n < 0) return n;
    return form.exec();
}

} // namespace returns_ui
