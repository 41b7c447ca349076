#pragma once

// The path warning: a borderless note that stays on top under the database
// folder field of the program configuration page and never takes the focus.

#include <QPoint>
#include <QWidget>

class QFrame;

namespace library
{
class TFormattedLabel;
}

namespace maintenance
{

class TUtvonalFigyelmeztetoForm : public QWidget
{
    Q_OBJECT

public:
    explicit TUtvonalFigyelmeztetoForm(QWidget* Parent = nullptr);

    static QString WarningText();

    QFrame* Shape1;
    library::TFormattedLabel* Label1;

    // Shows the note without activating it; hides it.
    void ShowPathWarning();
    void HidePathWarning();
    bool WarningShown() const { return m_shown; }
    // Left edge 100 pixels left of Field's left edge, top 2 pixels below its
    // bottom, in screen coordinates.
    void PlaceUnder(const QWidget* Field);
    void Label1Click();

protected:
    void mousePressEvent(QMouseEvent* Event) override;

private:
    bool m_shown = false;
};

// The one note of the program, created on first use.
TUtvonalFigyelmeztetoForm& UtvonalFigyelmeztetoForm();

} // namespace maintenance
