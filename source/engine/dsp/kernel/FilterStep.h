#pragma once

// The filters' step and the finiteness check of their states, for the wavefront (Kernel.h)
// and the settling of its carried work (Settle.h).
// Written once against the V8/I8/D4 lane types of FastSimd*.h: each instruction-set translation
// unit includes its lane header and then the kernel. Everything here has internal linkage, so no
// function compiled for one instruction set can be picked by the linker for the other.

#include "engine/dsp/kernel/Inline.h"

namespace quillwort::fast
{
namespace
{
/** One Chamberlin step with damping 1, in the scalar filters' order. */
GALLIVANT_INLINE void step (V8& low, V8& band, V8& high, V8 u, V8 f) noexcept
{
    low = low + f * band;
    high = u - low - band;
    band = band + f * high;
}

/** Whether all 48 stage states in the registers are finite: x - x is 0 for every finite x and
    NaN for infinities and NaN, so one sum tells. */
GALLIVANT_INLINE bool registersFinite (V8 a, V8 b, V8 c, V8 d, V8 e, V8 f) noexcept
{
    const V8 sum = (a - a) + (b - b) + (c - c) + (d - d) + (e - e) + (f - f);
    return ! anyLane (unordered (sum, sum));
}

} // namespace
} // namespace quillwort::fast
