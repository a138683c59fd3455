// The vectorised exp, sin and tanh and the curves built on them, swept over every input the
// engine can reach (|x| up to about 512 at 24 dB of drive, with margin), against the library.

#include "engine/dsp/kernel/Engine.h"
#include "engine/dsp/TransferCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quillwort
{
namespace
{
// Absolute error, not relative: a little under two float steps at 1.0, where one step is 1.19e-7.
constexpr float kBound = 2.0e-7f;
// The reach of 512 plus a quarter as margin.
constexpr float kReach = 640.0f;

// One instruction set's pair of entry points, so that the same checks run on either implementation
// and a failure can name it.
struct Path
{
    const char* name;
    void (*approximate) (fast::Approximation, const float*, float*, int) noexcept;
    void (*shape) (int, const float*, const float*, float*, int) noexcept;
};

std::vector<Path> paths()
{
    // The SSE2 path is tested unconditionally. The AVX2 one is added only if the processor has it,
    // since calling it elsewhere would stop on an illegal instruction.
    std::vector<Path> result { { "sse2", fast::approximateSse2, fast::shapeSse2 } };
    if (fast::cpuHasAvx2())
        result.push_back ({ "avx2", fast::approximateAvx2, fast::shapeAvx2 });
    return result;
}

/** A dense even grid over [lo, hi] plus every float near the points where the curves switch. */
std::vector<float> sweep (float lo, float hi, int count)
{
    std::vector<float> xs;
    xs.reserve (static_cast<size_t> (count) + 20000);
    // Both ends are included, so this makes count + 1 points. The fraction is divided in double
    // because large values of i / count would lose precision in float.
    for (int i = 0; i <= count; ++i)
        xs.push_back (lo + (hi - lo) * static_cast<float> (static_cast<double> (i) / count));
    for (float edge : { 0.0f, 0.01f, 0.2f, 0.5f, 0.625f, 1.0f, 2.0f, 3.0f, 1.5707964f, 3.1415927f, 8388608.0f })
        for (float sign : { 1.0f, -1.0f })
        {
            // Edges outside the range are skipped; 8388608, for instance, takes part only in the
            // sweep up to 1.0e7.
            float x = sign * edge;
            if (x < lo || x > hi)
                continue;
            // Going back 500 floats and then forward 1000 covers 500 below the edge, the edge and
            // 499 above. The walk is not clipped, so a sweep ending at 0 also gets a few tiny
            // positive inputs.
            for (int k = 0; k < 500; ++k)
                x = std::nextafter (x, -INFINITY);
            for (int k = 0; k < 1000; ++k)
            {
                xs.push_back (x);
                x = std::nextafter (x, INFINITY);
            }
        }
    // Negative zero equals zero in a comparison but has other bits, which matters to the curves
    // compared bit by bit.
    xs.push_back (-0.0f);
    return xs;
}

// Largest absolute difference, with the input that caused it in where. The vectors run in
// parallel, and where is left untouched if no entry differs, so the caller sets it first.
float worstError (const std::vector<float>& expected, const std::vector<float>& actual, float* where, const std::vector<float>& xs)
{
    float worst = 0.0f;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const float e = std::abs (expected[i] - actual[i]);
        if (! (e <= worst))
        {
            worst = e;
            *where = xs[i];
        }
    }
    return worst;
}

TEST (Approximations, StayWithinBoundOfLibraryFunctionsOverReachableRange)
{
    // The ranges carry the margin too: sin is swept to 2560, while 512 pi is about 1608. The lower
    // end for exp, about -3482, is twice the 1741 used for tanh.
    struct Case
    {
        fast::Approximation function;
        const char* name;
        float lo, hi;
        float (*library) (float);
    };
    // exp is only ever asked for e^-|x| (also inside tanh); sin for arguments up to 512 pi.
    const Case cases[] {
        { fast::Approximation::Exp, "exp", -2.0f * 2.72f * kReach, 0.0f, [] (float x) { return std::exp (x); } },
        { fast::Approximation::Sin, "sin", -4.0f * kReach, 4.0f * kReach, [] (float x) { return std::sin (x); } },
        { fast::Approximation::Tanh, "tanh", -2.72f * kReach, 2.72f * kReach, [] (float x) { return std::tanh (x); } },
    };
    for (const auto& path : paths())
        for (const auto& c : cases)
        {
            const auto xs = sweep (c.lo, c.hi, 4000000);
            std::vector<float> expected (xs.size()), actual (xs.size());
            for (size_t i = 0; i < xs.size(); ++i)
                expected[i] = c.library (xs[i]);
            path.approximate (c.function, xs.data(), actual.data(), static_cast<int> (xs.size()));
            float where = 0.0f;
            // Only the worst point is reported, instead of one failure for each of the four
            // million inputs.
            EXPECT_LE (worstError (expected, actual, &where, xs), kBound) << path.name << " " << c.name << " worst at " << where;
        }
}

TEST (Approximations, CurvesMatchScalarCurvesExactlyOrWithinBound)
{
    // Beyond the reach only the exact curves are compared (up to where fmod's quotient is no
    // longer an integer).
    auto xs = sweep (-kReach, kReach, 4000000);
    const auto wide = sweep (-1.0e7f, 1.0e7f, 200000);
    xs.insert (xs.end(), wide.begin(), wide.end());
    std::vector<float> added (xs.size());
    // A second input cycling through -0.75 to 0.75 in steps of 0.25. Its period of 7 shares no
    // factor with vector widths of 4 or 8, so the values move through the lanes.
    for (size_t i = 0; i < xs.size(); ++i)
        added[i] = static_cast<float> (i % 7) * 0.25f - 0.75f;

    for (const auto& path : paths())
        for (int type = 0; type < kNumCurveTypes; ++type)
        {
            // Parabolic is the one curve that adds a second input to its result; the others are
            // called with a null pointer there.
            const bool addsInput = static_cast<CurveType> (type) == CurveType::Parabolic;
            std::vector<float> expected (xs.size()), actual (xs.size());
            for (size_t i = 0; i < xs.size(); ++i)
                expected[i] = addsInput ? applyCurve (type, xs[i]) + added[i] : applyCurve (type, xs[i]);
            path.shape (type, xs.data(), addsInput ? added.data() : nullptr, actual.data(), static_cast<int> (xs.size()));

            // The curves built on exp, sin or tanh, which may differ from the scalar code within
            // the bound. A curve not listed here must match to the bit, so the list has to follow
            // the kernel.
            const bool approximated = type == 0 || type == 2 || type == 3 || type == 10 || type == 11 || type == 12;
            const std::string what = std::string (path.name) + " curve " + std::to_string (type);
            if (approximated)
            {
                float worst = 0.0f, where = 0.0f;
                // Inputs from the wide sweep are passed over here, because the approximations are
                // only held to the bound up to kReach.
                for (size_t i = 0; i < xs.size(); ++i)
                    if (std::abs (xs[i]) <= kReach && ! (std::abs (expected[i] - actual[i]) <= worst))
                    {
                        worst = std::abs (expected[i] - actual[i]);
                        where = xs[i];
                    }
                EXPECT_LE (worst, kBound) << what << " worst at " << where;
            }
            else
            {
                // Comparing bytes also tells -0 from +0, which == would not. The loop stops at the
                // first difference to keep the log readable.
                for (size_t i = 0; i < xs.size(); ++i)
                    if (std::memcmp (&expected[i], &actual[i], sizeof (float)) != 0)
                    {
                        ADD_FAILURE() << what << " differs at x = " << xs[i] << ": " << expected[i] << " vs " << actual[i];
                        break;
                    }
            }
        }
}
} // namespace
} // namespace quillwort
