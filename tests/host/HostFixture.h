#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

enum class PluginFormat
{
    vst3,
    lv2
};

inline const juce::String lv2PluginUri { "https://quillwort.audio/plugins/gallivant2" };

/** Finds the plug-in in one format as a host's scan does and creates instances of it. */
class HostedPlugin : public ::testing::TestWithParam<PluginFormat>
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override;

    bool isVst3() const { return GetParam() == PluginFormat::vst3; }
    juce::AudioPluginFormat& format() { return *pluginFormat; }
    const juce::PluginDescription& description() const { return *types.getFirst(); }
    std::unique_ptr<juce::AudioPluginInstance> create();

    /** A 0.5-amplitude sine in the first `inputs` channels, silence in the others. */
    static juce::AudioBuffer<float> sineBlock (int channels, int inputs, int blockIndex);
    /** Prepares, runs one stereo block and releases, as a host's first play does. */
    static void runOneBlock (juce::AudioPluginInstance& instance);

private:
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    juce::OwnedArray<juce::PluginDescription> types;
};
