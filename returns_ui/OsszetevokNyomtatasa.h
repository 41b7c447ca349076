#pragma once

#include <QDialog>
#include <QStringList>

#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// "Összetevők nyomtatása": which rows the row components listing of a main
// sheet shows, and the listing's preview.
namespace returns_ui
{

class TOsszetevokNyomtatasaForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOsszetevokNyomtatasaForm(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QRadioButton* AktualisRB;
    QRadioButton* MindRB;
    QPushButton* UjButton;
    QPushButton* BezarButton;
    QAction* OKAction;
    QAction* BezarAction;

    void OKActionExecute();
    void BezarActionExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The one dialog while it is shown.
extern TOsszetevokNyomtatasaForm* OsszetevokNyomtatasaForm;

// 6: the current row, 8: every row, 2: closed.
int AskComponentsScope();
// The listing's pages in the preview, offering pdfFileName for a PDF.
void ShowComponentsListing(std::vector<QStringList> pages, const QString& pdfFileName);

} // namespace returns_ui
