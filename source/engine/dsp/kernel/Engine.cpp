#include "engine/dsp/kernel/Engine.h"

#include <cstdlib>
#include <cstring>

#if GALLIVANT_HAS_AVX2_UNIT && defined(_MSC_VER) && ! defined(__GNUC__)
#include <immintrin.h>
#include <intrin.h>
#endif

namespace quillwort::fast
{
#if GALLIVANT_HAS_AVX2_UNIT
bool cpuHasAvx2() noexcept
{
   #if defined(__GNUC__)
    // Also false when the operating system does not save the wide registers.
    __builtin_cpu_init(); // may run before the runtime's own initialisation (static objects)
    return __builtin_cpu_supports ("avx2");
   #elif defined(_MSC_VER)
    int info[4] {};
    __cpuid (info, 0);
    if (info[0] < 7)
        return false;
    __cpuid (info, 1);
    constexpr int osSavesExtendedState = 1 << 27, avx = 1 << 28;
    if ((info[2] & (osSavesExtendedState | avx)) != (osSavesExtendedState | avx))
        return false;
    // The operating system must save the SSE and AVX halves of the registers on a switch.
    if ((_xgetbv (0) & 0x6) != 0x6)
        return false;
    __cpuidex (info, 7, 0);
    return (info[1] & (1 << 5)) != 0;
   #else
    return false;
   #endif
}
#else
bool cpuHasAvx2() noexcept { return false; }

// No AVX2 unit on this CPU family: these are never chosen, but callers and tests keep one interface.
void processAvx2 (const FastBlock& block) noexcept { processSse2 (block); }

void settleAvx2 (KernelCarry& carry, const FastBlock& stages) noexcept { settleSse2 (carry, stages); }

void highPassCoefficientsAvx2 (const HighPassCoefficientSource& source, const float* cutoffs, float* coefficients, int n) noexcept
{
    highPassCoefficientsSse2 (source, cutoffs, coefficients, n);
}

void shapeAvx2 (int type, const float* x, const float* added, float* y, int n) noexcept { shapeSse2 (type, x, added, y, n); }

void approximateAvx2 (Approximation function, const float* x, float* y, int n) noexcept { approximateSse2 (function, x, y, n); }
#endif

EnginePath supportedEnginePath (EnginePath requested) noexcept
{
    if (requested == EnginePath::Avx2 && ! cpuHasAvx2())
        return EnginePath::Sse2;
    return requested;
}

EnginePath defaultEnginePath() noexcept
{
    // Read once per SignalChain, on the thread that constructs it.
    if (const char* forced = std::getenv ("GALLIVANT_ENGINE"))
    {
        if (std::strcmp (forced, "sse2") == 0)
            return EnginePath::Sse2;
        if (std::strcmp (forced, "straightforward") == 0)
            return EnginePath::Straightforward;
    }
    return supportedEnginePath (EnginePath::Avx2);
}
} // namespace quillwort::fast
