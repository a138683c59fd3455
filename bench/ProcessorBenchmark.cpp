// The whole processBlock of the processor, as a host calls it, at the block sizes musicians
// play at. Steady: parameters untouched. Automated: one parameter (Gain) moves every block, as a
// DAW lane does, so its smoother never rests. Per curve, per instruction set. The summary gives
// every size against 512-frame blocks measured beside it, and the fixed cost per block.

#include "ProcessorWorkload.h"
#include "ThreadTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using quillwort::EnginePath;
using quillwort::bench::pathName;
using quillwort::bench::ProcessorWorkload;
using quillwort::bench::threadSeconds;

constexpr int kBlockSizes[] { 16, 32, 64, 128, 512, 2048 };
constexpr int kNumCurves = 15;

/** What one benchmark measured: ns per frame at its size and at 512 frames, both taken in the
    same interleaved chunks (see run). */
struct Figures
{
    double nsPerFrame = 0.0, referenceNsPerFrame = 0.0;
    benchmark::IterationCount iterations = 0; // the library's trial runs have fewer
};
using Key = std::tuple<int /* path */, int /* curve */, bool /* automated */, int /* block */>;
std::map<Key, std::vector<Figures>> repetitions;

/** A block of n frames costs F + n c. From the per-frame figures at n and at 512:
    F = (r(n) - r(512)) / (1/n - 1/512). */
double fixedCostPerBlock (const Figures& f, int n)
{
    return (f.nsPerFrame - f.referenceNsPerFrame) / (1.0 / n - 1.0 / 512.0);
}

/** Frames per timed chunk: long enough that the clock's cost is lost in it, short enough that
    many chunks fit between two disturbances on a shared machine. */
constexpr int kChunkFrames = 4096;

/** Times chunk a and chunk b in turn for every iteration and keeps the fastest of each, per frame
    of the chunk (frames): the figures of a ratio whose sides saw the same machine. */
template <typename ChunkA, typename ChunkB>
Figures fastestOfEach (benchmark::State& state, ChunkA&& a, ChunkB&& b, double frames)
{
    double fastestA = 1.0e9, fastestB = 1.0e9;
    for (auto _ : state)
    {
        fastestA = std::min (fastestA, a());
        fastestB = std::min (fastestB, b());
    }
    return { 1.0e9 * fastestA / frames, 1.0e9 * fastestB / frames, state.iterations() };
}

/** Interleaves chunks of the size under test with chunks of 512-frame blocks from a twin
    processor and keeps the fastest chunk of each. Both see the same machine moment by moment,
    and the minimum leaves out chunks that were interrupted, so the ratio holds on a busy machine
    where two separate runs drift apart. The 512-frame benchmark runs the same way against
    itself: its ratio shows the noise that is left. */
void run (benchmark::State& state, EnginePath path, int curve, bool automated, int blockSize)
{
    ProcessorWorkload workload (path, curve, automated, blockSize);
    ProcessorWorkload reference (path, curve, automated, 512);
    auto chunk = [] (ProcessorWorkload& w, int size) {
        const double start = threadSeconds();
        for (int done = 0; done < kChunkFrames; done += size)
            benchmark::DoNotOptimize (w.processBlock());
        return threadSeconds() - start;
    };
    for (int i = 0; i < 4; ++i) // settle filters, smoothers and caches
    {
        chunk (workload, blockSize);
        chunk (reference, 512);
    }

    const Figures figures = fastestOfEach (
        state, [&] { return chunk (workload, blockSize); }, [&] { return chunk (reference, 512); }, kChunkFrames);
    state.counters["ns_per_frame"] = figures.nsPerFrame;
    state.counters["ratio_to_512"] = figures.nsPerFrame / figures.referenceNsPerFrame;
    if (blockSize != 512)
        state.counters["fixed_ns_per_block"] = fixedCostPerBlock (figures, blockSize);
    state.SetLabel (workload.pathInUse() == path ? pathName (path) : "not on this CPU");

    repetitions[Key { static_cast<int> (path), curve, automated, blockSize }].push_back (figures);
}

/** What a host's automation costs before processBlock runs: the wrapper sets the parameter and
    notifies its listeners (the parameter store's among them), once per changed value. */
void hostParameterChange (benchmark::State& state)
{
    QuillwortTemplateAudioProcessor processor;
    auto* gain = processor.parameters.getParameter (quillwort::kParameter_Gain);
    int lane = 0;
    for (auto _ : state)
    {
        lane = lane + 1 == 256 ? 0 : lane + 1;
        gain->setValueNotifyingHost (0.2f + 0.6f * static_cast<float> (lane) / 256.0f);
    }
    benchmark::DoNotOptimize (processor.parameters.getRawParameterValue (quillwort::kParameter_Gain)->load());
}

constexpr int kSessionInstances[] { 16, 64 };
constexpr int kSessionBlockSizes[] { 64, 256 };
/** Frames per instance in one timed chunk of a session. */
constexpr int kSessionFrames = 2048;
using SessionKey = std::tuple<int /* path */, int /* instances */, int /* block */>;
std::map<SessionKey, std::vector<Figures>> sessionRepetitions;

/** A session: instances with their own curve (all fifteen in turn), settings, input and
    buffers, every fourth of them automated, processed one after another per block as a host's
    graph runs them. Interleaved with chunks of the same instances each processed alone, all its
    blocks in a row, as the benchmarks above do. The ratio is what taking turns costs: each
    instance's code and data have to come back into the caches every block. */
void runSession (benchmark::State& state, EnginePath path, int numInstances, int blockSize)
{
    std::vector<std::unique_ptr<ProcessorWorkload>> instances;
    for (int k = 0; k < numInstances; ++k)
        instances.push_back (std::make_unique<ProcessorWorkload> (path, k % kNumCurves, k % 4 == 3, blockSize,
                                                                  quillwort::bench::InstanceSettings { k + 1 }));
    const int blocks = kSessionFrames / blockSize;
    auto inTurns = [&] {
        const double start = threadSeconds();
        for (int b = 0; b < blocks; ++b)
            for (auto& instance : instances)
                benchmark::DoNotOptimize (instance->processBlock());
        return threadSeconds() - start;
    };
    auto eachAlone = [&] {
        const double start = threadSeconds();
        for (auto& instance : instances)
            for (int b = 0; b < blocks; ++b)
                benchmark::DoNotOptimize (instance->processBlock());
        return threadSeconds() - start;
    };
    for (int i = 0; i < 2; ++i)
    {
        inTurns();
        eachAlone();
    }

    const Figures figures = fastestOfEach (state, inTurns, eachAlone, static_cast<double> (numInstances) * blocks * blockSize);
    state.counters["ns_per_instance_frame"] = figures.nsPerFrame;
    state.counters["alone_ns_per_instance_frame"] = figures.referenceNsPerFrame;
    state.counters["ratio_to_alone"] = figures.nsPerFrame / figures.referenceNsPerFrame;
    state.SetLabel (instances.front()->pathInUse() == path ? pathName (path) : "not on this CPU");
    sessionRepetitions[SessionKey { static_cast<int> (path), numInstances, blockSize }].push_back (figures);
}

/** A session as it sounds: what an instance costs because of its history against a twin
    without it, 128-frame blocks, both interleaved chunk by chunk as above. */
enum class Situation
{
    MovedOnce,        // Spectrum and Gain moved once, a second before, against a twin set so from the start
    SilentHighPass0,  // silent for three seconds after playing, against playing on; High Pass 0
    SilentHighPass50, // the same at High Pass 50 %: the clean path's last value stays in the output
    ShortCutChecks    // playing with the short-cuts against without them: what their checks cost
};
constexpr Situation kSituations[] { Situation::MovedOnce, Situation::SilentHighPass0, Situation::SilentHighPass50, Situation::ShortCutChecks };
constexpr const char* kSituationNames[] { "moved once", "silent hp0", "silent hp50", "checks" };
constexpr int kSituationBlock = 128;
using SituationKey = std::tuple<int /* path */, int /* curve */, int /* situation */>;
std::map<SituationKey, std::vector<Figures>> situationRepetitions;

void runSituation (benchmark::State& state, EnginePath path, int curve, Situation situation)
{
    ProcessorWorkload subject (path, curve, false, kSituationBlock), twin (path, curve, false, kSituationBlock);
    auto both = [&] (auto&& action) {
        action (subject);
        action (twin);
    };
    switch (situation)
    {
        case Situation::MovedOnce:
            // The same values in the end: the twin had them from the start.
            twin.move (quillwort::kParameter_Spectrum, 2000.0f);
            twin.move (quillwort::kParameter_Gain, 15.0f);
            both ([] (ProcessorWorkload& w) { w.playFor (1.0); });
            subject.move (quillwort::kParameter_Spectrum, 2000.0f);
            subject.move (quillwort::kParameter_Gain, 15.0f);
            both ([] (ProcessorWorkload& w) { w.playFor (1.0); });
            break;
        case Situation::SilentHighPass0:
        case Situation::SilentHighPass50:
        {
            const float highPass = situation == Situation::SilentHighPass0 ? 0.0f : 50.0f;
            both ([highPass] (ProcessorWorkload& w) {
                w.move (quillwort::kParameter_HighPass, highPass);
                w.playFor (1.0);
            });
            subject.silenceInput();
            both ([] (ProcessorWorkload& w) { w.playFor (3.0); });
            break;
        }
        case Situation::ShortCutChecks:
            twin.withoutShortCuts();
            both ([] (ProcessorWorkload& w) { w.playFor (1.0); });
            break;
    }

    auto chunk = [] (ProcessorWorkload& w) {
        const double start = threadSeconds();
        for (int done = 0; done < kChunkFrames; done += kSituationBlock)
            benchmark::DoNotOptimize (w.processBlock());
        return threadSeconds() - start;
    };
    const Figures figures = fastestOfEach (
        state, [&] { return chunk (subject); }, [&] { return chunk (twin); }, kChunkFrames);
    state.counters["ns_per_frame"] = figures.nsPerFrame;
    state.counters["twin_ns_per_frame"] = figures.referenceNsPerFrame;
    state.counters["ratio_to_twin"] = figures.nsPerFrame / figures.referenceNsPerFrame;
    state.SetLabel (subject.pathInUse() == path ? pathName (path) : "not on this CPU");
    situationRepetitions[SituationKey { static_cast<int> (path), curve, static_cast<int> (situation) }].push_back (figures);
}

/** The session above with every second instance silent (after playing, for three seconds),
    in turns, against the same session all playing. */
void runHalfSilentSession (benchmark::State& state, EnginePath path, int numInstances, int blockSize)
{
    std::vector<std::unique_ptr<ProcessorWorkload>> halfSilent, playing;
    for (int k = 0; k < numInstances; ++k)
        for (auto* session : { &halfSilent, &playing })
        {
            session->push_back (std::make_unique<ProcessorWorkload> (path, k % kNumCurves, k % 4 == 3, blockSize,
                                                                     quillwort::bench::InstanceSettings { k + 1 }));
            session->back()->playFor (1.0);
            if (session == &halfSilent && k % 2 == 0)
                session->back()->silenceInput();
            session->back()->playFor (3.0);
        }
    const int blocks = kSessionFrames / blockSize;
    auto inTurns = [&] (std::vector<std::unique_ptr<ProcessorWorkload>>& instances) {
        const double start = threadSeconds();
        for (int b = 0; b < blocks; ++b)
            for (auto& instance : instances)
                benchmark::DoNotOptimize (instance->processBlock());
        return threadSeconds() - start;
    };
    const Figures figures = fastestOfEach (
        state, [&] { return inTurns (halfSilent); }, [&] { return inTurns (playing); }, static_cast<double> (numInstances) * blocks * blockSize);
    state.counters["ns_per_instance_frame"] = figures.nsPerFrame;
    state.counters["playing_ns_per_instance_frame"] = figures.referenceNsPerFrame;
    state.counters["ratio_to_playing"] = figures.nsPerFrame / figures.referenceNsPerFrame;
    state.SetLabel (halfSilent.front()->pathInUse() == path ? pathName (path) : "not on this CPU");
    sessionRepetitions[SessionKey { static_cast<int> (path), -numInstances, blockSize }].push_back (figures);
}

std::vector<EnginePath> paths()
{
    std::vector<EnginePath> p { EnginePath::Sse2 };
    if (quillwort::fast::cpuHasAvx2())
        p.insert (p.begin(), EnginePath::Avx2);
    return p;
}

void registerAll()
{
    benchmark::RegisterBenchmark ("hostParameterChange", hostParameterChange)->Unit (benchmark::kNanosecond);
    for (auto path : paths())
        for (int instances : kSessionInstances)
            for (int size : kSessionBlockSizes)
            {
                const std::string name = std::string ("session/") + pathName (path) + "/" + std::to_string (instances) + " instances/"
                                         + std::to_string (size);
                benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& s) { runSession (s, path, instances, size); })
                    ->Unit (benchmark::kMillisecond);
            }
    for (auto path : paths())
        for (int instances : kSessionInstances)
            for (int size : kSessionBlockSizes)
            {
                const std::string name = std::string ("session/") + pathName (path) + "/" + std::to_string (instances) + " instances/"
                                         + std::to_string (size) + "/half silent";
                benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& s) { runHalfSilentSession (s, path, instances, size); })
                    ->Unit (benchmark::kMillisecond);
            }
    for (auto path : paths())
        for (int curve = 0; curve < kNumCurves; ++curve)
            for (auto situation : kSituations)
            {
                const std::string name = std::string ("situation/") + pathName (path) + "/" + quillwort::getTypeNames()[curve].toStdString() + "/"
                                         + kSituationNames[static_cast<int> (situation)] + "/" + std::to_string (kSituationBlock);
                benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& s) { runSituation (s, path, curve, situation); })
                    ->Unit (benchmark::kMicrosecond);
            }
    for (auto path : paths())
        for (int curve = 0; curve < kNumCurves; ++curve)
            for (bool automated : { false, true })
                for (int size : kBlockSizes)
                {
                    const std::string name = std::string ("processBlock/") + pathName (path) + "/" + quillwort::getTypeNames()[curve].toStdString()
                                             + (automated ? "/automated/" : "/steady/") + std::to_string (size);
                    benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& s) { run (s, path, curve, automated, size); })
                        ->Unit (benchmark::kMicrosecond);
                }
}

/** The repetition with the median ratio (the higher of two): both figures of a ratio come from
    one interleaved run. Pairing the fastest size from one repetition with the fastest reference
    from another would mix two heap layouts and two moments of the machine. The library's short
    trial runs, which size the repetitions, are left out. */
const Figures* medianRepetition (std::vector<Figures>& runs)
{
    if (runs.empty())
        return nullptr;
    benchmark::IterationCount longest = 0;
    for (const auto& run : runs)
        longest = std::max (longest, run.iterations);
    runs.erase (std::remove_if (runs.begin(), runs.end(), [longest] (const Figures& f) { return f.iterations < longest; }), runs.end());
    std::sort (runs.begin(), runs.end(), [] (const Figures& a, const Figures& b) {
        return a.nsPerFrame / a.referenceNsPerFrame < b.nsPerFrame / b.referenceNsPerFrame;
    });
    return &runs[runs.size() / 2];
}

const Figures* best (EnginePath path, int curve, bool automated, int size)
{
    auto it = repetitions.find (Key { static_cast<int> (path), curve, automated, size });
    return it == repetitions.end() ? nullptr : medianRepetition (it->second);
}

/** Per curve and mode: ns per frame at 512 frames, the ratio at each size to 512 frames measured
    beside it, and the fixed cost per block at the small sizes. */
void printSummary()
{
    if (repetitions.empty())
        return;
    for (auto path : paths())
    {
        std::printf ("\n%s, 48 kHz stereo, whole processBlock; ns/frame at 512 frames; ratio of ns/frame at each size to\n"
                     "512 frames (interleaved, fastest chunk of each, median repetition; 512 against itself shows the noise);\n"
                     "fixed ns per block\n",
                     pathName (path));
        std::printf ("%-18s %-9s %7s %6s %6s %6s %6s %6s %6s %8s %8s %8s\n", "curve", "params", "ns@512", "16", "32", "64", "128", "512", "2048",
                     "fixed@16", "fixed@32", "fixed@64");
        double worst32 = 0.0, worst64 = 0.0;
        for (int curve = 0; curve < kNumCurves; ++curve)
            for (bool automated : { false, true })
            {
                const Figures* base = best (path, curve, automated, 512);
                if (base == nullptr)
                    continue;
                auto ratio = [&] (int size) {
                    const Figures* f = best (path, curve, automated, size);
                    return f == nullptr ? 0.0 : f->nsPerFrame / f->referenceNsPerFrame;
                };
                auto fixed = [&] (int size) {
                    const Figures* f = best (path, curve, automated, size);
                    return f == nullptr ? 0.0 : fixedCostPerBlock (*f, size);
                };
                worst32 = std::max (worst32, ratio (32));
                worst64 = std::max (worst64, ratio (64));
                std::printf ("%-18s %-9s %7.1f %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f %8.0f %8.0f %8.0f\n",
                             quillwort::getTypeNames()[curve].toRawUTF8(), automated ? "automated" : "steady", base->nsPerFrame, ratio (16),
                             ratio (32), ratio (64), ratio (128), ratio (512), ratio (2048), fixed (16), fixed (32), fixed (64));
            }
        std::printf ("highest ratio to 512 frames: 32 frames %.3f, 64 frames %.3f\n", worst32, worst64);
    }
}

/** Per path and curve: each situation's ns per frame and its ratio to its twin. */
void printSituationSummary()
{
    if (situationRepetitions.empty())
        return;
    for (auto path : paths())
    {
        const bool measured = std::any_of (situationRepetitions.begin(), situationRepetitions.end(),
                                           [path] (const auto& row) { return std::get<0> (row.first) == static_cast<int> (path); });
        if (! measured)
            continue;
        std::printf ("\n%s, 48 kHz stereo, %d-frame blocks, whole processBlock; ns/frame of the instance, its ratio to its twin\n"
                     "(interleaved, fastest chunk of each, median repetition). moved once: against a twin with those values from the\n"
                     "start; silent: against playing; checks: with the short-cuts against without, both playing\n",
                     pathName (path), kSituationBlock);
        std::printf ("%-18s", "curve");
        for (const char* name : kSituationNames)
            std::printf (" %11s %7s", name, "ratio");
        std::printf ("\n");
        double worst[std::size (kSituations)] {};
        for (int curve = 0; curve < kNumCurves; ++curve)
        {
            bool any = false;
            std::string line = quillwort::getTypeNames()[curve].toStdString();
            line.resize (18, ' ');
            for (auto situation : kSituations)
            {
                auto it = situationRepetitions.find (SituationKey { static_cast<int> (path), curve, static_cast<int> (situation) });
                const Figures* f = it == situationRepetitions.end() ? nullptr : medianRepetition (it->second);
                char cell[32];
                if (f == nullptr)
                    std::snprintf (cell, sizeof cell, " %11s %7s", "-", "-");
                else
                {
                    const double ratio = f->nsPerFrame / f->referenceNsPerFrame;
                    auto& w = worst[static_cast<size_t> (situation)];
                    w = std::max (w, ratio);
                    std::snprintf (cell, sizeof cell, " %11.2f %7.3f", f->nsPerFrame, ratio);
                    any = true;
                }
                line += cell;
            }
            if (any)
                std::printf ("%s\n", line.c_str());
        }
        std::printf ("%-18s", "highest ratio");
        for (double w : worst)
            std::printf (" %11s %7.3f", "", w);
        std::printf ("\n");
    }
}

/** Per path, instances and block size: ns per instance-frame in turns and each alone, and the ratio;
    a negative count is the half-silent session against the same session all playing. */
void printSessionSummary()
{
    if (sessionRepetitions.empty())
        return;
    std::printf ("\nSessions, 48 kHz stereo, whole processBlock of every instance; ns per instance-frame in turns (one block\n"
                 "of each instance after another) and each alone (interleaved, fastest chunk of each, median repetition)\n");
    std::printf ("%-5s %9s %6s %9s %9s %7s\n", "path", "instances", "block", "in turns", "alone", "ratio");
    for (auto path : paths())
        for (int instances : kSessionInstances)
            for (int size : kSessionBlockSizes)
            {
                auto it = sessionRepetitions.find (SessionKey { static_cast<int> (path), instances, size });
                const Figures* f = it == sessionRepetitions.end() ? nullptr : medianRepetition (it->second);
                if (f != nullptr)
                    std::printf ("%-5s %9d %6d %9.1f %9.1f %7.3f\n", pathName (path), instances, size, f->nsPerFrame, f->referenceNsPerFrame,
                                 f->nsPerFrame / f->referenceNsPerFrame);
            }

    std::printf ("\nSessions with every second instance silent, in turns, against the same session all playing\n");
    std::printf ("%-5s %9s %6s %11s %9s %7s\n", "path", "instances", "block", "half silent", "playing", "ratio");
    for (auto path : paths())
        for (int instances : kSessionInstances)
            for (int size : kSessionBlockSizes)
            {
                auto it = sessionRepetitions.find (SessionKey { static_cast<int> (path), -instances, size });
                const Figures* f = it == sessionRepetitions.end() ? nullptr : medianRepetition (it->second);
                if (f != nullptr)
                    std::printf ("%-5s %9d %6d %11.1f %9.1f %7.3f\n", pathName (path), instances, size, f->nsPerFrame, f->referenceNsPerFrame,
                                 f->nsPerFrame / f->referenceNsPerFrame);
            }
}

/** A fixed number of frames through processBlock, for instruction counts under callgrind:
    --workload <sse2|avx2> <curve> <steady|automated> <block size> <frames> */
int runWorkload (char** argv)
{
    const auto path = std::string (argv[2]) == "avx2" ? EnginePath::Avx2 : EnginePath::Sse2;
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
    printSituationSummary();
    printSessionSummary();
    return 0;
}
