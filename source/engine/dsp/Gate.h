#pragma once

#include <cstdint>

namespace quillwort
{
enum GateState : int32_t
{
    Closed = 0,
    Attack = 1,
    Hold = 2,
    Release = 3
};

/** Gate with attack, a fixed 10 ms hold and release; writes a 0..1 gain over the detector. */
struct Gate
{
    float sampleRate = 44100.0f;
    int32_t state = Closed;
    float envelope = 0.0f;
    float threshold = 0.0f;
    float attackCoefficient = 0.0f;
    float holdCounter = 0.0f;
    float holdSamples = 0.0f;
    float releaseCoefficient = 0.0f;

    void prepare (float newSampleRate) noexcept { sampleRate = newSampleRate; }
    void reset() noexcept
    {
        state = Closed;
        envelope = 0.0f;
    }
    void setParameters (float thresholdDecibels, float attackMilliseconds, float releaseMilliseconds) noexcept;
    void process (float* values, int numSamples) noexcept;

    /** 1 - exp(-2*pi / (T * fs)): product in float, division in double, exponential in float. */
    static float timeCoefficient (float seconds, float sampleRate) noexcept;
};
} // namespace quillwort
