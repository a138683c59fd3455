#pragma once

// Vector approximations of expf, sinf and tanhf, within 2e-7 of the library over |x| <= 512
// and beyond, and the lane helpers they share with the curves.
// Written once against the V8/I8/D4 lane types of FastSimd*.h: each instruction-set translation
// unit includes its lane header and then this one. Everything here has internal linkage, so no
// function compiled for one instruction set can be picked by the linker for the other.

#include "engine/dsp/kernel/Inline.h"

namespace quillwort::fast
{
namespace
{
constexpr double kPiD = 3.141592653589793;
constexpr float kPiF = 3.1415927f;

GALLIVANT_INLINE V8 signMask() noexcept { return set1 (-0.0f); }
GALLIVANT_INLINE V8 absolute (V8 x) noexcept { return andNot (signMask(), x); }
GALLIVANT_INLINE V8 sign (V8 x) noexcept { return select (lt (x, zero()), set1 (-1.0f), set1 (1.0f)); }

/** float(f(double(x))) lane by lane. */
template <typename F>
GALLIVANT_INLINE V8 inDouble (V8 x, F f) noexcept
{
    return fromHalves (f (lowHalf (x)), f (highHalf (x)));
}

template <typename F>
GALLIVANT_INLINE V8 inDouble (V8 x, V8 y, F f) noexcept
{
    return fromHalves (f (lowHalf (x), lowHalf (y)), f (highHalf (x), highHalf (y)));
}

// ---------------------------------------------------------------------------------------------
// Approximations of expf, sinf and tanhf, within 2e-7 of the library over |x| <= 512 and beyond.

GALLIVANT_INLINE V8 floorOf (V8 x) noexcept
{
    const V8 t = toFloat (truncateToInt (x));
    return t - (gt (t, x) & set1 (1.0f));
}

/** e^x; arguments below -87 give e^-87 (about 1.6e-38) instead of a subnormal. */
GALLIVANT_INLINE V8 approximateExp (V8 x) noexcept
{
    x = select (gt (x, set1 (88.0f)), set1 (88.0f), x);
    x = select (lt (x, set1 (-87.0f)), set1 (-87.0f), x);
    const V8 n = floorOf (x * set1 (1.44269504088896341f) + set1 (0.5f));
    const V8 r = (x - n * set1 (0.693359375f)) - n * set1 (-2.12194440e-4f);
    const V8 z = r * r;
    V8 y = set1 (1.9875691500e-4f);
    y = y * r + set1 (1.3981999507e-3f);
    y = y * r + set1 (8.3334519073e-3f);
    y = y * r + set1 (4.1665795894e-2f);
    y = y * r + set1 (1.6666665459e-1f);
    y = y * r + set1 (5.0000001201e-1f);
    y = y * z + r + set1 (1.0f);
    const V8 scale = bitsAsFloat (shiftLeft<23> (truncateToInt (n) + set1i (127)));
    return y * scale;
}

/** Whole turns taken off in double, three times: each pass leaves at most the rounding of the
    one before (from 2^128 down to 2^76, 2^24, then below one turn). Deterministic on every
    instruction set, which is all that matters for arguments this far beyond audio levels. */
GALLIVANT_INLINE V8 withoutWholeTurns (V8 a) noexcept
{
    a = select (gt (a, set1 (3.4028235e38f)), set1 (3.4028235e38f), a); // infinity has no turns to count
    return absolute (inDouble (a, [] (D4 v) {
        const D4 turn = set1d (2.0 * kPiD);
        for (int pass = 0; pass < 3; ++pass)
            v = v - truncate (v / turn) * turn;
        return v;
    }));
}

/** sin x; the three-part reduction by multiples of pi/4 keeps the bound up to |x| = 2560 at least
    (the tests sweep that far; Sine Bend's arguments reach about 512 pi). Where the octant count
    would not fit 32 bits, whole turns are removed first. */
GALLIVANT_INLINE V8 approximateSin (V8 x) noexcept
{
    V8 a = absolute (x);
    V8 octants = a * set1 (1.27323954473516f);
    const V8 beyondIntegers = ge (octants, set1 (2147483648.0f));
    if (anyLane (beyondIntegers))
    {
        a = select (beyondIntegers, withoutWholeTurns (a), a);
        octants = a * set1 (1.27323954473516f);
    }
    I8 j = truncateToInt (octants);
    j = (j + set1i (1)) & set1i (~1);
    const V8 octant = toFloat (j);
    const V8 r = ((a - octant * set1 (0.78515625f)) - octant * set1 (2.4187564849853515625e-4f)) - octant * set1 (3.77489497744594108e-8f);
    const V8 z = r * r;

    V8 s = set1 (-1.9515295891e-4f);
    s = s * z + set1 (8.3321608736e-3f);
    s = s * z + set1 (-1.6666654611e-1f);
    s = s * z * r + r;

    V8 c = set1 (2.443315711809948e-5f);
    c = c * z + set1 (-1.388731625493765e-3f);
    c = c * z + set1 (4.166664568298827e-2f);
    c = c * z * z - set1 (0.5f) * z + set1 (1.0f);

    const V8 useCosine = equalMask (j & set1i (2), set1i (2));
    const V8 flip = equalMask (j & set1i (4), set1i (4)) & signMask();
    const V8 negative = x & signMask();
    return select (useCosine, c, s) ^ flip ^ negative;
}

GALLIVANT_INLINE V8 approximateTanh (V8 x) noexcept
{
    const V8 a = absolute (x);
    const V8 x2 = x * x;
    V8 p = set1 (-5.70498872745e-3f);
    p = p * x2 + set1 (2.06390887954e-2f);
    p = p * x2 + set1 (-5.37397155531e-2f);
    p = p * x2 + set1 (1.33314422036e-1f);
    p = p * x2 + set1 (-3.33332819422e-1f);
    p = p * x2 * x + x;

    const V8 e = approximateExp (zero() - (a + a));
    const V8 large = (set1 (1.0f) - (e + e) / (set1 (1.0f) + e)) | (x & signMask());
    return select (lt (a, set1 (0.625f)), p, large);
}
} // namespace
} // namespace quillwort::fast
