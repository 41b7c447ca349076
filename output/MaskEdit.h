#pragma once

// A single-line edit typed through the library's edit masks ("9" optional
// digit, "0" required digit, literals passed over), as the old masked edit
// did; Qt's own input masks read those characters the other way round.

#include "platform/EditMask.h"

#include <QLineEdit>

#include <memory>

namespace output
{

class TMaskEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget* parent = nullptr);
    TMaskEdit(const QString& Mask, QWidget* parent);
    ~TMaskEdit() override;

    // An empty mask makes it a plain edit.
    void SetEditMask(const QString& Mask);
    QString EditMask() const;
    // Shows a stored value (through the mask when there is one).
    void SetValue(const QString& Value);
    // The text as stored: a masked text without what the mask does not keep.
    QString Value() const;
    // Typed letters become capitals.
    bool UpperCase = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void show(int cursor);

    std::unique_ptr<platform::TMaskEditState> m_mask;
};

} // namespace output
