#pragma once

// Settling the work a block leaves to the next (KernelCarry): the positions after its last
// output, stepped as the block's own trailing frames would have stepped them.
// Written once against the V8/I8/D4 lane types of FastSimd*.h, with internal linkage (see
// FilterStep.h).

#include "engine/dsp/kernel/Curves.h"
#include "engine/dsp/kernel/Engine.h"
#include "engine/dsp/kernel/FilterStep.h"

namespace quillwort::fast
{
namespace
{
/** A carry is left only while its states are at most this large. Over the stable coefficients
    (below 1.12) the carried steps amplify their states and inputs by less than 6 (input
    cascade) and 10 (output cascade), so every curve sees a finite input well inside its range
    (Parabolic's x^4 stays below 2^128) and no state can overflow: the carried work then ends
    finite, exactly as settling it at the block's end would, and the finiteness check of this block
    holds for it. */
constexpr float kCarryBound = 16777216.0f; // 2^24

/** The positions a carry leaves, stepped as the last block's trailing frames would have
    (same lanes, same operations, the last block's curve and coefficients); stores the settled
    states and returns whether they are finite. */
template <CurveType Type>
bool settleCarry (const KernelCarry& c, const FastBlock& out) noexcept
{
    V8 inLow = loadGroups (c.inputLow, c.inputLow + 4), inBand = loadGroups (c.inputBand, c.inputBand + 4);
    V8 outLow = loadGroups (c.outputLow, c.outputLow + 4), outBand = loadGroups (c.outputBand, c.outputBand + 4);
    const V8 inputCoefficient = splitBroadcast (c.inputCoefficient[0], c.inputCoefficient[1]);
    const V8 outputCoefficient = splitBroadcast (c.outputCoefficient[0], c.outputCoefficient[1]);
    const V8 stage = laneStages();

    // Input cascade: stage s has taken position -1 - s; stages K + 1.. take the next one.
    V8 collected[3];
    for (int k = 0; k < 3; ++k)
    {
        const V8 u = shiftIn (inLow, zero());
        V8 low = inLow, band = inBand, high;
        step (low, band, high, u, inputCoefficient);
        step (low, band, high, u, inputCoefficient);
        const V8 active = gt (stage, set1 (static_cast<float> (k)));
        inLow = select (active, low, inLow);
        inBand = select (active, band, inBand);
        collected[k] = inLow; // lane 3: stage 3 at position k - 3
    }
    V8 shaped = VectorCurve<Type>::apply (lastLanes (collected[0], collected[1], collected[2], collected[2]));
    if constexpr (curveAddsInput (Type))
        shaped = shaped + threeThenOne (c.lastDry[0], 0.0f, c.lastDry[1], 0.0f);

    // Output cascade: every stage has taken position -4; positions -3..-1 enter stage 0 and
    // run through, stage s at step k taking position k - 3 - s.
    const V8 inputs[3] { broadcastLane<0> (shaped), broadcastLane<1> (shaped), broadcastLane<2> (shaped) };
    for (int k = 0; k < 6; ++k)
    {
        const V8 u = shiftIn (outLow, k < 3 ? inputs[k] : zero());
        V8 low = outLow, band = outBand, high;
        step (low, band, high, u, outputCoefficient);
        step (low, band, high, u, outputCoefficient);
        const V8 active = le (stage, set1 (static_cast<float> (k))) & ge (stage, set1 (static_cast<float> (k - 2)));
        outLow = select (active, low, outLow);
        outBand = select (active, band, outBand);
    }

    storeGroups (inLow, out.inputLow[0], out.inputLow[1]);
    storeGroups (inBand, out.inputBand[0], out.inputBand[1]);
    storeGroups (outLow, out.outputLow[0], out.outputLow[1]);
    storeGroups (outBand, out.outputBand[0], out.outputBand[1]);
    return registersFinite (inLow, inBand, outLow, outBand, inLow, inBand);
}

GALLIVANT_NOINLINE bool settleKernel (KernelCarry& carry, const FastBlock& out) noexcept
{
    carry.pending = false;
    return withCurveType (carry.type, [&] (auto tag) { return settleCarry<decltype (tag)::value> (carry, out); });
}

} // namespace
} // namespace quillwort::fast
