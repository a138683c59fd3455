#pragma once

// The fused wavefront kernel.
// Written once against the V8/I8/D4 lane types of FastSimd*.h: each instruction-set translation
// unit includes its lane header and then this one. Everything here has internal linkage, so no
// function compiled for one instruction set can be picked by the linker for the other.
//
// Lanes: group 0 is the left channel, group 1 the right; lane s of a group is cascade stage s.
// Stage s works on the sample that stage s - 1 finished one step earlier, so one vector step
// advances all eight filter chains. Every lane performs the same operations in the same order
// as the scalar filters, so the states and outputs are bit-identical.

#include "engine/dsp/kernel/Curves.h"
#include "engine/dsp/kernel/Engine.h"
#include "engine/dsp/kernel/FilterStep.h"
#include "engine/dsp/kernel/Settle.h"

#include <cmath>
#include <type_traits>

namespace quillwort::fast
{
namespace
{
// ---------------------------------------------------------------------------------------------
// The fused loop.

/** The output low-pass takes the curve's results this many frames late, so that the curve's
    latency overlaps the filters' instead of stalling the output cascade. */
constexpr int kCurveDelay = 2;

struct KernelState
{
    V8 inputLow, inputBand, outputLow, outputBand, highPassLow, highPassBand, highPassHigh, highPassCoefficient;
    V8 shaped[kCurveDelay]; // the curve's outputs of the previous frames, oldest first
    V8 inputCoefficient, outputCoefficient;
};

/** Lanes whose stage s works on sample index - s, kept only when that sample is in first..last. */
GALLIVANT_INLINE V8 activeLanes (int index, int first, int last) noexcept
{
    const V8 stage = laneStages();
    return ge (stage, set1 (static_cast<float> (index - last))) & le (stage, set1 (static_cast<float> (index - first)));
}

template <bool Masked>
GALLIVANT_INLINE void keep (V8 active, V8& value, V8 previous) noexcept
{
    if constexpr (Masked)
        value = select (active, value, previous);
}

/** Which lanes of a frame carry a sample. Steady frames: all. Edge frames (any block size) find
    out per lane at run time. For blocks of at least kStaticEdgeMinimum frames, the four frames
    at each end are known in advance: Lead0..3 are frames 0..3, Trail0..3 frames n..n+3. There
    a cascade with no lane to update is skipped outright rather than computed and masked, which
    takes it off the frame's dependency chain, and one whose lanes all carry a sample runs
    unmasked. Every lane that carries a sample performs the same operations either way.
    With a carry (see KernelCarry), CarriedLead0..3 are frames 0..3 of a block that also settles
    the last block's positions, and CarryTrail0..2 frames n..n+2 of one that leaves its own. */
enum FramePhase : int
{
    Edge = -1,
    Steady = 0,
    Lead0 = 1,
    Trail0 = 5,
    CarriedLead0 = 9,
    CarryTrail0 = 13
};

constexpr int kStaticEdgeMinimum = 8;
static_assert (kCurveDelay == 2, "the static edge frames are worked out for a curve delay of two frames");

enum CascadeMode : int
{
    Skip,
    Masked,
    Unmasked
};

constexpr bool isCarriedLead (int phase) { return phase >= CarriedLead0 && phase < CarryTrail0; }
constexpr bool isCarryTrail (int phase) { return phase >= CarryTrail0; }
constexpr bool isLead (int phase) { return (phase >= Lead0 && phase < Trail0) || isCarriedLead (phase); }
constexpr bool isTrail (int phase) { return (phase >= Trail0 && phase < CarriedLead0) || isCarryTrail (phase); }
/** Frame number within the lead (0..3) or the trail (0..3). */
constexpr int leadFrame (int phase) { return phase - (isCarriedLead (phase) ? CarriedLead0 : Lead0); }
constexpr int trailFrame (int phase) { return phase - (isCarryTrail (phase) ? CarryTrail0 : Trail0); }

/** Input low-pass, stage s at position 4i + K - s of the block's 4n oversampled positions. */
constexpr CascadeMode inputMode (int phase, int k)
{
    if (phase == Steady || isCarriedLead (phase)) // a carried lead's stages s > K settle the last block's positions
        return Unmasked;
    if (isCarryTrail (phase)) // left to the next block
        return Skip;
    if (isLead (phase))
        return 4 * leadFrame (phase) + k >= 3 ? Unmasked : Masked; // stage s waits for position s
    if (isTrail (phase))
        return phase == Trail0 && k <= 2 ? Masked : Skip; // stages s > K still take the block's positions 4n + K - s
    return Masked;
}

/** Output low-pass, stage s at shaped position 4 (i - 2) - 3 + K - s. */
constexpr CascadeMode outputMode (int phase, int k)
{
    if (phase == Steady)
        return Unmasked;
    if (isLead (phase))
    {
        // Positions from 0 on, or with a carried lead from -3 on (the last block's last three).
        const int at = 4 * leadFrame (phase) + k;
        if (isCarriedLead (phase))
            return at >= 11 ? Unmasked : (at >= 8 ? Masked : Skip);
        return at >= 14 ? Unmasked : (at >= 11 ? Masked : Skip);
    }
    if (isTrail (phase))
    {
        // Positions up to 4n - 1, or when carrying up to the last output's, 4n - 4.
        const int at = 4 * trailFrame (phase) + k;
        if (isCarryTrail (phase))
            return at <= 7 ? Unmasked : (at <= 10 ? Masked : Skip);
        return at <= 10 ? Unmasked : (at <= 13 ? Masked : Skip);
    }
    return Masked;
}

/** The outermost oversampled positions a phase's masked output lanes may take. */
constexpr int firstOutputPosition (int phase) { return isCarriedLead (phase) ? -3 : 0; }
constexpr int lastOutputPositionBefore (int phase) { return isCarryTrail (phase) ? 3 : 0; } // counted back from 4n - 1

/** Frame i: the input low-pass takes the four oversampled inputs of frame i, the output
    low-pass the shaped samples of frame i - kCurveDelay, the high-pass sample i. Results leave
    the cascades three stages later: wet frame i - kCurveDelay - 1, clean frame i - 3. Lanes
    without a sample keep their state (see FramePhase). */
template <int Phase, CurveType Type>
GALLIVANT_INLINE void runFrame (KernelState& st, const FastBlock& b, int i) noexcept
{
    const int n = b.numSamples;
    const int lastOversampled = 4 * n - 1;
    const bool hasInput = Phase == Edge ? i < n : ! isTrail (Phase);
    // Frames i - 3 of this block are written; the earlier ones were written by the last block.
    const int outputFrame = i - kCurveDelay - 1;
    const bool writesOutput = Phase == Steady || (Phase == Edge ? (outputFrame >= 0 && outputFrame < n)
                                                               : (isLead (Phase) ? leadFrame (Phase) >= 3 : trailFrame (Phase) <= 2));

    V8 driven = zero(), cleanInput = zero(), coefficient = zero();
    if (hasInput)
    {
        const float drive = b.drive[i];
        driven = firstLanes ((drive * b.dry[0][i]) * 4.0f, (drive * b.dry[1][i]) * 4.0f);
        cleanInput = firstLanes (b.cleanIn[0][i], b.cleanIn[1][i]);
        coefficient = set1 (b.highPassCoefficients[i]);
    }

    V8 added = zero();
    if constexpr (curveAddsInput (Type))
    {
        // Oversampled positions 4i - 3 .. 4i belong to samples i - 1 (three) and i (one).
        // A carried lead's first frame settles the last block's last sample.
        constexpr bool carriedPrevious = Phase == CarriedLead0;
        const bool hasPrevious = Phase == Steady || (Phase == Edge ? (i >= 1 && i - 1 < n)
                                                                   : (isLead (Phase) ? leadFrame (Phase) > 0 : Phase == Trail0));
        const float l0 = carriedPrevious ? b.carry->lastDry[0] : (hasPrevious ? b.dry[0][i - 1] : 0.0f);
        const float r0 = carriedPrevious ? b.carry->lastDry[1] : (hasPrevious ? b.dry[1][i - 1] : 0.0f);
        const float l1 = hasInput ? b.dry[0][i] : 0.0f;
        const float r1 = hasInput ? b.dry[1][i] : 0.0f;
        added = threeThenOne (l0, l1, r0, r1);
    }

    // High-pass stage s works on sample i - s. In the fourth trailing frame no lane has a sample
    // left; from the fourth leading frame on every lane has one.
    constexpr bool highPassIdle = Phase == Trail0 + 3;
    constexpr bool highPassFull = Phase == Steady || Phase == Lead0 + 3 || Phase == CarriedLead0 + 3;
    const V8 hpInput = shiftIn (st.highPassHigh, cleanInput);
    const V8 g = shiftIn (st.highPassCoefficient, coefficient);
    V8 hpLow = st.highPassLow, hpBand = st.highPassBand, hpHigh = st.highPassHigh;

    V8 y0 = st.inputLow, y1 = st.inputLow, y2 = st.inputLow, y3 = st.inputLow;
    const V8 shaped = st.shaped[0];

    auto oversampledStep = [&] (auto k, V8 stageZeroInput, V8& collected) {
        constexpr int K = decltype (k)::value;
        // Input low-pass, oversampled position 4i + K.
        if constexpr (inputMode (Phase, K) != Skip)
        {
            const V8 u = shiftIn (st.inputLow, stageZeroInput);
            V8 low = st.inputLow, band = st.inputBand, high;
            step (low, band, high, u, st.inputCoefficient);
            step (low, band, high, u, st.inputCoefficient);
            if constexpr (inputMode (Phase, K) == Masked)
            {
                const V8 active = activeLanes (4 * i + K, 0, lastOversampled);
                keep<true> (active, low, st.inputLow);
                keep<true> (active, band, st.inputBand);
            }
            st.inputLow = low;
            st.inputBand = band;
            collected = low;
        }
        // Output low-pass, shaped position 4 (i - kCurveDelay) - 3 + K.
        if constexpr (outputMode (Phase, K) != Skip)
        {
            const V8 u = shiftIn (st.outputLow, broadcastLane<K> (shaped));
            V8 low = st.outputLow, band = st.outputBand, high;
            step (low, band, high, u, st.outputCoefficient);
            step (low, band, high, u, st.outputCoefficient);
            if constexpr (outputMode (Phase, K) == Masked)
            {
                const V8 active = activeLanes (4 * (i - kCurveDelay) - 3 + K, firstOutputPosition (Phase),
                                               lastOversampled - lastOutputPositionBefore (Phase));
                keep<true> (active, low, st.outputLow);
                keep<true> (active, band, st.outputBand);
            }
            st.outputLow = low;
            st.outputBand = band;
            if constexpr (K == 2)
            {
                if (writesOutput)
                {
                    b.wet[0][outputFrame] = lastOfGroup0 (low);
                    b.wet[1][outputFrame] = lastOfGroup1 (low);
                }
            }
        }
        // One of the high-pass's four steps per oversampled position.
        if constexpr (! highPassIdle)
            step (hpLow, hpBand, hpHigh, hpInput, g);
    };

    oversampledStep (std::integral_constant<int, 0> {}, driven, y0);
    oversampledStep (std::integral_constant<int, 1> {}, zero(), y1);
    oversampledStep (std::integral_constant<int, 2> {}, zero(), y2);
    oversampledStep (std::integral_constant<int, 3> {}, zero(), y3);

    // The high-pass's chain is half as long as the low-passes', so its masks cost no time.
    if constexpr (! highPassFull && ! highPassIdle)
    {
        const V8 active = activeLanes (i, 0, n - 1);
        keep<true> (active, hpLow, st.highPassLow);
        keep<true> (active, hpBand, st.highPassBand);
        keep<true> (active, hpHigh, st.highPassHigh);
    }
    st.highPassLow = hpLow;
    st.highPassBand = hpBand;
    st.highPassHigh = hpHigh;
    st.highPassCoefficient = g;

    if (writesOutput) // the clean frame is i - 3 as well
    {
        b.cleanOut[0][outputFrame] = lastOfGroup0 (hpHigh);
        b.cleanOut[1][outputFrame] = lastOfGroup1 (hpHigh);
    }

    // After the block's last input no shaped value reaches an updated output lane.
    V8 next = zero();
    if constexpr (! isTrail (Phase) || Phase == Trail0)
    {
        next = VectorCurve<Type>::apply (lastLanes (y0, y1, y2, y3));
        if constexpr (curveAddsInput (Type))
            next = next + added;
    }
    for (int d = 0; d + 1 < kCurveDelay; ++d)
        st.shaped[d] = st.shaped[d + 1];
    st.shaped[kCurveDelay - 1] = next;
}

/** One block's frames, from loading the states to storing them. Lead is Lead0 (states from the
    arrays), CarriedLead0 (from the carry) or Edge (blocks under kStaticEdgeMinimum frames, ends
    found per lane at run time); Trail is Trail0 (settles into the arrays), CarryTrail0 (leaves a
    carry) or Edge. One function for each, so that each keeps its fused loop in registers. */
template <CurveType Type, int Lead, int Trail>
GALLIVANT_NOINLINE void runFrames (const FastBlock& b) noexcept
{
    const int n = b.numSamples;
    KernelCarry* const carry = b.carry;

    KernelState st;
    if constexpr (Lead == CarriedLead0)
    {
        st.inputLow = loadGroups (carry->inputLow, carry->inputLow + 4);
        st.inputBand = loadGroups (carry->inputBand, carry->inputBand + 4);
        st.outputLow = loadGroups (carry->outputLow, carry->outputLow + 4);
        st.outputBand = loadGroups (carry->outputBand, carry->outputBand + 4);
    }
    else
    {
        st.inputLow = loadGroups (b.inputLow[0], b.inputLow[1]);
        st.inputBand = loadGroups (b.inputBand[0], b.inputBand[1]);
        st.outputLow = loadGroups (b.outputLow[0], b.outputLow[1]);
        st.outputBand = loadGroups (b.outputBand[0], b.outputBand[1]);
    }
    st.highPassLow = loadGroups (b.highPassLow[0], b.highPassLow[1]);
    st.highPassBand = loadGroups (b.highPassBand[0], b.highPassBand[1]);
    st.highPassHigh = zero();
    st.highPassCoefficient = zero();
    for (auto& shaped : st.shaped)
        shaped = zero();
    st.inputCoefficient = splitBroadcast (b.inputCoefficient[0], b.inputCoefficient[1]);
    st.outputCoefficient = splitBroadcast (b.outputCoefficient[0], b.outputCoefficient[1]);

    // Every lane is busy from frame kCurveDelay + 2 (three for the high-pass) until frame n - 1.
    constexpr int firstSteady = kCurveDelay + 2 > 3 ? kCurveDelay + 2 : 3;
    if constexpr (Lead == Edge)
    {
        const int end = n + kCurveDelay + 2;
        int i = 0;
        for (; i < firstSteady && i < end; ++i)
            runFrame<Edge, Type> (st, b, i);
        for (; i < n; ++i)
            runFrame<Steady, Type> (st, b, i);
        for (; i < end; ++i)
            runFrame<Edge, Type> (st, b, i);
    }
    else
    {
        runFrame<Lead, Type> (st, b, 0);
        runFrame<Lead + 1, Type> (st, b, 1);
        runFrame<Lead + 2, Type> (st, b, 2);
        runFrame<Lead + 3, Type> (st, b, 3);
        for (int i = firstSteady; i < n; ++i)
            runFrame<Steady, Type> (st, b, i);
        runFrame<Trail, Type> (st, b, n);
        runFrame<Trail + 1, Type> (st, b, n + 1);
        runFrame<Trail + 2, Type> (st, b, n + 2);
        if constexpr (Trail == Trail0)
            runFrame<Trail + 3, Type> (st, b, n + 3);
    }

    storeGroups (st.highPassLow, b.highPassLow[0], b.highPassLow[1]);
    storeGroups (st.highPassBand, b.highPassBand[0], b.highPassBand[1]);
    if constexpr (Trail == CarryTrail0)
    {
        storeGroups (st.inputLow, carry->inputLow, carry->inputLow + 4);
        storeGroups (st.inputBand, carry->inputBand, carry->inputBand + 4);
        storeGroups (st.outputLow, carry->outputLow, carry->outputLow + 4);
        storeGroups (st.outputBand, carry->outputBand, carry->outputBand + 4);
        carry->inputCoefficient[0] = b.inputCoefficient[0];
        carry->inputCoefficient[1] = b.inputCoefficient[1];
        carry->outputCoefficient[0] = b.outputCoefficient[0];
        carry->outputCoefficient[1] = b.outputCoefficient[1];
        carry->lastDry[0] = b.dry[0][n - 1];
        carry->lastDry[1] = b.dry[1][n - 1];
        carry->type = b.type;
        carry->pending = true;

        // Within the bound the carried work provably ends finite (NaN fails the compare too);
        // beyond it, it is settled now, so a block whose last positions overflow is caught in
        // this block as when settling at its end.
        const V8 size = absolute (st.inputLow) + absolute (st.inputBand) + absolute (st.outputLow) + absolute (st.outputBand);
        const bool bounded = ! anyLane (gt (size, set1 (kCarryBound)) | unordered (size, size)) && std::abs (carry->lastDry[0]) <= kCarryBound
                             && std::abs (carry->lastDry[1]) <= kCarryBound;
        const bool finite = bounded || settleKernel (*carry, b);
        if (b.statesFinite != nullptr)
            *b.statesFinite = finite && registersFinite (st.highPassLow, st.highPassBand, st.highPassLow, st.highPassBand, st.highPassLow,
                                                      st.highPassBand);
    }
    else
    {
        if (b.statesFinite != nullptr)
            *b.statesFinite = registersFinite (st.inputLow, st.inputBand, st.outputLow, st.outputBand, st.highPassLow, st.highPassBand);
        storeGroups (st.inputLow, b.inputLow[0], b.inputLow[1]);
        storeGroups (st.inputBand, b.inputBand[0], b.inputBand[1]);
        storeGroups (st.outputLow, b.outputLow[0], b.outputLow[1]);
        storeGroups (st.outputBand, b.outputBand[0], b.outputBand[1]);
    }
}

template <CurveType Type>
void runBlock (const FastBlock& b) noexcept
{
    const int n = b.numSamples;
    if (n <= 0)
    {
        if (b.statesFinite != nullptr)
            *b.statesFinite = true; // nothing ran, nothing changed
        return;
    }

    // A block of 8 frames or more leaves a carry when given one, and continues a pending carry
    // of the same curve and coefficients; any other pending carry is settled first.
    KernelCarry* const carry = b.carry;
    const bool leavesCarry = carry != nullptr && n >= kStaticEdgeMinimum;
    bool continuesCarry = false;
    if (carry != nullptr && carry->pending)
    {
        continuesCarry = leavesCarry && carry->type == b.type && carry->inputCoefficient[0] == b.inputCoefficient[0]
                         && carry->inputCoefficient[1] == b.inputCoefficient[1] && carry->outputCoefficient[0] == b.outputCoefficient[0]
                         && carry->outputCoefficient[1] == b.outputCoefficient[1];
        if (! continuesCarry)
            settleKernel (*carry, b);
    }

    if (n < kStaticEdgeMinimum)
        runFrames<Type, Edge, Edge> (b);
    else if (! leavesCarry)
        runFrames<Type, Lead0, Trail0> (b);
    else if (continuesCarry)
        runFrames<Type, CarriedLead0, CarryTrail0> (b);
    else
        runFrames<Type, Lead0, CarryTrail0> (b);
}

void processKernel (const FastBlock& b) noexcept
{
    withCurveType (b.type, [&] (auto tag) { runBlock<decltype (tag)::value> (b); });
}

} // namespace
} // namespace quillwort::fast
