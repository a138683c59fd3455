#pragma once

// Eight float lanes as one 256-bit register. Each 128-bit half is a "group" of four lanes:
// the kernel keeps one channel per group, one cascade stage per lane.
// Only for the translation unit built with -mavx2 (and never -mfma).

#include <immintrin.h>

namespace quillwort::fast
{
namespace
{
struct V8
{
    __m256 v;
};
struct I8
{
    __m256i v;
};
struct D4
{
    __m256d v;
};

inline V8 operator+ (V8 a, V8 b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
inline V8 operator- (V8 a, V8 b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
inline V8 operator* (V8 a, V8 b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
inline V8 operator/ (V8 a, V8 b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
inline V8 operator& (V8 a, V8 b) noexcept { return { _mm256_and_ps (a.v, b.v) }; }
inline V8 operator| (V8 a, V8 b) noexcept { return { _mm256_or_ps (a.v, b.v) }; }
inline V8 operator^ (V8 a, V8 b) noexcept { return { _mm256_xor_ps (a.v, b.v) }; }
inline V8 andNot (V8 a, V8 b) noexcept { return { _mm256_andnot_ps (a.v, b.v) }; } // ~a & b

inline V8 lt (V8 a, V8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) }; }
inline V8 le (V8 a, V8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LE_OQ) }; }
inline V8 gt (V8 a, V8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OQ) }; }
inline V8 ge (V8 a, V8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ) }; }

/** mask ? a : b, lane by lane. */
inline V8 select (V8 mask, V8 a, V8 b) noexcept { return { _mm256_blendv_ps (b.v, a.v, mask.v) }; }

/** True when any lane of the mask is set. */
inline bool anyLane (V8 mask) noexcept { return _mm256_movemask_ps (mask.v) != 0; }
inline V8 unordered (V8 a, V8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_UNORD_Q) }; }

inline V8 set1 (float x) noexcept { return { _mm256_set1_ps (x) }; }
inline V8 zero() noexcept { return { _mm256_setzero_ps() }; }
inline V8 laneStages() noexcept { return { _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 2.0f, 3.0f) }; }

/** Group 0 from left[0..3], group 1 from right[0..3]. */
inline V8 loadGroups (const float* left, const float* right) noexcept
{
    return { _mm256_set_m128 (_mm_loadu_ps (right), _mm_loadu_ps (left)) };
}

inline void storeGroups (V8 x, float* left, float* right) noexcept
{
    _mm_storeu_ps (left, _mm256_castps256_ps128 (x.v));
    _mm_storeu_ps (right, _mm256_extractf128_ps (x.v, 1));
}

inline V8 load8 (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
inline void store8 (V8 x, float* p) noexcept { _mm256_storeu_ps (p, x.v); }

/** left in lane 0 of group 0, right in lane 0 of group 1, zero elsewhere. */
inline V8 firstLanes (float left, float right) noexcept
{
    return { _mm256_set_m128 (_mm_set_ss (right), _mm_set_ss (left)) };
}

/** Every lane of group 0 holds left, every lane of group 1 right. */
inline V8 splitBroadcast (float left, float right) noexcept
{
    return { _mm256_set_m128 (_mm_set1_ps (right), _mm_set1_ps (left)) };
}

/** Per group {a, a, a, b}. */
inline V8 threeThenOne (float leftA, float leftB, float rightA, float rightB) noexcept
{
    return { _mm256_set_m128 (_mm_setr_ps (rightA, rightA, rightA, rightB), _mm_setr_ps (leftA, leftA, leftA, leftB)) };
}

/** Per group: lanes move up by one stage, lane 0 takes lane 0 of `in`. */
inline V8 shiftIn (V8 x, V8 in) noexcept
{
    const __m256 shifted = _mm256_castsi256_ps (_mm256_slli_si256 (_mm256_castps_si256 (x.v), 4));
    return { _mm256_blend_ps (shifted, in.v, 0x11) };
}

/** Per group: every lane takes lane K. */
template <int K>
inline V8 broadcastLane (V8 x) noexcept
{
    return { _mm256_permute_ps (x.v, K * 0x55) };
}

/** Per group: {a[3], b[3], c[3], d[3]}. */
inline V8 lastLanes (V8 a, V8 b, V8 c, V8 d) noexcept
{
    const __m256 ab = _mm256_unpackhi_ps (a.v, b.v);
    const __m256 cd = _mm256_unpackhi_ps (c.v, d.v);
    return { _mm256_shuffle_ps (ab, cd, _MM_SHUFFLE (3, 2, 3, 2)) };
}

inline float lastOfGroup0 (V8 x) noexcept
{
    const __m128 lo = _mm256_castps256_ps128 (x.v);
    return _mm_cvtss_f32 (_mm_shuffle_ps (lo, lo, 0xff));
}

inline float lastOfGroup1 (V8 x) noexcept
{
    const __m128 hi = _mm256_extractf128_ps (x.v, 1);
    return _mm_cvtss_f32 (_mm_shuffle_ps (hi, hi, 0xff));
}

// Integer lanes
inline I8 truncateToInt (V8 x) noexcept { return { _mm256_cvttps_epi32 (x.v) }; }
inline V8 toFloat (I8 x) noexcept { return { _mm256_cvtepi32_ps (x.v) }; }
inline I8 operator+ (I8 a, I8 b) noexcept { return { _mm256_add_epi32 (a.v, b.v) }; }
inline I8 operator& (I8 a, I8 b) noexcept { return { _mm256_and_si256 (a.v, b.v) }; }
inline I8 set1i (int x) noexcept { return { _mm256_set1_epi32 (x) }; }
template <int Bits>
inline I8 shiftLeft (I8 x) noexcept
{
    return { _mm256_slli_epi32 (x.v, Bits) };
}
inline V8 bitsAsFloat (I8 x) noexcept { return { _mm256_castsi256_ps (x.v) }; }
inline V8 equalMask (I8 a, I8 b) noexcept { return { _mm256_castsi256_ps (_mm256_cmpeq_epi32 (a.v, b.v)) }; }

inline V8 gather (const float* table, I8 index) noexcept { return { _mm256_i32gather_ps (table, index.v, 4) }; }

// Double lanes: a V8 splits into two halves of four.
inline D4 operator+ (D4 a, D4 b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
inline D4 operator- (D4 a, D4 b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
inline D4 operator* (D4 a, D4 b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }
inline D4 operator/ (D4 a, D4 b) noexcept { return { _mm256_div_pd (a.v, b.v) }; }
inline D4 set1d (double x) noexcept { return { _mm256_set1_pd (x) }; }
inline D4 truncate (D4 x) noexcept { return { _mm256_round_pd (x.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC) }; }

inline D4 lowHalf (V8 x) noexcept { return { _mm256_cvtps_pd (_mm256_castps256_ps128 (x.v)) }; }
inline D4 highHalf (V8 x) noexcept { return { _mm256_cvtps_pd (_mm256_extractf128_ps (x.v, 1)) }; }
inline V8 fromHalves (D4 lo, D4 hi) noexcept { return { _mm256_set_m128 (_mm256_cvtpd_ps (hi.v), _mm256_cvtpd_ps (lo.v)) }; }
} // namespace
} // namespace quillwort::fast
