#pragma once

namespace quillwort
{
/** Which implementation of the filter-and-shaper core a SignalChain runs. */
enum class EnginePath : int
{
    Straightforward = 0, // the scalar stage objects, one call per stage
    Sse2,                // fused wavefront kernel, SSE2 (every x86-64 CPU)
    Avx2                 // the same kernel on 256-bit vectors
};

namespace fast
{
/** What a block leaves for the next one to finish. The last output sample leaves the two
    low-pass cascades at the fourth-last oversampled position; the three positions after it
    only advance the stage states. Instead of draining them at the end of the block (a chain of
    dependent steps after the last input), the block keeps its wavefront here and the next block
    runs them in its first frames, where the output cascade waits for its first input anyway.
    Every lane performs the same operations either way, so states and outputs stay the same. */
struct KernelCarry
{
    // Lanes 0..3: the left channel's stages 0..3, lanes 4..7 the right's. Input cascade: stage s
    // has taken position -1 - s (relative to the next block); output cascade: every stage -4.
    float inputLow[8] {}, inputBand[8] {}, outputLow[8] {}, outputBand[8] {};
    float inputCoefficient[2] {}, outputCoefficient[2] {};
    float lastDry[2] {}; // the block's last distortion input (Parabolic adds it to those positions)
    int type = 0;
    bool pending = false;
};

/** One block of the fused clean high-pass and distortion paths for two channels. The state
    arrays are the stage states of the scalar filter objects (stages 0..3 used); they are read
    at the start and written back at the end, so both implementations can take turns. */
struct FastBlock
{
    const float* dry[2] {};        // distortion inputs (tilted in stereo)
    const float* drive = nullptr;  // linear drive per sample, shared
    const float* cleanIn[2] {};    // high-pass inputs
    float* cleanOut[2] {};         // high-pass outputs (may equal cleanIn)
    float* wet[2] {};              // decimated distortion outputs
    const float* highPassCoefficients = nullptr; // g per sample, shared

    float* inputLow[2] {};
    float* inputBand[2] {};
    float* outputLow[2] {};
    float* outputBand[2] {};
    float* highPassLow[2] {};
    float* highPassBand[2] {};
    float inputCoefficient[2] {};
    float outputCoefficient[2] {};

    int numSamples = 0;
    int type = 0;

    /** Set by the kernel: whether every stage state it stores is finite (with a carry: the
        states the carried work leads to). */
    bool* statesFinite = nullptr;

    /** Optional, stereo only. Blocks of at least 8 frames then leave the low-pass cascades'
        last positions in it instead of in the state arrays, and continue a pending carry of the
        same curve and coefficients; any other pending carry is settled first. */
    KernelCarry* carry = nullptr;
};

/** Runs a pending carry's work into the block's low-pass state arrays (inputLow, inputBand,
    outputLow, outputBand), as a full block would have left them, and clears it. */
void settleSse2 (KernelCarry& carry, const FastBlock& stages) noexcept;
void settleAvx2 (KernelCarry& carry, const FastBlock& stages) noexcept;

/** What the clean-path coefficient needs: index = indexScale * min(cutoff, maximumCutoff),
    indexScale being frequencyScale * tableScale, formed once. */
struct HighPassCoefficientSource
{
    const float* table = nullptr;
    float indexScale = 0.0f;
    float maximumCutoff = 0.0f;
};

void highPassCoefficientsSse2 (const HighPassCoefficientSource& source, const float* cutoffs, float* coefficients, int n) noexcept;
void highPassCoefficientsAvx2 (const HighPassCoefficientSource& source, const float* cutoffs, float* coefficients, int n) noexcept;

/** The kernel runs 4x oversampling only. */
inline constexpr int kOversamplingFactor = 4;

void processSse2 (const FastBlock& block) noexcept;
void processAvx2 (const FastBlock& block) noexcept;

bool cpuHasAvx2() noexcept;

/** The fastest path this CPU runs, unless GALLIVANT_ENGINE names "sse2" or "straightforward". */
EnginePath defaultEnginePath() noexcept;

/** The path actually run when `requested` is asked for on this CPU. */
EnginePath supportedEnginePath (EnginePath requested) noexcept;

/** The vectorised curve as the kernel applies it: y = curve(x) (+ added, for Parabolic).
    For tests; n is any count. */
void shapeSse2 (int type, const float* x, const float* added, float* y, int n) noexcept;
void shapeAvx2 (int type, const float* x, const float* added, float* y, int n) noexcept;

enum class Approximation : int
{
    Exp = 0,
    Sin,
    Tanh
};

/** The vectorised approximations of the single-precision library functions, for tests. */
void approximateSse2 (Approximation function, const float* x, float* y, int n) noexcept;
void approximateAvx2 (Approximation function, const float* x, float* y, int n) noexcept;
} // namespace fast
} // namespace quillwort
