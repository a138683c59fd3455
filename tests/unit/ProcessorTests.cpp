#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (Processor, Constructs)
{
    juce::ScopedJuceInitialiser_GUI init;
    QuillwortTemplateAudioProcessor p;
    EXPECT_EQ (p.getName(), "Gallivant v2");
}
