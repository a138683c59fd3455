/*
 * Turns six control targets into one value per sample in each control's buffer, with little work
 * while they rest. process first asks restOn whether the whole block can be skipped, then lets
 * beginBlock sort the controls into resting and gliding, and last runs the glides in pairs.
 * Skipping relies on what earlier blocks wrote, so the caller must pass the same buffers each time
 * and leave them unaltered until the next prepare.
 */
#include "engine/dsp/SmootherBank.h"

#include <algorithm>

namespace quillwort
{
// This order fixes index k for targets, values, fills and the returned mask, so callers must
// follow it.
std::array<ParameterSmoother*, SmootherBank::kNumControls> SmootherBank::smoothers() noexcept
{
    return { &driveSmoother, &spectrumSmoother, &tiltSmoother, &distortionSmoother, &highPassSmoother, &dryWetSmoother };
}

void SmootherBank::prepare (float sampleRate) noexcept
{
    for (auto* smoother : smoothers())
        smoother->prepare (sampleRate);
    for (auto& fill : fills)
        fill = {}; // new buffers
    restingCount = 0;
}

void SmootherBank::reset() noexcept
{
    for (auto* smoother : smoothers())
        smoother->reset();
    // Otherwise restOn could return early and leave the requested jump pending. fills may stay:
    // state is no longer -1, so process calls beginBlock anyway.
    restingCount = 0;
}

/** The usual steady block: all six rested on these targets last time, over at least n samples,
    and nothing reset them since (a reset clears restingCount). Then their buffers need nothing. */
bool SmootherBank::restOn (const float (&targets)[kNumControls], int n) const noexcept
{
    if (n > restingCount)
        return false;
    bool same = true;
    for (int k = 0; k < kNumControls; ++k)
        same = same && restingTargets[k] == targets[k];
    return same;
}

unsigned SmootherBank::process (const float (&targets)[kNumControls], const std::array<float*, kNumControls>& values, int n) noexcept
{
    if (restOn (targets, n))
        return 0;

    const auto all = smoothers();
    int gliding[kNumControls];
    int numGliding = 0;
    unsigned mask = 0;
    for (int k = 0; k < kNumControls; ++k)
    {
        // A resting smoother whose buffer already holds its value needs nothing this block:
        // exactly what beginBlock would leave behind.
        ParameterSmoother& smoother = *all[static_cast<size_t> (k)];
        if (smoother.state == -1 && fills[k].count >= n
            && (targets[k] == smoother.current ? fills[k].value == targets[k]
                                               : restWhereStopped && fills[k].value == smoother.current && smoother.stoppedTowards (targets[k])))
            continue;
        if (smoother.beginBlock (targets[k], values[static_cast<size_t> (k)], n, restWhereStopped))
        {
            gliding[numGliding++] = k;
            // Controls 0 and 2 gliding give mask 5.
            mask |= 1u << k;
            // The glide overwrites the buffer, so its earlier constant no longer counts.
            fills[k] = {};
        }
        else
        {
            // The target, or where its glide stopped.
            fills[k] = { targets[k] == smoother.current ? targets[k] : smoother.current, n };
        }
    }

    // Each glide is a chain of dependent operations; two chains overlap.
    int g = 0;
    // Of three glides, two run here and the third in the loop below. Both loops must keep the same
    // step as stoppedTowards, which predicts its result bit for bit.
    for (; g + 1 < numGliding; g += 2)
    {
        ParameterSmoother& a = *all[static_cast<size_t> (gliding[g])];
        ParameterSmoother& b = *all[static_cast<size_t> (gliding[g + 1])];
        const float targetA = targets[gliding[g]], targetB = targets[gliding[g + 1]];
        const float coefficientA = a.coefficient, coefficientB = b.coefficient;
        float* const valuesA = values[static_cast<size_t> (gliding[g])];
        float* const valuesB = values[static_cast<size_t> (gliding[g + 1])];
        // Kept in locals because a float write through valuesA could alias a.current.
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
    {
        ParameterSmoother& last = *all[static_cast<size_t> (gliding[g])];
        float* const lastValues = values[static_cast<size_t> (gliding[g])];
        const float target = targets[gliding[g]];
        for (int i = 0; i < n; ++i)
        {
            last.current = last.current + (target - last.current) * last.coefficient;
            lastValues[i] = last.current;
        }
    }

    restingCount = 0;
    if (mask == 0)
    {
        // The shortest fill decides: counts of 512 and 64 give 64. A block of 128 with unchanged
        // targets then fails restOn, and only the short buffer is refilled.
        restingCount = fills[0].count;
        for (int k = 0; k < kNumControls; ++k)
        {
            restingTargets[k] = targets[k];
            restingCount = std::min (restingCount, fills[k].count);
        }
    }
    return mask;
}
} // namespace quillwort
