#include "engine/dsp/SignalChain.h"

#include "engine/dsp/TransferCurves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quillwort
{
namespace
{
/** NaN and infinity have every exponent bit set, so adding one to the exponent field carries
    into the sign bit for them alone. Integer adds and ORs: loops over it vectorise. */
uint32_t carryOf (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) + 0x00800000u;
}

uint32_t nonFiniteCarry (const float* samples, int n) noexcept
{
    uint32_t carry = 0;
    for (int i = 0; i < n; ++i)
        carry |= carryOf (samples[i]);
    return carry & 0x80000000u;
}

bool allFinite (const float* samples, int n) noexcept { return nonFiniteCarry (samples, n) == 0; }

/** The tilt of one stereo sample: the clean path leans one way, the distorted path the other. */
struct Tilted
{
    float cleanLeft, cleanRight, dryLeft, dryRight;
};

inline Tilted tiltSample (float left, float right, float tilt) noexcept
{
    const float t = tilt * 0.2f;
    return { left * (1.0f + t), right * (1.0f - t), left * (1.0f - t), right * (1.0f + t) };
}

/** The wet sum and the dry/wet mix of one sample, in this order:
    wet = wet * gain * distortion level + clean * high-pass level, then out = (1 - w) * dry + w * wet. */
inline float mixSample (float dry, float wet, float gain, float distortionLevel, float clean, float highPassLevel, float w) noexcept
{
    const float summed = wet * gain * distortionLevel + clean * highPassLevel;
    return (1.0f - w) * dry + w * summed;
}

/** Stereo input and tilt in one pass: forms the tilted dry and clean signals of both channels
    and the gate's detector (the plain sum of both inputs, not their mean), and tells whether
    every input sample is finite. */
bool takeStereoInput (const float* __restrict left, const float* __restrict right, const float* __restrict tilt, float* __restrict dryLeft,
                      float* __restrict dryRight, float* __restrict cleanLeft, float* __restrict cleanRight, float* __restrict detector,
                      int n) noexcept
{
    uint32_t carry = 0;
    for (int i = 0; i < n; ++i)
    {
        const float l = left[i], r = right[i];
        const Tilted tilted = tiltSample (l, r, tilt[i]);
        cleanLeft[i] = tilted.cleanLeft;
        cleanRight[i] = tilted.cleanRight;
        dryLeft[i] = tilted.dryLeft;
        dryRight[i] = tilted.dryRight;
        detector[i] = l + r;
        carry |= carryOf (l) | carryOf (r);
    }
    return (carry & 0x80000000u) == 0;
}

/** The usual steady block: all six rested on these targets last time, over at least n samples,
    and nothing reset them since (a reset clears restingCount). Then their buffers need nothing. */
template <size_t N>
bool smoothersRestOn (const float (&targets)[N], const float (&restingTargets)[N], int restingCount, int n) noexcept
{
    if (n > restingCount)
        return false;
    bool same = true;
    for (size_t k = 0; k < N; ++k)
        same = same && restingTargets[k] == targets[k];
    return same;
}

/** ParameterSmoother::process for all six, step for step, except that the gliding ones advance
    two at a time: each glide is a chain of dependent operations, and two chains overlap.
    Returns which of them glide (bit k for smoother k); the others rest on their targets. */
template <size_t N>
unsigned processSmoothers (const std::array<ParameterSmoother*, N>& smoothers, const float (&targets)[N], const std::array<float*, N>& values,
                           int n, SmootherFill (&fills)[N], float (&restingTargets)[N], int& restingCount) noexcept
{
    int gliding[N];
    int numGliding = 0;
    unsigned mask = 0;
    for (size_t k = 0; k < N; ++k)
    {
        // A settled smoother whose buffer already holds its target needs nothing this block:
        // exactly what beginBlock would leave behind.
        ParameterSmoother& smoother = *smoothers[k];
        if (smoother.state == -1 && targets[k] == smoother.current && fills[k].value == targets[k] && fills[k].count >= n)
            continue;
        if (smoother.beginBlock (targets[k], values[k], n))
        {
            gliding[numGliding++] = static_cast<int> (k);
            mask |= 1u << k;
            fills[k] = {};
        }
        else
        {
            fills[k] = { targets[k], n };
        }
    }

    int g = 0;
    for (; g + 1 < numGliding; g += 2)
    {
        ParameterSmoother& a = *smoothers[static_cast<size_t> (gliding[g])];
        ParameterSmoother& b = *smoothers[static_cast<size_t> (gliding[g + 1])];
        const float targetA = targets[gliding[g]], targetB = targets[gliding[g + 1]];
        const float coefficientA = a.coefficient, coefficientB = b.coefficient;
        float* const valuesA = values[static_cast<size_t> (gliding[g])];
        float* const valuesB = values[static_cast<size_t> (gliding[g + 1])];
        float currentA = a.current, currentB = b.current;
        for (int i = 0; i < n; ++i)
        {
            currentA = currentA + (targetA - currentA) * coefficientA;
            currentB = currentB + (targetB - currentB) * coefficientB;
            valuesA[i] = currentA;
            valuesB[i] = currentB;
        }
        a.current = currentA;
        b.current = currentB;
    }
    if (g < numGliding)
        smoothers[static_cast<size_t> (gliding[g])]->process (targets[gliding[g]], values[static_cast<size_t> (gliding[g])], n);

    restingCount = 0;
    if (mask == 0)
    {
        restingCount = fills[0].count;
        for (size_t k = 0; k < N; ++k)
        {
            restingTargets[k] = targets[k];
            restingCount = std::min (restingCount, fills[k].count);
        }
    }
    return mask;
}

// The per-sample loops take restrict-qualified pointers so that the compiler vectorises them;
// each sample still sees the same operations in the same order.
void applyTilt (const float* __restrict tilt, float* __restrict dryLeft, float* __restrict dryRight, float* __restrict cleanLeft,
                float* __restrict cleanRight, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const Tilted tilted = tiltSample (dryLeft[i], dryRight[i], tilt[i]);
        cleanLeft[i] = tilted.cleanLeft;
        cleanRight[i] = tilted.cleanRight;
        dryLeft[i] = tilted.dryLeft;
        dryRight[i] = tilted.dryRight;
    }
}

/** mixSample over a block, writing the host's buffer. Returns whether every output sample is finite. */
bool mixWetAndDry (const float* __restrict dry, const float* __restrict wet, const float* __restrict gain,
                   const float* __restrict distortionLevel, const float* __restrict clean, const float* __restrict highPassLevel,
                   const float* __restrict wetProportion, float* __restrict out, int n) noexcept
{
    uint32_t carry = 0;
    for (int i = 0; i < n; ++i)
    {
        const float mixed = mixSample (dry[i], wet[i], gain[i], distortionLevel[i], clean[i], highPassLevel[i], wetProportion[i]);
        out[i] = mixed;
        carry |= carryOf (mixed);
    }
    return (carry & 0x80000000u) == 0;
}

/** mixWetAndDry for both channels in one pass: they share the gate's gains, the levels and the
    dry/wet proportion. */
bool mixStereo (const float* __restrict dryLeft, const float* __restrict dryRight, const float* __restrict wetLeft,
                const float* __restrict wetRight, const float* __restrict cleanLeft, const float* __restrict cleanRight,
                const float* __restrict gain, const float* __restrict distortionLevel, const float* __restrict highPassLevel,
                const float* __restrict wetProportion, float* __restrict outLeft, float* __restrict outRight, int n) noexcept
{
    uint32_t carry = 0;
    for (int i = 0; i < n; ++i)
    {
        const float mixedLeft = mixSample (dryLeft[i], wetLeft[i], gain[i], distortionLevel[i], cleanLeft[i], highPassLevel[i], wetProportion[i]);
        const float mixedRight =
            mixSample (dryRight[i], wetRight[i], gain[i], distortionLevel[i], cleanRight[i], highPassLevel[i], wetProportion[i]);
        outLeft[i] = mixedLeft;
        outRight[i] = mixedRight;
        carry |= carryOf (mixedLeft) | carryOf (mixedRight);
    }
    return (carry & 0x80000000u) == 0;
}
} // namespace

float SignalChain::driveFactor (float gainDecibels) noexcept
{
    return std::pow (10.0f, gainDecibels / 10.0f);
}

std::array<ParameterSmoother*, SignalChain::kNumControls> SignalChain::controlSmoothers() noexcept
{
    return { &driveSmoother, &spectrumSmoother, &tiltSmoother, &distortionSmoother, &highPassSmoother, &dryWetSmoother };
}

std::array<float*, SignalChain::kNumControls> SignalChain::controlBuffers() noexcept
{
    return { driveValues.data(), spectrumValues.data(), tiltValues.data(), distortionLevelValues.data(), highPassLevelValues.data(),
             dryWetValues.data() };
}

void SignalChain::prepare (double sampleRate, int newMaximumBlockSize)
{
    resetRequested = true;
    kernelCarry.pending = false;

    if (! (sampleRate > 0.0 && sampleRate <= static_cast<double> (std::numeric_limits<float>::max())) || newMaximumBlockSize < 1)
    {
        maximumBlockSize = 0;
        return;
    }

    maximumBlockSize = newMaximumBlockSize;
    const auto size = static_cast<size_t> (maximumBlockSize);
    for (auto* buffer : { &dryLeft, &dryRight, &wetLeft, &wetRight, &gateValues, &cleanLeft, &cleanRight,
                          &driveValues, &spectrumValues, &tiltValues, &distortionLevelValues, &highPassLevelValues, &dryWetValues,
                          &highPassCoefficients })
    {
        std::vector<float>().swap (*buffer); // release the earlier block first
        buffer->assign (size, 0.0f);
    }

    const auto rate = static_cast<float> (sampleRate);
    for (auto* smoother : controlSmoothers())
        smoother->prepare (rate);
    gate.prepare (rate);
    cachedThreshold = cachedAttack = cachedRelease = cachedCutoff = kUnset; // they depend on the rate
    for (auto& fill : controlFills)
        fill = {}; // new buffers
    restingCount = 0;

    distortionLeft.prepare (rate, maximumBlockSize);
    distortionRight.prepare (rate, maximumBlockSize);

    highPassLeft.prepare (rate);
    highPassRight.prepare (rate);

    highPassCoefficientCount = 0; // a new buffer
    layOutBlocks();
}

bool SignalChain::stageStatesFinite() const noexcept
{
    // Only the cascade's stages hold state; the arrays' other slots stay zero. Four floats from
    // each, no early exit: a few dozen instructions per block.
    static_assert (LowPassFilter::kNumStages == 4 && HighPassFilter::kNumStages == 4, "four stages per cascade");
    const float* const states[] { highPassLeft.low,
                                  highPassLeft.band,
                                  highPassRight.low,
                                  highPassRight.band,
                                  distortionLeft.inputFilter.low,
                                  distortionLeft.inputFilter.band,
                                  distortionLeft.outputFilter.low,
                                  distortionLeft.outputFilter.band,
                                  distortionRight.inputFilter.low,
                                  distortionRight.inputFilter.band,
                                  distortionRight.outputFilter.low,
                                  distortionRight.outputFilter.band };
    uint32_t carry = 0;
    for (const float* values : states)
        carry |= nonFiniteCarry (values, 4);
    return carry == 0;
}

namespace
{
/** Finishes a pending carry into the low-pass states of these two distortions. The SSE2 and
    AVX2 kernels settle alike, and this is a rare path. */
void settleInto (fast::KernelCarry& carry, Distortion& left, Distortion& right) noexcept
{
    fast::FastBlock stages;
    Distortion* const distortions[] { &left, &right };
    for (int c = 0; c < 2; ++c)
    {
        stages.inputLow[c] = distortions[c]->inputFilter.low;
        stages.inputBand[c] = distortions[c]->inputFilter.band;
        stages.outputLow[c] = distortions[c]->outputFilter.low;
        stages.outputBand[c] = distortions[c]->outputFilter.band;
    }
    fast::settleSse2 (carry, stages);
}
} // namespace

const Distortion& SignalChain::getDistortion (int channel) const
{
    const Distortion& distortion = channel == 0 ? distortionLeft : distortionRight;
    if (! kernelCarry.pending)
        return distortion;
    settledView[0] = distortionLeft;
    settledView[1] = distortionRight;
    fast::KernelCarry carry = kernelCarry;
    ScopedFlushDenormals flushDenormals; // as inside process
    settleInto (carry, settledView[0], settledView[1]);
    return settledView[channel == 0 ? 0 : 1];
}

void SignalChain::settleCarry() noexcept
{
    if (kernelCarry.pending)
        settleInto (kernelCarry, distortionLeft, distortionRight); // a change of path or layout
}

void SignalChain::clearStageStates() noexcept
{
    kernelCarry.pending = false;
    highPassLeft.reset();
    highPassRight.reset();
    distortionLeft.reset();
    distortionRight.reset();
}

void SignalChain::process (float* const* channels, int numInputs, int numOutputs, int numSamples, const ChainParameters& hostValues) noexcept GALLIVANT_NONBLOCKING
{
    if (numOutputs < 1 || numInputs < 1)
        return;

    if (maximumBlockSize <= 0)
    {
        // Unprepared, or the host's last prepare was unusable: silence until a valid one.
        for (int c = 0; c < std::min (numOutputs, 2); ++c)
            std::fill (channels[c], channels[c] + std::max (0, numSamples), 0.0f);
        return;
    }

    ScopedFlushDenormals flushDenormals;

    const int n = std::min (std::max (0, numSamples), maximumBlockSize);
    numInputs = std::min (numInputs, 2);
    numOutputs = std::min (numOutputs, 2);

    if (resetRequested)
    {
        for (auto* smoother : controlSmoothers())
            smoother->reset();
        restingCount = 0;
        gate.reset();
        clearStageStates();
        resetRequested = false;
    }

    // Values equal to the last checked ones need no check again: one compare in the usual case.
    ChainParameters p = hostValues;
    if (std::memcmp (&p, &lastValid, sizeof p) != 0)
    {
        sanitiseParameterValues (p, lastValid);
        lastValid = p;
    }

    // The drive factor first: its pow leads to the drive smoother and the kernel's first input,
    // and the input pass below runs while they complete.
    if (p.gain != cachedGain)
    {
        cachedGain = p.gain;
        cachedDrive = driveFactor (p.gain);
    }

    const float targets[kNumControls] { cachedDrive, p.spectrum, p.stereoTilt * 0.05f, p.distortion * 0.01f, p.highPass * 0.01f, p.dryWet * 0.01f };
    const unsigned gliding = smoothersRestOn (targets, restingTargets, restingCount, n)
                                 ? 0u
                                 : processSmoothers (controlSmoothers(), targets, controlBuffers(), n, controlFills, restingTargets, restingCount);

    // A faulty source upstream must not poison the filters for good.
    const bool stereo = numInputs > 1 && numOutputs > 1;
    const bool stereoTaken = stereo
                             && takeStereoInput (channels[0], channels[1], tiltValues.data(), dryLeft.data(), dryRight.data(),
                                                 cleanLeft.data(), cleanRight.data(), gateValues.data(), n);
    if (! stereoTaken)
    {
        // Other layouts, and stereo input with a non-finite sample (the host's buffers still
        // hold it): copy, replace what is not finite, then detector and tilt.
        std::copy (channels[0], channels[0] + n, dryLeft.data());
        if (numInputs > 1)
            std::copy (channels[1], channels[1] + n, dryRight.data());
        else if (numOutputs > 1)
            std::copy (dryLeft.data(), dryLeft.data() + n, dryRight.data());
        if (! (allFinite (dryLeft.data(), n) && (numOutputs < 2 || allFinite (dryRight.data(), n))))
        {
            for (int i = 0; i < n; ++i)
                dryLeft[i] = std::isfinite (dryLeft[i]) ? dryLeft[i] : 0.0f;
            if (numOutputs > 1)
                for (int i = 0; i < n; ++i)
                    dryRight[i] = std::isfinite (dryRight[i]) ? dryRight[i] : 0.0f;
        }

        // The detector is the plain sum of both inputs, not their mean.
        std::copy (dryLeft.data(), dryLeft.data() + n, gateValues.data());
        if (numInputs > 1)
            for (int i = 0; i < n; ++i)
                gateValues[i] = gateValues[i] + dryRight[i];
        if (numOutputs > 1)
            applyTilt (tiltValues.data(), dryLeft.data(), dryRight.data(), cleanLeft.data(), cleanRight.data(), n);
    }

    // The input is in the chain's own buffers now, so the mix writes the host's directly.
    if (! runChain (channels, numOutputs, n, p, gliding))
    {
        clearStageStates();
        for (int c = 0; c < numOutputs; ++c)
            std::fill (channels[c], channels[c] + n, 0.0f);
    }
}

bool SignalChain::runChain (float* const* outputs, int numOutputs, int n, const ChainParameters& p, unsigned gliding) noexcept
{
    const int type = static_cast<int> (p.type);
    const bool spectrumGlides = (gliding & (1u << kSpectrumControl)) != 0;

    // The fused kernel oversamples by 4 only; the scalar stages cover anything else.
    const bool fastPath = enginePath != EnginePath::Straightforward && distortionLeft.oversamplingFactor == fast::kOversamplingFactor
                          && distortionRight.oversamplingFactor == fast::kOversamplingFactor;

    if (! fastPath || numOutputs < 2)
        settleCarry(); // these paths work on the stage objects

    const float* gain = gateValues.data();
    const float* distortionLevel = distortionLevelValues.data();
    const float* highPassLevel = highPassLevelValues.data();

    // The gate's gains only reach the mix: formed after the filters, its sample-by-sample loop
    // runs while the kernel's last frames drain instead of before its first.
    auto runGate = [&] {
        if (p.threshold != cachedThreshold || p.attack != cachedAttack || p.release != cachedRelease)
        {
            cachedThreshold = p.threshold;
            cachedAttack = p.attack;
            cachedRelease = p.release;
            gate.setParameters (p.threshold, p.attack, p.release);
        }
        gate.process (gateValues.data(), n);
    };

    bool statesFinite = true;
    if (numOutputs > 1)
    {
        // Tilted already, with the input.
        if (fastPath)
        {
            statesFinite = runFastFilters (true, type, n, p.spectrum, spectrumGlides);
        }
        else
        {
            highPassLeft.process (cleanLeft.data(), spectrumValues.data(), cleanLeft.data(), n);
            highPassRight.process (cleanRight.data(), spectrumValues.data(), cleanRight.data(), n);

            distortionLeft.processBlock (dryLeft.data(), type, driveValues.data(), p.spectrum, wetLeft.data(), n);
            distortionRight.processBlock (dryRight.data(), type, driveValues.data(), p.spectrum, wetRight.data(), n);
            statesFinite = stageStatesFinite();
        }

        runGate();
        const bool outputsFinite = mixStereo (dryLeft.data(), dryRight.data(), wetLeft.data(), wetRight.data(), cleanLeft.data(),
                                              cleanRight.data(), gain, distortionLevel, highPassLevel, dryWetValues.data(), outputs[0],
                                              outputs[1], n);
        return outputsFinite && statesFinite;
    }
    else
    {
        if (fastPath)
        {
            // The kernel's right lanes run a spare copy in mono: the stages themselves are checked.
            runFastFilters (false, type, n, p.spectrum, spectrumGlides);
            statesFinite = stageStatesFinite();
        }
        else
        {
            highPassLeft.process (dryLeft.data(), spectrumValues.data(), cleanLeft.data(), n);
            distortionLeft.processBlock (dryLeft.data(), type, driveValues.data(), p.spectrum, wetLeft.data(), n);
            statesFinite = stageStatesFinite();
        }

        runGate();
        const bool outputFinite = mixWetAndDry (dryLeft.data(), wetLeft.data(), gain, distortionLevel, cleanLeft.data(), highPassLevel,
                                                dryWetValues.data(), outputs[0], n);
        return outputFinite && statesFinite;
    }
}

fast::HighPassCoefficientSource SignalChain::highPassSource() const noexcept
{
    fast::HighPassCoefficientSource source;
    source.table = highPassLeft.sineTable;
    source.indexScale = highPassLeft.frequencyScale * highPassLeft.tableScale;
    source.maximumCutoff = highPassLeft.maximumCutoff;
    return source;
}

void SignalChain::layOutBlocks() noexcept
{
    auto setChannel = [] (fast::FastBlock& block, int c, const float* dry, const float* cleanIn, float* cleanOut, float* wet,
                          Distortion& distortion, HighPassFilter& highPass) {
        block.dry[c] = dry;
        block.cleanIn[c] = cleanIn;
        block.cleanOut[c] = cleanOut;
        block.wet[c] = wet;
        block.inputLow[c] = distortion.inputFilter.low;
        block.inputBand[c] = distortion.inputFilter.band;
        block.outputLow[c] = distortion.outputFilter.low;
        block.outputBand[c] = distortion.outputFilter.band;
        block.highPassLow[c] = highPass.low;
        block.highPassBand[c] = highPass.band;
    };

    for (auto* block : { &stereoBlock, &monoBlock })
    {
        *block = {};
        block->drive = driveValues.data();
        block->highPassCoefficients = highPassCoefficients.data();
    }

    setChannel (stereoBlock, 0, dryLeft.data(), cleanLeft.data(), cleanLeft.data(), wetLeft.data(), distortionLeft, highPassLeft);
    setChannel (stereoBlock, 1, dryRight.data(), cleanRight.data(), cleanRight.data(), wetRight.data(), distortionRight, highPassRight);
    stereoBlock.carry = &kernelCarry;

    // In mono the right lanes run a throw-away copy of the left channel on spare states.
    setChannel (monoBlock, 0, dryLeft.data(), dryLeft.data(), cleanLeft.data(), wetLeft.data(), distortionLeft, highPassLeft);
    monoBlock.dry[1] = dryLeft.data();
    monoBlock.cleanIn[1] = dryLeft.data();
    monoBlock.cleanOut[1] = cleanRight.data();
    monoBlock.wet[1] = wetRight.data();
    monoBlock.inputLow[1] = spareStates[0];
    monoBlock.inputBand[1] = spareStates[1];
    monoBlock.outputLow[1] = spareStates[2];
    monoBlock.outputBand[1] = spareStates[3];
    monoBlock.highPassLow[1] = spareStates[4];
    monoBlock.highPassBand[1] = spareStates[5];
}

bool SignalChain::runFastFilters (bool stereo, int type, int n, float spectrum, bool spectrumGlides) noexcept
{
    distortionLeft.setSpectrum (spectrum);
    if (stereo)
        distortionRight.setSpectrum (spectrum);

    if (n <= 0)
        return stageStatesFinite();

    // Both clean filters have the same table and scale, so one coefficient serves both sides.
    float* coefficients = highPassCoefficients.data();
    if (spectrumGlides)
    {
        const auto source = highPassSource();
        if (enginePath == EnginePath::Avx2)
            fast::highPassCoefficientsAvx2 (source, spectrumValues.data(), coefficients, n);
        else
            fast::highPassCoefficientsSse2 (source, spectrumValues.data(), coefficients, n);
        cachedCutoff = kUnset;
        highPassCoefficientCount = 0;
    }
    else
    {
        // A resting smoother holds one cutoff for the whole block: one coefficient, the same
        // operations as the per-sample ones, written only where the buffer does not hold it yet.
        if (spectrumValues[0] != cachedCutoff)
        {
            cachedCutoff = spectrumValues[0];
            const auto source = highPassSource();
            fast::highPassCoefficientsSse2 (source, &cachedCutoff, &cachedHighPassCoefficient, 1);
            highPassCoefficientCount = 0;
        }
        if (highPassCoefficientCount < n)
        {
            std::fill (coefficients, coefficients + n, cachedHighPassCoefficient);
            highPassCoefficientCount = n;
        }
    }

    // The buffers' and stages' addresses are laid out once, by prepare.
    fast::FastBlock& block = stereo ? stereoBlock : monoBlock;
    block.numSamples = n;
    block.type = sanitiseCurveIndex (type);
    block.inputCoefficient[0] = distortionLeft.inputFilter.coefficient;
    block.outputCoefficient[0] = distortionLeft.outputFilter.coefficient;
    if (stereo)
    {
        block.inputCoefficient[1] = distortionRight.inputFilter.coefficient;
        block.outputCoefficient[1] = distortionRight.outputFilter.coefficient;
    }
    else
    {
        // The right stages keep their states; the spare ones start from zero every block.
        std::memset (spareStates, 0, sizeof spareStates);
        block.inputCoefficient[1] = block.inputCoefficient[0];
        block.outputCoefficient[1] = block.outputCoefficient[0];
    }

    bool statesFinite = false;
    block.statesFinite = &statesFinite;
    if (enginePath == EnginePath::Avx2)
        fast::processAvx2 (block);
    else
        fast::processSse2 (block);
    return statesFinite;
}
} // namespace quillwort
