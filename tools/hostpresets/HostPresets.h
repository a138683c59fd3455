#pragma once

#include <juce_core/juce_core.h>

namespace quillwort
{
/** The host's state for a factory preset: the plug-in's state blob after the preset
    bar loaded `preset`, naming it as installed in `installedFolder`, so that after a
    host recalls it the editor shows the preset's name and steps on from it.
    Empty when the file does not load. */
juce::MemoryBlock makeHostPresetState (const juce::File& preset, const juce::String& installedFolder);

/** The URI of a factory preset's LV2 preset: the plug-in's URI, "/presets/" and the slug. */
juce::String getLv2PresetUri (const juce::String& pluginUri, const juce::String& presetName);

/** Writes an LV2 bundle of the presets (manifest.ttl and one file per preset) whose states
    the LV2 wrapper restores: its state string, the base64 of each state blob. */
bool writeLv2PresetBundle (const juce::File& bundle, const juce::String& pluginUri,
                           const juce::Array<juce::File>& presets, const juce::String& installedFolder);
} // namespace quillwort
