/*
 * Runs the preview's dialogs either through one process-wide handler or with exec(), and lets a
 * scope object swap that handler and put the earlier one back.
 */
#include "output/preview/ModalRunner.h"

#include <QDialog>

namespace output
{

namespace
{
TModalHandler& handlerSlot()
{
    static TModalHandler handler;
    return handler;
}
} // namespace

int RunModal(QDialog& dialog)
{
    if (const TModalHandler& handler = handlerSlot()) {
        const int result = handler(dialog);
        // exec() is skipped here, so result() has to be set by hand.
        dialog.setResult(result);
        return result;
    }
    return dialog.exec();
}

void SetModalHandler(TModalHandler handler)
{
    handlerSlot() = std::move(handler);
}

const TModalHandler& ModalHandler()
{
    return handlerSlot();
}

TModalHandlerScope::TModalHandlerScope(TModalHandler handler) : m_previous(handlerSlot())
{
    handlerSlot() = std::move(handler);
}

TModalHandlerScope::~TModalHandlerScope()
{
    handlerSlot() = m_previous;
}

} // namespace output
