#include "state/PresetManager.h"

#include "parameters/Constants.h"
#include "parameters/Parameters.h"
#include "state/XmlReading.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace quillwort
{
namespace
{
const juce::Identifier parametersType ("Parameters");
const juce::Identifier parameterType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : parameters (state), currentPresetPath (kDefaultPresetPath)
{
}

juce::Array<juce::File> PresetManager::getPresetList() const
{
    // The one folder, listed directly: a search path would split a folder name at ";".
    const auto folder = juce::File (getCurrentPresetPath()).getParentDirectory();
    return folder.findChildFiles (juce::File::findFiles, false, kPresetExtension);
}

void PresetManager::loadPreset (const juce::File& file)
{
    auto xml = parseXmlDocument (file.loadFileAsString());
    if (xml == nullptr)
        return;

    if (xml->getTagName() != kManufacturer || xml->getStringAttribute ("product") != kProductName)
    {
        showAlertForPreset (file.getFileNameWithoutExtension());
        return;
    }

    auto* tree = xml->getChildByName (parametersType);
    if (tree == nullptr)
        return;

    installParameterTree (*tree);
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

void PresetManager::loadNextPreset() { stepPreset (1); }
void PresetManager::loadPreviousPreset() { stepPreset (-1); }

void PresetManager::stepPreset (int offset)
{
    auto presets = getPresetList();
    presets.sort(); // juce::File order: case-sensitive where the platform's file names are

    const auto index = presets.indexOf (juce::File (getCurrentPresetPath()));
    if (index < 0)
    {
        loadPreset (juce::File (kDefaultPresetPath));
        return;
    }

    const auto count = presets.size();
    loadPreset (presets.getReference ((index + offset + count) % count));
}

juce::String PresetManager::getCurrentPresetName() const
{
    return juce::File (getCurrentPresetPath()).getFileNameWithoutExtension();
}

juce::String PresetManager::getCurrentPresetPath() const
{
    const std::lock_guard<std::mutex> lock (pathLock);
    return currentPresetPath;
}

void PresetManager::setCurrentPresetPath (const juce::String& path)
{
    {
        const std::lock_guard<std::mutex> lock (pathLock);
        currentPresetPath = path;
    }
    sendChangeMessage();
}

std::unique_ptr<juce::XmlElement> PresetManager::getStateXml() const
{
    auto root = std::make_unique<juce::XmlElement> (kManufacturer);
    // copyState writes the current values into the tree and copies it under the store's lock,
    // so a host may ask from any thread.
    if (auto tree = parameters.copyState().createXml())
        root->addChildElement (tree.release());
    root->setAttribute ("presetPath", getCurrentPresetPath());
    return root;
}

void PresetManager::loadStateXml (const juce::XmlElement& root)
{
    if (auto* tree = root.getChildByName (parametersType))
        installParameterTree (*tree);

    const auto path = root.getStringAttribute ("presetPath");
    if (path.isNotEmpty())
        setCurrentPresetPath (path);
}

void PresetManager::installParameterTree (const juce::XmlElement& xml)
{
    juce::ValueTree tree (parametersType);
    tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (xml), nullptr);

    // Read each stored number here, once: a "nan" would pass through the range functions
    // unclamped (it counts as no value), and the framework's own reading of a long exponent
    // overflows.
    for (auto child : tree)
    {
        if (! child.hasProperty (valueProperty))
            continue;
        const auto value = withBoundedExponent (child[valueProperty].toString()).getDoubleValue();
        if (std::isnan (value))
            child.removeProperty (valueProperty, nullptr);
        else
            child.setProperty (valueProperty, value, nullptr);
    }

    // The framework resets parameters the tree does not mention to their defaults; they keep
    // their current values instead, appended in the order the framework would append them.
    juce::StringArray missing;
    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! tree.getChildWithProperty (idProperty, ranged->paramID).isValid())
                missing.add (ranged->paramID);
    missing.sort (false);

    for (const auto& id : missing)
        tree.appendChild (juce::ValueTree (parameterType,
                                           { { idProperty, id },
                                             { valueProperty, parameters.getRawParameterValue (id)->load() } }),
                          nullptr);

    parameters.replaceState (tree);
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
