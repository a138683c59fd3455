/*
 * Runs every sample through cascaded high-pass stages whose coefficient follows a per-sample
 * cutoff. The constructor fills the sine table once; prepare sets the rate-dependent scale and
 * limit and must come before process. The low and band states carry over from block to block until
 * reset clears them.
 */
#include "engine/dsp/HighPassFilter.h"

#include "engine/dsp/Constants.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

namespace quillwort
{
HighPassFilter::HighPassFilter() noexcept
{
    const float step = 2.0f * dsp::kPiF / static_cast<float> (kTableSize);
    for (int i = 0; i < kTableSize; ++i)
        sineTable[i] = std::sin (static_cast<float> (i) * step);

    tableScale = static_cast<float> (kTableSize - 1) / (2.0f * dsp::kPiF);
    reset();
}

float HighPassFilter::stableCutoffLimit (float sampleRate) noexcept
{
    // g < sqrt(5) - 1 holds for fc < 0.8483 fs; 20 kHz is safe from 23578 Hz up.
    if (0.8483f * sampleRate > 20000.0f)
        return FLT_MAX;
    // At 22050 Hz this gives 16537.5 Hz.
    return 0.75f * sampleRate;
}

void HighPassFilter::prepare (float sampleRate) noexcept
{
    frequencyScale = static_cast<float> ((dsp::kPi / 4.0) / static_cast<double> (sampleRate));
    maximumCutoff = stableCutoffLimit (sampleRate);
}

void HighPassFilter::reset() noexcept
{
    std::fill (std::begin (low), std::end (low), 0.0f);
    std::fill (std::begin (band), std::end (band), 0.0f);
}

float HighPassFilter::coefficientFor (float cutoff) const noexcept
{
    // At 48 kHz a 1000 Hz cutoff gives index 5.33, so k is 5 and g about 0.0327. k is not
    // range-checked: cutoff must be finite and not negative.
    const float index = (frequencyScale * tableScale) * std::min (cutoff, maximumCutoff);
    const int k = static_cast<int> (index);
    const float fraction = index - static_cast<float> (k);
    return 2.0f * (sineTable[k] + (sineTable[k + 1] - sineTable[k]) * fraction);
}

void HighPassFilter::process (const float* input, const float* cutoffs, float* output, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = coefficientFor (cutoffs[i]);
        float u = input[i];
        for (int s = 0; s < kNumStages; ++s)
        {
            float high = 0.0f;
            for (int step = 0; step < 4; ++step)
            {
                // The order matters: low takes the old band, high the new low, band that new high.
                // u stays fixed over the four steps.
                low[s] = low[s] + g * band[s];
                high = u - low[s] - band[s];
                band[s] = band[s] + g * high;
            }
            u = high;
        }
        output[i] = u;
    }
}
} // namespace quillwort
