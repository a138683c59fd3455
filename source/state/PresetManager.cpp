#include "state/PresetManager.h"

#include "parameters/Constants.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillwort
{
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : parameters (state), currentPresetPath (kDefaultPresetPath)
{
}

juce::Array<juce::File> PresetManager::getPresetList() const
{
    juce::Array<juce::File> files;
    const auto folder = juce::File (getCurrentPresetPath()).getParentDirectory();
    if (folder.isDirectory())
        files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles * 0, false, kPresetExtension);
    return files;
}

void PresetManager::loadPreset (const juce::File& file)
{
    auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr)
        return;
    if (! xml->hasTagName (kManufacturer) || xml->getStringAttribute ("product") != kProductName)
    {
        showAlertForPreset (file.getFileNameWithoutExtension());
        return;
    }
    auto* tree = xml->getChildByName (parameters.state.getType());
    if (tree == nullptr)
        return;
    parameters.replaceState (juce::ValueTree::fromXml (*tree));
    setCurrentPresetPath (file.getFullPathName());
}

void PresetManager::savePreset (const juce::File& file)
{
    juce::XmlElement root (kManufacturer);
    root.setAttribute ("product", kProductName);
    root.setAttribute ("version", kProductVersion);
    if (auto tree = parameters.copyState().createXml())
        root.addChildElement (tree.release());
    if (root.writeTo (file))
        setCurrentPresetPath (file.getFullPathName());
}

void PresetManager::loadNextPreset() {}
void PresetManager::loadPreviousPreset() {}

juce::String PresetManager::getCurrentPresetName() const { return juce::File (getCurrentPresetPath()).getFileNameWithoutExtension(); }

juce::String PresetManager::getCurrentPresetPath() const
{
    const juce::SpinLock::ScopedLockType lock (pathLock);
    return currentPresetPath;
}

void PresetManager::setCurrentPresetPath (const juce::String& path)
{
    {
        const juce::SpinLock::ScopedLockType lock (pathLock);
        currentPresetPath = path;
    }
    sendChangeMessage();
}

std::unique_ptr<juce::XmlElement> PresetManager::getStateXml() const
{
    auto root = std::make_unique<juce::XmlElement> (kManufacturer);
    if (auto tree = parameters.copyState().createXml())
        root->addChildElement (tree.release());
    root->setAttribute ("presetPath", getCurrentPresetPath());
    return root;
}

void PresetManager::loadStateXml (const juce::XmlElement& root)
{
    if (auto* tree = root.getChildByName (parameters.state.getType()))
        parameters.replaceState (juce::ValueTree::fromXml (*tree));
    const auto path = root.getStringAttribute ("presetPath");
    if (path.isNotEmpty())
        setCurrentPresetPath (path);
}

juce::String PresetManager::getAlertTitle() { return kManufacturer + " " + kProductName; }

juce::String PresetManager::getAlertMessage (const juce::String& presetName)
{
    return "Unable to read data from preset \"" + presetName
           + "\": incompatible format. Please remove this file from the preset folder.";
}

void PresetManager::showAlertForPreset (const juce::String& presetName)
{
    if (onAlert)
    {
        onAlert (getAlertTitle(), getAlertMessage (presetName));
        return;
    }
    // This framework version has no makeOptionsOk; these are the same options.
    juce::NativeMessageBox::showAsync (juce::MessageBoxOptions()
                                           .withIconType (juce::MessageBoxIconType::WarningIcon)
                                           .withTitle (getAlertTitle())
                                           .withMessage (getAlertMessage (presetName))
                                           .withButton ("OK"),
                                       nullptr);
}
} // namespace quillwort
