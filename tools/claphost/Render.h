#pragma once

// Runs a plug-in instance over audio the way a host's audio thread would:
// activation, blocks of the sizes asked for, parameter events inside the
// blocks, in-place or separate buffers.

#include "../vst3probe/AudioFile.h"
#include "ClapHost.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace claphost
{
using vst3probe::Audio;

struct ParameterEvent
{
    size_t block; // sent at the start of this block (0 is the first)
    clap_param_info parameter;
    double value;
};

// How often a plug-in answered CLAP_PROCESS_SLEEP, and how many blocks a host honouring it left out.
struct SleepCount
{
    size_t answers = 0, skipped = 0;
};

struct RenderJob
{
    std::vector<uint32_t> blocks { 512 }; // sizes, repeated until the input ends
    bool inPlace = false;                 // output written over the input buffers
    std::vector<ParameterEvent> events;
    std::vector<ParameterEvent> flushed;  // through the parameter flush, between blocks, before theirs
    size_t stateAtBlock = SIZE_MAX;       // this state loaded before this block
    std::vector<char> state;
    size_t resetAtBlock = SIZE_MAX;       // reset() before this block
    // After the plug-in answers sleep, a block of +0 input with no events is not processed and
    // its output is +0, until the plug-in asks to process again.
    bool honourSleep = false;
    SleepCount* sleep = nullptr;
};

// Block sizes from 1 to 1024 in a fixed pseudo-random order.
std::vector<uint32_t> randomBlocks (uint32_t seed, size_t count);

// Bit for bit, not by value: -0 and 0 differ, and so do NaNs.
bool sameSamples (const Audio& a, const Audio& b);

// Renders the whole input with an instance that is not active yet and leaves it active.
Audio render (Plugin& plugin, const Audio& input, const RenderJob& job);

// The same, from the blocks onward, on an instance already active.
Audio process (Plugin& plugin, const Audio& input, const RenderJob& job);

} // namespace claphost
