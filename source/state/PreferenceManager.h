#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace quillwort
{
/** The per-user settings file (with an all-users fallback); holds the editor's scale. */
class PreferenceManager
{
public:
    /** allUsersFile: the read-only fallback; by default the framework's all-users file
        for these options. Tests hand in a file of their own. */
    explicit PreferenceManager (const juce::File& allUsersFile = getDefaultAllUsersFile());
    ~PreferenceManager();

    void setPreference (const juce::String& key, double value);
    double getPreference (const juce::String& key, double defaultValue);

    static juce::PropertiesFile::Options getStorageOptions();
    static juce::File getDefaultAllUsersFile();

private:
    juce::PropertiesFile* getSettings();

    juce::String manufacturerName;
    juce::String productName;
    juce::ApplicationProperties applicationProperties;

    juce::File allUsersFile;
    std::unique_ptr<juce::PropertiesFile> otherAllUsersSettings;
};
} // namespace quillwort
