/*
 * Builds the editor for a form kept in a single document: one header tab with the taxpayer's
 * details, period and marks, then six grid pages driven by a local table. The pager and the engine
 * follow once the pages are in place. LoadHeader reads the header from item 0 of the document by
 * field code, and StoreHeader writes the same codes to the sheet it receives. The choice list, the
 * letters and the codes are therefore one agreement shared by the constructor, the load and the
 * store.
 */
#include "returns_ui/M0658Dialog.h"

#include "output/DateEditUnit.h"
#include "output/MaskEdit.h"
#include "returns_ui/LocalTypesWidgets.h"
#include "returns_ui/editors/HeaderFields.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

namespace returns_ui
{

// The base receives nullptr in place of a document set and an empty PDF name. Nothing in this
// constructor may ask a set whether it is a correction, so the marks are not hidden here as they
// are on the other person sheets.
TM0658Dlg::TM0658Dlg(QWidget* owner, TDokumentum& doc) : TPersonSheetDialog(owner, 3, doc, nullptr, QString())
{
    setWindowTitle(QStringLiteral("  [  (%D) - 0658  ]  "));
    MPages->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 80px; }"));
    auto* header = new QWidget(MPages);
    header->setObjectName(QStringLiteral("P_0688_0"));
    THeaderLayout h(header);
    Edit_Adojel = h.AddMask(QStringLiteral("Az adózó adóazonosító jele :"), QStringLiteral("Edit_Adojel"),
                            QStringLiteral("9999999999;0;_"));
    Edit_Allampolgar = h.AddText(QStringLiteral("állampolgársága :"), QStringLiteral("Edit_Allampolgar"), 3, true);
    // The doubled backslashes are C++ escapes: the mask itself receives 99999999\-9\-99;0;_ with
    // single ones.
    Edit_Adoszam = h.AddMask(QStringLiteral("adószáma :"), QStringLiteral("Edit_Adoszam"),
                             QStringLiteral("99999999\\-9\\-99;0;_"));
    Edit_CsaladiGazdasag = h.AddText(QStringLiteral("családi gazdaság nyilvántartási száma :"),
                                     QStringLiteral("Edit_CsaladiGazdasag"), 10);
    Edit_RegSzam = h.AddText(QStringLiteral("regisztrációs száma :"), QStringLiteral("Edit_RegSzam"), 10);
    Edit_Cegnev = h.AddText(QStringLiteral("neve :"), QStringLiteral("Edit_Cegnev"), 80);
    Edit_IRSZ = h.AddText(QStringLiteral("Irányítószám :"), QStringLiteral("Edit_IRSZ"), 4);
    Edit_Helyseg = h.AddText(QStringLiteral("Helység : "), QStringLiteral("Edit_Helyseg"), 40);
    Edit_Kozterulet = h.AddText(QStringLiteral("közterület neve :"), QStringLiteral("Edit_Kozterulet"), 50);
    Edit_KozteruletJelleg =
        h.AddText(QStringLiteral("közterület jellege :"), QStringLiteral("Edit_KozteruletJelleg"), 12);
    Edit_Hazszam = h.AddText(QStringLiteral("házszám :"), QStringLiteral("Edit_Hazszam"), 20);
    Edit_Epulet = h.AddText(QStringLiteral("épület :"), QStringLiteral("Edit_Epulet"), 10);
    Edit_Lepcsohaz = h.AddText(QStringLiteral("lépcsőház :"), QStringLiteral("Edit_Lepcsohaz"), 10);
    Edit_Emelet = h.AddText(QStringLiteral("emelet :"), QStringLiteral("Edit_Emelet"), 10);
    Edit_Ajto = h.AddText(QStringLiteral("ajtó :"), QStringLiteral("Edit_Ajto"), 10);
    Edit_Idoszak_Tol = h.AddDate(QStringLiteral("Bevallási időszak :"), QStringLiteral("Edit_Idoszak_Tol"),
                                 QStringLiteral("yyyy.mm.dd."));
    Edit_Idoszak_Ig =
        h.AddDate(QStringLiteral(" -- "), QStringLiteral("Edit_Idoszak_Ig"), QStringLiteral("yyyy.mm.dd."));
    EditCheck_Helyesbites = h.AddCheck(QStringLiteral("Jelölje, ha a bevallás helyesbítésnek minősül."),
                                       QStringLiteral("EditCheck_Helyesbites"));
    // The order and the first letters are both part of the stored format. LoadHeader maps E, A and
    // S to positions 1, 2 and 3, and StoreHeader takes the first letter of the chosen text. Moving
    // or rewording an entry therefore needs a matching change there, and position 0 must stay the
    // empty choice.
    EditCombo_BevOk = h.AddCombo(
        QStringLiteral("A soron kívüli bevallás benyújtásának oka :"), QStringLiteral("EditCombo_BevOk"),
        {QString(), QStringLiteral("E - Egyéni vállalkozó tevékenységének megszüntetése."),
         QStringLiteral("A - Átalakulás."),
         QStringLiteral("S - egyéni ügyvéd, szabadalmi ügyvivő, közjegyző tevékenység szüneteltetése")});
    EditCheck_Onellenorzes = h.AddCheck(QStringLiteral("Jelölje, ha a helyesbítő bevallás önellenőrzésnek minősül."),
                                        QStringLiteral("EditCheck_Onellenorzes"));
    Edit_UgyintezoNeve = h.AddText(QStringLiteral("Ügyintéző neve :"), QStringLiteral("Edit_UgyintezoNeve"), 0);
    Edit_UgyintezoTelefon = h.AddMask(QStringLiteral("telefonszáma :"), QStringLiteral("Edit_UgyintezoTelefon"),
                                      QStringLiteral("999999999-9999;0;_"));
    h.AddStretch();
    // Added ahead of the grid pages, so the header comes before them in the tab order.
    MPages->addTab(header, QStringLiteral("<0658>"));
    // The address edits keep their plain keys.
    for (QWidget* w : {static_cast<QWidget*>(Edit_Adojel), static_cast<QWidget*>(Edit_Allampolgar),
                       static_cast<QWidget*>(Edit_Adoszam), static_cast<QWidget*>(Edit_CsaladiGazdasag),
                       static_cast<QWidget*>(Edit_RegSzam), static_cast<QWidget*>(Edit_Cegnev),
                       static_cast<QWidget*>(EditCheck_Helyesbites), static_cast<QWidget*>(EditCombo_BevOk),
                       static_cast<QWidget*>(EditCheck_Onellenorzes), static_cast<QWidget*>(Edit_UgyintezoNeve),
                       static_cast<QWidget*>(Edit_UgyintezoTelefon)})
        WatchKeys(w);

    // Describes one grid page, so that the loop below can create all six with the same call.
    struct TTab
    {
        // These point to string literals, which last for the whole program, so the table owns no
        // text and frees none.
        const char* tab;
        const char* caption;
        const char* grid;
        // One width per column: four numbers make a four-column grid.
        std::vector<int> widths;
    };
    // The position in the table sets the page number, which is not always the number in the
    // caption. Pages 3 and 4 are 03-1 and 03-2, so caption 04 is page 5 and caption 05 is page 6.
    // Inserting a row shifts the number of each page after it.
    const TTab tabs[] = {{"P_0658_01", "<0658-01>", "SS_0658_01", {499, 85, 85, 85}},
                         {"P_0658_02", "<0658-02>", "SS_0658_02", {671, 85}},
                         {"P_0658_31", "<0658-03-1>", "SS_0658_03_1", {569, 85, 85}},
                         {"P_0658_32", "<0658-03-2>", "SS_0658_03_2", {569, 85, 85}},
                         {"P_0658_04", "<0658-04>", "SS_0658_04", {499, 85, 85, 85}},
                         {"P_0658_05", "<0658-05>", "SS_0658_05", {569, 85, 85}}};
    // Page numbers start at 1 and the table at 0, so page 6 reads tabs[5], the last row. The upper
    // bound must match the number of rows.
    for (int page = 1; page <= 6; ++page) {
        const TTab& t = tabs[page - 1];
        // The caption is decoded as UTF-8, so it may hold accented letters. The tab and grid names
        // are decoded as Latin-1 and should stay plain ASCII.
        AddGridPage(page, QString::fromLatin1(t.tab), QString::fromUtf8(t.caption), QString::fromLatin1(t.grid),
                    t.widths);
    }
    // The 04 in the text is the number in the caption, and that tab is page 5 in the numbering
    // used by the code.
    AC_AddDynamicPage->setText(QStringLiteral("+ Új lap hozzáadása [04]"));
    // A single pager in group 0 serves the dialog. It is placed in the shared host, not inside a
    // page, and the host is then made visible.
    TPager& pager = AddPager(0, m_pagerHost, QString(), false);
    m_pagerHost->layout()->addWidget(pager.Plate);
    m_pagerHost->setVisible(true);

    // Attached last, when the grid pages and the pager it works with have been created.
    AttachEngine(std::make_unique<TM0658Sheet>(doc, GridMaker()));
}

void TM0658Dlg::OpenSheet()
{
    Sheet().Open();
}

// Requires an item 0 in the document, because its pointer is dereferenced at once. Codes
// 0A0001C007A, 0A0001C017A and 0A0001C018A have no box here, and StoreHeader leaves them out in
// the same way.
void TM0658Dlg::LoadHeader()
{
    const platform::TStringList& s = *m_doc.Items(0);
    auto v = [&s](const char* code) { return s.Values(QString::fromLatin1(code)); };
    Edit_Adojel->SetValue(v("0A0001C001A"));
    Edit_Allampolgar->setText(v("0A0001C002A"));
    Edit_Adoszam->SetValue(v("0A0001C003A"));
    Edit_CsaladiGazdasag->setText(v("0A0001C004A"));
    Edit_RegSzam->setText(v("0A0001C005A"));
    Edit_Cegnev->setText(v("0A0001C006A"));
    Edit_IRSZ->setText(v("0A0001C008A"));
    Edit_Helyseg->setText(v("0A0001C009A"));
    Edit_Kozterulet->setText(v("0A0001C010A"));
    Edit_KozteruletJelleg->setText(v("0A0001C011A"));
    Edit_Hazszam->setText(v("0A0001C012A"));
    Edit_Epulet->setText(v("0A0001C013A"));
    Edit_Lepcsohaz->setText(v("0A0001C014A"));
    Edit_Emelet->setText(v("0A0001C015A"));
    Edit_Ajto->setText(v("0A0001C016A"));
    LoadDate(Edit_Idoszak_Tol, v("0A0001C019A"));
    LoadDate(Edit_Idoszak_Ig, v("0A0001C020A"));
    // A stored blank trims to an empty string and leaves the box clear, while "h" and "H" both set
    // it.
    EditCheck_Helyesbites->setChecked(v("0A0001C021A").trimmed().toUpper() == QLatin1String("H"));
    // Only trimmed, not upper-cased like the marks: "S " selects entry 3, but "s" falls through to
    // entry 0, as does a blank or an unknown letter.
    const QString reason = v("0A0001C022A").trimmed();
    EditCombo_BevOk->setCurrentIndex(reason == QLatin1String("E")   ? 1
                                     : reason == QLatin1String("A") ? 2
                                     : reason == QLatin1String("S") ? 3
                                                                    : 0);
    // This mark is stored as "X", unlike the "H" of the correction mark, so the two tests cannot
    // share one letter.
    EditCheck_Onellenorzes->setChecked(v("0A0001C023A").trimmed().toUpper() == QLatin1String("X"));
    // Comes after Edit_Cegnev has been filled, since the title is taken from that box.
    Edit_M_NeveChange();
}

// The name comes from Edit_Cegnev on this form. The template is built anew on each call, so the
// earlier title does not matter, and an empty name simply leaves nothing after the dash.
void TM0658Dlg::Edit_M_NeveChange()
{
    setWindowTitle(QStringLiteral("  [  0658 - %D  ]").replace(QLatin1String("%D"), Edit_Cegnev->text().trimmed()));
}

// Counterpart of LoadHeader: each code written here is read there into the same box. Add or remove
// a field in both, or the value on screen and the value in the sheet will part.
void TM0658Dlg::StoreHeader(TFieldSheet& sheet)
{
    StoreText(sheet, QStringLiteral("0A0001C001A"), Edit_Adojel->Value());
    StoreText(sheet, QStringLiteral("0A0001C002A"), Edit_Allampolgar->text());
    StoreText(sheet, QStringLiteral("0A0001C003A"), Edit_Adoszam->Value());
    StoreText(sheet, QStringLiteral("0A0001C004A"), Edit_CsaladiGazdasag->text());
    StoreText(sheet, QStringLiteral("0A0001C005A"), Edit_RegSzam->text());
    StoreText(sheet, QStringLiteral("0A0001C006A"), Edit_Cegnev->text());
    StoreText(sheet, QStringLiteral("0A0001C008A"), Edit_IRSZ->text());
    StoreText(sheet, QStringLiteral("0A0001C009A"), Edit_Helyseg->text());
    StoreText(sheet, QStringLiteral("0A0001C010A"), Edit_Kozterulet->text());
    StoreText(sheet, QStringLiteral("0A0001C011A"), Edit_KozteruletJelleg->text());
    StoreText(sheet, QStringLiteral("0A0001C012A"), Edit_Hazszam->text());
    StoreText(sheet, QStringLiteral("0A0001C013A"), Edit_Epulet->text());
    StoreText(sheet, QStringLiteral("0A0001C014A"), Edit_Lepcsohaz->text());
    StoreText(sheet, QStringLiteral("0A0001C015A"), Edit_Emelet->text());
    StoreText(sheet, QStringLiteral("0A0001C016A"), Edit_Ajto->text());
    StoreDate(sheet, QStringLiteral("0A0001C019A"), Edit_Idoszak_Tol);
    StoreDate(sheet, QStringLiteral("0A0001C020A"), Edit_Idoszak_Ig);
    // The marks and the reason keep a blank when they are off.
    sheet.Set(QStringLiteral("0A0001C021A"),
              EditCheck_Helyesbites->isChecked() ? QStringLiteral("H") : QStringLiteral(" "));
    // Qt returns -1 when nothing is selected and 0 for the empty first entry. Both fail the range
    // test and are stored as a blank. Index 2 has the text "A - Átalakulás." and stores "A".
    const int reason = EditCombo_BevOk->currentIndex();
    sheet.Set(QStringLiteral("0A0001C022A"),
              reason >= 1 && reason <= 3 ? EditCombo_BevOk->currentText().trimmed().left(1) : QStringLiteral(" "));
    sheet.Set(QStringLiteral("0A0001C023A"),
              EditCheck_Onellenorzes->isChecked() ? QStringLiteral("X") : QStringLiteral(" "));
}

// Only the tax id is copied to the document itself, without outer spaces. The period and the marks
// stay in the sheet fields written by StoreHeader.
void TM0658Dlg::StoreDocument()
{
    m_doc.SetTaxId(Edit_Adojel->Value().trimmed());
}

void TM0658Dlg::FocusHeader()
{
    FocusControlOrEdit(Edit_Adojel, Edit_Cegnev);
}

QString TM0658Dlg::AddQuestion() const
{
    return QStringLiteral("Új lapok létrehozását választotta! Folytatja?");
}

} // namespace returns_ui
