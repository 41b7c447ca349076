#pragma once

#include "returns/LocalTypes.h"

#include <QDialog>

#include <vector>

class QAction;
class QLabel;
class QPushButton;

namespace output
{
class TTalvexListView;
}

// "Cég kiválasztása": the companies the payroll and accounting programs keep
// for the return's year, grouped by source program.
namespace returns_ui
{

using returns::TCegRecord;
using returns::TCegRecords;

// One row of the company list: a group title (two rows per group) or a company.
struct TCompanyListRow
{
    QString Caption;
    QString TaxNumber; // with dashes
    QString FolderName;
    int Record = -1;   // index into the records; -1 for a title row
    int TitleLine = 0; // 1 and 2 for the two rows of a group title
};

struct TCompanyListing
{
    TCegRecords Companies;
    std::vector<TCompanyListRow> Rows;
};

// The source programs' folder setting, display name and company file by the
// year of the return kind.
QString SourceProgramPath(int program, int kind, const returns::TDuvedorediINISettings& settings);
QString SourceProgramName(int program, int kind);
QString CompanyFileName(int program, int kind);
QString ProgramWord(int program);

// Lists the companies of the three source programs (window-free). A company
// file that cannot be read shows the scan error and raises it.
TCompanyListing ListCompanySources(int kind, const returns::TDuvedorediINISettings& settings);

class TCegvalasztasForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCegvalasztasForm(QWidget* parent = nullptr);
    ~TCegvalasztasForm() override;

    void Prepare(quint8 kind, bool correction);
    int ListCompanies();
    void UjActionExecute();
    void KorabbiakActionExecute();
    void KorabbibolActionExecute();
    void ListCegekActionExecute() { ListCompanies(); }
    // True when fileName is a return of the selected company.
    bool KorabbiOpenDialogCanClose(const QString& fileName);
    QString Caption() const;

    TCegRecords Companies;
    bool Correction = false;
    quint8 Kind = 0;

    QLabel* Label1;
    output::TTalvexListView* CegekLV;
    QPushButton* UjButton;
    QPushButton* KorabbiButton;
    QPushButton* KorabbibolButton;
    QPushButton* BezarButton;
    QAction* UjAction;
    QAction* KorabbiakAction;
    QAction* KorabbibolAction;
    QAction* ListCegekAction;
    QAction* BezarAction;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The record of the selected row; nullptr for none or a title row.
    TCegRecord* selectedCompany();
    std::vector<TCompanyListRow> m_rows;
};

// Lists the companies and shows the chooser; with none found, the information
// and the settings. Answers the modal result, or the company count (0) when
// nothing was shown.
int ChooseCompany(quint8 kind, bool correction);

} // namespace returns_ui
