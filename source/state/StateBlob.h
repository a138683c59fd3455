#pragma once

#include <juce_core/juce_core.h>

namespace quillwort
{
class PresetManager;

/** The host's state: the preset manager's XML in the framework's binary XML container. */
void writeStateBlob (const PresetManager& presets, juce::MemoryBlock& destination);

/** Restores a blob; anything damaged changes nothing. */
void readStateBlob (PresetManager& presets, const void* data, int sizeInBytes);
} // namespace quillwort
