// The realtime check of the CLAP, as tests/rtsan-host does it for the VST3: a
// host built with clang's realtime sanitizer calls the wrapper's process() and
// the parameter flush from [[clang::nonblocking]] functions, with parameter
// events in every block. tests/rtsan-host/check_reports.py reads the reports
// and compares them with what tests/host/WrapperExpectations.h records for
// this JUCE release.
//
// usage: gallivant-rtsan-clap-host PLUGIN.clap [--expected]
#include "ClapHost.h"
#include "WrapperExpectations.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#if ! defined(__has_feature) || ! __has_feature(realtime_sanitizer)
 #error "build this host with clang and -fsanitize=realtime"
#endif

namespace
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
// The plug-in is compiled without the sanitizer; the realtime context entered
// here covers everything it calls.
clap_process_status processInRealtime (const clap_plugin* plugin, const clap_process* data) [[clang::nonblocking]]
{
    return plugin->process (plugin, data);
}

void flushInRealtime (const claphost::Plugin& plugin, const clap_input_events* in, const clap_output_events* out) [[clang::nonblocking]]
{
    plugin.params()->flush (plugin.get(), in, out);
}

// Proves the sanitizer is on and reporting: check_reports.py requires this one.
volatile void* selfCheckBlock = nullptr;
void allocateInRealtime() [[clang::nonblocking]]
{
    selfCheckBlock = std::malloc (64);
}
#pragma clang diagnostic pop

int run (const char* path)
{
    allocateInRealtime();
    std::free (const_cast<void*> (selfCheckBlock));

    claphost::Library library (path);
    claphost::Host host;
    host.quiet = true;
    claphost::Plugin plugin (library, host, claphost::firstDescriptor (library)->id);
    const auto parameters = plugin.parameters();

    constexpr uint32_t maxBlock = 512;
    if (! plugin.activate (48000.0, maxBlock) || ! plugin.startProcessing())
        throw std::runtime_error ("activation failed");

    std::array<std::array<float, maxBlock>, 2> inputs {}, outputs {};
    std::array<float*, 2> inputPointers { inputs[0].data(), inputs[1].data() };
    std::array<float*, 2> outputPointers { outputs[0].data(), outputs[1].data() };
    claphost::InputEvents events;
    claphost::OutputEvents outEvents;
    claphost::ProcessData data (inputPointers.data(), outputPointers.data(), 2, events, outEvents);

    // Full, tiny and odd blocks.
    const uint32_t sizes[] = { maxBlock, 1, 17, 256, maxBlock };
    uint32_t random = 0x5eedu;
    auto next = [&random]
    {
        random = random * 1664525u + 1013904223u;
        return static_cast<double> (random >> 8) / static_cast<double> (1u << 24);
    };

    long blocks = 0, changes = 0, sample = 0;
    double energy = 0.0;
    for (int round = 0; round < 40; ++round)
    {
        for (const auto size : sizes)
        {
            for (size_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < size; ++i)
                    inputs[c][i] = 0.7f * static_cast<float> (std::sin (0.02 * static_cast<double> (sample + i) + static_cast<double> (c)));

            // A few parameters move in every block, some twice within it.
            events.clear();
            for (int k = 0; k < 4; ++k)
            {
                const auto& p = parameters[static_cast<size_t> (next() * static_cast<double> (parameters.size()))];
                const auto value = [&] { return p.min_value + next() * (p.max_value - p.min_value); };
                events.add (0, p, value());
                if (size > 1)
                    events.add (size / 2, p, value());
                changes += size > 1 ? 2 : 1;
            }

            if (processInRealtime (plugin.get(), data.block (size, sample)) == CLAP_PROCESS_ERROR)
                throw std::runtime_error ("process() failed");
            ++blocks;
            sample += size;
            for (const auto& channel : outputs)
                for (uint32_t i = 0; i < size; ++i)
                    energy += static_cast<double> (channel[i]) * channel[i];
        }

        // Between blocks a host may hand values over with the flush, on the audio thread.
        events.clear();
        events.add (0, parameters[static_cast<size_t> (round) % parameters.size()], parameters[0].min_value + next());
        flushInRealtime (plugin, events.list(), outEvents.list());
    }

    // Then silence, as a track whose part has ended: the chain comes to rest and the plug-in
    // answers sleep (High Pass at 0, so its output is +0); a flush wakes it from the audio thread.
    const auto& highPass = plugin.parameter ("HighPass");
    events.clear();
    events.add (0, highPass, highPass.min_value);
    flushInRealtime (plugin, events.list(), outEvents.list());
    for (auto& channel : inputs)
        channel.fill (0.0f);
    long sleeps = 0;
    for (int block = 0; block < 700; ++block)
    {
        if (block == 600)
        {
            events.clear();
            events.add (0, plugin.parameter ("DryWet"), 0.5);
            flushInRealtime (plugin, events.list(), outEvents.list());
        }
        events.clear();
        const auto status = processInRealtime (plugin.get(), data.block (maxBlock, sample));
        if (status == CLAP_PROCESS_ERROR)
            throw std::runtime_error ("process() failed");
        sleeps += status == CLAP_PROCESS_SLEEP ? 1 : 0;
        sample += maxBlock;
    }
    plugin.deactivate();

    if (! std::isfinite (energy) || energy <= 0.0)
        throw std::runtime_error ("the plug-in produced no output, so nothing was checked");
    if (sleeps == 0 || ! host.processRequested)
        throw std::runtime_error ("seven seconds of silence never reached sleep and a wake, so neither was checked");
    std::printf ("rtsan-clap-host: %ld process() calls with %ld parameter events, 42 flushes; output energy %.1f; %ld sleep answers in silence\n",
                 blocks + 700, changes, energy, sleeps);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[2], "--expected") == 0)
    {
        const auto& expected = gallivant::wrapperExpectations;
        std::printf ("juce=%s\n", expected.juceRelease);
        if (expected.clapProcessReports == nullptr)
            std::printf ("unmeasured\n");
        else if (*expected.clapProcessReports != 0)
            std::printf ("%s\n", expected.clapProcessReports);
        return 0;
    }
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: gallivant-rtsan-clap-host PLUGIN.clap [--expected]\n");
        return 2;
    }
    try
    {
        return run (argv[1]);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "rtsan-clap-host: %s\n", e.what());
        return 1;
    }
}
