#pragma once

// The fixed workload both the timing benchmark and the instruction count run:
// 48 kHz stereo, 512-frame blocks, a two-tone test signal, steady or moving Gain and Spectrum.

#include "engine/dsp/SignalChain.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace quillwort::bench
{
inline constexpr double kSampleRate = 48000.0;
inline constexpr int kBlockSize = 512;

inline const char* pathName (EnginePath path)
{
    switch (path)
    {
        case EnginePath::Straightforward: return "straightforward";
        case EnginePath::Sse2: return "sse2";
        case EnginePath::Avx2: return "avx2";
    }
    return "?";
}

/** Chain is SignalChain (with Parameters = ChainParameters) or any model with the same
    prepare and process, such as the per-sample reference of the tests. */
template <typename Chain, typename Parameters>
class BasicWorkload
{
public:
    BasicWorkload (int type, bool moving) : moving (moving) { setUp (type); }

    BasicWorkload (EnginePath path, int type, bool moving) : moving (moving)
    {
        chain.setEnginePath (path);
        setUp (type);
    }

    const Chain& getChain() const { return chain; }

    /** One block; returns a value that depends on the output so nothing is optimised away. */
    float processBlock()
    {
        const size_t frames = source.size() / 2;
        for (int i = 0; i < kBlockSize; ++i)
        {
            left[static_cast<size_t> (i)] = source[2 * position];
            right[static_cast<size_t> (i)] = source[2 * position + 1];
            position = position + 1 == frames ? 0 : position + 1;
        }

        // Moving: the targets swap every block, so both smoothers glide all the time.
        const bool odd = (blockCount++ & 1) != 0;
        parameters.gain = moving && odd ? 6.0f : 18.0f;
        parameters.spectrum = moving && odd ? 1200.0f : 9000.0f;

        float* channels[] { left.data(), right.data() };
        chain.process (channels, 2, 2, kBlockSize, parameters);
        return left[0] + right[kBlockSize - 1];
    }

private:
    void setUp (int type)
    {
        chain.prepare (kSampleRate, kBlockSize);
        parameters.type = static_cast<float> (type);
        parameters.highPass = 60.0f;
        parameters.dryWet = 80.0f;
        parameters.threshold = -70.0f;

        // One second of two tones at -6 dBFS, looped.
        source.resize (2 * static_cast<size_t> (kSampleRate));
        for (size_t i = 0; i < source.size() / 2; ++i)
        {
            const double t = static_cast<double> (i) / kSampleRate;
            source[2 * i] = static_cast<float> (0.5 * std::sin (2.0 * 3.141592653589793 * 110.0 * t));
            source[2 * i + 1] = static_cast<float> (0.5 * std::sin (2.0 * 3.141592653589793 * 165.0 * t + 1.0));
        }
        left.resize (kBlockSize);
        right.resize (kBlockSize);
    }

    Chain chain;
    Parameters parameters;
    std::vector<float> source, left, right;
    size_t position = 0;
    long blockCount = 0;
    bool moving;
};
using Workload = BasicWorkload<SignalChain, ChainParameters>;
} // namespace quillwort::bench
