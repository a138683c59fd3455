#pragma once

// The fifteen curves, lane by lane with the scalar definitions' operations, constants and order
// (TransferCurves.h); the approximated functions are those of Approximations.h.
// Written once against the V8/I8/D4 lane types of FastSimd*.h: each instruction-set translation
// unit includes its lane header and then this one. Everything here has internal linkage, so no
// function compiled for one instruction set can be picked by the linker for the other.

#include "engine/dsp/kernel/Approximations.h"
#include "engine/dsp/TransferCurves.h"

namespace quillwort::fast
{
namespace
{
/** The vector form of one curve: static V8 apply (V8). */
template <CurveType Type>
struct VectorCurve;

/** fmod(a, 1) for a >= 0: exact, since a - trunc(a) is representable. */
GALLIVANT_INLINE V8 fractionOf (V8 a) noexcept
{
    const V8 whole = ge (a, set1 (8388608.0f)); // already an integer (or infinite: gives NaN)
    return select (whole, a * zero(), a - toFloat (truncateToInt (a)));
}

GALLIVANT_INLINE V8 raisedSine (V8 a) noexcept
{
    const V8 argument = inDouble (a, [] (D4 v) { return v * set1d (kPiD) - set1d (kPiD / 2.0); });
    return set1 (0.5f) * (set1 (1.0f) + approximateSin (argument));
}

template <>
struct VectorCurve<CurveType::Exponential>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        const V8 positive = gt (x, zero());
        const V8 e = approximateExp (select (positive, zero() - x, x));
        return select (positive, set1 (1.0f) - e, e - set1 (1.0f));
    }
};

template <>
struct VectorCurve<CurveType::Parabolic>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        const V8 x4 = x * x * x * x;
        return sign (x) * x4 / (set1 (1.0f) + x4);
    }
};

template <>
struct VectorCurve<CurveType::SineClip>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        const V8 s = sign (x);
        const V8 a = absolute (x);
        return select (gt (a, set1 (1.0f)), s, s * raisedSine (a));
    }
};

template <>
struct VectorCurve<CurveType::SCurve>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        return approximateTanh (inDouble (x, [] (D4 v) { return set1d (2.718281828459045) * v; }));
    }
};

template <>
struct VectorCurve<CurveType::SoftClip>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        const V8 x3 = x * x * x;
        const V8 inner = inDouble (x, x3, [] (D4 v, D4 v3) { return v - v3 * set1d (0.333333); });
        return select (lt (x, set1 (-1.0f)), set1 (-0.666666f), select (gt (x, set1 (1.0f)), set1 (0.666666f), inner));
    }
};

template <>
struct VectorCurve<CurveType::HardClip>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        return select (gt (x, set1 (1.0f)), set1 (1.0f), select (lt (x, set1 (-1.0f)), set1 (-1.0f), x));
    }
};

template <>
struct VectorCurve<CurveType::TriangleClip>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        const V8 a = absolute (x);
        const V8 t = select (lt (a, set1 (0.5f)), set1 (2.0f) * a, set1 (2.0f) * (set1 (1.0f) - a));
        const V8 y = sign (x) * t;
        return select (gt (y, set1 (1.0f)), set1 (1.0f), select (lt (y, set1 (-1.0f)), set1 (-1.0f), y));
    }
};

template <>
struct VectorCurve<CurveType::TriangleFoldback>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        const V8 s = sign (x);
        const V8 r = fractionOf (absolute (x));
        return select (lt (r, set1 (0.5f)), s * (set1 (2.0f) * r), s * (set1 (2.0f) * (set1 (1.0f) - r)));
    }
};

template <>
struct VectorCurve<CurveType::SingleFoldback>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept { return set1 (2.0f) * x / (set1 (1.0f) + x * x); }
};

template <>
struct VectorCurve<CurveType::MultiFoldback>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        // fmod(v, 4) = v - 4 trunc(v / 4), exact: the division and product are by a power of two.
        const V8 v = x - set1 (1.0f);
        const V8 quarter = v * set1 (0.25f);
        const V8 whole = ge (absolute (quarter), set1 (8388608.0f));
        const V8 r = select (whole, v * zero(), v - set1 (4.0f) * toFloat (truncateToInt (quarter)));
        const V8 folded = absolute (absolute (r) - set1 (2.0f)) - set1 (1.0f);
        const V8 inside = ge (x, set1 (-1.0f)) & le (x, set1 (1.0f));
        return select (inside, x, folded);
    }
};

template <>
struct VectorCurve<CurveType::SineBend>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept { return sign (x) * raisedSine (absolute (x)); }
};

template <>
struct VectorCurve<CurveType::SineFoldback>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        // fmod(v, pi) in double: q * pi is exact and the quotient's truncation is exact for
        // every float v below 2^31, so the remainder is the exact one. Beyond, both instruction
        // sets truncate the same way, so the (inexact) remainder is the same on both.
        const V8 v = set1 (2.0f) * absolute (x);
        const V8 r = inDouble (v, [] (D4 d) {
            const D4 divisor = set1d (static_cast<double> (kPiF));
            return d - truncate (d / divisor) * divisor;
        });
        return sign (x) * approximateSin (r);
    }
};

template <>
struct VectorCurve<CurveType::SineShred>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept { return sign (x) * approximateSin (fractionOf (absolute (x))) * set1 (1.2f); }
};

template <>
struct VectorCurve<CurveType::BinaryShred>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        return select (gt (x, set1 (0.2f)), set1 (0.8f), select (lt (x, set1 (-0.2f)), set1 (-0.8f), zero()));
    }
};

template <>
struct VectorCurve<CurveType::SymmetricWarp>
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        const V8 s = sign (x);
        const V8 a = absolute (x);
        return select (gt (a, set1 (1.0f)), s * set1 (0.25f), select (gt (a, set1 (0.01f)), s * (set1 (1.0f) - set1 (0.75f) * a), x));
    }
};
} // namespace
} // namespace quillwort::fast
