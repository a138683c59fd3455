#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace quillwort
{
/** Four cascaded two-pole Chamberlin state-variable low-passes (damping 1), each stepped
    twice per sample: f = 2 sin(pi * fc / (2 * N * fs)). Gain at DC is 1. */
struct LowPassFilter
{
    static constexpr int kNumStages = 4;

    float frequencyScale = 0.0f; // (pi/2) / (N * fs) radians per hertz
    float coefficient = 0.0f;
    float low[8] {};
    float band[8] {};

    void reset() noexcept;
    void process (float* samples, int numSamples) noexcept;
};

/** One channel of the waveshaper: drive, 4x zero-stuffing, Spectrum low-pass, curve,
    20 kHz low-pass, decimation. */
struct Distortion
{
    int32_t oversamplingFactor = 2;
    LowPassFilter inputFilter;
    LowPassFilter outputFilter;
    int32_t requestedOversamplingFactor = 4;
    std::vector<float> driveBuffer;
    std::vector<float> oversampledBuffer;

    float appliedSpectrum = std::numeric_limits<float>::quiet_NaN(); // what the input low-pass is set for

    /** Coefficients at or above 2 sin(3 pi / 16) ~ 1.111 are never used; the bound of
        stability is sqrt(5) - 1 ~ 1.236. Only rates below 11789 Hz ever reach it. */
    float maximumCutoff = 0.0f;

    void prepare (float sampleRate, int maximumBlockSize);
    void reset() noexcept;
    /** The input low-pass's cutoff follows Spectrum (held to the stable limit). */
    void setSpectrum (float spectrum) noexcept;
    void processBlock (const float* input, int type, const float* drive, float spectrum, float* output, int numSamples) noexcept;

    /** Highest stable cutoff at this sample rate; above 11789 Hz every cutoff up to 20 kHz is stable. */
    static float stableCutoffLimit (float sampleRate) noexcept;
};
} // namespace quillwort
