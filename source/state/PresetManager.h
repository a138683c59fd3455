#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <mutex>

namespace quillwort
{
/** Knows the current preset file, lists, loads, saves and steps through presets,
    and reads and writes the XML of the host's state. */
class PresetManager : public juce::ChangeBroadcaster
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& parameters);

    /** The preset files beside the current one, in the order the file system gives them. */
    juce::Array<juce::File> getPresetList() const;
    void loadPreset (const juce::File& file);
    void savePreset (const juce::File& file);
    void loadNextPreset();
    void loadPreviousPreset();

    juce::String getCurrentPresetName() const;
    juce::String getCurrentPresetPath() const;
    void setCurrentPresetPath (const juce::String& path);

    std::unique_ptr<juce::XmlElement> getStateXml() const;
    void loadStateXml (const juce::XmlElement& root);

    void showAlertForPreset (const juce::String& presetName);
    void showAlertForFailedSave (const juce::File& file);

    static juce::String getAlertTitle();
    static juce::String getAlertMessage (const juce::String& presetName);
    static juce::String getSaveAlertMessage (const juce::File& file);

    /** Where the preset warnings go; empty means the platform's asynchronous message box.
        Tools without a message loop and tests set their own. */
    std::function<void (const juce::String& title, const juce::String& message)> onAlert;

private:
    enum class LoadResult
    {
        loaded,
        unreadable,  // missing, damaged, or without parameters: passed over silently
        incompatible // another product's or maker's file: worth a warning
    };

    LoadResult readPreset (const juce::File& file);
    void showAlert (const juce::String& message);
    void stepPreset (int offset);
    void installParameterTree (const juce::XmlElement& tree);

    juce::AudioProcessorValueTreeState& parameters;
    // Written by a state restore on a host thread, read on the message thread.
    juce::String currentPresetPath;
    mutable std::mutex pathLock;
};
} // namespace quillwort
