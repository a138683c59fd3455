// Each stage against the numbers it is defined by.

#include "engine/dsp/Gate.h"
#include "engine/dsp/HighPassFilter.h"
#include "engine/dsp/ParameterSmoother.h"
#include "engine/dsp/TransferCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace quillwort;

// The expected values follow from 1 - exp(-2 pi 4 / rate). At 48 kHz the exponent is 25.1327 /
// 48000 = 0.00052360, which gives 0.00052346. The tolerance of 5e-9 is tight enough to reject the
// plain ratio.
TEST (ParameterSmoother, CoefficientPutsThePoleAtFourHertz)
{
    ParameterSmoother s;
    s.prepare (44100.0f);
    EXPECT_NEAR (s.coefficient, 0.00056974f, 5e-9f);
    s.prepare (48000.0f);
    EXPECT_NEAR (s.coefficient, 0.00052346f, 5e-9f);
}

TEST (ParameterSmoother, StepGlidesWithTheTimeConstantAndSettles)
{
    ParameterSmoother s;
    s.prepare (48000.0f);
    std::vector<float> values (48000);

    // After a reset the next block jumps to its target, so this short block at 0 pins the start
    // value. The step to 1 below then glides from a known point.
    s.reset();
    s.process (0.0f, values.data(), 16);
    EXPECT_EQ (s.current, 0.0f);

    s.process (1.0f, values.data(), 48000);
    EXPECT_NEAR (values[0], 0.00052346f, 5e-9f);
    // 63 % after one time constant, 1 / (8 pi) s = 1910 samples.
    EXPECT_NEAR (values[1909], 1.0f - std::exp (-1.0f), 2e-3f);
    // In single precision a glide stalls once its step is under half a float step: near 1 that is
    // 3e-8 / 0.00052346, about 5.7e-5 short of the target. Hence a bound of 0.9999 and not
    // equality with 1.
    EXPECT_GT (values[47999], 0.9999f);
    for (size_t i = 1; i < values.size(); ++i)
        ASSERT_GE (values[i], values[i - 1]);
}

TEST (ParameterSmoother, ResetJumpsToTheTargetEvenInAnEmptyBlock)
{
    ParameterSmoother s;
    s.prepare (48000.0f);
    std::vector<float> values (64, -1.0f);

    // A reset stays pending until the next process call. Even a call with a count of 0 uses it up
    // and moves the current value, although no sample is written.
    s.reset();
    s.process (0.25f, values.data(), 0);
    EXPECT_EQ (s.current, 0.25f);
    EXPECT_EQ (values[0], -1.0f); // nothing written

    s.process (0.25f, values.data(), 64);
    for (float v : values)
        EXPECT_EQ (v, 0.25f);

    // Without this reset the block would glide up from 0.25. The target of 3 also shows that
    // values above 1 pass through unclamped.
    s.reset();
    s.process (3.0f, values.data(), 64);
    for (float v : values)
        EXPECT_EQ (v, 3.0f);
}

TEST (ParameterSmoother, NewTargetMidGlideContinuesFromTheCurrentValue)
{
    ParameterSmoother s;
    s.prepare (48000.0f);
    std::vector<float> values (100);
    s.reset();
    s.process (0.0f, values.data(), 1);
    s.process (1.0f, values.data(), 100);
    const float reached = s.current;
    // One sample is enough here: the expected value is a single one-pole step taken from where the
    // glide had got to, so a jump or a restart from 0 would fail.
    s.process (-1.0f, values.data(), 1);
    EXPECT_FLOAT_EQ (values[0], reached + (-1.0f - reached) * s.coefficient);
}

namespace
{
// Drives a gate with constant detector levels. The gate keeps its envelope, state and hold count
// between calls, so successive runs act as one continuous signal and tests can place a level
// change on an exact sample.
struct GateRun
{
    Gate gate;
    explicit GateRun (float rate, float attackMs = 1.0f, float releaseMs = 50.0f, float thresholdDb = -60.0f)
    {
        // The rate is given before the times because the attack and release coefficients depend on
        // both.
        gate.prepare (rate);
        gate.reset();
        gate.setParameters (thresholdDb, attackMs, releaseMs);
    }
    // Gains for a detector held at `level` for `count` samples.
    std::vector<float> run (float level, int count)
    {
        std::vector<float> v (static_cast<size_t> (count), level);
        // Processing is in place: the buffer goes in holding detector values and comes back
        // holding gains.
        gate.process (v.data(), count);
        return v;
    }
};
} // namespace

TEST (Gate, AttackOfOneMillisecondOpensFullyAtThe36thSample)
{
    GateRun g (48000.0f);
    const auto gains = g.run (0.5f, 36);
    for (int i = 0; i < 35; ++i)
    {
        EXPECT_GT (gains[i], 0.0f) << i;
        EXPECT_LT (gains[i], 1.0f) << i;
        if (i > 0)
        {
            EXPECT_GT (gains[i], gains[i - 1]);
        }
    }
    EXPECT_EQ (gains[35], 1.0f);
    EXPECT_EQ (g.gate.state, Hold);
}

// The hold is 10 ms in samples, 480 or 441 by rate. A 50 ms release is 2400 samples at 48 kHz, and
// exp(-2 pi 1763 / 2400) is still about 0.0099, so the exact 0 is a cut-off near the bottom and
// not the end of the decay.
TEST (Gate, HoldsForTenMillisecondsThenReleasesToZeroAtThe1763rdSample)
{
    for (const auto& [rate, hold] : { std::pair { 48000.0f, 480 }, std::pair { 44100.0f, 441 } })
    {
        SCOPED_TRACE (rate);
        GateRun g (rate, 1.0f, 50.0f);
        // Above the threshold exactly until the attack completes, then silence.
        while (g.run (0.5f, 1)[0] < 1.0f)
        {
        }
        // Feeding one sample per call stops the loud input on the very sample that completes the
        // attack, so the silence below covers the hold from its first sample.
        ASSERT_EQ (g.gate.state, Hold);

        const auto held = g.run (0.0f, hold);
        for (float v : held)
            ASSERT_EQ (v, 1.0f);
        EXPECT_EQ (g.gate.state, Release); // the last held sample switches

        const auto released = g.run (0.0f, 4000);
        EXPECT_LT (released[0], 1.0f);
        // These indices count samples at 48 kHz; at 44.1 kHz the same 50 ms spans fewer samples,
        // so that rate gets just the ordering check.
        if (rate == 48000.0f)
        {
            EXPECT_GT (released[1761], 0.0f);
            EXPECT_EQ (released[1762], 0.0f);
            EXPECT_EQ (g.gate.state, Closed);
        }
        for (size_t i = 1; i < released.size(); ++i)
            ASSERT_LE (released[i], released[i - 1]);
    }
}

// After 300 silent samples, one loud sample sets the count to 1, and 479 more bring it to 480 and
// switch to Release. Without the restart the gain would start falling during the last run; with a
// restart at 0 the state would still be Hold at its end.
TEST (Gate, DetectorAboveDuringHoldRestartsTheCountAtOne)
{
    GateRun g (48000.0f);
    g.run (0.5f, 36);
    g.run (0.0f, 300);
    g.run (0.5f, 1); // hold counter back to 1
    const auto held = g.run (0.0f, 479);
    for (float v : held)
        ASSERT_EQ (v, 1.0f);
    EXPECT_EQ (g.gate.state, Release);
}

TEST (Gate, OpeningCompletesThroughADipAndReopensFromRelease)
{
    GateRun g (48000.0f, 10.0f, 50.0f);
    g.run (0.5f, 5);
    const auto dip = g.run (0.0f, 400);
    EXPECT_EQ (dip.back(), 1.0f); // 10 ms attack finished regardless

    // The attack ended somewhere inside the dip, so at most 480 hold samples remain and this run
    // is sure to use them up.
    g.run (0.0f, 480);
    const auto falling = g.run (0.0f, 100);
    ASSERT_EQ (g.gate.state, Release);
    const auto rising = g.run (0.5f, 1);
    EXPECT_EQ (g.gate.state, Attack);
    // An attack restarted from 0 would give about 1 - exp(-2 pi / 480) = 0.013 here, far below the
    // envelope still left this early in the release.
    EXPECT_GT (rising[0], falling.back()); // from the current envelope, not from 0
}

// The comparison is strict and uses the magnitude: at 0 dB, 1.0 stays closed while -1.2 opens. The
// threshold is also limited at both ends. At -120 dB, 2e-5 stays closed although it is above 1e-6,
// and at 12 dB, 1.01 opens although 12 dB is about 3.98.
TEST (Gate, ThresholdIsLinearAndCompared)
{
    struct Case
    {
        float thresholdDb, detector;
        bool opens;
    };
    for (const Case c : { Case { 0.0f, 1.0f, false }, Case { 0.0f, 1.2f, true }, Case { 0.0f, -1.2f, true },
                          Case { -20.0f, 0.09f, false }, Case { -20.0f, 0.11f, true }, Case { -120.0f, 4.0e-5f, true },
                          Case { -120.0f, 2.0e-5f, false }, Case { 12.0f, 1.01f, true } })
    {
        // A new gate for each case, since one left open by an earlier case would still give a gain
        // above 0.
        GateRun g (48000.0f, 1.0f, 50.0f, c.thresholdDb);
        EXPECT_EQ (g.run (c.detector, 1)[0] > 0.0f, c.opens) << c.thresholdDb << " dB, detector " << c.detector;
    }
}

TEST (Gate, TimesBelowATenthOfAMillisecondAreATenth)
{
    GateRun shortest (48000.0f, 0.1f, 0.1f), below (48000.0f, 0.001f, 0.0f);
    EXPECT_EQ (below.gate.attackCoefficient, shortest.gate.attackCoefficient);
    EXPECT_EQ (below.gate.releaseCoefficient, shortest.gate.releaseCoefficient);
    // 0.1 ms is 4.8 samples at 48 kHz, so the coefficient is about 0.73. The floor also keeps a
    // time of 0 from putting a zero in the divisor.
    EXPECT_NEAR (shortest.gate.attackCoefficient, 1.0 - std::exp (-6.283185307179586 / 4.8), 1e-6);
}

TEST (TransferCurves, ValuesOnATableOfInputs)
{
    // Each row below is one curve type, in index order, and each column one of these inputs. They
    // cover both signs, a value near 0 and several beyond 1, where clipping curves stay flat and
    // folding ones turn back.
    const float inputs[] = { -2.0f, -0.75f, -0.3f, 0.0f, 0.005f, 0.25f, 0.5f, 0.8f, 1.5f, 2.0f, 3.7f };
    // Worked out from the curve definitions in double precision.
    const float expected[kNumCurveTypes][11] = {
        { -0.8646647f, -0.5276334f, -0.2591818f, 0.0f, 0.004987521f, 0.2211992f, 0.3934693f, 0.550671f, 0.7768698f, 0.8646647f, 0.9752765f },
        { -0.9411765f, -0.2403561f, -0.008034917f, 0.0f, 6.25e-10f, 0.003891051f, 0.05882353f, 0.2905789f, 0.8350515f, 0.9411765f, 0.9946926f },
        { -1.0f, -0.8535534f, -0.2061074f, 0.0f, 6.168376e-05f, 0.1464466f, 0.5f, 0.9045085f, 1.0f, 1.0f, 1.0f },
        { -0.9999621f, -0.9666629f, -0.6726047f, 0.0f, 0.01359057f, 0.5912401f, 0.8761937f, 0.9744964f, 0.9994255f, 0.9999621f, 1.0f },
        { -0.666666f, -0.6093751f, -0.291f, 0.0f, 0.004999958f, 0.2447917f, 0.4583334f, 0.6293335f, 0.666666f, 0.666666f, 0.666666f },
        { -1.0f, -0.75f, -0.3f, 0.0f, 0.005f, 0.25f, 0.5f, 0.8f, 1.0f, 1.0f, 1.0f },
        { 1.0f, -0.5f, -0.6f, 0.0f, 0.01f, 0.5f, 1.0f, 0.4f, -1.0f, -1.0f, -1.0f },
        { 0.0f, -0.5f, -0.6f, 0.0f, 0.01f, 0.5f, 1.0f, 0.4f, 1.0f, 0.0f, 0.6f },
        { -0.8f, -0.96f, -0.5504587f, 0.0f, 0.00999975f, 0.4705882f, 0.8f, 0.9756098f, 0.9230769f, 0.8f, 0.503744f },
        { 0.0f, -0.75f, -0.3f, 0.0f, 0.005f, 0.25f, 0.5f, 0.8f, 0.5f, 0.0f, -0.3f },
        { 0.0f, -0.8535534f, -0.2061074f, 0.0f, 6.168376e-05f, 0.1464466f, 0.5f, 0.9045085f, 0.5f, 0.0f, 0.2061074f },
        { -0.7568025f, -0.997495f, -0.5646425f, 0.0f, 0.009999833f, 0.4794255f, 0.841471f, 0.9995736f, 0.14112f, 0.7568025f, 0.8987081f },
        { 0.0f, -0.8179665f, -0.3546242f, 0.0f, 0.005999975f, 0.2968848f, 0.5753106f, 0.8608273f, 0.5753106f, 0.0f, 0.7730612f },
        { -0.8f, -0.8f, -0.8f, 0.0f, 0.0f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f },
        { -0.25f, -0.4375f, -0.775f, 0.0f, 0.005f, 0.8125f, 0.625f, 0.4f, 0.25f, 0.25f, 0.25f },
    };

    for (int type = 0; type < kNumCurveTypes; ++type)
        for (int i = 0; i < 11; ++i)
            EXPECT_NEAR (applyCurve (type, inputs[i]), expected[type][i], 2e-6f)
                << "type " << type << " at x = " << inputs[i];
}

TEST (TransferCurves, SoftClipKeepsItsDecimalConstantsAtTheEdge)
{
    // At 1 the cubic x - 0.333333 x^3 still applies and gives 0.666667; just beyond, the output is
    // the fixed 0.666666. With an exact third the result would be 0.6666667, more than the four
    // float steps EXPECT_FLOAT_EQ allows.
    EXPECT_FLOAT_EQ (curves::softClip (1.0f), 0.666667f);
    EXPECT_EQ (curves::softClip (1.0001f), 0.666666f);
    EXPECT_EQ (curves::softClip (-7.0f), -0.666666f);
}

TEST (TransferCurves, OutOfRangeTypesShapeAsExponential)
{
    // Valid types run from 0 to 14, so 15 is the first one past the end.
    for (int type : { 15, 100, -1, -1000 })
        for (float x : { -1.5f, -0.2f, 0.0f, 0.4f, 3.0f })
            EXPECT_EQ (applyCurve (type, x), curves::exponential (x)) << type;
}

TEST (HighPassFilter, CoefficientComesFromTheInterpolatedSineTable)
{
    HighPassFilter filter;
    filter.prepare (48000.0f);
    EXPECT_NEAR (filter.frequencyScale * filter.tableScale * 1000.0f, 5.33f, 0.005f);
    // 1000 Hz falls at table position 5.33, so the value is blended from entries 5 and 6. Taking
    // entry 5 alone would give about 0.0307 and fail.
    EXPECT_NEAR (filter.coefficientFor (1000.0f), 0.03271f, 2e-5f);
    EXPECT_NEAR (filter.tableScale, 325.79016f, 1e-4f);
    EXPECT_EQ (filter.sineTable[0], 0.0f);
    // One sine cycle spans 2048 steps, so entry 512 is the quarter cycle, where the sine peaks.
    EXPECT_NEAR (filter.sineTable[512], 1.0f, 1e-7f);
    // Table lookups agree with the sine they stand for: 2 sin(pi fc (2047/2048) / (4 fs)).
    for (float cutoff : { 20.0f, 440.0f, 5000.0f, 20000.0f })
        EXPECT_NEAR (filter.coefficientFor (cutoff), 2.0 * std::sin (3.141592653589793 * cutoff * (2047.0 / 2048.0) / (4.0 * 48000.0)),
                     2e-5)
            << cutoff;
}
