#include "HostPresets.h"

#include "engine/PluginProcessor.h"

namespace quillwort
{
namespace
{
juce::String slug (const juce::String& name)
{
    juce::String result;
    for (auto c : name.toLowerCase())
        result << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : "-");
    return result;
}

juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

const char* const prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
} // namespace

juce::MemoryBlock makeHostPresetState (const juce::File& preset, const juce::String& installedFolder)
{
    QuillwortTemplateAudioProcessor processor;
    processor.presetManager.onAlert = [] (const juce::String&, const juce::String&) {};
    processor.presetManager.loadPreset (preset);
    if (processor.presetManager.getCurrentPresetPath() != preset.getFullPathName())
        return {};

    processor.presetManager.setCurrentPresetPath (installedFolder + "/" + preset.getFileName());
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

juce::String getLv2PresetUri (const juce::String& pluginUri, const juce::String& presetName)
{
    return pluginUri + "/presets/" + slug (presetName);
}

bool writeLv2PresetBundle (const juce::File& bundle, const juce::String& pluginUri,
                           const juce::Array<juce::File>& presets, const juce::String& installedFolder)
{
    // Written whole each time, so no preset of an older bank lingers.
    if (! bundle.deleteRecursively() || ! bundle.createDirectory())
        return false;

    // The state's key is the one JUCE's LV2 wrapper stores and restores.
    const auto stateKey = pluginUri + ":StateString";
    juce::String manifest (prefixes);
    for (const auto& preset : presets)
    {
        const auto state = makeHostPresetState (preset, installedFolder);
        if (state.isEmpty())
            return false;

        const auto name = preset.getFileNameWithoutExtension();
        const auto uri = getLv2PresetUri (pluginUri, name);
        const auto fileName = slug (name) + ".ttl";
        const auto header = "<" + uri + ">\n"
                            "\ta pset:Preset ;\n"
                            "\tlv2:appliesTo <" + pluginUri + "> ;\n"
                            "\trdfs:label " + turtleString (name) + " ;\n";
        manifest << header << "\trdfs:seeAlso <" << fileName << "> .\n\n";

        const auto description = juce::String (prefixes) + header
                                  + "\tstate:state [\n"
                                    "\t\t<" + stateKey + "> " + turtleString (state.toBase64Encoding()) + "\n"
                                    "\t] .\n";
        if (! bundle.getChildFile (fileName).replaceWithText (description, false, false, "\n"))
            return false;
    }
    return bundle.getChildFile ("manifest.ttl").replaceWithText (manifest, false, false, "\n");
}
} // namespace quillwort
