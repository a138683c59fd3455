#include "engine/PluginProcessor.h"
#include "parameters/Constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace quillwort;

namespace
{
struct Processor : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuillwortTemplateAudioProcessor processor;

    void setReal (const juce::String& id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void useLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }

    static juce::AudioBuffer<float> sine (int channels, int samples, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, amplitude * std::sin (0.05f * static_cast<float> (i) + 0.7f * static_cast<float> (c)));
        return buffer;
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }
};

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
{
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}
} // namespace

TEST_F (Processor, AcceptsExactlyMonoToMonoMonoToStereoAndStereoToStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    } cases[] = {
        { Set::mono(), Set::mono(), true },           { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },       { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false }, { Set::stereo(), Set::createLCR(), false },
        { Set::disabled(), Set::stereo(), false },    { Set::createLCR(), Set::stereo(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (Processor, ReportsIdentityTailLatencyAndOneUnnamedProgram)
{
    EXPECT_EQ (processor.getName(), "Gallivant v2");
    EXPECT_EQ (processor.getTailLengthSeconds(), 300.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
}

TEST_F (Processor, ZeroLengthBlockWritesNothingButStillTakesThePendingReset)
{
    useLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    processor.prepareToPlay (48000.0, 64);
    setReal (kParameter_Gain, 24.0f);

    juce::AudioBuffer<float> empty (2, 0);
    process (empty);
    // The snap happened on the empty block: the next block starts on the new target.
    EXPECT_EQ (processor.getSignalChain().driveSmoother.current, std::pow (10.0f, 2.4f));
    EXPECT_EQ (processor.getSignalChain().driveSmoother.state, -1);
}

TEST_F (Processor, MonoOutputIgnoresTiltAndMonoToStereoDuplicatesTheInput)
{
    // Mono to mono: Stereo Tilt has no effect.
    useLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    processor.prepareToPlay (48000.0, 256);
    auto centre = sine (1, 256);
    process (centre);

    setReal (kParameter_StereoTilt, 20.0f);
    processor.reset();
    auto tilted = sine (1, 256);
    process (tilted);
    EXPECT_TRUE (sameSamples (centre, tilted, 1));

    // Mono to stereo: identical sides at tilt 0, different sides otherwise.
    useLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    for (float tilt : { 0.0f, 20.0f })
    {
        setReal (kParameter_StereoTilt, tilt);
        processor.prepareToPlay (48000.0, 256);
        auto buffer = sine (2, 256);
        buffer.clear (1, 0, 256); // what a host hands over in the unused second channel
        buffer.setSample (1, 3, 123.0f);
        process (buffer);
        bool identical = true;
        for (int i = 0; i < 256; ++i)
            identical = identical && buffer.getSample (0, i) == buffer.getSample (1, i);
        EXPECT_EQ (identical, tilt == 0.0f) << "tilt " << tilt;
        EXPECT_NE (buffer.getMagnitude (0, 0, 256), 0.0f);
    }
}

TEST_F (Processor, BlockLongerThanAnnouncedIsProcessedInPreparedSlices)
{
    useLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    setReal (kParameter_HighPass, 100.0f);

    const int prepared = 64;
    const int total = 64 * 5 + 17;

    processor.prepareToPlay (44100.0, prepared);
    auto whole = sine (2, total);
    process (whole);

    processor.prepareToPlay (44100.0, prepared);
    auto sliced = sine (2, total);
    for (int start = 0; start < total; start += prepared)
    {
        const int count = std::min (prepared, total - start);
        juce::AudioBuffer<float> part (sliced.getArrayOfWritePointers(), 2, start, count);
        process (part);
    }

    EXPECT_TRUE (sameSamples (whole, sliced, 2));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            ASSERT_TRUE (std::isfinite (whole.getSample (c, i)));
}

TEST_F (Processor, DryWetZeroGivesTheTiltedDrySignal)
{
    useLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    setReal (kParameter_DryWet, 0.0f);
    setReal (kParameter_StereoTilt, 10.0f);
    processor.prepareToPlay (48000.0, 128);
    const auto input = sine (2, 128);
    auto buffer = input;
    process (buffer);

    const float t = 0.1f;
    for (int i = 0; i < 128; ++i)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), input.getSample (0, i) * (1.0f - t));
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), input.getSample (1, i) * (1.0f + t));
    }
}
