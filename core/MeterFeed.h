#pragma once

#include <atomic>

namespace qv::core
{

/** Lock-free publishing of extreme values from the audio thread to the editor.
    The producer only moves a value towards its extreme; the reader takes it by exchanging it with 0,
    so every reading is the extreme since the previous one. Values keep gathering while nobody reads
    them: a reader that starts late takes and discards first, or it shows the extreme of the whole
    time it was away. */
namespace meter
{
/** Raises the stored value to v if v is larger (compare-and-swap loop, never waits). */
inline void raiseTo (std::atomic<float>& slot, float v) noexcept
{
    auto current = slot.load (std::memory_order_relaxed);
    while (v > current && !slot.compare_exchange_weak (current, v, std::memory_order_relaxed))
    {
    }
}

/** Lowers the stored value to v if v is smaller (compare-and-swap loop, never waits). */
inline void lowerTo (std::atomic<float>& slot, float v) noexcept
{
    auto current = slot.load (std::memory_order_relaxed);
    while (v < current && !slot.compare_exchange_weak (current, v, std::memory_order_relaxed))
    {
    }
}

/** Takes the extreme value published since the last call and starts over from 0. */
inline float take (std::atomic<float>& slot) noexcept
{
    return slot.exchange (0.0f, std::memory_order_relaxed);
}
} // namespace meter

/** Peak and RMS readings of one signal point, left and right, linear full scale 1.0. */
struct LevelTap
{
    std::atomic<float> peak[2]{{0.0f}, {0.0f}};
    std::atomic<float> rms[2]{{0.0f}, {0.0f}};
    std::atomic<bool> clipped{false}; // set once any block's peak exceeded 1.0; cleared by the editor
};

/** What a product publishes for its editor's meters and gain-reduction views. */
struct MeterFeed
{
    LevelTap input;
    LevelTap output;

    /** Deepest (most negative) gain change in dB; 0 means none. Slot 0 holds the deepest since the
        gain-reduction view last took it (its bar and history); slot 1 the deepest since the user last
        reset it (its "max" readout), read without taking. */
    std::atomic<float> gainReductionDb[2]{{0.0f}, {0.0f}};
};

} // namespace qv::core
