#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace quillwort
{
/** One factory preset: its name and the ten real values in catalogue order. */
struct FactoryPreset
{
    juce::String name;
    std::array<float, 10> values;
};

/** The curated bank, without "Default" (which holds the catalogue defaults). */
std::vector<FactoryPreset> getFactoryBank();

/** Writes "Default.qw" and the bank into folder through PresetManager::savePreset;
    returns the files written. */
juce::Array<juce::File> writeFactoryBank (const juce::File& folder);
} // namespace quillwort
