#pragma once

#include "engine/dsp/Distortion.h"
#include "engine/dsp/kernel/Chain.h"
#include "engine/dsp/kernel/Engine.h"
#include "engine/dsp/Gate.h"
#include "engine/dsp/HighPassFilter.h"
#include "engine/dsp/SmootherBank.h"
#include "engine/RealtimeAnnotations.h"
#include "parameters/ParameterCatalogue.h"

#include <array>
#include <limits>
#include <vector>

namespace quillwort
{
/** The ten raw parameter values of one block, in the catalogue's units. */
using ChainParameters = ParameterValues;

/** The block driver: gate detector, tilt, clean high-pass path and distortion path,
    wet sum and dry/wet mix. Free of any framework so it can be tested and measured alone. */
class SignalChain
{
public:
    SignalChain() = default;
    // The kernel's block layout points into this object's buffers and stages.
    SignalChain (const SignalChain&) = delete;
    SignalChain& operator= (const SignalChain&) = delete;

    /** Allocates the block buffers; raises the reset flag. Not for the audio thread.
        A rate that is not positive and finite, or a size below 1, leaves the chain unprepared:
        it then processes nothing until a valid prepare. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** The next block starts from cleared stage states with every smoother on its target. */
    void requestReset() noexcept
    {
        resetRequested = true;
        silence.held = silence.candidate = false;
    }

    /** Processes numSamples (at most the prepared maximum) in place. channels holds
        numOutputs pointers; channel 1 of a mono-to-stereo layout is written, not read.
        Supported: 1 -> 1, 1 -> 2, 2 -> 2. A non-finite parameter value counts as its last valid
        value and others are held to their ranges, so no host value reaches a table unchecked. */
    void process (float* const* channels, int numInputs, int numOutputs, int numSamples, const ChainParameters& parameters) noexcept GALLIVANT_NONBLOCKING;

    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }
    bool isPrepared() const noexcept { return maximumBlockSize > 0; }

    /** The fused vector kernel is chosen at construction (the widest this CPU runs); tests and
        benchmarks may switch while no block is processed. Unsupported requests fall back. */
    void setEnginePath (EnginePath path) noexcept
    {
        enginePath = fast::supportedEnginePath (path);
        silence.held = silence.candidate = false;
    }
    EnginePath getEnginePath() const noexcept { return enginePath; }

    /** Work saved where the samples are known without it; each writes exactly what the full
        chain writes. Switched off only to compare with the full chain, between blocks. */
    struct ShortCuts
    {
        bool restWhereStopped = true; // a glide whose step stopped changing the value rests there
        bool silence = true;          // silent input at a fixed point of the chain: a scan and a fill
    };
    void setShortCuts (ShortCuts newShortCuts) noexcept
    {
        shortCuts = newShortCuts;
        smoothers.restWhereStopped = newShortCuts.restWhereStopped;
        silence.held = silence.candidate = false;
    }

    /** Whether the last block ended at rest on silent input with every output sample +0: further
        silent blocks with the same values write +0 and change nothing, so a host may skip them. */
    bool restsOnSilence() const noexcept { return silence.held && silence.outputZero; }

    /** Blocks that took the silence short-cut so far, and which smoothers glided in the last
        block (bit k for smoother k); for tests and measurements. */
    long long getSilentBlockCount() const noexcept { return silentBlocks; }
    unsigned getGlidingControls() const noexcept { return lastGliding; }

    /** Linear drive factor from Gain: 10^(dB / 10), a tenth as exponent on purpose. */
    static float driveFactor (float gainDecibels) noexcept;

    /** Read-only views of the stages, for tests and tools that compare states. */
    const ParameterSmoother& getDriveSmoother() const noexcept { return smoothers.driveSmoother; }
    const ParameterSmoother& getSpectrumSmoother() const noexcept { return smoothers.spectrumSmoother; }
    const ParameterSmoother& getDryWetSmoother() const noexcept { return smoothers.dryWetSmoother; }
    const Gate& getGate() const noexcept { return gate; }
    const HighPassFilter& getHighPass (int channel) const noexcept { return channel == 0 ? highPassLeft : highPassRight; }
    /** The fast path leaves each block's last low-pass positions to the next block (see
        fast::KernelCarry); this view shows the states as a full block leaves them. Not for the
        audio thread. */
    const Distortion& getDistortion (int channel) const;

private:
    /** The filters' state arrays, stages 0..3 used: two per clean filter, four per distortion. */
    static constexpr int kStateArrays = 12;

    /** One block of the whole chain, after the layout is checked; returns which smoothers glided. */
    unsigned processBlock (float* const* channels, int numInputs, int numOutputs, int n, const ChainParameters& hostValues) noexcept;
    /** Silent input at a fixed point: the block is the remembered samples. Returns whether it
        was, having written them; otherwise nothing was written. */
    bool processSilence (float* const* channels, int numInputs, int numOutputs, int n, const ChainParameters& hostValues) noexcept;

    /** Everything a silent sample could change while the smoothers rest, laid out flat to be
        compared bit for bit. */
    struct StageSnapshot
    {
        float filters[kStateArrays][4];
        float carry[FastChain::kCarryValues];
        float envelope;
        int32_t gateState;
    };
    void takeSnapshot (StageSnapshot& snapshot) const noexcept;

    /** The fixed point on silence: proved by one sample that left every state as it was, and
        held while the values, layout and path stay those it was proved for. */
    struct Silence
    {
        bool held = false;
        bool outputZero = false;        // every remembered sample is +0
        bool candidate = false;         // the last silent block ended where it began: prove it next
        ChainParameters values;         // the host's values, compared bit for bit
        int numInputs = 0, numOutputs = 0;
        float output[2] {};
    };
    bool sameKey (const ChainParameters& hostValues, int numInputs, int numOutputs) const noexcept;

    void clearStageStates() noexcept;
    std::array<const float*, kStateArrays> stageStateArrays() const noexcept;
    bool stageStatesFinite() const noexcept;
    /** runChain returns whether the outputs and every filter stage state are finite after the
        block; a curve can hide a non-finite filter from the output (Binary Shred maps NaN to 0).
        runFastFilters returns whether the stage states are. */
    bool runChain (float* const* outputs, int numOutputs, int n, const ChainParameters& p, unsigned gliding) noexcept;
    bool runFastFilters (bool stereo, int type, int n, float spectrum, bool spectrumGlides) noexcept;
    /** The gate's gains over its detector; its coefficients only when their inputs change. */
    void runGate (const ChainParameters& p, int n) noexcept;

    ShortCuts shortCuts;
    Silence silence;
    StageSnapshot before {}, after {};
    long long silentBlocks = 0;
    unsigned lastGliding = ~0u;

    bool resetRequested = true;
    ChainParameters lastValid; // what a non-finite value from the host stands for
    int maximumBlockSize = 0;
    EnginePath enginePath = fast::defaultEnginePath();

    // Per-block values that only change with their inputs; NaN never equals, so a cleared cache
    // always recomputes.
    static constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
    float cachedGain = kUnset, cachedDrive = 0.0f;
    float cachedThreshold = kUnset, cachedAttack = kUnset, cachedRelease = kUnset;

    std::vector<float> dryLeft, dryRight, wetLeft, wetRight, gateValues, cleanLeft, cleanRight,
        driveValues, spectrumValues, tiltValues, distortionLevelValues, highPassLevelValues, dryWetValues;

    SmootherBank smoothers;
    Gate gate;
    HighPassFilter highPassLeft, highPassRight;
    Distortion distortionLeft, distortionRight;
    FastChain fastChain;
};
} // namespace quillwort
