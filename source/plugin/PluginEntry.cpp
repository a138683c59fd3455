#include "engine/PluginProcessor.h"

// The processor factory that JUCE's plug-in client calls for every instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillwortTemplateAudioProcessor();
}
