// The fused kernels against the scalar stages, whole chain, block by block.

#include "engine/dsp/SignalChain.h"
#include "engine/dsp/TransferCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace quillwort
{
namespace
{
// The fast paths approximate these six curves, so they are held to a tolerance; a curve not listed
// must match the straightforward chain bit for bit. Listing an exact curve here would loosen its
// comparison and drop the check of its output filter state.
bool curveIsApproximated (int type)
{
    switch (static_cast<CurveType> (type))
    {
        case CurveType::Exponential:
        case CurveType::SineClip:
        case CurveType::SCurve:
        case CurveType::SineBend:
        case CurveType::SineFoldback:
        case CurveType::SineShred: return true;
        default: return false;
    }
}

// SSE2 is taken as present; AVX2 joins only where the CPU has it, since setEnginePath falls back
// to SSE2 otherwise and the run would not test what it names.
std::vector<EnginePath> fastPathsOnThisMachine()
{
    std::vector<EnginePath> paths { EnginePath::Sse2 };
    if (fast::cpuHasAvx2())
        paths.push_back (EnginePath::Avx2);
    return paths;
}

const char* pathName (EnginePath path)
{
    return path == EnginePath::Avx2 ? "avx2" : (path == EnginePath::Sse2 ? "sse2" : "straightforward");
}

/** Deterministic test signal: two sines, a little noise and a loud burst. */
struct Signal
{
    // Seed and phase persist, so a run depends on the order of calls and callers must keep drawing
    // left before right. The recorded checksums also depend on these formulas.
    uint32_t seed = 12345;
    double phase = 0.0;
    float next (double sampleRate, int channel)
    {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float> (static_cast<int32_t> (seed) >> 8) * (1.0f / 8388608.0f);
        // Time advances with each call, not with each frame: filling left and right moves t by two
        // samples per frame.
        phase += 1.0;
        const double t = phase / sampleRate;
        // Amplitude is 1.9 for the first 10 ms of every 50 ms and 0.6 for the rest, so the level
        // crosses full scale and falls back again and again.
        const double burst = std::fmod (t, 0.05) < 0.01 ? 1.9 : 0.6;
        return static_cast<float> (burst * std::sin (2.0 * 3.141592653589793 * (220.0 + 110.0 * channel) * t)
                                   + 0.3 * std::sin (2.0 * 3.141592653589793 * 3517.0 * t))
               + 0.05f * noise;
    }
};

struct Layout
{
    int inputs, outputs;
};

// Copying the bits tells 0 from -0 and lets two identical NaNs count as equal, which a float
// comparison would not do.
uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// Reports only the first difference, because one wrong sample tends to spoil those that follow
// through the filter state. The failure is non-fatal, so a caller that wants to stop checks
// HasFailure; a count of 0 passes.
void expectSameBits (const float* expected, const float* actual, int count, const std::string& what)
{
    for (int i = 0; i < count; ++i)
        if (bitsOf (expected[i]) != bitsOf (actual[i]))
        {
            ADD_FAILURE() << what << " differs at " << i << ": " << expected[i] << " vs " << actual[i];
            return;
        }
}

// Equal output can hide filters that have already drifted apart, so the state is compared as well.
// The input and high-pass filters must match for every curve, since the curve comes after the
// input filter and does not feed the high-pass.
void expectSameStates (const SignalChain& expected, const SignalChain& actual, bool outputFilterExact, const std::string& what)
{
    const Distortion* de[] { &expected.getDistortion (0), &expected.getDistortion (1) };
    const Distortion* da[] { &actual.getDistortion (0), &actual.getDistortion (1) };
    const HighPassFilter* he[] { &expected.getHighPass (0), &expected.getHighPass (1) };
    const HighPassFilter* ha[] { &actual.getHighPass (0), &actual.getHighPass (1) };
    for (int c = 0; c < 2; ++c)
    {
        const std::string side = what + (c == 0 ? " left" : " right");
        expectSameBits (de[c]->inputFilter.low, da[c]->inputFilter.low, 8, side + " input low");
        expectSameBits (de[c]->inputFilter.band, da[c]->inputFilter.band, 8, side + " input band");
        EXPECT_EQ (bitsOf (de[c]->inputFilter.coefficient), bitsOf (da[c]->inputFilter.coefficient)) << side;
        expectSameBits (he[c]->low, ha[c]->low, 8, side + " high-pass low");
        expectSameBits (he[c]->band, ha[c]->band, 8, side + " high-pass band");
        // The output filter has the shaped signal in its history, so with an approximated curve
        // its state differs slightly and only the tolerance on the output applies.
        if (outputFilterExact)
        {
            expectSameBits (de[c]->outputFilter.low, da[c]->outputFilter.low, 8, side + " output low");
            expectSameBits (de[c]->outputFilter.band, da[c]->outputFilter.band, 8, side + " output band");
        }
    }
}

/** The comparisons' settings in one of six phases: steady stretches and glides of Gain,
    Spectrum (up to 20 kHz) and Stereo Tilt. */
ChainParameters movingParameters (int type, int phase)
{
    // By phase 0 to 5, gain is 24, 24, 3, 3, 12, 12; Spectrum is 2500, 20000, 2500, 180, 2500,
    // 2500; tilt is 20 in phase 2 and -7 elsewhere. Phases 4 and 5 are equal, which gives the
    // smoothers a stretch without a new target. The recorded checksums are built on these values.
    ChainParameters p;
    p.type = static_cast<float> (type);
    p.highPass = 70.0f;
    p.distortion = 80.0f;
    p.dryWet = 90.0f;
    p.threshold = -30.0f;
    p.gain = phase < 2 ? 24.0f : (phase < 4 ? 3.0f : 12.0f);
    p.spectrum = phase == 1 ? 20000.0f : (phase == 3 ? 180.0f : 2500.0f);
    p.stereoTilt = phase == 2 ? 20.0f : -7.0f;
    return p;
}

/** Runs the straightforward chain and a fast one side by side over blocks of the given sizes,
    with parameters that move every few blocks, and compares after every block. */
void compareChains (EnginePath path, int type, Layout layout, double sampleRate, const std::vector<int>& blockSizes, float tolerance,
                    const std::vector<float>& blockScales = {})
{
    const std::string what = std::string (pathName (path)) + " type " + std::to_string (type) + " " + std::to_string (layout.inputs) + "->"
                             + std::to_string (layout.outputs) + " at " + std::to_string (static_cast<int> (sampleRate));
    // Sizes both the buffers and the chains, so no entry of blockSizes may exceed 512.
    constexpr int maximumBlock = 512;
    SignalChain reference, candidate;
    reference.setEnginePath (EnginePath::Straightforward);
    candidate.setEnginePath (path);
    // Where AVX2 is missing the chain falls back to SSE2; without this check the run would pass
    // under the wrong name.
    ASSERT_EQ (candidate.getEnginePath(), path);
    reference.prepare (sampleRate, maximumBlock);
    candidate.prepare (sampleRate, maximumBlock);

    Signal signal;
    std::vector<float> refLeft (maximumBlock), refRight (maximumBlock), candLeft (maximumBlock), candRight (maximumBlock);
    const bool exact = ! curveIsApproximated (type);
    float worst = 0.0f;

    for (size_t blockIndex = 0; blockIndex < blockSizes.size(); ++blockIndex)
    {
        const int n = blockSizes[blockIndex];
        const ChainParameters p = movingParameters (type, static_cast<int> (blockIndex % 6));
        // The reset needs at least six blocks to be reached. In kOddBlocks this one is the empty
        // block, so both sides have to handle the reset with no samples to process.
        if (blockIndex == 5)
        {
            reference.requestReset();
            candidate.requestReset();
        }

        const float scale = blockIndex < blockScales.size() ? blockScales[blockIndex] : 1.0f;
        for (int i = 0; i < n; ++i)
        {
            refLeft[i] = candLeft[i] = scale * signal.next (sampleRate, 0);
            refRight[i] = candRight[i] = scale * signal.next (sampleRate, 1);
        }
        float* refChannels[] { refLeft.data(), refRight.data() };
        float* candChannels[] { candLeft.data(), candRight.data() };
        reference.process (refChannels, layout.inputs, layout.outputs, n, p);
        candidate.process (candChannels, layout.inputs, layout.outputs, n, p);

        const std::string blockWhat = what + " block " + std::to_string (blockIndex) + " (" + std::to_string (n) + " samples)";
        // Only a block scaled to overflow takes this branch. The reference alone is checked here,
        // as the comparisons that follow hold the candidate to it.
        if (scale > 1.0e30f)
        {
            // The overflow must really have happened and been cleared, also where a curve hides
            // it from the output (Binary Shred turns NaN into 0): the block is silent and the
            // filters start again from zero.
            bool silenced = true;
            for (int i = 0; i < n; ++i)
                silenced = silenced && refLeft[i] == 0.0f;
            ASSERT_TRUE (silenced) << blockWhat;
            ASSERT_EQ (reference.getDistortion (0).inputFilter.low[0], 0.0f) << blockWhat;
        }
        expectSameStates (reference, candidate, exact, blockWhat);
        for (int c = 0; c < layout.outputs; ++c)
        {
            const float* expected = c == 0 ? refLeft.data() : refRight.data();
            const float* actual = c == 0 ? candLeft.data() : candRight.data();
            if (exact)
                expectSameBits (expected, actual, n, blockWhat + " output " + std::to_string (c));
            else
                for (int i = 0; i < n; ++i)
                    worst = std::max (worst, std::abs (expected[i] - actual[i]));
        }
        // Filter state carries any difference onwards, so later blocks would only repeat the
        // failure.
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_LE (worst, tolerance) << what;
}

// Mixes single frames, sizes next to 4 and 8, an empty block, the 512-frame maximum and lengths
// with an odd remainder, so that both the vector loops and their leftovers run at changing
// positions. outputChecksum uses the list as well: a changed entry invalidates every recorded sum.
const std::vector<int> kOddBlocks { 1, 2, 3, 4, 7, 0, 33, 512, 129, 5, 300, 1, 64, 511, 6, 250 };

TEST (FastEngine, MatchesStraightforwardChainForEveryCurveLayoutAndBlockSize)
{
    // Approximated curves: 2e-7 at the shaper, filtered and scaled by gate, levels and mix.
    constexpr float tolerance = 2.0e-6f;
    for (auto path : fastPathsOnThisMachine())
        for (int type = 0; type < kNumCurveTypes; ++type)
            for (auto layout : { Layout { 1, 1 }, Layout { 1, 2 }, Layout { 2, 2 } })
                compareChains (path, type, layout, 48000.0, kOddBlocks, tolerance);
}

// Phase 1 asks for a Spectrum of 20000 Hz, above half the sample rate at 8000, 11025 and 22050 Hz,
// so both sides have to limit the filter coefficient in the same way; expectSameStates compares it
// by bits. The run has five blocks and therefore never reaches the reset.
TEST (FastEngine, MatchesStraightforwardChainAtEverySampleRateIncludingStabilityLimitedOnes)
{
    constexpr float tolerance = 2.0e-6f;
    for (auto path : fastPathsOnThisMachine())
        for (double rate : { 8000.0, 11025.0, 22050.0, 44100.0, 96000.0, 192000.0 })
            for (int type : { 0, 3, 5, 7, 9, 10, 14 })
                compareChains (path, type, Layout { 2, 2 }, rate, { 512, 37, 1, 200, 512 }, tolerance);
}

// Block 1 carries the scale of 1e36 and blocks 2 and 3 return to 1, so they show whether both
// sides restart from equal state.
TEST (FastEngine, OverflowingInputSilencesAndClearsLikeStraightforwardChain)
{
    // 1e36 at 24 dB of drive overflows inside the filters: both sides silence the block and clear
    // the stages (or, where the curve hides the NaN, keep it alike), and the blocks after match.
    for (auto path : fastPathsOnThisMachine())
        for (int type = 0; type < kNumCurveTypes; ++type)
            compareChains (path, type, Layout { 2, 2 }, 48000.0, { 200, 200, 64, 300 }, 2.0e-6f, { 1.0f, 1.0e36f, 1.0f, 1.0f });
}

// Chain a gets an index no curve has and chain b index 0, on the same path, so equal bits are
// required even though Exponential is approximated.
TEST (FastEngine, OutOfRangeTypeShapesAsExponentialOnBothPaths)
{
    for (auto path : fastPathsOnThisMachine())
        for (int type : { -1, 15, 100 })
        {
            SignalChain a, b;
            a.setEnginePath (path);
            b.setEnginePath (path);
            a.prepare (48000.0, 64);
            b.prepare (48000.0, 64);
            std::vector<float> left (64), right (64), left2 (64), right2 (64);
            Signal s;
            for (int i = 0; i < 64; ++i)
                left[i] = right[i] = left2[i] = right2[i] = s.next (48000.0, 0);
            ChainParameters p;
            p.type = static_cast<float> (type);
            float* ca[] { left.data(), right.data() };
            a.process (ca, 2, 2, 64, p);
            p.type = 0.0f;
            float* cb[] { left2.data(), right2.data() };
            b.process (cb, 2, 2, 64, p);
            expectSameBits (left2.data(), left.data(), 64, std::string (pathName (path)) + " type " + std::to_string (type));
        }
}

TEST (FastEngine, PathsTakeTurnsOnTheSameStates)
{
    // Switching between blocks continues exactly where the other implementation stopped.
    SignalChain reference, mixed;
    reference.setEnginePath (EnginePath::Straightforward);
    reference.prepare (44100.0, 256);
    mixed.prepare (44100.0, 256);
    const std::vector<EnginePath> order { EnginePath::Sse2, EnginePath::Straightforward, EnginePath::Avx2, EnginePath::Sse2 };
    Signal s;
    ChainParameters p;
    // HardClip is not an approximated curve, so bits must match whichever path ran the block.
    p.type = static_cast<float> (CurveType::HardClip);
    p.highPass = 50.0f;
    std::vector<float> l1 (256), r1 (256), l2 (256), r2 (256);
    for (int block = 0; block < 8; ++block)
    {
        // Changed between blocks without a prepare or reset, so each path takes over the filter
        // state, smoothers and gate that the last one left. Eight blocks go through the list
        // twice; without AVX2 the third entry runs as SSE2.
        mixed.setEnginePath (order[static_cast<size_t> (block) % order.size()]);
        for (int i = 0; i < 256; ++i)
        {
            l1[i] = l2[i] = s.next (44100.0, 0);
            r1[i] = r2[i] = s.next (44100.0, 1);
        }
        float* c1[] { l1.data(), r1.data() };
        float* c2[] { l2.data(), r2.data() };
        reference.process (c1, 2, 2, 256, p);
        mixed.process (c2, 2, 2, 256, p);
        expectSameBits (l1.data(), l2.data(), 256, "left block " + std::to_string (block));
        expectSameBits (r1.data(), r2.data(), 256, "right block " + std::to_string (block));
    }
}

TEST (FastEngine, WorkLeftToTheNextBlockMatchesStraightforwardChainThroughEveryChange)
{
    // Blocks of 8 frames or more leave their last low-pass positions to the next block. It
    // continues them when curve and Spectrum stay; a new curve or Spectrum, a short block, a
    // mono block or a reset finishes them first.
    struct Step
    {
        int n;
        CurveType type;
        float spectrum;
        int channels;
        bool reset;
    };
    // Counting from 0, steps 1 and 2 continue the work left over, 3 brings a new curve and 4 a new
    // Spectrum. Steps 5 and 6 have 8 frames, the smallest size that leaves work, and step 7 is one
    // short of it. Step 9 is mono, 10 returns to stereo, 11 resets, 12 changes the curve once more
    // and 13 fills the whole buffer.
    const Step schedule[] {
        { 32, CurveType::Parabolic, 2500.0f, 2, false },     { 32, CurveType::Parabolic, 2500.0f, 2, false },
        { 64, CurveType::Parabolic, 2500.0f, 2, false },     { 32, CurveType::HardClip, 2500.0f, 2, false },
        { 32, CurveType::HardClip, 9000.0f, 2, false },      { 8, CurveType::HardClip, 9000.0f, 2, false },
        { 8, CurveType::HardClip, 9000.0f, 2, false },       { 7, CurveType::HardClip, 9000.0f, 2, false },
        { 40, CurveType::MultiFoldback, 9000.0f, 2, false }, { 40, CurveType::MultiFoldback, 9000.0f, 1, false },
        { 40, CurveType::MultiFoldback, 9000.0f, 2, false }, { 100, CurveType::MultiFoldback, 9000.0f, 2, true },
        { 33, CurveType::Parabolic, 9000.0f, 2, false },     { 512, CurveType::Parabolic, 9000.0f, 2, false },
    };
    for (auto path : fastPathsOnThisMachine())
    {
        SignalChain reference, candidate;
        reference.setEnginePath (EnginePath::Straightforward);
        candidate.setEnginePath (path);
        reference.prepare (48000.0, 512);
        candidate.prepare (48000.0, 512);
        Signal signal;
        ChainParameters p;
        p.gain = 18.0f;
        p.threshold = -40.0f;
        std::vector<float> l1 (512), r1 (512), l2 (512), r2 (512);
        for (size_t k = 0; k < std::size (schedule); ++k)
        {
            const Step& step = schedule[k];
            p.type = static_cast<float> (step.type);
            p.spectrum = step.spectrum;
            if (step.reset)
            {
                reference.requestReset();
                candidate.requestReset();
            }
            // Both channels are drawn even for a mono step, which keeps the signal the same for
            // the steps after it.
            for (int i = 0; i < step.n; ++i)
            {
                l1[static_cast<size_t> (i)] = l2[static_cast<size_t> (i)] = signal.next (48000.0, 0);
                r1[static_cast<size_t> (i)] = r2[static_cast<size_t> (i)] = signal.next (48000.0, 1);
            }
            float* c1[] { l1.data(), r1.data() };
            float* c2[] { l2.data(), r2.data() };
            reference.process (c1, step.channels, step.channels, step.n, p);
            candidate.process (c2, step.channels, step.channels, step.n, p);
            const std::string what = std::string (pathName (path)) + " step " + std::to_string (k);
            expectSameBits (l1.data(), l2.data(), step.n, what + " left");
            // The right channel is not an output of a mono step; its filter state is still
            // compared below.
            if (step.channels > 1)
                expectSameBits (r1.data(), r2.data(), step.n, what + " right");
            // The schedule uses only Parabolic, HardClip and MultiFoldback, none of them
            // approximated, so the output filter is compared exactly too.
            expectSameStates (reference, candidate, true, what);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST (FastEngine, DefaultPathIsTheWidestTheCpuRuns)
{
    SignalChain chain;
    // The variable can force another path, so the default is checked only when it is unset.
    const char* forced = std::getenv ("GALLIVANT_ENGINE");
    if (forced == nullptr)
    {
        EXPECT_EQ (chain.getEnginePath(), fast::cpuHasAvx2() ? EnginePath::Avx2 : EnginePath::Sse2);
    }
    // Asking for AVX2 on a CPU without it must end on SSE2, since the wider instructions could not
    // run there.
    chain.setEnginePath (EnginePath::Avx2);
    EXPECT_EQ (chain.getEnginePath(), fast::cpuHasAvx2() ? EnginePath::Avx2 : EnginePath::Sse2);
}

/** Log-spaced magnitudes from 1e-3 to the float maximum, both signs, and the exact powers of two
    around the 32-bit integer limit where truncation used to differ. */
std::vector<float> amplitudeSweep()
{
    std::vector<float> x;
    // The bound sits below the float maximum, so the conversion from double never gives infinity.
    // About 41.5 decades at 50 steps give some 2,000 magnitudes, each with both signs.
    for (double v = 1.0e-3; v < 3.4e38; v *= 1.0471285480508996) // 50 steps a decade
        for (float sign : { 1.0f, -1.0f })
            x.push_back (sign * static_cast<float> (v));
    // 2147483520 and 2147483904 are the floats next to 2^31 on either side; 3.4028235e38 is the
    // largest finite float, which the loop above stops short of.
    for (float v : { 2147483520.0f, 2147483648.0f, 2147483904.0f, 1.6e9f, 1.7e9f, 6.7465e9f, 3.4028235e38f })
        for (float sign : { 1.0f, -1.0f })
            x.push_back (sign * v);
    return x;
}

TEST (FastEngine, BothInstructionSetsShapeEveryFiniteInputAlike)
{
    // shapeAvx2 and approximateAvx2 are called directly, without the fallback of setEnginePath, so
    // a CPU without AVX2 must not get this far.
    if (! fast::cpuHasAvx2())
        GTEST_SKIP() << "this CPU runs only the SSE2 path";
    const auto x = amplitudeSweep();
    const int n = static_cast<int> (x.size());
    std::vector<float> added (x.size(), 0.25f), sse2 (x.size()), avx2 (x.size());
    for (int type = 0; type < kNumCurveTypes; ++type)
    {
        fast::shapeSse2 (type, x.data(), added.data(), sse2.data(), n);
        fast::shapeAvx2 (type, x.data(), added.data(), avx2.data(), n);
        // Where a curve's own arithmetic overflows (x^4 beyond 4e9), both give the same NaN and
        // the chain silences the block alike.
        expectSameBits (sse2.data(), avx2.data(), n, "curve " + std::to_string (type));
    }
    for (auto function : { fast::Approximation::Sin, fast::Approximation::Exp, fast::Approximation::Tanh })
    {
        fast::approximateSse2 (function, x.data(), sse2.data(), n);
        fast::approximateAvx2 (function, x.data(), avx2.data(), n);
        expectSameBits (sse2.data(), avx2.data(), n, "approximation " + std::to_string (static_cast<int> (function)));
    }
    // Where the octant count leaves 32 bits, whole turns come off first: a sine again, not
    // today's finite garbage or infinity (below that, the samples stay as they always were).
    fast::approximateSse2 (fast::Approximation::Sin, x.data(), sse2.data(), n);
    // The function loop left Tanh in the buffer, hence the Sin call before this check. 1.6866e9
    // divided by a quarter of pi is about 2^31, where a 32-bit octant count ends. Checking SSE2 is
    // enough because AVX2 has just been compared with it bit for bit.
    for (int i = 0; i < n; ++i)
        if (std::abs (x[i]) >= 1.6866e9f)
        {
            ASSERT_LE (std::abs (sse2[i]), 1.0001f) << "sin of " << x[i];
        }
}

TEST (FastEngine, BothInstructionSetsGiveTheSameFiniteChainOutputAtAnyInputLevel)
{
    if (! fast::cpuHasAvx2())
        GTEST_SKIP() << "this CPU runs only the SSE2 path";
    constexpr int block = 160;
    for (int type = 0; type < kNumCurveTypes; ++type)
        for (float level : { 1.0f, 1.0e3f, 1.0e6f, 1.0e7f, 1.0e8f, 1.0e9f, 1.0e10f, 1.0e12f, 1.0e15f, 1.0e20f, 1.0e25f, 1.0e30f })
        {
            SignalChain sse2, avx2;
            sse2.setEnginePath (EnginePath::Sse2);
            avx2.setEnginePath (EnginePath::Avx2);
            sse2.prepare (48000.0, block);
            avx2.prepare (48000.0, block);
            ChainParameters p;
            p.type = static_cast<float> (type);
            p.gain = 24.0f;
            p.highPass = 60.0f;
            p.stereoTilt = 11.0f;
            Signal signal;
            std::vector<float> l1 (block), r1 (block), l2 (block), r2 (block);
            for (int b = 0; b < 4; ++b)
            {
                p.spectrum = b % 2 == 0 ? 20000.0f : 700.0f;
                for (int i = 0; i < block; ++i)
                {
                    l1[i] = l2[i] = level * signal.next (48000.0, 0);
                    r1[i] = r2[i] = level * signal.next (48000.0, 1);
                }
                float* c1[] { l1.data(), r1.data() };
                float* c2[] { l2.data(), r2.data() };
                sse2.process (c1, 2, 2, block, p);
                avx2.process (c2, 2, 2, block, p);
                const std::string what = "type " + std::to_string (type) + " level " + std::to_string (level) + " block " + std::to_string (b);
                expectSameBits (l1.data(), l2.data(), block, what + " left");
                expectSameBits (r1.data(), r2.data(), block, what + " right");
                // The SSE2 output stands for both, as the bits were compared just before. A chain
                // that overflows must silence the block, so even a level of 1e30 may not leave a
                // NaN or infinity.
                for (int i = 0; i < block; ++i)
                    ASSERT_TRUE (std::isfinite (l1[i]) && std::isfinite (r1[i])) << what;
            }
        }
}

/** FNV-1a over the bits of every output sample of a long automated run of one curve: every
    layout, block sizes from 1 to 512 frames, glides of Gain, Spectrum and Stereo Tilt, a reset. */
uint64_t outputChecksum (EnginePath path, int type)
{
    // One hash runs through the layouts in turn, so a difference in any of them changes it. 1828
    // frames per round, three rounds and 1 + 2 + 2 output channels make 27420 samples.
    uint64_t hash = 14695981039346656037ull;
    for (auto layout : { Layout { 1, 1 }, Layout { 1, 2 }, Layout { 2, 2 } })
    {
        // Chain and signal start anew, so each layout sees the same input.
        SignalChain chain;
        chain.setEnginePath (path);
        chain.prepare (48000.0, 512);
        Signal signal;
        std::vector<float> left (512), right (512);
        for (int round = 0; round < 3; ++round)
            for (size_t blockIndex = 0; blockIndex < kOddBlocks.size(); ++blockIndex)
            {
                const int n = kOddBlocks[blockIndex];
                // Each round shifts the phases by one against the block sizes: block 7 with 512
                // frames runs in phases 1, 2 and 3.
                const ChainParameters p = movingParameters (type, static_cast<int> ((blockIndex + static_cast<size_t> (round)) % 6));
                if (round == 1 && blockIndex == 5)
                    chain.requestReset();
                for (int i = 0; i < n; ++i)
                {
                    left[static_cast<size_t> (i)] = signal.next (48000.0, 0);
                    right[static_cast<size_t> (i)] = signal.next (48000.0, 1);
                }
                float* channels[] { left.data(), right.data() };
                chain.process (channels, layout.inputs, layout.outputs, n, p);
                for (int c = 0; c < layout.outputs; ++c)
                    for (int i = 0; i < n; ++i)
                    {
                        // Each step takes in all 32 bits of a sample instead of one byte, and the
                        // multiplication wraps at 64 bits. Order counts, as does the sign of a
                        // zero, so channels must stay in this sequence.
                        hash ^= bitsOf (channels[c][i]);
                        hash *= 1099511628211ull;
                    }
            }
    }
    return hash;
}

TEST (FastEngine, EveryCurveStillGivesTheSamplesItGaveWhenRecorded)
{
    // Recorded once from the chain as it was; the straightforward chain and the kernels of
    // every instruction set must keep giving exactly these samples through any rewrite. Only
    // a deliberate change of the sound may record them again (print them with this test).
    const uint64_t recorded[][kNumCurveTypes] {
        // fast paths (every instruction set)
        {
          // Columns follow the curve index. The two rows differ in columns 0, 2, 3, 10, 11 and 12
          // and agree in the other nine.
          0x1afce590470fc404ull, 0x103f58fe5ef1fa66ull, 0xb9add0379c58777dull, 0x20e01a524f7ba54ull,
          0x4f70415f4034cfe3ull, 0x9255f748d08d3ebfull, 0x777d4d2936f04084ull, 0xe6ba8939d4501643ull,
          0xe604c4049fc3ec7full, 0x21ed3f83df895d8full, 0x1cbeef9f4dbfee38ull, 0xe5a385156b030c9bull,
          0xa953ba2d603ba094ull, 0xf8e55efe00e1a5dbull, 0xc2c278f0e2ef1622ull,
        },
        // straightforward chain
        {
          0x344adb7a4702c27full, 0x103f58fe5ef1fa66ull, 0x118e8019fd37f8aaull, 0x779f1327922d11c8ull,
          0x4f70415f4034cfe3ull, 0x9255f748d08d3ebfull, 0x777d4d2936f04084ull, 0xe6ba8939d4501643ull,
          0xe604c4049fc3ec7full, 0x21ed3f83df895d8full, 0x1d86cd348d689f04ull, 0x30e13d31f5ef0ec4ull,
          0x5da7c0647010b704ull, 0xf8e55efe00e1a5dbull, 0xc2c278f0e2ef1622ull,
        },
    };
    auto paths = fastPathsOnThisMachine();
    paths.push_back (EnginePath::Straightforward);
    for (auto path : paths)
        for (int type = 0; type < kNumCurveTypes; ++type)
        {
            const uint64_t sum = outputChecksum (path, type);
            // SSE2 and AVX2 share row 0. The check is non-fatal and prints the sum as a literal,
            // so one run lists every value that changed.
            EXPECT_EQ (sum, recorded[path == EnginePath::Straightforward ? 1 : 0][type])
                << pathName (path) << " curve " << type << ": 0x" << std::hex << sum << "ull";
        }
}

TEST (Chain, ParameterValuesFromOutsideNeverReachTheStagesUnchecked)
{
    // Every slot, every bad value, every path: the block with the bad value and every block after
    // sound as if a valid value had come (the last one for non-finite, the range end otherwise).
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr int block = 96;
    std::vector<EnginePath> paths = fastPathsOnThisMachine();
    paths.push_back (EnginePath::Straightforward);
    // Seven bad values per parameter: three non-finite, two huge, and one just outside each end of
    // the range.
    for (auto path : paths)
        for (const auto& entry : kParameterCatalogue)
            for (float bad : { nan, inf, -inf, 1.0e30f, -1.0e30f, entry.maximum + 1.0f, entry.minimum - 1.0f })
            {
                // One chain gets the bad value, the other the value that should take its place,
                // and their outputs must match by bits.
                SignalChain hit, clean;
                for (auto* chain : { &hit, &clean })
                {
                    chain->setEnginePath (path);
                    chain->prepare (44100.0, block);
                }
                ChainParameters valid;
                valid.type = 9.0f;
                valid.threshold = -40.0f;
                valid.highPass = 30.0f;
                // A choice index that names no item selects the first one, as an unknown curve does.
                const float substitute = ! std::isfinite (bad) ? valid.*entry.slot
                                         : entry.isChoice         ? entry.minimum
                                         : bad > entry.maximum    ? entry.maximum
                                                                 : entry.minimum;
                // For a plain range ending at 100, both 101 and 1e30 become 100; NaN and both
                // infinities keep the value of the blocks before, as they fail the finite test
                // first. A choice is decided before the range, so too large an index gives the
                // minimum, not the maximum.
                Signal signal;
                std::vector<float> l1 (block), r1 (block), l2 (block), r2 (block);
                for (int b = 0; b < 5; ++b)
                {
                    ChainParameters hitValues = valid, cleanValues = valid;
                    if (b == 2)
                    {
                        hitValues.*entry.slot = bad;
                        cleanValues.*entry.slot = substitute;
                    }
                    // From block 3 on both chains get the same parameters again, so a difference
                    // now can only come from something the bad value left in the state. After a
                    // finite bad value they stay at the substitute, which sets no new target.
                    if (b > 2 && std::isfinite (bad))
                        hitValues.*entry.slot = cleanValues.*entry.slot = substitute;
                    else if (b > 2)
                        hitValues.*entry.slot = cleanValues.*entry.slot = valid.*entry.slot;
                    for (int i = 0; i < block; ++i)
                    {
                        l1[i] = l2[i] = signal.next (44100.0, 0);
                        r1[i] = r2[i] = signal.next (44100.0, 1);
                    }
                    float* c1[] { l1.data(), r1.data() };
                    float* c2[] { l2.data(), r2.data() };
                    hit.process (c1, 2, 2, block, hitValues);
                    clean.process (c2, 2, 2, block, cleanValues);
                    const std::string what = std::string (pathName (path)) + " " + entry.identifier + "=" + std::to_string (bad) + " block "
                                             + std::to_string (b);
                    expectSameBits (l2.data(), l1.data(), block, what + " left");
                    expectSameBits (r2.data(), r1.data(), block, what + " right");
                }
                if (::testing::Test::HasFailure())
                    return;
            }
}
} // namespace
} // namespace quillwort
