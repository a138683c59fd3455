// The processor as a host drives it: layouts and blocks longer than announced.

#include "ChainHarness.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Drives the complete processor through the calls a host makes, with parameters moved to a busy
// setting. The helpers copy a generated signal into a JUCE buffer and set parameters by id; each
// test then prepares the processor and compares channels or whole runs sample by sample with exact
// equality.
juce::AudioBuffer<float> programme (int channels, int length)
{
    const auto s = quillwort::harness::makeProgramme (length, 48000.0f, 3);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, s.channel[c].data(), length);
    return buffer;
}

void setBusy (QuillwortTemplateAudioProcessor& p)
{
    // setValueNotifyingHost expects a normalised value, hence the conversion from plain units.
    // Each id must exist, as the pointer is used directly.
    const auto set = [&p] (const char* id, float value) {
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    set ("Type", 9.0f);
    set ("Gain", 18.0f);
    set ("Spectrum", 4000.0f);
    set ("StereoTilt", 10.0f);
    set ("HighPass", 80.0f);
    set ("DryWet", 60.0f);
}
} // namespace

TEST (Processor, BlockLongerThanAnnouncedIsProcessedInSlices)
{
    // Declared before the processors so that it is destroyed after them.
    juce::ScopedJuceInitialiser_GUI init;
    QuillwortTemplateAudioProcessor sliced, whole;
    setBusy (sliced);
    setBusy (whole);
    // The 1000-sample buffer exceeds the 64 announced here but fits the 1024 announced to the
    // other processor.
    sliced.prepareToPlay (48000.0, 64);
    whole.prepareToPlay (48000.0, 1024);

    auto a = programme (2, 1000), b = a;
    juce::MidiBuffer midi;
    sliced.processBlock (a, midi);
    whole.processBlock (b, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << ", " << i;
}

TEST (Processor, MonoInStereoOutFillsBothChannelsAlike)
{
    juce::ScopedJuceInitialiser_GUI init;
    QuillwortTemplateAudioProcessor p;
    setBusy (p);
    p.parameters.getParameter ("StereoTilt")->setValueNotifyingHost (0.5f); // centre
    // The layout has to be chosen before prepareToPlay.
    ASSERT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::stereo() } }));
    p.prepareToPlay (48000.0, 256);

    auto buffer = programme (2, 256);
    buffer.applyGain (1, 0, 256, 7.0f); // whatever the host left in the output channel is ignored
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << i;
    // Two silent channels would also be equal, so the output must be audible as well.
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.01f);

    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi); // an empty block is fine
}
