// SSE2 only: runs on every x86-64 CPU.
#include "engine/dsp/FastSimdSse2.h"

#include "engine/dsp/FastKernel.h"
#include "engine/dsp/FastProbes.h"

namespace quillwort::fast
{
void processSse2 (const FastBlock& block) noexcept { processKernel (block); }

void settleSse2 (KernelCarry& carry, const FastBlock& stages) noexcept { settleKernel (carry, stages); }

// The table is read at k and k + 1, so it needs one entry beyond the index of maximumCutoff.
void highPassCoefficientsSse2 (const HighPassCoefficientSource& source, const float* cutoffs, float* coefficients, int n) noexcept
{
    highPassCoefficientsKernel (source, cutoffs, coefficients, n);
}

// y may be x itself, since eight values are copied in before their results go out. A null added
// counts as zeros.
void shapeSse2 (int type, const float* x, const float* added, float* y, int n) noexcept { shapeKernel (type, x, added, y, n); }

void approximateSse2 (Approximation function, const float* x, float* y, int n) noexcept { approximateKernel (function, x, y, n); }
} // namespace quillwort::fast
