/*
 * Packs the preset manager's state into bytes and unpacks it again; on the way back, every check
 * comes before the one call that changes the manager.
 */
#include "state/StateBlob.h"

#include "parameters/Constants.h"
#include "state/PresetManager.h"
#include "state/XmlReading.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quillwort
{
namespace
{
constexpr juce::uint32 blobMagic = 0x21324356;
constexpr int headerSize = 8;
} // namespace

void writeStateBlob (const PresetManager& presets, juce::MemoryBlock& destination)
{
    destination.reset();
    if (auto xml = presets.getStateXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void readStateBlob (PresetManager& presets, const void* data, int sizeInBytes)
{
    // The size test comes first, so the four magic bytes are there to read and at least one byte
    // follows the header.
    if (data == nullptr || sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != blobMagic)
        return;

    const auto* bytes = static_cast<const char*> (data);
    const auto count = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    // Counts from 0x80000000 up turn negative in the signed type and are refused here along with
    // zero.
    if (count <= 0)
        return;

    // A count larger than the data reads only what is there.
    const auto length = juce::jmin (sizeInBytes - headerSize, static_cast<int> (count));
    auto xml = parseXmlDocument (juce::String::fromUTF8 (bytes + headerSize, length));
    if (xml == nullptr || xml->getTagName() != kManufacturer)
        return;

    presets.loadStateXml (*xml);
}
} // namespace quillwort
