/*
 * Edits the header fields of a 06081A sheet in a dialog with a single tab. The constructor builds
 * the controls and LoadHeader fills them from the first string list of the document, looked up by
 * field code; StoreHeader writes them back under the same codes. A field added to one of the two
 * needs its pair in the other, or it is lost or emptied on storing. Typed values stay in the
 * controls until AC_StoreExecute runs. The dialog ends with 1 when the header was stored and with
 * 2 when it was left without storing.
 */
#include "returns_ui/M06081ADialog.h"

#include "library/CommonMessages.h"
#include "library/MessageUnit.h"
#include "output/DateEditUnit.h"
#include "output/MaskEdit.h"
#include "returns_ui/FormActions.h"
#include "returns_ui/editors/HeaderFields.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

namespace returns_ui
{

TM06081ADlg::TM06081ADlg(QWidget* owner, TDokumentum& doc, TDokumentumok& docs, const QString& pdfFileName)
    : QDialog(owner), m_doc(doc), m_docs(docs), m_pdfFileName(pdfFileName)
{
    SetupEditorWindow(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MPages = new QTabWidget(this);
    MPages->setObjectName(QStringLiteral("MPages"));
    MPages->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 64px; }"));
    auto* page = new QWidget(MPages);
    page->setObjectName(QStringLiteral("P_06081_A"));
    THeaderLayout h(page);
    Edit_Vonalkod = h.AddMask(QStringLiteral("A javítani kívánt bevallás vonalkódja"), QStringLiteral("Edit_Vonalkod"),
                              QStringLiteral("9999999999;0;_"));
    // The doubled backslashes are C++ escapes; the mask itself contains a single one before each
    // dash.
    Edit_Adoszam = h.AddMask(QStringLiteral("Az adózó adószáma"), QStringLiteral("Edit_Adoszam"),
                             QStringLiteral("99999999\\-9\\-99;0;_"));
    Edit_Adoazonosito = h.AddMask(QStringLiteral("adóazonosító jele"), QStringLiteral("Edit_Adoazonosito"),
                                  QStringLiteral("9999999999;0;_"));
    h.AddRow(QString(),
             new QLabel(QStringLiteral("(ha az adózó vállalkozó, az \"M\" lapokon kötelező kitölteni; az \"A\" lapon "
                                       "nem jelenik meg)"),
                        page),
             QStringLiteral("Label_AdoazonositoMegjegyzes"));
    Edit_JogelodAdoszam = h.AddMask(QStringLiteral("A jogelőd adószáma"), QStringLiteral("Edit_JogelodAdoszam"),
                                    QStringLiteral("99999999\\-9\\-99;0;_"));
    Edit_AdozoNeve = h.AddText(QStringLiteral("Az adózó neve"), QStringLiteral("Edit_AdozoNeve"), 80);
    Edit_Irsz = h.AddMask(QStringLiteral("levelezési címe"), QStringLiteral("Edit_Irsz"), QStringLiteral("9999;0;_"));
    Edit_Varos = h.AddText(QStringLiteral("város község"), QStringLiteral("Edit_Varos"), 0);
    Edit_Utca = h.AddText(QStringLiteral("közterület neve"), QStringLiteral("Edit_Utca"), 0);
    Edit_KJelleg = h.AddText(QStringLiteral("közterület jellege"), QStringLiteral("Edit_KJelleg"), 0);
    Edit_Hsz = h.AddText(QStringLiteral("hsz."), QStringLiteral("Edit_Hsz"), 0);
    Edit_Epulet = h.AddText(QStringLiteral("ép."), QStringLiteral("Edit_Epulet"), 0);
    Edit_Lepcsohaz = h.AddText(QStringLiteral("lépcsőház"), QStringLiteral("Edit_Lepcsohaz"), 0);
    Edit_Emelet = h.AddText(QStringLiteral("em."), QStringLiteral("Edit_Emelet"), 0);
    Edit_Ajto = h.AddText(QStringLiteral("ajtó"), QStringLiteral("Edit_Ajto"), 0);
    Edit_UgyintTel = h.AddMask(QStringLiteral("Az ügyintéző telefonszáma, neve"), QStringLiteral("Edit_UgyintTel"),
                               QStringLiteral("999999999/9999;0;_"));
    // Has no caption of its own because the one of the phone field above names both the phone
    // number and the name.
    Edit_UgyintNev = h.AddText(QString(), QStringLiteral("Edit_UgyintNev"), 0);
    Edit_Idoszak1 = h.AddDate(QStringLiteral("Adatszolgáltatással érintett időszak"), QStringLiteral("Edit_Idoszak1"),
                              QStringLiteral("yyyy. mm. dd."));
    Edit_Idoszak2 = h.AddDate(QStringLiteral("---"), QStringLiteral("Edit_Idoszak2"), QStringLiteral("yyyy. mm. dd."));
    Chb_Helyesbites = h.AddCheck(QStringLiteral("Jelölje, ha az adatszolgáltatás helyesbítésnek minősül"),
                                 QStringLiteral("Chb_Helyesbites"));
    Edit_AdatszolgTip = h.AddMask(QStringLiteral("Az adatszolgáltatás típusa"), QStringLiteral("Edit_AdatszolgTip"),
                                  QStringLiteral("l;0;_"));
    Edit_AdatszolgTip->UpperCase = true;
    Edit_AdatszolgFajt = h.AddMask(QStringLiteral("Az adatszolgáltatás fajtája"), QStringLiteral("Edit_AdatszolgFajt"),
                                   QStringLiteral("9;0;_"));
    Edit_Helyseg = h.AddText(QStringLiteral("helység"), QStringLiteral("Edit_Helyseg"), 0);
    Edit_Datum = h.AddDate(QStringLiteral("év   hó  nap"), QStringLiteral("Edit_Datum"), QStringLiteral("yyyy. mm. dd."));
    h.AddStretch();
    MPages->addTab(page, QStringLiteral("<06081A>"));
    layout->addWidget(MPages, 1);

    AC_NextPage = AddFormAction(this, QStringLiteral("AC_NextPage"), QStringLiteral("AC_NextPage"), Qt::Key_F5);
    // Return is a shortcut of the whole window, so it steps through the fields. The buttons made
    // by AddActionButton are not auto-default and do not claim the key.
    AC_NextControl =
        AddFormAction(this, QStringLiteral("AC_NextControl"), QStringLiteral("AC_NextControl"), Qt::Key_Return);
    // Esc, the exit button and reject all end in AC_ExitExecute, so the question is asked
    // whichever of them is used.
    AC_Exit = AddFormAction(this, QStringLiteral("AC_Exit"), QStringLiteral("Kilépés"), Qt::Key_Escape);
    AC_Store = AddFormAction(this, QStringLiteral("AC_Store"), QStringLiteral("Mentés"), Qt::Key_F9);
    connect(AC_NextControl, &QAction::triggered, this, [this] { AC_NextControlExecute(); });
    connect(AC_Exit, &QAction::triggered, this, [this] { AC_ExitExecute(); });
    connect(AC_Store, &QAction::triggered, this, [this] { AC_StoreExecute(); });
    auto* plate = new QWidget(this);
    plate->setObjectName(QStringLiteral("ButtonPlate"));
    auto* buttons = new QHBoxLayout(plate);
    // Created with the dialog as parent, but adding it to the layout of plate makes plate its
    // parent.
    BTN_Exit = AddActionButton(this, buttons, QStringLiteral("BTN_Exit"), AC_Exit);
    buttons->addStretch();
    BTN_Store = AddActionButton(this, buttons, QStringLiteral("BTN_Store"), AC_Store);
    layout->addWidget(plate);

    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect();
    // Centres the window on the primary screen: at a screen width of 1920 and a window width of
    // 800, x is (1920 - 800) / 2 = 560.
    move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
    setWindowTitle(QStringLiteral("  [  06081KA - ") + m_doc.Name() +
                   (m_docs.IsCorrection() ? QStringLiteral("  ]  -  Önrevízió") : QStringLiteral("  ]")));
    // Just a correction shows the mark. Hiding the box does not change its state, which is dealt
    // with after loading.
    Chb_Helyesbites->setVisible(m_docs.IsCorrection());
    LoadHeader();
    // Has to come after LoadHeader, which ticks the box from a stored "H". The hidden box would
    // otherwise stay ticked and StoreHeader would write the mark into a return that is not a
    // correction.
    if (!m_docs.IsCorrection()) Chb_Helyesbites->setChecked(false);
}

void TM06081ADlg::LoadHeader()
{
    // A document without a first list gets an empty one. StoreHeader dereferences Items(0) without
    // a test and relies on this having run in the constructor.
    if (!m_doc.Items(0)) m_doc.Add(platform::TStringList());
    const platform::TStringList& s = *m_doc.Items(0);
    auto v = [&s](const char* code) { return s.Values(QString::fromLatin1(code)); };
    Edit_Vonalkod->SetValue(v("0A0001E001A"));
    Edit_Adoszam->SetValue(v("0A0001E002A"));
    // The code begins with "@" and has to be spelled the same way in StoreHeader, otherwise the
    // stored value is not found at the next load.
    Edit_Adoazonosito->SetValue(v("@0A0001C561A"));
    Edit_JogelodAdoszam->SetValue(v("0A0001E003A"));
    Edit_AdozoNeve->setText(v("0A0001E004A"));
    Edit_Irsz->SetValue(v("0A0001E005A"));
    Edit_Varos->setText(v("0A0001E006A"));
    Edit_Utca->setText(v("0A0001E007A"));
    Edit_KJelleg->setText(v("0A0001E008A"));
    Edit_Hsz->setText(v("0A0001E009A"));
    Edit_Epulet->setText(v("0A0001E010A"));
    Edit_Lepcsohaz->setText(v("0A0001E011A"));
    Edit_Emelet->setText(v("0A0001E012A"));
    Edit_Ajto->setText(v("0A0001E013A"));
    Edit_UgyintTel->SetValue(v("0A0001E014A"));
    Edit_UgyintNev->setText(v("0A0001E015A"));
    LoadDate(Edit_Idoszak1, v("0A0001F001A"));
    LoadDate(Edit_Idoszak2, v("0A0001F002A"));
    // Any other text, the empty one included, leaves the box clear.
    Chb_Helyesbites->setChecked(v("0A0001F003A") == QLatin1String("H"));
    Edit_AdatszolgTip->SetValue(v("0A0001F004A"));
    Edit_AdatszolgFajt->SetValue(v("0A0001F005A"));
    Edit_Helyseg->setText(v("0A0001G001A"));
    const QString signedOn = v("0A0001G002A");
    // Without a stored date the window offers today's. It is just in the control at first: leaving
    // without storing keeps the field empty, while storing writes it. DateToYMD brings it to the
    // text form LoadDate is also given for stored dates.
    LoadDate(Edit_Datum, signedOn.isEmpty() ? returns::DateToYMD(platform::Date()) : signedOn);
}

// Writes the whole header, including the fields left empty, so a value the user deleted does not
// survive in the document. Masked fields go through Value and plain ones through text, matching
// SetValue and setText in LoadHeader.
void TM06081ADlg::StoreHeader()
{
    returns::TFieldSheet sheet(*m_doc.Items(0));
    StoreText(sheet, QStringLiteral("0A0001E001A"), Edit_Vonalkod->Value());
    StoreText(sheet, QStringLiteral("0A0001E002A"), Edit_Adoszam->Value());
    StoreText(sheet, QStringLiteral("@0A0001C561A"), Edit_Adoazonosito->Value());
    StoreText(sheet, QStringLiteral("0A0001E003A"), Edit_JogelodAdoszam->Value());
    StoreText(sheet, QStringLiteral("0A0001E004A"), Edit_AdozoNeve->text());
    StoreText(sheet, QStringLiteral("0A0001E005A"), Edit_Irsz->Value());
    StoreText(sheet, QStringLiteral("0A0001E006A"), Edit_Varos->text());
    StoreText(sheet, QStringLiteral("0A0001E007A"), Edit_Utca->text());
    StoreText(sheet, QStringLiteral("0A0001E008A"), Edit_KJelleg->text());
    StoreText(sheet, QStringLiteral("0A0001E009A"), Edit_Hsz->text());
    StoreText(sheet, QStringLiteral("0A0001E010A"), Edit_Epulet->text());
    StoreText(sheet, QStringLiteral("0A0001E011A"), Edit_Lepcsohaz->text());
    StoreText(sheet, QStringLiteral("0A0001E012A"), Edit_Emelet->text());
    StoreText(sheet, QStringLiteral("0A0001E013A"), Edit_Ajto->text());
    StoreText(sheet, QStringLiteral("0A0001E014A"), Edit_UgyintTel->Value());
    StoreText(sheet, QStringLiteral("0A0001E015A"), Edit_UgyintNev->text());
    StoreDate(sheet, QStringLiteral("0A0001F001A"), Edit_Idoszak1);
    StoreDate(sheet, QStringLiteral("0A0001F002A"), Edit_Idoszak2);
    // The counterpart of the test in LoadHeader: a clear box stores the empty text, which removes
    // an earlier "H".
    StoreText(sheet, QStringLiteral("0A0001F003A"), Chb_Helyesbites->isChecked() ? QStringLiteral("H") : QString());
    StoreText(sheet, QStringLiteral("0A0001F004A"), Edit_AdatszolgTip->Value());
    StoreText(sheet, QStringLiteral("0A0001F005A"), Edit_AdatszolgFajt->Value());
    StoreText(sheet, QStringLiteral("0A0001G001A"), Edit_Helyseg->text());
    StoreDate(sheet, QStringLiteral("0A0001G002A"), Edit_Datum);
    // New fields have to be set on sheet before this line, which puts the values into the
    // document's list.
    sheet.Store(*m_doc.Items(0));
    // The document keeps a name and a tax number besides its fields, and the window title is built
    // from that name. Both are renewed here, trimmed, so that they do not fall behind the fields
    // just stored.
    m_doc.SetName(Edit_AdozoNeve->text().trimmed());
    m_doc.SetTaxId(Edit_Adoszam->Value().trimmed());
}

void TM06081ADlg::AC_NextControlExecute()
{
    // Moves on as Tab does, and from the last control round to the first.
    focusNextChild();
}

void TM06081ADlg::AC_StoreExecute()
{
    StoreHeader();
    // Follows StoreHeader, so a caller that receives 1 finds the new values in the document.
    done(1);
}

void TM06081ADlg::AC_ExitExecute()
{
    // With an answer other than yes the dialog stays open and the typed values are kept.
    if (library::AskQuestion(QStringLiteral("A kilépéssel esetleges módosításokat nem mentjük! Folytatja?"), 0,
                             QStringLiteral("Kérdés")) == library::IDYES)
        done(2);
}

// QDialog calls this on its own ways of cancelling, which would otherwise close the window without
// asking. AC_ExitExecute has to end with done: calling reject there would lead back here without
// end.
void TM06081ADlg::reject()
{
    AC_ExitExecute();
}

// The inherited handler would go through reject and so ask the question; it is therefore not
// called. The result is 2, the same as after a confirmed exit.
void TM06081ADlg::closeEvent(QCloseEvent* event)
{
    // The close box leaves without the question; nothing was written.
    event->accept();
    setResult(2);
    QDialog::done(2);
}

} // namespace returns_ui
