// The kernel on 256-bit vectors, entered only after the CPU check in FastEngine.cpp.
//
// Only the functions defined in the region below are compiled for AVX2 (never FMA: it would
// change the samples). Every header that other files include comes first, outside the region,
// so that no inline function of theirs is emitted here in AVX encoding for the linker to pick
// in place of another file's copy: that would crash CPUs without AVX, whatever the build type.
// The region's own functions have internal linkage, apart from the entry points below.
#include "engine/dsp/FastEngine.h"
#include "engine/dsp/FastInline.h"
#include "engine/dsp/TransferCurves.h"

#include <cmath>
#include <immintrin.h>
#include <type_traits>

#if defined(__clang__)
#pragma clang attribute push (__attribute__ ((target ("avx2"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target ("avx2")
#endif
// MSVC has no per-function instruction set: it compiles this file with /arch:AVX2.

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

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
