// The shipped chain must equal the plain reference bit for bit.

#include "ChainHarness.h"
#include "engine/dsp/kernel/Engine.h"
#include "engine/dsp/TransferCurves.h"
#include "reference/ReferenceChain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace quillwort;
using quillwort::harness::Noise;

namespace
{
// Runs SignalChain and the plain ReferenceChain side by side over the same programme and compares
// their outputs. For each rate and channel layout, compare prepares both, plants faults in the
// input, feeds them identical blocks, parameters and one reset, and then checks every output
// channel. The first suite wants equal bits, and on the vectorised paths lends the reference the
// kernel's own curve so that only the rest of the chain is judged. The second keeps the library
// curve in the reference and allows a small tolerance.
struct Layout
{
    int inputs, outputs;
};

reference::Parameters toReference (const ChainParameters& p)
{
    // Filled by position, so the order must follow the members of reference::Parameters; two
    // swapped values of the same type would still compile.
    return { p.threshold, p.attack, p.release, p.type, p.gain, p.spectrum, p.stereoTilt, p.distortion, p.highPass, p.dryWet };
}

/** Every block moves the parameters somewhere inside their ranges. */
ChainParameters randomParameters (Noise& noise, int type)
{
    // Maps -1 to low and +1 to high. A draw of 0 gives the middle, for threshold -60 + 54 * 0.5 =
    // -33.
    const auto between = [&noise] (float low, float high) { return low + (high - low) * 0.5f * (noise.next() + 1.0f); };
    // Each field takes the next draw, so reordering these lines changes the values every later
    // field gets for a given seed.
    ChainParameters p;
    p.threshold = between (-60.0f, -6.0f);
    p.attack = between (1.0f, 100.0f);
    p.release = between (1.0f, 1000.0f);
    p.type = static_cast<float> (type);
    p.gain = between (0.0f, 24.0f);
    p.spectrum = between (20.0f, 20000.0f);
    p.stereoTilt = between (-20.0f, 20.0f);
    p.distortion = between (0.0f, 100.0f);
    p.highPass = between (0.0f, 200.0f);
    p.dryWet = between (0.0f, 100.0f);
    return p;
}

// Comparing bits tells +0 from -0 and lets identical NaNs match, where == would do the opposite on
// both counts.
uint32_t bits (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// First sample whose bits differ, or -1.
int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    // Both vectors must have the same length, since only the size of a is looked at.
    for (size_t i = 0; i < a.size(); ++i)
        if (bits (a[i]) != bits (b[i]))
            return static_cast<int> (i);
    return -1;
}

// The vectorised paths bring their own exp, sin and tanh; with those in the reference too,
// everything else (filters, gate, smoothers, mixing) must still agree to the bit.
template <void (*shape) (int, const float*, const float*, float*, int) noexcept>
float kernelCurve (int type, float x)
{
    // Type 1 takes the reference curve, so the kernel is not called for it with the null pointer
    // passed below.
    if (type == 1)
        return reference::curve (type, x);
    float y = 0.0f;
    // Shapes a single sample, so a bit-exact match also requires that a kernel's result does not
    // depend on the sample's place in a block.
    shape (type, &x, nullptr, &y, 1);
    return y;
}

struct Comparison
{
    EnginePath path;
    int type;
};

std::string nameOf (const ::testing::TestParamInfo<Comparison>& info)
{
    // Indexed by the enum's value, so the order must follow EnginePath. Names such as Sse2Type4
    // keep to the letters and digits that GoogleTest accepts.
    const char* paths[] = { "Straightforward", "Sse2", "Avx2" };
    return std::string (paths[static_cast<int> (info.param.path)]) + "Type" + std::to_string (info.param.type);
}

std::vector<Comparison> comparisons (std::initializer_list<EnginePath> paths, std::vector<int> types)
{
    std::vector<Comparison> all;
    for (const auto path : paths)
        if (fast::supportedEnginePath (path) == path)
            for (int type : types)
                all.push_back ({ path, type });
    return all;
}

std::vector<int> allCurves()
{
    std::vector<int> types;
    for (int type = 0; type < kNumCurveTypes; ++type)
        types.push_back (type);
    return types;
}

/** Runs the engine on `path` and the reference with `curve` over the same programme. */
void compare (EnginePath path, int type, float (*curveFunction) (int, float), float tolerance)
{
    constexpr int maximumBlock = 512;
    constexpr int length = 6000;
    // Covers an empty block, single samples and the full maximum. One round is 1560 samples; the
    // last block is cut to what remains of the 6000.
    const int blockSizes[] = { 1, 7, 333, 0, 512, 129, 64, 511, 3 };

    for (const double rate : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const Layout layout : { Layout { 1, 1 }, Layout { 1, 2 }, Layout { 2, 2 } })
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + ", layout " + std::to_string (layout.inputs) + " -> "
                          + std::to_string (layout.outputs));

            auto engineSignal = harness::makeProgramme (length, static_cast<float> (rate), static_cast<uint32_t> (type + 7));
            // Faults from upstream must be handled the same way: a NaN, an infinity and an overflow.
            engineSignal.channel[0][2000] = std::numeric_limits<float>::quiet_NaN();
            engineSignal.channel[1][3100] = std::numeric_limits<float>::infinity();
            // Finite, but so near the largest float, about 3.4e38, that doubling it overflows.
            engineSignal.channel[0][4500] = 3.0e38f;
            // Copied after the faults are planted, so both chains receive them at the same
            // samples.
            auto referenceSignal = engineSignal;

            SignalChain engine;
            engine.setEnginePath (path);
            reference::ReferenceChain model;
            model.curveFunction = curveFunction;
            engine.prepare (rate, maximumBlock);
            model.prepare (rate, maximumBlock);

            // Seeded by type alone: every rate, layout and path sees the same parameter sequence,
            // and a failure can be repeated.
            Noise noise (static_cast<uint32_t> (1000 + type));
            int start = 0;
            for (int block = 0; start < length; ++block)
            {
                const int n = std::min (blockSizes[block % 9], length - start);
                // Drawn once per block and given to both chains, for empty blocks too.
                const auto p = randomParameters (noise, type);
                // Block 11 starts at sample 1568, so both chains reset in mid-programme, before
                // the first fault at 2000.
                if (block == 11)
                {
                    engine.requestReset();
                    model.requestReset();
                }

                // Both chains write over their input, which is why each has its own copy of the
                // signal.
                float* e[2] = { engineSignal.channel[0].data() + start, engineSignal.channel[1].data() + start };
                float* r[2] = { referenceSignal.channel[0].data() + start, referenceSignal.channel[1].data() + start };
                engine.process (e, layout.inputs, layout.outputs, n, p);
                model.process (r, layout.inputs, layout.outputs, n, toReference (p));
                start += n;
            }

            for (int c = 0; c < layout.outputs; ++c)
            {
                // A NaN in either output fails here, because no comparison with NaN holds.
                if (tolerance > 0.0f)
                {
                    for (size_t i = 0; i < engineSignal.channel[c].size(); ++i)
                        ASSERT_NEAR (engineSignal.channel[c][i], referenceSignal.channel[c][i], tolerance) << "channel " << c << ", sample " << i;
                    continue;
                }
                const int at = firstDifference (engineSignal.channel[c], referenceSignal.channel[c]);
                EXPECT_EQ (at, -1) << "channel " << c << ": engine " << (at >= 0 ? engineSignal.channel[c][at] : 0.0f)
                                   << ", reference " << (at >= 0 ? referenceSignal.channel[c][at] : 0.0f);
            }
        }
    }
}

class EngineMatchesReference : public ::testing::TestWithParam<Comparison>
{
};
} // namespace

TEST_P (EngineMatchesReference, BitForBitOverRatesLayoutsAndMovingParameters)
{
    const auto [path, type] = GetParam();
    auto curveFunction = reference::curve;
    if (path == EnginePath::Sse2)
        curveFunction = kernelCurve<fast::shapeSse2>;
    if (path == EnginePath::Avx2)
        curveFunction = kernelCurve<fast::shapeAvx2>;
    // Zero tolerance selects the comparison by bits.
    compare (path, type, curveFunction, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (AllPathsAndCurves, EngineMatchesReference,
                          ::testing::ValuesIn (comparisons ({ EnginePath::Straightforward, EnginePath::Sse2, EnginePath::Avx2 }, allCurves())),
                          nameOf);

class VectorisedCurvesStayNearTheLibrary : public ::testing::TestWithParam<Comparison>
{
};

TEST_P (VectorisedCurvesStayNearTheLibrary, WholeChainWithinTwoMillionths)
{
    // The approximations of exp, sin and tanh are a few float steps from the library per
    // sample; the stable filters carry that along without growing it.
    const auto [path, type] = GetParam();
    compare (path, type, reference::curve, 2.0e-6f);
}

// The straightforward path is absent because the suite above already holds it to reference::curve
// bit for bit.
INSTANTIATE_TEST_SUITE_P (ApproximatedCurves, VectorisedCurvesStayNearTheLibrary,
                          ::testing::ValuesIn (comparisons ({ EnginePath::Sse2, EnginePath::Avx2 }, { 0, 2, 3, 10, 11, 12 })), nameOf);
