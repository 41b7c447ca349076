/*
 * Asks which rows a components listing should cover and shows a finished listing in the preview.
 * AskComponentsScope runs the dialog and answers its result code; the caller builds the pages and
 * hands them to ShowComponentsListing. The codes 6, 8 and 2 link the dialog's two actions with
 * that answer, so they must be changed together.
 */
#include "returns_ui/OsszetevokNyomtatasa.h"

#include "output/UsefulTypesUnit.h"
#include "output/preview/ModalRunner.h"
#include "returns_ui/FormActions.h"
#include "returns_ui/PrPreview.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace returns_ui
{

TOsszetevokNyomtatasaForm* OsszetevokNyomtatasaForm = nullptr;

TOsszetevokNyomtatasaForm::TOsszetevokNyomtatasaForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Összetevők nyomtatása"));
    setFixedSize(395, 132);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    setFont(f);
    auto* layout = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFixedHeight(98);
    // 10 points in the narrow font the dialog was drawn for; the wider
    // fonts of this platform need 9 to keep both choices within 395 pixels.
    QFont big = f;
    big.setPointSize(9);
    GroupBox1->setFont(big);
    auto* box = new QVBoxLayout(GroupBox1);
    Label1 = new QLabel(QStringLiteral("Kérem jelölje be, mely adatokat kíván nyomtatásban látni:"), GroupBox1);
    AktualisRB = new QRadioButton(QStringLiteral("Aktuális sor milyen adatokból áll össze"), GroupBox1);
    AktualisRB->setObjectName(QStringLiteral("AktualisRB"));
    AktualisRB->setChecked(true);
    MindRB = new QRadioButton(QStringLiteral("Mindegyik sorról, melyik milyen adatokból áll össze"), GroupBox1);
    MindRB->setObjectName(QStringLiteral("MindRB"));
    box->addWidget(Label1);
    box->addWidget(AktualisRB);
    box->addWidget(MindRB);
    layout->addWidget(GroupBox1);
    // Double-clicks go to the radio buttons and not to the dialog, so eventFilter has to watch
    // both.
    AktualisRB->installEventFilter(this);
    MindRB->installEventFilter(this);
    OKAction = AddFormAction(this, QStringLiteral("OKAction"), QStringLiteral("OK [PgDn]"), Qt::Key_PageDown);
    BezarAction = AddFormAction(this, QStringLiteral("BezarAction"), QStringLiteral("Bezár [Esc]"), Qt::Key_Escape);
    connect(OKAction, &QAction::triggered, this, [this] { OKActionExecute(); });
    connect(BezarAction, &QAction::triggered, this, [this] { BezarActionExecute(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    UjButton = AddActionButton(this, buttons, QStringLiteral("UjButton"), OKAction);
    UjButton->setDefault(true);
    BezarButton = AddActionButton(this, buttons, QStringLiteral("BezarButton"), BezarAction);
    // Neither button takes the keyboard focus, so it stays with the choices; the default button
    // and the shortcuts still work.
    UjButton->setFocusPolicy(Qt::NoFocus);
    BezarButton->setFocusPolicy(Qt::NoFocus);
    layout->addLayout(buttons);
}

void TOsszetevokNyomtatasaForm::OKActionExecute()
{
    // The two radio buttons share a parent and exclude each other, and one is checked from the
    // start, so testing one is enough.
    done(AktualisRB->isChecked() ? 6 : 8);
}

void TOsszetevokNyomtatasaForm::BezarActionExecute()
{
    done(2);
}

bool TOsszetevokNyomtatasaForm::eventFilter(QObject* watched, QEvent* event)
{
    // A double-click chooses and confirms in one step. The button is checked first because
    // OKActionExecute reads the checked state to pick 6 or 8.
    if (event->type() == QEvent::MouseButtonDblClick && (watched == AktualisRB || watched == MindRB)) {
        static_cast<QRadioButton*>(watched)->setChecked(true);
        OKActionExecute();
        return true;
    }
    // Other events go on to the radio buttons, so single clicks and keys work as usual.
    return false;
}

int AskComponentsScope()
{
    TOsszetevokNyomtatasaForm form;
    OsszetevokNyomtatasaForm = &form;
    struct TReset
    {
        // Declared after form, reset is destroyed before it, so the global pointer is already null
        // when the dialog goes, also after an exception.
        ~TReset() { OsszetevokNyomtatasaForm = nullptr; }
    } reset;
    const int result = output::RunModal(form);
    // Closed by the window's close box.
    return result == 6 || result == 8 ? result : 2;
}

void ShowComponentsListing(std::vector<QStringList> pages, const QString& pdfFileName)
{
    // The lines move into the preview's pages, each page freed as it goes:
    // a large listing is never held twice.
    output::TTalvexStringPageList list;
    for (QStringList& page : pages) {
        // NewPage answers the index of the page it added, and the lines are filled into that page
        // in place.
        platform::TStringList& lines = *list.Pages(list.NewPage());
        lines.Reserve(int(page.size()));
        for (QString& line : page)
            lines.Add(std::move(line));
        page = QStringList();
    }
    const output::TTalvexPageInfo info;
    // Without pages no window opens; a default page info supplies the paper size and margins.
    if (list.Count() > 0) ShowPagesInPreview(list, info, pdfFileName);
}

} // namespace returns_ui
