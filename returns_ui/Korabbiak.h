#pragma once

#include "returns/LocalTypes.h"

#include <QDialog>

#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QPushButton;

namespace output
{
class TTalvexListView;
}

// The returns the workspace stored in a company's folder, reopened: the
// months with an ordinary return ("Korábbi bevallások"), or the months with
// corrections and the corrections of one period.
namespace returns_ui
{

using returns::TCegRecord;

// The names of the files in folder made of code, wildcards characters of any
// kind and ".xml", matched ignoring case, in name order.
QStringList StoredReturnFiles(const QString& folder, const QString& code, int wildcards);
// The two characters after code in a stored file's name as a number (0 when
// they are not one): the month, or after the month the correction number.
int StoredFileNumber(const QString& fileName, int at);
// The Hungarian name of a month ("március"); the number itself outside 1..12.
QString MonthNameOf(int month);

class TKorabbiakForm : public QDialog
{
    Q_OBJECT
public:
    explicit TKorabbiakForm(QWidget* parent = nullptr);
    ~TKorabbiakForm() override;

    int ListEarlierReturns(quint8 kind, const TCegRecord& company, bool correction);
    void ModositActionExecute();

    quint8 Kind = 0;
    bool Correction = false;
    TCegRecord Company;
    // Parallel to the list's lines: the full file name and the month.
    QStringList FileNamesLC;
    std::vector<int> HonapokILC;

    QLabel* CegnevLabel;
    QLabel* AdoszamLabel;
    QListWidget* HonapokLB;
    QPushButton* BitBtn2;
    QPushButton* BezarButton;
    QAction* ModositAction;
    QAction* BezarAction;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TOnreviziokForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOnreviziokForm(QWidget* parent = nullptr);
    ~TOnreviziokForm() override;

    int Prepare(quint8 kind, const TCegRecord& company, int month);
    int ListCorrections(int selectIndex);
    void ModositActionExecute();

    quint8 Kind = 0;
    int Month = 0; // 0: every month
    TCegRecord Company;
    // Parallel to the list's rows: the full file name and the correction number.
    QStringList FileNamesLC;
    std::vector<int> SorszamokIL;

    QLabel* CegnevLabel;
    QLabel* AdoszamLabel;
    QLabel* HonapTextLabel;
    QLabel* HonapLabel;
    output::TTalvexListView* HelyesbitesekLV;
    QPushButton* BitBtn2;
    QPushButton* BezarButton;
    QAction* ModositAction;
    QAction* BezarAction;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The earlier returns of a company, or with none the information alone.
void ShowEarlierReturns(quint8 kind, const TCegRecord& company, bool correction);
// The corrections of a period (month 0: all); shown also when empty.
int ShowPeriodCorrections(quint8 kind, const TCegRecord& company, int month);

} // namespace returns_ui
