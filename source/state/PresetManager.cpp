#include "state/PresetManager.h"

#include "parameters/Constants.h"
#include "parameters/Parameters.h"
#include "state/PresetPath.h"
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

// Written beside the target and moved over it only once it is complete, so a failed save
// leaves any preset of that name as it was. The stream's own check misses a short write
// (a full disk, a size limit), so the size written is checked too.
bool writeWholeFile (const juce::MemoryBlock& content, const juce::File& file)
{
    const juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;
        out.write (content.getData(), content.getSize());
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.getFile().getSize() == (juce::int64) content.getSize() && temporary.overwriteTargetFileWithTemporary();
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : parameters (state), currentPresetPath (kDefaultPresetPath)
{
}

juce::Array<juce::File> PresetManager::getPresetList() const
{
    const auto current = presetFileFromPath (getCurrentPresetPath());
    if (current == juce::File())
        return {};

    // The one folder, listed directly: a search path would split a folder name at ";".
    return current.getParentDirectory().findChildFiles (juce::File::findFiles, false, kPresetExtension);
}

void PresetManager::loadPreset (const juce::File& file)
{
    if (readPreset (file) == LoadResult::incompatible)
        showAlertForPreset (file.getFileNameWithoutExtension());
}

PresetManager::LoadResult PresetManager::readPreset (const juce::File& file)
{
    auto xml = parseXmlDocument (file.loadFileAsString());
    if (xml == nullptr)
        return LoadResult::unreadable;

    if (xml->getTagName() != kManufacturer || xml->getStringAttribute ("product") != kProductName)
        return LoadResult::incompatible;

    auto* tree = xml->getChildByName (parametersType);
    if (tree == nullptr)
        return LoadResult::unreadable;

    installParameterTree (*tree);
    setCurrentPresetPath (file.getFullPathName());
    return LoadResult::loaded;
}

void PresetManager::savePreset (const juce::File& file)
{
    juce::XmlElement root (kManufacturer);
    root.setAttribute ("product", kProductName);
    root.setAttribute ("version", kProductVersion);
    if (auto tree = parameters.copyState().createXml())
        root.addChildElement (tree.release());

    juce::MemoryOutputStream text;
    root.writeTo (text);
    if (writeWholeFile (text.getMemoryBlock(), file))
        setCurrentPresetPath (file.getFullPathName());
    else
        showAlertForFailedSave (file);
}

void PresetManager::loadNextPreset() { stepPreset (1); }
void PresetManager::loadPreviousPreset() { stepPreset (-1); }

void PresetManager::stepPreset (int offset)
{
    auto presets = getPresetList();
    presets.sort(); // juce::File order: case-sensitive where the platform's file names are

    const auto current = presetFileFromPath (getCurrentPresetPath());
    const auto index = current == juce::File() ? -1 : presets.indexOf (current);
    if (index < 0)
    {
        loadPreset (juce::File (kDefaultPresetPath));
        return;
    }

    // The nearest preset in that direction that loads: a damaged file or another product's
    // is passed over, or the next click would try it again. The last try is the current
    // preset itself, so a folder where nothing loads ends the click.
    const auto count = presets.size();
    juce::File incompatible;
    for (int step = 1; step <= count; ++step)
    {
        const auto& candidate = presets.getReference (((index + step * offset) % count + count) % count);
        const auto result = readPreset (candidate);
        if (result == LoadResult::loaded)
            break;
        if (result == LoadResult::incompatible && incompatible == juce::File())
            incompatible = candidate;
    }

    // One box a click, for the first of another product's files.
    if (incompatible != juce::File())
        showAlertForPreset (incompatible.getFileNameWithoutExtension());
}

juce::String PresetManager::getCurrentPresetName() const
{
    return presetNameFromPath (getCurrentPresetPath());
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

juce::String PresetManager::getSaveAlertMessage (const juce::File& file)
{
    return "The preset \"" + file.getFileNameWithoutExtension() + "\" could not be saved as \"" + file.getFullPathName()
           + "\". Please choose a folder you can write to, on a disk with free space.";
}

void PresetManager::showAlertForPreset (const juce::String& presetName) { showAlert (getAlertMessage (presetName)); }

void PresetManager::showAlertForFailedSave (const juce::File& file) { showAlert (getSaveAlertMessage (file)); }

void PresetManager::showAlert (const juce::String& message)
{
    if (onAlert)
    {
        onAlert (getAlertTitle(), message);
        return;
    }
    // This framework version has no makeOptionsOk; these are the same options.
    juce::NativeMessageBox::showAsync (juce::MessageBoxOptions()
                                           .withIconType (juce::MessageBoxIconType::WarningIcon)
                                           .withTitle (getAlertTitle())
                                           .withMessage (message)
                                           .withButton ("OK"),
                                       nullptr);
}
} // namespace quillwort
