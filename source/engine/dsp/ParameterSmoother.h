#pragma once

#include <cstdint>
#include <cstring>

namespace quillwort
{
/** One-pole glide of a control value towards its per-block target.
    c = 1 - exp(-2*pi / (0.25 * fs)) puts the pole at 4 Hz (time constant ~39.8 ms). */
struct ParameterSmoother
{
    float coefficient = 0.0f;
    float current = 0.0f;
    float sampleRate = 44100.0f;
    int32_t state = -1; // -1: gliding; anything else: jump to the next target

    void prepare (float newSampleRate) noexcept;
    void reset() noexcept { state = 0; }
    void process (float target, float* values, int numSamples) noexcept;

    /** The per-block decisions of process: takes a pending jump, and fills values when resting.
        Returns true when the block glides, which is then the caller's loop. With restWhereStopped,
        a glide whose step no longer changes the value rests there: every step would give it again. */
    bool beginBlock (float target, float* values, int numSamples, bool restWhereStopped = true) noexcept;

    /** Whether a step towards target gives the value bit for bit again, so every later step does. */
    bool stoppedTowards (float target) const noexcept
    {
        const float next = current + (target - current) * coefficient;
        return std::memcmp (&next, &current, sizeof next) == 0;
    }
};
} // namespace quillwort
