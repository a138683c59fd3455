// The block driver: layouts, levels, gate, reset, empty blocks, stability and bad input.

#include "ChainHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace quillwort;
using harness::Signal;

namespace
{
// Every call prepares its own chain, so no filter or gate state carries over between layouts. The
// programme uses the default seed, which lets a caller rebuild the same input and compare sample
// by sample.
Signal processed (const ChainParameters& p, int inputs, int outputs, double rate = 48000.0, int length = 4800, int block = 256)
{
    auto signal = harness::makeProgramme (length, static_cast<float> (rate));
    SignalChain chain;
    chain.prepare (rate, block);
    harness::runBlocks (chain, signal, inputs, outputs, block, p);
    return signal;
}

// Settings at which the gate opens on the programme and the distorted, high-pass and dry paths are
// all mixed in. Tests override the fields they are about, so a value changed here reaches several
// of them.
ChainParameters busy()
{
    ChainParameters p;
    p.threshold = -40.0f;
    p.type = 6.0f;
    p.gain = 15.0f;
    p.spectrum = 3000.0f;
    p.distortion = 80.0f;
    p.highPass = 120.0f;
    p.dryWet = 70.0f;
    return p;
}
} // namespace

// With no wet signal only the tilt is left: 20 lowers the left channel to 1 - 0.20 = 0.8 and
// raises the right to 1.2. Stereo is compared within float rounding, while mono must return the
// input exactly.
TEST (SignalChain, DryWetZeroGivesTheTiltedDrySignal)
{
    auto p = busy();
    p.dryWet = 0.0f;
    p.stereoTilt = 20.0f;
    const auto input = harness::makeProgramme (4800, 48000.0f);

    const auto stereo = processed (p, 2, 2);
    const auto mono = processed (p, 1, 1);
    for (size_t i = 0; i < 4800; ++i)
    {
        ASSERT_FLOAT_EQ (stereo.channel[0][i], input.channel[0][i] * 0.8f) << i;
        ASSERT_FLOAT_EQ (stereo.channel[1][i], input.channel[1][i] * 1.2f) << i;
        ASSERT_EQ (mono.channel[0][i], input.channel[0][i]) << i; // no tilt in mono
    }
}

// Distortion and high-pass levels at zero mute both wet paths and a mix of 100 removes the dry
// one, so the output must be exactly zero even though gate and drive are still set as in busy().
TEST (SignalChain, NoLevelsGiveSilence)
{
    auto p = busy();
    p.distortion = 0.0f;
    p.highPass = 0.0f;
    p.dryWet = 100.0f;
    for (const auto& [inputs, outputs] : { std::pair { 1, 1 }, std::pair { 1, 2 }, std::pair { 2, 2 } })
    {
        const auto out = processed (p, inputs, outputs);
        for (int c = 0; c < outputs; ++c)
            for (float v : out.channel[c])
                ASSERT_EQ (v, 0.0f) << inputs << " -> " << outputs;
    }
}

TEST (SignalChain, ClosedGateLeavesOnlyTheCleanPathAndTheDrySignal)
{
    // Threshold 0 dB and a programme peaking below 1 on the summed detector keep the gate shut.
    auto closed = busy();
    closed.threshold = 0.0f;
    closed.stereoTilt = 8.0f;
    auto quietInput = harness::makeProgramme (4800, 48000.0f);
    // Halving leaves each channel at no more than 0.35, so the sum of both stays within 0.7 and
    // below the threshold of 1.
    for (auto& channel : quietInput.channel)
        for (auto& v : channel)
            v *= 0.5f;

    // The same with the gate wide open but the distortion level at zero must be identical.
    auto noDistortion = closed;
    // An open gate with nothing to let through must equal a shut gate, which shows that the gate
    // acts on the distortion alone.
    noDistortion.threshold = -60.0f;
    noDistortion.distortion = 0.0f;

    for (const auto& [inputs, outputs] : { std::pair { 1, 1 }, std::pair { 1, 2 }, std::pair { 2, 2 } })
    {
        // Processing happens in place, so both chains get copies and quietInput stays as the
        // reference for the check that something was changed.
        auto a = quietInput, b = quietInput;
        SignalChain gated, silentPath;
        gated.prepare (48000.0, 256);
        silentPath.prepare (48000.0, 256);
        harness::runBlocks (gated, a, inputs, outputs, 256, closed);
        harness::runBlocks (silentPath, b, inputs, outputs, 256, noDistortion);
        for (int c = 0; c < outputs; ++c)
        {
            EXPECT_EQ (a.channel[c], b.channel[c]) << inputs << " -> " << outputs;
            EXPECT_NE (a.channel[c], quietInput.channel[c]); // the clean path is there
        }
    }
}

// Only the distorted path is audible here, and it passes the gate, so any output shows that the
// gate has opened.
TEST (SignalChain, DetectorIsTheSumOfBothInputs)
{
    ChainParameters p;
    p.threshold = 0.0f;
    p.highPass = 0.0f;
    p.dryWet = 100.0f;
    p.distortion = 100.0f;

    // Feeds one block of constant levels to a new chain and returns the largest output magnitude
    // of either channel. A new chain per call keeps an opened gate from holding over into the next
    // case.
    const auto peak = [&p] (float left, float right) {
        Signal s (512);
        for (int i = 0; i < 512; ++i)
        {
            s.channel[0][static_cast<size_t> (i)] = left;
            s.channel[1][static_cast<size_t> (i)] = right;
        }
        SignalChain chain;
        chain.prepare (48000.0, 512);
        harness::runBlocks (chain, s, 2, 2, 512, p);
        float m = 0.0f;
        for (auto& channel : s.channel)
            for (float v : channel)
                m = std::max (m, std::abs (v));
        return m;
    };
    EXPECT_GT (peak (0.6f, 0.6f), 0.1f);  // detector 1.2 opens
    EXPECT_EQ (peak (0.6f, 0.0f), 0.0f);  // 0.6 alone does not
    EXPECT_EQ (peak (0.6f, -0.6f), 0.0f); // out of phase cancels
}

// A chain with a history is reset and must then give the same samples as one that has only been
// prepared.
TEST (SignalChain, ResetStartsEverySmootherOnItsTargetAndClearsTheStages)
{
    // Values far from busy() leave the smoothers well away from their next targets, so a missed
    // reset would show as a glide at the start of the compared block.
    auto before = busy();
    before.gain = 0.0f;
    before.spectrum = 200.0f;
    before.stereoTilt = -20.0f;
    before.dryWet = 10.0f;
    const auto after = busy();

    Signal warmup = harness::makeProgramme (3000, 48000.0f, 5);
    Signal block = harness::makeProgramme (480, 48000.0f, 9);

    SignalChain used, fresh;
    used.prepare (48000.0, 512);
    fresh.prepare (48000.0, 512);
    harness::runBlocks (used, warmup, 2, 2, 500, before);

    used.requestReset();
    Signal a = block, b = block;
    harness::runBlocks (used, a, 2, 2, 480, after);
    harness::runBlocks (fresh, b, 2, 2, 480, after);
    EXPECT_EQ (a.channel[0], b.channel[0]);
    EXPECT_EQ (a.channel[1], b.channel[1]);
    // The smoothers hold converted values: gain as a drive factor and the mix as a fraction, 70
    // becoming 0.7.
    EXPECT_EQ (used.getDriveSmoother().current, SignalChain::driveFactor (after.gain));
    EXPECT_EQ (used.getDryWetSmoother().current, after.dryWet * 0.01f);
}

TEST (SignalChain, EmptyBlocksTakeTargetsButWriteNothing)
{
    const auto p = busy();
    SignalChain chain;
    chain.prepare (44100.0, 128);
    // Recognisable values that a chain writing even one sample would overwrite.
    float untouched[2] = { 123.0f, 456.0f };
    float* channels[2] = { &untouched[0], &untouched[1] };
    chain.process (channels, 2, 2, 0, p);
    EXPECT_EQ (untouched[0], 123.0f);
    EXPECT_EQ (untouched[1], 456.0f);
    EXPECT_EQ (chain.getDriveSmoother().current, SignalChain::driveFactor (p.gain)); // the pending reset happened
    EXPECT_EQ (chain.getSpectrumSmoother().current, p.spectrum);

    // Empty blocks between real ones change nothing.
    Signal withEmpty = harness::makeProgramme (2000, 44100.0f), without = withEmpty;
    SignalChain a, b;
    a.prepare (44100.0, 128);
    b.prepare (44100.0, 128);
    // Both chains get the same 20 blocks of 100; one also gets an empty call before each, with the
    // same parameters and pointers.
    for (int start = 0; start < 2000; start += 100)
    {
        float* ca[2] = { withEmpty.channel[0].data() + start, withEmpty.channel[1].data() + start };
        float* cb[2] = { without.channel[0].data() + start, without.channel[1].data() + start };
        a.process (ca, 2, 2, 0, p);
        a.process (ca, 2, 2, 100, p);
        b.process (cb, 2, 2, 100, p);
    }
    EXPECT_EQ (withEmpty.channel[0], without.channel[0]);
    EXPECT_EQ (withEmpty.channel[1], without.channel[1]);
}

// 12 rates, 15 curves and 2 tilts make 360 chains, each run for a quarter of a second.
TEST (SignalChain, StableAtEveryRateWithEveryParameterAtItsExtremes)
{
    // Full-scale noise and sine, every curve, Spectrum at both ends and sweeping, all levels at maximum.
    for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        const int length = static_cast<int> (rate * 0.25);
        for (int type = 0; type < 15; ++type)
        {
            for (const float tilt : { -20.0f, 20.0f })
            {
                SignalChain chain;
                constexpr int block = 480;
                chain.prepare (rate, block);
                harness::Noise noise (static_cast<uint32_t> (type * 31 + 1));
                Signal s (length);
                for (int i = 0; i < length; ++i)
                {
                    const float sine = std::sin (6.2831853f * 7000.0f * static_cast<float> (i / rate));
                    // Noise plus sine can reach 2 in magnitude; the clamp brings it back to full
                    // scale.
                    s.channel[0][static_cast<size_t> (i)] = std::clamp (noise.next() + sine, -1.0f, 1.0f);
                    s.channel[1][static_cast<size_t> (i)] = noise.next();
                }

                ChainParameters p;
                p.threshold = -60.0f;
                p.attack = 1.0f;
                p.release = 1.0f;
                p.type = static_cast<float> (type);
                p.gain = 24.0f;
                p.stereoTilt = tilt;
                p.distortion = 100.0f;
                p.highPass = 200.0f;
                p.dryWet = 100.0f;

                float peak = 0.0f;
                int silentBlocks = 0;
                for (int start = 0, b = 0; start < length; start += block, ++b)
                {
                    const int n = std::min (block, length - start);
                    // Spectrum jumps between its ends and a moving middle value: blocks 0, 1 and 2
                    // use 20000, 20 and 6680, while block 5 uses 16670.
                    p.spectrum = b % 3 == 0 ? 20000.0f : (b % 3 == 1 ? 20.0f : 20.0f + 19980.0f * static_cast<float> (b % 7) / 6.0f);
                    float* channels[2] = { s.channel[0].data() + start, s.channel[1].data() + start };
                    chain.process (channels, 2, 2, n, p);
                    // A block that turns non-finite comes out silent, so the finite check alone
                    // would pass it; counting all-zero blocks exposes it.
                    bool allZero = true;
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < n; ++i)
                        {
                            const float v = channels[c][i];
                            ASSERT_TRUE (std::isfinite (v)) << rate << " Hz, type " << type;
                            peak = std::max (peak, std::abs (v));
                            allZero = allZero && v == 0.0f;
                        }
                    silentBlocks += allZero ? 1 : 0;
                }
                EXPECT_LT (peak, 50.0f) << rate << " Hz, type " << type << ", tilt " << tilt;
                EXPECT_EQ (silentBlocks, 0) << rate << " Hz, type " << type; // the bad-output guard never fired
            }
        }
    }
}

TEST (SignalChain, NonFiniteInputIsSurvivedWithinOneBlock)
{
    struct Fault
    {
        const char* name;
        float value;
    };
    // 3e38 is finite but near the float maximum of about 3.4e38, so the overflow arises only
    // inside the chain.
    for (const Fault fault : { Fault { "NaN", std::numeric_limits<float>::quiet_NaN() },
                               Fault { "+Inf", std::numeric_limits<float>::infinity() },
                               Fault { "-Inf", -std::numeric_limits<float>::infinity() }, Fault { "huge", 3.0e38f } })
    {
        for (const auto& [inputs, outputs] : { std::pair { 1, 1 }, std::pair { 1, 2 }, std::pair { 2, 2 } })
        {
            SCOPED_TRACE (std::string (fault.name) + ", " + std::to_string (inputs) + " -> " + std::to_string (outputs));
            auto p = busy();
            p.gain = 24.0f;
            SignalChain chain;
            chain.prepare (48000.0, 256);
            // Eight blocks are 2048 samples, well before the first gap at 4500, so silence in a
            // late block cannot come from the programme.
            Signal s = harness::makeProgramme (256 * 8, 48000.0f);
            // Block 2 is entirely bad on the left, block 3 has a single bad sample.
            for (int i = 512; i < 768; ++i)
                s.channel[0][static_cast<size_t> (i)] = fault.value;
            s.channel[0][800] = fault.value;

            for (int block = 0; block < 8; ++block)
            {
                float* channels[2] = { s.channel[0].data() + block * 256, s.channel[1].data() + block * 256 };
                chain.process (channels, inputs, outputs, 256, p);
                bool nonZero = false;
                for (int c = 0; c < outputs; ++c)
                    for (int i = 0; i < 256; ++i)
                    {
                        // Faulty blocks may be silent but may not pass on a non-finite value, not
                        // even to the second output of a mono input.
                        ASSERT_TRUE (std::isfinite (channels[c][i])) << "block " << block;
                        nonZero = nonZero || channels[c][i] != 0.0f;
                    }
                // Block 3 still holds a bad sample, so sound is required from block 4 on.
                if (block >= 4)
                {
                    EXPECT_TRUE (nonZero) << "block " << block; // sound again after the fault
                }
            }
        }
    }
}
