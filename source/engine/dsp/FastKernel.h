#pragma once

// The fused wavefront kernel, written once against the V8/I8/D4 lane types of FastSimd*.h.
// Each instruction-set translation unit includes its lane header and then this one; everything
// here has internal linkage, so no function compiled for one instruction set can be picked by
// the linker for the other.
//
// Lanes: group 0 is the left channel, group 1 the right; lane s of a group is cascade stage s.
// Stage s works on the sample that stage s - 1 finished one step earlier, so one vector step
// advances all eight filter chains. Every lane performs the same operations in the same order
// as the scalar filters, so the states and outputs are bit-identical.

#include "engine/dsp/FastEngine.h"

#include <type_traits>

namespace quillwort::fast
{
namespace
{
#define GALLIVANT_INLINE inline __attribute__ ((always_inline))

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

// ---------------------------------------------------------------------------------------------
// The curves, lane by lane with the scalar definitions' operations, constants and order.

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

struct Exponential
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        const V8 positive = gt (x, zero());
        const V8 e = approximateExp (select (positive, zero() - x, x));
        return select (positive, set1 (1.0f) - e, e - set1 (1.0f));
    }
};

struct Parabolic
{
    static constexpr bool kAddsInput = true;
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        const V8 x4 = x * x * x * x;
        return sign (x) * x4 / (set1 (1.0f) + x4);
    }
};

struct SineClip
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        const V8 s = sign (x);
        const V8 a = absolute (x);
        return select (gt (a, set1 (1.0f)), s, s * raisedSine (a));
    }
};

struct SCurve
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        return approximateTanh (inDouble (x, [] (D4 v) { return set1d (2.718281828459045) * v; }));
    }
};

struct SoftClip
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        const V8 x3 = x * x * x;
        const V8 inner = inDouble (x, x3, [] (D4 v, D4 v3) { return v - v3 * set1d (0.333333); });
        return select (lt (x, set1 (-1.0f)), set1 (-0.666666f), select (gt (x, set1 (1.0f)), set1 (0.666666f), inner));
    }
};

struct HardClip
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        return select (gt (x, set1 (1.0f)), set1 (1.0f), select (lt (x, set1 (-1.0f)), set1 (-1.0f), x));
    }
};

struct TriangleClip
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        const V8 a = absolute (x);
        const V8 t = select (lt (a, set1 (0.5f)), set1 (2.0f) * a, set1 (2.0f) * (set1 (1.0f) - a));
        const V8 y = sign (x) * t;
        return select (gt (y, set1 (1.0f)), set1 (1.0f), select (lt (y, set1 (-1.0f)), set1 (-1.0f), y));
    }
};

struct TriangleFoldback
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        const V8 s = sign (x);
        const V8 r = fractionOf (absolute (x));
        return select (lt (r, set1 (0.5f)), s * (set1 (2.0f) * r), s * (set1 (2.0f) * (set1 (1.0f) - r)));
    }
};

struct SingleFoldback
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept { return set1 (2.0f) * x / (set1 (1.0f) + x * x); }
};

struct MultiFoldback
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

struct SineBend
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept { return sign (x) * raisedSine (absolute (x)); }
};

struct SineFoldback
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

struct SineShred
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept { return sign (x) * approximateSin (fractionOf (absolute (x))) * set1 (1.2f); }
};

struct BinaryShred
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        return select (gt (x, set1 (0.2f)), set1 (0.8f), select (lt (x, set1 (-0.2f)), set1 (-0.8f), zero()));
    }
};

struct SymmetricWarp
{
    static GALLIVANT_INLINE V8 apply (V8 x) noexcept
    {
        const V8 s = sign (x);
        const V8 a = absolute (x);
        return select (gt (a, set1 (1.0f)), s * set1 (0.25f), select (gt (a, set1 (0.01f)), s * (set1 (1.0f) - set1 (0.75f) * a), x));
    }
};

template <typename Curve, typename = void>
struct AddsInput
{
    static constexpr bool value = false;
};

template <typename Curve>
struct AddsInput<Curve, decltype (void (Curve::kAddsInput))>
{
    static constexpr bool value = Curve::kAddsInput;
};

/** Calls body with a value of the curve type chosen by index; out of range means Exponential. */
template <typename Body>
GALLIVANT_INLINE void withCurve (int type, Body&& body) noexcept
{
    switch (type)
    {
        case 1: body (Parabolic {}); break;
        case 2: body (SineClip {}); break;
        case 3: body (SCurve {}); break;
        case 4: body (SoftClip {}); break;
        case 5: body (HardClip {}); break;
        case 6: body (TriangleClip {}); break;
        case 7: body (TriangleFoldback {}); break;
        case 8: body (SingleFoldback {}); break;
        case 9: body (MultiFoldback {}); break;
        case 10: body (SineBend {}); break;
        case 11: body (SineFoldback {}); break;
        case 12: body (SineShred {}); break;
        case 13: body (BinaryShred {}); break;
        case 14: body (SymmetricWarp {}); break;
        default: body (Exponential {}); break;
    }
}

// ---------------------------------------------------------------------------------------------
// The fused loop.

/** One Chamberlin step with damping 1, in the scalar filters' order. */
GALLIVANT_INLINE void step (V8& low, V8& band, V8& high, V8 u, V8 f) noexcept
{
    low = low + f * band;
    high = u - low - band;
    band = band + f * high;
}

/** The output low-pass takes the curve's results this many frames late, so that the curve's
    latency overlaps the filters' instead of stalling the output cascade. */
constexpr int kCurveDelay = 2;

struct KernelState
{
    V8 inputLow, inputBand, outputLow, outputBand, highPassLow, highPassBand, highPassHigh, highPassCoefficient;
    V8 shaped[kCurveDelay]; // the curve's outputs of the previous frames, oldest first
    V8 inputCoefficient, outputCoefficient;
};

/** Lanes whose stage s works on sample index - s, kept only when that sample is in 0..last. */
GALLIVANT_INLINE V8 activeLanes (int index, int last) noexcept
{
    const V8 stage = laneStages();
    return ge (stage, set1 (static_cast<float> (index - last))) & le (stage, set1 (static_cast<float> (index)));
}

template <bool Edge>
GALLIVANT_INLINE void keep (V8 active, V8& value, V8 previous) noexcept
{
    if constexpr (Edge)
        value = select (active, value, previous);
}

/** Frame i: the input low-pass takes the four oversampled inputs of frame i, the output
    low-pass the shaped samples of frame i - kCurveDelay, the high-pass sample i. Results leave
    the cascades three stages later: wet frame i - kCurveDelay - 1, clean frame i - 3. Edge
    frames mask the lanes that have no sample. */
template <bool Edge, typename Curve>
GALLIVANT_INLINE void runFrame (KernelState& st, const FastBlock& b, int i) noexcept
{
    const int n = b.numSamples;
    const int lastOversampled = 4 * n - 1;
    const bool hasInput = ! Edge || i < n;

    V8 driven = zero(), cleanInput = zero(), coefficient = zero();
    if (hasInput)
    {
        const float drive = b.drive[i];
        driven = firstLanes ((drive * b.dry[0][i]) * 4.0f, (drive * b.dry[1][i]) * 4.0f);
        cleanInput = firstLanes (b.cleanIn[0][i], b.cleanIn[1][i]);
        coefficient = set1 (b.highPassCoefficients[i]);
    }

    V8 added = zero();
    if constexpr (AddsInput<Curve>::value)
    {
        // Oversampled positions 4i - 3 .. 4i belong to samples i - 1 (three) and i (one).
        const bool hasPrevious = ! Edge || (i >= 1 && i - 1 < n);
        const float l0 = hasPrevious ? b.dry[0][i - 1] : 0.0f;
        const float r0 = hasPrevious ? b.dry[1][i - 1] : 0.0f;
        const float l1 = hasInput ? b.dry[0][i] : 0.0f;
        const float r1 = hasInput ? b.dry[1][i] : 0.0f;
        added = threeThenOne (l0, l1, r0, r1);
    }

    const V8 hpInput = shiftIn (st.highPassHigh, cleanInput);
    const V8 g = shiftIn (st.highPassCoefficient, coefficient);
    V8 hpLow = st.highPassLow, hpBand = st.highPassBand, hpHigh = st.highPassHigh;

    V8 y0, y1, y2, y3;
    const V8 shaped = st.shaped[0];

    auto oversampledStep = [&] (auto k, V8 stageZeroInput, V8& collected) {
        constexpr int K = decltype (k)::value;
        // Input low-pass, oversampled position 4i + K.
        {
            const V8 u = shiftIn (st.inputLow, stageZeroInput);
            V8 low = st.inputLow, band = st.inputBand, high;
            step (low, band, high, u, st.inputCoefficient);
            step (low, band, high, u, st.inputCoefficient);
            if constexpr (Edge)
            {
                const V8 active = activeLanes (4 * i + K, lastOversampled);
                keep<Edge> (active, low, st.inputLow);
                keep<Edge> (active, band, st.inputBand);
            }
            st.inputLow = low;
            st.inputBand = band;
            collected = low;
        }
        // Output low-pass, shaped position 4 (i - kCurveDelay) - 3 + K.
        {
            const V8 u = shiftIn (st.outputLow, broadcastLane<K> (shaped));
            V8 low = st.outputLow, band = st.outputBand, high;
            step (low, band, high, u, st.outputCoefficient);
            step (low, band, high, u, st.outputCoefficient);
            if constexpr (Edge)
            {
                const V8 active = activeLanes (4 * (i - kCurveDelay) - 3 + K, lastOversampled);
                keep<Edge> (active, low, st.outputLow);
                keep<Edge> (active, band, st.outputBand);
            }
            st.outputLow = low;
            st.outputBand = band;
            if constexpr (K == 2)
            {
                const int frame = i - kCurveDelay - 1;
                if (! Edge || (frame >= 0 && frame < n))
                {
                    b.wet[0][frame] = lastOfGroup0 (low);
                    b.wet[1][frame] = lastOfGroup1 (low);
                }
            }
        }
        // One of the high-pass's four steps per oversampled position.
        step (hpLow, hpBand, hpHigh, hpInput, g);
    };

    oversampledStep (std::integral_constant<int, 0> {}, driven, y0);
    oversampledStep (std::integral_constant<int, 1> {}, zero(), y1);
    oversampledStep (std::integral_constant<int, 2> {}, zero(), y2);
    oversampledStep (std::integral_constant<int, 3> {}, zero(), y3);

    if constexpr (Edge)
    {
        const V8 active = activeLanes (i, n - 1);
        keep<Edge> (active, hpLow, st.highPassLow);
        keep<Edge> (active, hpBand, st.highPassBand);
        keep<Edge> (active, hpHigh, st.highPassHigh);
    }
    st.highPassLow = hpLow;
    st.highPassBand = hpBand;
    st.highPassHigh = hpHigh;
    st.highPassCoefficient = g;

    const int cleanFrame = i - 3;
    if (! Edge || (cleanFrame >= 0 && cleanFrame < n))
    {
        b.cleanOut[0][cleanFrame] = lastOfGroup0 (hpHigh);
        b.cleanOut[1][cleanFrame] = lastOfGroup1 (hpHigh);
    }

    V8 next = Curve::apply (lastLanes (y0, y1, y2, y3));
    if constexpr (AddsInput<Curve>::value)
        next = next + added;
    for (int d = 0; d + 1 < kCurveDelay; ++d)
        st.shaped[d] = st.shaped[d + 1];
    st.shaped[kCurveDelay - 1] = next;
}

template <typename Curve>
void runBlock (const FastBlock& b) noexcept
{
    const int n = b.numSamples;
    if (n <= 0)
        return;

    KernelState st;
    st.inputLow = loadGroups (b.inputLow[0], b.inputLow[1]);
    st.inputBand = loadGroups (b.inputBand[0], b.inputBand[1]);
    st.outputLow = loadGroups (b.outputLow[0], b.outputLow[1]);
    st.outputBand = loadGroups (b.outputBand[0], b.outputBand[1]);
    st.highPassLow = loadGroups (b.highPassLow[0], b.highPassLow[1]);
    st.highPassBand = loadGroups (b.highPassBand[0], b.highPassBand[1]);
    st.highPassHigh = zero();
    st.highPassCoefficient = zero();
    for (auto& shaped : st.shaped)
        shaped = zero();
    st.inputCoefficient = splitBroadcast (b.inputCoefficient[0], b.inputCoefficient[1]);
    st.outputCoefficient = splitBroadcast (b.outputCoefficient[0], b.outputCoefficient[1]);

    // Every lane is busy from frame kCurveDelay + 2 (three for the high-pass) until frame n - 1.
    constexpr int firstSteady = kCurveDelay + 2 > 3 ? kCurveDelay + 2 : 3;
    const int end = n + kCurveDelay + 2;
    int i = 0;
    for (; i < firstSteady; ++i)
        runFrame<true, Curve> (st, b, i);
    for (; i < n; ++i)
        runFrame<false, Curve> (st, b, i);
    for (; i < end; ++i)
        runFrame<true, Curve> (st, b, i);

    storeGroups (st.inputLow, b.inputLow[0], b.inputLow[1]);
    storeGroups (st.inputBand, b.inputBand[0], b.inputBand[1]);
    storeGroups (st.outputLow, b.outputLow[0], b.outputLow[1]);
    storeGroups (st.outputBand, b.outputBand[0], b.outputBand[1]);
    storeGroups (st.highPassLow, b.highPassLow[0], b.highPassLow[1]);
    storeGroups (st.highPassBand, b.highPassBand[0], b.highPassBand[1]);
}

void processKernel (const FastBlock& b) noexcept
{
    withCurve (b.type, [&] (auto curve) { runBlock<decltype (curve)> (b); });
}

/** The clean-path coefficient of every sample, with HighPassFilter::coefficientFor's operations. */
void highPassCoefficientsKernel (const HighPassCoefficientSource& source, const float* cutoffs, float* coefficients, int n) noexcept
{
    const V8 scale = set1 (source.indexScale);
    const V8 limit = set1 (source.maximumCutoff);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const V8 cutoff = load8 (cutoffs + i);
        const V8 index = scale * select (lt (limit, cutoff), limit, cutoff);
        const I8 k = truncateToInt (index);
        const V8 fraction = index - toFloat (k);
        const V8 t0 = gather (source.table, k);
        const V8 t1 = gather (source.table + 1, k);
        store8 (set1 (2.0f) * (t0 + (t1 - t0) * fraction), coefficients + i);
    }
    for (; i < n; ++i)
    {
        const float cutoff = source.maximumCutoff < cutoffs[i] ? source.maximumCutoff : cutoffs[i];
        const float index = source.indexScale * cutoff;
        const int k = static_cast<int> (index);
        const float fraction = index - static_cast<float> (k);
        coefficients[i] = 2.0f * (source.table[k] + (source.table[k + 1] - source.table[k]) * fraction);
    }
}

void shapeKernel (int type, const float* x, const float* added, float* y, int n) noexcept
{
    withCurve (type, [&] (auto curve) {
        using Curve = decltype (curve);
        float in[8], extra[8], out[8];
        for (int start = 0; start < n; start += 8)
        {
            const int count = n - start < 8 ? n - start : 8;
            for (int j = 0; j < 8; ++j)
            {
                in[j] = j < count ? x[start + j] : 0.0f;
                extra[j] = (added != nullptr && j < count) ? added[start + j] : 0.0f;
            }
            V8 result = Curve::apply (load8 (in));
            if constexpr (AddsInput<Curve>::value)
                result = result + load8 (extra);
            store8 (result, out);
            for (int j = 0; j < count; ++j)
                y[start + j] = out[j];
        }
    });
}

void approximateKernel (Approximation function, const float* x, float* y, int n) noexcept
{
    float in[8], out[8];
    for (int start = 0; start < n; start += 8)
    {
        const int count = n - start < 8 ? n - start : 8;
        for (int j = 0; j < 8; ++j)
            in[j] = j < count ? x[start + j] : 0.0f;
        const V8 v = load8 (in);
        V8 result = function == Approximation::Exp ? approximateExp (v) : function == Approximation::Sin ? approximateSin (v) : approximateTanh (v);
        store8 (result, out);
        for (int j = 0; j < count; ++j)
            y[start + j] = out[j];
    }
}

#undef GALLIVANT_INLINE
} // namespace
} // namespace quillwort::fast
