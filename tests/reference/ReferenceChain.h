#pragma once

// A deliberately plain model of the whole signal chain: one channel at a time,
// one sample at a time, each oversampled sample through the library functions.
// It is the oracle the shipped engine is compared with bit for bit; it is never
// linked into the plug-in.

#include <cstdint>
#include <vector>

namespace quillwort::reference
{
/** The ten raw parameter values of a block, in the catalogue's units. */
struct Parameters
{
    float threshold = -60.0f;
    float attack = 1.0f;
    float release = 50.0f;
    float type = 0.0f;
    float gain = 9.0f;
    float spectrum = 20000.0f;
    float stereoTilt = 0.0f;
    float distortion = 50.0f;
    float highPass = 0.0f;
    float dryWet = 100.0f;
};

/** Transfer curve `type` (0..14, anything else is 0) of one oversampled sample,
    without the dry term that "Parabolic" adds. */
float curve (int type, float x);

struct Smoother
{
    float coefficient = 0.0f;
    float current = 0.0f;
    bool jumpToTarget = false;

    void prepare (float sampleRate);
    void fill (float target, float* values, int numSamples);
};

struct GateModel
{
    enum State { Closed, Attack, Hold, Release };

    float sampleRate = 44100.0f;
    State state = Closed;
    float envelope = 0.0f;
    float threshold = 0.0f;
    float attackCoefficient = 0.0f;
    float holdCounter = 0.0f;
    float holdSamples = 0.0f;
    float releaseCoefficient = 0.0f;

    void setParameters (float thresholdDecibels, float attackMilliseconds, float releaseMilliseconds);
    float next (float detector);
};

/** Four two-pole state-variable sections with damping 1. */
struct SvfCascade
{
    float low[4] {};
    float band[4] {};

    void clear();
    float lowPass (float x, float f); // two steps per section, low-pass chained
    float highPass (float x, float g); // four steps per section, high-pass chained
};

struct Channel
{
    SvfCascade highPass;
    SvfCascade inputFilter;
    SvfCascade outputFilter;

    void clear();
};

class ReferenceChain
{
public:
    void prepare (double sampleRate, int maximumBlockSize);
    void requestReset() { resetRequested = true; }

    /** Same contract as the shipped chain: numSamples <= the prepared maximum,
        layouts 1 -> 1, 1 -> 2 and 2 -> 2, channel 1 of 1 -> 2 written only. */
    void process (float* const* channels, int numInputs, int numOutputs, int numSamples, const Parameters& parameters);

    /** Cutoff limits that keep every state-variable coefficient below sqrt(5) - 1. */
    static float distortionCutoffLimit (float sampleRate);
    static float highPassCutoffLimit (float sampleRate);

    /** g of the clean path's high-pass for a cutoff, through the sine table. */
    float highPassCoefficient (float cutoff) const;

    /** Replaces the library curves (not Parabolic's dry term), so that an engine with its own
        approximations of exp, sin and tanh can be compared bit for bit on everything else. */
    float (*curveFunction) (int type, float x) = curve;

private:
    float sampleRate = 44100.0f;
    bool resetRequested = true;

    Smoother drive, spectrum, tilt, distortionLevel, highPassLevel, dryWet;
    GateModel gate;
    Channel channelState[2];

    float sineTable[2048] {};
    float tableScale = 0.0f;
    float highPassScale = 0.0f; // (pi/4) / fs
    float lowPassScale = 0.0f;  // (pi/2) / (4 fs)
    float outputCoefficient = 0.0f;

    std::vector<float> dry[2], control[6], gateGain, out[2];
};
} // namespace quillwort::reference
