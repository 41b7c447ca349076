/*
 * Shows a modal list of lines and hands back the row the user picked. SelectTetel fills a form on
 * the stack, runs it and reads the current row only after the dialog was accepted. Mouse, keyboard
 * and button choices meet in SelectLine, which either accepts the dialog or leaves the outcome to
 * the caller's handler. A delegate draws the lines so that tabbed columns line up.
 */
#include "library/TetelSelect.h"

#include "library/ListsUnit.h"
#include "library/TalvexControls.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace library
{

namespace
{
// Lines with tabs laid out at the list's tab width.
class TTabbedLineDelegate : public QStyledItemDelegate
{
public:
    TTabbedLineDelegate(QObject* Parent, int TabWidth) : QStyledItemDelegate(Parent), m_tabWidth(TabWidth) {}

    // Paints the whole row itself, background included, because tab stops need each segment placed
    // at its own x position.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->save();
        Painter->fillRect(Option.rect, selected ? Option.palette.highlight() : Option.palette.base());
        Painter->setPen(selected ? Option.palette.highlightedText().color() : Option.palette.text().color());
        const QFontMetrics& metrics = Option.fontMetrics;
        // The width is in quarters of an average character, with 32 used for zero or less: at 7
        // pixels per character that gives 32 * 7 / 4 = 56 pixels.
        const int tab = (m_tabWidth > 0 ? m_tabWidth : 32) * metrics.averageCharWidth() / 4;
        const auto segments =
            LayoutTabbedText(Index.data().toString(), {}, Option.rect.left() + 2, Option.rect.left() + 2, tab,
                             [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
        // Centres the text vertically: in a 20 pixel row at top 0 with ascent 12 and descent 4,
        // the baseline is (20 + 12 - 4) / 2 = 14.
        const int baseline =
            Option.rect.top() + (Option.rect.height() + metrics.ascent() - metrics.descent()) / 2;
        for (const auto& s : segments)
            Painter->drawText(QPoint(s.X, baseline), s.Text);
        Painter->restore();
    }

private:
    int m_tabWidth;
};
} // namespace

TTetelSelectForm::TTetelSelectForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("TetelSelectForm"));
    resize(420, 360);
    TetelekListBox = new QListWidget(this);
    TetelekListBox->setObjectName(QStringLiteral("TetelekListBox"));
    TetelekListBox->installEventFilter(this);
    BTN_Select = new QPushButton(QStringLiteral("Kiválaszt [Enter]"), this);
    BTN_Select->setObjectName(QStringLiteral("BTN_Select"));
    BTN_Select->setDefault(true);
    BTN_Exit = new QPushButton(QStringLiteral("Kilépés [Esc]"), this);
    BTN_Exit->setObjectName(QStringLiteral("BTN_Exit"));
    // Without this the button would become the default while focused, and Enter would leave the
    // dialog instead of selecting.
    BTN_Exit->setAutoDefault(false);
    KilepAction = new QAction(QStringLiteral("Kilépés"), this);
    KilepAction->setObjectName(QStringLiteral("KilepAction"));
    KilepAction->setShortcut(Qt::Key_Escape);
    addAction(KilepAction);
    KodokIL = new TIntegerListComponent(this);
    KodokIL->setObjectName(QStringLiteral("KodokIL"));

    connect(KilepAction, &QAction::triggered, this, &QDialog::reject);
    connect(BTN_Exit, &QPushButton::clicked, KilepAction, &QAction::trigger);
    connect(BTN_Select, &QPushButton::clicked, this, [this] { SelectLine(); });
    connect(TetelekListBox, &QListWidget::itemDoubleClicked, this, [this] { SelectLine(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BTN_Select);
    buttons->addWidget(BTN_Exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TetelekListBox, 1);
    layout->addLayout(buttons);
}

TTetelSelectForm::~TTetelSelectForm() = default;

TIntegerList* TTetelSelectForm::Kodok() const
{
    return KodokIL->List();
}

void TTetelSelectForm::SelectLine()
{
    if (m_onSelect)
        m_onSelect(this);
    else
        accept();
}

bool TTetelSelectForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == TetelekListBox && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            SelectLine();
            // Swallows the key; otherwise Enter could travel on to the default button and run
            // SelectLine a second time.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TTetelSelectForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // A row set before showing, as SelectTetel does, is kept; only a list without a current row
    // gets its first line.
    if (TetelekListBox->currentRow() < 0 && TetelekListBox->count() > 0) TetelekListBox->setCurrentRow(0);
    TetelekListBox->setFocus();
    QTimer::singleShot(0, this, &TTetelSelectForm::Shown);
}

int SelectTetel(const QString& Caption, const QStringList& Items, int ItemIndex, const TIntegerList* Codes,
                int TabWidth, TTetelSelectForm::TSelectHandler OnSelect)
{
    if (Items.isEmpty()) return -1;
    TTetelSelectForm form;
    form.setWindowTitle(Caption);
    form.TetelekListBox->addItems(Items);
    // A view does not own its delegate, so the list is made its parent and deletes it with the
    // form.
    form.TetelekListBox->setItemDelegate(new TTabbedLineDelegate(form.TetelekListBox, TabWidth));
    form.Kodok()->Clear();
    if (Codes) form.Kodok()->AddList(*Codes);
    form.SetSelectHandler(std::move(OnSelect));
    form.TetelekListBox->setCurrentRow(ItemIndex >= 0 && ItemIndex < Items.size() ? ItemIndex : 0);
    // A handler has to accept the form for its row to count; closing it any other way gives -1.
    return form.exec() == QDialog::Accepted ? form.TetelekListBox->currentRow() : -1;
}

} // namespace library
