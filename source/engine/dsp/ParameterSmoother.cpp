#include "engine/dsp/ParameterSmoother.h"

#include "engine/dsp/Constants.h"

#include <cmath>

namespace quillwort
{
void ParameterSmoother::prepare (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    const float quarterRate = 0.25f * newSampleRate; // single precision on purpose
    coefficient = static_cast<float> (1.0 - std::exp (-dsp::kTwoPi / static_cast<double> (quarterRate)));
}

bool ParameterSmoother::beginBlock (float target, float* values, int numSamples, bool restWhereStopped) noexcept
{
    if (state != -1)
    {
        current = target;
        state = -1;
    }

    // Exact comparison: the glide keeps running within rounding distance, which is inaudible.
    // It stops a few hundred ulps short of the target, though, and from then on every step gives
    // the same value: resting there writes the samples the loop would.
    if (target != current && ! (restWhereStopped && stoppedTowards (target)))
        return true;

    const float value = target == current ? target : current; // the target's own zero sign
    for (int i = 0; i < numSamples; ++i)
        values[i] = value;
    return false;
}

void ParameterSmoother::process (float target, float* values, int numSamples) noexcept
{
    if (! beginBlock (target, values, numSamples))
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        current = current + (target - current) * coefficient;
        values[i] = current;
    }
}
} // namespace quillwort
