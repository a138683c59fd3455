/*
 * Bends one channel's samples with a curve at a raised sample rate, so that the output filter can
 * remove much of what the curve adds above the audio range before the rate drops again. prepare
 * must run first, since it sizes the work buffers and sets both filters; processBlock does not
 * grow them, so a block may not exceed the prepared size. The filters' memories carry over from
 * block to block until reset clears them.
 */
#include "engine/dsp/Distortion.h"

#include "engine/dsp/Constants.h"
#include "engine/dsp/TransferCurves.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <iterator>

namespace quillwort
{
void LowPassFilter::reset() noexcept
{
    std::fill (std::begin (low), std::end (low), 0.0f);
    std::fill (std::begin (band), std::end (band), 0.0f);
}

void LowPassFilter::process (float* samples, int numSamples) noexcept
{
    const float f = coefficient;
    for (int i = 0; i < numSamples; ++i)
    {
        float u = samples[i];
        for (int s = 0; s < kNumStages; ++s)
        {
            for (int step = 0; step < 2; ++step)
            {
                low[s] = low[s] + f * band[s];
                // The order matters: high uses the low value just updated, and band then uses that
                // high.
                const float high = u - low[s] - band[s];
                band[s] = band[s] + f * high;
            }
            u = low[s];
        }
        samples[i] = u;
    }
}

float Distortion::stableCutoffLimit (float sampleRate) noexcept
{
    // f < sqrt(5) - 1 holds for fc < 1.6966 fs; 20 kHz is safe from 11789 Hz up.
    if (1.6966f * sampleRate > 20000.0f)
        return FLT_MAX;
    // At 8000 Hz this gives 12000 Hz, where the coefficient is about 1.111. Both factors here rest
    // on fourfold oversampling and must change with it.
    return 1.5f * sampleRate;
}

void Distortion::prepare (float sampleRate, int maximumBlockSize)
{
    const auto size = static_cast<size_t> (std::max (0, maximumBlockSize));
    driveBuffer.assign (size, 0.0f);
    oversampledBuffer.assign (size * static_cast<size_t> (requestedOversamplingFactor), 0.0f);

    oversamplingFactor = std::max (2, requestedOversamplingFactor);
    maximumCutoff = stableCutoffLimit (sampleRate);

    const float oversampledRate = static_cast<float> (oversamplingFactor) * sampleRate;
    const auto scale = static_cast<float> ((dsp::kPi / 2.0) / static_cast<double> (oversampledRate));
    const float outputCutoff = std::min (20000.0f, maximumCutoff);

    for (auto* filter : { &inputFilter, &outputFilter })
    {
        filter->frequencyScale = scale;
        filter->coefficient = 2.0f * std::sin (scale * outputCutoff);
        filter->reset();
    }
    // NaN equals nothing, so the next setSpectrum call is sure to replace the input filter's
    // provisional coefficient.
    appliedSpectrum = std::numeric_limits<float>::quiet_NaN();
}

void Distortion::reset() noexcept
{
    inputFilter.reset();
    outputFilter.reset();
}

void Distortion::setSpectrum (float spectrum) noexcept
{
    if (spectrum == appliedSpectrum) // a sine per block saved while Spectrum rests
        return;
    appliedSpectrum = spectrum;
    inputFilter.coefficient = 2.0f * std::sin (std::min (spectrum, maximumCutoff) * inputFilter.frequencyScale);
}

void Distortion::processBlock (const float* input, int type, const float* drive, float spectrum, float* output, int numSamples) noexcept
{
    type = sanitiseCurveIndex (type);
    const int n = std::max (0, numSamples);
    const int factor = oversamplingFactor;
    const int total = factor * n;

    setSpectrum (spectrum);

    if (n == 0)
        return;

    float* driven = driveBuffer.data();
    float* os = oversampledBuffer.data();

    for (int i = 0; i < n; ++i)
        driven[i] = drive[i] * input[i];

    // Zero-stuffing with gain N keeps the mean level.
    std::fill (os, os + total, 0.0f);
    const auto gain = static_cast<float> (factor);
    // At factor 4, inputs 1, 1 become 4, 0, 0, 0, 4, 0, 0, 0, whose mean is still 1.
    for (int i = 0; i < n; ++i)
        os[i * factor] = driven[i] * gain;

    inputFilter.process (os, total);

    withCurveType (type, [&] (auto tag) {
        constexpr CurveType curve = decltype (tag)::value;
        if constexpr (curveAddsInput (curve))
        {
            // The undriven input is added, each sample held for a whole group: at factor 4, j = 0
            // to 3 read input[0].
            for (int j = 0; j < total; ++j)
                os[j] = scalarCurve<curve> (os[j]) + input[j / factor];
        }
        else
        {
            for (int j = 0; j < total; ++j)
                os[j] = scalarCurve<curve> (os[j]);
        }
    });

    outputFilter.process (os, total);

    // The output is first written here, after the last read of the input, so both may be the same
    // buffer.
    for (int i = 0; i < n; ++i)
        output[i] = os[i * factor];
}
} // namespace quillwort
