#pragma once

// The header pages of the sheet editors: rows of a label and a control bound
// to one field code, laid out in a grid, and their loading and storing.

#include "platform/DateTime.h"
#include "returns/FieldSheet.h"

#include <QString>

#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QWidget;

namespace output
{
class TMaskEdit;
class TSpreadSheet;
class TTalvexDateEdit;
} // namespace output

namespace returns_ui
{

// A header page: labels in column 0, controls in column 1.
class THeaderLayout
{
public:
    explicit THeaderLayout(QWidget* page);
    QWidget* Page() const { return m_page; }
    QGridLayout* Grid() const { return m_grid; }
    // A row of a label and a control; the control gets name.
    void AddRow(const QString& label, QWidget* control, const QString& name);
    output::TMaskEdit* AddMask(const QString& label, const QString& name, const QString& mask, bool readOnly = false);
    // maxLength 0: no limit.
    QLineEdit* AddText(const QString& label, const QString& name, int maxLength, bool upperCase = false,
                       bool readOnly = false);
    QComboBox* AddCombo(const QString& label, const QString& name, const QStringList& items);
    QCheckBox* AddCheck(const QString& caption, const QString& name);
    output::TTalvexDateEdit* AddDate(const QString& label, const QString& name, const QString& format);
    void AddStretch();

private:
    QWidget* m_page;
    QGridLayout* m_grid;
    int m_row = 0;
};

// The date of a yyyymmdd text: year, month and day each a number; the zero
// date when a part is not one or the date is impossible.
platform::TDateTime YMDTextToDate(const QString& text);
// A date field into a date edit: unticked (no date) when the field is empty
// or is no date, so that a malformed value never stops the editor.
void LoadDate(output::TTalvexDateEdit* edit, const QString& value);
// The ticked date as yyyymmdd; no date removes the field.
void StoreDate(returns::TFieldSheet& sheet, const QString& code, output::TTalvexDateEdit* edit);

// The editors' window: 772 x 533 client pixels, "MS Sans Serif" 8 pt.
void SetupEditorWindow(QWidget* window);

// A grid of the editors: no fixed rows or columns, the columns' widths,
// rows of 20 pixels, vertical scroll bar, editing; integer 0 and 1 January
// 1900 show empty.
void SetupEditorGrid(output::TSpreadSheet* sheet, const std::vector<int>& colWidths);

// Upper-cases what is typed into edit.
void MakeUpperCase(QLineEdit* edit);
// The trimmed text into the field; an empty text removes it.
void StoreText(returns::TFieldSheet& sheet, const QString& code, const QString& text);

} // namespace returns_ui
