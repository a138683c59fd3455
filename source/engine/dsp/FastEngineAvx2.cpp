// Built with -mavx2 (no -mfma): entered only after the CPU check in FastEngine.cpp.
#include "engine/dsp/FastSimdAvx2.h"

#include "engine/dsp/FastKernel.h"
#include "engine/dsp/FastProbes.h"

namespace quillwort::fast
{
void processAvx2 (const FastBlock& block) noexcept { processKernel (block); }

void settleAvx2 (KernelCarry& carry, const FastBlock& stages) noexcept { settleKernel (carry, stages); }

void highPassCoefficientsAvx2 (const HighPassCoefficientSource& source, const float* cutoffs, float* coefficients, int n) noexcept
{
    highPassCoefficientsKernel (source, cutoffs, coefficients, n);
}

void shapeAvx2 (int type, const float* x, const float* added, float* y, int n) noexcept { shapeKernel (type, x, added, y, n); }

void approximateAvx2 (Approximation function, const float* x, float* y, int n) noexcept { approximateKernel (function, x, y, n); }
} // namespace quillwort::fast
