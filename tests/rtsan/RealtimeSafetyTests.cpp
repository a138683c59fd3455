// Built with -fsanitize=realtime: any allocation, lock or system call made while
// processBlock runs stops the process, and with it this test.
#include "engine/PluginProcessor.h"
#include "engine/RealtimeAnnotations.h"
#include "parameters/Constants.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

static_assert (GALLIVANT_NONBLOCKING_CHECKED, "build this test with clang and -fsanitize=realtime (scripts/rtsan.sh)");

namespace
{
std::vector<float> grown;
std::mutex someLock;

void allocateInRealtimeScope() GALLIVANT_NONBLOCKING { grown.reserve (grown.capacity() + 4096); }
void lockInRealtimeScope() GALLIVANT_NONBLOCKING { const std::lock_guard<std::mutex> guard (someLock); }
void sleepInRealtimeScope() GALLIVANT_NONBLOCKING { std::this_thread::sleep_for (std::chrono::milliseconds (1)); }
} // namespace

// Without this the processor test below could pass with the sanitizer silently off.
TEST (RealtimeSanitizer, StopsAllocationLockAndSystemCallInANonblockingFunction)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (allocateInRealtimeScope(), "RealtimeSanitizer.*malloc");
    EXPECT_DEATH (lockInRealtimeScope(), "RealtimeSanitizer.*pthread_mutex_lock");
    EXPECT_DEATH (sleepInRealtimeScope(), "RealtimeSanitizer.*sleep");
}

namespace
{
struct Layout
{
    const char* name;
    juce::AudioChannelSet in, out;
};

struct Preparation
{
    double sampleRate;
    int maximumBlockSize;
};

void fillInput (juce::AudioBuffer<float>& buffer, int inputs, juce::Random& random, bool faulty)
{
    buffer.clear();
    for (int c = 0; c < inputs; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.8f * std::sin (0.03f * static_cast<float> (i)) + 0.2f * (random.nextFloat() - 0.5f));

    if (faulty && buffer.getNumSamples() > 2)
    {
        buffer.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (inputs - 1, 2, std::numeric_limits<float>::infinity());
    }
}

bool differs (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels, int samples)
{
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return true;
    return false;
}
} // namespace

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksNorCallsTheSystemInAnyLayoutTypeOrParameterMove)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    QuillwortTemplateAudioProcessor processor;
    auto& parameters = processor.getParameters();
    auto* type = processor.parameters.getParameter (quillwort::kParameter_Type);
    juce::Random random (0x5eed);
    juce::MidiBuffer midi;

    const Layout layouts[] = { { "mono to mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
                               { "mono to stereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
                               { "stereo to stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() } };
    // Re-prepares change rate and size, so buffers are freed and allocated again between blocks.
    // Every block size the per-block benchmark measures, besides odd rates.
    const Preparation preparations[] = { { 44100.0, 512 }, { 96000.0, 64 }, { 8000.0, 1024 }, { 48000.0, 16 },
                                         { 48000.0, 32 },  { 48000.0, 128 }, { 48000.0, 2048 } };

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.name);
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout.in);
        buses.outputBuses.add (layout.out);
        ASSERT_TRUE (processor.setBusesLayout (buses));
        const int inputs = layout.in.size();
        const int outputs = layout.out.size();
        bool changedTheSignal = false;

        for (const auto& preparation : preparations)
        {
            processor.prepareToPlay (preparation.sampleRate, preparation.maximumBlockSize);
            const int max = preparation.maximumBlockSize;
            // Full, tiny, empty, odd and over-long blocks (the last are processed in slices).
            const int sizes[] = { max, 1, 0, 17, 3 * max + 5 };

            for (int index = 0; index < 15; ++index)
            {
                int block = 0;
                for (const int size : sizes)
                {
                    // The host moves every parameter between blocks, Type last so each curve runs.
                    // Now and then a value a faulty host sends: NaN, infinity, out of range.
                    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.5f, -0.5f };
                    for (auto* parameter : parameters)
                        parameter->setValueNotifyingHost (block == 2 ? hostile[index % 4] : random.nextFloat());
                    type->setValueNotifyingHost (type->convertTo0to1 (static_cast<float> (index)));

                    if (block == 3)
                        processor.reset();

                    // Now and then a faulty block with NaN and Inf, as from a broken plug-in upstream.
                    const bool faulty = block == 1 && index % 4 == 0;
                    juce::AudioBuffer<float> buffer (outputs, size);
                    fillInput (buffer, inputs, random, faulty);
                    const juce::AudioBuffer<float> input (buffer);

                    processor.processBlock (buffer, midi);

                    changedTheSignal = changedTheSignal || (! faulty && differs (input, buffer, outputs, size));
                    ++block;
                }
            }
        }
        processor.releaseResources();
        EXPECT_TRUE (changedTheSignal) << "the chain never ran, so nothing was checked";
    }
}
