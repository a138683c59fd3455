// The parameters of an LV2 instance's processor, by catalogue row and in real
// units, for the control ports (source/plugin/lv2/Lv2Entry.h). The rest of the
// LV2 entry is framework-free; this file is its one door to the processor.

#include "plugin/lv2/Lv2Entry.h"

#include "parameters/ParameterCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::AudioProcessor* gallivantProcessorLastMadeOnThisThread(); // PluginEntry.cpp

namespace gallivant::lv2
{
namespace
{
juce::RangedAudioParameter* parameterAt (void* processor, int row)
{
    if (processor == nullptr || row < 0 || row >= quillwort::kNumParameters)
        return nullptr;
    const auto* identifier = quillwort::kParameterCatalogue[row].identifier;
    for (auto* parameter : static_cast<juce::AudioProcessor*> (processor)->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == identifier)
                return ranged;
    return nullptr;
}
} // namespace

void* processorMadeOnThisThread()
{
    return gallivantProcessorLastMadeOnThisThread();
}

float readParameter (void* processor, int row)
{
    if (auto* parameter = parameterAt (processor, row))
        return parameter->convertFrom0to1 (parameter->getValue());
    return 0.0f;
}

void writeParameter (void* processor, int row, float value)
{
    auto* parameter = parameterAt (processor, row);
    if (parameter == nullptr || ! std::isfinite (value))
        return;
    const auto& entry = quillwort::kParameterCatalogue[row];
    const float normalised = parameter->convertTo0to1 (juce::jlimit (entry.minimum, entry.maximum, value));
    if (normalised == parameter->getValue())
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}
} // namespace gallivant::lv2
