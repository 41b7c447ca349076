/*
 * Checks that a progress scope reports opening, each step and closing to the installed sink, even
 * when an exception leaves the scope, and that a scope without a sink reports nothing. The sink
 * used here writes its calls into one list, in order.
 */
#include "returns/ReturnProgress.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace returns;

namespace
{

struct RecordingProgress : TReturnProgress
{
    QStringList calls;
    void Show(const QString& message, const QString& caption, int max) override
    {
        calls << QString("show %1|%2|%3").arg(message, caption).arg(max);
    }
    void Step(int by) override { calls << QString("step %1").arg(by); }
    void Close() override { calls << "close"; }
};

} // namespace

TEST(ReturnProgress, ScopeClosesTheReportOnEveryWayOut)
{
    RecordingProgress sink;
    SetReturnProgress(&sink);
    try {
        TReturnProgressScope scope("3 személy adatainak gyűjtése...", "Folyamat", 3);
        scope.Step();
        throw std::runtime_error("rendering failed");
    } catch (const std::runtime_error&) {
    }
    // The sink is a local of this test, so the installed pointer must not outlive it.
    SetReturnProgress(nullptr);
    EXPECT_EQ(sink.calls,
              (QStringList{"show 3 személy adatainak gyűjtése...|Folyamat|3", "step 1", "close"}));

    // Without a sink nothing is recorded anywhere.
    TReturnProgressScope silent("x", "y", 1);
    silent.Step();
    EXPECT_EQ(sink.calls.size(), 3);
}
