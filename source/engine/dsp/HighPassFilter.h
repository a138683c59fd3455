#pragma once

#include <cstdint>

namespace quillwort
{
/** Clean path: four cascaded two-pole Chamberlin state-variable high-passes (damping 1),
    each stepped four times per sample, with a per-sample cutoff read from a sine table. */
struct HighPassFilter
{
    static constexpr int kNumStages = 4;
    static constexpr int32_t kTableSize = 2048;

    float frequencyScale = 0.0f; // (pi/4) / fs
    float low[8] {};
    float band[8] {};
    int32_t tableSize = kTableSize;
    float sineTable[kTableSize];
    float tableScale; // (size - 1) / (2 pi), not size / (2 pi)

    /** Cutoffs are limited to keep the coefficient below 2 sin(3 pi / 16) ~ 1.111 where the
        20 kHz top of the range would otherwise pass the bound sqrt(5) - 1 (rates below 23578 Hz). */
    float maximumCutoff = 3.0e38f;

    HighPassFilter() noexcept;

    void prepare (float sampleRate) noexcept;
    void reset() noexcept;
    void process (const float* input, const float* cutoffs, float* output, int numSamples) noexcept;

    /** g = 2 (t[k] + (t[k+1] - t[k]) frac), index = (frequencyScale * tableScale) * cutoff. */
    float coefficientFor (float cutoff) const noexcept;

    static float stableCutoffLimit (float sampleRate) noexcept;
};
} // namespace quillwort
