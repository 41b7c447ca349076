/*
 * Builds the editor for one person's sheet, with header boxes on the first tab and grid pages 3 to
 * 11 after it, where pages 6 to 11 get a pager each. The engine is attached once the pages and
 * pagers exist. Header values travel by field code, from item 0 of the document in LoadHeader and
 * into the given sheet in StoreHeader, so the two must agree on codes and letters. StoreDocument
 * passes the tax id and the correction mark to the document itself.
 */
#include "returns_ui/M0608Dialog.h"

#include "output/DateEditUnit.h"
#include "output/MaskEdit.h"
#include "returns_ui/LocalTypesWidgets.h"
#include "returns_ui/editors/HeaderFields.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace returns_ui
{

namespace
{

// Gives page numbers a fixed width of two, so 6 becomes "06" and 10 stays "10".
QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

TM0608Dlg::TM0608Dlg(QWidget* owner, TDokumentum& doc, TDokumentumok& docs, const QString& pdfFileName)
    : TPersonIdentityDialog(owner, 1, doc, &docs, pdfFileName)
{
    setWindowTitle(QStringLiteral("  [  (%D) - 0608M - Magánszemélyenkénti összesítő a kifizetésekkel, juttatásokkal "
                                  "összefüggő adóról, járulékokról ...  ]  "));
    MPages->tabBar()->setMinimumWidth(0);
    MPages->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 64px; }"));
    auto* header = new QWidget(MPages);
    header->setObjectName(QStringLiteral("P_0608_M"));
    THeaderLayout h(header);
    BuildIdentity(h, {QStringLiteral("0A0001C001A"), QStringLiteral("0A0001C003A"), QStringLiteral("0A0001C004A"),
                      QStringLiteral("0A0001C005A"), QStringLiteral("0A0001C006A"), QStringLiteral("0A0001C007A"),
                      QStringLiteral("0A0001C008A"), QStringLiteral("0A0001C009A"), QStringLiteral("0A0001C010A"),
                      QStringLiteral("0A0001C011A"), QStringLiteral("0A0001C012A")});
    Edit_Idoszak_Tol = h.AddDate(QStringLiteral("Bevallási időszak :"), QStringLiteral("Edit_Idoszak_Tol"),
                                 QStringLiteral("yyyy.mm.dd."));
    Edit_Idoszak_Ig = h.AddDate(QStringLiteral(" -- "), QStringLiteral("Edit_Idoszak_Ig"),
                                QStringLiteral("yyyy.mm.dd."));
    // The period is shown but not typed. ReadOnly is the edit's own member and setReadOnly is a
    // separate call, so both are set. The limits are the first and last day of 2006.
    for (output::TTalvexDateEdit* d : {Edit_Idoszak_Tol, Edit_Idoszak_Ig}) {
        d->ReadOnly = true;
        d->setReadOnly(true);
        d->SetMinDate(platform::EncodeDate(2006, 1, 1));
        d->SetMaxDate(platform::EncodeDate(2006, 12, 31));
    }
    EditCheck_Helyesbites = h.AddCheck(QStringLiteral("Jelölje, ha a bevallás helyesbítésnek minősül."),
                                       QStringLiteral("EditCheck_Helyesbites"));
    EditCheck_BevNemTerhelte = h.AddCheck(
        QStringLiteral("Jelölje, ha a magánszeméllyel kapcsolatosan bevallási kötelezettség nem terhelte."),
        QStringLiteral("EditCheck_BevNemTerhelte"));
    h.AddStretch();
    MPages->addTab(header, QStringLiteral("<0608M>"));
    // Runs after the header is complete, since only boxes that exist at this moment are watched.
    // The grid pages are created later and are not among them.
    for (QWidget* w : header->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w))
            WatchKeys(w);
    // Keeps the window title in step with the name while it is being typed.
    connect(Edit_M_Neve, &QLineEdit::textChanged, this, [this] { Edit_M_NeveChange(); });

    // Row 0 belongs to page 3 and row 8 to page 11, hence widths[page - 3] below. A page added to
    // the loop needs a row here.
    const std::vector<int> widths[] = {{397, 85, 85, 85, 85}, {397, 85, 85, 85, 85}, {671, 85},
                                       {483, 85, 85, 85},      {483, 85, 85, 85},      {569, 85, 85},
                                       {584, 85, 85},          {569, 85, 85},          {669, 85}};
    for (int page = 3; page <= 11; ++page) {
        AddGridPage(page, QStringLiteral("P_0608_") + two(page), QStringLiteral("<0608-") + two(page) + QLatin1Char('>'),
                    QStringLiteral("SS_0608_") + two(page), widths[page - 3]);
        // The page just added is the last tab, so count() - 1 finds it only while no other tab is
        // added in between. For page 6 the pager gets the caption "6" and the group that
        // GroupOf(6) returns.
        if (page >= 6) {
            TPager& pager = AddPager(TM0608Sheet::GroupOf(page), MPages->widget(MPages->count() - 1),
                                     QString::number(page), true);
            // Stores the page number on the changer widget itself, where it can be read back from
            // the widget alone.
            pager.Changer->setProperty("Tag", page);
            // Position 0 puts the pager ahead of what the page's layout already holds.
            TabLayout(page)->insertWidget(0, pager.Plate);
        }
    }
    AddRemark(10, QStringLiteral("279. Megjegyzés :"));

    // Must be a TM0608Sheet, because Sheet() casts the engine to that type without a check.
    AttachEngine(std::make_unique<TM0608Sheet>(doc, GridMaker()));
    // The boxes are only hidden outside a correction. Their state is still loaded and stored.
    EditCheck_Helyesbites->setVisible(docs.IsCorrection());
    EditCheck_BevNemTerhelte->setVisible(docs.IsCorrection());
}

void TM0608Dlg::OpenSheet()
{
    Sheet().Open();
}

// Expects the document to have an item 0, and reads every field here from that list.
void TM0608Dlg::LoadHeader()
{
    const platform::TStringList& s = *m_doc.Items(0);
    auto v = [&s](const char* code) { return s.Values(QString::fromLatin1(code)); };
    LoadIdentity();
    Edit_Megjegyzes->setText(v("0I0001E001A"));
    Edit_Idoszak_Tol->SetDate(output::TSpreadSheet::TextToDate(v("0A0001C013A")));
    Edit_Idoszak_Ig->SetDate(output::TSpreadSheet::TextToDate(v("0A0001C014A")));
    // Trimming and upper-casing make the test tolerant: " h " sets the box, while the single blank
    // that StoreHeader writes for a clear box becomes empty and leaves it clear.
    EditCheck_Helyesbites->setChecked(v("0A0001C015A").trimmed().toUpper() == QLatin1String("H"));
    EditCheck_BevNemTerhelte->setChecked(v("0A0001C016A").trimmed().toUpper() == QLatin1String("T"));
    // Needed in spite of the textChanged connection: Qt sends no signal when the text stays the
    // same, so an empty name in an empty box would leave the constructor's title standing.
    Edit_M_NeveChange();
}

void TM0608Dlg::Edit_M_NeveChange()
{
    setWindowTitle(QStringLiteral("  [  0608M - %D  ]").replace(QLatin1String("%D"), Edit_M_Neve->text().trimmed()));
}

// Writes the codes that LoadHeader reads. The dates go through DateToYMD, so the sheet receives
// text and not a date value.
void TM0608Dlg::StoreHeader(TFieldSheet& sheet)
{
    StoreIdentity(sheet);
    StoreText(sheet, QStringLiteral("0I0001E001A"), Edit_Megjegyzes->text());
    StoreText(sheet, QStringLiteral("0A0001C013A"), returns::DateToYMD(Edit_Idoszak_Tol->Date()));
    StoreText(sheet, QStringLiteral("0A0001C014A"), returns::DateToYMD(Edit_Idoszak_Ig->Date()));
    // The two marks keep a blank when they are off.
    sheet.Set(QStringLiteral("0A0001C015A"), EditCheck_Helyesbites->isChecked() ? QStringLiteral("H") : QStringLiteral(" "));
    sheet.Set(QStringLiteral("0A0001C016A"),
              EditCheck_BevNemTerhelte->isChecked() ? QStringLiteral("T") : QStringLiteral(" "));
}

// The period is not passed on here. Its read-only edits reach the sheet through StoreHeader alone.
void TM0608Dlg::StoreDocument()
{
    m_doc.SetTaxId(Edit_M_Adojel->Value().trimmed());
    m_doc.SetMarked(EditCheck_Helyesbites->isChecked());
}

void TM0608Dlg::FocusHeader()
{
    FocusControlOrEdit(Edit_M_Adojel, Edit_M_Neve);
}

// Pages 3 and 4 have five column widths and start at x = 4, the last column counted from 0. The
// narrower pages start at x = 1.
QPoint TM0608Dlg::FirstCell(int page) const
{
    return page == 3 || page == 4 ? QPoint(4, 1) : QPoint(1, 1);
}

} // namespace returns_ui
