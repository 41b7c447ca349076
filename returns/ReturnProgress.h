#pragma once

#include <QString>

namespace returns
{

// How the return code reports long work. The program installs a sink that
// drives its progress window; without one nothing is shown, so the documents,
// writers and converters run headless (tests, command-line tools).
class TReturnProgress
{
public:
    virtual ~TReturnProgress();
    // Opens (or reopens) the report; a bar is shown when max > 0.
    virtual void Show(const QString& message, const QString& caption, int max);
    virtual void SetMessage(const QString& message);
    virtual void Step(int by = 1);
    virtual void Close();
};

// The installed sink, or the silent default.
TReturnProgress& ReturnProgress();
// nullptr restores the silent default; the caller keeps ownership.
void SetReturnProgress(TReturnProgress* sink);

// Shows the report for a scope and closes it on every way out, exceptions
// included.
class TReturnProgressScope
{
public:
    TReturnProgressScope(const QString& message, const QString& caption, int max);
    ~TReturnProgressScope();
    TReturnProgressScope(const TReturnProgressScope&) = delete;
    TReturnProgressScope& operator=(const TReturnProgressScope&) = delete;

    void Step(int by = 1) { ReturnProgress().Step(by); }
};

} // namespace returns
