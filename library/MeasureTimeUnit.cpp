/*
 * Accumulates elapsed time and run counts in a fixed set of slots; each start subtracts the clock
 * reading and each stop adds a later one.
 */
#include "library/MeasureTimeUnit.h"

#include <QElapsedTimer>

namespace library
{

TMeasureTime::TMeasureTime()
{
    Enabled = 1;
    Reset();
}

qint64 TMeasureTime::now()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed();
}

void TMeasureTime::Reset()
{
    // now() counts nanoseconds, hence 10^9 ticks a second.
    m_frequency = 1000000000;
    m_slots.fill(TSlot{});
}

void TMeasureTime::ResetSlot(int Index)
{
    if (valid(Index)) m_slots[static_cast<size_t>(Index)] = TSlot{};
}

void TMeasureTime::StartSlot(int Index)
{
    // Subtracting keeps the earlier total: from zero, a start at 100 and a stop at 350 leave 250,
    // and the next run adds to that.
    if (Enabled && valid(Index)) m_slots[static_cast<size_t>(Index)].Counter -= now();
}

void TMeasureTime::StopSlot(int Index)
{
    if (!Enabled || !valid(Index)) return;
    TSlot& slot = m_slots[static_cast<size_t>(Index)];
    slot.Counter += now();
    ++slot.Count;
}

TMeasureTime::TSlot TMeasureTime::Slot(int Index) const
{
    return valid(Index) ? m_slots[static_cast<size_t>(Index)] : TSlot{};
}

double TMeasureTime::ElapsedSeconds(int Index) const
{
    return m_frequency > 0 ? static_cast<double>(Slot(Index).Counter) / static_cast<double>(m_frequency)
                           : 0.0;
}

} // namespace library
