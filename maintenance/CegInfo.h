#pragma once

// The company information box: one company database's name, address, tax
// number, last edit, last backup and record counts.

#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QLabel;

namespace maintenance
{

struct TKarbantartasAdatok;

// What the box shows, read without a window.
struct TCompanyInfoTexts
{
    QString Cegnev, Cegcim, DBFileName, Adoszam, BizonylatokSzama, BizonylattetelekSzama, UtolsoSzerkesztes,
        UtolsoMentes, PartnerekSzama, CegKod;
};

// Opens the company database DBFileName of the job's database folder with
// the job's connection and reads the texts; false when it cannot be opened.
bool ReadCompanyInfo(const TKarbantartasAdatok& Job, const QString& DBFileName, const QString& CompanyName,
                     const QString& TaxNumber, qint32 Code, TCompanyInfoTexts& Texts);

class TCegInfoForm : public QDialog
{
    Q_OBJECT

public:
    // Answers instead of the modal run in tests (the box is filled).
    using THandler = std::function<void(TCegInfoForm& Form)>;

    explicit TCegInfoForm(QWidget* Parent = nullptr);

    QLabel* CegnevLabel;
    QLabel* CegcimLabel;
    QLabel* DBFileNameLabel;
    QLabel* AdoszamLabel;
    QLabel* BizonylatokSzamaLabel;
    QLabel* BizonylattetelekSzamaLabel;
    QLabel* UtolsoSzerkesztesLabel;
    QLabel* UtolsoMentesLabel;
    QLabel* PartnerekSzamaLabel;
    QLabel* CegKodLabel;
    QAction* BezarAction;

    void Fill(const TCompanyInfoTexts& Texts);
    void BezarActionExecute();

    static void SetHandler(THandler Handler);
    static const THandler& Handler();
};

// Fills and shows the box modally for the current job; nothing is shown when
// the company database cannot be opened.
void ShowCompanyInfo(const QString& DBFileName, const QString& CompanyName, const QString& TaxNumber, qint32 Code);

} // namespace maintenance
