// The kernel on 256-bit vectors, entered only after the CPU check in Engine.cpp.
//
// Only the functions defined in the region below are compiled for AVX2 (never FMA: it would
// change the samples). Every header that other files include comes first, outside the region,
// so that no inline function of theirs is emitted here in AVX encoding for the linker to pick
// in place of another file's copy: that would crash CPUs without AVX, whatever the build type.
// The region's own functions have internal linkage, apart from the entry points below.
#include "engine/dsp/kernel/Engine.h"
#include "engine/dsp/kernel/Inline.h"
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

#include "engine/dsp/kernel/SimdAvx2.h"

#include "engine/dsp/kernel/HighPassCoefficients.h"
#include "engine/dsp/kernel/Kernel.h"
#include "engine/dsp/kernel/Probes.h"

#include "engine/dsp/kernel/EntryPoints.h"

namespace quillwort::fast
{
GALLIVANT_KERNEL_ENTRY_POINTS (Avx2)
} // namespace quillwort::fast

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
