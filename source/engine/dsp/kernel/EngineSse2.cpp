// The kernel on 128-bit vectors, SSE2 only: runs on every x86-64 CPU (and, through SIMDe, on arm64).
#include "engine/dsp/FastSimdSse2.h"

#include "engine/dsp/FastHighPassCoefficients.h"
#include "engine/dsp/FastKernel.h"
#include "engine/dsp/FastProbes.h"

#include "engine/dsp/FastEntryPoints.h"

namespace quillwort::fast
{
GALLIVANT_KERNEL_ENTRY_POINTS (Sse2)
} // namespace quillwort::fast
