#pragma once

#include <QtGlobal>

#include <array>

// Timing slots over the monotonic high-resolution clock.
namespace library
{

class TMeasureTime
{
public:
    static constexpr int SlotCount = 16;

    struct TSlot
    {
        // Accumulated clock ticks; while a slot runs it holds minus its start.
        qint64 Counter = 0;
        quint32 Count = 0;
    };

    TMeasureTime();

    // Reads the clock's frequency and clears every slot.
    void Reset();
    // Indexes outside 0 .. 15 are ignored, here and below.
    void ResetSlot(int Index);
    void StartSlot(int Index);
    // Adds the time since StartSlot and counts one measurement.
    void StopSlot(int Index);

    TSlot Slot(int Index) const;
    double ElapsedSeconds(int Index) const;
    qint64 Frequency() const { return m_frequency; }

    // 0 turns measuring off (Start and Stop do nothing).
    quint8 Enabled = 1;

private:
    static qint64 now();
    static bool valid(int Index) { return Index >= 0 && Index < SlotCount; }

    std::array<TSlot, SlotCount> m_slots{};
    qint64 m_frequency = 0;
};

} // namespace library
