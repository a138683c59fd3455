/*
 * Runs the block-wide loops on either side of the filters: one group splits the input into dry,
 * clean and detector signals, the other mixes the processed signals into the output.
 * takeStereoInput does the whole split in one loop and learns only at its end whether a sample was
 * bad, while takeInput checks and repairs before it derives anything. The mixes apply the same
 * test to their output. No state is kept between calls; the caller owns the buffers, and a
 * destination must not overlap any other array passed.
 */
#include "engine/dsp/ChainPasses.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quillwort::passes
{
namespace
{
/** NaN and infinity have every exponent bit set, so adding one to the exponent field carries
    into the sign bit for them alone. Integer adds and ORs: loops over it vectorise. */
uint32_t carryOf (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    // For 1.0 the masked exponent 0x3f800000 becomes 0x40000000, and the largest finite exponent
    // 0x7f000000 becomes 0x7f800000, so the top bit stays clear. Only 0x7f800000, infinity or NaN,
    // becomes 0x80000000.
    return (bits & 0x7f800000u) + 0x00800000u;
}

// The loops OR many results together, so the lower bits are a meaningless mixture and only the top
// one counts.
bool noCarry (uint32_t carry) noexcept { return (carry & 0x80000000u) == 0; }

/** The tilt of one stereo sample: the clean path leans one way, the distorted path the other. */
struct Tilted
{
    float cleanLeft, cleanRight, dryLeft, dryRight;
};

inline Tilted tiltSample (float left, float right, float tilt) noexcept
{
    // A tilt of 1 gives clean gains of 1.2 left and 0.8 right, and dry gains of 0.8 and 1.2. A
    // tilt of 0 leaves both paths equal to the input.
    const float t = tilt * 0.2f;
    return { left * (1.0f + t), right * (1.0f - t), left * (1.0f - t), right * (1.0f + t) };
}

/** The wet sum and the dry/wet mix of one sample, in this order. */
inline float mixSample (float dry, float wet, float gateEnvelope, float distortionLevel, float clean, float highPassLevel, float w) noexcept
{
    // With wet 0.5, gate 0.5, level 2, clean 0.25 and high-pass level 1 the sum is 0.75; dry 0.25
    // and w 0.5 then give 0.5. Even at w = 0 an infinite sum shows in the result, since 0 times
    // infinity is NaN.
    const float summed = wet * gateEnvelope * distortionLevel + clean * highPassLevel;
    return (1.0f - w) * dry + w * summed;
}

// The per-sample loops take restrict-qualified pointers so that the compiler vectorises them;
// each sample still sees the same operations in the same order.
void applyTilt (const float* __restrict tilt, float* __restrict dryLeft, float* __restrict dryRight, float* __restrict cleanLeft,
                float* __restrict cleanRight, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // The dry buffers are both source and destination, so all four results are formed before
        // the first store.
        const Tilted tilted = tiltSample (dryLeft[i], dryRight[i], tilt[i]);
        cleanLeft[i] = tilted.cleanLeft;
        cleanRight[i] = tilted.cleanRight;
        dryLeft[i] = tilted.dryLeft;
        dryRight[i] = tilted.dryRight;
    }
}

bool mixLoop (const float* __restrict dry, const float* __restrict wet, const float* __restrict gateEnvelope,
              const float* __restrict distortionLevel, const float* __restrict clean, const float* __restrict highPassLevel,
              const float* __restrict wetProportion, float* __restrict out, int n) noexcept
{
    uint32_t carry = 0;
    for (int i = 0; i < n; ++i)
    {
        const float mixed = mixSample (dry[i], wet[i], gateEnvelope[i], distortionLevel[i], clean[i], highPassLevel[i], wetProportion[i]);
        out[i] = mixed;
        // There is no early exit, which would hinder vectorising: the whole block is written even
        // when the answer is false.
        carry |= carryOf (mixed);
    }
    return noCarry (carry);
}

bool mixStereoLoop (const float* __restrict dryLeft, const float* __restrict dryRight, const float* __restrict wetLeft,
                    const float* __restrict wetRight, const float* __restrict cleanLeft, const float* __restrict cleanRight,
                    const float* __restrict gateEnvelope, const float* __restrict distortionLevel, const float* __restrict highPassLevel,
                    const float* __restrict wetProportion, float* __restrict outLeft, float* __restrict outRight, int n) noexcept
{
    uint32_t carry = 0;
    for (int i = 0; i < n; ++i)
    {
        const float mixedLeft =
            mixSample (dryLeft[i], wetLeft[i], gateEnvelope[i], distortionLevel[i], cleanLeft[i], highPassLevel[i], wetProportion[i]);
        const float mixedRight =
            mixSample (dryRight[i], wetRight[i], gateEnvelope[i], distortionLevel[i], cleanRight[i], highPassLevel[i], wetProportion[i]);
        outLeft[i] = mixedLeft;
        outRight[i] = mixedRight;
        carry |= carryOf (mixedLeft) | carryOf (mixedRight);
    }
    return noCarry (carry);
}

bool takeStereoLoop (const float* __restrict left, const float* __restrict right, const float* __restrict tilt, float* __restrict dryLeft,
                     float* __restrict dryRight, float* __restrict cleanLeft, float* __restrict cleanRight, float* __restrict detector,
                     int n) noexcept
{
    uint32_t carry = 0;
    for (int i = 0; i < n; ++i)
    {
        const float l = left[i], r = right[i];
        const Tilted tilted = tiltSample (l, r, tilt[i]);
        cleanLeft[i] = tilted.cleanLeft;
        cleanRight[i] = tilted.cleanRight;
        dryLeft[i] = tilted.dryLeft;
        dryRight[i] = tilted.dryRight;
        // The detector takes the untilted samples, so Tilt has no influence on it.
        detector[i] = l + r;
        carry |= carryOf (l) | carryOf (r);
    }
    return noCarry (carry);
}
} // namespace

bool allFinite (const float* samples, int n) noexcept
{
    uint32_t carry = 0;
    for (int i = 0; i < n; ++i)
        carry |= carryOf (samples[i]);
    return noCarry (carry);
}

bool takeStereoInput (const float* left, const float* right, const float* tilt, float* dryLeft, float* dryRight, float* cleanLeft,
                      float* cleanRight, float* detector, int n) noexcept
{
    return takeStereoLoop (left, right, tilt, dryLeft, dryRight, cleanLeft, cleanRight, detector, n);
}

void takeInput (const float* const* channels, int numInputs, int numOutputs, const float* tilt, float* dryLeft, float* dryRight,
                float* cleanLeft, float* cleanRight, float* detector, int n) noexcept
{
    std::copy (channels[0], channels[0] + n, dryLeft);
    if (numInputs > 1)
        std::copy (channels[1], channels[1] + n, dryRight);
    else if (numOutputs > 1)
        std::copy (dryLeft, dryLeft + n, dryRight);
    // A faulty source upstream must not poison the filters for good.
    if (! (allFinite (dryLeft, n) && (numOutputs < 2 || allFinite (dryRight, n))))
    {
        // Only the bad samples change: 0.5, NaN, 0.25 becomes 0.5, 0, 0.25.
        for (int i = 0; i < n; ++i)
            dryLeft[i] = std::isfinite (dryLeft[i]) ? dryLeft[i] : 0.0f;
        if (numOutputs > 1)
            for (int i = 0; i < n; ++i)
                dryRight[i] = std::isfinite (dryRight[i]) ? dryRight[i] : 0.0f;
    }

    // The detector is the plain sum of both inputs, not their mean.
    std::copy (dryLeft, dryLeft + n, detector);
    // Inputs of 0.3 and 0.3 give 0.6 here, while a mono 0.3 stays 0.3 even when it feeds both
    // sides.
    if (numInputs > 1)
        for (int i = 0; i < n; ++i)
            detector[i] = detector[i] + dryRight[i];
    // This must follow the detector, because it overwrites the dry buffers with tilted samples.
    // With one output the clean buffers are left unwritten.
    if (numOutputs > 1)
        applyTilt (tilt, dryLeft, dryRight, cleanLeft, cleanRight, n);
}

bool mix (const MixInputs& c, const MixControls& m, float* out, int n) noexcept
{
    return mixLoop (c.dry, c.wet, m.gateEnvelope, m.distortionLevel, c.clean, m.highPassLevel, m.wetProportion, out, n);
}

bool mixStereo (const MixInputs& l, const MixInputs& r, const MixControls& m, float* outLeft, float* outRight, int n) noexcept
{
    return mixStereoLoop (l.dry, r.dry, l.wet, r.wet, l.clean, r.clean, m.gateEnvelope, m.distortionLevel, m.highPassLevel, m.wetProportion,
                          outLeft, outRight, n);
}
} // namespace quillwort::passes
