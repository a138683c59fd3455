#pragma once

// The clean path's coefficient per sample, for blocks whose Spectrum glides.
// Written once against the V8/I8/D4 lane types of FastSimd*.h, with internal linkage (see
// FilterStep.h).

#include "engine/dsp/kernel/Engine.h"
#include "engine/dsp/kernel/Inline.h"

namespace quillwort::fast
{
namespace
{
/** The clean-path coefficient of every sample, with HighPassFilter::coefficientFor's operations. */
void highPassCoefficientsKernel (const HighPassCoefficientSource& source, const float* cutoffs, float* coefficients, int n) noexcept
{
    const V8 scale = set1 (source.indexScale);
    const V8 limit = set1 (source.maximumCutoff);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const V8 cutoff = load8 (cutoffs + i);
        const V8 index = scale * select (lt (limit, cutoff), limit, cutoff);
        const I8 k = truncateToInt (index);
        const V8 fraction = index - toFloat (k);
        const V8 t0 = gather (source.table, k);
        const V8 t1 = gather (source.table + 1, k);
        store8 (set1 (2.0f) * (t0 + (t1 - t0) * fraction), coefficients + i);
    }
    for (; i < n; ++i)
    {
        const float cutoff = source.maximumCutoff < cutoffs[i] ? source.maximumCutoff : cutoffs[i];
        const float index = source.indexScale * cutoff;
        const int k = static_cast<int> (index);
        const float fraction = index - static_cast<float> (k);
        coefficients[i] = 2.0f * (source.table[k] + (source.table[k + 1] - source.table[k]) * fraction);
    }
}
} // namespace
} // namespace quillwort::fast
