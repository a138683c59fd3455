/*
 * Runs audio through a plug-in block by block and returns what comes out, with parameter changes,
 * a reset or a state load placed at chosen block numbers. render() activates the plug-in and hands
 * over to process(), which by itself needs a plug-in that is already active. Both need at least
 * one entry in job.blocks. The plug-in is left active, so a caller must deactivate it before
 * calling render() again.
 */
#include "Render.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace claphost
{

std::vector<uint32_t> randomBlocks (uint32_t seed, size_t count)
{
    std::vector<uint32_t> sizes;
    for (size_t i = 0; i < count; ++i)
    {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same sizes on each run. Sizes
        // lie between 1 and 1024: seed 0 becomes 1013904223, which gives 1 + 3960563 % 1024 = 756.
        seed = seed * 1664525u + 1013904223u;
        sizes.push_back (1 + (seed >> 8) % 1024);
    }
    return sizes;
}

// Compares bits, not values: +0 and -0 differ, while identical NaNs match. The sample rates are
// not compared.
bool sameSamples (const Audio& a, const Audio& b)
{
    if (a.channels.size() != b.channels.size())
        return false;
    for (size_t c = 0; c < a.channels.size(); ++c)
        if (a.channels[c].size() != b.channels[c].size()
            || std::memcmp (a.channels[c].data(), b.channels[c].data(), a.channels[c].size() * sizeof (float)) != 0)
            return false;
    return true;
}

namespace
{
// Digital silence as the plug-in counts it: +0 in every sample (-0 is a signal).
bool positiveZero (const std::vector<std::vector<float>>& channels, size_t n)
{
    // Only the first n samples count, since the buffers may still hold the end of a longer earlier
    // block.
    for (const auto& c : channels)
        for (size_t i = 0; i < n; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, &c[i], sizeof bits);
            if (bits != 0)
                return false;
        }
    return true;
}
} // namespace

Audio render (Plugin& plugin, const Audio& input, const RenderJob& job)
{
    const auto largest = *std::max_element (job.blocks.begin(), job.blocks.end());
    if (! plugin.activate (input.sampleRate, largest))
        throw std::runtime_error ("activate failed at " + std::to_string (input.sampleRate) + " Hz");
    return process (plugin, input, job);
}

Audio process (Plugin& plugin, const Audio& input, const RenderJob& job)
{
    const auto channels = input.channels.size();
    const auto largest = *std::max_element (job.blocks.begin(), job.blocks.end());
    if (! plugin.startProcessing())
        throw std::runtime_error ("start_processing failed");

    Audio output;
    output.sampleRate = input.sampleRate;
    output.channels.assign (channels, std::vector<float> (input.numFrames()));

    std::vector<std::vector<float>> in (channels, std::vector<float> (largest)), out = in;
    std::vector<float*> inPointers, outPointers;
    for (size_t c = 0; c < channels; ++c)
    {
        inPointers.push_back (in[c].data());
        outPointers.push_back (job.inPlace ? in[c].data() : out[c].data());
    }
    InputEvents events;
    OutputEvents outEvents;
    ProcessData data (inPointers.data(), outPointers.data(), static_cast<uint32_t> (channels), events, outEvents);

    bool asleep = false;
    plugin.host().processRequested = false;
    size_t start = 0;
    for (size_t block = 0; start < input.numFrames(); ++block)
    {
        if (block == job.resetAtBlock)
            plugin.get()->reset (plugin.get());
        if (block == job.stateAtBlock && ! plugin.loadState (job.state))
            throw std::runtime_error ("the state was refused at block " + std::to_string (block));
        // Sizes repeat cyclically and the last block is cut to fit: 500 frames with sizes 64 and
        // 256 run as 64, 256, 64 and 116.
        const auto n = std::min<size_t> (job.blocks[block % job.blocks.size()], input.numFrames() - start);
        events.clear();
        for (const auto& e : job.flushed)
            if (e.block == block)
                events.add (0, e.parameter, e.value);
        if (! events.empty())
        {
            plugin.flush (events);
            events.clear();
        }
        for (const auto& e : job.events)
            if (e.block == block)
                events.add (0, e.parameter, e.value);
        for (size_t c = 0; c < channels; ++c)
            std::copy_n (input.channels[c].begin() + static_cast<std::ptrdiff_t> (start), n, in[c].begin());

        // exchange reads and clears in one step, so a request raised by another thread just
        // afterwards is kept for the next block.
        const bool requested = plugin.host().processRequested.exchange (false);
        // A block is skipped only when the last process() call answered sleep and this block
        // brings no request, event or signal.
        if (job.honourSleep && asleep && ! requested && events.empty() && positiveZero (in, n))
        {
            for (size_t c = 0; c < channels; ++c)
                std::fill_n (output.channels[c].begin() + static_cast<std::ptrdiff_t> (start), n, 0.0f);
            if (job.sleep != nullptr)
                ++job.sleep->skipped;
            // continue bypasses the advance at the loop's end, so it is done here; asleep stays
            // set for the next block.
            start += n;
            continue;
        }

        const auto status = plugin.get()->process (plugin.get(), data.block (static_cast<uint32_t> (n), static_cast<int64_t> (start)));
        if (status == CLAP_PROCESS_ERROR)
            throw std::runtime_error ("process failed at frame " + std::to_string (start));
        asleep = status == CLAP_PROCESS_SLEEP;
        if (asleep && job.sleep != nullptr)
            ++job.sleep->answers;

        for (size_t c = 0; c < channels; ++c)
            std::copy_n (outPointers[c], n, output.channels[c].begin() + static_cast<std::ptrdiff_t> (start));
        start += n;
    }
    plugin.stopProcessing();
    return output;
}

} // namespace claphost
