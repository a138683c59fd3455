#include "state/StateBlob.h"

#include "parameters/Constants.h"
#include "state/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quillwort
{
void writeStateBlob (const PresetManager& presets, juce::MemoryBlock& destination)
{
    destination.reset();
    if (auto xml = presets.getStateXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void readStateBlob (PresetManager& presets, const void* data, int sizeInBytes)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (kManufacturer))
        return;
    presets.loadStateXml (*xml);
}
} // namespace quillwort
