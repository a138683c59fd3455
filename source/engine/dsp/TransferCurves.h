#pragma once

#include "engine/dsp/Constants.h"

#include <cmath>
#include <type_traits>

namespace quillwort
{
/** The fifteen transfer curves, in the order of the Type choice list. */
enum class CurveType : int
{
    Exponential = 0,
    Parabolic,
    SineClip,
    SCurve,
    SoftClip,
    HardClip,
    TriangleClip,
    TriangleFoldback,
    SingleFoldback,
    MultiFoldback,
    SineBend,
    SineFoldback,
    SineShred,
    BinaryShred,
    SymmetricWarp
};

inline constexpr int kNumCurveTypes = 15;

/** Out-of-range indices shape as Exponential. */
inline constexpr int sanitiseCurveIndex (int type) noexcept
{
    return (type < 0 || type >= kNumCurveTypes) ? 0 : type;
}

namespace curves
{
inline float sign (float x) noexcept { return x < 0.0f ? -1.0f : 1.0f; }

// 0.5 * (1 + sin(a*pi - pi/2)); the argument is formed in double and rounded before a float sine.
inline float raisedSine (float a) noexcept
{
    const auto argument = static_cast<float> (static_cast<double> (a) * dsp::kPi - dsp::kPi / 2.0);
    return 0.5f * (1.0f + std::sin (argument));
}

inline float exponential (float x) noexcept { return x > 0.0f ? 1.0f - std::exp (-x) : std::exp (x) - 1.0f; }

/** Curve term only; the engine adds the unprocessed input sample of the period. */
inline float parabolic (float x) noexcept
{
    const float x4 = x * x * x * x;
    return sign (x) * x4 / (1.0f + x4);
}

inline float sineClip (float x) noexcept
{
    const float s = sign (x);
    const float a = std::abs (x);
    if (a > 1.0f)
        return s;
    return s * raisedSine (a);
}

inline float sCurve (float x) noexcept
{
    return std::tanh (static_cast<float> (2.718281828459045 * static_cast<double> (x)));
}

// The decimal constants are kept as written: the value just inside |x| = 1 differs from outside.
inline float softClip (float x) noexcept
{
    if (x < -1.0f)
        return -0.666666f;
    if (x > 1.0f)
        return 0.666666f;
    const float x3 = x * x * x;
    return static_cast<float> (static_cast<double> (x) - static_cast<double> (x3) * 0.333333);
}

inline float hardClip (float x) noexcept
{
    if (x > 1.0f)
        return 1.0f;
    if (x < -1.0f)
        return -1.0f;
    return x;
}

inline float triangleClip (float x) noexcept
{
    const float a = std::abs (x);
    const float t = a < 0.5f ? 2.0f * a : 2.0f * (1.0f - a);
    const float y = sign (x) * t;
    return y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
}

inline float triangleFoldback (float x) noexcept
{
    const float s = sign (x);
    const float r = std::fmod (std::abs (x), 1.0f);
    return r < 0.5f ? s * (2.0f * r) : s * (2.0f * (1.0f - r));
}

inline float singleFoldback (float x) noexcept { return 2.0f * x / (1.0f + x * x); }

inline float multiFoldback (float x) noexcept
{
    if (x >= -1.0f && x <= 1.0f)
        return x;
    return std::abs (std::abs (std::fmod (x - 1.0f, 4.0f)) - 2.0f) - 1.0f;
}

inline float sineBend (float x) noexcept { return sign (x) * raisedSine (std::abs (x)); }

inline float sineFoldback (float x) noexcept
{
    return sign (x) * std::sin (std::fmod (2.0f * std::abs (x), dsp::kPiF));
}

inline float sineShred (float x) noexcept { return sign (x) * std::sin (std::fmod (std::abs (x), 1.0f)) * 1.2f; }

inline float binaryShred (float x) noexcept
{
    if (x > 0.2f)
        return 0.8f;
    if (x < -0.2f)
        return -0.8f;
    return 0.0f;
}

inline float symmetricWarp (float x) noexcept
{
    const float s = sign (x);
    const float a = std::abs (x);
    if (a > 1.0f)
        return s * 0.25f;
    if (a > 0.01f)
        return s * (1.0f - 0.75f * a);
    return x;
}
} // namespace curves

/** The one switch over the curves: calls body with std::integral_constant<CurveType, T> for the
    curve of this index (unknown indices shape as Exponential), so that the scalar stages, the
    vector kernel and per-sample callers each pick their code once. */
template <typename Body>
inline decltype (auto) withCurveType (int type, Body&& body)
{
    using T = CurveType;
    switch (static_cast<CurveType> (sanitiseCurveIndex (type)))
    {
        case T::Parabolic: return body (std::integral_constant<T, T::Parabolic> {});
        case T::SineClip: return body (std::integral_constant<T, T::SineClip> {});
        case T::SCurve: return body (std::integral_constant<T, T::SCurve> {});
        case T::SoftClip: return body (std::integral_constant<T, T::SoftClip> {});
        case T::HardClip: return body (std::integral_constant<T, T::HardClip> {});
        case T::TriangleClip: return body (std::integral_constant<T, T::TriangleClip> {});
        case T::TriangleFoldback: return body (std::integral_constant<T, T::TriangleFoldback> {});
        case T::SingleFoldback: return body (std::integral_constant<T, T::SingleFoldback> {});
        case T::MultiFoldback: return body (std::integral_constant<T, T::MultiFoldback> {});
        case T::SineBend: return body (std::integral_constant<T, T::SineBend> {});
        case T::SineFoldback: return body (std::integral_constant<T, T::SineFoldback> {});
        case T::SineShred: return body (std::integral_constant<T, T::SineShred> {});
        case T::BinaryShred: return body (std::integral_constant<T, T::BinaryShred> {});
        case T::SymmetricWarp: return body (std::integral_constant<T, T::SymmetricWarp> {});
        case T::Exponential:
        default: return body (std::integral_constant<T, T::Exponential> {});
    }
}

/** Parabolic alone adds the unprocessed input sample of its period to the curve's result. */
inline constexpr bool curveAddsInput (CurveType type) noexcept { return type == CurveType::Parabolic; }

/** The scalar curve of a type (the curve term only; see curveAddsInput). */
template <CurveType Type>
inline float scalarCurve (float x) noexcept
{
    using T = CurveType;
    if constexpr (Type == T::Parabolic) return curves::parabolic (x);
    else if constexpr (Type == T::SineClip) return curves::sineClip (x);
    else if constexpr (Type == T::SCurve) return curves::sCurve (x);
    else if constexpr (Type == T::SoftClip) return curves::softClip (x);
    else if constexpr (Type == T::HardClip) return curves::hardClip (x);
    else if constexpr (Type == T::TriangleClip) return curves::triangleClip (x);
    else if constexpr (Type == T::TriangleFoldback) return curves::triangleFoldback (x);
    else if constexpr (Type == T::SingleFoldback) return curves::singleFoldback (x);
    else if constexpr (Type == T::MultiFoldback) return curves::multiFoldback (x);
    else if constexpr (Type == T::SineBend) return curves::sineBend (x);
    else if constexpr (Type == T::SineFoldback) return curves::sineFoldback (x);
    else if constexpr (Type == T::SineShred) return curves::sineShred (x);
    else if constexpr (Type == T::BinaryShred) return curves::binaryShred (x);
    else if constexpr (Type == T::SymmetricWarp) return curves::symmetricWarp (x);
    else return curves::exponential (x);
}

/** Dispatches per call: for drawing and tests. The engine selects its loop once per block. */
inline float applyCurve (int type, float x) noexcept
{
    return withCurveType (type, [x] (auto tag) { return scalarCurve<decltype (tag)::value> (x); });
}
} // namespace quillwort
