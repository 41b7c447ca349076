#pragma once

#include <functional>

class QDialog;

// The one seam of the preview's own dialogs (print setup, margins, search,
// parameter groups): a handler set for tests and unattended runs gets the
// built dialog, may fill its controls and answers with the modal result
// instead of the dialog being shown.
namespace output
{

using TModalHandler = std::function<int(QDialog& dialog)>;

// The dialog's modal result: the handler's answer, or exec().
int RunModal(QDialog& dialog);
void SetModalHandler(TModalHandler handler);
const TModalHandler& ModalHandler();

class TModalHandlerScope
{
public:
    explicit TModalHandlerScope(TModalHandler handler);
    ~TModalHandlerScope();
    TModalHandlerScope(const TModalHandlerScope&) = delete;
    TModalHandlerScope& operator=(const TModalHandlerScope&) = delete;

private:
    TModalHandler m_previous;
};

} // namespace output
