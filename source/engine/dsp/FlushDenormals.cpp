#include "engine/dsp/FlushDenormals.h"

#if defined(__SSE__) || defined(_M_X64) || defined(__x86_64__)
#include <xmmintrin.h>
#define GALLIVANT_FLUSH_MXCSR 1
#elif defined(__aarch64__) && defined(__GNUC__)
#define GALLIVANT_FLUSH_FPCR 1
#endif

namespace quillwort
{
namespace
{
#if GALLIVANT_FLUSH_MXCSR
constexpr unsigned int mxcsrFlush = 0x8040u; // FTZ | DAZ
#endif

#if GALLIVANT_FLUSH_FPCR
constexpr std::uint64_t fpcrFlushToZero = std::uint64_t { 1 } << 24;

std::uint64_t readFpcr() noexcept
{
    std::uint64_t value;
    asm volatile ("mrs %0, fpcr" : "=r"(value));
    return value;
}

void writeFpcr (std::uint64_t value) noexcept { asm volatile ("msr fpcr, %0" : : "r"(value)); }
#endif
} // namespace

// Writing the control register holds up the instructions around it on many processors, and
// hosts often flush already: it is written only when the mode is not in force yet.
ScopedFlushDenormals::ScopedFlushDenormals() noexcept
{
#if GALLIVANT_FLUSH_MXCSR
    previous = _mm_getcsr();
    if ((previous & mxcsrFlush) != mxcsrFlush)
        _mm_setcsr (static_cast<unsigned int> (previous) | mxcsrFlush);
#elif GALLIVANT_FLUSH_FPCR
    previous = readFpcr();
    if ((previous & fpcrFlushToZero) == 0)
        writeFpcr (previous | fpcrFlushToZero);
#endif
}

ScopedFlushDenormals::~ScopedFlushDenormals() noexcept
{
#if GALLIVANT_FLUSH_MXCSR
    if ((previous & mxcsrFlush) != mxcsrFlush)
        _mm_setcsr (static_cast<unsigned int> (previous));
#elif GALLIVANT_FLUSH_FPCR
    if ((previous & fpcrFlushToZero) == 0)
        writeFpcr (previous);
#endif
}
} // namespace quillwort
