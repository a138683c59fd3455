#pragma once

#include "engine/dsp/ParameterSmoother.h"

#include <array>
#include <limits>

namespace quillwort
{
/** The six per-sample control smoothers of the chain, in processing order: drive, spectrum,
    tilt, distortion level, high-pass level, dry/wet. Each block fills their control buffers as
    ParameterSmoother::process would, step for step, with two short-cuts for resting smoothers
    and the gliding ones advanced two at a time. */
class SmootherBank
{
public:
    static constexpr int kNumControls = 6;
    static constexpr int kSpectrum = 1; // its place in the order above

    ParameterSmoother driveSmoother, spectrumSmoother, tiltSmoother, distortionSmoother, highPassSmoother, dryWetSmoother;

    /** A glide that stopped short of its target rests where it stopped (the same samples); off
        only to compare with the plain glide. Changed between blocks only. */
    bool restWhereStopped = true;

    void prepare (float sampleRate) noexcept;

    /** The next block starts every smoother on its target. */
    void reset() noexcept;

    /** Fills the first n values of each buffer for this block's targets. Returns which smoothers
        glide (bit k for smoother k); the others rest on their targets. */
    unsigned process (const float (&targets)[kNumControls], const std::array<float*, kNumControls>& buffers, int n) noexcept;

private:
    /** How far a control buffer already holds one value (count 0: unknown). */
    struct Fill
    {
        float value = std::numeric_limits<float>::quiet_NaN();
        int count = 0;
    };

    std::array<ParameterSmoother*, kNumControls> smoothers() noexcept;
    bool restOn (const float (&targets)[kNumControls], int n) const noexcept;

    Fill fills[kNumControls];
    float restingTargets[kNumControls] {}; // the targets all six rested towards in the last block
    int restingCount = 0;                  // how far all their buffers hold them (0: not all rest)
};
} // namespace quillwort
