#pragma once

#include "engine/dsp/Distortion.h"
#include "engine/dsp/kernel/Engine.h"
#include "engine/dsp/HighPassFilter.h"

#include <limits>
#include <vector>

namespace quillwort
{
/** The chain's side of the fused kernel (Engine.h): which of the chain's buffers and stage
    states the kernel's lanes use, the clean path's coefficient per sample, and the work a block
    leaves to the next one (fast::KernelCarry). */
class FastChain
{
public:
    /** What the kernel works on: the chain's buffers and stages, fixed until the next prepare. */
    struct Layout
    {
        const float* drive = nullptr;
        const float* dry[2] {};  // distortion inputs, tilted in stereo
        float* clean[2] {};      // clean path: in place in stereo; in mono dry[0] is filtered into clean[0]
        float* wet[2] {};
        Distortion* distortion[2] {};
        HighPassFilter* highPass[2] {};
    };

    FastChain() = default;
    // The block layouts point into this object.
    FastChain (const FastChain&) = delete;
    FastChain& operator= (const FastChain&) = delete;

    /** Sizes the coefficient buffer and points the stereo and mono block layouts at the chain's
        buffers and stages. Not for the audio thread. */
    void prepare (int maximumBlockSize, const Layout& layout);

    /** One block of the clean high-pass and distortion paths of both channels (in mono, of the
        left one), n >= 1. The distortions' coefficients must be set for the block. Returns whether
        every stage state is finite afterwards (in mono: the kernel's copy on spare lanes). */
    bool run (EnginePath path, bool stereo, int type, int n, bool spectrumGlides, const float* cutoffs) noexcept;

    /** Runs the work the last block left into the distortions' states, for the paths and layouts
        that use the stage objects themselves. */
    void settle() noexcept;

    /** Drops that work: the stage states are cleared or replaced anyway. */
    void dropCarry() noexcept { carry.pending = false; }

    /** Whether the last block left work to the next one. */
    bool carries() const noexcept { return carry.pending; }

    /** That work as plain values to compare bit for bit (all zero when there is none). */
    static constexpr int kCarryValues = 4 * 8 + 3 * 2 + 2;
    void copyCarry (float (&values)[kCarryValues]) const noexcept;

    /** With work left: the distortion's states as a block that left none would have left them. */
    const Distortion& settledView (int channel) const;

private:
    fast::HighPassCoefficientSource highPassSource() const noexcept;

    Layout layout;
    fast::KernelCarry carry;
    fast::FastBlock stereoBlock, monoBlock;
    float spareStates[6][8] {}; // mono: the kernel's right lanes

    std::vector<float> highPassCoefficients; // g per sample, shared by both sides
    // The coefficient while Spectrum rests, and how far the buffer holds it; NaN never equals,
    // so an unset cutoff always recomputes.
    float cachedCutoff = std::numeric_limits<float>::quiet_NaN(), cachedCoefficient = 0.0f;
    int cachedCount = 0;

    mutable Distortion settledCopies[2];
};
} // namespace quillwort
