#pragma once

// Eight float lanes as two 128-bit registers, one per "group" of four lanes (the kernel keeps
// one channel per group, one cascade stage per lane). SSE2 only: every x86-64 CPU has it.
// Other CPUs (arm64) run the same code through SIMDe, which maps each SSE2 intrinsic onto
// NEON with x86's results, conversions of out-of-range values included.

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>
#endif

namespace quillwort::fast
{
namespace
{
struct V8
{
    __m128 a, b;
};
struct I8
{
    __m128i a, b;
};
struct D4
{
    __m128d a, b;
};

inline V8 operator+ (V8 x, V8 y) noexcept { return { _mm_add_ps (x.a, y.a), _mm_add_ps (x.b, y.b) }; }
inline V8 operator- (V8 x, V8 y) noexcept { return { _mm_sub_ps (x.a, y.a), _mm_sub_ps (x.b, y.b) }; }
inline V8 operator* (V8 x, V8 y) noexcept { return { _mm_mul_ps (x.a, y.a), _mm_mul_ps (x.b, y.b) }; }
inline V8 operator/ (V8 x, V8 y) noexcept { return { _mm_div_ps (x.a, y.a), _mm_div_ps (x.b, y.b) }; }
inline V8 operator& (V8 x, V8 y) noexcept { return { _mm_and_ps (x.a, y.a), _mm_and_ps (x.b, y.b) }; }
inline V8 operator| (V8 x, V8 y) noexcept { return { _mm_or_ps (x.a, y.a), _mm_or_ps (x.b, y.b) }; }
inline V8 operator^ (V8 x, V8 y) noexcept { return { _mm_xor_ps (x.a, y.a), _mm_xor_ps (x.b, y.b) }; }
inline V8 andNot (V8 x, V8 y) noexcept { return { _mm_andnot_ps (x.a, y.a), _mm_andnot_ps (x.b, y.b) }; } // ~x & y

inline V8 lt (V8 x, V8 y) noexcept { return { _mm_cmplt_ps (x.a, y.a), _mm_cmplt_ps (x.b, y.b) }; }
inline V8 le (V8 x, V8 y) noexcept { return { _mm_cmple_ps (x.a, y.a), _mm_cmple_ps (x.b, y.b) }; }
inline V8 gt (V8 x, V8 y) noexcept { return { _mm_cmpgt_ps (x.a, y.a), _mm_cmpgt_ps (x.b, y.b) }; }
inline V8 ge (V8 x, V8 y) noexcept { return { _mm_cmpge_ps (x.a, y.a), _mm_cmpge_ps (x.b, y.b) }; }

/** mask ? x : y, lane by lane. */
inline V8 select (V8 mask, V8 x, V8 y) noexcept { return (mask & x) | andNot (mask, y); }

/** True when any lane of the mask is set. */
inline bool anyLane (V8 mask) noexcept { return _mm_movemask_ps (_mm_or_ps (mask.a, mask.b)) != 0; }

/** Lanes where either value is NaN. */
inline V8 unordered (V8 x, V8 y) noexcept { return { _mm_cmpunord_ps (x.a, y.a), _mm_cmpunord_ps (x.b, y.b) }; }

inline V8 set1 (float x) noexcept { return { _mm_set1_ps (x), _mm_set1_ps (x) }; }
inline V8 zero() noexcept { return { _mm_setzero_ps(), _mm_setzero_ps() }; }
inline V8 laneStages() noexcept
{
    const __m128 s = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);
    return { s, s };
}

/** Group 0 from left[0..3], group 1 from right[0..3]. */
inline V8 loadGroups (const float* left, const float* right) noexcept { return { _mm_loadu_ps (left), _mm_loadu_ps (right) }; }

inline void storeGroups (V8 x, float* left, float* right) noexcept
{
    _mm_storeu_ps (left, x.a);
    _mm_storeu_ps (right, x.b);
}

inline V8 load8 (const float* p) noexcept { return { _mm_loadu_ps (p), _mm_loadu_ps (p + 4) }; }
inline void store8 (V8 x, float* p) noexcept
{
    _mm_storeu_ps (p, x.a);
    _mm_storeu_ps (p + 4, x.b);
}

/** left in lane 0 of group 0, right in lane 0 of group 1, zero elsewhere. */
inline V8 firstLanes (float left, float right) noexcept { return { _mm_set_ss (left), _mm_set_ss (right) }; }

/** Every lane of group 0 holds left, every lane of group 1 right. */
inline V8 splitBroadcast (float left, float right) noexcept { return { _mm_set1_ps (left), _mm_set1_ps (right) }; }

/** Per group {a, a, a, b}. */
inline V8 threeThenOne (float leftA, float leftB, float rightA, float rightB) noexcept
{
    return { _mm_setr_ps (leftA, leftA, leftA, leftB), _mm_setr_ps (rightA, rightA, rightA, rightB) };
}

inline __m128 shiftUp (__m128 x) noexcept { return _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (x), 4)); }

/** Per group: lanes move up by one stage, lane 0 takes lane 0 of `in`. */
inline V8 shiftIn (V8 x, V8 in) noexcept { return { _mm_move_ss (shiftUp (x.a), in.a), _mm_move_ss (shiftUp (x.b), in.b) }; }

/** Per group: every lane takes lane K. */
template <int K>
inline V8 broadcastLane (V8 x) noexcept
{
    return { _mm_shuffle_ps (x.a, x.a, K * 0x55), _mm_shuffle_ps (x.b, x.b, K * 0x55) };
}

inline __m128 lastLanes4 (__m128 a, __m128 b, __m128 c, __m128 d) noexcept
{
    return _mm_shuffle_ps (_mm_unpackhi_ps (a, b), _mm_unpackhi_ps (c, d), _MM_SHUFFLE (3, 2, 3, 2));
}

/** Per group: {a[3], b[3], c[3], d[3]}. */
inline V8 lastLanes (V8 a, V8 b, V8 c, V8 d) noexcept
{
    return { lastLanes4 (a.a, b.a, c.a, d.a), lastLanes4 (a.b, b.b, c.b, d.b) };
}

inline float lastOfGroup0 (V8 x) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (x.a, x.a, 0xff)); }
inline float lastOfGroup1 (V8 x) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (x.b, x.b, 0xff)); }

// Integer lanes
inline I8 truncateToInt (V8 x) noexcept { return { _mm_cvttps_epi32 (x.a), _mm_cvttps_epi32 (x.b) }; }
inline V8 toFloat (I8 x) noexcept { return { _mm_cvtepi32_ps (x.a), _mm_cvtepi32_ps (x.b) }; }
inline I8 operator+ (I8 x, I8 y) noexcept { return { _mm_add_epi32 (x.a, y.a), _mm_add_epi32 (x.b, y.b) }; }
inline I8 operator& (I8 x, I8 y) noexcept { return { _mm_and_si128 (x.a, y.a), _mm_and_si128 (x.b, y.b) }; }
inline I8 set1i (int x) noexcept { return { _mm_set1_epi32 (x), _mm_set1_epi32 (x) }; }
template <int Bits>
inline I8 shiftLeft (I8 x) noexcept
{
    return { _mm_slli_epi32 (x.a, Bits), _mm_slli_epi32 (x.b, Bits) };
}
inline V8 bitsAsFloat (I8 x) noexcept { return { _mm_castsi128_ps (x.a), _mm_castsi128_ps (x.b) }; }
inline V8 equalMask (I8 x, I8 y) noexcept
{
    return { _mm_castsi128_ps (_mm_cmpeq_epi32 (x.a, y.a)), _mm_castsi128_ps (_mm_cmpeq_epi32 (x.b, y.b)) };
}

inline V8 gather (const float* table, I8 index) noexcept
{
    alignas (16) int k[8];
    _mm_store_si128 (reinterpret_cast<__m128i*> (k), index.a);
    _mm_store_si128 (reinterpret_cast<__m128i*> (k + 4), index.b);
    return { _mm_setr_ps (table[k[0]], table[k[1]], table[k[2]], table[k[3]]), _mm_setr_ps (table[k[4]], table[k[5]], table[k[6]], table[k[7]]) };
}

// Double lanes: a V8 splits into two halves of four.
inline D4 operator+ (D4 x, D4 y) noexcept { return { _mm_add_pd (x.a, y.a), _mm_add_pd (x.b, y.b) }; }
inline D4 operator- (D4 x, D4 y) noexcept { return { _mm_sub_pd (x.a, y.a), _mm_sub_pd (x.b, y.b) }; }
inline D4 operator* (D4 x, D4 y) noexcept { return { _mm_mul_pd (x.a, y.a), _mm_mul_pd (x.b, y.b) }; }
inline D4 operator/ (D4 x, D4 y) noexcept { return { _mm_div_pd (x.a, y.a), _mm_div_pd (x.b, y.b) }; }
inline D4 set1d (double x) noexcept { return { _mm_set1_pd (x), _mm_set1_pd (x) }; }

/** Rounds toward zero for every double, as the AVX rounding instruction does: SSE2's own
    conversion stops at 2^31. Below 2^52, adding and removing 2^52 rounds to nearest, which is
    then stepped down where it rounded up; from 2^52 on every double is whole already. */
inline __m128d truncateHalf (__m128d x) noexcept
{
    const __m128d signBit = _mm_set1_pd (-0.0);
    const __m128d twoTo52 = _mm_set1_pd (4503599627370496.0);
    const __m128d a = _mm_andnot_pd (signBit, x);
    __m128d r = _mm_sub_pd (_mm_add_pd (a, twoTo52), twoTo52);
    r = _mm_sub_pd (r, _mm_and_pd (_mm_cmpgt_pd (r, a), _mm_set1_pd (1.0)));
    const __m128d whole = _mm_cmpge_pd (a, twoTo52);
    r = _mm_or_pd (_mm_and_pd (whole, a), _mm_andnot_pd (whole, r));
    return _mm_or_pd (r, _mm_and_pd (x, signBit));
}

inline D4 truncate (D4 x) noexcept { return { truncateHalf (x.a), truncateHalf (x.b) }; }

inline D4 lowHalf (V8 x) noexcept { return { _mm_cvtps_pd (x.a), _mm_cvtps_pd (_mm_movehl_ps (x.a, x.a)) }; }
inline D4 highHalf (V8 x) noexcept { return { _mm_cvtps_pd (x.b), _mm_cvtps_pd (_mm_movehl_ps (x.b, x.b)) }; }
inline V8 fromHalves (D4 lo, D4 hi) noexcept
{
    return { _mm_movelh_ps (_mm_cvtpd_ps (lo.a), _mm_cvtpd_ps (lo.b)), _mm_movelh_ps (_mm_cvtpd_ps (hi.a), _mm_cvtpd_ps (hi.b)) };
}
} // namespace
} // namespace quillwort::fast
