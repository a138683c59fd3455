#pragma once

// The chain's passes over whole blocks around the filters: taking the input (copy, clean-up,
// the gate's detector, the stereo tilt) and the wet sum with the dry/wet mix. Every sample sees
// the operations of the plain per-sample chain in the same order; the passes only fuse loops.

namespace quillwort::passes
{
/** Whether all n samples are finite. */
bool allFinite (const float* samples, int n) noexcept;

/** Stereo input and tilt in one pass: the tilted dry and clean signals of both channels and the
    gate's detector (the plain sum of both inputs, not their mean). Returns false, having written
    nothing usable, when an input sample is not finite: then takeInput does it step by step. */
bool takeStereoInput (const float* left, const float* right, const float* tilt, float* dryLeft, float* dryRight, float* cleanLeft,
                      float* cleanRight, float* detector, int n) noexcept;

/** The general input pass for every layout (numOutputs 1 or 2; a mono input feeds both sides):
    copies the input, replaces what is not finite by 0, forms the detector and, in stereo, the tilt. */
void takeInput (const float* const* channels, int numInputs, int numOutputs, const float* tilt, float* dryLeft, float* dryRight,
                float* cleanLeft, float* cleanRight, float* detector, int n) noexcept;

/** The signals the mix of one channel reads, and the controls both channels share. */
struct MixInputs
{
    const float* dry;
    const float* wet;
    const float* clean;
};

struct MixControls
{
    const float* gateEnvelope;    // the gate's 0..1 gain per sample: the distorted path only
    const float* distortionLevel;
    const float* highPassLevel;
    const float* wetProportion;   // the smoothed Dry/Wet
};

/** wet = wet * gate * distortion level + clean * high-pass level, then out = (1 - w) * dry + w * wet,
    into the host's buffer. Returns whether every output sample is finite. */
bool mix (const MixInputs& channel, const MixControls& controls, float* out, int n) noexcept;

/** mix for both channels in one pass, which reads the shared controls once. */
bool mixStereo (const MixInputs& left, const MixInputs& right, const MixControls& controls, float* outLeft, float* outRight, int n) noexcept;
} // namespace quillwort::passes
