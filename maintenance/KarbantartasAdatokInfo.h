#pragma once

// A developer's view of the job record, opened from a hidden action of the
// wizard window. It shows its fixed texts only.

#include <QDialog>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace maintenance
{

struct TKarbantartasAdatok;

class TKarbantartasAdatokInfoForm : public QDialog
{
    Q_OBJECT
public:
    explicit TKarbantartasAdatokInfoForm(QWidget* Owner = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* ProgramInfoLabel = nullptr;
    QLabel* ProgramPathLabel = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QAction* EscAction = nullptr;

    // The record's values would be filled here; the window shows its fixed texts.
    void Fill(const TKarbantartasAdatok& Job);

public slots:
    void EscActionExecute();
};

// Shows the window modally with the caption and frees it.
void ShowJobRecordInfo(const TKarbantartasAdatok& Job, const QString& Caption);

} // namespace maintenance
