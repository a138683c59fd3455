// The chain's short-cuts for a glide that stopped and for silence at a fixed point: each run
// against the same run with them switched off, every sample and the final states bit for bit.

#include "ChainHarness.h"

#include "engine/dsp/FlushDenormals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace quillwort;

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

std::vector<EnginePath> pathsThisCpuRuns()
{
    std::vector<EnginePath> paths { EnginePath::Straightforward, EnginePath::Sse2 };
    if (fast::supportedEnginePath (EnginePath::Avx2) == EnginePath::Avx2)
        paths.push_back (EnginePath::Avx2);
    return paths;
}

const char* pathName (EnginePath path)
{
    return path == EnginePath::Straightforward ? "straightforward" : path == EnginePath::Sse2 ? "sse2" : "avx2";
}

/** Every state a later block reads, gathered to compare two chains bit for bit. */
std::vector<float> stateOf (const SignalChain& chain)
{
    std::vector<float> s;
    for (const ParameterSmoother* smoother : { &chain.getDriveSmoother(), &chain.getSpectrumSmoother(), &chain.getDryWetSmoother() })
        s.push_back (smoother->current);
    s.push_back (chain.getGate().envelope);
    s.push_back (static_cast<float> (chain.getGate().state));
    for (int c = 0; c < 2; ++c)
    {
        const auto& hp = chain.getHighPass (c);
        s.insert (s.end(), hp.low, hp.low + 8);
        s.insert (s.end(), hp.band, hp.band + 8);
        const auto& d = chain.getDistortion (c);
        for (const auto* filter : { &d.inputFilter, &d.outputFilter })
        {
            s.insert (s.end(), filter->low, filter->low + 8);
            s.insert (s.end(), filter->band, filter->band + 8);
        }
    }
    return s;
}

/** A chain fed through a session: blocks of any size, each with its own values. */
struct Session
{
    SignalChain chain;
    std::vector<float> out[2];
    int inputs, outputs;

    Session (double rate, int inputs_, int outputs_, EnginePath path, bool shortCuts) : inputs (inputs_), outputs (outputs_)
    {
        chain.prepare (rate, 1024);
        chain.setEnginePath (path);
        chain.setShortCuts (shortCuts ? SignalChain::ShortCuts {} : SignalChain::ShortCuts { false, false });
    }

    /** One block of the given input (in place, as hosts do), appended to the output. */
    void block (const float* left, const float* right, int n, const ChainParameters& p)
    {
        std::vector<float> buffer[2] { std::vector<float> (left, left + n), std::vector<float> (right, right + n) };
        float* channels[2] { buffer[0].data(), outputs > 1 ? buffer[1].data() : nullptr };
        chain.process (channels, inputs, outputs, n, p);
        for (int c = 0; c < outputs; ++c)
            out[c].insert (out[c].end(), buffer[c].begin(), buffer[c].end());
    }

    void programme (const harness::Signal& s, int start, int length, int blockSize, const ChainParameters& p)
    {
        for (int i = start; i < start + length; i += blockSize)
        {
            const int n = std::min (blockSize, start + length - i);
            block (s.channel[0].data() + i, s.channel[1].data() + i, n, p);
        }
    }

    /** Silence in odd block sizes. */
    void silence (int length, const ChainParameters& p)
    {
        static const int sizes[] { 127, 1, 333, 64, 1023, 7, 250 };
        const std::vector<float> zeros (1024, 0.0f);
        for (int done = 0, k = 0; done < length; ++k)
        {
            const int n = std::min (sizes[k % 7], length - done);
            block (zeros.data(), zeros.data(), n, p);
            done += n;
        }
    }
};

struct Case
{
    int curve;
    int inputs, outputs;
    EnginePath path;
    double rate;
    float highPass;
    float spectrum;

    std::string name() const
    {
        return "curve " + std::to_string (curve) + ", " + std::to_string (inputs) + "->" + std::to_string (outputs) + ", " + pathName (path) + ", "
               + std::to_string (static_cast<int> (rate)) + " Hz, High Pass " + std::to_string (static_cast<int> (highPass))
               + " %, Spectrum " + std::to_string (static_cast<int> (spectrum)) + " Hz";
    }
};

ChainParameters playing (const Case& c)
{
    ChainParameters p;
    p.threshold = -40.0f;
    p.type = static_cast<float> (c.curve);
    p.gain = 12.0f;
    p.spectrum = c.spectrum;
    p.stereoTilt = 6.0f;
    p.distortion = 70.0f;
    p.highPass = c.highPass;
    p.dryWet = 80.0f;
    return p;
}

/** Programme, a move of Spectrum and Gain, silence with a change of Dry/Wet and Stereo Tilt
    in it, programme again. Returns how many blocks took the silence short-cut before the
    change and after it. */
std::pair<long long, long long> playSession (Session& s, const Case& c)
{
    const int second = static_cast<int> (c.rate);
    const auto input = harness::makeProgramme (second / 5, static_cast<float> (c.rate), static_cast<uint32_t> (c.curve + 1));
    auto p = playing (c);
    s.programme (input, 0, second / 20, 256, p);
    p.gain = 18.0f;
    p.spectrum = c.spectrum * 1.5f;
    s.programme (input, second / 20, second / 20, 256, p);

    s.silence (second * 6 / 10, p);
    const long long before = s.chain.getSilentBlockCount();
    p.dryWet = 65.0f;
    p.stereoTilt = -4.0f;
    s.silence (second * 6 / 10, p);
    const long long after = s.chain.getSilentBlockCount() - before;

    s.programme (input, second / 10, second / 10, 256, p);
    return { before, after };
}
} // namespace

TEST (ParameterSmoother, GlideThatStoppedRestsWithTheSamplesOfThePlainGlide)
{
    // Towards 0 the glide stops near the smallest normal float with flush-to-zero, or deep in the
    // subnormals without it; elsewhere some hundred ulps short of the target.
    struct Glide
    {
        float rate, from, to;
        bool flush;
    };
    const Glide glides[] { { 44100.0f, 0.0f, 1.0f, true },        { 48000.0f, 1.0f, 0.0f, true },     { 48000.0f, 1.0f, 0.0f, false },
                           { 192000.0f, 20000.0f, 20.0f, true }, { 192000.0f, 0.5f, 63.0957f, true }, { 44100.0f, -0.2f, 0.15f, true } };
    for (const auto& g : glides)
    {
        SCOPED_TRACE (std::to_string (g.rate) + ": " + std::to_string (g.from) + " -> " + std::to_string (g.to) + (g.flush ? ", flushed" : ""));
        std::optional<ScopedFlushDenormals> flush;
        if (g.flush)
            flush.emplace();

        ParameterSmoother resting, plain;
        std::vector<float> a (512), b (512);
        for (auto [s, values] : { std::pair { &resting, &a }, std::pair { &plain, &b } })
        {
            s->prepare (g.rate);
            s->reset();
            s->process (g.from, values->data(), 512);
        }

        const auto glide = [&g] (ParameterSmoother& s, std::vector<float>& values) {
            for (auto& v : values)
                v = s.current = s.current + (g.to - s.current) * s.coefficient;
        };
        int restedShort = 0; // blocks that rested while the value was not the target
        for (int block = 0; block < static_cast<int> (g.rate) * 5 / 512; ++block)
        {
            if (resting.beginBlock (g.to, a.data(), 512))
                glide (resting, a);
            else if (resting.current != g.to)
                ++restedShort;
            if (plain.beginBlock (g.to, b.data(), 512, false))
                glide (plain, b);
            ASSERT_TRUE (sameBits (a, b)) << "block " << block;
        }
        EXPECT_NE (plain.current, g.to); // the plain glide never arrives...
        EXPECT_TRUE (sameBits (resting.current, plain.current));
        EXPECT_GT (restedShort, 0); // ...and the rest took over where it stopped
    }
}

// One curve per test, so that the table runs in parallel.
class ShortCutSession : public ::testing::TestWithParam<int>
{
};

TEST_P (ShortCutSession, GivesTheSamplesAndStatesOfTheFullChain)
{
    const int curve = GetParam();
    std::vector<Case> cases;
    for (const auto& [inputs, outputs] : { std::pair { 1, 1 }, std::pair { 1, 2 }, std::pair { 2, 2 } })
        for (EnginePath path : pathsThisCpuRuns())
            for (double rate : { 44100.0, 192000.0 })
                for (float highPass : { 0.0f, 100.0f })
                    for (float spectrum : { 300.0f, 12000.0f })
                        cases.push_back ({ curve, inputs, outputs, path, rate, highPass, spectrum });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name());
        Session fast (c.rate, c.inputs, c.outputs, c.path, true), full (c.rate, c.inputs, c.outputs, c.path, false);
        const auto [before, after] = playSession (fast, c);
        playSession (full, c);

        for (int ch = 0; ch < c.outputs; ++ch)
            ASSERT_TRUE (sameBits (fast.out[ch], full.out[ch])) << "channel " << ch;
        ASSERT_TRUE (sameBits (stateOf (fast.chain), stateOf (full.chain)));

        // Silence reached its fixed point before the change and again after it, and the moved
        // knobs stopped costing a glide; without the short-cuts they never do.
        EXPECT_GT (before, 0);
        EXPECT_GT (after, 0);
        EXPECT_EQ (full.chain.getSilentBlockCount(), 0);
        EXPECT_EQ (fast.chain.getGlidingControls(), 0u);
        EXPECT_NE (full.chain.getGlidingControls(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P (EveryCurve, ShortCutSession, ::testing::Range (0, 15));

TEST (SignalChain, InputsAndEventsThatAreNotSilenceAtAFixedPointTakeTheFullChain)
{
    // Each disturbance comes after the fixed point is held, as one block, then silence again.
    enum class Event
    {
        NegativeZeroBlock,
        Subnormal,
        NotANumber,
        TinySample,
        ParameterChange,
        Reset,
        PathChange
    };
    struct Disturbance
    {
        const char* name;
        Event event;
    };
    const Disturbance disturbances[] { { "a block of -0", Event::NegativeZeroBlock }, { "one subnormal", Event::Subnormal },
                                       { "one NaN", Event::NotANumber },              { "one 1e-30", Event::TinySample },
                                       { "a parameter change", Event::ParameterChange }, { "a reset", Event::Reset },
                                       { "a change of path", Event::PathChange } };

    for (float highPass : { 0.0f, 100.0f })
        for (const auto& d : disturbances)
        {
            SCOPED_TRACE (std::string (d.name) + ", High Pass " + std::to_string (static_cast<int> (highPass)));
            const Case c { 4, 2, 2, fast::defaultEnginePath(), 48000.0, highPass, 1000.0f };
            Session fast (c.rate, 2, 2, c.path, true), full (c.rate, 2, 2, c.path, false);
            auto p = playing (c);
            const auto input = harness::makeProgramme (4800, 48000.0f);
            for (auto* s : { &fast, &full })
            {
                s->programme (input, 0, 4800, 256, p);
                s->silence (48000, p);
            }
            ASSERT_GT (fast.chain.getSilentBlockCount(), 0);
            const long long held = fast.chain.getSilentBlockCount();

            std::vector<float> left (200, 0.0f), right (200, 0.0f);
            const auto disturbed = [&] {
                switch (d.event)
                {
                    case Event::NegativeZeroBlock:
                        std::fill (left.begin(), left.end(), -0.0f);
                        std::fill (right.begin(), right.end(), -0.0f);
                        break;
                    case Event::Subnormal: right[57] = std::numeric_limits<float>::denorm_min() * 3.0f; break;
                    case Event::NotANumber: left[199] = std::numeric_limits<float>::quiet_NaN(); break;
                    case Event::TinySample: left[0] = 1.0e-30f; break;
                    case Event::ParameterChange: p.distortion = 69.0f; break;
                    case Event::Reset:
                        fast.chain.requestReset();
                        full.chain.requestReset();
                        break;
                    case Event::PathChange:
                        fast.chain.setEnginePath (EnginePath::Straightforward);
                        full.chain.setEnginePath (EnginePath::Straightforward);
                        break;
                }
            };
            disturbed();
            for (auto* s : { &fast, &full })
                s->block (left.data(), right.data(), 200, p);
            EXPECT_EQ (fast.chain.getSilentBlockCount(), held); // that block took the full chain

            for (auto* s : { &fast, &full })
                s->silence (48000, p);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_TRUE (sameBits (fast.out[ch], full.out[ch])) << "channel " << ch;
            EXPECT_TRUE (sameBits (stateOf (fast.chain), stateOf (full.chain)));
            EXPECT_GT (fast.chain.getSilentBlockCount(), held); // and silence found its fixed point again
        }
}

TEST (SignalChain, RestsOnSilenceOnlyWhileEveryOutputSampleIsPositiveZero)
{
    // High Pass 0: the clean path's frozen value does not reach the output, which is +0 and may
    // sleep. High Pass 100 %: that value is the output for ever; the chain never claims rest
    // while it is not +0.
    for (const auto& [inputs, outputs] : { std::pair { 1, 1 }, std::pair { 1, 2 }, std::pair { 2, 2 } })
        for (float highPass : { 0.0f, 100.0f })
        {
            SCOPED_TRACE (std::to_string (inputs) + "->" + std::to_string (outputs) + ", High Pass " + std::to_string (static_cast<int> (highPass)));
            const Case c { 0, inputs, outputs, fast::defaultEnginePath(), 48000.0, highPass, 300.0f };
            Session s (c.rate, inputs, outputs, c.path, true);
            const auto p = playing (c);
            s.programme (harness::makeProgramme (4800, 48000.0f), 0, 4800, 256, p);
            s.silence (96000, p);
            ASSERT_GT (s.chain.getSilentBlockCount(), 0);

            bool allZero = true;
            for (int ch = 0; ch < outputs; ++ch)
                allZero = allZero && sameBits (s.out[ch].back(), 0.0f);
            EXPECT_EQ (s.chain.restsOnSilence(), allZero);
            EXPECT_EQ (allZero, highPass == 0.0f) << s.out[0].back();

            // Anything that is not silence ends the rest at once.
            const float one[1] { 0.5f };
            s.block (one, one, 1, p);
            EXPECT_FALSE (s.chain.restsOnSilence());
        }
}
