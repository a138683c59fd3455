/*
 * Runs audio through a gated, driven and distorted path beside a high-passed clean path, then
 * mixes both with the dry signal. ReferenceChain::prepare must come first: it derives filter
 * scales and the sine table from the sample rate and sizes the buffers that process uses. Per
 * block, process applies a pending reset, copies the input, fills one smoothed value per sample
 * for each control, and runs the gate once for all channels. Each channel then passes through its
 * own filters and the selected curve at four times the rate. Smoothers, gate and filters carry
 * their state from block to block.
 */
#include "reference/ReferenceChain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace quillwort::reference
{
namespace
{
// Which of the two constants an expression uses decides where it rounds to float, so swapping them
// can change the low bits of results that are compared bit for bit.
constexpr double pi = 3.141592653589793;
constexpr float piFloat = 3.1415927f;
constexpr int oversampling = 4;

// Zero counts as positive, and so does NaN, because the comparison is then false.
float signOf (float x) { return x < 0.0f ? -1.0f : 1.0f; }

// 0.5 (1 + sin(a pi - pi/2)), the argument formed in double and rounded to float.
float raisedSine (float a)
{
    // Rises from 0 at a = 0 through 0.5 at a = 0.5 to 1 at a = 1, then falls back to 0 at a = 2,
    // so callers that want a plateau must clip first.
    const float argument = static_cast<float> (static_cast<double> (a) * pi - pi / 2.0);
    return 0.5f * (1.0f + std::sin (argument));
}

// 1 - exp(-2 pi / (T fs)): product in float, quotient in double, exponential in float.
float gateCoefficient (float seconds, float sampleRate)
{
    // For 1 ms at 44100 Hz the product is 44.1 samples, the quotient about -0.1425 and the result
    // about 0.133 per sample.
    const float product = seconds * sampleRate;
    const float quotient = static_cast<float> (-2.0 * pi / static_cast<double> (product));
    return 1.0f - std::exp (quotient);
}

bool isFinite (float x) { return std::isfinite (x); }

// Subnormals flushed as the engine flushes them: FTZ | DAZ on x86, FZ on arm64.
struct FlushDenormals
{
#if defined(__x86_64__) || defined(__SSE__)
    // Read before the constructor body changes the register, so the destructor can give the caller
    // back its own floating-point mode.
    unsigned int saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr (saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr (saved); }
#elif defined(__aarch64__)
    std::uint64_t saved = 0;
    FlushDenormals()
    {
        asm volatile ("mrs %0, fpcr" : "=r"(saved));
        asm volatile ("msr fpcr, %0" : : "r"(saved | (std::uint64_t { 1 } << 24)));
    }
    ~FlushDenormals() { asm volatile ("msr fpcr, %0" : : "r"(saved)); }
#endif
};
} // namespace

float curve (int type, float x)
{
    // Several curves shape only the magnitude a and restore the sign through s, which makes them
    // odd functions.
    const float s = signOf (x);
    const float a = std::abs (x);

    switch (type)
    {
        case 1: // Parabolic
        {
            const float x4 = x * x * x * x;
            return s * x4 / (1.0f + x4);
        }
        case 2: // Sine Clip
            return a > 1.0f ? s : s * raisedSine (a);
        case 3: // S-Curve
            return std::tanh (static_cast<float> (2.718281828459045 * static_cast<double> (x)));
        case 4: // Soft Clip
        {
            if (x < -1.0f)
                return -0.666666f;
            if (x > 1.0f)
                return 0.666666f;
            // x - x^3/3 reaches about 0.6667 at x = 1, where the constant plateau takes over
            // almost without a step.
            const float cube = x * x * x;
            return static_cast<float> (static_cast<double> (x) - static_cast<double> (cube) * 0.333333);
        }
        case 5: // Hard Clip
            return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
        case 6: // Triangle Clip
        {
            // Peaks at a = 0.5, returns to 0 at a = 1 and goes on to the opposite sign: a = 1.5
            // gives -1, and the clamp holds it there for larger input.
            const float t = a < 0.5f ? 2.0f * a : 2.0f * (1.0f - a);
            return std::clamp (s * t, -1.0f, 1.0f);
        }
        case 7: // Triangle Foldback
        {
            // The remainder repeats the triangle for each whole unit of a, so 0.75 and 1.75 both
            // give 0.5.
            const float r = std::fmod (a, 1.0f);
            return r < 0.5f ? s * 2.0f * r : s * 2.0f * (1.0f - r);
        }
        case 8: // Single Foldback
            return 2.0f * x / (1.0f + x * x);
        case 9: // Multi Foldback
            if (x >= -1.0f && x <= 1.0f)
                return x;
            // A triangle wave of period 4 that continues the straight part. For x = 1.5, fmod
            // gives 0.5, the distance from 2 is 1.5, and the result is 0.5. fmod keeps the sign of
            // its argument, so the inner abs is what makes negative x fold correctly: -1.5 gives
            // -0.5.
            return std::abs (std::abs (std::fmod (x - 1.0f, 4.0f)) - 2.0f) - 1.0f;
        case 10: // Sine Bend
            // Unlike Sine Clip there is no limit at 1, so larger input swings back towards 0 and
            // up again.
            return s * raisedSine (a);
        case 11: // Sine Foldback
            return s * std::sin (std::fmod (2.0f * a, piFloat));
        case 12: // Sine Shred
            return s * std::sin (std::fmod (a, 1.0f)) * 1.2f;
        case 13: // Binary Shred
            return x > 0.2f ? 0.8f : (x < -0.2f ? -0.8f : 0.0f);
        case 14: // Symmetric Warp
            if (a > 1.0f)
                return s * 0.25f;
            // Just above 0.01 the output jumps to about 0.99 and then falls as the input grows,
            // reaching 0.25 at a = 1, where it meets the plateau. The pass-through below keeps
            // near-silence quiet.
            if (a > 0.01f)
                return s * (1.0f - 0.75f * a);
            return x;
        default: // Exponential
            return x > 0.0f ? 1.0f - std::exp (-x) : std::exp (x) - 1.0f;
    }
}

void Smoother::prepare (float sampleRate)
{
    // Samples in a quarter of a second. At 44100 Hz this is 11025, which gives a coefficient of
    // about 0.00057.
    const float quarter = 0.25f * sampleRate;
    coefficient = static_cast<float> (1.0 - std::exp (-2.0 * pi / static_cast<double> (quarter)));
}

void Smoother::fill (float target, float* values, int numSamples)
{
    // The flag is used up here. Setting current to target sends this call into the constant
    // branch, so no ramp is heard after a reset.
    if (jumpToTarget)
    {
        current = target;
        jumpToTarget = false;
    }

    if (target == current)
    {
        for (int i = 0; i < numSamples; ++i)
            values[i] = target;
        return;
    }

    // One-pole approach that resumes from current in the next block. Rounding can stall it just
    // short of the target, and then the equality test above stays false.
    for (int i = 0; i < numSamples; ++i)
    {
        current = current + (target - current) * coefficient;
        values[i] = current;
    }
}

void GateModel::setParameters (float thresholdDecibels, float attackMilliseconds, float releaseMilliseconds)
{
    // Decibels to linear amplitude after clamping: -60 gives 0.001. The rate must already be set,
    // since the coefficients and the 10 ms hold (441 samples at 44100 Hz) depend on it.
    const float t = std::clamp (thresholdDecibels, -90.0f, 0.0f);
    threshold = std::exp (t * 0.05f * std::log (10.0f));
    attackCoefficient = gateCoefficient (std::max (0.0001f, attackMilliseconds * 0.001f), sampleRate);
    holdSamples = sampleRate * 0.01f;
    releaseCoefficient = gateCoefficient (std::max (0.0001f, releaseMilliseconds * 0.001f), sampleRate);
}

float GateModel::next (float detector)
{
    const bool above = std::abs (detector) > threshold;

    if (state == Hold)
    {
        // A loud sample restarts the count at 1, so with a hold of 441 samples the 440th quiet
        // call after it switches to Release. That call still returns 1.
        holdCounter = above ? 1.0f : holdCounter + 1.0f;
        envelope = 1.0f;
        if (holdCounter >= holdSamples)
        {
            state = Release;
            holdCounter = 0.0f;
        }
        return 1.0f;
    }

    // An attack, once begun, runs to full level even if the detector drops. Started during
    // Release, it climbs from the present envelope without a jump.
    if (above || state == Attack)
    {
        state = Attack;
        // Aiming at 1.01 instead of 1 lets the exponential cross 1 in finite time; the release
        // aims at -0.01 to cross 0 likewise.
        const float e = envelope + (1.01f - envelope) * attackCoefficient;
        if (e >= 1.0f)
        {
            state = Hold;
            envelope = 1.0f;
            holdCounter = 0.0f;
            return 1.0f;
        }
        envelope = e;
        return e;
    }

    if (state == Release)
    {
        const float e = envelope + (-0.01f - envelope) * releaseCoefficient;
        if (e <= 0.0f)
        {
            state = Closed;
            envelope = 0.0f;
            return 0.0f;
        }
        envelope = e;
        return e;
    }

    envelope = 0.0f;
    return 0.0f;
}

void SvfCascade::clear()
{
    std::fill (std::begin (low), std::end (low), 0.0f);
    std::fill (std::begin (band), std::end (band), 0.0f);
}

float SvfCascade::lowPass (float x, float f)
{
    float u = x;
    for (int stage = 0; stage < 4; ++stage)
    {
        for (int step = 0; step < 2; ++step)
        {
            // The order matters: high uses the low just updated, and band uses that high. Both
            // steps see the same held input u.
            low[stage] = low[stage] + f * band[stage];
            const float high = u - low[stage] - band[stage];
            band[stage] = band[stage] + f * high;
        }
        u = low[stage];
    }
    return u;
}

float SvfCascade::highPass (float x, float g)
{
    float u = x;
    for (int stage = 0; stage < 4; ++stage)
    {
        float high = 0.0f;
        for (int step = 0; step < 4; ++step)
        {
            low[stage] = low[stage] + g * band[stage];
            // The high of the last step feeds the next section.
            high = u - low[stage] - band[stage];
            band[stage] = band[stage] + g * high;
        }
        u = high;
    }
    return u;
}

void Channel::clear()
{
    highPass.clear();
    inputFilter.clear();
    outputFilter.clear();
}

float ReferenceChain::distortionCutoffLimit (float rate)
{
    // Stable up to 1.6966 fs; where 20 kHz is below that nothing changes.
    return 1.6966f * rate > 20000.0f ? 3.0e38f : 1.5f * rate;
}

float ReferenceChain::highPassCutoffLimit (float rate)
{
    // Stable up to 0.8483 fs; where 20 kHz is below that nothing changes.
    return 0.8483f * rate > 20000.0f ? 3.0e38f : 0.75f * rate;
}

float ReferenceChain::highPassCoefficient (float cutoff) const
{
    // For 20 kHz at 44100 Hz the index is about 116.04, so entries 116 and 117 are interpolated.
    // The cutoff must not be negative, so that k and k + 1 stay inside the table.
    const float index = (highPassScale * tableScale) * std::min (cutoff, highPassCutoffLimit (sampleRate));
    const int k = static_cast<int> (index);
    const float fraction = index - static_cast<float> (k);
    return 2.0f * (sineTable[k] + (sineTable[k + 1] - sineTable[k]) * fraction);
}

void ReferenceChain::prepare (double rate, int maximumBlockSize)
{
    sampleRate = static_cast<float> (rate);
    resetRequested = true;

    for (int i = 0; i < 2048; ++i)
        sineTable[i] = std::sin (static_cast<float> (i) * (2.0f * piFloat / 2048.0f));
    tableScale = 2047.0f / (2.0f * piFloat);
    highPassScale = static_cast<float> ((pi / 4.0) / static_cast<double> (sampleRate));

    const float oversampledRate = static_cast<float> (oversampling) * sampleRate;
    lowPassScale = static_cast<float> ((pi / 2.0) / static_cast<double> (oversampledRate));
    // The output filter's cutoff is fixed, so its coefficient is computed once here, while the
    // input filter's follows the spectrum parameter in each block.
    outputCoefficient = 2.0f * std::sin (lowPassScale * std::min (20000.0f, distortionCutoffLimit (sampleRate)));

    for (auto* smoother : { &drive, &spectrum, &tilt, &distortionLevel, &highPassLevel, &dryWet })
        smoother->prepare (sampleRate);
    gate.sampleRate = sampleRate;

    // Clamping first keeps a negative size from turning into a huge unsigned one.
    const auto size = static_cast<size_t> (std::max (0, maximumBlockSize));
    for (auto& buffer : dry)
        buffer.assign (size, 0.0f);
    for (auto& buffer : control)
        buffer.assign (size, 0.0f);
    for (auto& buffer : out)
        buffer.assign (size, 0.0f);
    gateGain.assign (size, 0.0f);
}

void ReferenceChain::process (float* const* channels, int numInputs, int numOutputs, int n, const Parameters& p)
{
    FlushDenormals flushDenormals;

    if (resetRequested)
    {
        for (auto* smoother : { &drive, &spectrum, &tilt, &distortionLevel, &highPassLevel, &dryWet })
            smoother->jumpToTarget = true;
        // holdCounter needs no reset, because the attack zeroes it on entering Hold.
        gate.state = GateModel::Closed;
        gate.envelope = 0.0f;
        channelState[0].clear();
        channelState[1].clear();
        resetRequested = false;
    }

    const bool stereo = numOutputs > 1;
    const int numChannels = stereo ? 2 : 1;

    for (int i = 0; i < n; ++i)
    {
        // Work on a copy, since the output is written back into the same channel buffers at the
        // end. One input feeds both outputs.
        dry[0][i] = channels[0][i];
        if (stereo)
            dry[1][i] = numInputs > 1 ? channels[1][i] : channels[0][i];
    }

    // A non-finite sample anywhere in the block: every such sample becomes silence.
    bool inputFinite = true;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            inputFinite = inputFinite && isFinite (dry[c][i]);
    // Done before any filtering, because the filters feed back and would keep a NaN in their
    // state.
    if (! inputFinite)
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                if (! isFinite (dry[c][i]))
                    dry[c][i] = 0.0f;

    float* driveValues = control[0].data();
    float* spectrumValues = control[1].data();
    float* tiltValues = control[2].data();
    float* distortionValues = control[3].data();
    float* highPassValues = control[4].data();
    float* dryWetValues = control[5].data();

    // A gain of 10 multiplies the amplitude by 10, and the default 9 by about 7.94.
    drive.fill (std::pow (10.0f, p.gain / 10.0f), driveValues, n);
    spectrum.fill (p.spectrum, spectrumValues, n);
    tilt.fill (p.stereoTilt * 0.05f, tiltValues, n);
    distortionLevel.fill (p.distortion * 0.01f, distortionValues, n);
    highPassLevel.fill (p.highPass * 0.01f, highPassValues, n);
    dryWet.fill (p.dryWet * 0.01f, dryWetValues, n);

    gate.setParameters (p.threshold, p.attack, p.release);
    for (int i = 0; i < n; ++i)
    {
        // Opposite-phase inputs cancel in this sum. With one input, the copy in dry[1] is left out
        // so that the level is not doubled.
        const float detector = numInputs > 1 ? dry[0][i] + dry[1][i] : dry[0][i];
        gateGain[i] = gate.next (detector);
    }

    const int rawType = static_cast<int> (p.type);
    // The cast drops the fraction, so 3.9 selects 3; values outside 0 to 14 select the Exponential
    // curve.
    const int type = rawType < 0 || rawType > 14 ? 0 : rawType;
    // Uses the raw parameter, so this cutoff steps at block boundaries, while the clean path's
    // high-pass follows the smoothed values sample by sample.
    const float inputCoefficient = 2.0f * std::sin (std::min (p.spectrum, distortionCutoffLimit (sampleRate)) * lowPassScale);
    const float stuffingGain = static_cast<float> (oversampling);

    for (int c = 0; c < numChannels; ++c)
    {
        Channel& state = channelState[c];

        for (int i = 0; i < n; ++i)
        {
            float drySample = dry[c][i];
            float cleanSample = drySample;
            if (stereo)
            {
                // Together with the earlier 0.05, one unit of tilt is 1 %. A tilt of 50 gives t =
                // 0.5: the left clean signal is scaled by 1.5 and the left dry signal by 0.5, with
                // the right channel reversed.
                const float t = tiltValues[i] * 0.2f;
                cleanSample = c == 0 ? drySample * (1.0f + t) : drySample * (1.0f - t);
                drySample = c == 0 ? drySample * (1.0f - t) : drySample * (1.0f + t);
            }

            const float clean = state.highPass.highPass (cleanSample, highPassCoefficient (spectrumValues[i]));

            const float driven = driveValues[i] * drySample;
            float distorted = 0.0f;
            for (int k = 0; k < oversampling; ++k)
            {
                // Three of the four subsamples are zero, so the first is multiplied by 4 to keep
                // the average level.
                float x = k == 0 ? driven * stuffingGain : 0.0f;
                x = state.inputFilter.lowPass (x, inputCoefficient);
                x = curveFunction (type, x);
                if (type == 1)
                    x = x + drySample; // Parabolic keeps the unprocessed sample
                x = state.outputFilter.lowPass (x, outputCoefficient);
                // Only the first subsample's output is kept, but the other three must still run to
                // advance both filters.
                if (k == 0)
                    distorted = x;
            }

            // The gate acts on the distorted part only; the clean part passes even when it is
            // closed.
            const float wet = distorted * gateGain[i] * distortionValues[i] + clean * highPassValues[i];
            const float w = dryWetValues[i];
            out[c][i] = (1.0f - w) * drySample + w * wet;
        }
    }

    // Filters that blew up start again from silence; this block is silent. A curve can
    // hide a non-finite filter from the output (Binary Shred maps NaN to 0), so the
    // filter states are checked too.
    bool outputFinite = true;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            outputFinite = outputFinite && isFinite (out[c][i]);
    for (const auto& state : channelState)
        for (const auto* cascade : { &state.highPass, &state.inputFilter, &state.outputFilter })
            for (int s = 0; s < 4; ++s)
                outputFinite = outputFinite && isFinite (cascade->low[s]) && isFinite (cascade->band[s]);
    if (! outputFinite)
    {
        // Both channels restart even if only one failed. Smoothers and gate keep their state.
        channelState[0].clear();
        channelState[1].clear();
        for (int c = 0; c < numChannels; ++c)
            std::fill (out[c].begin(), out[c].begin() + n, 0.0f);
    }

    for (int c = 0; c < numChannels; ++c)
        std::copy (out[c].begin(), out[c].begin() + n, channels[c]);
}
} // namespace quillwort::reference
