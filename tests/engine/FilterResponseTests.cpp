// Measured responses of both filter cascades and the distortion engine's steady states.

#include "ChainHarness.h"
#include "engine/dsp/Distortion.h"
#include "engine/dsp/HighPassFilter.h"
#include "engine/dsp/TransferCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace quillwort;

namespace
{
// Checks both filter cascades and the distortion engine against values worked out apart from them.
// Filter gains come from running sines through a filter and dividing output RMS by input RMS, then
// go beside the analog formulas in decibels. The distortion tests send a constant, silence or a
// sine through processBlock and look at the settled output; the last one cuts a signal into uneven
// blocks and wants identical samples. Filters and engines are prepared before use, and the
// measuring lambdas reset their filter first, so no run inherits state from the one before.
constexpr double twoPi = 6.283185307179586;

/** Steady-state gain of a filter for a sine of `frequency` at `rate`, by RMS over whole periods. */
double measureGain (const std::function<void (std::vector<float>&)>& filter, double frequency, double rate)
{
    // The first 0.2 s is filtered but left out of the sums, so the start-up transient does not
    // colour the gain.
    const int settle = static_cast<int> (rate * 0.2);
    const int periods = 40;
    // Whole periods make the mean of the squared sine independent of phase. For 250 Hz at 44100 Hz
    // this is 40 * 44100 / 250 = 7056 samples; otherwise rounding misses by half a sample at most.
    const int measure = static_cast<int> (std::round (periods * rate / frequency));
    std::vector<float> x (static_cast<size_t> (settle + measure));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (std::sin (twoPi * frequency * static_cast<double> (i) / rate));
    // The filter works in place, so the input is kept apart for the ratio.
    auto y = x;
    filter (y);
    double in = 0.0, out = 0.0;
    for (size_t i = static_cast<size_t> (settle); i < x.size(); ++i)
    {
        in += static_cast<double> (x[i]) * x[i];
        out += static_cast<double> (y[i]) * y[i];
    }
    // Both sums cover the same number of samples, so the count cancels and needs no division.
    return std::sqrt (out / in);
}

double decibels (double gain) { return 20.0 * std::log10 (gain); }

// Four analog two-pole sections with Q = 1 at the normalised frequency w = f / fc.
double analogLowPass (double w) { return std::pow (1.0 / std::sqrt ((1 - w * w) * (1 - w * w) + w * w), 4.0); }
// At w = 1 the root is 1 and the gain exactly 1, so the corner sits at 0 dB, not -3 dB. At w =
// 0.25 the result is about -95 dB.
double analogHighPass (double w) { return std::pow (w * w / std::sqrt ((1 - w * w) * (1 - w * w) + w * w), 4.0); }
} // namespace

TEST (LowPassCascade, UnityAtDcAndTheCornerAtTheSpectrumFrequency)
{
    for (const float rate : { 44100.0f, 96000.0f })
    {
        Distortion d;
        d.prepare (rate, 16);
        // Copied after prepare, because the coefficient below needs the frequencyScale that
        // belongs to this rate.
        LowPassFilter filter = d.inputFilter;
        const double cutoff = 1000.0;
        filter.coefficient = 2.0f * std::sin (static_cast<float> (cutoff) * filter.frequencyScale);
        // The filter sees samples at four times the host rate, so test tones must be generated at
        // that rate too.
        const double oversampledRate = 4.0 * rate;

        const auto run = [&filter] (std::vector<float>& samples) {
            filter.reset();
            filter.process (samples.data(), static_cast<int> (samples.size()));
        };

        std::vector<float> dc (static_cast<size_t> (oversampledRate * 0.1), 0.7f);
        run (dc);
        EXPECT_NEAR (dc.back(), 0.7f, 1e-5f) << rate;

        // Q = 1 lifts the response below the corner: at w = 0.5 about +3.6 dB is expected. Only w
        // = 4, near -95 dB, gets the wider tolerance.
        for (const double w : { 0.25, 0.5, 1.0, 2.0, 4.0 })
            EXPECT_NEAR (decibels (measureGain (run, w * cutoff, oversampledRate)), decibels (analogLowPass (w)), w > 2.0 ? 1.0 : 0.3)
                << rate << " Hz, " << w << " x cutoff";
    }
}

TEST (HighPassCascade, RemovesDcAndHasTheCornerAtTheSpectrumFrequency)
{
    for (const float rate : { 44100.0f, 96000.0f })
    {
        HighPassFilter filter;
        filter.prepare (rate);
        const float cutoff = 1000.0f;

        const auto run = [&filter, cutoff] (std::vector<float>& samples) {
            filter.reset();
            // The high-pass takes one cutoff per sample; a constant array holds the corner still
            // while measuring.
            const std::vector<float> cutoffs (samples.size(), cutoff);
            filter.process (samples.data(), cutoffs.data(), samples.data(), static_cast<int> (samples.size()));
        };

        std::vector<float> dc (static_cast<size_t> (rate * 0.1), 0.7f);
        run (dc);
        EXPECT_NEAR (dc.back(), 0.0f, 1e-6f) << rate;

        // The stepped high-pass output reads up to about 2 dB below the analog sections at
        // 44.1 kHz (half that at 96 kHz); a misplaced corner would be off by tens of dB.
        for (const double w : { 0.25, 0.5, 1.0, 2.0, 4.0 })
            EXPECT_NEAR (decibels (measureGain (run, w * cutoff, rate)), decibels (analogHighPass (w)), 2.0)
                << rate << " Hz, " << w << " x cutoff";
    }
}

namespace
{
/** Steady output of the engine for a constant input with drive 1. */
float settledOutput (int type, float value)
{
    Distortion d;
    constexpr int n = 4096;
    d.prepare (48000.0f, n);
    // With drive 1 the table of expected values can be read as curve output for the plain input
    // value.
    const std::vector<float> input (n, value), drive (n, 1.0f);
    std::vector<float> output (n);
    d.processBlock (input.data(), type, drive.data(), 2000.0f, output.data(), n);
    return output.back();
}
} // namespace

TEST (Distortion, ConstantInputSettlesOnTheCurveValue)
{
    struct Case
    {
        const char* name;
        float value, expected;
    };
    // Some entries are easy to check by hand: Soft Clip at 0.5 is 0.5 - 0.125 / 3 = 0.458333, and
    // Exponential at -0.5 is -(1 - e^-0.5) = -0.3934693.
    const Case cases[] = {
        { "Hard Clip", 0.5f, 0.5f },        { "Soft Clip", 0.5f, 0.458333f },    { "Single Foldback", 0.5f, 0.8f },
        { "Binary Shred", 0.5f, 0.8f },     { "Symmetric Warp", 0.5f, 0.625f },  { "Parabolic", 0.5f, 0.5588235f },
        { "Hard Clip", 2.0f, 1.0f },        { "Sine Clip", 2.0f, 1.0f },         { "Sine Bend", 2.0f, 0.0f },
        { "Triangle Clip", 2.0f, -1.0f },   { "Multi Foldback", 2.0f, 0.0f },    { "Symmetric Warp", 2.0f, 0.25f },
        { "Soft Clip", 2.0f, 0.666666f },   { "Parabolic", 2.0f, 2.9411765f },   { "Exponential", -0.5f, -0.3934693f },
    };
    // The position in this list is the type number handed to the engine, so Hard Clip is 5. The
    // order must follow the engine's numbering.
    const char* names[] = { "Exponential",    "Parabolic",      "Sine Clip",     "S-Curve",      "Soft Clip",
                            "Hard Clip",      "Triangle Clip",  "Triangle Foldback", "Single Foldback", "Multi Foldback",
                            "Sine Bend",      "Sine Foldback",  "Sine Shred",    "Binary Shred", "Symmetric Warp" };
    for (const auto& c : cases)
    {
        // Compares text, not pointers. A case name must match an entry exactly, or the index
        // becomes 15, one past the last curve.
        const int type = static_cast<int> (std::find_if (std::begin (names), std::end (names),
                                                         [&c] (const char* n) { return std::string (n) == c.name; })
                                           - std::begin (names));
        EXPECT_NEAR (settledOutput (type, c.value), c.expected, 1e-4f) << c.name << " at " << c.value;
    }
}

TEST (Distortion, SilenceGivesSilenceForEveryCurve)
{
    // The comparison is exact, but it accepts -0 as well as +0.
    for (int type = 0; type < kNumCurveTypes; ++type)
        EXPECT_EQ (settledOutput (type, 0.0f), 0.0f) << type;
}

TEST (Distortion, LowestSpectrumLeavesOnlyParabolicsDryTerm)
{
    constexpr int n = 48000;
    const float rate = 48000.0f;
    std::vector<float> input (n), drive (n, 251.0f), output (n);
    for (int i = 0; i < n; ++i)
        input[static_cast<size_t> (i)] = 0.5f * std::sin (6.2831853f * 1000.0f * static_cast<float> (i) / rate);

    for (int type = 0; type < kNumCurveTypes; ++type)
    {
        // A new engine for each type keeps one curve's filter state out of the next measurement.
        Distortion d;
        d.prepare (rate, n);
        d.processBlock (input.data(), type, drive.data(), 20.0f, output.data(), n);
        double energy = 0.0;
        // Only the second half counts: 24000 samples, which is 500 whole periods of the 1 kHz
        // sine, after half a second of settling.
        for (int i = n / 2; i < n; ++i)
            energy += static_cast<double> (output[static_cast<size_t> (i)]) * output[static_cast<size_t> (i)];
        const double rms = std::sqrt (energy / (n / 2));
        // Type 1 still passes the 0.5 sine, whose RMS is 0.5 / sqrt (2) = 0.354.
        if (type == 1)
            EXPECT_NEAR (rms, 0.5 / std::sqrt (2.0), 0.02);
        else
            EXPECT_LT (rms, 1e-3) << type;
    }
}

TEST (Distortion, BlockSizesDoNotChangeTheResult)
{
    constexpr int n = 1000;
    auto signal = harness::makeProgramme (n, 44100.0f);
    const std::vector<float> drive (n, 4.0f);

    Distortion whole, pieces;
    whole.prepare (44100.0f, n);
    pieces.prepare (44100.0f, n);
    std::vector<float> a (n), b (n);
    whole.processBlock (signal.channel[0].data(), 3, drive.data(), 5000.0f, a.data(), n);
    // Sizes run 1, 2, ... 37 and start again at 1. start must advance by the old size before size
    // changes; the last piece is cut from 24 to 21 samples.
    for (int start = 0, size = 1; start < n; start += size, size = size % 37 + 1)
    {
        const int count = std::min (size, n - start);
        pieces.processBlock (signal.channel[0].data() + start, 3, drive.data() + start, 5000.0f, b.data() + start, count);
        pieces.processBlock (signal.channel[0].data(), 3, drive.data(), 5000.0f, b.data(), 0); // empty blocks change nothing
    }
    EXPECT_EQ (a, b);
}
