#include "engine/PluginProcessor.h"

namespace
{
thread_local juce::AudioProcessor* lastMadeOnThisThread = nullptr;
}

// The processor factory that JUCE's plug-in client calls for every instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new QuillwortTemplateAudioProcessor();
    lastMadeOnThisThread = processor;
    return processor;
}

// JUCE's LV2 wrapper makes its processor inside the instantiate call the LV2
// entry makes, on the same thread: this is how the entry finds it.
juce::AudioProcessor* gallivantProcessorLastMadeOnThisThread()
{
    return lastMadeOnThisThread;
}
