/*
 * Builds and serves the editor for one person's sheet: a tab of header boxes, then grid pages 3 to
 * 11, with one pager above them. The constructor creates the widgets first and attaches the sheet
 * engine afterwards. LoadHeader fills the boxes from item 0 of the document by field code, and
 * StoreHeader writes the same codes to the sheet it is handed. StoreDocument separately copies the
 * tax id, period and correction mark into properties of the document.
 */
#include "returns_ui/M06081Dialog.h"

#include "output/DateEditUnit.h"
#include "output/MaskEdit.h"
#include "returns_ui/LocalTypesWidgets.h"
#include "returns_ui/editors/HeaderFields.h"

#include <QAction>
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

// Pads with a leading zero so that page names keep one width: 3 gives "03" and 11 gives "11".
QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

TM06081Dlg::TM06081Dlg(QWidget* owner, TDokumentum& doc, TDokumentumok& docs, const QString& pdfFileName)
    : TPersonIdentityDialog(owner, 2, doc, &docs, pdfFileName)
{
    setWindowTitle(QStringLiteral("  [  (%D) - 06081M - Magánszemélyenkénti összesítő a kifizetésekkel, juttatásokkal "
                                  "összefüggő adatokról ...  ]  "));
    MPages->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 64px; }"));
    auto* header = new QWidget(MPages);
    header->setObjectName(QStringLiteral("P_06081_M"));
    THeaderLayout h(header);
    // The list is positional, eleven places in all. The second is an empty string on this form, so
    // an entry may be replaced where it stands but not dropped, or the later codes would shift to
    // the wrong boxes.
    BuildIdentity(h, {QStringLiteral("0A0001C001A"), QString(), QStringLiteral("0A0001C002A"),
                      QStringLiteral("0A0001C003A"), QStringLiteral("0A0001C004A"), QStringLiteral("0A0001C005A"),
                      QStringLiteral("0A0001C006A"), QStringLiteral("0A0001C007A"), QStringLiteral("0A0001C008A"),
                      QStringLiteral("0A0001C009A"), QStringLiteral("0A0001C010A")});
    Edit_A_Idoszak1 = h.AddDate(QStringLiteral("Adatszolgáltatási időszak :"), QStringLiteral("Edit_A_Idoszak1"),
                                QStringLiteral("yyyy. mm. dd."));
    Edit_A_Idoszak2 =
        h.AddDate(QStringLiteral(" -- "), QStringLiteral("Edit_A_Idoszak2"), QStringLiteral("yyyy. mm. dd."));
    Edit_Kedv_Honap1 = h.AddMask(QStringLiteral("Azon hónapok megjelölése, amelyekre a munkáltató mint tartósan "
                                                "álláskereső személyre foglalkoztátási kedvezményt érvényesített"),
                                 QStringLiteral("Edit_Kedv_Honap1"), QStringLiteral("99;0;_"));
    Edit_Kedv_Honap2 = h.AddMask(QStringLiteral("hónap -"), QStringLiteral("Edit_Kedv_Honap2"), QStringLiteral("99;0;_"));
    Edit_Kedv_Honap3 = h.AddMask(QStringLiteral("hónap -"), QStringLiteral("Edit_Kedv_Honap3"), QStringLiteral("99;0;_"));
    cbHelyesbito = h.AddCheck(QStringLiteral("Jelölje, ha az adatszolgáltatása helyesbítésnek minősül"),
                              QStringLiteral("cbHelyesbito"));
    cbNAdatSzKot = h.AddCheck(QStringLiteral("Jelölje, ha a magánszeméllyel kapcsolatosan adatszolgáltatási "
                                             "kötelezettség nem terhelte"),
                              QStringLiteral("cbNAdatSzKot"));
    h.AddStretch();
    MPages->addTab(header, QStringLiteral("<06081M>"));
    // findChildren searches the whole tree below the header, so nested boxes are found as well. It
    // has to follow the last Add call, because a box created later would not be watched.
    for (QWidget* w : header->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w))
            WatchKeys(w);

    // One row for each page from 3 to 11, read as widths[page - 3]: page 3 takes row 0 and page 11
    // takes row 8. The loop bounds and the nine rows must change together.
    const std::vector<int> widths[] = {{397, 85, 85, 85, 85}, {397, 85, 85, 85, 85}, {655, 85},
                                       {483, 85, 85, 85},      {483, 85, 85, 85},      {569, 85, 85},
                                       {585, 85, 85},          {569, 85, 85},          {672, 85}};
    for (int page = 3; page <= 11; ++page)
        AddGridPage(page, QStringLiteral("P_06081_") + two(page),
                    QStringLiteral("<06081-") + two(page) + QLatin1Char('>'), QStringLiteral("SS_06081_") + two(page),
                    widths[page - 3]);
    AddRemark(10, QStringLiteral("289. Megjegyzés :"));

    AC_AddDynamicPage->setText(QStringLiteral("+ Új lapok hozzáadása [06-11]"));
    // Group 0 is the value ActionGroup returns, so the dialog's page actions and this single pager
    // refer to the same group.
    TPager& pager = AddPager(0, m_pagerHost, QString(), false);
    m_pagerHost->layout()->addWidget(pager.Plate);
    m_pagerHost->setVisible(true);

    // Sheet() casts the attached engine to TM06081Sheet without a check, so the object created
    // here must remain of that type.
    AttachEngine(std::make_unique<TM06081Sheet>(doc, GridMaker()));
    // Hiding affects only the display. LoadHeader still sets both boxes and StoreHeader still
    // writes them, so a mark already in the document survives when its box is not shown.
    cbHelyesbito->setVisible(docs.IsCorrection());
    cbNAdatSzKot->setVisible(docs.IsCorrection());
}

void TM06081Dlg::OpenSheet()
{
    Sheet().Open();
}

// Needs a document that has an item 0, since the pointer is dereferenced straight away. The fields
// are read by code through the small lambda, which works on that one list.
void TM06081Dlg::LoadHeader()
{
    const platform::TStringList& s = *m_doc.Items(0);
    auto v = [&s](const char* code) { return s.Values(QString::fromLatin1(code)); };
    LoadIdentity();
    Edit_Megjegyzes->setText(v("0I0001E0289AA"));
    LoadDate(Edit_A_Idoszak1, v("0A0001D001A"));
    LoadDate(Edit_A_Idoszak2, v("0A0001D002A"));
    Edit_Kedv_Honap1->SetValue(v("0A0001D0001AA"));
    Edit_Kedv_Honap2->SetValue(v("0A0001D0001BA"));
    Edit_Kedv_Honap3->SetValue(v("0A0001D0001CA"));
    // The two boxes use different letters, "H" and "T", and the match is exact: other text leaves
    // the box clear.
    cbHelyesbito->setChecked(v("0A0001D003A") == QLatin1String("H"));
    cbNAdatSzKot->setChecked(v("0A0001D004A") == QLatin1String("T"));
    // Comes after LoadIdentity because the title is made from the name in the identity boxes. It
    // also replaces the constructor's title, in which %D is still literal text.
    Edit_M_NeveChange();
}

// Starts from the full template each time, so repeated calls do not pile up: a name box holding "
// AB " gives a title with "06081M - AB".
void TM06081Dlg::Edit_M_NeveChange()
{
    setWindowTitle(QStringLiteral("  [  06081M - %D  ]").replace(QLatin1String("%D"), Edit_M_Neve->text().trimmed()));
}

// Mirrors LoadHeader code for code. A field added to one must be added to the other, or an edit
// would not come back when the sheet is reopened.
void TM06081Dlg::StoreHeader(TFieldSheet& sheet)
{
    StoreIdentity(sheet);
    StoreText(sheet, QStringLiteral("0I0001E0289AA"), Edit_Megjegyzes->text());
    StoreDate(sheet, QStringLiteral("0A0001D001A"), Edit_A_Idoszak1);
    StoreDate(sheet, QStringLiteral("0A0001D002A"), Edit_A_Idoszak2);
    StoreText(sheet, QStringLiteral("0A0001D0001AA"), Edit_Kedv_Honap1->Value());
    StoreText(sheet, QStringLiteral("0A0001D0001BA"), Edit_Kedv_Honap2->Value());
    StoreText(sheet, QStringLiteral("0A0001D0001CA"), Edit_Kedv_Honap3->Value());
    StoreText(sheet, QStringLiteral("0A0001D003A"), cbHelyesbito->isChecked() ? QStringLiteral("H") : QString());
    StoreText(sheet, QStringLiteral("0A0001D004A"), cbNAdatSzKot->isChecked() ? QStringLiteral("T") : QString());
}

// The tax id is trimmed so that outer spaces do not become part of the document's own id, while
// StoreHeader keeps the sheet fields separately.
void TM06081Dlg::StoreDocument()
{
    m_doc.SetTaxId(Edit_M_Adojel->Value().trimmed());
    m_doc.SetPeriodFrom(Edit_A_Idoszak1->AsDate());
    m_doc.SetPeriodTo(Edit_A_Idoszak2->AsDate());
    m_doc.SetMarked(cbHelyesbito->isChecked());
}

void TM06081Dlg::FocusHeader()
{
    FocusControlOrEdit(Edit_CegAdoszam, Edit_Cegnev);
}

// Pages 3 and 4 are the ones built with five column widths, and x = 4 is the last of these counted
// from 0. The other pages start at x = 1.
QPoint TM06081Dlg::FirstCell(int page) const
{
    return page == 3 || page == 4 ? QPoint(4, 1) : QPoint(1, 1);
}

QString TM06081Dlg::AddQuestion() const
{
    return QStringLiteral("Új lapok létrehozását választotta! Folytatja?");
}

QString TM06081Dlg::CloseQuestion() const
{
    return QStringLiteral("A kilépéssel az esetleges módosításokat nem mentjük. Folytatja?");
}

} // namespace returns_ui
