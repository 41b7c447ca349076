/*
 * Builds the header pages of the sheet editors and moves their text and date values to and from a
 * sheet's fields. The typed Add methods each create a control, set it up and hand it to AddRow,
 * which names it and places it in the next free row, so the order of calls is the order on the
 * page. Dates pass through YMDTextToDate on loading and come back as yyyymmdd text on storing. The
 * remaining functions give the editors' windows and grids their common settings.
 */
#include "returns_ui/editors/HeaderFields.h"

#include "output/DateEditUnit.h"
#include "output/MaskEdit.h"
#include "output/SpreadSheet.h"
#include "returns/LocalTypes.h"

#include <QCheckBox>
#include <QDate>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace returns_ui
{

// The grid layout is constructed on page and so becomes its layout; page must not have another one
// already.
THeaderLayout::THeaderLayout(QWidget* page) : m_page(page), m_grid(new QGridLayout(page))
{
    m_grid->setColumnStretch(1, 1);
    m_grid->setVerticalSpacing(3);
}

void THeaderLayout::AddRow(const QString& label, QWidget* control, const QString& name)
{
    control->setObjectName(name);
    // Without a label column 0 stays empty, but the control keeps to column 1 and lines up with
    // the others.
    if (!label.isEmpty()) m_grid->addWidget(new QLabel(label, m_page), m_row, 0, Qt::AlignRight);
    m_grid->addWidget(control, m_row, 1);
    ++m_row;
}

output::TMaskEdit* THeaderLayout::AddMask(const QString& label, const QString& name, const QString& mask,
                                          bool readOnly)
{
    auto* e = new output::TMaskEdit(mask, m_page);
    e->setReadOnly(readOnly);
    AddRow(label, e, name);
    return e;
}

QLineEdit* THeaderLayout::AddText(const QString& label, const QString& name, int maxLength, bool upperCase,
                                  bool readOnly)
{
    auto* e = new QLineEdit(m_page);
    // A limit of 0 is not passed on, since QLineEdit would then accept no text.
    if (maxLength > 0) e->setMaxLength(maxLength);
    e->setReadOnly(readOnly);
    if (upperCase) MakeUpperCase(e);
    AddRow(label, e, name);
    return e;
}

QComboBox* THeaderLayout::AddCombo(const QString& label, const QString& name, const QStringList& items)
{
    auto* c = new QComboBox(m_page);
    c->addItems(items);
    AddRow(label, c, name);
    return c;
}

QCheckBox* THeaderLayout::AddCheck(const QString& caption, const QString& name)
{
    auto* c = new QCheckBox(caption, m_page);
    AddRow(QString(), c, name);
    return c;
}

output::TTalvexDateEdit* THeaderLayout::AddDate(const QString& label, const QString& name, const QString& format)
{
    auto* d = new output::TTalvexDateEdit(m_page);
    d->SetFormat(format);
    d->DefaultDatePosition = output::tdpYear;
    d->SetUseDateHelper(false);
    AddRow(label, d, name);
    return d;
}

void THeaderLayout::AddStretch()
{
    // m_row is the first unused row here, so the call belongs after the last AddRow; a later row
    // would itself stretch.
    m_grid->setRowStretch(m_row, 1);
}

platform::TDateTime YMDTextToDate(const QString& text)
{
    bool okYear = false, okMonth = false, okDay = false;
    const int year = text.mid(0, 4).toInt(&okYear);
    const int month = text.mid(4, 2).toInt(&okMonth);
    const int day = text.mid(6, 2).toInt(&okDay);
    // "20240229" gives a date, "20240230" fails the calendar check, and "202402" fails because its
    // day part is empty.
    if (!okYear || !okMonth || !okDay || !QDate(year, month, day).isValid()) return 0;
    return platform::EncodeDate(year, month, day);
}

void LoadDate(output::TTalvexDateEdit* edit, const QString& value)
{
    const platform::TDateTime date = YMDTextToDate(value.trimmed());
    if (date > 0)
        edit->SetAsDate(date);
    else
        edit->SetChecked(false);
}

void StoreDate(returns::TFieldSheet& sheet, const QString& code, output::TTalvexDateEdit* edit)
{
    // The same test as in LoadDate: a date of 0 or less counts as no date.
    sheet.Set(code, edit->AsDate() > 0 ? returns::DateToYMD(edit->AsDate()) : QString());
}

void SetupEditorWindow(QWidget* window)
{
    window->setFixedSize(772, 533);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    window->setFont(font);
}

void SetupEditorGrid(output::TSpreadSheet* sheet, const std::vector<int>& colWidths)
{
    sheet->SetFixedRows(0);
    sheet->SetFixedCols(0);
    // The widths also fix the column count: three entries make three columns.
    sheet->SetColCount(int(colWidths.size()));
    sheet->SetRowCount(2);
    sheet->SetDefaultColWidth(85);
    sheet->SetDefaultRowHeight(20);
    for (size_t c = 0; c < colWidths.size(); ++c)
        sheet->SetColWidths(int(c), colWidths[c]);
    sheet->SetScrollBars(output::ssVertical);
    sheet->SetOptions(output::goFixedVertLine | output::goFixedHorzLine | output::goVertLine | output::goHorzLine |
                      output::goDrawFocusSelected | output::goEditing);
    sheet->InvisibleIntValue = 0;
    sheet->InvisibleDateValue = 2; // 1 January 1900
    sheet->BoolTrueText = QStringLiteral("Yes");
    sheet->BoolFalseText = QStringLiteral("No");
    sheet->Loaded();
}

void MakeUpperCase(QLineEdit* edit)
{
    // textEdited fires for user edits only, so the setText below does not call this handler again,
    // and text set by code keeps its case.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        // setText moves the cursor to the end; restoring it lets the user go on typing mid-text.
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    });
}

void StoreText(returns::TFieldSheet& sheet, const QString& code, const QString& text)
{
    sheet.Set(code, text.trimmed());
}

} // namespace returns_ui
