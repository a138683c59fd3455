/*
 * Replaces a buffer of samples, in place, with gate gains from 0 to 1: a sample above the
 * threshold starts a glide up to 1, which is held and then glides back to 0. setParameters derives
 * the threshold, glide coefficients and hold length from sampleRate as it stands at that call.
 * State, envelope and hold counter carry over between process calls, so block boundaries leave the
 * gains unchanged.
 */
#include "engine/dsp/Gate.h"

#include "engine/dsp/Constants.h"

#include <algorithm>
#include <cmath>

namespace quillwort
{
// Fraction of the remaining distance covered per sample. 10 ms at 48 kHz is 480 samples and gives
// about 0.013; an attack from 0 then reaches 1 after about 353 samples.
float Gate::timeCoefficient (float seconds, float rate) noexcept
{
    const float product = seconds * rate;
    const auto quotient = static_cast<float> (-dsp::kTwoPi / static_cast<double> (product));
    return 1.0f - std::exp (quotient);
}

void Gate::setParameters (float thresholdDecibels, float attackMilliseconds, float releaseMilliseconds) noexcept
{
    // The lower clamp keeps the threshold above zero, so silence never opens the gate; -20 dB
    // becomes 0.1.
    const float t = std::max (std::min (thresholdDecibels, 0.0f), -90.0f);
    threshold = std::exp (t * 0.05f * dsp::kLn10F);

    // The 0.1 ms floor keeps timeCoefficient from dividing by zero.
    const float attackSeconds = std::max (0.0001f, attackMilliseconds * 0.001f);
    attackCoefficient = timeCoefficient (attackSeconds, sampleRate);

    holdSamples = sampleRate * 0.01f;

    const float releaseSeconds = std::max (0.0001f, releaseMilliseconds * 0.001f);
    releaseCoefficient = timeCoefficient (releaseSeconds, sampleRate);
}

void Gate::process (float* values, int numSamples) noexcept
{
    // The glides aim past their end points (1.01 and -0.01) so that they finish in finite time.
    const auto attackStep = [this]() noexcept {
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
    };

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = values[i];
        float g = 0.0f;

        if (std::abs (x) > threshold)
        {
            if (state == Hold)
            {
                // A loud sample restarts the count at 1: at 44.1 kHz (holdSamples 441) the 440th
                // quiet sample in a row ends the hold.
                holdCounter = 1.0f;
                envelope = 1.0f;
                if (holdCounter >= holdSamples)
                {
                    state = Release;
                    holdCounter = 0.0f;
                }
                g = 1.0f;
            }
            else
            {
                // From Release, the glide resumes at the current envelope, so the gain does not
                // jump.
                state = Attack;
                g = attackStep();
            }
        }
        else
        {
            switch (state)
            {
                case Hold:
                    holdCounter = holdCounter + 1.0f;
                    envelope = 1.0f;
                    if (holdCounter >= holdSamples)
                    {
                        state = Release;
                        holdCounter = 0.0f;
                    }
                    g = 1.0f;
                    break;
                case Release:
                {
                    const float e = envelope + (-0.01f - envelope) * releaseCoefficient;
                    if (e <= 0.0f)
                    {
                        state = Closed;
                        envelope = 0.0f;
                        g = 0.0f;
                    }
                    else
                    {
                        envelope = e;
                        g = e;
                    }
                    break;
                }
                case Attack:
                    g = attackStep(); // an opening that has begun always completes
                    break;
                default:
                    envelope = 0.0f;
                    g = 0.0f;
                    break;
            }
        }

        values[i] = g;
    }
}
} // namespace quillwort
