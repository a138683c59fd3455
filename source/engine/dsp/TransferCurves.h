#pragma once

#include "engine/dsp/Constants.h"

#include <cmath>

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

/** Dispatches per call: for drawing and tests. The engine selects its loop once per block. */
inline float applyCurve (int type, float x) noexcept
{
    switch (static_cast<CurveType> (sanitiseCurveIndex (type)))
    {
        case CurveType::Exponential: return curves::exponential (x);
        case CurveType::Parabolic: return curves::parabolic (x);
        case CurveType::SineClip: return curves::sineClip (x);
        case CurveType::SCurve: return curves::sCurve (x);
        case CurveType::SoftClip: return curves::softClip (x);
        case CurveType::HardClip: return curves::hardClip (x);
        case CurveType::TriangleClip: return curves::triangleClip (x);
        case CurveType::TriangleFoldback: return curves::triangleFoldback (x);
        case CurveType::SingleFoldback: return curves::singleFoldback (x);
        case CurveType::MultiFoldback: return curves::multiFoldback (x);
        case CurveType::SineBend: return curves::sineBend (x);
        case CurveType::SineFoldback: return curves::sineFoldback (x);
        case CurveType::SineShred: return curves::sineShred (x);
        case CurveType::BinaryShred: return curves::binaryShred (x);
        case CurveType::SymmetricWarp: return curves::symmetricWarp (x);
    }
    return curves::exponential (x);
}
} // namespace quillwort
