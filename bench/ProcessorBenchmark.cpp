// The whole processBlock of the processor, as a host calls it, at the block sizes musicians
// play at. Steady: parameters untouched. Automated: one parameter (Gain) moves every block, as a
// DAW lane does, so its smoother never rests. Per curve, per instruction set. The summary gives
// every size against the 512-frame figure of the same run, and the fixed cost per block.

#include "engine/PluginProcessor.h"
#include "parameters/Constants.h"

#include "ThreadTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using quillwort::EnginePath;
using quillwort::bench::threadSeconds;

constexpr double kSampleRate = 48000.0;
constexpr int kBlockSizes[] { 16, 32, 64, 128, 512, 2048 };
constexpr int kNumCurves = 15;

const char* pathName (EnginePath path) { return path == EnginePath::Avx2 ? "avx2" : "sse2"; }

using Key = std::tuple<int /* path */, int /* curve */, bool /* automated */, int /* block */>;
std::map<Key, double> bestNanosecondsPerFrame;

class ProcessorWorkload
{
public:
    ProcessorWorkload (EnginePath path, int curve, bool isAutomated, int size)
        : automated (isAutomated), blockSize (size), buffer (2, size)
    {
        processor.getSignalChain().setEnginePath (path);
        auto* type = processor.parameters.getParameter (quillwort::kParameter_Type);
        type->setValueNotifyingHost (type->convertTo0to1 (static_cast<float> (curve)));
        gain = processor.parameters.getParameter (quillwort::kParameter_Gain);
        processor.prepareToPlay (kSampleRate, blockSize);

        // Two tones and a little noise, a few seconds long so that the gate opens and closes.
        source.resize (2 * 96000);
        uint32_t seed = 1;
        for (size_t i = 0; i < source.size() / 2; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const double t = static_cast<double> (i) / kSampleRate;
            const float noise = static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
            const float level = (i / 12000) % 4 == 3 ? 0.001f : 0.6f;
            source[2 * i] = level * (static_cast<float> (std::sin (2.0 * 3.141592653589793 * 220.0 * t)) + 0.1f * noise);
            source[2 * i + 1] = level * (static_cast<float> (std::sin (2.0 * 3.141592653589793 * 3300.0 * t)) - 0.1f * noise);
        }
    }

    EnginePath pathInUse() { return processor.getSignalChain().getEnginePath(); }

    float processBlock()
    {
        const size_t frames = source.size() / 2;
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);
        for (int i = 0; i < blockSize; ++i)
        {
            left[i] = source[2 * position];
            right[i] = source[2 * position + 1];
            position = position + 1 == frames ? 0 : position + 1;
        }
        if (automated)
        {
            // A slow automation ramp sampled once per block, as hosts deliver it.
            lane = lane + 1 == 256 ? 0 : lane + 1;
            gain->setValueNotifyingHost (0.2f + 0.6f * static_cast<float> (lane) / 256.0f);
        }
        processor.processBlock (buffer, midi);
        return left[blockSize - 1];
    }

private:
    QuillwortTemplateAudioProcessor processor;
    juce::RangedAudioParameter* gain = nullptr;
    const bool automated;
    const int blockSize;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<float> source;
    size_t position = 0;
    int lane = 0;
};

void run (benchmark::State& state, EnginePath path, int curve, bool automated, int blockSize)
{
    ProcessorWorkload workload (path, curve, automated, blockSize);
    for (int i = 0; i < 64; ++i) // settle filters, smoothers and caches
        benchmark::DoNotOptimize (workload.processBlock());

    const double start = threadSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize (workload.processBlock());
    const double seconds = threadSeconds() - start;

    const double frames = static_cast<double> (state.iterations()) * blockSize;
    const double nsPerFrame = 1.0e9 * seconds / frames;
    state.counters["ns_per_frame"] = nsPerFrame;
    state.SetLabel (workload.pathInUse() == path ? pathName (path) : "not on this CPU");

    const Key key { static_cast<int> (path), curve, automated, blockSize };
    auto found = bestNanosecondsPerFrame.find (key);
    if (found == bestNanosecondsPerFrame.end() || nsPerFrame < found->second)
        bestNanosecondsPerFrame[key] = nsPerFrame;

    // 512 frames runs first for each curve, so the ratio compares figures taken moments apart.
    auto reference = bestNanosecondsPerFrame.find (Key { static_cast<int> (path), curve, automated, 512 });
    if (reference != bestNanosecondsPerFrame.end())
        state.counters["ratio_to_512"] = nsPerFrame / reference->second;
}

std::vector<EnginePath> paths()
{
    std::vector<EnginePath> p { EnginePath::Baseline };
    if (quillwort::fast::cpuHasAvx2())
        p.insert (p.begin(), EnginePath::Avx2);
    return p;
}

void registerAll()
{
    for (auto path : paths())
        for (int curve = 0; curve < kNumCurves; ++curve)
            for (bool automated : { false, true })
            {
                std::vector<int> order { 512 };
                for (int size : kBlockSizes)
                    if (size != 512)
                        order.push_back (size);
                for (int size : order)
                {
                    const std::string name = std::string ("processBlock/") + pathName (path) + "/" + quillwort::getTypeNames()[curve].toStdString()
                                             + (automated ? "/automated/" : "/steady/") + std::to_string (size);
                    benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& s) { run (s, path, curve, automated, size); })
                        ->Unit (benchmark::kMicrosecond);
                }
            }
}

double best (EnginePath path, int curve, bool automated, int size)
{
    auto it = bestNanosecondsPerFrame.find (Key { static_cast<int> (path), curve, automated, size });
    return it == bestNanosecondsPerFrame.end() ? 0.0 : it->second;
}

/** ns per frame at 512 frames, the other sizes as ratios to it, and the fixed cost per block:
    the block's time minus its frames at the per-frame cost of long blocks (the 512-to-2048 slope). */
void printSummary()
{
    for (auto path : paths())
    {
        std::printf ("\n%s, 48 kHz stereo, whole processBlock; best repetition; ns/frame at 512 frames, ratio of ns/frame to it\n"
                     "at each size, fixed ns per block (block time minus frames x the 512-2048 slope)\n",
                     pathName (path));
        std::printf ("%-18s %-9s %7s %6s %6s %6s %6s %6s %8s %8s %8s\n", "curve", "params", "ns@512", "16", "32", "64", "128", "2048", "fixed@16",
                     "fixed@32", "fixed@64");
        double worst32 = 0.0, worst64 = 0.0;
        for (int curve = 0; curve < kNumCurves; ++curve)
            for (bool automated : { false, true })
            {
                const double base = best (path, curve, automated, 512);
                if (base <= 0.0)
                    continue;
                const double slope = (best (path, curve, automated, 2048) * 2048.0 - base * 512.0) / 1536.0;
                auto ratio = [&] (int size) { return best (path, curve, automated, size) / base; };
                auto fixed = [&] (int size) { return best (path, curve, automated, size) * size - slope * size; };
                worst32 = std::max (worst32, ratio (32));
                worst64 = std::max (worst64, ratio (64));
                std::printf ("%-18s %-9s %7.1f %6.3f %6.3f %6.3f %6.3f %6.3f %8.0f %8.0f %8.0f\n", quillwort::getTypeNames()[curve].toRawUTF8(),
                             automated ? "automated" : "steady", base, ratio (16), ratio (32), ratio (64), ratio (128), ratio (2048), fixed (16),
                             fixed (32), fixed (64));
            }
        std::printf ("highest ratio to 512 frames: 32 frames %.3f, 64 frames %.3f\n", worst32, worst64);
    }
}

/** A fixed number of frames through processBlock, for instruction counts under callgrind:
    --workload <sse2|avx2> <curve> <steady|automated> <block size> <frames> */
int runWorkload (char** argv)
{
    const auto path = std::string (argv[2]) == "avx2" ? EnginePath::Avx2 : EnginePath::Baseline;
    ProcessorWorkload workload (path, std::atoi (argv[3]), std::string (argv[4]) == "automated", std::atoi (argv[5]));
    if (workload.pathInUse() != path)
        return 3;
    float sum = 0.0f;
    for (int done = 0; done < std::atoi (argv[6]); done += std::atoi (argv[5]))
        sum += workload.processBlock();
    std::printf ("%g\n", static_cast<double> (sum));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc == 7 && std::string (argv[1]) == "--workload")
        return runWorkload (argv);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
