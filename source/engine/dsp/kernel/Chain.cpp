#include "engine/dsp/kernel/Chain.h"

#include "engine/dsp/FlushDenormals.h"
#include "engine/dsp/TransferCurves.h"

#include <algorithm>
#include <cstring>

namespace quillwort
{
namespace
{
/** Settles a carry into the low-pass states of these two distortions. The SSE2 and AVX2 kernels
    settle alike, and this is a rare path. */
void settleInto (fast::KernelCarry& carry, Distortion& left, Distortion& right) noexcept
{
    fast::FastBlock stages;
    Distortion* const distortions[] { &left, &right };
    for (int c = 0; c < 2; ++c)
    {
        stages.inputLow[c] = distortions[c]->inputFilter.low;
        stages.inputBand[c] = distortions[c]->inputFilter.band;
        stages.outputLow[c] = distortions[c]->outputFilter.low;
        stages.outputBand[c] = distortions[c]->outputFilter.band;
    }
    fast::settleSse2 (carry, stages);
}

void setChannel (fast::FastBlock& block, int c, const float* dry, const float* cleanIn, float* cleanOut, float* wet, Distortion& distortion,
                 HighPassFilter& highPass) noexcept
{
    block.dry[c] = dry;
    block.cleanIn[c] = cleanIn;
    block.cleanOut[c] = cleanOut;
    block.wet[c] = wet;
    block.inputLow[c] = distortion.inputFilter.low;
    block.inputBand[c] = distortion.inputFilter.band;
    block.outputLow[c] = distortion.outputFilter.low;
    block.outputBand[c] = distortion.outputFilter.band;
    block.highPassLow[c] = highPass.low;
    block.highPassBand[c] = highPass.band;
}
} // namespace

void FastChain::prepare (int maximumBlockSize, const Layout& newLayout)
{
    carry.pending = false;
    layout = newLayout;
    std::vector<float>().swap (highPassCoefficients); // release the earlier block first
    highPassCoefficients.assign (static_cast<size_t> (maximumBlockSize), 0.0f);
    cachedCutoff = std::numeric_limits<float>::quiet_NaN(); // it depends on the rate
    cachedCount = 0;

    for (auto* block : { &stereoBlock, &monoBlock })
    {
        *block = {};
        block->drive = layout.drive;
        block->highPassCoefficients = highPassCoefficients.data();
    }

    for (int c = 0; c < 2; ++c)
        setChannel (stereoBlock, c, layout.dry[c], layout.clean[c], layout.clean[c], layout.wet[c], *layout.distortion[c], *layout.highPass[c]);
    stereoBlock.carry = &carry;

    // In mono the right lanes run a throw-away copy of the left channel on spare states.
    setChannel (monoBlock, 0, layout.dry[0], layout.dry[0], layout.clean[0], layout.wet[0], *layout.distortion[0], *layout.highPass[0]);
    monoBlock.dry[1] = layout.dry[0];
    monoBlock.cleanIn[1] = layout.dry[0];
    monoBlock.cleanOut[1] = layout.clean[1];
    monoBlock.wet[1] = layout.wet[1];
    monoBlock.inputLow[1] = spareStates[0];
    monoBlock.inputBand[1] = spareStates[1];
    monoBlock.outputLow[1] = spareStates[2];
    monoBlock.outputBand[1] = spareStates[3];
    monoBlock.highPassLow[1] = spareStates[4];
    monoBlock.highPassBand[1] = spareStates[5];
}

fast::HighPassCoefficientSource FastChain::highPassSource() const noexcept
{
    const HighPassFilter& highPass = *layout.highPass[0];
    fast::HighPassCoefficientSource source;
    source.table = highPass.sineTable;
    source.indexScale = highPass.frequencyScale * highPass.tableScale;
    source.maximumCutoff = highPass.maximumCutoff;
    return source;
}

bool FastChain::run (EnginePath path, bool stereo, int type, int n, bool spectrumGlides, const float* cutoffs) noexcept
{
    // Both clean filters have the same table and scale, so one coefficient serves both sides.
    float* coefficients = highPassCoefficients.data();
    if (spectrumGlides)
    {
        const auto source = highPassSource();
        if (path == EnginePath::Avx2)
            fast::highPassCoefficientsAvx2 (source, cutoffs, coefficients, n);
        else
            fast::highPassCoefficientsSse2 (source, cutoffs, coefficients, n);
        cachedCutoff = std::numeric_limits<float>::quiet_NaN();
        cachedCount = 0;
    }
    else
    {
        // A resting smoother holds one cutoff for the whole block: one coefficient, the same
        // operations as the per-sample ones, written only where the buffer does not hold it yet.
        if (cutoffs[0] != cachedCutoff)
        {
            cachedCutoff = cutoffs[0];
            fast::highPassCoefficientsSse2 (highPassSource(), &cachedCutoff, &cachedCoefficient, 1);
            cachedCount = 0;
        }
        if (cachedCount < n)
        {
            std::fill (coefficients, coefficients + n, cachedCoefficient);
            cachedCount = n;
        }
    }

    // The buffers' and stages' addresses are laid out once, by prepare.
    fast::FastBlock& block = stereo ? stereoBlock : monoBlock;
    const Distortion& left = *layout.distortion[0];
    block.numSamples = n;
    block.type = sanitiseCurveIndex (type);
    block.inputCoefficient[0] = left.inputFilter.coefficient;
    block.outputCoefficient[0] = left.outputFilter.coefficient;
    if (stereo)
    {
        const Distortion& right = *layout.distortion[1];
        block.inputCoefficient[1] = right.inputFilter.coefficient;
        block.outputCoefficient[1] = right.outputFilter.coefficient;
    }
    else
    {
        // The right stages keep their states; the spare ones start from zero every block.
        std::memset (spareStates, 0, sizeof spareStates);
        block.inputCoefficient[1] = block.inputCoefficient[0];
        block.outputCoefficient[1] = block.outputCoefficient[0];
    }

    bool statesFinite = false;
    block.statesFinite = &statesFinite;
    if (path == EnginePath::Avx2)
        fast::processAvx2 (block);
    else
        fast::processSse2 (block);
    return statesFinite;
}

void FastChain::copyCarry (float (&values)[kCarryValues]) const noexcept
{
    std::fill (std::begin (values), std::end (values), 0.0f);
    if (! carry.pending)
        return;
    float* out = values;
    for (const auto* part : { carry.inputLow, carry.inputBand, carry.outputLow, carry.outputBand })
        out = std::copy (part, part + 8, out);
    for (const auto* pair : { carry.inputCoefficient, carry.outputCoefficient, carry.lastDry })
        out = std::copy (pair, pair + 2, out);
    *out++ = static_cast<float> (carry.type);
    *out = 1.0f;
}

void FastChain::settle() noexcept
{
    if (carry.pending)
        settleInto (carry, *layout.distortion[0], *layout.distortion[1]);
}

const Distortion& FastChain::settledView (int channel) const
{
    const int c = channel == 0 ? 0 : 1;
    settledCopies[0] = *layout.distortion[0];
    settledCopies[1] = *layout.distortion[1];
    fast::KernelCarry pending = carry;
    ScopedFlushDenormals flushDenormals; // as inside a block
    settleInto (pending, settledCopies[0], settledCopies[1]);
    return settledCopies[c];
}
} // namespace quillwort
