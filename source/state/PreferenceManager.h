#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quillwort
{
/** The per-user settings file (with an all-users fallback); holds the editor's scale. */
class PreferenceManager
{
public:
    PreferenceManager();
    ~PreferenceManager();

    void setPreference (const juce::String& key, double value);
    double getPreference (const juce::String& key, double defaultValue);

private:
    juce::String manufacturerName;
    juce::String productName;
    juce::ApplicationProperties applicationProperties;
};
} // namespace quillwort
