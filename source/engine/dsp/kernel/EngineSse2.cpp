// The kernel on 128-bit vectors, SSE2 only: runs on every x86-64 CPU (and, through SIMDe, on arm64).
#include "engine/dsp/kernel/SimdSse2.h"

#include "engine/dsp/kernel/HighPassCoefficients.h"
#include "engine/dsp/kernel/Kernel.h"
#include "engine/dsp/kernel/Probes.h"

#include "engine/dsp/kernel/EntryPoints.h"

namespace quillwort::fast
{
GALLIVANT_KERNEL_ENTRY_POINTS (Sse2)
} // namespace quillwort::fast
