// Per curve and path: ns per stereo frame, speed-up over the straightforward chain, real-time
// factor. The straightforward chain of the same curve and mode runs just before its fast paths,
// so each ratio compares measurements taken moments apart.

#include "BenchWorkload.h"

#include "engine/dsp/TransferCurves.h"

#include "ThreadTime.h"

#include <benchmark/benchmark.h>

#if GALLIVANT_BENCH_HAS_REFERENCE
#include "reference/ReferenceChain.h"
#endif

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <tuple>

namespace quillwort::bench
{
namespace
{
// Registers a benchmark for each curve, parameter mode and engine path, plus the reference model
// where it is built, then runs them and prints a table. Each run builds a new workload and passes
// it to measure, which reports counters and stores the figure in bestNanosecondsPerFrame. That map
// links the stages: a fast path reads the straightforward figure from it while running, and
// printSummary reads it at the end. Registration must therefore put the straightforward path
// first, and the summary must follow the runs.
const char* const kCurveNames[kNumCurveTypes] { "Exponential", "Parabolic", "Sine Clip", "S-Curve", "Soft Clip",
                                                "Hard Clip", "Triangle Clip", "Triangle Foldback", "Single Foldback", "Multi Foldback",
                                                "Sine Bend", "Sine Foldback", "Sine Shred", "Binary Shred", "Symmetric Warp" };

// Columns of the summary: the three engine paths, then the tests' per-sample reference model.
constexpr int kModel = 3;
// The enumerator's value doubles as the map column, so no path may share the value of kModel, or
// the two would overwrite each other's figures.
int columnOf (EnginePath path) { return static_cast<int> (path); }

using Key = std::tuple<int, bool, int>;
std::map<Key, double> bestNanosecondsPerFrame; // the fastest repetition of each benchmark

// Works for any workload with processBlock. Time comes from threadSeconds, read once on each side
// of the whole loop, so the clock's own cost is spread over all iterations.
template <typename Workload>
void measure (benchmark::State& state, Workload& workload, int type, bool moving, int column)
{
    for (int i = 0; i < 8; ++i) // settle the filters and caches
        benchmark::DoNotOptimize (workload.processBlock());

    const double start = threadSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize (workload.processBlock());
    const double seconds = threadSeconds() - start;

    // For example, 1000 iterations are 512000 frames; in 0.00512 s that is 10 ns per frame, and
    // 10.67 s of audio gives a real-time factor of about 2083.
    const double frames = static_cast<double> (state.iterations()) * kBlockSize;
    const double nsPerFrame = 1.0e9 * seconds / frames;
    state.counters["ns_per_frame"] = nsPerFrame;
    state.counters["realtime_x"] = (frames / kSampleRate) / seconds;

    const Key key { type, moving, column };
    auto found = bestNanosecondsPerFrame.find (key);
    // The library may call a benchmark several times, for trial runs and repetitions, so a stored
    // figure is replaced only by a lower one.
    if (found == bestNanosecondsPerFrame.end() || nsPerFrame < found->second)
        bestNanosecondsPerFrame[key] = nsPerFrame;

    // Divides the best straightforward figure so far by this run's own: 20 ns against 5 ns gives
    // 4. The counter is left out if a filter excluded the straightforward run.
    if (column != columnOf (EnginePath::Straightforward))
    {
        auto reference = bestNanosecondsPerFrame.find (Key { type, moving, columnOf (EnginePath::Straightforward) });
        if (reference != bestNanosecondsPerFrame.end())
            state.counters["speedup"] = reference->second / nsPerFrame;
    }
}

void runChain (benchmark::State& state, EnginePath path, int type, bool moving)
{
    Workload workload (path, type, moving);
    measure (state, workload, type, moving, columnOf (path));
    // Compares the path the chain reports with the one requested, so a figure measured on another
    // path is marked.
    state.SetLabel (std::string (pathName (path)) + (workload.getChain().getEnginePath() == path ? "" : " (not on this CPU)"));
}

#if GALLIVANT_BENCH_HAS_REFERENCE
void runModel (benchmark::State& state, int type, bool moving)
{
    // Uses the constructor without a path, so the model needs no setEnginePath.
    BasicWorkload<reference::ReferenceChain, reference::Parameters> workload (type, moving);
    measure (state, workload, type, moving, kModel);
    state.SetLabel ("per-sample reference model");
}
#endif

void registerAll()
{
    std::vector<EnginePath> paths { EnginePath::Straightforward, EnginePath::Sse2 };
    if (fast::cpuHasAvx2())
        paths.push_back (EnginePath::Avx2);

    for (int type = 0; type < kNumCurveTypes; ++type)
        for (bool moving : { false, true })
        {
            const std::string prefix = std::string ("chain/") + kCurveNames[type] + (moving ? "/moving/" : "/steady/");
            // The lambda runs after this function has returned, so it must capture the loop
            // variables by value.
            for (auto path : paths)
                benchmark::RegisterBenchmark ((prefix + pathName (path)).c_str(), [=] (benchmark::State& s) { runChain (s, path, type, moving); })
                    ->Unit (benchmark::kMicrosecond);
#if GALLIVANT_BENCH_HAS_REFERENCE
            benchmark::RegisterBenchmark ((prefix + "model").c_str(), [=] (benchmark::State& s) { runModel (s, type, moving); })
                ->Unit (benchmark::kMicrosecond);
#endif
        }
}

/** The summary: best repetition of every benchmark, ratios against the straightforward chain. */
void printSummary()
{
    // Zero stands for "not measured"; the code below tests for it before dividing.
    auto get = [] (int type, bool moving, int column) {
        auto it = bestNanosecondsPerFrame.find (Key { type, moving, column });
        return it == bestNanosecondsPerFrame.end() ? 0.0 : it->second;
    };
    const bool avx2 = fast::cpuHasAvx2();
    std::printf ("\n48 kHz stereo, %d-frame blocks; ns per stereo frame (thread CPU time, best repetition); x = speed-up over the\n"
                 "straightforward chain; rt = real-time factor; model = the tests' per-sample reference (0 if not built)\n",
                 kBlockSize);
    std::printf ("%-18s %-7s %8s %8s %8s %6s %8s %6s %8s %8s %8s\n", "curve", "params", "model", "straight", "sse2", "x",
                 avx2 ? "avx2" : "-", "x", "rt-strt", "rt-sse2", "rt-avx2");
    double worstSse2 = 1.0e9, worstAvx2 = 1.0e9;
    for (int type = 0; type < kNumCurveTypes; ++type)
        for (bool moving : { false, true })
        {
            const double m = get (type, moving, kModel);
            const double s = get (type, moving, columnOf (EnginePath::Straightforward));
            const double b = get (type, moving, columnOf (EnginePath::Sse2));
            const double a = avx2 ? get (type, moving, columnOf (EnginePath::Avx2)) : 0.0;
            // A filter can leave out either path; without both there is no ratio to print.
            if (s <= 0.0 || b <= 0.0)
                continue;
            // Nanoseconds one frame lasts, about 20833; a cost of 10 ns per frame gives a factor
            // of 2083.
            const double rt = 1.0e9 / kSampleRate;
            worstSse2 = std::min (worstSse2, s / b);
            if (a > 0.0)
                worstAvx2 = std::min (worstAvx2, s / a);
            std::printf ("%-18s %-7s %8.1f %8.1f %8.1f %6.2f %8.1f %6.2f %8.0f %8.0f %8.0f\n", kCurveNames[type], moving ? "moving" : "steady", m,
                         s, b, s / b, a, a > 0.0 ? s / a : 0.0, rt / s, rt / b, a > 0.0 ? rt / a : 0.0);
        }
    // The start value is still there if no row was printed, and then this line is dropped too.
    if (worstSse2 < 1.0e9)
        std::printf ("lowest speed-up: sse2 %.2fx, avx2 %.2fx\n", worstSse2, avx2 ? worstAvx2 : 0.0);
}
} // namespace
} // namespace quillwort::bench

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    // Initialize removes the flags it knows from argv, so whatever remains is reported and ends
    // the program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    quillwort::bench::registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    quillwort::bench::printSummary();
    return 0;
}
