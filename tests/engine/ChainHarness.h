/*
 * Generates repeatable two-channel test signals and feeds them to a SignalChain block by block.
 * Seeded noise is mixed into two sines in a planar buffer, and the driver hands the chain pointers
 * into that buffer. Output therefore replaces input, so a caller that needs the input must copy it
 * first.
 */
#pragma once

#include "engine/dsp/SignalChain.h"

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <vector>

namespace quillwort::harness
{
/** Deterministic noise so every run sees the same signal. */
class Noise
{
public:
    explicit Noise (uint32_t seed) : state (seed) {}
    float next() noexcept // -1..1
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits, 0 to 16777215, convert to float exactly, giving -1 up to just below 1.
        return static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
    }

private:
    uint32_t state;
};

/** Planar multi-channel signal. */
struct Signal
{
    std::vector<float> channel[2];

    // At most two channels fit; with one, the second stays empty and must not be used as an
    // output.
    Signal (int numSamples, int numChannels = 2)
    {
        for (int c = 0; c < numChannels; ++c)
            channel[c].assign (static_cast<size_t> (numSamples), 0.0f);
    }
    int size() const { return static_cast<int> (channel[0].size()); }
};

/** Sines with silent gaps plus noise: the gate opens and closes, every stage moves. */
inline Signal makeProgramme (int numSamples, float sampleRate, uint32_t seed = 1)
{
    Signal s (numSamples);
    Noise noise (seed);
    for (int i = 0; i < numSamples; ++i)
    {
        const float t = static_cast<float> (i) / sampleRate;
        // Samples 4500 to 5999 are the first gap.
        const bool gap = (i / 1500) % 4 == 3;
        const float level = gap ? 0.0005f : 0.7f;
        s.channel[0][static_cast<size_t> (i)] = level * (std::sin (6.2831853f * 220.0f * t) * 0.8f + 0.2f * noise.next());
        s.channel[1][static_cast<size_t> (i)] = level * (std::sin (6.2831853f * 3300.0f * t) * 0.6f + 0.4f * noise.next());
    }
    return s;
}

/** Runs blocks of `blockSize` through a chain in place. */
inline void runBlocks (SignalChain& chain, Signal& signal, int numInputs, int numOutputs, int blockSize, const ChainParameters& p)
{
    for (int start = 0; start < signal.size(); start += blockSize)
    {
        // The last block may be shorter: 4800 samples in blocks of 256 end with 192.
        const int n = std::min (blockSize, signal.size() - start);
        float* channels[2] = { signal.channel[0].data() + start,
                               numOutputs > 1 ? signal.channel[1].data() + start : nullptr };
        chain.process (channels, numInputs, numOutputs, n, p);
    }
}
} // namespace quillwort::harness
