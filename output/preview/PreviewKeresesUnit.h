#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QPushButton;

namespace output
{

// "Keresés": the text, mode and options of a search in the preview.
class TPreviewKeresesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPreviewKeresesForm(QWidget* parent = nullptr);

    // Bit 1: letter case matters; bit 2: from the current page.
    int GetOptions() const;
    void SetOptions(int options);
    // 0 at the start of a word, 1 anywhere, 2 whole phrase.
    int GetMode() const;
    void SetMode(int mode);
    QString Text() const;

    QLineEdit* SzovegEdit;
    QCheckBox* KisNagyBetuCB;
    QCheckBox* FromCurrentPageCB;
    QRadioButton* Kereses1RB;
    QRadioButton* Kereses2RB;
    QRadioButton* Kereses3RB;
    QPushButton* KeresButton;
    QPushButton* BezarButton;
    bool TextChanged = false;

    // What showing the dialog does (also when a handler answers instead).
    void Prepare();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void KeresButtonClick();
};

} // namespace output
