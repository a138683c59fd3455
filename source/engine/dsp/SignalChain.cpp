#include "engine/dsp/SignalChain.h"

#include "engine/dsp/ChainPasses.h"
#include "engine/dsp/FlushDenormals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillwort
{
float SignalChain::driveFactor (float gainDecibels) noexcept
{
    return std::pow (10.0f, gainDecibels / 10.0f);
}

void SignalChain::prepare (double sampleRate, int newMaximumBlockSize)
{
    resetRequested = true;
    silence = {};
    lastGliding = ~0u;
    fastChain.dropCarry();

    if (! (sampleRate > 0.0 && sampleRate <= static_cast<double> (std::numeric_limits<float>::max())) || newMaximumBlockSize < 1)
    {
        maximumBlockSize = 0;
        return;
    }

    maximumBlockSize = newMaximumBlockSize;
    const auto size = static_cast<size_t> (maximumBlockSize);
    for (auto* buffer : { &dryLeft, &dryRight, &wetLeft, &wetRight, &gateValues, &cleanLeft, &cleanRight, &driveValues, &spectrumValues,
                          &tiltValues, &distortionLevelValues, &highPassLevelValues, &dryWetValues })
    {
        std::vector<float>().swap (*buffer); // release the earlier block first
        buffer->assign (size, 0.0f);
    }

    const auto rate = static_cast<float> (sampleRate);
    smoothers.prepare (rate);
    gate.prepare (rate);
    cachedThreshold = cachedAttack = cachedRelease = kUnset; // they depend on the rate

    distortionLeft.prepare (rate, maximumBlockSize);
    distortionRight.prepare (rate, maximumBlockSize);

    highPassLeft.prepare (rate);
    highPassRight.prepare (rate);

    FastChain::Layout layout;
    layout.drive = driveValues.data();
    layout.dry[0] = dryLeft.data();
    layout.dry[1] = dryRight.data();
    layout.clean[0] = cleanLeft.data();
    layout.clean[1] = cleanRight.data();
    layout.wet[0] = wetLeft.data();
    layout.wet[1] = wetRight.data();
    layout.distortion[0] = &distortionLeft;
    layout.distortion[1] = &distortionRight;
    layout.highPass[0] = &highPassLeft;
    layout.highPass[1] = &highPassRight;
    fastChain.prepare (maximumBlockSize, layout);
}

std::array<const float*, SignalChain::kStateArrays> SignalChain::stageStateArrays() const noexcept
{
    return { highPassLeft.low,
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
}

bool SignalChain::stageStatesFinite() const noexcept
{
    // Only the cascade's stages hold state; the arrays' other slots stay zero. Four floats from
    // each, no early exit: a few dozen instructions per block.
    static_assert (LowPassFilter::kNumStages == 4 && HighPassFilter::kNumStages == 4, "four stages per cascade");
    const auto states = stageStateArrays();
    bool finite = true;
    for (const float* values : states)
        finite = passes::allFinite (values, 4) && finite;
    return finite;
}

const Distortion& SignalChain::getDistortion (int channel) const
{
    if (fastChain.carries())
        return fastChain.settledView (channel);
    return channel == 0 ? distortionLeft : distortionRight;
}

void SignalChain::clearStageStates() noexcept
{
    fastChain.dropCarry();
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

    if (shortCuts.silence && processSilence (channels, numInputs, numOutputs, n, hostValues))
        return;
    lastGliding = processBlock (channels, numInputs, numOutputs, n, hostValues);
}

bool SignalChain::sameKey (const ChainParameters& hostValues, int numInputs, int numOutputs) const noexcept
{
    return numInputs == silence.numInputs && numOutputs == silence.numOutputs && std::memcmp (&hostValues, &silence.values, sizeof hostValues) == 0;
}

void SignalChain::takeSnapshot (StageSnapshot& snapshot) const noexcept
{
    const auto states = stageStateArrays();
    for (size_t k = 0; k < states.size(); ++k)
        std::memcpy (snapshot.filters[k], states[k], sizeof snapshot.filters[k]);
    fastChain.copyCarry (snapshot.carry);
    snapshot.envelope = gate.envelope;
    snapshot.gateState = gate.state;
}

namespace
{
/** Whether every sample is +0.0: -0, subnormals and NaN count as signal. Stops at the first
    chunk holding anything else, so a playing block costs a few samples. */
bool allPositiveZero (const float* const* channels, int numChannels, int n) noexcept
{
    constexpr int kChunk = 32;
    for (int c = 0; c < numChannels; ++c)
    {
        for (int start = 0; start < n; start += kChunk)
        {
            const int end = std::min (n, start + kChunk);
            uint32_t bits = 0;
            for (int i = start; i < end; ++i)
            {
                uint32_t b;
                std::memcpy (&b, channels[c] + i, sizeof b);
                bits |= b;
            }
            if (bits != 0)
                return false;
        }
    }
    return true;
}

bool positiveZero (float x) noexcept
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b == 0;
}
} // namespace

bool SignalChain::processSilence (float* const* channels, int numInputs, int numOutputs, int n, const ChainParameters& hostValues) noexcept
{
    if (n <= 0 || resetRequested)
    {
        silence.held = silence.candidate = false;
        return false;
    }

    if (silence.held)
    {
        if (sameKey (hostValues, numInputs, numOutputs) && allPositiveZero (channels, numInputs, n))
        {
            for (int c = 0; c < numOutputs; ++c)
                std::fill (channels[c], channels[c] + n, silence.output[c]);
            ++silentBlocks;
            return true;
        }
        silence.held = silence.candidate = false;
        return false;
    }

    // Only a closed gate and resting smoothers can stand still; then silent input is worth a look.
    if (! (lastGliding == 0 && gate.state == Closed && gate.envelope == 0.0f && allPositiveZero (channels, numInputs, n)))
    {
        silence.candidate = false;
        return false;
    }

    if (silence.candidate && sameKey (hostValues, numInputs, numOutputs))
    {
        // The proof: one sample that leaves every state as it was. Every later silent sample
        // then meets the same states and controls and gives the same output.
        fastChain.settle();
        takeSnapshot (before);
        lastGliding = processBlock (channels, numInputs, numOutputs, 1, hostValues);
        takeSnapshot (after);
        if (lastGliding == 0 && std::memcmp (&before, &after, sizeof before) == 0)
        {
            silence.held = true;
            silence.outputZero = true;
            for (int c = 0; c < numOutputs; ++c)
            {
                silence.output[c] = channels[c][0];
                silence.outputZero = silence.outputZero && positiveZero (silence.output[c]);
                std::fill (channels[c] + 1, channels[c] + n, silence.output[c]);
            }
            ++silentBlocks;
            return true;
        }
        silence.candidate = false;
        if (n > 1)
        {
            float* const rest[2] { channels[0] + 1, numOutputs > 1 ? channels[1] + 1 : nullptr };
            lastGliding = processBlock (rest, numInputs, numOutputs, n - 1, hostValues);
        }
        return true;
    }

    // A block that ends where it began is worth the proof next time.
    takeSnapshot (before);
    lastGliding = processBlock (channels, numInputs, numOutputs, n, hostValues);
    takeSnapshot (after);
    silence.candidate = lastGliding == 0 && gate.state == Closed && std::memcmp (&before, &after, sizeof before) == 0;
    if (silence.candidate)
    {
        silence.values = hostValues;
        silence.numInputs = numInputs;
        silence.numOutputs = numOutputs;
    }
    return true;
}

unsigned SignalChain::processBlock (float* const* channels, int numInputs, int numOutputs, int n, const ChainParameters& hostValues) noexcept
{
    if (resetRequested)
    {
        smoothers.reset();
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

    const float targets[SmootherBank::kNumControls] { cachedDrive,           p.spectrum,         p.stereoTilt * 0.05f,
                                                      p.distortion * 0.01f, p.highPass * 0.01f, p.dryWet * 0.01f };
    const unsigned gliding = smoothers.process (targets,
                                                { driveValues.data(), spectrumValues.data(), tiltValues.data(), distortionLevelValues.data(),
                                                  highPassLevelValues.data(), dryWetValues.data() },
                                                n);

    // Stereo input in one pass; other layouts, and stereo input with a non-finite sample (the
    // host's buffers still hold it), step by step.
    const bool stereo = numInputs > 1 && numOutputs > 1;
    if (! (stereo
           && passes::takeStereoInput (channels[0], channels[1], tiltValues.data(), dryLeft.data(), dryRight.data(), cleanLeft.data(),
                                       cleanRight.data(), gateValues.data(), n)))
        passes::takeInput (channels, numInputs, numOutputs, tiltValues.data(), dryLeft.data(), dryRight.data(), cleanLeft.data(),
                           cleanRight.data(), gateValues.data(), n);

    // The input is in the chain's own buffers now, so the mix writes the host's directly.
    if (! runChain (channels, numOutputs, n, p, gliding))
    {
        clearStageStates();
        for (int c = 0; c < numOutputs; ++c)
            std::fill (channels[c], channels[c] + n, 0.0f);
    }
    return gliding;
}

void SignalChain::runGate (const ChainParameters& p, int n) noexcept
{
    if (p.threshold != cachedThreshold || p.attack != cachedAttack || p.release != cachedRelease)
    {
        cachedThreshold = p.threshold;
        cachedAttack = p.attack;
        cachedRelease = p.release;
        gate.setParameters (p.threshold, p.attack, p.release);
    }
    gate.process (gateValues.data(), n);
}

bool SignalChain::runChain (float* const* outputs, int numOutputs, int n, const ChainParameters& p, unsigned gliding) noexcept
{
    const int type = static_cast<int> (p.type);
    const bool spectrumGlides = (gliding & (1u << SmootherBank::kSpectrum)) != 0;

    // The fused kernel oversamples by 4 only; the scalar stages cover anything else.
    const bool fastPath = enginePath != EnginePath::Straightforward && distortionLeft.oversamplingFactor == fast::kOversamplingFactor
                          && distortionRight.oversamplingFactor == fast::kOversamplingFactor;

    if (! fastPath || numOutputs < 2)
        fastChain.settle(); // these paths work on the stage objects

    // The gate's gains only reach the mix: formed after the filters, its sample-by-sample loop
    // runs while the kernel's last frames finish instead of before its first.
    const passes::MixControls controls { gateValues.data(), distortionLevelValues.data(), highPassLevelValues.data(), dryWetValues.data() };
    const passes::MixInputs left { dryLeft.data(), wetLeft.data(), cleanLeft.data() };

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

        runGate (p, n);
        const passes::MixInputs right { dryRight.data(), wetRight.data(), cleanRight.data() };
        const bool outputsFinite = passes::mixStereo (left, right, controls, outputs[0], outputs[1], n);
        return outputsFinite && statesFinite;
    }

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

    runGate (p, n);
    const bool outputFinite = passes::mix (left, controls, outputs[0], n);
    return outputFinite && statesFinite;
}

bool SignalChain::runFastFilters (bool stereo, int type, int n, float spectrum, bool spectrumGlides) noexcept
{
    distortionLeft.setSpectrum (spectrum);
    if (stereo)
        distortionRight.setSpectrum (spectrum);

    if (n <= 0)
        return stageStatesFinite();
    return fastChain.run (enginePath, stereo, type, n, spectrumGlides, spectrumValues.data());
}
} // namespace quillwort
