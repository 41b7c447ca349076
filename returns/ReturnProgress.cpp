/*
 * Routes progress reports to one process-wide sink pointer, or to a do-nothing base-class object
 * while that pointer is null.
 */
#include "returns/ReturnProgress.h"

namespace returns
{

namespace
{

TReturnProgress*& installed()
{
    static TReturnProgress* sink = nullptr;
    return sink;
}

} // namespace

TReturnProgress::~TReturnProgress() = default;

void TReturnProgress::Show(const QString&, const QString&, int) {}

void TReturnProgress::SetMessage(const QString&) {}

void TReturnProgress::Step(int) {}

void TReturnProgress::Close() {}

TReturnProgress& ReturnProgress()
{
    static TReturnProgress silent;
    TReturnProgress* sink = installed();
    return sink ? *sink : silent;
}

void SetReturnProgress(TReturnProgress* sink)
{
    installed() = sink;
}

TReturnProgressScope::TReturnProgressScope(const QString& message, const QString& caption, int max)
{
    ReturnProgress().Show(message, caption, max);
}

TReturnProgressScope::~TReturnProgressScope()
{
    // The sink is looked up anew here, so one installed during the scope gets this Close without
    // the Show.
    ReturnProgress().Close();
}

} // namespace returns
