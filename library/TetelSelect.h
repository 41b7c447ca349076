#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QAction;
class QListWidget;
class QPushButton;

// The modal item picker: a list of lines, the index of the chosen one back.
namespace library
{

class TIntegerList;
class TIntegerListComponent;

class TTetelSelectForm : public QDialog
{
    Q_OBJECT
public:
    // Called instead of closing when a line is chosen; it decides whether
    // and how the form closes.
    using TSelectHandler = std::function<void(TTetelSelectForm* Form)>;

    explicit TTetelSelectForm(QWidget* Parent = nullptr);
    ~TTetelSelectForm() override;

    void SetSelectHandler(TSelectHandler Handler) { m_onSelect = std::move(Handler); }
    // The codes kept parallel to the lines.
    TIntegerList* Kodok() const;
    // Double click, Space, Enter and the select button end up here.
    void SelectLine();

    QListWidget* TetelekListBox;
    QPushButton* BTN_Select;
    QPushButton* BTN_Exit;
    QAction* KilepAction;
    TIntegerListComponent* KodokIL;

signals:
    // The form has been shown (queued: the modal loop runs when it arrives).
    void Shown();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TSelectHandler m_onSelect;
};

// -1 at once for no items; otherwise the picker is shown modally with the
// line ItemIndex selected (the first when ItemIndex is not a line) and the
// chosen line's index comes back, -1 when the picker was left. TabWidth is in
// the list's tab units (quarters of an average character); Codes may be null.
int SelectTetel(const QString& Caption, const QStringList& Items, int ItemIndex, const TIntegerList* Codes,
                int TabWidth, TTetelSelectForm::TSelectHandler OnSelect = {});

} // namespace library
